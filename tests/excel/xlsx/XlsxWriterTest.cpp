// What the writer makes of cells, texts, sheets and names, and what it leaves as
// it found it.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <random>
#include <regex>

#include "XlsxTestSupport.h"
#include "ooxml/oxPXMLUtils.h"
#include "platform/rtl/Classes.h"

using namespace xlsxtest;

namespace {

// The <c> elements of sheet1.xml.
std::vector<std::string> Cells(const std::string& APackage) {
  const std::string xml = Entry(APackage, "xl/worksheets/sheet1.xml");
  std::vector<std::string> out;
  // Matches each opening <c ...> tag together with the <v> that follows it after a CR. A cell
  // without that value yields its tag alone.
  static const std::regex c("<c [^>]*>(\r<v>[^<]*</v>)?");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), c); it != std::sregex_iterator(); ++it) {
    std::string s = it->str();
    // CRs are removed so the expected strings can be written without the writer's line ends.
    s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
    out.push_back(s);
  }
  return out;
}

TEST(XlsxWriter, NumberTextIsShortestRoundTrip) {
  struct Case {
    double Value;
    const char* Text;
  };
  const Case cases[] = {{1.5, "1.5"},
                        {12.34, "12.34"},  // stored as hundredths
                        {-7, "-7"},
                        {100000, "100000"},
                        {0.1 + 0.2, "0.30000000000000004"},
                        {1e20, "1E20"},
                        {1.5e-7, "1.5E-7"},
                        {0.00001, "0.00001"},
                        {123456789012345.0, "123456789012345"},
                        {9007199254740993.0, "9.007199254740992E15"},
                        {-2.5e-300, "-2.5E-300"},
                        {1.7976931348623157e308, "1.7976931348623157E308"},
                        {3.14159, "3.14159"},
                        {2147483648.0, "2147483648"}};
  Book b;
  TWbDataWorksheet* s = b.AddSheet("N");
  int row = 0;
  // Each value goes to column A on its own row, so cells[i] is cell A(i+1).
  for (const Case& c : cases) s->Cells().SetFloat(0, row++, 0, c.Value);
  const std::vector<std::string> cells = Cells(b.Save());
  // Asserted first so that indexing cells[i] below stays in range.
  ASSERT_EQ(cells.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(cells[i], "<c r=\"A" + std::to_string(i + 1) + "\" ><v>" + cases[i].Text + "</v>") << cases[i].Value;

  // Any double reads back as exactly itself.
  std::mt19937_64 rng(42);
  for (int i = 0; i < 200000; ++i) {
    double v;
    uint64_t bits = rng();
    // Random bits reinterpreted as a double reach every exponent, subnormals included. NaN and
    // infinities are skipped because they have no number text.
    std::memcpy(&v, &bits, sizeof v);
    if (!std::isfinite(v)) continue;
    char buf[40];
    const std::size_t n = XmlFloatToCharsShortest(v, buf);
    double back = 0;
    auto res = std::from_chars(buf, buf + n, back);
    // The parse must consume all n characters, so no trailing text is accepted.
    ASSERT_EQ(res.ptr, buf + n) << std::string(buf, n);
    // Comparing bits rather than using ==, so a zero that came back with the other sign fails.
    ASSERT_EQ(std::memcmp(&back, &v, sizeof v), 0) << std::string(buf, n);
  }
}

TEST(XlsxWriter, SharedStringsKeepTheirTextsAndIndexes) {
  Book b;
  TWbDataWorksheet* s = b.AddSheet("T");
  TWbDataSST* sst = b.Manager.SST();
  const std::string texts[] = {"_x0041_",     std::string("a\x01") + "b",     "a\r\nb\tc", " lead",
                               "caf\xC3\xA9", "\xE6\xBC\xA2\xF0\x9F\x98\x80", "<&>\""};
  int col = 0;
  // The seven texts go to row 1, columns A to G, taking shared-string indexes 0 to 6 in order.
  for (const std::string& t : texts) s->Cells().SetString(col++, 0, 0, t);
  // A freed slot in the middle still gives its si.
  s->Cells().SetString(0, 1, 0, "gone");
  s->Cells().SetString(1, 1, 0, "last");
  // "gone" took index 7 and "last" took 8. Deleting A2 frees slot 7, which is still written (as
  // <t/>), so "last" keeps index 8 and the count stays 9.
  s->Cells().DeleteCell(0, 1);
  const std::string pkg = b.Save();
  const std::string xml = Entry(pkg, "xl/sharedStrings.xml");
  EXPECT_NE(xml.find("count=\"9\" >"), std::string::npos) << xml;
  // The literal text _x0041_ has its underscore escaped so a reader keeps it as written. Control
  // characters become _xHHHH_, CR becomes &#13; while LF and tab stay, and a leading blank adds
  // xml:space.
  const std::string expected[] = {"<t>_x005F_x0041_</t>",
                                  "<t>a_x0001_b</t>",
                                  "<t>a&#13;\nb\tc</t>",
                                  "<t xml:space=\"preserve\" > lead</t>",
                                  "<t>caf\xC3\xA9</t>",
                                  "<t>\xE6\xBC\xA2\xF0\x9F\x98\x80</t>",
                                  "<t>&lt;&amp;&gt;&quot;</t>",
                                  "<t/>",
                                  "<t>last</t>"};
  std::size_t at = 0;
  for (const std::string& e : expected) {
    std::size_t found = xml.find(e, at);
    ASSERT_NE(found, std::string::npos) << e << "\n" << xml;
    // Each search starts after the previous match, so the entries must appear in this order, which
    // checks their indexes.
    at = found + e.size();
  }
  // The model's table is not compacted by the save: the freed slot still counts.
  EXPECT_EQ(sst->Count(), 9);
}

TEST(XlsxWriter, RichTextRunsAndWideIndexes) {
  Book b;
  TWbDataWorksheet* s = b.AddSheet("R");
  TWbFont* bold = b.Manager.StyleSheet()->Fonts().Add();
  bold->SetName("Arial");
  bold->SetSize(10);
  bold->SetStyle(FontStyleBit(xfsBold));
  // One run starting at character 3 with the bold font: "abc" is written without run properties
  // and "def" with them.
  TWbFontRun runs[] = {{3, bold}};
  int rich = b.Manager.SST()->AddFormattedString("abcdef", runs, 1);
  s->Cells().StoreSSTIndex(0, 0, rich, 0);
  // With the rich text at index 0, "t0" to "t70000" take indexes 1 to 70001. Row 70000 is B70001
  // with value 70001, above 65535, and the count is 70002.
  for (int i = 0; i < 70001; ++i) s->Cells().SetString(1, i, 0, "t" + std::to_string(i));
  const std::string pkg = b.Save();
  const std::string sst = Entry(pkg, "xl/sharedStrings.xml");
  EXPECT_NE(sst.find("count=\"70002\" >\r<si>\r<r>\r<t>abc</t>\r</r>\r<r>\r<rPr>\r<rFont val=\"Arial\" />\r<b/>\r"
                     "<sz val=\"10\" />\r</rPr>\r<t>def</t>\r</r>\r</si>\r<si>\r<t>t0</t>"),
            std::string::npos)
      << sst.substr(0, 600);
  const std::string sheet = Entry(pkg, "xl/worksheets/sheet1.xml");
  EXPECT_NE(sheet.find("<c r=\"B70001\" t=\"s\" >\r<v>70001</v>"), std::string::npos);
}

TEST(XlsxWriter, SheetsInModelOrderAndAppProperties) {
  Book b;
  TWbDataWorksheet* first = b.AddSheet("Data");
  TWbDataWorksheet* second = b.AddSheet("R&D <2>");
  TWbDataWorksheet* third = b.AddSheet("Third");
  // Each sheet keeps its id; one that another sheet before it has gets a free one.
  first->SheetId = 7;
  second->SheetId = 3;
  third->SheetId = 3;
  second->Cells().SetFloat(2, 4, 0, 1);
  const std::string pkg = b.Save();
  const std::string wb = Entry(pkg, "xl/workbook.xml");
  EXPECT_NE(wb.find("<sheets>\r<sheet name=\"Data\" sheetId=\"7\" r:id=\"rId2\" />\r"
                    "<sheet name=\"R&amp;D &lt;2&gt;\" sheetId=\"3\" r:id=\"rId3\" />\r"
                    "<sheet name=\"Third\" sheetId=\"8\" r:id=\"rId4\" />\r</sheets>"),
            std::string::npos)
      << wb;
  const std::string app = Entry(pkg, "docProps/app.xml");
  // The i4 value is the number of worksheets, 3.
  EXPECT_NE(app.find("<vt:i4>3</vt:i4>"), std::string::npos);
  EXPECT_NE(app.find("<vt:vector baseType=\"lpstr\" size=\"3\" >\r<vt:lpstr>Data</vt:lpstr>\r"
                     "<vt:lpstr>R&amp;D &lt;2&gt;</vt:lpstr>"),
            std::string::npos)
      << app;
  // The cell at column 2, row 4 of the second sheet makes that sheet's dimension C5.
  EXPECT_NE(Entry(pkg, "xl/worksheets/sheet2.xml").find("<dimension ref=\"C5\" />"), std::string::npos);
}

TEST(XlsxWriter, DeletedNamesAreLeftOut) {
  Book b;
  b.AddSheet("S");
  TWbDefinedNames& names = b.Manager.Workbook()->DefinedNames();
  names.AddName("First", -1)->SetDefinition("S!$A$1");
  names.AddName("Second", -1)->SetDefinition("S!$A$2");
  names.AddBuiltIn(bnPrintArea, 0)->SetDefinition("S!$A$1:$B$2");
  // Index 1 is "Second", which is dropped. The print-area name is written as _xlnm.Print_Area with
  // localSheetId 0.
  names.GetItems(1)->Deleted = true;
  const std::string wb = Entry(b.Save(), "xl/workbook.xml");
  EXPECT_NE(wb.find("<definedNames>\r<definedName name=\"First\" >S!$A$1</definedName>\r"
                    "<definedName name=\"_xlnm.Print_Area\" localSheetId=\"0\" >S!$A$1:$B$2</definedName>\r"
                    "</definedNames>"),
            std::string::npos)
      << wb;
}

TEST(XlsxWriter, ListSeparatorComesBack) {
  Book b;
  b.Manager.SetListSeparator(';');
  b.AddSheet("S")->Cells().SetFloat(0, 0, 0, 1);
  b.Save();
  EXPECT_EQ(b.Manager.ListSeparator(), ';');
  // Every write throws, so the save fails. The separator must still be ';' after the failure, as
  // it is after the normal save above.
  struct TBrokenStream : TMemoryStream {
    std::int64_t Write(const void*, std::int64_t) override { throw EWriteError("Stream write error"); }
  } out;
  TXLSWriteXLSX writer(&b.Manager, nullptr);
  EXPECT_THROW(writer.SaveToStream(out), Exception);
  EXPECT_EQ(b.Manager.ListSeparator(), ';');
}

// Parts kept from a read sheet follow the sheet object, also after the sheets
// changed places.
// The app part of a workbook that was read keeps what it holds, in its own
// order and prefixes; the application is the writer's, and the lists of sheets
// name the sheets written: a sheet gone leaves its group and its named ranges,
// a new one joins the worksheets. Lists that disagree are made anew.
TEST(XlsxWriter, AKeptAppPartKeepsItsPropertiesAndListsTheSheets) {
  const std::string ep = "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties";
  const std::string vt = "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\"";
  const std::string pairs = "<vt:variant><vt:lpstr>Worksheets</vt:lpstr></vt:variant><vt:variant><vt:i4>";
  const std::string end = "<Application>Microsoft Excel</Application><AppVersion>12.000</AppVersion>";
  const struct {
    const char* Name;
    std::string Read, Written;
  } cases[] = {
      {"groups",
       "<Properties xmlns=\"" + ep + "\" " + vt + "><Company>Q</Company><HeadingPairs><vt:vector size=\"4\" " +
           "baseType=\"variant\">" + pairs + "2</vt:i4></vt:variant><vt:variant><vt:lpstr>Named Ranges</vt:lpstr>" +
           "</vt:variant><vt:variant><vt:i4>3</vt:i4></vt:variant></vt:vector></HeadingPairs><TitlesOfParts>" +
           "<vt:vector size=\"5\" baseType=\"lpstr\"><vt:lpstr>Data</vt:lpstr><vt:lpstr>Gone 2</vt:lpstr>" +
           "<vt:lpstr>'Gone 2'!Print_Area</vt:lpstr><vt:lpstr>Data!Print_Area</vt:lpstr><vt:lpstr>Total</vt:lpstr>" +
           "</vt:vector></TitlesOfParts><DocSecurity>0</DocSecurity></Properties>",
       "<Properties xmlns=\"" + ep + "\" " + vt + " ><Company>Q</Company><HeadingPairs><vt:vector size=\"4\" " +
           "baseType=\"variant\" >" + pairs + "2</vt:i4></vt:variant><vt:variant><vt:lpstr>Named Ranges</vt:lpstr>" +
           "</vt:variant><vt:variant><vt:i4>2</vt:i4></vt:variant></vt:vector></HeadingPairs><TitlesOfParts>" +
           "<vt:vector size=\"4\" baseType=\"lpstr\" ><vt:lpstr>Data</vt:lpstr><vt:lpstr>New</vt:lpstr>" +
           "<vt:lpstr>Data!Print_Area</vt:lpstr><vt:lpstr>Total</vt:lpstr></vt:vector></TitlesOfParts>" + end +
           "<DocSecurity>0</DocSecurity></Properties>"},
      {"a named range named as a sheet, titles as wide strings",
       "<Properties xmlns=\"" + ep + "\" " + vt + "><HeadingPairs><vt:vector size=\"4\" baseType=\"variant\">" + pairs +
           "2</vt:i4></vt:variant><vt:variant><vt:lpstr>Named Ranges</vt:lpstr></vt:variant><vt:variant>" +
           "<vt:i4>1</vt:i4></vt:variant></vt:vector></HeadingPairs><TitlesOfParts><vt:vector size=\"3\" " +
           "baseType=\"lpwstr\"><vt:lpwstr>Data</vt:lpwstr><vt:lpwstr>Gone 2</vt:lpwstr><vt:lpwstr>Data</vt:lpwstr>" +
           "</vt:vector></TitlesOfParts></Properties>",
       "<Properties xmlns=\"" + ep + "\" " + vt + " ><HeadingPairs><vt:vector size=\"4\" baseType=\"variant\" >" +
           pairs + "2</vt:i4></vt:variant><vt:variant><vt:lpstr>Named Ranges</vt:lpstr></vt:variant><vt:variant>" +
           "<vt:i4>1</vt:i4></vt:variant></vt:vector></HeadingPairs><TitlesOfParts><vt:vector size=\"3\" " +
           "baseType=\"lpwstr\" ><vt:lpwstr>Data</vt:lpwstr><vt:lpwstr>New</vt:lpwstr><vt:lpwstr>Data</vt:lpwstr>" +
           "</vt:vector></TitlesOfParts>" + end + "</Properties>"},
      {"lists that disagree",
       "<Properties xmlns=\"" + ep + "\" " + vt + "><HeadingPairs><vt:vector size=\"2\" baseType=\"variant\">" + pairs +
           "3</vt:i4></vt:variant></vt:vector></HeadingPairs><TitlesOfParts><vt:vector size=\"1\" " +
           "baseType=\"lpstr\"><vt:lpstr>Data</vt:lpstr></vt:vector></TitlesOfParts></Properties>",
       "<Properties xmlns=\"" + ep + "\" " + vt + " ><HeadingPairs><vt:vector size=\"2\" baseType=\"variant\" >" +
           pairs + "2</vt:i4></vt:variant></vt:vector></HeadingPairs><TitlesOfParts><vt:vector size=\"2\" " +
           "baseType=\"lpstr\" ><vt:lpstr>Data</vt:lpstr><vt:lpstr>New</vt:lpstr></vt:vector></TitlesOfParts>" + end +
           "</Properties>"},
      {"no lists, a prefix, no variant types declared",
       "<ep:Properties xmlns:ep=\"" + ep + "\"><ep:Application>Other</ep:Application><ep:TotalTime>3</ep:TotalTime>" +
           "</ep:Properties>",
       "<ep:Properties xmlns:ep=\"" + ep + "\" " + vt + " ><ep:HeadingPairs><vt:vector size=\"2\" " +
           "baseType=\"variant\" >" + pairs + "2</vt:i4></vt:variant></vt:vector></ep:HeadingPairs>" +
           "<ep:TitlesOfParts><vt:vector size=\"2\" baseType=\"lpstr\" ><vt:lpstr>Data</vt:lpstr><vt:lpstr>New" +
           "</vt:lpstr></vt:vector></ep:TitlesOfParts><ep:Application>Microsoft Excel</ep:Application>" +
           "<ep:TotalTime>3</ep:TotalTime><ep:AppVersion>12.000</ep:AppVersion></ep:Properties>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Book b;
    b.AddSheet("Data");
    b.AddSheet("New");
    // The read file had "Data" and "Gone 2"; the model now has "Data" and "New". In the first case
    // "Gone 2" and its print area leave, so named ranges go from 3 to 2 and titles from 5 to 4,
    // and "New" joins the worksheets.
    b.Manager.FileData()->SheetNamesRead() = {"Data", "Gone 2"};
    b.Manager.FileData()->GetKeptDocPropsApp()->LoadFromString(c.Read);
    std::string app = Entry(b.Save(), "docProps/app.xml");
    // Line ends are stripped so the comparison ignores how the writer breaks lines.
    app.erase(std::remove_if(app.begin(), app.end(), [](char ch) { return ch == '\r' || ch == '\n'; }), app.end());
    EXPECT_EQ(app, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>" + c.Written);
  }
}

TEST(XlsxWriter, KeptPartsGoWithTheirSheet) {
  Book b;
  b.AddSheet("First");
  TWbDataWorksheet* second = b.AddSheet("Second");
  // kept owns the part after the move; the sheet only points to it, and it lives until the end of
  // the test, past the save.
  TXLSSavedFileDataSheet kept;
  auto part = std::make_unique<TXLSSavedFileData>();
  part->RelType = OPC::RelType("customProperty");
  part->Target = "../customProperty1.bin";
  part->ContentType = "application/vnd.openxmlformats-officedocument.spreadsheetml.customProperty";
  part->Data = std::make_unique<TMemoryStream>();
  part->Data->WriteBytes("kept bytes");
  kept.Others.Add(std::move(part));
  second->KeptParts = &kept;
  // "Second" moves to the first place, so its kept part must go into sheet1's relationships.
  // sheet2 gets none, and sheetId 2 stays with "Second".
  b.Manager.Worksheets()->Exchange(0, 1);
  const std::string pkg = b.Save();
  // The target "../customProperty1.bin", resolved from xl/worksheets, lands at
  // xl/customProperty1.bin.
  EXPECT_EQ(Entry(pkg, "xl/customProperty1.bin"), "kept bytes");
  EXPECT_NE(Entry(pkg, "xl/worksheets/_rels/sheet1.xml.rels").find("Target=\"../customProperty1.bin\""),
            std::string::npos);
  EXPECT_EQ(Entry(pkg, "xl/worksheets/_rels/sheet2.xml.rels"), "<missing xl/worksheets/_rels/sheet2.xml.rels>");
  EXPECT_NE(Entry(pkg, "xl/workbook.xml").find("<sheets>\r<sheet name=\"Second\" sheetId=\"2\""), std::string::npos);
}

// A target that fails after a number of bytes, as a full disk does.
class TFailingStream : public TMemoryStream {
public:
  explicit TFailingStream(std::int64_t ALimit) : FLimit(ALimit) {}
  std::int64_t Write(const void* ABuffer, std::int64_t ACount) override {
    // Throws before writing once the stream's size plus this write would pass FLimit, so the
    // stream never grows beyond the limit.
    if (Size() + ACount > FLimit) throw EWriteError("Stream write error");
    return TMemoryStream::Write(ABuffer, ACount);
  }

private:
  std::int64_t FLimit;
};

TEST(XlsxWriter, AFailingTargetEndsTheSave) {
  auto fill = [](Book& ABook) {
    TWbDataWorksheet* s = ABook.AddSheet("S");
    for (int r = 0; r < 40000; ++r) {
      s->Cells().SetFloat(0, r, 0, r * 0.5);
      s->Cells().SetString(1, r, 0, "text " + std::to_string(r));
    }
  };
  Book whole;
  fill(whole);
  // A book filled the same way gives the full package size from which the failure points are set.
  const auto size = std::int64_t(whole.Save().size());
  // In the styles part, inside the sheet part, near the end of the package.
  for (std::int64_t limit : {std::int64_t(600), size / 3, size - 50}) {
    Book b;
    fill(b);
    // This book is saved through its own writer rather than through Book::Save, so the dimension
    // and BeforeWrite are done here by hand, in the same order.
    b.Manager.Worksheets()->GetItems(0)->Cells().CalcDimension();
    b.Manager.BeforeWrite();
    TFailingStream out(limit);
    TXLSWriteXLSX writer(&b.Manager, nullptr);
    // The stream's own EWriteError type must reach the caller, not only the Exception base class.
    EXPECT_THROW(writer.SaveToStream(out), EWriteError) << limit << " of " << size;
  }
}

}  // namespace
