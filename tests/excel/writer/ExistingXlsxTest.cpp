// The Excel writer on existing XLSX workbooks made by other programs: a macro
// workbook stays one (content types, the VBA project byte for byte), a new
// ".xlsm" is a macro-enabled workbook, ".xlsb" is refused, by its name and by
// its content under an ".xlsx" name; a sheet the run does
// not write goes into the new file as it lay compressed, however far it
// inflates, while a part that must be read is held to the inflation bounds; a
// part that declares a DTD is refused; what the run does not write (passwords,
// Excel 2010 extensions, print settings) stays as read, also on the sheet it
// appends to. Fixtures by tests/excel/writer/existing_xlsx.py (xlsxwriter,
// openpyxl) and xlsx_fixtures/ (LibreOffice, openpyxl, xlsxwriter), results
// read back by Python's zipfile, openpyxl, lxml and LibreOffice.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "excel/UDirectExcelWriter.h"
#include "tests/excel/support/ExcelTestSupport.h"

using namespace kxexcel;

namespace {

std::string Script(const std::string& args) {
  std::string out;
  const int rc = kxtest::RunCommand("/usr/bin/python3 '" KX_EXISTING_XLSX_SCRIPT "' " + args + " 2>&1", &out);
  return rc == 0 ? out : "exit " + std::to_string(rc) + ": " + out;
}

// Rows of (id, name) into the sheet; answers the failed records, or the
// message of the failure that stopped the run (as "error: ...").
std::string Export(const std::string& file, const std::string& sheet, const std::string& saveType, const TRows& rows,
                   int limit = 0) {
  std::unique_ptr<TTableStruct> source(MakeSourceStruct("t", {{"id", ftInteger}, {"name", ftString}}));
  TDirectExcelWriter w;
  w.SetFileName(file);
  w.SetSheetName(sheet);
  w.SetSaveType(saveType);
  w.SetRecordLimit(limit);
  try {
    w.CheckTarget();
    return std::to_string(RunWriter(w, source.get(), rows));
  } catch (const std::exception& e) {
    w.AbandonWork();
    return std::string("error: ") + e.what();
  }
}

const TRows kNew = {{"3", "new one"}, {"4", "shared text"}};

}  // namespace

TEST(ExistingXlsx, MacroWorkbookKeepsItsKindAndProject) {
  for (const char* saveType : {"Append", "Replace"}) {
    SCOPED_TRACE(saveType);
    const std::string dir = kxtest::NewTempDir();
    const std::string book = dir + "/book.xlsm";
    ASSERT_EQ(Script("xlsm '" + book + "'"), "");
    const std::string before = dir + "/before.xlsm";
    kxtest::WriteFile(before, kxtest::ReadFile(book));
    ASSERT_EQ(Export(book, "Data", saveType, kNew), "0");
    EXPECT_EQ(Script("check-xlsm '" + before + "' '" + book + "'"), "ok\n");
    const bool append = std::string(saveType) == "Append";
    TSheet data = {"Data", {{S("id"), S("name")}}};
    if (append) data.Rows.insert(data.Rows.end(), {{N(1), S("a")}, {N(2), S("shared text")}});
    data.Rows.insert(data.Rows.end(), {{N(3), S("new one")}, {N(4), S("shared text")}});
    EXPECT_EQ(CheckWorkbook("openpyxl", book, {data, {"Other", {{S("kept")}, {N(42)}}}}), "");
    if (append) {
      EXPECT_EQ(CheckWorkbook("libreoffice", book, {data, {"Other", {{S("kept")}, {N(42)}}}}), "");
    }
  }
}

TEST(ExistingXlsx, NewTargetsByTheirName) {
  const std::string dir = kxtest::NewTempDir();
  // ".xlsm": a macro-enabled workbook without macros, which LibreOffice opens.
  const std::string xlsm = dir + "/new.xlsm";
  ASSERT_EQ(Export(xlsm, "Data", "Append", kNew), "0");
  EXPECT_EQ(Script("check-new-xlsm '" + xlsm + "'"), "ok\n");
  EXPECT_EQ(CheckWorkbook("libreoffice", xlsm,
                          {{"Data", {{S("id"), S("name")}, {N(3), S("new one")}, {N(4), S("shared text")}}}}),
            "");
  // ".xlsb", a binary workbook, is not written: refused by the target check,
  // before a row is read, and nothing is made.
  const std::string xlsb = dir + "/new.XLSB";
  EXPECT_EQ(Export(xlsb, "Data", "Append", kNew),
            "error: \"" + xlsb +
                "\" names an Excel binary workbook (.xlsb), a format that is not written here: name the target "
                ".xlsx, .xlsm or .xls.");
  EXPECT_EQ(kxtest::FolderEntries(dir), std::vector<std::string>{"new.xlsm"});
}

// An Excel binary workbook saved under an ".xlsx" name is a package too, but
// of records: the run is refused with what the file is, and it stays as it was.
TEST(ExistingXlsx, BinaryWorkbookUnderAnXlsxNameIsToldByItsContent) {
  const std::string dir = kxtest::NewTempDir();
  const std::string book = dir + "/book.xlsx";
  ASSERT_EQ(Script("xlsb '" + book + "'"), "");
  const std::string bytes = kxtest::ReadFile(book);
  for (const char* saveType : {"Append", "Replace"}) {
    SCOPED_TRACE(saveType);
    EXPECT_EQ(Export(book, "Data", saveType, kNew),
              "error: Can not read \"" + book +
                  "\": The file is an Excel binary workbook (.xlsb), a format that is not read or written here: "
                  "save it as .xlsx in Excel, or name another target.");
  }
  EXPECT_EQ(kxtest::ReadFile(book), bytes);
  EXPECT_EQ(kxtest::FolderEntries(dir), std::vector<std::string>{"book.xlsx"});
}

// Sheet "Blank" inflates past 1 GiB from about 1 MB: the run writes sheet
// "Data" only, so "Blank" goes through as it lay compressed. What it refers
// to by index (a shared string that "Data" also holds, a cell format only it
// uses) still says the same, also when "Data" is replaced and its strings let go.
TEST(ExistingXlsx, UntouchedSheetGoesThroughUninflated) {
  const std::string dir = kxtest::NewTempDir();
  const std::string book = dir + "/bomb.xlsx", before = dir + "/before.xlsx";
  ASSERT_EQ(Script("bomb '" + book + "' 1100"), "");
  kxtest::WriteFile(before, kxtest::ReadFile(book));
  for (const char* saveType : {"Append", "Replace"}) {
    SCOPED_TRACE(saveType);
    ASSERT_EQ(Export(book, "Data", saveType, {{"5", "more"}}), "0");
    EXPECT_EQ(Script("check-kept '" + before + "' '" + book + "' xl/worksheets/sheet2.xml"), "ok\n");
  }
  // Appended below the old rows, then the sheet replaced: the last run's rows.
  EXPECT_EQ(Script("rows '" + book + "' Data"), "[[\"id\", \"name\"], [5, \"more\"]]\n");
}

// xlsx_fixtures/kept-features.xlsx: sheets Data (id, name and three rows),
// Data_2 (its rollover sheet, one row), Pivot (a pivot table over Data) and
// Lists; Data, Data_2 and Pivot locked with SHA-512 passwords, with a range
// users may edit under its own password, a data bar of the 2010 kind, a
// validation whose list lies on Lists and a sparkline; Data and Data_2 with
// a link, a comment and (Data) a table; the workbook's structure and
// revisions locked with SHA-512 passwords. After an append, into Data or
// (Data being full) into Data_2, the sheet that took the rows is as read but
// for its dimension and the rows after those it had (which stand as read,
// byte for byte), every other sheet's part is the same bytes (no print
// settings or views gained or lost), each names the same parts and links by
// the same Ids, the workbook keeps its passwords, and openpyxl and
// LibreOffice read the same protection, validations, data bars, sparklines,
// links, comments and tables as before. So for a sheet in Excel's form
// (existing_xlsx.py rows-as-read): rows with spans and x14ac:dyDescent,
// inline strings and a formula shared down a column keep them, and the
// readers see its values and formulas as before.
TEST(ExistingXlsx, WhatTheRunDoesNotWriteStaysAsRead) {
  const struct {
    std::string Make;  // the script's command that makes the book; kept-features.xlsx when none
    int Limit;
    std::string Written, Rows;
  } cases[] = {
      {"", 0, "Data", R"([["id", "name"], [1, "a"], [2, "b"], [3, "a"], [3, "new one"], [4, "shared text"]])"},
      {"", 4, "Data_2", R"([["id", "name"], [4, "d"], [3, "new one"], [4, "shared text"]])"},
      {"rows-as-read", 0, "Data",
       R"([["id", "name", "twice"], [1, " a ", "=A2*2"], [2, "b", "=A3*2"], [3, "new one", null], )"
       R"([4, "shared text", null]])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Make + " " + c.Written);
    const std::string dir = kxtest::NewTempDir();
    const std::string before = c.Make.empty() ? KX_XLSX_FIXTURES "/kept-features.xlsx" : dir + "/before.xlsx";
    const std::string book = dir + "/book.xlsx";
    if (!c.Make.empty()) {
      ASSERT_EQ(Script(c.Make + " '" + before + "'"), "");
    }
    kxtest::WriteFile(book, kxtest::ReadFile(before));
    ASSERT_EQ(Export(book, "Data", "Append", kNew, c.Limit), "0");
    EXPECT_EQ(Script("check-as-read '" + before + "' '" + book + "' " + c.Written), "ok\n");
    EXPECT_EQ(Script("rows '" + book + "' " + c.Written), c.Rows + "\n");
    if (c.Make.empty()) continue;
    const std::vector<TSheet> want = {{"Data",
                                       {{S("id"), S("name"), S("twice")},
                                        {N(1), S(" a "), N(2)},
                                        {N(2), S("b"), N(4)},
                                        {N(3), S("new one")},
                                        {N(4), S("shared text")}}}};
    EXPECT_EQ(CheckWorkbook("libreoffice", book, want), "");
  }
}

// A part the run must inflate is held to the bounds: the sheet appended to may
// not inflate past 100 times its size, and a part that declares a DTD is
// damaged. Either way the run stops before the workbook is touched, with a
// message that names the part. A sheet that is replaced is dropped unread.
TEST(ExistingXlsx, PartsThatMustBeReadAreBounded) {
  const std::string dir = kxtest::NewTempDir();
  const std::string bomb = dir + "/bomb.xlsx", dtd = dir + "/dtd.xlsx";
  ASSERT_EQ(Script("bomb '" + bomb + "' 16"), "");
  ASSERT_EQ(Script("dtd '" + dtd + "'"), "");
  const std::string dtdMessage =
      "The XML part \"xl/sharedStrings.xml\" declares a document type (<!DOCTYPE>), which a workbook package does "
      "not allow";
  const struct {
    std::string File, SaveType, Message;
  } cases[] = {
      {bomb, "Append", "ZIP file entry \"xl/worksheets/sheet2.xml\" inflates from "},
      {dtd, "Append", dtdMessage},
      {dtd, "Replace", dtdMessage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File + " " + c.SaveType);
    const std::string original = kxtest::ReadFile(c.File);
    const std::string result = Export(c.File, c.File == bomb ? "Blank" : "Data", c.SaveType, kNew);
    EXPECT_EQ(result.rfind("error: Can not read \"" + c.File + "\": " + c.Message, 0), 0u) << result;
    EXPECT_EQ(kxtest::ReadFile(c.File), original);
  }
  EXPECT_EQ(kxtest::FolderEntries(dir), (std::vector<std::string>{"bomb.xlsx", "dtd.xlsx"}));
  ASSERT_EQ(Export(bomb, "Blank", "Replace", kNew), "0");
  EXPECT_EQ(Script("rows '" + bomb + "' Blank"), "[[\"id\", \"name\"], [3, \"new one\"], [4, \"shared text\"]]\n");
}

// A replace that removes rollover sheets searches the sheets it keeps whole
// for references to them; one that inflates past the bounds cannot be
// searched, and the message says that (whether it refers to them or not), and
// the workbook stays as it was.
TEST(ExistingXlsx, ASheetTooLargeToSearchForTheRemovedSheetsIsNamed) {
  const std::string dir = kxtest::NewTempDir();
  const std::string book = dir + "/bomb.xlsx";
  ASSERT_EQ(Script("bomb '" + book + "' 16"), "");
  // Data holds the header and two rows: at three rows a sheet, the next row
  // goes on to Data_2.
  ASSERT_EQ(Export(book, "Data", "Append", {{"5", "more"}}, 3), "0");
  const std::string original = kxtest::ReadFile(book);
  const std::string result = Export(book, "Data", "Replace", {{"6", "less"}}, 3);
  const std::string head = "error: The replace removes the sheets \"Data_2\", and the sheet \"Blank\" inflates to ";
  const std::string tail = ", too many to search for references to them";
  EXPECT_EQ(result.rfind(head, 0), 0u) << result;
  EXPECT_TRUE(result.size() > tail.size() && result.compare(result.size() - tail.size(), tail.size(), tail) == 0)
      << result;
  EXPECT_EQ(kxtest::ReadFile(book), original);
  EXPECT_EQ(kxtest::FolderEntries(dir), std::vector<std::string>{"bomb.xlsx"});
}

// A part that the package's relationships name and that it lacks, or holds
// empty, is refused: before the run writes anything, with a message that
// names the part, and the workbook stays as it was (an empty part would be
// carried into a file no reader takes). It does not matter whether the sheet
// it belongs to is read or kept whole, or whether it is a sheet's own part.
// Shared strings that lack the string a cell names are named, and a file cut
// short before its zip directory is told as such. A part the package holds
// twice (one name, in other letter case or with a "/" in front: readers take
// either) is refused as damaged, naming it, whether it is read or kept whole.
TEST(ExistingXlsx, PartMissingEmptyOrTwiceIsRefused) {
  const std::string dir = kxtest::NewTempDir();
  const struct {
    std::string Sheet, Damage, SaveType, Message;
  } cases[] = {
      {"Other", "missing", "Append",
       "The part \"xl/comments1.xml\" that \"xl/worksheets/sheet2.xml\" refers to is missing"},
      {"Other", "missing", "Replace",
       "The part \"xl/comments1.xml\" that \"xl/worksheets/sheet2.xml\" refers to is missing"},
      {"Other", "empty", "Append",
       "The part \"xl/comments1.xml\" that \"xl/worksheets/sheet2.xml\" refers to is empty"},
      {"Data", "missing", "Append",
       "The part \"xl/comments1.xml\" that \"xl/worksheets/sheet1.xml\" refers to is missing"},
      {"Data", "missing", "Replace",
       "The part \"xl/comments1.xml\" that \"xl/worksheets/sheet1.xml\" refers to is missing"},
      {"Data", "empty-sheet", "Append",
       "The part \"xl/worksheets/sheet1.xml\" that \"xl/workbook.xml\" refers to is empty"},
      {"Other", "empty-sheet", "Append",
       "The part \"xl/worksheets/sheet2.xml\" that \"xl/workbook.xml\" refers to is empty"},
      {"Other", "empty-sheet", "Replace",
       "The part \"xl/worksheets/sheet2.xml\" that \"xl/workbook.xml\" refers to is empty"},
      {"Data", "empty-strings", "Append",
       "The part \"xl/sharedStrings.xml\" that \"xl/workbook.xml\" refers to is empty"},
      {"Data", "no-strings", "Append",
       "Shared string index \"0\" in \"xl/worksheets/sheet1.xml\" is out of range: \"xl/sharedStrings.xml\" "
       "holds 0 strings"},
      {"Data", "cut", "Append",
       "The file is damaged or cut short (its zip directory is missing): the part \"docProps/core.xml\" is not "
       "in it"},
      {"Data", "cut", "Replace",
       "The file is damaged or cut short (its zip directory is missing): the part \"docProps/core.xml\" is not "
       "in it"},
      {"Data", "twice", "Append",
       "The part \"xl/worksheets/sheet1.xml\" is in the package more than once: the file is damaged"},
      {"Other", "twice", "Replace",
       "The part \"xl/worksheets/sheet2.xml\" is in the package more than once: the file is damaged"},
      {"Data", "twice-case", "Append",
       "The part \"xl/worksheets/sheet1.xml\" is in the package more than once (also as "
       "\"XL/WORKSHEETS/SHEET1.XML\"): the file is damaged"},
      {"Data", "twice-slash", "Replace",
       "The part \"xl/worksheets/sheet1.xml\" is in the package more than once (also as "
       "\"/xl/worksheets/sheet1.xml\"): the file is damaged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Sheet + " " + c.Damage + " " + c.SaveType);
    const std::string book = dir + "/damaged.xlsx";
    ASSERT_EQ(Script("damaged '" + book + "' " + c.Sheet + " " + c.Damage), "");
    const std::string original = kxtest::ReadFile(book);
    EXPECT_EQ(Export(book, "Data", c.SaveType, kNew), "error: Can not read \"" + book + "\": " + c.Message);
    EXPECT_EQ(kxtest::ReadFile(book), original);
    EXPECT_EQ(kxtest::FolderEntries(dir), std::vector<std::string>{"damaged.xlsx"});
  }
}
