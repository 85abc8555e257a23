// A replace that fills fewer rollover sheets than the run before it removes
// the ones it does not reach, in XLSX and XLS workbooks: no sheet keeps rows
// of the earlier run, the user's sheets stay as they were (read back by
// openpyxl or xlrd and by LibreOffice), and a view that showed a removed sheet
// shows the last sheet the run filled.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "excel/UDirectExcelWriter.h"
#include "excel/XLSSpreadsheet.h"
#include "spreadsheet/WbManager.h"
#include "tests/excel/support/WriterExport.h"

using namespace kxexcel;

namespace {

int IndexOfSheet(const TXLSSpreadsheet& book, const std::string& name) {
  for (int i = 0; i < book.GetCount(); ++i)
    if (book.GetItems(i)->GetName() == name) return i;
  return -1;
}

}  // namespace

TEST(ReplaceRollover, ReplaceRemovesTheRolloverSheetsItDoesNotFill) {
  for (const char* ext : {"xlsx", "xls"}) {
    SCOPED_TRACE(ext);
    const std::string file = kxtest::NewTempDir() + "/r." + ext;
    const std::vector<TColumnDef> cols = {{"id", ftInteger}};
    // The user's sheets: "Keep", and "data_6", which a gap in the numbers (no
    // "data_5") parts from the rollover sheets of the runs.
    EXPECT_EQ(Export(file, {{"mine", ftString}}, {{"kept"}}, "Keep"), 0);
    EXPECT_EQ(Export(file, {{"mine", ftString}}, {{"mine too"}}, "data_6"), 0);
    // The earlier run: two records a sheet into data, data_2, data_3, data_4.
    TRows earlier;
    for (int i = 1; i <= 7; ++i) earlier.push_back({std::to_string(100 + i)});
    EXPECT_EQ(Export(file, cols, earlier, "data", 3), 0);
    {
      // The workbook opens on data_3.
      TXLSSpreadsheet book;
      book.SetFilename(file);
      book.Read();
      const int shown = IndexOfSheet(book, "data_3");
      ASSERT_GE(shown, 0);
      book.Manager()->Workbook()->BookViews.GetItems(0)->ActiveTab = shown;
      for (int i = 0; i < book.GetCount(); ++i)
        if (book.GetItems(i)->Sheet()->SheetViews.Count() > 0)
          book.GetItems(i)->Sheet()->SheetViews.GetItems(0)->TabSelected = i == shown;
      book.Write();
    }
    EXPECT_EQ(Export(file, cols, {{"1"}, {"2"}, {"3"}}, "data", 3), 0);
    const std::vector<kxexcel::TSheet> want = {{"Keep", {{S("mine")}, {S("kept")}}},
                                               {"data_6", {{S("mine")}, {S("mine too")}}},
                                               {"data", {{S("id")}, {N(1)}, {N(2)}}},
                                               {"data_2", {{S("id")}, {N(3)}}}};
    for (const char* reader : {std::string(ext) == "xls" ? "xlrd" : "openpyxl", "libreoffice"})
      EXPECT_EQ(CheckWorkbook(reader, file, want), "") << reader;
    TXLSSpreadsheet book;
    book.SetFilename(file);
    book.Read();
    EXPECT_EQ(book.Manager()->Workbook()->BookViews.GetItems(0)->ActiveTab, IndexOfSheet(book, "data_2"));
  }
}

// A replace that removes the sheet the workbook opens on, or the first tab of
// its tab strip, leaves the window on sheets that remain and that the user
// sees: the tab strip starts at a visible sheet no later than the active one,
// in XLSX (openpyxl reads the workbook view) and XLS (WINDOW1, read with
// olefile; the sheets' visibility and selection by xlrd).
TEST(ReplaceRollover, TheWindowOpensOnASheetInViewAfterAReplace) {
  struct Case {
    const char* Active;
    const char* First;
    std::string Want;
  } cases[] = {
      // The active sheet goes: the last sheet filled is shown, its tab in view.
      {"data_3", "data_3",
       R"({"first": 2, "active": 2, "sheets": [["Keep", true, false], ["data", true, false], )"
       R"(["data_2", true, true], ["Hidden", false, false], ["Last", true, false]]})"},
      // The first tab goes, and a hidden sheet follows it: the strip starts at
      // the next sheet the user sees.
      {"Last", "data_3",
       R"({"first": 4, "active": 4, "sheets": [["Keep", true, false], ["data", true, false], )"
       R"(["data_2", true, false], ["Hidden", false, false], ["Last", true, true]]})"},
  };
  for (const char* ext : {"xlsx", "xls"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(ext) + " " + c.Active + " " + c.First);
      const std::string file = kxtest::NewTempDir() + "/v." + ext;
      const std::vector<TColumnDef> cols = {{"id", ftInteger}};
      EXPECT_EQ(Export(file, {{"mine", ftString}}, {{"kept"}}, "Keep"), 0);
      TRows earlier;
      for (int i = 1; i <= 5; ++i) earlier.push_back({std::to_string(100 + i)});
      EXPECT_EQ(Export(file, cols, earlier, "data", 3), 0);
      EXPECT_EQ(Export(file, {{"mine", ftString}}, {{"hidden"}}, "Hidden"), 0);
      EXPECT_EQ(Export(file, {{"mine", ftString}}, {{"last"}}, "Last"), 0);
      {
        TXLSSpreadsheet book;
        book.SetFilename(file);
        book.Read();
        const int active = IndexOfSheet(book, c.Active), first = IndexOfSheet(book, c.First);
        ASSERT_GE(active, 0);
        ASSERT_GE(first, 0);
        TWbBookView* view = book.Manager()->Workbook()->BookViews.GetItems(0);
        view->ActiveTab = active;
        view->FirstSheet = first;
        book.GetItems(IndexOfSheet(book, "Hidden"))->Sheet()->State = 1;
        for (int i = 0; i < book.GetCount(); ++i)
          if (book.GetItems(i)->Sheet()->SheetViews.Count() > 0)
            book.GetItems(i)->Sheet()->SheetViews.GetItems(0)->TabSelected = i == active;
        book.Write();
      }
      EXPECT_EQ(Export(file, cols, {{"1"}, {"2"}, {"3"}}, "data", 3), 0);
      std::string out;
      EXPECT_EQ(kxtest::RunCommand("/usr/bin/python3 '" KX_SHEET_VIEWS_SCRIPT "' views '" + file + "' 2>&1", &out), 0);
      EXPECT_EQ(out, c.Want + "\n");
    }
  }
}
