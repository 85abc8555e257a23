// The workbook-level parts of an existing XLSX workbook after a run: what the
// run does not change comes out as it went in. Sheets keep their sheetIds
// (a custom view still names its sheet), the book views, the app part's
// company, security and named ranges, the cell styles, dxfs and fonts, the
// comment fonts and the chart sheets' part names stay; the app part's sheet
// lists follow the sheets. Fixtures by workbook_parts/make_workbook_parts.py
// (xlsxwriter, openpyxl, LibreOffice), read back by workbook_parts.py
// (zipfile, lxml, openpyxl) and LibreOffice.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "excel/UDirectExcelWriter.h"
#include "tests/excel/support/ExcelTestSupport.h"

using namespace kxexcel;

namespace {

std::string Fixture(const std::string& name) { return std::string(KX_WORKBOOK_PARTS_DIR "/") + name; }

std::string Check(const std::string& before, const std::string& after, const std::string& saveType,
                  const std::string& sheet) {
  std::string out;
  kxtest::RunCommand("/usr/bin/python3 '" KX_WORKBOOK_PARTS_SCRIPT "' check '" + before + "' '" + after + "' " +
                         saveType + " '" + sheet + "' 2>&1",
                     &out);
  return out;
}

}  // namespace

TEST(WorkbookParts, WhatTheRunDoesNotChangeComesOutAsItWentIn) {
  // The sheets of each fixture as LibreOffice shows them.
  const TSheet data = {"Data", {{S("id"), S("name")}, {N(1), S("a")}, {N(2), S("b")}}};
  const TSheet rollover = {"Data_2", {{S("id"), S("name")}, {N(3), S("c")}}};
  const TSheet other = {"Other", {{S("kept")}}};
  const struct {
    const char* Fixture;
    std::vector<TSheet> Sheets;
  } fixtures[] = {
      {"xlsxwriter.xlsx", {data, rollover, other, {"Chart", {}}}},
      {"openpyxl.xlsx", {data, other}},
      {"libreoffice.xlsx", {data, rollover, other}},
  };
  const struct {
    int Fixture;
    const char* Sheet;
    const char* SaveType;
  } runs[] = {{0, "Data", "Append"},  {0, "Data", "Replace"}, {0, "Fresh", "Append"}, {1, "Data", "Append"},
              {1, "Data", "Replace"}, {2, "Data", "Append"},  {2, "Data", "Replace"}};
  for (const auto& r : runs) {
    const auto& f = fixtures[r.Fixture];
    const std::string sheet = r.Sheet, saveType = r.SaveType;
    SCOPED_TRACE(std::string(f.Fixture) + " " + sheet + " " + saveType);
    const std::string book = kxtest::NewTempDir() + "/book.xlsx";
    kxtest::WriteFile(book, kxtest::ReadFile(Fixture(f.Fixture)));
    std::unique_ptr<TTableStruct> source(MakeSourceStruct("t", {{"id", ftInteger}, {"name", ftString}}));
    TDirectExcelWriter w;
    w.SetFileName(book);
    w.SetSheetName(sheet);
    w.SetSaveType(saveType);
    w.CheckTarget();
    ASSERT_EQ(RunWriter(w, source.get(), {{"7", "new"}}), 0);
    EXPECT_EQ(Check(Fixture(f.Fixture), book, saveType, sheet), "ok\n");
    // The rows the run wrote, the other sheets as they were.
    std::vector<TSheet> want = f.Sheets;
    const std::vector<TCell> added = {N(7), S("new")};
    if (sheet != "Data") {
      want.push_back({sheet, {{S("id"), S("name")}, added}});
    } else if (saveType == "Append") {
      want[0].Rows.push_back(added);
    } else {
      want[0].Rows = {{S("id"), S("name")}, added};
      want.erase(std::remove_if(want.begin(), want.end(), [](const TSheet& s) { return s.Name == "Data_2"; }),
                 want.end());
    }
    EXPECT_EQ(CheckWorkbook("libreoffice", book, want), "");
  }
}
