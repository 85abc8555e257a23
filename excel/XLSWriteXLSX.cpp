/*
 * Writes the model as an XLSX package in one fixed order, with the model's list separator set to
 * ',' for the whole save and restored on every exit. The order is: prepare removed sheets and
 * formula results, open the package, then the workbook entry, app properties, styles, each sheet
 * by its kind, shared strings, connections and the workbook part, and finally close the package.
 * The constructor routes the document's merge-cell and hyperlink write events to this writer.
 */
#include "excel/XLSWriteXLSX.h"

#include "excel/XLSWriteXLSXInternal.h"
#include "ooxml/oxParserXLSX.h"
#include "spreadsheet/WbManager.h"

using namespace xlsxwrite;

namespace {

// The model root's list separator is "," while the package is written (formula
// texts use it); the previous one comes back on every exit.
class TSeparatorScope {
public:
  // The previous separator is captured in FList before ',' is set, so the destructor can put it
  // back.
  explicit TSeparatorScope(TWbManager* AManager) : FManager(AManager), FList(AManager->ListSeparator()) {
    FManager->SetListSeparator(',');
  }
  ~TSeparatorScope() { FManager->SetListSeparator(FList); }
  TSeparatorScope(const TSeparatorScope&) = delete;
  TSeparatorScope& operator=(const TSeparatorScope&) = delete;

private:
  TWbManager* FManager;
  char FList;
};

}  // namespace

TXLSWriteXLSX::TXLSWriteXLSX(TWbManager* AManager, TXLSFormulaHandler* AFormulaHandler)
    : FManager(AManager), FFormulaHandler(AFormulaHandler), FDocument(std::make_unique<TOXDocXLSX>()) {
  TCT_Worksheet* ws = FDocument->GetWorksheet();
  // The handlers capture this writer; FDocument is owned by it, so the events cannot outlive it.
  ws->mergeCells->OnWriteMergeCell = [this](TCT_MergeCell* m, bool& more) { WriteMergeCellEvent(m, more); };
  ws->hyperlinks->OnWriteHyperlink = [this](TCT_Hyperlink* h, bool& more) { WriteHyperlinkEvent(h, more); };
}

TXLSWriteXLSX::~TXLSWriteXLSX() = default;

void TXLSWriteXLSX::SaveToStream(TStream& AStream) {
  // Created first, so the prepare steps also run with ','.
  TSeparatorScope separators(FManager);
  PrepareRemovedSheets();
  PrepareFormulaResults();
  TWbFileData* data = FManager->FileData();
  data->BeginWrite(AStream);
  data->GetOPC()->AddWorkbook();
  WriteDocPropsApp();
  WriteStyles();
  TWbDataWorksheets* sheets = FManager->Worksheets();
  for (int n = 0; n < sheets->Count(); ++n) {
    TWbDataWorksheet* sheet = sheets->GetItems(n);
    // Chart sheets are checked first. A sheet with KeptFrame, WholePart true and CellsChanged
    // false skips the framed branch and is written by WriteKeptSheet.
    if (sheet->ChartSheet)
      WriteChartsheet(sheet, n);
    else if (sheet->KeptFrame && (sheet->KeptFrame->CellsChanged || !sheet->WholePart))
      WriteFramedWorksheet(sheet, n);
    else if (sheet->DialogSheet || sheet->WholePart)
      WriteKeptSheet(sheet, n);
    else
      WriteWorksheet(sheet, n);
  }
  WriteSST();
  WriteConnections();
  WriteWorkbook();
  data->EndWrite();
}

void TXLSWriteXLSX::SetNamespaces(bool ARelationships) {
  FDocument->Root->Namespaces->Clear();
  FDocument->Root->Namespaces->Add(kMainNs);
  if (ARelationships) FDocument->Root->Namespaces->Add(kRelNs);
}

void TXLSWriteXLSX::WriteConnections() {
  TOxSimpleDOM& kept = FManager->Workbook()->KeptPart();
  // With no kept connections, no connections part is added.
  if (kept.IsEmpty()) return;
  TOPC_XLSX* opc = FManager->FileData()->GetOPC();
  TOPCItem* item = opc->AddConnections();
  TStream* stream = opc->CreateItemStream(item);
  kept.SaveToStream(*stream);
  opc->CloseItemStream(item, stream);
  opc->CloseItem(item);
}
