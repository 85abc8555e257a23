// The parts only a workbook that was read can hold: chart sheets, the drawing of
// a sheet's comments, tables with their query tables, pivot tables and caches,
// and external links. Drawings and charts are carried as the package kept them.
#include "excel/XLSModelRules.h"
#include "excel/XLSWriteXLSX.h"
#include "excel/XLSWriteXLSXInternal.h"

using namespace xlsxwrite;

namespace {

// The drawing a sheet's comments get when the workbook brought none.
const char* const kDefaultVml =
    "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
    "xmlns:x=\"urn:schemas-microsoft-com:office:excel\">"
    "<o:shapelayout v:ext=\"edit\"><o:idmap v:ext=\"edit\" data=\"1\"/></o:shapelayout>"
    "<v:shapetype id=\"_x0000_t202\" coordsize=\"21600,21600\" o:spt=\"202\" path=\"m,l,21600r21600,l21600,xe\">"
    "<v:stroke joinstyle=\"miter\"/><v:path gradientshapeok=\"t\" o:connecttype=\"rect\"/></v:shapetype></xml>";

TOxDOMNode* TopNode(TOxSimpleDOM& ATree) { return ATree.Root()->Count() > 0 ? ATree.Root()->GetItems(0) : nullptr; }

// The attribute that names a relationship (r:id under any prefix), or null.
TOxDOMAttribute* RelIdAttribute(TOxDOMNode* ANode) {
  if (ANode == nullptr) return nullptr;
  for (int i = 0; i < ANode->Attributes().Count(); ++i)
    if (OxIsRelId(ANode->Attributes().GetItems(i)->Name)) return ANode->Attributes().GetItems(i);
  return nullptr;
}

void WriteTree(TOPC_XLSX& AOpc, TOPCItem* AItem, TOxSimpleDOM& ATree) {
  TStream* stream = AOpc.CreateItemStream(AItem);
  ATree.SaveToStream(*stream);
  AOpc.CloseItemStream(AItem, stream);
  AOpc.CloseItem(AItem);
}

}  // namespace

void TXLSWriteXLSX::WriteChartsheet(TWbDataWorksheet* ASheet, int AIndex) {
  FCurrentSheet = ASheet;
  TWbFileData* data = FManager->FileData();
  TOPC_XLSX* opc = data->GetOPC();
  TOPCItem* item = opc->AddChartsheet(AIndex + 1, ASheet->PartName);
  FCurrentSheetItem = item;
  data->WriteSheetParts(ASheet->KeptParts, item);
  TCT_Chartsheet* cs = FDocument->GetChartsheet();
  if (!ASheet->VmlTree().IsEmpty()) cs->legacyDrawing->r_id = WriteVmlDrawing(item, AIndex);
  if (TMemoryStream* ps = ASheet->PageSetup.PrinterSettings()) cs->pageSetup->r_id = opc->AddPrinterSettings(item, *ps);
  SetNamespaces(true);
  TSmlCopyContext c;
  c.Styles = FManager->StyleSheet();
  ToElement_Chartsheet(c, *ASheet, *cs);
  TStream* stream = opc->CreateItemStream(item);
  try {
    FDocument->SaveToStream<TCT_Chartsheet>(*stream);
  } catch (...) {
    cs->Clear();
    throw;
  }
  opc->CloseItemStream(item, stream);
  opc->CloseItem(item);
  cs->Clear();
}

void TXLSWriteXLSX::WriteKeptSheet(TWbDataWorksheet* ASheet, int AIndex) {
  // A worksheet's cells were never read: any given to it since would be lost.
  if (!ASheet->DialogSheet && !ASheet->KeptFrame && ASheet->Cells().UsedBytes() > 0)
    throw Exception("The sheet \"" + ASheet->Name + "\" was kept as it was read and can take no cells");
  FCurrentSheet = ASheet;
  TWbFileData* data = FManager->FileData();
  TOPC_XLSX* opc = data->GetOPC();
  TOPCItem* item = ASheet->DialogSheet ? opc->AddDialogsheet(AIndex + 1) : opc->AddWorksheet(AIndex + 1);
  FCurrentSheetItem = item;
  // The kept parts keep their relationship Ids, which the part names.
  data->WriteSheetParts(ASheet->KeptParts, item);
  WritePivotTables(ASheet);
  if (ASheet->WholePart) {
    opc->WriteRawItem(item, *ASheet->WholePart);
  } else {
    TMemoryStream empty;
    opc->WriteItem(item, empty);
  }
  opc->CloseItem(item);
}

std::string TXLSWriteXLSX::WriteVmlDrawing(TOPCItem* ASheetItem, int AIndex) {
  TOPC_XLSX* opc = FManager->FileData()->GetOPC();
  TOPCItem* item = opc->AddVmlDrawing(ASheetItem, AIndex + 1);
  TOxSimpleDOM& kept = FCurrentSheet->VmlTree();
  if (kept.IsEmpty()) kept.LoadFromString(kDefaultVml);
  TOxSimpleDOM tree;
  TOxDOMNode* top = TopNode(kept);
  if (top != nullptr && top->Name == "xml") {
    TOxDOMNode* copy = tree.Root()->AddNode(top->Clone());
    TWbComments& comments = FCurrentSheet->Comments();
    for (int i = 0; i < comments.Count(); ++i)
      copy->AddNode(comments.Items.GetItems(i)->PrepareShape(1025 + AIndex * 1024 + i));
  }
  // Every prefix in use declared once, whatever brought the nodes.
  SmlNormalizeVml(tree);
  WriteTree(*opc, item, tree);
  return item->GetId();
}

std::string TXLSWriteXLSX::WriteTable(TWbTable& ATable, TOPCItem* ASheetItem) {
  TOPC_XLSX* opc = FManager->FileData()->GetOPC();
  TOPCItem* item = opc->AddTable(ASheetItem);
  TCT_Table* e = FDocument->GetTable();
  e->Clear();
  if (ATable.Element) e->Assign(*ATable.Element);
  SetNamespaces(false);
  TMemoryStream part;
  FDocument->SaveToStream<TCT_Table>(part);
  e->Clear();
  opc->WriteItem(item, part);
  opc->CloseItem(item);
  if (!ATable.QueryTable.IsEmpty()) WriteTree(*opc, opc->AddQueryTable(item), ATable.QueryTable);
  return item->GetId();
}

void TXLSWriteXLSX::WritePivotTables(TWbDataWorksheet* ASheet) {
  TOPC_XLSX* opc = FManager->FileData()->GetOPC();
  TXLSPivotTables& pivots = ASheet->PivotTables();
  for (int i = 0; i < pivots.Count(); ++i) {
    TXLSPivotTable* pivot = pivots.GetItems(i);
    // A pivot table without its cache could not be opened: it is left out.
    if (pivot->CacheDefinition == nullptr) continue;
    const int p = pivot->CacheDefinition->Index;
    if (TOxDOMNode* top = TopNode(pivot->Table)) top->Attributes().SetIntValue("cacheId", p + 1);
    TOPCItem* item = opc->AddPivotTable();
    WriteTree(*opc, item, pivot->Table);
    opc->AddPivotCacheDefinition(item, p + 1);
  }
}

void TXLSWriteXLSX::WritePivotCaches() {
  TOPC_XLSX* opc = FManager->FileData()->GetOPC();
  TXLSPivotCacheDefinitions& caches = FManager->Workbook()->PivotCaches();
  TCT_Workbook* wb = FDocument->GetWorkbook();
  for (int p = 0; p < caches.Count(); ++p) {
    TXLSPivotCacheDefinition* def = caches.GetItems(p);
    TOPCItem* item = opc->AddPivotCacheDefinition(opc->Workbook, p + 1);
    TOPCItem* records = nullptr;
    TOxDOMAttribute* link = RelIdAttribute(TopNode(def->Definition));
    if (link != nullptr) {
      // The definition names its records by the relationship Id they get here.
      records = opc->AddPivotCacheRecords(item, p + 1);
      link->Value = records->GetId();
    }
    WriteTree(*opc, item, def->Definition);
    if (records != nullptr) {
      opc->WriteItem(records, def->Records.Data);
      opc->CloseItem(records);
    }
    TCT_PivotCache* e = wb->pivotCaches->pivotCache->Add();
    e->cacheId = p + 1;
    e->r_id = item->GetId();
  }
}

void TXLSWriteXLSX::WriteExternalLinks() {
  TOPC_XLSX* opc = FManager->FileData()->GetOPC();
  TWbExternalLinks& links = FManager->Workbook()->ExternalLinks;
  TCT_Workbook* wb = FDocument->GetWorkbook();
  for (int i = 0; i < links.Count(); ++i) {
    TWbExternalLink* link = links.GetItems(i);
    TOPCItem* item = opc->AddExternalLink(i + 1);
    // The linked file is named by a relationship of its own, never in the part.
    if (TOxDOMNode* top = TopNode(link->Part)) {
      for (int k = 0; k < top->Count(); ++k) {
        TOxDOMAttribute* id = RelIdAttribute(top->GetItems(k));
        if (id == nullptr || link->FileName.empty()) continue;
        TOPCItem* path = link->FileRelType.empty() ? opc->AddExternalLinkPath(item, link->FileName)
                                                   : opc->AddExternalItem(item, link->FileRelType, link->FileName);
        id->Value = path->GetId();
      }
    }
    TMemoryStream part;
    link->Part.SaveToStream(part);
    opc->WriteItem(item, part);
    opc->CloseItem(item);
    wb->externalReferences->externalReference->Add()->r_id = item->GetId();
  }
}
