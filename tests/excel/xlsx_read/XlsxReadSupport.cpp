/*
 * Moves workbooks between the spreadsheet component and package bytes held in a std::string. Save
 * writes through a memory stream and Load reads through a string stream, while Entries and Package
 * take a zip archive apart and build one again in a given order. Prepare fixes the clock and
 * default paper size, so two saves of equal workbooks can be compared byte for byte. PartsWorkbook
 * builds a workbook with comments, a VML drawing, a table with a query table, a pivot cache and
 * table, an external link, kept drawing and chart parts and a chart sheet, once per process, and
 * hands out its saved bytes. MarkedToCalculate turns an expected workbook part into what a save of
 * a read workbook writes.
 */
#include "XlsxReadSupport.h"

#include "ooxml/XLSZip.h"
#include "ooxml/oxPXMLUtils.h"
#include "ooxml/oxParserXLSX.h"
#include "platform/rtl/Classes.h"

namespace xlsxread {

namespace {
// One fixed instant, so nothing the writer takes from the clock differs between two saves.
double FixedNow() { return XmlStrToDateTime("2024-05-06T07:08:09Z"); }
}  // namespace

void Prepare(TXLSSpreadsheet& AWorkbook) {
  AWorkbook.Manager()->Clock = FixedNow;
  AWorkbook.Manager()->SetDefaultPaperSize(9);
}

std::string Save(TXLSSpreadsheet& AWorkbook) {
  TMemoryStream out;
  AWorkbook.WriteStream(out);
  return out.DataString();
}

void Load(TXLSSpreadsheet& AWorkbook, const std::string& APackage) {
  TStringStream in(APackage);
  AWorkbook.ReadStream(in, true);
}

// The component here is not prepared, and only std::exception is caught; a clean read gives the
// empty string.
std::string LoadError(const std::string& APackage) {
  TXLSSpreadsheet wb;
  try {
    Load(wb, APackage);
  } catch (const std::exception& e) {
    return e.what();
  }
  return std::string();
}

// Entries come in archive order, which is why the tests compare two packages index by index.
std::vector<std::pair<std::string, std::string>> Entries(const std::string& APackage) {
  TStringStream in(APackage);
  TXLSZipArchive zip;
  zip.LoadFromStream(in);
  std::vector<std::pair<std::string, std::string>> result;
  for (int i = 0; i < zip.Count(); ++i) {
    TMemoryStream data;
    zip.GetItems(i)->ExtractToStream(data);
    result.emplace_back(zip.GetItems(i)->GetFileName(), data.DataString());
  }
  return result;
}

std::string Entry(const std::string& APackage, const std::string& AName) {
  for (auto& [name, data] : Entries(APackage))
    if (name == AName) return data;
  // A marker instead of an exception, so a missing part fails as a readable mismatch. Each call
  // extracts the whole archive again, and with duplicate names the first entry wins.
  return "<missing " + AName + ">";
}

// Only the first calcPr start tag is changed, and only when it closes with " />": `<calcPr
// calcId="1" />` becomes `<calcPr calcId="1" fullCalcOnLoad="1" />`. A tag that already has the
// attribute, or a part without calcPr, comes back unchanged.
std::string MarkedToCalculate(std::string AWorkbookXml) {
  const size_t at = AWorkbookXml.find("<calcPr ");
  if (at == std::string::npos) return AWorkbookXml;
  const size_t end = AWorkbookXml.find(" />", at);
  if (AWorkbookXml.substr(at, end - at).find(" fullCalcOnLoad=") == std::string::npos)
    AWorkbookXml.insert(end, " fullCalcOnLoad=\"1\"");
  return AWorkbookXml;
}

std::string Package(const std::vector<std::pair<std::string, std::string>>& AEntries) {
  TMemoryStream out;
  TXLSZipArchive zip;
  zip.OpenWrite(out);
  for (const auto& [name, text] : AEntries) {
    TStringStream data(text);
    zip.AddFile(name, data);
  }
  // Close finishes the archive before its bytes are taken out of the stream.
  zip.Close();
  return out.DataString();
}

}  // namespace xlsxread

namespace xlsxread {

namespace {

std::shared_ptr<TMemoryStream> Bytes(const std::string& AText) {
  auto s = std::make_shared<TMemoryStream>();
  s->WriteBytes(AText);
  // Rewound so that whatever reads the kept data starts at its first byte.
  s->SetPosition(0);
  return s;
}

}  // namespace

std::string PartsWorkbook() {
  // The lambda runs once, and later calls return copies of the same bytes, so a test that edits
  // its entries does not change what other tests get.
  static std::string built = [] {
    const char* rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    TXLSSpreadsheet wb;
    Prepare(wb);
    TXLSWorksheet* s = wb.GetItems(0);
    s->SetName("Data");
    s->SetAsString(0, 0, "region");
    s->SetAsString(1, 0, "amount");
    s->SetAsString(0, 1, "north");
    s->SetAsFloat(1, 1, 10);
    s->SetAsString(0, 2, "south");
    s->SetAsFloat(1, 2, 20);
    TWbDataWorksheet* sheet = s->Sheet();

    TWbComments& comments = sheet->Comments();
    comments.Authors = {"Ann", "Bob"};
    // Three comments on row 1 in columns 0 to 2, with author indexes 0, 1, 0 and texts "Note 0" to
    // "Note 2". Ann is then named by two comments but listed once.
    for (int i = 0; i < 3; ++i) {
      TWbComment* c = comments.Items.Add();
      c->Col = i;
      c->Row = 1;
      c->AuthorIndex = i % 2;
      c->Text = std::make_unique<TCT_Rst>(nullptr);
      TCT_RElt* r = c->Text->r->Add();
      r->rPr->b->val = 1;
      r->rPr->b->Flags = 8;
      r->t = "Note " + std::to_string(i);
    }
    // The button is no comment shape, so after a read the tests expect it to stay in the drawing
    // next to the shapetype.
    sheet->VmlTree().LoadFromString(
        "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\"><v:shapetype id=\"t202\"/>"
        "<v:shape id=\"button\"><x:ClientData ObjectType=\"Button\"/></v:shape></xml>");

    TWbTable* table = sheet->Tables.Add();
    table->Element = std::make_unique<TCT_Table>(nullptr);
    table->Element->id = 1;
    table->Element->name = "Regions";
    table->Element->displayName = "Regions";
    table->Element->ref = "A1:B3";
    table->Element->tableColumns->count = 2;
    table->Element->tableColumns->tableColumn->Add()->name = "region";
    table->Element->tableColumns->tableColumn->GetItems(0)->id = 1;
    table->Element->tableColumns->tableColumn->Add()->name = "amount";
    table->Element->tableColumns->tableColumn->GetItems(1)->id = 2;
    table->QueryTable.LoadFromString("<queryTable xmlns=\"x\" name=\"q\" connectionId=\"1\"/>");

    TXLSPivotCacheDefinitions& caches = wb.Manager()->Workbook()->PivotCaches();
    TXLSPivotCacheDefinition* def = caches.Add();
    // CacheId 7 and r:id "rId9" are not kept: the saved package numbers them by position, so the
    // tests read back cache 1 with "rId1".
    def->CacheId = 7;
    def->Definition.LoadFromString(
        "<pivotCacheDefinition xmlns=\"m\" xmlns:r=\"rel\" r:id=\"rId9\" recordCount=\"2\">"
        "<cacheSource type=\"worksheet\"><worksheetSource ref=\"A1:B3\" sheet=\"Data\"/></cacheSource>"
        "</pivotCacheDefinition>");
    def->Records.Data.WriteBytes("<pivotCacheRecords xmlns=\"m\" count=\"2\"/>");
    TXLSPivotTable* pivot = sheet->PivotTables().Add();
    pivot->Table.LoadFromString("<pivotTableDefinition xmlns=\"m\" name=\"P\" cacheId=\"7\"/>");
    pivot->CacheDefinition = def;
    // One pivot table uses the cache, which is the usage of 1 the tests expect after the read.
    def->IncUsage();

    TWbExternalLink* link = wb.Manager()->Workbook()->ExternalLinks.Add();
    // The name is kept percent-encoded and is written only as the target of the link's
    // relationship.
    link->FileName = "other%20book.xlsx";
    link->Part.LoadFromString(
        "<externalLink xmlns=\"m\" xmlns:r=\"rel\"><externalBook r:id=\"rId3\"><sheetNames>"
        "<sheetName val=\"S\"/></sheetNames></externalBook></externalLink>");

    // A drawing with a chart, kept as the package held them.
    static TXLSSavedFileDataSheet kept;
    auto drawing = std::make_unique<TXLSSavedFileData>();
    drawing->RelType = std::string(rel) + "drawing";
    drawing->RelId = "rId5";
    drawing->Target = "../drawings/drawing1.xml";
    drawing->SourcePath = "xl/drawings/drawing1.xml";
    drawing->ContentType = "application/vnd.openxmlformats-officedocument.drawing+xml";
    // The drawing names its chart "rId1", the RelId of the child below, so the relationship
    // written for the chart resolves.
    drawing->Data = Bytes("<xdr:wsDr xmlns:xdr=\"d\"><c r:id=\"rId1\"/></xdr:wsDr>");
    drawing->Children = std::make_shared<TXLSSavedFileDataList>();
    auto chart = std::make_unique<TXLSSavedFileData>();
    chart->RelType = std::string(rel) + "chart";
    chart->RelId = "rId1";
    chart->Target = "../charts/chart1.xml";
    chart->SourcePath = "xl/charts/chart1.xml";
    chart->ContentType = "application/vnd.openxmlformats-officedocument.drawingml.chart+xml";
    chart->Data = Bytes("<c:chartSpace xmlns:c=\"c\"/>");
    drawing->Children->Add(std::move(chart));
    kept.Others.Add(std::move(drawing));
    // The sheet keeps only a pointer, so the parts are static and stay alive as long as the sheet
    // may use them. DrawingRId matches the kept drawing's RelId "rId5".
    sheet->KeptParts = &kept;
    sheet->DrawingRId = "rId5";

    TXLSWorksheet* charts = wb.AddSheet();
    charts->SetName("Chart1");
    charts->Sheet()->ChartSheet = true;
    charts->Sheet()->SheetPr.CodeName = "ChartCode";
    return Save(wb);
  }();
  return built;
}

}  // namespace xlsxread
