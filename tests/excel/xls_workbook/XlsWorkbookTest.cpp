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
out = []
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
            "[Data_2] 1x1\n0 0 2 42.0\n"
            "[Data] 4x3\n0 0 1 'id'\n0 1 1 'name'\n0 2 1 'amount'\n"
            "1 0 2 1.0\n1 1 1 'row 1'\n1 2 2 1.25\n"
            "2 0 2 2.0\n2 1 1 'Zo\xc3\xab \xe6\x97\xa5\xe6\x9c\xac'\n2 2 2 2.5\n"
            "3 0 2 3.0\n3 1 1 'row 3'\n3 2 2 3.75");
}
