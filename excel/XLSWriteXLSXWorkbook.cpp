// The workbook part: its sheets, the pivot caches and external links with their
// own parts, the workbook's settings through the copies of the model table, and
// the defined names pulled one at a time. A workbook that was read gets its
// workbook part as read, with the elements the run writes anew and the
// positions of its views put in (XLSWriteXLSXBookParts.cpp).
#include <string>
#include <string_view>
#include <unordered_set>

#include "excel/XLSModelRules.h"
#include "excel/XLSWriteXLSX.h"
#include "excel/XLSWriteXLSXInternal.h"
#include "spreadsheet/WbFileData.h"
#include "spreadsheet/WbManager.h"

void TXLSWriteXLSX::WriteWorkbook() {
  TOPC_XLSX* opc = FManager->FileData()->GetOPC();
  TCT_Workbook* wb = FDocument->GetWorkbook();
  TWbDataWorkbook* model = FManager->Workbook();
  TWbDataWorksheets* sheets = FManager->Worksheets();

  // Each sheet keeps its id, by which custom views name it; one that has
  // none, or the id of a sheet before it, gets one no other sheet has.
  std::unordered_set<int32_t> ids;
  int32_t freeId = sheets->FreeSheetId();
  for (int n = 0; n < sheets->Count(); ++n) {
    TWbDataWorksheet* sheet = sheets->GetItems(n);
    TOPCItem* item = sheet->ChartSheet    ? opc->AddChartsheet(n + 1, sheet->PartName)
                     : sheet->DialogSheet ? opc->AddDialogsheet(n + 1)
                                          : opc->AddWorksheet(n + 1);
    TCT_Sheet* e = wb->sheets->sheet->Add();
    e->name = sheet->Name;
    e->sheetId = sheet->SheetId > 0 && ids.insert(sheet->SheetId).second ? sheet->SheetId : freeId++;
    e->state = sheet->State;
    e->r_id = item->GetId();
  }
  WritePivotCaches();
  WriteExternalLinks();
  TSmlCopyContext c;
  c.Styles = FManager->StyleSheet();
  ToElement_Workbook(c, *model, *wb);

  TWbDefinedNames& names = model->DefinedNames();
  if (names.Count() > 0) {
    FTotal = names.Count();
    FIndex = 0;
    wb->OnWriteDefinedNames = [this](TCT_DefinedNames* d, bool& more) { WriteDefinedNamesEvent(d, more); };
    wb->definedNames->OnWriteDefinedName = [this](TCT_DefinedName* d, bool& more) { WriteDefinedNameEvent(d, more); };
  }

  SetNamespaces(true);
  TMemoryStream part;
  try {
    FDocument->SaveToStream<TCT_Workbook>(part);
  } catch (...) {
    wb->OnWriteDefinedNames = nullptr;
    wb->definedNames->OnWriteDefinedName = nullptr;
    wb->Clear();
    throw;
  }
  wb->OnWriteDefinedNames = nullptr;
  wb->definedNames->OnWriteDefinedName = nullptr;
  // A workbook part read goes out as read, with what the run changes.
  if (const std::string& read = FManager->FileData()->KeptWorkbook(); !read.empty()) {
    TStringStream kept(xlsxwrite::WorkbookAsRead(read, std::string_view(part.Memory(), size_t(part.Size()))));
    opc->WriteItem(opc->Workbook, kept);
  } else {
    opc->WriteItem(opc->Workbook, part);
  }
  opc->CloseItem(opc->Workbook);
  wb->Clear();
}

void TXLSWriteXLSX::WriteDefinedNamesEvent(TCT_DefinedNames*, bool& AMore) {
  AMore = FIndex == 0;
  // A workbook whose names are all deleted gets no definedNames element.
  if (AMore) {
    TWbDefinedNames& names = FManager->Workbook()->DefinedNames();
    bool live = false;
    for (int i = 0; i < names.Count() && !live; ++i) live = !names.GetItems(i)->Deleted;
    if (!live) AMore = false;
  }
}

void TXLSWriteXLSX::WriteDefinedNameEvent(TCT_DefinedName* AName, bool& AMore) {
  static const char* const kBuiltIn[] = {"_xlnm.Consolidate_Area", "_xlnm.Extract",        "_xlnm.Database",
                                         "_xlnm.Criteria",         "_xlnm.Print_Area",     "_xlnm.Print_Titles",
                                         "_xlnm.Sheet_Title",      "_xlnm._FilterDatabase"};
  TWbDefinedNames& names = FManager->Workbook()->DefinedNames();
  while (FIndex < FTotal && names.GetItems(FIndex)->Deleted) ++FIndex;
  AMore = FIndex < FTotal;
  if (!AMore) return;
  const TWbDefinedName& n = *names.GetItems(FIndex++);
  AName->Clear();
  AName->name = n.BuiltIn < bnNone ? kBuiltIn[n.BuiltIn] : n.Name;
  TSmlCopyContext c;
  ToElement_DefinedName(c, const_cast<TWbDefinedName&>(n), *AName);
  AName->Text = FFormulaHandler ? FFormulaHandler->DefinedNameToText(n) : n.GetDefinitionText();
}
