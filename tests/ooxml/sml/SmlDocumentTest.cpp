// Whole parts through the SpreadsheetML document object: streamed children, the
// rules that differ per class, and reading parts written by other programs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ooxml/oxParserXLSX.h"
#include "platform/rtl/Classes.h"

namespace {

// Every saved part starts with this declaration followed by \r.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r";

// The template argument picks which part class the same document is written as, so one TOXDocXLSX
// can be saved as a worksheet, workbook, stylesheet or sst.
template <class T>
std::string Save(TOXDocXLSX& doc) {
  TMemoryStream stream;
  doc.SaveToStream<T>(stream);
  return stream.DataString();
}

// When a vector is given, each reported error's ErrorText is appended to it. The callback stays
// set on the document after loading, so the vector must outlive any later load of the same
// document.
void Load(TOXDocXLSX& doc, const std::string& xml, std::vector<std::string>* reports = nullptr) {
  if (reports) doc.Errors->SetOnError([reports](TOxPErrors& e) { reports->push_back(e.ErrorText); });
  TStringStream stream(xml);
  doc.LoadFromStream(stream);
}

// All keys share one table of 414 entries. Lookup ignores case ("STBSMEDIUMDASHDOT" gives 10 like
// "stbsMediumDashDot"), and a key missing from the table gives 0.
TEST(SmlEnums, SharedKeyTable) {
  EXPECT_EQ(OxEnumKeyCount, 414);
  struct {
    const char* key;
    int ordinal;
  } cases[] = {
      {"stuvSingle", 0},     {"stbsMediumDashDot", 10}, {"stptGray125", 17},          {"STBSMEDIUMDASHDOT", 10},
      {"stttqueryTable", 2}, {"sttrfcountNums", 6},     {"stxdtnormalizedString", 1}, {"stist4Arrows", 8},
      {"sttss544x376", 0},   {"stdaDVASPECT_ICON", 1},  {"stctInlineStr", 6},         {"stbsNoSuchStyle", 0}};
  for (const auto& c : cases) EXPECT_EQ(OxStrToEnum(c.key), c.ordinal) << c.key;
}

// Rows and cells are streamed. Each call fills a reused object and sets more to true to have it
// written. A call that leaves more untouched ends that stream, so the test relies on more arriving
// false.
TEST(SmlWorksheet, StreamsRowsAndCellsAndSkipsEmptyRows) {
  TOXDocXLSX doc;
  TCT_Worksheet* ws = doc.GetWorksheet();
  doc.Root->Namespaces->Add("xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"");
  int row = 0;
  ws->sheetData->OnWriteRow = [&](TCT_Row* r, bool& more) {
    // After three row calls the callback returns without setting more, which ends the rows.
    if (row == 3) return;
    r->Clear();
    // The second call sets no row number, and the expected text shows that such an empty row is
    // skipped: rows 1 and 3 are written.
    if (row != 1) r->r = row + 1;  // the second row has nothing set: skipped
    ++row;
    more = true;
  };
  int cell = 0;
  ws->sheetData->row->OnWriteCell = [&](TCT_Cell* c, bool& more) {
    // The counter is reset to 0 before ending a row's cells, so the next row again gets A1, B1 and
    // C1. Row 1 writes the three cells, its fourth call resets the counter, and row 3 repeats
    // them.
    if (cell == 3) {
      cell = 0;
      return;
    }
    switch (cell++) {
      case 0:
        c->r = "A1";
        c->v = "0.1";
        break;
      case 1:
        c->r = "B1";
        c->t = 4;  // s
        c->v = "7";
        break;
      case 2:
        // The formula is set before r, but the expected text has r as an attribute and then f as
        // the child, so the write order is fixed by the class.
        c->f->Text = "A1*2";
        c->r = "C1";
        break;
    }
    more = true;
  };
  const std::string xml = Save<TCT_Worksheet>(doc);
  const std::string cells =
      "<c r=\"A1\" >\r<v>0.1</v>\r</c>\r<c r=\"B1\" t=\"s\" >\r<v>7</v>\r</c>\r"
      "<c r=\"C1\" >\r<f>A1*2</f>\r</c>\r";
  EXPECT_EQ(xml, kDecl +
                     "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" \r\n>\r"
                     "<sheetData>\r<row r=\"1\" >\r" +
                     cells + "</row>\r<row r=\"3\" >\r" + cells + "</row>\r</sheetData>\r</worksheet>\r");
}

// A worksheet with nothing set still writes an empty sheetData element.
TEST(SmlWorksheet, EmptySheetStillHasSheetData) {
  TOXDocXLSX doc;
  EXPECT_EQ(Save<TCT_Worksheet>(doc), kDecl + "<worksheet>\r<sheetData>\r</sheetData>\r</worksheet>\r");
  // A class that counts nothing writes only the declaration.
  EXPECT_EQ(Save<TCT_Chartsheet>(doc), kDecl);
}

// Other programs put a prefix on the main namespace; the parts read the same.
TEST(SmlWorksheet, ReadsPrefixedMainNamespace) {
  // Every element carries the x: prefix bound to the main namespace, and r: marks the relationship
  // id on the drawing.
  const std::string xml =
      "<?xml version=\"1.0\"?>"
      "<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
      "<x:dimension ref=\"A1:B2\"/><x:sheetData>"
      "<x:row r=\"1\"><x:c r=\"A1\" t=\"s\"><x:v>0</x:v></x:c><x:c r=\"B1\"><x:v>2.5</x:v></x:c></x:row>"
      "<x:row r=\"2\"><x:c r=\"A2\"><x:f>B1*2</x:f><x:v>5</x:v></x:c></x:row>"
      "</x:sheetData><x:mergeCells count=\"1\"><x:mergeCell ref=\"A1:B1\"/></x:mergeCells>"
      "<x:drawing r:id=\"rId1\"/></x:worksheet>";
  TOXDocXLSX doc;
  std::vector<std::string> reports, cells, merges;
  TCT_Worksheet* ws = doc.GetWorksheet();
  ws->sheetData->row->OnReadCell = [&](TCT_Cell* c) {
    cells.push_back(c->r + "|" + std::to_string(c->t) + "|" + c->v + "|" + c->f->Text);
  };
  ws->mergeCells->OnReadMergeCell = [&](TCT_MergeCell* m) { merges.push_back(m->ref); };
  Load(doc, xml, &reports);
  EXPECT_EQ(ws->dimension->ref, "A1:B2");
  // The type "s" reads as 4, and a cell without t reads as 1. Cells with no formula have empty
  // formula text.
  EXPECT_EQ(cells, (std::vector<std::string>{"A1|4|0|", "B1|1|2.5|", "A2|1|5|B1*2"}));
  EXPECT_EQ(merges, std::vector<std::string>{"A1:B1"});
  EXPECT_EQ(ws->drawing->r_id, "rId1");
  // Only the two namespace declarations are not attributes of the worksheet model.
  for (const auto& r : reports) EXPECT_EQ(r.find("Unknown Element"), std::string::npos) << r;
}

// The attributes are first matched by hash and then confirmed by the full name, so a colliding
// name is reported and ignored. Every attribute is scanned: "other" before "ref" does not stop ref
// from being read. The mergeCell holding only "fer" gets an empty ref.
TEST(SmlAttributes, NamesAreConfirmedAndEveryAttributeIsScanned) {
  // "nim" has the byte sum of "min"; "fer" that of "ref".
  const std::string xml =
      "<worksheet><dimension other=\"1\" ref=\"C3\"/>"
      "<cols><col nim=\"9\" min=\"2\" max=\"3\"/></cols><sheetData/>"
      "<mergeCells><mergeCell fer=\"A1:A2\"/></mergeCells></worksheet>";
  TOXDocXLSX doc;
  std::vector<std::string> reports, cols, merges;
  doc.OnReadCol = [&](TCT_Col* c) { cols.push_back(std::to_string(c->min) + "-" + std::to_string(c->max)); };
  doc.GetWorksheet()->mergeCells->OnReadMergeCell = [&](TCT_MergeCell* m) { merges.push_back(m->ref); };
  Load(doc, xml, &reports);
  EXPECT_EQ(doc.GetWorksheet()->dimension->ref, "C3");
  EXPECT_EQ(cols, std::vector<std::string>{"2-3"});
  EXPECT_EQ(merges, std::vector<std::string>{""});
  EXPECT_EQ(reports, (std::vector<std::string>{"Row 0: Unknown Attribute \"other\"", "Row 0: Unknown Attribute \"nim\"",
                                               "Row 0: Unknown Attribute \"fer\""}));
}

// Passwords are written as four upper-case hex digits with leading zeros: 0xCC1 gives "0CC1" and
// 0xCC1A gives "CC1A".
TEST(SmlAttributes, ProtectionPasswordsHaveFourHexDigits) {
  TOXDocXLSX doc;
  TCT_Worksheet* ws = doc.GetWorksheet();
  ws->sheetProtection->password = 0xCC1;
  ws->sheetProtection->sheet = 1;
  const std::string sheet = Save<TCT_Worksheet>(doc);
  EXPECT_NE(sheet.find("<sheetProtection password=\"0CC1\" sheet=\"1\" />"), std::string::npos) << sheet;
  TCT_Workbook* wb = doc.GetWorkbook();
  wb->workbookProtection->workbookPassword = 0xCC1A;
  const std::string book = Save<TCT_Workbook>(doc);
  EXPECT_NE(book.find("<workbookProtection workbookPassword=\"CC1A\" />"), std::string::npos) << book;
  // A calculation element is always there, with the default calcId.
  EXPECT_NE(book.find("<calcPr calcId=\"125725\" />"), std::string::npos) << book;
}

// <b/> reads as 1 and b val="0" as 0, which is left out when written. <u/> reads as 0 and "double"
// as 1. Children are written in the class order b, sz, u and not in input order. The empty third
// font stays in the list so later indexes keep their places. The empty xf is written with five
// zero attributes.
TEST(SmlStyles, FontFlagsUnderlinesAndEmptyItemsKeepTheirPlace) {
  const std::string xml =
      "<styleSheet><fonts count=\"3\"><font><b/><u/><sz val=\"11\"/></font>"
      "<font><b val=\"0\"/><u val=\"double\"/></font><font/></fonts>"
      "<cellXfs count=\"1\"><xf/></cellXfs></styleSheet>";
  TOXDocXLSX doc;
  Load(doc, xml);
  TCT_Stylesheet* ss = doc.GetStyleSheet();
  ASSERT_EQ(ss->fonts->font->Count(), 3);
  EXPECT_EQ(ss->fonts->font->GetItems(0)->b->val, 1);
  EXPECT_EQ(ss->fonts->font->GetItems(0)->u->val, 0);
  EXPECT_EQ(ss->fonts->font->GetItems(1)->b->val, 0);
  EXPECT_EQ(ss->fonts->font->GetItems(1)->u->val, 1);
  EXPECT_EQ(Save<TCT_Stylesheet>(doc),
            kDecl +
                "<styleSheet>\r<fonts count=\"3\" >\r<font>\r<b/>\r<sz val=\"11\" />\r<u/>\r</font>\r"
                "<font>\r<u val=\"double\" />\r</font>\r<font/>\r</fonts>\r"
                "<cellXfs count=\"1\" >\r<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" />\r"
                "</cellXfs>\r</styleSheet>\r");
}

// A string with a leading blank is written with xml:space="preserve". An inner blank needs no such
// attribute, and the empty string becomes <t/>. Reading the text back gives the same three
// strings.
TEST(SmlSharedStrings, StreamsStringsAndPreservesOuterBlanks) {
  TOXDocXLSX doc;
  TCT_Sst* sst = doc.GetSst();
  sst->count = 3;
  sst->uniqueCount = 3;
  const std::vector<std::string> texts = {" lead", "in side", ""};
  size_t next = 0;
  sst->OnWriteSi = [&](TCT_Rst* si, bool& more) {
    if (next == texts.size()) return;
    si->t = texts[next++];
    more = true;
  };
  const std::string xml = Save<TCT_Sst>(doc);
  EXPECT_EQ(xml, kDecl +
                     "<sst count=\"3\" uniqueCount=\"3\" >\r"
                     "<si>\r<t xml:space=\"preserve\" > lead</t>\r</si>\r"
                     "<si>\r<t>in side</t>\r</si>\r<si>\r<t/>\r</si>\r</sst>\r");

  TOXDocXLSX back;
  std::vector<std::string> read;
  back.GetSst()->OnReadSi = [&](TCT_Rst* si) { read.push_back(si->t); };
  Load(back, xml);
  EXPECT_EQ(read, texts);
  EXPECT_EQ(back.GetSst()->uniqueCount, 3);
}

// OnWriteDefinedNames decides whether the definedNames container is written: the first call sets
// more to true, and the second sets it to false. Each name's callback calls Clear first, so
// "Empty" does not keep the formula or localSheetId left from "Total".
TEST(SmlWorkbook, DefinedNamesAreStreamedAndNeverInheritAFormula) {
  TOXDocXLSX doc;
  TCT_Workbook* wb = doc.GetWorkbook();
  wb->sheets->sheet->Add()->name = "Data";
  wb->sheets->sheet->GetItems(0)->sheetId = 1;
  wb->sheets->sheet->GetItems(0)->r_id = "rId1";
  bool once = true;
  wb->OnWriteDefinedNames = [&](TCT_DefinedNames*, bool& more) {
    more = once;
    once = false;
  };
  int n = 0;
  wb->definedNames->OnWriteDefinedName = [&](TCT_DefinedName* d, bool& more) {
    d->Clear();
    if (n == 0) {
      d->name = "Total";
      d->Text = "Data!$A$1";
      d->localSheetId = 0;
    } else if (n == 1) {
      d->name = "Empty";
      d->Text.clear();
    } else {
      return;
    }
    ++n;
    more = true;
  };
  // "Empty" with no text is written self-closing and without localSheetId, and reads back with
  // localSheetId -1.
  const std::string xml = Save<TCT_Workbook>(doc);
  EXPECT_NE(xml.find("<sheets>\r<sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\" />\r</sheets>\r"
                     "<definedNames>\r<definedName name=\"Total\" localSheetId=\"0\" >Data!$A$1</definedName>\r"
                     "<definedName name=\"Empty\" />\r</definedNames>\r"),
            std::string::npos)
      << xml;

  TOXDocXLSX back;
  std::vector<std::string> names;
  back.GetWorkbook()->definedNames->OnReadDefinedName = [&](TCT_DefinedName* d) {
    names.push_back(d->name + "=" + d->Text + "@" + std::to_string(d->localSheetId));
  };
  Load(back, xml);
  EXPECT_EQ(names, (std::vector<std::string>{"Total=Data!$A$1@0", "Empty=@-1"}));
  EXPECT_EQ(back.GetWorkbook()->sheets->sheet->GetItems(0)->r_id, "rId1");
}

// An unknown root and every element under it are reported and not loaded into any part.
TEST(SmlRoot, UnknownTopElementFillsNothing) {
  TOXDocXLSX doc;
  std::vector<std::string> reports;
  Load(doc, "<chart><sheetData/></chart>", &reports);
  EXPECT_EQ(reports,
            (std::vector<std::string>{"Row 0: Unknown Element \"chart\"", "Row 0: Unknown Element \"sheetData\""}));
  // After loading, the reader's current position is back at the root.
  EXPECT_EQ(doc.Reader->Current, doc.Root.get());
}

}  // namespace
