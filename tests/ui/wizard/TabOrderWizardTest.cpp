// Tab through every page of the wizards, offscreen: from the control that has
// the keys when a page shows, Tab visits the page's controls top to bottom
// and then its buttons, and comes round again; no control (a grid) keeps it.
// The Excel pages are checked with the Excel tests.
#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <algorithm>

#include "foundation/forms/UFileEdits.h"
#include "foundation/forms/UGrid.h"
#include "tests/ui/wizard/WizardTestSupport.h"
#include "ui/forms/wizard/UWizardHost.h"

namespace {

// The fixture adds two tables to the schema: orders with two rows and an empty orders_2. The
// one-file wizards have orders to choose as a source, and the many-tables wizards have more than
// one table in their list.
class TabOrderWizardTest : public kxtest::WizardDbTest {
protected:
  void SetUp() override {
    WizardDbTest::SetUp();
    // Without a test server, the base SetUp skips before it opens FAdmin, so Exec would have no
    // connection to run on.
    if (IsSkipped()) return;
    Exec("create table orders (id int primary key, customer varchar(40), amount decimal(8,2))");
    Exec("insert into orders values (1,'Ann',10.50),(2,'Bo',NULL)");
    Exec("create table orders_2 (id int primary key, customer varchar(40), amount decimal(8,2))");
  }
};

}  // namespace

TEST_F(TabOrderWizardTest, EveryPageOfTheOneFileWizardsTabsThroughItsControlsThenTheButtons) {
  // Each one-file format is walked through three pages, and each page's Tab round is checked.
  // Cancel then closes the wizard before any run.
  for (const char* type : {"Csv", "Xml", "Json", "Sql", "Html"}) {
    SCOPED_TRACE(type);
    auto wizard = NewWizard("TableToSelectFile", type);
    TConvertWizard& w = *wizard;
    Run(w, [&] {
      CheckTabOrder(w);
      kxtest::Choose(On<QComboBox>(w, "cbbSourceTable"), "orders");
      kxtest::Click(Current(w), "btnNext");
      CheckTabOrder(w);
      kxtest::TypeInto(On<TFileNameEdit>(w, "edtDataFile"), FDir + "/orders." + type);
      // Only some formats show a table-name box on this page; findChild returns null on the
      // others.
      if (auto* table = Current(w)->findChild<QLineEdit*>("edtTable")) kxtest::TypeInto(table, "orders");
      kxtest::Click(Current(w), "btnNext");
      CheckTabOrder(w);
      kxtest::Click(Current(w), "btnCancel");
    });
  }
  // The query wizard is checked on its first page only, with no SQL typed.
  auto wizard = NewWizard("QueryToSelectFile", "Csv");
  Run(*wizard, [&] {
    CheckTabOrder(*wizard);
    kxtest::Click(Current(*wizard), "btnCancel");
  });
}

TEST_F(TabOrderWizardTest, EveryPageOfTheManyTablesWizardsTabsThroughItsControlsThenTheButtons) {
  for (const auto& [kind, type] :
       {std::pair<const char*, const char*>{"TableSetToSelectFileSet", "CsvSet"}, {"TableSetToSelectFile", "Csv"}}) {
    SCOPED_TRACE(std::string(kind) + " " + type);
    auto wizard = NewWizard(kind, type);
    TConvertWizard& w = *wizard;
    Run(w, [&] {
      CheckTabOrder(w);
      // With every row of the table list checked, Next can leave the first page.
      On<TGrid>(w, "grdTableList")->SetAllChecked(0, true);
      kxtest::Click(Current(w), "btnNext");
      CheckTabOrder(w);
      // The page itself shows which kind this is: the file-set kind asks for a folder, and the
      // one-file kind asks for a file.
      if (auto* folder = Current(w)->findChild<TDirectoryEdit*>("edtDataFolder"))
        kxtest::TypeInto(folder, FDir);
      else
        kxtest::TypeInto(On<TFileNameEdit>(w, "edtDataFile"), FDir + "/all.csv");
      kxtest::Click(Current(w), "btnNext");
      CheckTabOrder(w);
      // A mapping page comes next only for some kinds, so its Tab order is checked before Cancel.
      if (Current(w)->objectName() == "ItemMapDlg") {
        kxtest::Click(Current(w), "btnNext");
        CheckTabOrder(w);
      }
      kxtest::Click(Current(w), "btnCancel");
    });
  }
}
