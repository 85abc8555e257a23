// The workbook component in its XLS form: the stored template, workbooks
// written the way the Excel writer fills them, and a LibreOffice-made file
// read and written back. xlrd is the independent reader throughout.
#include <gtest/gtest.h>

#include <string>

#include "excel/XLSSpreadsheet.h"
#include "tests/support/TestEnv.h"

namespace {

// Every non-empty cell as "sheet-name row col value" lines (numbers in repr).
std::string XlrdDump(const std::string& file, const std::string& dir) {
  const std::string script = R"PY(
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
out = ['biff %d' % book.biff_version]
for sh in book.sheets():
    out.append('[%s] %dx%d' % (sh.name, sh.nrows, sh.ncols))
    for r in range(sh.nrows):
        for c in range(sh.ncols):
            cell = sh.cell(r, c)
            if cell.ctype != xlrd.XL_CELL_EMPTY:
                out.append('%d %d %d %r' % (r, c, cell.ctype, cell.value))
sys.stdout.write('\n'.join(out))
)PY";
  kxtest::WriteFile(dir + "/dump.py", script);
  std::string out;
  EXPECT_EQ(kxtest::RunCommand("/usr/bin/python3 " + dir + "/dump.py '" + file + "' 2>&1", &out), 0) << out;
  return out;
}

}  // namespace

TEST(XlsWorkbook, SwitchingToXlsLoadsTheTemplate) {
  {
    TXLSSpreadsheet book;
    EXPECT_EQ(book.Version(), xvExcel2007);
    book.SetVersion(xvExcel97);
    EXPECT_EQ(book.Version(), xvExcel97);
    ASSERT_EQ(book.GetCount(), 1);
    EXPECT_EQ(book.GetItems(0)->GetName(), "Sheet1");
    EXPECT_EQ(book.Errors()->WarningCount(), 0);
  }
  {
    TXLSSpreadsheet book;
    book.GetItems(0)->SetAsFloat(0, 0, 1);
    book.SetVersion(xvExcel97);  // the cell is discarded, with a warning
    EXPECT_EQ(book.Errors()->WarningCount(), 1);
    EXPECT_EQ(book.GetItems(0)->GetAsString(0, 0), "");
    book.SetVersion(xvExcel2007);
    EXPECT_EQ(book.Version(), xvExcel2007);
  }
}

TEST(XlsWorkbook, SheetsFilledLikeAnExportAreWrittenAsXls) {
  const std::string dir = kxtest::NewTempDir();
  TXLSSpreadsheet book;
  book.SetFilename(dir + "/export.xls");
  book.SetVersion(xvExcel97);
  book.DeleteSheets(0, 1);
  book.InsertSheets(0, 1);
  book.GetItems(0)->SetName("Data");
  TXLSWorksheet* sheet = book.GetItems(0);
  sheet->SetAsString(0, 0, "id");
  sheet->SetAsString(1, 0, "name");
  sheet->SetAsString(2, 0, "amount");
  for (int r = 1; r <= 3; ++r) {
    sheet->SetAsFloat(0, r, r);
    sheet->SetAsString(1, r, r == 2 ? "Zoë 日本" : "row " + std::to_string(r));
    sheet->SetAsFloat(2, r, r * 1.25);
  }
  // A second sheet goes before the last one, as the writer's rollover adds it.
  book.InsertSheets(0, 1);
  book.GetItems(0)->SetName("Data_2");
  book.GetItems(0)->SetAsFloat(0, 0, 42);
  book.Write();
  EXPECT_EQ(XlrdDump(dir + "/export.xls", dir),
            "biff 80\n[Data_2] 1x1\n0 0 2 42.0\n"
            "[Data] 4x3\n0 0 1 'id'\n0 1 1 'name'\n0 2 1 'amount'\n"
            "1 0 2 1.0\n1 1 1 'row 1'\n1 2 2 1.25\n"
            "2 0 2 2.0\n2 1 1 'Zo\xc3\xab \xe6\x97\xa5\xe6\x9c\xac'\n2 2 2 2.5\n"
            "3 0 2 3.0\n3 1 1 'row 3'\n3 2 2 3.75");

  // Read back by our own reader, the file gives the same cells again.
  TXLSSpreadsheet again;
  again.SetFilename(dir + "/export.xls");
  again.Read();
  EXPECT_EQ(again.Version(), xvExcel97);
  ASSERT_EQ(again.GetCount(), 2);
  EXPECT_EQ(again.GetItems(1)->GetName(), "Data");
  EXPECT_EQ(again.GetItems(1)->GetAsString(1, 2), "Zoë 日本");
}

TEST(XlsWorkbook, LibreOfficeFileIsReadAndWrittenBack) {
  const std::string dir = kxtest::NewTempDir();
  std::string csv = "id,name,amount,when\n";
  for (int r = 1; r <= 200; ++r)
    csv += std::to_string(r) + ",\"name " + std::to_string(r) + (r % 3 ? "" : " äöü") + "\"," +
           std::to_string(r * 37 % 1000) + "." + std::to_string(r % 100) + ",text " + std::to_string(r * r) + "\n";
  kxtest::WriteFile(dir + "/src.csv", csv);
  const std::string outDir = dir + "/lo";
  std::string out;
  ASSERT_EQ(kxtest::RunCommand("cd " + dir + " && soffice -env:UserInstallation=file://" + dir +
                                   "/profile --headless --infilter=CSV:44,34,76,1 --convert-to 'xls:MS Excel 97' "
                                   "--outdir " +
                                   outDir + " src.csv 2>&1",
                               &out),
            0)
      << out;
  const std::string lo = outDir + "/src.xls";
  ASSERT_TRUE(kxtest::FileExists(lo)) << out;

  TXLSSpreadsheet book;
  book.SetFilename(lo);
  book.Read();
  EXPECT_EQ(book.Version(), xvExcel97);
  book.SetFilename(outDir + "/rewritten.xls");
  book.Write();
  const std::string before = XlrdDump(lo, dir);
  const std::string after = XlrdDump(outDir + "/rewritten.xls", dir);
  EXPECT_EQ(before.substr(0, 8), "biff 80\n");
  EXPECT_EQ(after.substr(0, 8), "biff 80\n");
  EXPECT_NE(before.find("'name 3 \xc3\xa4\xc3\xb6\xc3\xbc'"), std::string::npos) << before.substr(0, 400);
  EXPECT_EQ(after.substr(8), before.substr(8));
}

// A save goes into a temporary file beside the target while the records are
// written; the target changes only once the file is complete. The workbook is
// large enough that its records reach the temporary file long before the
// failure, and that the sheet offsets and the string count are filled in
// after their bytes have left memory.
TEST(XlsWorkbook, AFailedSaveLeavesThePreviousFileAndATargetIsReplacedWhole) {
  const std::string dir = kxtest::NewTempDir();
  const std::string file = dir + "/book.xls";
  kxtest::WriteFile(file, "previous content");
  TXLSSpreadsheet book;
  book.SetFilename(file);
  book.SetVersion(xvExcel97);
  TXLSWorksheet* big = book.GetItems(0);
  big->SetName("Big");
  const int rows = 30000;
  for (int r = 0; r < rows; ++r) {
    big->SetAsFloat(0, r, r + 0.5);
    big->SetAsString(1, r, "distinct text " + std::to_string(r));
  }
  book.InsertSheets(1, 1);
  book.GetItems(1)->SetName("Last");
  book.GetItems(1)->SetAsFloat(0, 0, 7);
  TXLSCellMMU& last = book.Manager()->Worksheets()->GetItems(1)->Cells();
  last.StoreError(1, 0, errUnknown, 0);  // no BIFF code: the save fails at this cell
  try {
    book.Write();
    FAIL() << "the save should fail";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("Invalid error value"), std::string::npos) << e.what();
  }
  EXPECT_EQ(kxtest::ReadFile(file), "previous content");
  std::string listing;
  kxtest::RunCommand("ls -A " + dir, &listing);
  EXPECT_EQ(listing, "book.xls\n");

  last.StoreFloat(1, 0, 8, 0);
  book.Write();
  const std::string script = R"PY(
import sys, olefile, xlrd
olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_INCORRECT)
book = xlrd.open_workbook(sys.argv[1])
big, last = book.sheet_by_name('Big'), book.sheet_by_name('Last')
print(book.sheet_names(), big.nrows, big.cell_value(0, 1), big.cell_value(29999, 0), big.cell_value(29999, 1),
      last.row_values(0))
)PY";
  kxtest::WriteFile(dir + "/check.py", script);
  std::string out;
  ASSERT_EQ(kxtest::RunCommand("/usr/bin/python3 " + dir + "/check.py " + file + " 2>&1", &out), 0) << out;
  EXPECT_EQ(out, "['Big', 'Last'] 30000 distinct text 0 29999.5 distinct text 29999 [7.0, 8.0]\n");
  kxtest::RunCommand("ls -A " + dir, &listing);
  EXPECT_EQ(listing, "book.xls\ncheck.py\n");
}
