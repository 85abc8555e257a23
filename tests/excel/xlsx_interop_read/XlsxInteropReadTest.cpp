// Workbooks made by independent writers (openpyxl, xlsxwriter, LibreOffice) are
// read with the right values and types, written back, and read again: openpyxl
// sees every sheet, value, formula, style and secondary part as before, and
// LibreOffice shows every sheet as before (one LibreOffice run for all).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "excel/XLSSpreadsheet.h"
#include "ooxml/XLSZip.h"
#include "platform/rtl/Classes.h"
#include "tests/support/TestEnv.h"

namespace {

// Directory of the fixture scripts make_fixtures.py and facts.py, fixed when the test is built
// through the KX_XLSX_INTEROP_DIR macro.
const std::string kDir = KX_XLSX_INTEROP_DIR;

// AArgs is appended as it is, so callers quote their own paths; stderr is merged into the returned
// text and the exit status goes to ACode, so a failing script's own message can be shown by the
// caller's assertion.
std::string Python(const std::string& AScript, const std::string& AArgs, int& ACode) {
  std::string out;
  ACode = kxtest::RunCommand("/usr/bin/python3 '" + kDir + "/" + AScript + "' " + AArgs + " 2>&1", &out);
  return out;
}

// Column comes first and both count from zero (A1 is 0,0); std::get throws std::bad_variant_access
// when the cell does not hold a double, so a value read back as text fails the test instead of
// comparing wrong.
double Number(TXLSWorksheet* ASheet, int ACol, int ARow) { return std::get<double>(ASheet->GetAsVariant(ACol, ARow)); }

TEST(XlsxInteropRead, IndependentWorkbooksSurviveAReadAndAWrite) {
  struct Case {
    const char* Kind;
    // Runs before Write, so it checks the values as parsed from the writer's file, not as read
    // back.
    std::function<void(TXLSSpreadsheet&)> Check;  // on the workbook as read
  } cases[] = {
      {"openpyxl",
       [](TXLSSpreadsheet& wb) {
         TXLSWorksheet* data = wb.FindSheet("Data");
         // A fatal assertion inside the lambda returns only from the lambda, so the write and the
         // comparison still run for this case.
         ASSERT_NE(data, nullptr);
         EXPECT_EQ(data->GetAsString(1, 1), "item 1 \xC3\xA9");
         EXPECT_EQ(Number(data, 2, 1), 2.5);
         EXPECT_EQ(Number(data, 3, 1), 45292);  // 2024-01-01 as a date serial with a date format
         EXPECT_EQ(data->GetAsFormula(4, 1), "SUM(C2:C11)");
         EXPECT_EQ(data->Sheet()->Comments().Count(), 1);
         EXPECT_EQ(wb.FindSheet("Tab")->Sheet()->Tables.Count(), 1);
         // A non-empty drawing relationship id shows the sheet still links to the drawing part
         // that holds the chart.
         EXPECT_FALSE(wb.FindSheet("Chart here")->Sheet()->DrawingRId.empty());
       }},
      {"xlsxwriter",
       [](TXLSSpreadsheet& wb) {
         TXLSWorksheet* sales = wb.FindSheet("Sales");
         ASSERT_NE(sales, nullptr);
         EXPECT_EQ(sales->GetAsString(0, 1), "north");
         EXPECT_EQ(Number(sales, 1, 1), 10.5);
         EXPECT_EQ(sales->GetAsFormula(3, 1), "B2*2");
         EXPECT_EQ(Number(sales, 3, 1), 21);  // the result the file holds
         // A boolean cell reads back as the text "TRUE".
         EXPECT_EQ(sales->GetAsString(0, 6), "TRUE");
       }},
      {"libreoffice",
       [](TXLSSpreadsheet& wb) {
         ASSERT_NE(wb.FindSheet("Pivot"), nullptr);
         EXPECT_EQ(wb.FindSheet("Pivot")->Sheet()->PivotTables().Count(), 1);
         // Pivot caches are counted on the workbook, not on the sheet that shows the pivot table.
         EXPECT_EQ(wb.Manager()->Workbook()->PivotCaches().Count(), 1);
         EXPECT_EQ(wb.FindSheet("Data")->GetAsFormula(2, 1), "B2*2");
       }},
  };
  const std::string dir = kxtest::NewTempDir("interop");
  std::string pairs;
  for (const Case& c : cases) {
    const std::string source = dir + "/" + c.Kind + ".xlsx";
    const std::string target = dir + "/" + c.Kind + "_back.xlsx";
    int code = 0;
    std::string out = Python("make_fixtures.py", std::string(c.Kind) + " '" + source + "'", code);
    ASSERT_EQ(code, 0) << out;
    TXLSSpreadsheet wb;
    wb.SetFilename(source);
    wb.Read();
    c.Check(wb);
    wb.SetFilename(target);
    wb.Write();
    out = Python("facts.py", "compare '" + source + "' '" + target + "'", code);
    EXPECT_EQ(code, 0) << c.Kind << "\n" << out;
    // Quoted source and target paths gather here for the single csv run below.
    pairs += " '" + source + "' '" + target + "'";
  }
  int code = 0;
  const std::string out = Python("facts.py", "csv" + pairs, code);
  EXPECT_EQ(code, 0) << out;
}

// Dependents of a shared formula get the master's formula moved to their own
// cell, as openpyxl's formula translator moves it.
TEST(XlsxInteropRead, SharedFormulasBecomeTheirOwnFormulas) {
  const std::string rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  const std::string type = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  const std::string dir = kxtest::NewTempDir("shared");
  {
    // The block scope closes the stream after zip.Close(), so the archive is complete on disk
    // before it is read; it holds only the relationships, the workbook and the sheet.
    TFileStream out(dir + "/shared.xlsx", fmCreate);
    TXLSZipArchive zip;
    zip.OpenWrite(out);
    auto add = [&](const std::string& AName, const std::string& AText) {
      TStringStream data(AText);
      zip.AddFile(AName, data);
    };
    add("_rels/.rels", rels + "<Relationship Id=\"rId1\" Type=\"" + type +
                           "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
    add("xl/workbook.xml",
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
        "<sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    add("xl/_rels/workbook.xml.rels", rels + "<Relationship Id=\"rId1\" Type=\"" + type +
                                          "worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                                          "</Relationships>");
    std::string rows;
    // Builds the grid A1:C4: A1 is the master, carrying the formula, ref A1:C4 and si 0, while
    // every other cell names only si 0; each cell caches the value 0.
    for (int r = 1; r <= 4; ++r) {
      rows += "<row r=\"" + std::to_string(r) + "\">";
      for (char c : {'A', 'B', 'C'}) {
        const std::string ref = std::string(1, c) + std::to_string(r);
        // For B1, one column right of the master, D1 becomes E1, $D$1 and $F1 stay, E$1 becomes
        // F$1 and SUM(D1:E2) becomes SUM(E1:F2).
        rows += "<c r=\"" + ref + "\">" +
                (ref == "A1" ? "<f t=\"shared\" ref=\"A1:C4\" si=\"0\">D1+$D$1+E$1+$F1*SUM(D1:E2)</f>"
                             : "<f t=\"shared\" si=\"0\"/>") +
                "<v>0</v></c>";
      }
      rows += "</row>";
    }
    add("xl/worksheets/sheet1.xml",
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" + rows +
            "</sheetData></worksheet>");
    zip.Close();
  }
  TXLSSpreadsheet wb;
  wb.SetFilename(dir + "/shared.xlsx");
  wb.Read();
  wb.SetFilename(dir + "/back.xlsx");
  wb.Write();
  int code = 0;
  // Only A1 is given with its text; the other names are dependents to check, including C4 at the
  // far corner of the shared range.
  const std::string out = Python(
      "facts.py", "shared '" + dir + "/back.xlsx' S A1 '=D1+$D$1+E$1+$F1*SUM(D1:E2)' B1 C1 A2 B2 C2 A3 C4", code);
  EXPECT_EQ(code, 0) << out;
}

}  // namespace
