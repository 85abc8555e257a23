/*
 * Shared steps for real-input tests that drive the windowed program by clicks and keys through
 * TXRig. The lookup helpers (FindTopLevelChild, WizardWindow, PageCaption, TickedFieldRows) read
 * widgets on the GUI thread, inside OnGui or the predicates given to WaitFor. TLoggedOnProgramTest
 * starts the X server and window manager once per suite. OpenFreshSchema sets FServer, FSchema and
 * FDir, which RunProgram and RunCommandLine then read, so a test calls it first. RunProgram runs
 * the program on one side while the steps log on, close the start task, run the test's steps and
 * choose File > Exit.
 */
#include "tests/ui/xvfbdb/XvfbDbSupport.h"

#include <QApplication>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <QWidget>

#include <utility>

#include "engine/forms/UWizardDlg.h"
#include "foundation/URegUtil.h"
#include "foundation/forms/UFileEdits.h"
#include "foundation/forms/UGrid.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/XvfbRig.h"
#include "tests/ui/forms/UiTestApp.h"
#include "ui/UKestrix.h"
#include "ui/forms/UPlexorinGUI.h"
#include "ui/forms/wizard/UWizardHost.h"

namespace kxtest {

void StartWindowedProgram() {
  static char arg0[] = "Kestrix";
  static char* argv[] = {arg0, nullptr};
  // One argument, the program name alone, so the program sees no parameters; the arrays are static
  // so their storage outlives this call.
  SetCommandLine(1, argv);
  RegWriteString("Software\\Quorvell\\Kestrix", "NotNotifyUpdate", "-1");  // no update check
  InstallWindowedProgram();
  SetMainFormCreator(nullptr);
}

bool LogOnWithKeys(TXRig& r, const MysqlServer& s, int port, const std::string& database, bool connect,
                   const std::function<bool(TXRig&)>& beforeConnect) {
  // Each field follows the same pattern: ctrl+a selects the old text so Type replaces it, and Tab
  // moves on in the dialog's tab order (server, port, user, password).
  if (!r.WaitForWidget("edServer")) return false;
  r.Click("edServer");
  r.Key("ctrl+a");
  r.Type(s.host);
  r.Key("Tab");
  r.Key("ctrl+a");
  r.Type(std::to_string(port));
  r.Key("Tab");
  r.Key("ctrl+a");
  r.Type(s.user);
  r.Key("Tab");
  r.Key("ctrl+a");
  r.Type(s.password);
  if (!database.empty()) {
    r.Click("cbbDatabase");
    r.Key("ctrl+a");
    r.Type(database);
  }
  // Runs after all fields are typed but before the screenshot and Connect; a false return stops
  // here and Connect is never clicked.
  if (beforeConnect && !beforeConnect(r)) return false;
  r.Shot("logon typed");
  r.Click("btnConnect");
  // With connect false this returns right after the click, without waiting for the dialog to
  // close.
  if (!connect) return true;
  return r.WaitFor(
      "the logon closed", [] { return FindTopLevelChild("MysqlLogonForm") == nullptr; }, 20000);
}

bool TypeSshTunnel(TXRig& r, const std::string& host, const std::string& port, const std::string& user,
                   const std::string& password) {
  // The tab position is read on the GUI thread; tab 1 is taken as the SSH page, and (-1, -1) marks
  // a missing tab widget.
  const QPoint tab = r.OnGui([] {
    auto* pages = qobject_cast<QTabWidget*>(FindTopLevelChild("pgc1"));
    return pages ? pages->tabBar()->tabRect(1).center() : QPoint(-1, -1);
  });
  if (tab.x() < 0) {
    r.Fail("the logon dialog has no SSH page");
    return false;
  }
  r.ClickAt("qt_tabwidget_tabbar", tab.x(), tab.y());
  QWidget* use = r.WaitForWidget("chkUseSSH");
  if (!use) return false;
  // On its box: the check box spans the row, wider than its text.
  r.ClickAt("chkUseSSH", 8, r.OnGui([&] { return use->height() / 2; }));
  // Typed in this order, each field clicked and its text replaced.
  const std::pair<const char*, std::string> fields[] = {
      {"edSSHHost", host}, {"seSSHPort", port}, {"edSSHUserName", user}, {"edSSHPassword", password}};
  for (const auto& [name, text] : fields) {
    r.Click(name);
    r.Key("ctrl+a");
    r.Type(text);
  }
  r.Shot("tunnel typed");
  return true;
}

bool CloseStartTask(TXRig& r) {
  if (!r.WaitForWidget("StartTaskDlg")) return false;
  r.Click("btnClose");
  // The dialog counts as closed once no modal widget is left.
  return r.WaitFor("the start-task dialog closed", [] { return QApplication::activeModalWidget() == nullptr; });
}

bool OpenQueryWindowWithKeys(TXRig& r) {
  // alt+f opens the File menu and s picks its item by accelerator; success needs the keyboard
  // focus to be in edtSql.
  r.Key("alt+f");
  if (!r.WaitForWidget("File1")) return false;
  r.Key("s");
  if (!r.WaitForWidget("SqlForm")) return false;
  return r.WaitFor("the editor has the keys", [] {
    QWidget* w = QApplication::focusWidget();
    return w && w->objectName() == "edtSql";
  });
}

TWizardHost* WizardWindow() {
  // Returns the first visible wizard host; hidden ones are skipped.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* host = qobject_cast<TWizardHost*>(w); host && host->isVisible()) return host;
  return nullptr;
}

std::string PageCaption() {
  TWizardHost* host = WizardWindow();
  return host ? host->windowTitle().toStdString() : std::string();
}

QWidget* FindTopLevelChild(const std::string& name) {
  const QString q = QString::fromStdString(name);
  // Hidden windows are skipped, so a dialog that is closed but not yet deleted is not matched. A
  // window's own name is checked before its children, and the first match in top-level order wins.
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible()) continue;
    if (top->objectName() == q) return top;
    if (auto* w = top->findChild<QWidget*>(q)) return w;
  }
  return nullptr;
}

std::vector<std::string> TickedFieldRows(int column) {
  TWizardHost* host = WizardWindow();
  auto* fields = host && host->CurrentPage() ? host->CurrentPage()->findChild<TGrid*>("grdFields") : nullptr;
  if (!fields) return {"(no column map)"};
  std::vector<std::string> texts;
  for (int row = 0; row < fields->RowCount(); ++row)
    if (fields->Checked(0, row)) texts.push_back(fields->Cell(column, row));
  return texts;
}

bool CloseWizard(TXRig& r, const std::string& button, const std::string& label) {
  r.Click(button);
  // The result is ignored here; this only waits for whichever comes first, the close or a
  // question.
  r.WaitFor("the wizard closed, or a question",
            [] { return WizardWindow() == nullptr || FindTopLevelChild("MessageBox") != nullptr; });
  if (r.OnGui([] { return FindTopLevelChild("MessageBox") != nullptr; })) {
    r.Shot(label + ": asked at close");
    r.Click("btnNo");
  }
  return r.WaitFor("the wizard closed", [] { return WizardWindow() == nullptr; });
}

bool RunFromSummary(TXRig& r, const std::string& label) {
  r.Click("btnNext");
  // Over once the caption is "Convert" and btnClose is visible and enabled, within 60000 ms. The
  // screenshot is taken either way.
  const bool over = r.WaitFor(
      "the run over",
      [] {
        QWidget* close = FindTopLevelChild("btnClose");
        return PageCaption() == "Convert" && close && close->isVisible() && close->isEnabled();
      },
      60000);
  r.Shot(label + ": run");
  return over;
}

bool SaveSessionAndClose(TXRig& r, const std::string& file, const std::string& label) {
  r.Click("btnSaveConfig");
  // QPointer turns null if the dialog is deleted, so the later check covers both deletion and
  // hiding.
  QPointer<QWidget> save = r.WaitForWidget("SessionSaveDlg");
  if (!save) return false;
  r.Click("edtSessionFile");
  r.Key("ctrl+a");
  r.Type(file);
  // Waits until the edit reports the typed name, because keys arrive after Type returns.
  if (!r.WaitFor("the name typed",
                 [&] { return save->findChild<TFileNameEdit*>("edtSessionFile")->FileName() == file; }))
    return false;
  r.Shot(label + ": save session");
  r.Click("btnSave");
  if (!r.WaitFor("the dialog closed", [&] { return !save || !save->isVisible(); })) return false;
  return CloseWizard(r, "btnClose", label);
}

void ShowUntilDone(QWidget& window, const std::atomic<bool>& done) {
  window.show();
  while (!done) {
    // Handles events for up to 50 ms, then sleeps 10 ms so the loop does not spin while another
    // thread sets done.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(10);
  }
}

bool OpenSessionFromMenu(TXRig& r, const std::string& menuItem, const std::string& file) {
  r.ChooseMenu("MainMenu", {"File", "Open Session", menuItem});
  if (!r.WaitForWidget("fileNameEdit")) return false;
  r.Click("fileNameEdit");
  r.Key("ctrl+a");
  r.Type(file);
  r.Key("Return");
  return r.WaitForWidget("memSummary") != nullptr;
}

void TLoggedOnProgramTest::SetUpTestSuite() {
  ASSERT_TRUE(StartXvfb());
  ASSERT_TRUE(StartWindowManager());
  UiTestApp();
}

void TLoggedOnProgramTest::TearDown() { SetPromptHandler(nullptr); }

std::unique_ptr<TUniConnection> TLoggedOnProgramTest::OpenFreshSchema(const std::string& schema) {
  auto server = TestMysql();
  if (!server) {
    // The skip returns from a function of its own: this one answers null.
    [] { GTEST_SKIP() << "KESTRIX_TEST_MYSQL_* not set: no test server"; }();
    return nullptr;
  }
  FServer = *server;
  FSchema = schema;
  // The schema is dropped and made again on a sandbox connection, then selected with "use" so
  // later statements on c land in it.
  auto c = SandboxConnection(FServer);
  c->Open();
  FreshSchema(*c, schema);
  c->ExecSQL("use " + schema);
  FDir = NewTempDir();
  return c;
}

void TLoggedOnProgramTest::RunProgram(const std::function<bool(TXRig&)>& steps, int seconds) {
  StartWindowedProgram();
  // Message boxes are counted in FPrompts; TearDown sets the handler back to null.
  SetPromptHandler(&FPrompts);
  int code = -1;
  TXRig rig;
  // The first function runs the program and keeps its exit code; the second drives it. When any
  // step fails, File > Exit is never chosen.
  rig.Run([&] { code = TKestrix::Instance()->Run(); },
          [&](TXRig& r) {
            if (!LogOnWithKeys(r, FServer, FServer.port, FSchema) || !CloseStartTask(r)) return;
            if (!steps(r)) return;
            r.ChooseMenu("MainMenu", {"File", "Exit"});
          },
          seconds);
  TKestrix::FreeInstance();
  EXPECT_EQ(code, 0);
}

void TLoggedOnProgramTest::RunCommandLine(const std::string& exe, const std::string& session) {
  std::string output;
  // Unsetting the display variables runs the program without a display; the session, log and logon
  // values are passed as name=value arguments.
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" + exe + "' 'session=" + session +
                              "' 'logfile=" + FDir + "/cmdline.log' mysql_server=" + FServer.host +
                              " mysql_port=" + std::to_string(FServer.port) + " 'mysql_username=" + FServer.user +
                              "' 'mysql_password=" + FServer.password + "' mysql_database=" + FSchema;
  // On failure the message holds the command's output and the program's log file.
  EXPECT_EQ(RunCommand(command, &output), 0) << output << ReadFile(FDir + "/cmdline.log");
}

}  // namespace kxtest
