// Logoff and Exit chosen from the menu while a query window's statement runs
// on the server, with real keys and clicks under Xvfb: the changed text is
// asked about once, the statement is stopped (gone from the server's process
// list), and then the program is logged off, or ends.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QThread>

#include <atomic>

#include "foundation/forms/UPrompts.h"
#include "tests/platform/db/DbTestSupport.h"
#include "tests/support/XvfbRig.h"
#include "tests/ui/forms/UiTestApp.h"
#include "tests/ui/xvfbdb/XvfbDbSupport.h"
#include "ui/UKestrix.h"
#include "ui/forms/query/USqlForm.h"

namespace {

constexpr const char* kSchema = "kx_logoff_run";

class LogoffDuringAStatementRealInputTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(kxtest::StartXvfb());
    UiTestApp();
  }
  void TearDown() override { SetPromptHandler(nullptr); }
};

// Statements on the server that carry the marker (this query itself left out).
int RunningOnServer(TUniConnection& c, const std::string& marker) {
  return std::stoi(c.QueryFirstValue("select count(*) from information_schema.processlist where info like '%" + marker +
                                     "%' and info not like '%processlist%'"));
}

// Waits (on the script's thread) until the marked statement runs, or is gone.
bool WaitOnServer(TUniConnection& c, const std::string& marker, bool running) {
  for (int i = 0; i < 100; ++i) {
    if ((RunningOnServer(c, marker) > 0) == running) return true;
    QThread::msleep(100);
  }
  return false;
}

std::string MainCaption() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "MainForm") return w->windowTitle().toStdString();
  return {};
}

// A new query tab by the File menu's accelerators, the statement typed and run with F5.
bool RunInQueryWindow(kxtest::TXRig& r, const std::string& sql) {
  if (!kxtest::OpenQueryWindowWithKeys(r)) return false;
  r.Type(sql);
  r.Key("F5");
  return true;
}

}  // namespace

TEST_F(LogoffDuringAStatementRealInputTest, LogoffAndExitAskOnceStopTheStatementAndGoOn) {
  KX_REQUIRE_MYSQL(s);
  auto watcher = kxtest::SandboxConnection(s);
  watcher->Open();
  kxtest::FreshSchema(*watcher, kSchema);
  kxtest::StartWindowedProgram();
  kxtest::TCountedPrompts prompts;
  SetPromptHandler(&prompts);

  int code = -1;
  std::atomic<bool> ended{false};
  std::vector<std::string> askedAtLogoff;
  std::string captionAfterLogoff;
  bool stoppedAtLogoff = false, stoppedAtExit = false;
  kxtest::TXRig rig;
  rig.Run(
      [&] {
        code = TKestrix::Instance()->Run();
        ended = true;
      },
      [&](kxtest::TXRig& r) {
        if (!kxtest::LogOnWithKeys(r, s, s.port, kSchema) || !kxtest::CloseStartTask(r)) return;

        // Logoff while the statement runs: one question, then logged off.
        if (!RunInQueryWindow(r, "select sleep(30), 'kx_logoff_first'")) return;
        if (!WaitOnServer(*watcher, "kx_logoff_first", true)) return r.Fail("the statement never ran");
        r.Shot("running");
        r.ChooseMenu("MainMenu", {"Database", "Logoff"});
        if (!r.WaitForWidget("MessageBox")) return;
        r.Shot("asked at logoff");
        r.Click("btnNo");
        r.WaitFor(
            "logged off", [] { return MainCaption() == "Kestrix -- Not Logged On"; }, 15000);
        r.Shot("logged off");
        askedAtLogoff = r.OnGui([&] { return prompts.Asked; });
        captionAfterLogoff = r.OnGui([] { return MainCaption(); });
        stoppedAtLogoff = WaitOnServer(*watcher, "kx_logoff_first", false);

        // Logged on again, Exit while the statement runs: one question, then the program ends.
        r.ChooseMenu("MainMenu", {"Database", "Logon"});
        if (!kxtest::LogOnWithKeys(r, s, s.port, kSchema)) return;
        if (!RunInQueryWindow(r, "select sleep(30), 'kx_exit_second'")) return;
        if (!WaitOnServer(*watcher, "kx_exit_second", true)) return r.Fail("the statement never ran");
        r.ChooseMenu("MainMenu", {"File", "Exit"});
        if (!r.WaitForWidget("MessageBox")) return;
        r.Shot("asked at exit");
        r.Click("btnNo");
        // The program ends by itself: nothing is asked of the window any more.
        for (int i = 0; i < 150 && !ended; ++i) QThread::msleep(100);
        if (!ended) return r.Fail("the program did not end after Exit");
        stoppedAtExit = WaitOnServer(*watcher, "kx_exit_second", false);
      },
      90);
  TKestrix::FreeInstance();
  EXPECT_EQ(code, 0);
  ASSERT_EQ(askedAtLogoff.size(), 1u);
  EXPECT_EQ(askedAtLogoff[0], "Save changes to \"Query\"?");
  EXPECT_EQ(captionAfterLogoff, "Kestrix -- Not Logged On");
  EXPECT_TRUE(stoppedAtLogoff);
  // One question for the Exit too.
  EXPECT_EQ(prompts.Asked.size(), 2u);
  EXPECT_TRUE(stoppedAtExit);
}
