// The wizard as a person uses it, with real clicks and keys under
// Xvfb and the real dialogs. A table of the logged-on database is chosen, the
// CSV settings and the file (through the real file dialog) are set, the run
// page exports it. Python's csv module reads back the rows `mariadb --batch`
// gives for the table. A query typed into the editor goes to JSON.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "foundation/UFileUtil.h"
#include "foundation/forms/UFileEdits.h"
#include "foundation/forms/UPrompts.h"
#include "foundation/forms/UStringGrid.h"
#include "tests/support/XvfbRig.h"
#include "tests/ui/wizard/WizardTestSupport.h"
#include "ui/forms/UWizardHost.h"

namespace {

class WizardRealInputTest : public kxtest::WizardDbTest {
protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(kxtest::StartXvfb());
    UiTestApp();
  }
};

}  // namespace

TEST_F(WizardRealInputTest, TableToCsvWithRealClicksAndKeys) {
  SetPromptHandler(nullptr);  // the real message boxes and file dialog
  Exec("create table orders (id int primary key, customer varchar(40), amount decimal(8,2), made date, note text)");
  Exec("insert into orders values (1,'Ann; \"A\"',10.50,'2024-05-01','caf\xC3\xA9'),(2,'Bo',NULL,'2024-05-02',NULL),"
       "(3,'Zoe',0,'2024-05-03','two\\nlines')");
  Exec("create table other (v int)");
  const std::string target = FDir + "/chosen.csv";

  auto wizard = NewWizard("TableToSelectFile", "Csv");
  TConvertWizard& w = *wizard;
  auto text = [&](kxtest::TXRig& r, const char* name) {
    return r.OnGui([&] { return On<QWidget>(w, name)->property("currentText").toString().toStdString(); });
  };
  kxtest::TXRig rig;
  rig.Run([&] { w.Execute(); },
          [&](kxtest::TXRig& r) {
            // Source: the table chosen from the list with the keyboard.
            if (!r.WaitForWidget("cbbSourceTable")) return;
            r.Click("cbbSourceTable");
            r.Type("orders");
            r.Key("Return");
            r.WaitFor("the rows of orders shown", [&] { return On<TStringGrid>(w, "grdData")->RowCount() == 4; });
            r.Shot("source");
            r.Click("btnNext");

            // Target: ";" and a double quote typed, UTF-8 chosen, the file named in the file dialog.
            if (!r.WaitForWidget("edtDataFile")) return;
            r.Click("cbbDelimiter");
            r.Key("ctrl+a");
            r.Type(";");
            r.Click("cbbQuote");
            r.Key("ctrl+a");
            r.Type("\"");
            r.Click("chkReplaceCRLF");  // line breaks kept inside the quotes
            r.Click("cbbEncoding");
            r.Type("UTF-8");
            r.Key("Return");
            r.WaitFor("UTF-8 chosen", [&] { return text(r, "cbbEncoding") == "UTF-8"; });
            if (!r.OnGui([&] { return On<QCheckBox>(w, "chkHeader")->isChecked(); })) r.Click("chkHeader");
            r.Click("edtDataFileBrowse");
            if (!r.WaitForWidget("fileNameEdit")) return;
            r.Shot("file dialog");
            r.Click("fileNameEdit");
            r.Key("ctrl+a");
            r.Type(target);
            r.Key("Return");
            r.WaitFor("the file chosen", [&] { return On<TFileNameEdit>(w, "edtDataFile")->FileName() == target; });
            EXPECT_EQ(text(r, "cbbDelimiter"), ";");
            EXPECT_EQ(text(r, "cbbQuote"), "\"");
            EXPECT_FALSE(r.OnGui([&] { return On<QCheckBox>(w, "chkReplaceCRLF")->isChecked(); }));
            r.Shot("target");
            r.Click("btnNext");

            if (!r.WaitForWidget("memSummary")) return;
            r.Shot("summary");
            r.Click("btnNext");

            // Run: over when Close can be pressed again.
            r.WaitFor("the run over", [&] {
              auto* close = Current(w)->findChild<QPushButton*>("btnClose");
              return close && close->isVisible() && close->isEnabled();
            });
            r.Shot("run");
            EXPECT_EQ(r.OnGui([&] { return On<QLabel>(w, "lblPercent")->text().toStdString(); }), "100 %");
            r.Click("btnClose");
            // The session was not saved: the question is answered No.
            if (!r.WaitForWidget("btnNo")) return;
            r.Click("btnNo");
            r.WaitFor("the wizard closed", [&] { return !w.Host()->isVisible(); });
          });
  EXPECT_FALSE(w.Host()->isVisible());

  ASSERT_TRUE(FileExists(target));
  const std::string batch = FDir + "/orders.batch";
  kxtest::WriteFile(batch, Batch("select * from orders order by id"));
  std::string output;
  EXPECT_EQ(kxtest::RunCommand("/usr/bin/python3 " KX_SAME_ROWS_PY " '" + target + "' ';' '" + batch + "' utf-8", &output), 0);
  EXPECT_EQ(output, "") << kxtest::ReadFile(target);
}

// A query typed into the query page's editor, exported to JSON with the
// keyboard and mouse; Python's json module reads the rows back.
TEST_F(WizardRealInputTest, QueryToJsonWithRealClicksAndKeys) {
  SetPromptHandler(nullptr);
  Exec("create table orders (id int primary key, customer varchar(40), amount decimal(8,2))");
  Exec("insert into orders values (1,'Ann \"A\"',10.50),(2,'Bo',NULL),(3,'Zoe',0)");
  const std::string target = FDir + "/query.json";

  auto wizard = NewWizard("QueryToSelectFile", "Json");
  TConvertWizard& w = *wizard;
  kxtest::TXRig rig;
  rig.Run([&] { w.Execute(); },
          [&](kxtest::TXRig& r) {
            if (!r.WaitForWidget("edtSql")) return;
            r.Click("edtSql");
            r.Type("select id, customer, amount from orders where amount is not null order by id");
            r.Click("btnNext");
            if (!r.WaitForWidget("edtDataFile")) return;
            r.Click("edtDataFile");
            r.Key("ctrl+a");
            r.Type(target);
            r.WaitFor("the file typed", [&] { return On<TFileNameEdit>(w, "edtDataFile")->FileName() == target; });
            r.Shot("target");
            r.Click("btnNext");
            if (!r.WaitForWidget("memSummary")) return;
            r.Click("btnNext");
            r.WaitFor("the run over", [&] {
              auto* close = Current(w)->findChild<QPushButton*>("btnClose");
              return close && close->isVisible() && close->isEnabled();
            });
            r.Shot("run");
            r.Click("btnClose");
            if (!r.WaitForWidget("btnNo")) return;
            r.Click("btnNo");
            r.WaitFor("the wizard closed", [&] { return !w.Host()->isVisible(); });
          });

  std::string output;
  const std::string read = "import json,sys; d=json.load(open(sys.argv[1])); "
                           "print([[r['id'], r['customer'], r['amount']] for r in d['Data']])";
  ASSERT_EQ(kxtest::RunCommand("/usr/bin/python3 -c \"" + read + "\" '" + target + "'", &output), 0)
      << output << kxtest::ReadFile(target);
  EXPECT_EQ(output, "[[1, 'Ann \"A\"', 10.5], [3, 'Zoe', 0.0]]\n") << kxtest::ReadFile(target);
}
