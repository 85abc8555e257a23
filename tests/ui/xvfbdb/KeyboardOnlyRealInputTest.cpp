// The windowed program used with the keyboard alone, under Xvfb (no click at
// all): the logon typed and confirmed with Return, a query tab opened from
// the File menu by its accelerators and run with F5, the table export wizard
// opened with F10 and the menu's letters, a table and the CSV format chosen
// with arrows, Tab and type-ahead, the run started and the wizard left with
// the keys, and the program ended with its menu. The CSV file is read back by
// Python's csv module with the page's defaults (UTF-8, values quoted by ").
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>

#include "foundation/URegUtil.h"
#include "foundation/forms/UFileEdits.h"
#include "tests/platform/db/DbTestSupport.h"
#include "tests/support/XvfbRig.h"
#include "tests/ui/forms/UiTestApp.h"
#include "ui/UKestrix.h"
#include "ui/forms/main/UPanDBGrid.h"
#include "ui/forms/query/USqlForm.h"

namespace {

constexpr const char* kSchema = "kx_keys";

class KeyboardOnlyRealInputTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(kxtest::StartXvfb());
    UiTestApp();
  }
};

// The object name of the widget that has the keys.
std::string FocusName() {
  QWidget* w = QApplication::focusWidget();
  return w ? w->objectName().toStdString() : std::string();
}

}  // namespace

TEST_F(KeyboardOnlyRealInputTest, LogOnQueryAndExportATableToCsvWithKeysAlone) {
  KX_REQUIRE_MYSQL(s);
  {
    auto c = kxtest::SandboxConnection(s);
    c->Open();
    kxtest::FreshSchema(*c, kSchema);
    c->ExecSQL(std::string("create table ") + kSchema + ".cities (id int primary key, name varchar(20), note text)");
    c->ExecSQL(std::string("insert into ") + kSchema +
               ".cities values (1, 'Oslo', 'a, \"quoted\" note'), (2, 'K\xC3\xB6ln', null)");
    c->ExecSQL(std::string("create table ") + kSchema + ".animals (id int)");
  }
  const std::string target = kxtest::NewTempDir("keys") + "/cities.csv";
  static char arg0[] = "Kestrix";
  static char* argv[] = {arg0, nullptr};
  SetCommandLine(1, argv);
  RegWriteString("Software\\Quorvell\\Kestrix", "NotNotifyUpdate", "-1");  // no update check
  InstallWindowedProgram();
  SetMainFormCreator(nullptr);

  int code = -1;
  size_t gridRows = 0;
  kxtest::TXRig rig;
  rig.Run([&] { code = TKestrix::Instance()->Run(); },
          [&](kxtest::TXRig& r) {
            // The logon: the server field has the keys; Tab goes on, Return connects.
            if (!r.WaitForWidget("edServer")) return;
            r.WaitFor("the server field has the keys", [] { return FocusName() == "edServer"; });
            r.Key("ctrl+a");
            r.Type(s.host);
            r.Key("Tab");
            r.Key("ctrl+a");
            r.Type(std::to_string(s.port));
            r.Key("Tab");
            r.Key("ctrl+a");
            r.Type(s.user);
            r.Key("Tab");
            r.Type(s.password);
            for (int i = 0; i < 10 && r.OnGui([] { return FocusName(); }) != "cbbDatabase"; ++i) r.Key("Tab");
            if (r.OnGui([] { return FocusName(); }) != "cbbDatabase") return r.Fail("Tab never reached the database");
            r.Key("ctrl+a");
            r.Type(kSchema);
            r.Key("Return");

            // The start-task dialog: Escape.
            if (!r.WaitForWidget("StartTaskDlg")) return;
            r.Key("Escape");
            r.WaitFor("the start-task dialog closed", [] { return QApplication::activeModalWidget() == nullptr; });

            // File > Sql Query by the menu's accelerators; the editor has the keys.
            r.Key("alt+f");
            if (!r.WaitForWidget("File1")) return;
            r.Key("s");
            auto* form = static_cast<TSqlForm*>(r.WaitForWidget("SqlForm"));
            if (!form) return;
            r.WaitFor("the editor has the keys", [] { return FocusName() == "edtSql"; });
            r.Type("select name from cities order by id");
            r.Key("F5");
            r.WaitFor("the rows in the grid", [&] {
              return !form->Running() && form->GridShown() && form->Grid()->Model()->FetchedCount() == 2;
            });
            gridRows = r.OnGui([&] { return static_cast<size_t>(form->Grid()->Model()->FetchedCount()); });

            // F10 opens the File menu; "t" is Export Table To File.
            r.Key("F10");
            if (!r.WaitForWidget("File1")) return;
            r.Key("t");
            // Select Convert Type: the arrows move to CSV, Return is OK.
            if (!r.WaitForWidget("SelectDestFileTypeDlg")) return;
            r.Key("Right");
            r.Key("Right");
            r.Key("Return");

            // The source page: Tab to the table, its name typed, Return is Next.
            if (!r.WaitForWidget("cbbSourceTable")) return;
            for (int i = 0; i < 10 && r.OnGui([] { return FocusName(); }) != "cbbSourceTable"; ++i) r.Key("Tab");
            if (r.OnGui([] { return FocusName(); }) != "cbbSourceTable") return r.Fail("Tab never reached the table");
            r.Type("cities");
            r.Shot("table chosen");
            r.Key("Return");

            // The target page: the file's name, then Next twice (the summary runs it).
            QWidget* file = r.WaitForWidget("edtDataFile");
            if (!file) return;
            for (int i = 0; i < 10 && r.OnGui([] { return FocusName(); }) != "edtDataFile"; ++i) r.Key("Tab");
            r.Key("ctrl+a");
            r.Type(target);
            r.Key("Return");
            if (!r.WaitForWidget("memSummary")) return;
            r.Shot("summary");

            r.Key("Return");
            QWidget* page = nullptr;
            r.WaitFor(
                "the run over",
                [&] {
                  page = QApplication::activeModalWidget();
                  auto* close = page ? page->findChild<QPushButton*>("btnClose") : nullptr;
                  return close && close->isVisible() && close->isEnabled();
                },
                30000);
            r.Shot("run");
            // The run over, Close has the keys: Return; its question about the session: No.
            r.WaitFor("Close has the keys", [] { return FocusName() == "btnClose"; });
            r.Key("Return");
            if (!r.WaitForWidget("MessageBox")) return;
            r.Key("n");
            r.WaitFor("the wizard closed", [] { return QApplication::activeModalWidget() == nullptr; });

            // File > Exit; the query's text is let go at its question.
            r.Key("alt+f");
            if (!r.WaitForWidget("File1")) return;
            r.Key("x");
            if (!r.WaitForWidget("MessageBox")) return;
            r.Shot("save changes");
            r.Key("n");
          },
          90);
  TKestrix::FreeInstance();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(gridRows, 2u);
  std::string output;
  const std::string read = "import csv,sys; print(list(csv.reader(open(sys.argv[1], encoding='utf-8', newline=''))))";
  ASSERT_EQ(kxtest::RunCommand("/usr/bin/python3 -c \"" + read + "\" '" + target + "'", &output), 0) << output;
  EXPECT_EQ(output, "[['id', 'name', 'note'], ['1', 'Oslo', 'a, \"quoted\" note'], ['2', 'K\xC3\xB6ln', '']]\n");
}
