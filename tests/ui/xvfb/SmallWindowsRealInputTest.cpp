// Small things of the windows, with real keys and clicks under Xvfb: F1 in
// the logon dialog, the logon's width while it connects, the formats chosen
// by their Alt letters, and the file dialog's columns read whole.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QTreeView>

#include "database/UDBLogon.h"
#include "database/UDBObjectFactory.h"
#include "database/forms/UDBLogonForm.h"
#include "foundation/forms/UHyperLink.h"
#include "foundation/forms/UPrompts.h"
#include "tests/platform/db/DbTestSupport.h"
#include "tests/support/TestEnv.h"
#include "tests/support/XvfbRig.h"
#include "tests/ui/forms/UiTestApp.h"
#include "ui/forms/dialogs/USelectDestFileTypeDlg.h"

namespace {

// The real dialogs; what the desktop would have opened is kept instead.
class TRecordedDesktop : public TPromptHandler {
public:
  bool ShellOpen(const std::string& target) override {
    Opened.push_back(target);
    return true;
  }
  std::vector<std::string> Opened;  // GUI thread only
};

class SmallWindowsRealInputTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(kxtest::StartXvfb());
    UiTestApp();
  }
  void TearDown() override { SetPromptHandler(nullptr); }
};

QWidget* TopLevel(const std::string& name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->objectName().toStdString() == name) return w;
  return nullptr;
}

}  // namespace

// F1 opens the logon's help page; the dialog keeps its width while it connects.
TEST_F(SmallWindowsRealInputTest, TheLogonOpensItsHelpWithF1AndKeepsItsWidthWhileConnecting) {
  // A server that takes the connection and never answers: "Connecting ..." stays.
  kxtest::SilentPort silent;  // takes connections, never answers

  TRecordedDesktop desktop;
  SetPromptHandler(&desktop);
  TDBObjectFactory factory("Mysql");
  std::vector<std::string> opened;
  int widthBefore = 0, widthConnecting = 0, widthAfter = 0;
  std::string status;
  kxtest::TXRig rig;
  rig.Run([&] { ShowLogonDialog(*factory.GetDBLogon()); },
          [&](kxtest::TXRig& r) {
            if (!r.WaitForWidget("edServer")) return;
            r.Key("F1");
            r.WaitFor("the help page opened", [&] { return !desktop.Opened.empty(); });
            opened = r.OnGui([&] { return desktop.Opened; });

            auto width = [&] { return r.OnGui([] { return TopLevel("MysqlLogonForm")->width(); }); };
            widthBefore = width();
            r.Click("edServer");
            r.Key("ctrl+a");
            r.Type("127.0.0.1");
            r.Key("Tab");
            r.Key("ctrl+a");
            r.Type(std::to_string(silent.Port()));
            r.Click("btnConnect");
            r.WaitFor("connecting", [] {
              auto* label = TopLevel("MysqlLogonForm")->findChild<QLabel*>("lblConnect");
              return label->text() == "Connecting ...";
            });
            r.Shot("connecting");
            widthConnecting = width();
            r.Click("btnCancel");  // gives the connect up; the dialog stays
            r.WaitFor("not connecting", [] {
              auto* label = TopLevel("MysqlLogonForm")->findChild<QLabel*>("lblConnect");
              return label->text() == "Not Connected.";
            });
            widthAfter = width();
            status = r.OnGui(
                [] { return TopLevel("MysqlLogonForm")->findChild<QLabel*>("lblConnect")->text().toStdString(); });
            r.Click("btnCancel");
          });
  EXPECT_EQ(opened, std::vector<std::string>{HelpFile("mysql_logon.html")});
  EXPECT_EQ(status, "Not Connected.");
  EXPECT_GT(widthBefore, 0);
  EXPECT_EQ(widthConnecting, widthBefore);
  EXPECT_EQ(widthAfter, widthBefore);
}

// Alt and a format's underlined letter picks it; Return is OK.
TEST_F(SmallWindowsRealInputTest, FormatsAreChosenByTheirAltLetters) {
  const struct {
    const char* keys;
    const char* type;
  } cases[] = {{"alt+j", "Json"}, {"alt+v", "Tsv"}, {"alt+x", "Xml"}, {"alt+h", "Html"}};
  for (const auto& c : cases) {
    TSelectDestFileTypeDlg dialog;
    kxtest::TXRig rig;
    rig.Run([&] { ExecModal(dialog); },
            [&](kxtest::TXRig& r) {
              if (!r.WaitForWidget("SelectDestFileTypeDlg")) return;
              r.Key(c.keys);
              r.WaitFor(std::string("chosen: ") + c.type, [&] { return dialog.GetDestType() == c.type; });
              r.Shot(c.type);
              r.Key("Return");
            });
    EXPECT_TRUE(dialog.Accepted) << c.keys;
    EXPECT_EQ(dialog.GetDestType(), c.type) << c.keys;
  }
}

// The file dialog shows every file's size, type and date whole, not cut at the column's edge.
TEST_F(SmallWindowsRealInputTest, TheFileDialogShowsSizesAndTypesWhole) {
  const std::string dir = kxtest::NewTempDir("files");
  kxtest::WriteFile(dir + "/orders_of_the_whole_year.xlsx", std::string(1500000, 'x'));
  kxtest::WriteFile(dir + "/notes.sql", "select 1");
  std::vector<std::pair<int, int>> widths;  // column width, width its texts need
  bool chosen = true;
  kxtest::TXRig rig;
  rig.Run(
      [&] {
        TFileDialogOptions options;
        options.InitialDir = dir;
        options.Filter = "All files (*)|*";
        chosen = PromptForOpenFile(options);
      },
      [&](kxtest::TXRig& r) {
        if (!r.WaitForWidget("FileDialog")) return;
        auto* view = static_cast<QTreeView*>(r.WaitForWidget("treeView"));
        if (!view) return;
        r.WaitFor("the files listed", [&] { return view->model()->rowCount(view->rootIndex()) == 2; });
        r.Shot("file dialog");
        widths = r.OnGui([&] {
          std::vector<std::pair<int, int>> w;
          const QFontMetrics metrics(view->font());
          for (int col : {1, 2, 3}) {
            int needed = 0;
            for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
              needed = std::max(needed, metrics.horizontalAdvance(
                                            view->model()->index(row, col, view->rootIndex()).data().toString()));
            w.emplace_back(view->header()->sectionSize(col), needed);
          }
          return w;
        });
        r.Key("Escape");
      });
  EXPECT_FALSE(chosen);
  ASSERT_EQ(widths.size(), 3u);
  for (const auto& [width, needed] : widths) EXPECT_GT(width, needed);
}
