// The shared strings and an empty sheet of existing XLSX workbooks made by
// xlsxwriter, openpyxl and LibreOffice (shared_strings/, with the script that
// made them; rich text and phonetic readings in the tools' forms and in
// Excel's): an append keeps every string read as it was, at its index, with
// the run's new strings after them, and an empty sheet takes the header in
// row 1 whatever dimension its part states. Read back by Python's zipfile and
// lxml (shared_strings.py), openpyxl, xlrd, LibreOffice and Apache POI's
// streaming reader.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "excel/UDirectExcelWriter.h"
#include "tests/excel/support/ExcelTestSupport.h"

using namespace kxexcel;

namespace {

std::string Fixture(const std::string& name) { return std::string(KX_SHARED_STRINGS_DIR "/") + name; }

std::string Shell(const std::string& command) {
  std::string out;
  kxtest::RunCommand(command + " 2>&1", &out);
  return out;
}

// The lines POI's streaming reader gives of the cells of every sheet.
std::set<std::string> PoiCells(const std::string& file) {
  const std::string out = Shell(
      "java -cp /usr/share/java/poi.jar:/usr/share/java/poi-ooxml.jar:/usr/share/java/commons-collections4.jar:"
      "/usr/share/java/commons-compress.jar:/usr/share/java/xmlbeans.jar:/usr/share/java/commons-codec.jar:"
      "/usr/share/java/commons-math3.jar '" KX_POI_XLSX_STRINGS "' '" +
      file + "'");
  std::set<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("Note:", 0) != 0) lines.insert(line);
  return lines;
}

const char* const kFixtures[] = {"xlsxwriter.xlsx", "openpyxl.xlsx", "libreoffice.xlsx"};

// The sheets of every fixture as the readers show them.
std::vector<TSheet> Sheets() {
  return {{"Data", {{S("id"), S("name")}, {N(1), S("a")}, {N(2), S("B-bold C-plain")}}},
          {"Empty", {}},
          {"Other", {{S("F-red G-none")}, {S("\xE6\x9D\xB1\xE4\xBA\xAC")}}}};
}

std::string Append(const std::string& book, const std::string& sheet, const TRows& rows) {
  kxtest::WriteFile(book, kxtest::ReadFile(Fixture(book.substr(book.rfind('/') + 1))));
  std::unique_ptr<TTableStruct> source(MakeSourceStruct("t", {{"id", ftInteger}, {"name", ftString}}));
  TDirectExcelWriter w;
  w.SetFileName(book);
  w.SetSheetName(sheet);
  w.SetSaveType("Append");
  w.CheckTarget();
  return std::to_string(RunWriter(w, source.get(), rows));
}

}  // namespace

// An empty sheet as each tool writes it (openpyxl: <dimension ref="A1:A1"/>;
// xlsxwriter and LibreOffice: <dimension ref="A1"/> and <sheetData/>) takes
// the header in row 1 and the rows below it.
TEST(SharedStrings, AnEmptySheetTakesTheHeaderInRowOne) {
  for (const char* fixture : kFixtures) {
    SCOPED_TRACE(fixture);
    const std::string book = kxtest::NewTempDir() + "/" + fixture;
    ASSERT_EQ(Append(book, "Empty", {{"7", "new"}, {"8", "a"}}), "0");
    std::vector<TSheet> want = Sheets();
    want[1].Rows = {{S("id"), S("name")}, {N(7), S("new")}, {N(8), S("a")}};
    for (const char* reader : {"openpyxl", "xlrd", "libreoffice"})
      EXPECT_EQ(CheckWorkbook(reader, book, want), "") << reader;
  }
}

// Rich text (a formatted run followed by one without properties, in Excel's
// form and in the tools' own) and a phonetic reading stay as read, also for
// the cells of sheets the run keeps byte for byte, which refer to them by
// index; the run's new strings follow them.
TEST(SharedStrings, StringsReadComeOutAsRead) {
  const struct {
    const char* Fixture;
    const char* New;  // the texts of the items after those read
  } cases[] = {
      {"xlsxwriter.xlsx", "new: new\n"},
      // openpyxl writes inline strings: the rows read keep them as read, but
      // the table holds the texts the cells were read into.
      {"openpyxl.xlsx", "new: id|name|a|new\n"},
      {"libreoffice.xlsx", "new: new\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Fixture);
    const std::string book = kxtest::NewTempDir() + "/" + c.Fixture;
    ASSERT_EQ(Append(book, "Data", {{"7", "new"}, {"8", "a"}}), "0");
    EXPECT_EQ(
        Shell("/usr/bin/python3 '" KX_SHARED_STRINGS_SCRIPT "' check '" + Fixture(c.Fixture) + "' '" + book + "'"),
        c.New);
    std::vector<TSheet> want = Sheets();
    want[0].Rows.push_back({N(7), S("new")});
    want[0].Rows.push_back({N(8), S("a")});
    for (const char* reader : {"openpyxl", "xlrd", "libreoffice"})
      EXPECT_EQ(CheckWorkbook(reader, book, want), "") << reader;
    // POI reads every cell it read before, and the new ones.
    const std::set<std::string> before = PoiCells(Fixture(c.Fixture)), after = PoiCells(book);
    EXPECT_EQ(before.count("Other\tA1\tF-red G-none"), 1u);
    for (const std::string& line : before) EXPECT_EQ(after.count(line), 1u) << line;
    for (const char* line : {"Data\tA4\t7", "Data\tB4\tnew", "Data\tA5\t8", "Data\tB5\ta"})
      EXPECT_EQ(after.count(line), 1u) << line;
    EXPECT_EQ(after.size(), before.size() + 4);
  }
}
