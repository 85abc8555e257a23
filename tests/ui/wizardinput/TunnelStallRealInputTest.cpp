// A window's run through an SSH tunnel whose link stalls, with real clicks
// and keys in the windowed program under a window manager: the logon typed
// with its tunnel on the SSH page, a saved query session opened from the File
// menu and run. The link stops passing data during the rows: the run page and
// the run's log say that the tunnel stopped answering and for how long, beside
// the lost connection, and the previous file stays. Run again, the check of the
// logon says that nothing opens through the stalled tunnel.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/forms/UWizardDlg.h"
#include "foundation/forms/UPrompts.h"
#include "platform/rtl/StrUtils.h"
#include "tests/e2e/cmdline/TunnelSupport.h"
#include "tests/platform/db/DbTestSupport.h"
#include "tests/support/XvfbRig.h"
#include "tests/ui/forms/UiTestApp.h"
#include "tests/ui/xvfbdb/XvfbDbSupport.h"
#include "ui/UKestrix.h"
#include "ui/forms/wizard/UWizardHost.h"

namespace {

using kxtest::WizardWindow;

// Xvfb and its window manager, as the suites of the logged-on program have them.
class TunnelStallRealInputTest : public kxtest::TLoggedOnProgramTest {
protected:
  void TearDown() override {
    kxtest::TLoggedOnProgramTest::TearDown();
    ::unsetenv("KESTRIX_SSH_ALIVE_INTERVAL");
  }
};

}  // namespace

TEST_F(TunnelStallRealInputTest, TheRunPageAndItsLogSayTheTunnelStalled) {
  KX_REQUIRE_MYSQL(s);
  auto gateway = e2e::TestSshGateway();
  if (!gateway) GTEST_SKIP() << "KESTRIX_TEST_SSH_* not set: start scripts/ssh-sandbox";
  // The logon and the opened session pass well under 5 MB; the rows do not.
  e2e::TLinkRelay relay(*gateway, "stall 5000000");
  ASSERT_FALSE(relay.Port().empty());
  const std::string home = std::getenv("HOME");
  std::filesystem::create_directories(home + "/.ssh");
  kxtest::WriteFile(home + "/.ssh/known_hosts", e2e::GatewayKnownHostsLine(*gateway, relay.Port()) + "\n");
  // Three requests unanswered for a second each: four seconds of silence.
  ::setenv("KESTRIX_SSH_ALIVE_INTERVAL", "1", 1);
  const std::string dir = kxtest::NewTempDir();
  const std::string target = dir + "/rows.csv", log = dir + "/run.log";
  kxtest::WriteFile(target, "kept\n");
  const std::string session = dir + "/rows.ulq";
  kxtest::WriteFile(session,
                    "[Unload]\nConvertType=QueryToSelectFile\nSourceType=Query\nDestType=Csv\n"
                    "SourceSchema=mysql\nSql=SELECT seq, REPEAT('x', 90) AS pad FROM seq_1_to_400000\n"
                    "DestFile=" +
                        target + "\nEncoding=UTF-8\nDestDelimiter=,\nDestHeader=-1\nLogFile=" + log + "\n");
  kxtest::StartWindowedProgram();
  kxtest::TCountedPrompts prompts;
  SetPromptHandler(&prompts);

  int code = -1;
  std::string memo;
  bool reported = false;
  kxtest::TXRig rig;
  rig.Run([&] { code = TKestrix::Instance()->Run(); },
          [&](kxtest::TXRig& r) {
            // The database as the gateway sees it: its own loopback.
            const auto tunnel = [&](kxtest::TXRig& x) {
              return kxtest::TypeSshTunnel(x, gateway->Host, relay.Port(), gateway->User, gateway->Password);
            };
            if (!kxtest::LogOnWithKeys(r, s, s.port, "mysql", true, tunnel) || !kxtest::CloseStartTask(r)) return;
            if (!kxtest::OpenSessionFromMenu(r, "Export Query To File Session", session)) return;
            r.Shot("session opened");
            r.Click("btnNext");
            // The failed run opens the error report, as every failed run does.
            reported = r.WaitForWidget("ExceptionReportDlg", 60000) != nullptr;
            if (!reported) return;
            r.Shot("report");
            r.Click("CancelBtn");
            r.WaitFor("the run over", [] {
              TWizardHost* host = WizardWindow();
              auto* close = host ? host->CurrentPage()->findChild<QPushButton*>("btnClose") : nullptr;
              return close && close->isEnabled() && !kxtest::FindTopLevelChild("ExceptionReportDlg");
            });
            memo = r.OnGui([] {
              auto* output = WizardWindow()->CurrentPage()->findChild<QPlainTextEdit*>("memOutput");
              return output ? output->toPlainText().toStdString() : std::string();
            });
            r.Shot("run page");
            // Run again: the logon's check finds the connection gone, and
            // cannot open it through the stalled tunnel; it says why.
            r.Click("btnBack");
            if (!r.WaitForWidget("memSummary")) return;
            r.Click("btnNext");
            QPointer<QWidget> box = r.WaitForWidget("MessageBox", 30000);
            if (!box) return;
            r.Shot("run again");
            r.Key("Return");
            r.WaitFor("the box closed", [&] { return !box || !box->isVisible(); });
            r.WaitFor("the run page again", [] {
              TWizardHost* host = WizardWindow();
              auto* close = host ? host->CurrentPage()->findChild<QPushButton*>("btnClose") : nullptr;
              return close && close->isEnabled();
            });
            if (!kxtest::CloseWizard(r, "btnClose", "run page")) return;
            r.ChooseMenu("MainMenu", {"File", "Exit"});
          },
          120);
  TKestrix::FreeInstance();
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(reported);
  const std::string stall = "The SSH tunnel through " + gateway->Host + ":" + relay.Port() +
                            " stopped answering: nothing came back for 4 seconds, so the database connection through "
                            "it was closed.";
  EXPECT_TRUE(ContainsStr(memo, "Lost connection to server during query")) << memo;
  EXPECT_TRUE(ContainsStr(memo, stall)) << memo;
  const std::string logText = kxtest::ReadFile(log);
  EXPECT_TRUE(ContainsStr(logText, stall)) << logText;
  EXPECT_EQ("kept\n", kxtest::ReadFile(target).substr(0, 100));
  ASSERT_EQ(1u, prompts.Asked.size());
  EXPECT_TRUE(ContainsStr(prompts.Asked[0], stall)) << prompts.Asked[0];
}
