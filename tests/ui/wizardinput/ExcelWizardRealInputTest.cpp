// The demo's tables (all but its million events) go, with real clicks and
// keys under Xvfb, to a folder of XLSX workbooks: every table ticked on the
// table-set page, the folder typed, the file type chosen with the mouse, past
// the "Map Items" page to the run. openpyxl reads every workbook, whose one
// sheet holds the table's rows below its header. A table named "sheet1" (as a
// new workbook's first sheet is, in another letter case) goes by Export Table
// to a workbook of each kind under a window manager: its sheet, named after
// the table, holds every row.
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>

#include "foundation/UFileUtil.h"
#include "foundation/forms/UFileEdits.h"
#include "foundation/forms/UGrid.h"
#include "foundation/forms/UPrompts.h"
#include "foundation/forms/URadioGroup.h"
#include "foundation/forms/UStringGrid.h"
#include "tests/support/XvfbRig.h"
#include "tests/ui/wizardinput/RealInputWizardTest.h"
#include "ui/forms/wizard/UWizardHost.h"

namespace {

const char* const kDemoTables[] = {"customers", "order_items", "orders", "products", "sales_2023", "sales_2024"};

class ExcelWizardRealInputTest : public kxtest::RealInputWizardTest {
protected:
};

class SheetNamedWizardRealInputTest : public kxtest::RealInputWizardTest {
protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(kxtest::StartXvfb());
    ASSERT_TRUE(kxtest::StartWindowManager());
    UiTestApp();
  }
};

}  // namespace

TEST_F(ExcelWizardRealInputTest, DemoTablesToXlsxWorkbooksWithRealClicksAndKeys) {
  SetPromptHandler(nullptr);  // the real message boxes
  LoadDemoTables();
  if (HasFatalFailure()) return;
  const std::string folder = FDir + "/xlsx";
  ASSERT_TRUE(ForceDirectories(folder));

  auto wizard = NewWizard("TableSetToSelectFileSet", "ExcelSet");
  TConvertWizard& w = *wizard;
  kxtest::TXRig rig;
  rig.Run([&] { w.Execute(); },
          [&](kxtest::TXRig& r) {
            if (!r.WaitForWidget("grdTableList")) return;
            r.WaitFor("the demo tables listed", [&] { return On<TGrid>(w, "grdTableList")->RowCount() == 6; });
            r.Shot("tables");
            r.Click("btnNext");

            if (!r.WaitForWidget("edtDataFolder")) return;
            r.Click("edtDataFolder");
            r.Key("ctrl+a");
            r.Type(folder);
            r.WaitFor("the folder typed",
                      [&] { return On<TDirectoryEdit>(w, "edtDataFolder")->Directory() == folder; });
            r.Click("rgFileType_1");
            r.WaitFor("XLSX files chosen", [&] {
              return On<TRadioGroup>(w, "rgFileType")->ItemText() == "Xlsx (Excel 2007)" &&
                     On<QSpinBox>(w, "edtRecordsPerSheet")->value() == 1048576;
            });
            r.Shot("target");
            r.Click("btnNext");

            if (!r.WaitForWidget("grdTables")) return;
            r.WaitFor("every table mapped", [&] { return On<TGrid>(w, "grdTables")->RowCount() == 6; });
            r.Shot("map");
            r.Click("btnNext");

            RunAndCloseWithoutSaving(r, w, 30000);
          });
  EXPECT_FALSE(w.Host()->isVisible());

  for (const char* table : kDemoTables) {
    const std::string file = folder + "/" + table + ".xlsx";
    std::string output;
    const std::string read =
        "import openpyxl,sys; wb=openpyxl.load_workbook(sys.argv[1]); "
        "print(wb.sheetnames, [ws.max_row - 1 for ws in wb.worksheets])";
    ASSERT_EQ(kxtest::RunCommand("/usr/bin/python3 -c \"" + read + "\" '" + file + "'", &output), 0)
        << table << ": " << output;
    const std::string count = Batch(std::string("select count(*) from ") + table);
    const std::string rows = count.substr(count.find('\n') + 1, count.size() - count.find('\n') - 2);
    EXPECT_EQ(output, std::string("['") + table + "'] [" + rows + "]\n");
  }
}

TEST_F(SheetNamedWizardRealInputTest, ATableNamedSheet1FillsItsSheetWithRealKeys) {
  SetPromptHandler(nullptr);  // the real message boxes
  Exec("create table sheet1 (id int primary key, name varchar(20))");
  Exec("insert into sheet1 values (1, 'a'), (2, 'b'), (3, 'c'), (4, 'd')");
  for (const char* ext : {"xlsx", "xls"}) {
    SCOPED_TRACE(ext);
    const std::string target = FDir + "/sheet1." + ext;
    auto wizard = NewWizard("TableToSelectFile", "Excel");
    TConvertWizard& w = *wizard;
    kxtest::TXRig rig;
    rig.Run([&] { w.Execute(); },
            [&](kxtest::TXRig& r) {
              if (!r.WaitForWidget("cbbSourceTable")) return;
              r.Click("cbbSourceTable");
              r.Type("sheet1");
              r.Key("Return");
              r.WaitFor("the rows of sheet1 shown", [&] { return On<TStringGrid>(w, "grdData")->RowCount() == 5; });
              r.Click("btnNext");

              // The page proposes the table's name for the sheet.
              if (!TypeTarget(r, w, target)) return;
              r.WaitFor("the sheet named after the table",
                        [&] { return On<QComboBox>(w, "cbbSheetName")->currentText().toStdString() == "sheet1"; });
              r.Shot("target");
              r.Click("btnNext");
              RunAndCloseWithoutSaving(r, w);
            });
    EXPECT_FALSE(w.Host()->isVisible());
    std::string output;
    ASSERT_EQ(kxtest::RunCommand("/usr/bin/python3 -c \"import xlrd,sys; b=xlrd.open_workbook(sys.argv[1]); "
                                 "print([(s.name, s.row_values(0), s.nrows) for s in b.sheets()])\" '" +
                                     target + "'",
                                 &output),
              0)
        << output;
    EXPECT_EQ(output, "[('sheet1', ['id', 'name'], 5)]\n");
  }
}
