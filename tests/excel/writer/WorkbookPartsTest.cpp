// The workbook-level parts of an existing XLSX workbook after a run: what the
// run does not change comes out as it went in. Sheets keep their sheetIds
// (a custom view still names its sheet), the book views, the app part's
// company, security and named ranges, the cell styles, dxfs and fonts, the
// comment fonts and the chart sheets' part names stay; the app part's sheet
// lists follow the sheets. The styles part and the workbook part come out as
// read, with the run's formatting objects after those read and its sheets,
// names and view positions put in; so do the parts as Excel writes them
// (extension lists, markup compatibility, revision ids, defaults spelled out,
// linear gradients, long tints, alpha bytes). Fixtures by
// workbook_parts/make_workbook_parts.py (xlsxwriter, openpyxl, LibreOffice, and
// each edited into Excel's form), read back by workbook_parts.py (zipfile,
// lxml, openpyxl), LibreOffice, xlrd and Apache POI's streaming reader.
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

// Empty when POI's streaming reader opens the workbook and parses its parts;
// else what it raised.
std::string PoiReads(const std::string& file) {
  std::string out;
  const int rc = kxtest::RunCommand(
      "java -cp /usr/share/java/poi.jar:/usr/share/java/poi-ooxml.jar:/usr/share/java/commons-collections4.jar:"
      "/usr/share/java/commons-compress.jar:/usr/share/java/xmlbeans.jar:/usr/share/java/commons-codec.jar:"
      "/usr/share/java/commons-math3.jar '" KX_POI_DIR "/PoiXlsxParts.java' '" +
          file + "' 2>&1",
      &out);
  return rc == 0 ? std::string() : out;
}

// The sheets of each fixture as LibreOffice shows them.
const TSheet kData = {"Data", {{S("id"), S("name")}, {N(1), S("a")}, {N(2), S("b")}}};
const TSheet kRollover = {"Data_2", {{S("id"), S("name")}, {N(3), S("c")}}};
const TSheet kOther = {"Other", {{S("kept")}}};
const TSheet kChart = {"Chart", {}};

struct TPartsCase {
  const char* Fixture;
  std::vector<TSheet> Sheets;
  const char* Sheet;
  const char* SaveType;
  bool LibreOffice;  // LibreOffice reads the result too
};

// One row (7, "new") into the sheet of a copy of the fixture; the parts
// compared with the fixture's, the sheets read back by openpyxl, xlrd (which
// shows no chart sheet), POI and, where asked, LibreOffice.
void RunCase(const TPartsCase& c) {
  const std::string sheet = c.Sheet, saveType = c.SaveType;
  SCOPED_TRACE(std::string(c.Fixture) + " " + sheet + " " + saveType);
  const std::string book = kxtest::NewTempDir() + "/book.xlsx";
  kxtest::WriteFile(book, kxtest::ReadFile(Fixture(c.Fixture)));
  std::unique_ptr<TTableStruct> source(MakeSourceStruct("t", {{"id", ftInteger}, {"name", ftString}}));
  TDirectExcelWriter w;
  w.SetFileName(book);
  w.SetSheetName(sheet);
  w.SetSaveType(saveType);
  w.CheckTarget();
  ASSERT_EQ(RunWriter(w, source.get(), {{"7", "new"}}), 0);
  EXPECT_EQ(Check(Fixture(c.Fixture), book, saveType, sheet), "ok\n");
  // The rows the run wrote, the other sheets as they were.
  std::vector<TSheet> want = c.Sheets;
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
  if (c.LibreOffice) {
    EXPECT_EQ(CheckWorkbook("libreoffice", book, want), "");
  }
  want.erase(std::remove_if(want.begin(), want.end(), [](const TSheet& s) { return s.Name == "Chart"; }), want.end());
  EXPECT_EQ(CheckWorkbook("xlrd", book, want), "");
  EXPECT_EQ(PoiReads(book), "");
}

}  // namespace

TEST(WorkbookParts, WhatTheRunDoesNotChangeComesOutAsItWentIn) {
  const TPartsCase cases[] = {
      {"xlsxwriter.xlsx", {kData, kRollover, kOther, kChart}, "Data", "Append", true},
      {"xlsxwriter.xlsx", {kData, kRollover, kOther, kChart}, "Data", "Replace", true},
      {"xlsxwriter.xlsx", {kData, kRollover, kOther, kChart}, "Fresh", "Append", true},
      {"openpyxl.xlsx", {kData, kOther}, "Data", "Append", true},
      {"openpyxl.xlsx", {kData, kOther}, "Data", "Replace", true},
      {"libreoffice.xlsx", {kData, kRollover, kOther}, "Data", "Append", true},
      {"libreoffice.xlsx", {kData, kRollover, kOther}, "Data", "Replace", true},
  };
  for (const TPartsCase& c : cases) RunCase(c);
}

// The workbook and styles parts as Excel writes them: extension lists (slicer
// and timeline styles, x15:workbookPr, calculation features, LibreOffice's
// extCalcPr), the absolute path in markup compatibility, the revision pointer
// and uids, attributes at their defaults, linear gradient fills, a tint of
// seventeen digits, the Hyperlink style's cell style format, a table style's
// count, indexed colours and a tab colour of alpha 00.
TEST(WorkbookParts, PartsInExcelsFormComeOutAsRead) {
  const TPartsCase cases[] = {
      {"excel-xlsxwriter.xlsx", {kData, kRollover, kOther, kChart}, "Data", "Append", false},
      {"excel-xlsxwriter.xlsx", {kData, kRollover, kOther, kChart}, "Data", "Replace", true},
      {"excel-xlsxwriter.xlsx", {kData, kRollover, kOther, kChart}, "Fresh", "Append", false},
      {"excel-openpyxl.xlsx", {kData, kOther}, "Data", "Append", false},
      {"excel-openpyxl.xlsx", {kData, kOther}, "Data", "Replace", true},
      {"excel-libreoffice.xlsx", {kData, kRollover, kOther}, "Data", "Append", false},
      {"excel-libreoffice.xlsx", {kData, kRollover, kOther}, "Data", "Replace", true},
  };
  for (const TPartsCase& c : cases) RunCase(c);
}
