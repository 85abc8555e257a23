// The program's main path as a person takes it, with real keys and clicks
// under Xvfb: the windowed run asks for the logon, the user types the server
// into it, closes the start-task dialog, opens View Data of a table from the
// tree's menu, copies everything and reads the clipboard, then copies the
// database information.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTreeWidget>

#include "foundation/URegUtil.h"
#include "tests/platform/db/DbTestSupport.h"
#include "tests/support/XvfbRig.h"
#include "tests/ui/forms/UiTestApp.h"
#include "ui/UKestrix.h"
#include "ui/forms/main/UPanDBGrid.h"
#include "ui/forms/query/USqlForm.h"

namespace {

constexpr const char* kSchema = "kx_mainpath";

class MainPathRealInputTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(kxtest::StartXvfb());
    UiTestApp();
  }
};

// The middle of a tree item, in the tree's own coordinates.
QPoint ItemCentre(QTreeWidget* tree, const std::string& parent, const std::string& text) {
  QTreeWidgetItem* root = tree->topLevelItem(0);
  for (int i = 0; root && i < root->childCount(); ++i) {
    QTreeWidgetItem* node = root->child(i);
    if (node->text(0).toStdString() != parent) continue;
    for (int j = 0; j < node->childCount(); ++j)
      if (node->child(j)->text(0).toStdString() == text)
        return tree->viewport()->mapTo(tree, tree->visualItemRect(node->child(j)).center());
  }
  return {-1, -1};
}

}  // namespace

TEST_F(MainPathRealInputTest, LogOnOpenViewDataFromTheTreeAndCopyEverything) {
  KX_REQUIRE_MYSQL(s);
  {
    auto c = kxtest::SandboxConnection(s);
    c->Open();
    kxtest::FreshSchema(*c, kSchema);
    c->ExecSQL(std::string("create table ") + kSchema + ".demo (id int, city varchar(20))");
    c->ExecSQL(std::string("insert into ") + kSchema + ".demo values (1, 'Oslo'), (2, 'K\xC3\xB6ln')");
  }
  static char arg0[] = "Kestrix";
  static char* argv[] = {arg0, nullptr};
  SetCommandLine(1, argv);
  RegWriteString("Software\\Quorvell\\Kestrix", "NotNotifyUpdate", "-1");  // no update check
  InstallWindowedProgram();
  SetMainFormCreator(nullptr);

  int code = -1;
  std::string caption, clipboard, info;
  kxtest::TXRig rig;
  rig.Run([&] { code = TKestrix::Instance()->Run(); },
          [&](kxtest::TXRig& r) {
            // The logon dialog comes first with the focus on the server.
            if (!r.WaitForWidget("edServer")) return;
            r.Shot("logon");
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
            r.Click("cbbDatabase");
            r.Key("ctrl+a");
            r.Type(kSchema);
            r.Shot("logon typed");
            r.Click("btnConnect");
            // Then the start-task dialog, once.
            if (!r.WaitForWidget("StartTaskDlg")) return;
            r.Shot("start task");
            r.Click("btnClose");
            r.WaitFor("the start-task dialog closed", [] { return QApplication::activeModalWidget() == nullptr; });
            caption = r.OnGui([] {
              for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == "MainForm") return w->windowTitle().toStdString();
              return std::string();
            });
            // The table in the tree: a click selects it, a right click opens the tree's menu.
            auto* tree = static_cast<QTreeWidget*>(r.WaitForWidget("tvDB"));
            if (!tree) return;
            const QPoint item = r.OnGui([&] { return ItemCentre(tree, "Tables", "demo"); });
            if (item.x() < 0) return r.Fail("demo is not in the tree");
            r.ClickAt("tvDB", item.x(), item.y());
            r.Shot("table selected");
            kxtest::TXRig::Command("xdotool click 3");
            auto* menu = static_cast<QMenu*>(r.WaitForWidget("pmTree"));
            if (!menu) return;
            const QPoint entry = r.OnGui([&] {
              for (QAction* a : menu->actions())
                if (a->objectName() == "mniViewTableData") return menu->actionGeometry(a).center();
              return QPoint(-1, -1);
            });
            r.ClickAt("pmTree", entry.x(), entry.y());
            // View Data: the table's rows in a new query tab, everything
            // selected and copied with the keys.
            auto* form = static_cast<TSqlForm*>(r.WaitForWidget("SqlForm"));
            if (!form) return;
            r.WaitFor("the rows in the grid",
                      [&] { return form->GridShown() && form->Grid()->Model()->FetchedCount() == 2; });
            r.Click("SqlGrid");
            r.Key("ctrl+a");
            r.Key("ctrl+c");
            r.Shot("view data");
            for (int i = 0; i < 50 && clipboard.find("Oslo") == std::string::npos; ++i) {
              clipboard = r.Clipboard();
              QThread::msleep(100);
            }
            // Database information, copied with its button.
            r.ChooseMenu("MainMenu", {"Database", "Database Information"});
            if (!r.WaitForWidget("btnCopy")) return;
            r.SetClipboard("untouched");
            r.Click("btnCopy");
            r.Shot("database information");
            for (int i = 0; i < 50 && info.find("Version") == std::string::npos; ++i) {
              info = r.Clipboard();
              QThread::msleep(100);
            }
            r.Click("btnClose");
            r.WaitFor("the information closed", [] { return QApplication::activeModalWidget() == nullptr; });
            r.ChooseMenu("MainMenu", {"File", "Exit"});
          });
  TKestrix::FreeInstance();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(caption.rfind("Kestrix -- ", 0), 0u) << caption;
  EXPECT_EQ(clipboard, "id\tcity\r\n1\tOslo\r\n2\tK\xC3\xB6ln\r\n");
  EXPECT_EQ(info.rfind("[Source DB]\r\nDB Type: Mysql\r\nVersion: ", 0), 0u) << info;
}
