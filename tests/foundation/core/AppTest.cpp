/*
 * Tests the application object: how its name is taken from the executable path, that the singleton
 * is reachable only while an instance lives, and how Run chooses between the command-line path and
 * the windowed path. TProbeApp overrides both run paths and records what it sees inside them.
 * CommandLine swaps the process arguments for one test and restores the saved ones when it is
 * destroyed. The update-check and exception-report hooks are set per test to capturing lambdas and
 * reset to nullptr at the end, so that a hook never outlives the locals it captures.
 */
#include <gtest/gtest.h>

#include "foundation/UApp.h"
#include "foundation/UDebugHelper.h"
#include "foundation/UExceptionStat.h"
#include "foundation/ULog.h"
#include "platform/rtl/Classes.h"
#include "tests/support/TestEnv.h"

namespace {
// Counts window runs and records whether exception statistics and the GUI flag are set while the
// window runs. It logs one error and one info line there so the exception log can be checked after
// Run returns.
class TProbeApp : public TApp {
public:
  int guiRuns = 0;
  bool statsDuringGui = false, guiFlag = false;
  bool failCommandLine = false;
  // Returning 2 shows that Run passes this result through; with failCommandLine set it throws
  // instead, and the test then expects Run to answer 3.
  int RunCommandLine() override {
    if (failCommandLine) throw Exception("cmdline broke");
    return 2;
  }
  void RunGUI() override {
    ++guiRuns;
    statsDuringGui = TExceptionStat::Exists();
    guiFlag = TApp::IsGUI();
    TLog::Global()->Error("failure inside the window");
    TLog::Global()->Info("info inside the window");
  }
};

// Restores the command line the test process was started with.
struct CommandLine {
  // Index 0 comes from GetModuleFileName rather than ParamStr, followed by parameters 1 to
  // ParamCount, so the restored command line has the same argument count.
  std::vector<std::string> saved;
  CommandLine() {
    for (int i = 0; i <= ParamCount(); ++i) saved.push_back(i == 0 ? GetModuleFileName() : ParamStr(i));
  }
  // args is a by-value parameter, so the char pointers taken from its strings point into this
  // call's own copies; argv has no trailing null entry because its size is passed explicitly.
  void Set(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    SetCommandLine(static_cast<int>(argv.size()), argv.data());
  }
  ~CommandLine() { Set(saved); }
};
}  // namespace

TEST(App, NamesTheApplicationAfterTheExecutable) {
  // A trailing .exe is removed only in lower case and only once: Tool.EXE keeps its suffix, and
  // a.exe.exe loses just the last one.
  EXPECT_EQ(TApp::ApplicationNameOf("/opt/Kestrix.exe"), "Kestrix");
  EXPECT_EQ(TApp::ApplicationNameOf("/opt/Tool.EXE"), "Tool.EXE");
  EXPECT_EQ(TApp::ApplicationNameOf("/opt/a.exe.exe"), "a.exe");
  EXPECT_EQ(TApp::ApplicationNameOf("/opt/Kestrix"), "Kestrix");
  // No TProbeApp exists yet, so Instance throws; the next block checks the exact message.
  EXPECT_THROW(TApp::Instance(), Exception);
  try {
    TApp::Instance();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "TApp not create.");
  }
  TProbeApp app;
  EXPECT_EQ(TApp::Instance(), &app);
  // The name comes from the running test binary, not from the class name.
  EXPECT_EQ(app.AppName(), "kx_foundation_core_tests");
  EXPECT_NE(app.GetSystemInfo().find("\r\nSystem Language: "), std::string::npos);
  EXPECT_NE(app.GetSystemInfo().find("\r\nSystem Decimal Separator: ."), std::string::npos);
}

TEST(App, CommandLineRunLogsOnlyADebugLineOnFailure) {
  CommandLine cl;
  // An argument of the form key=value selects the command-line path even when the key is unknown.
  cl.Set({"kx", "anything=unknown"});
  TProbeApp app;
  bool updateChecked = false;
  SetStartUpdateCheckProc([&] { updateChecked = true; });
  EXPECT_TRUE(app.IsCommandLine());
  EXPECT_EQ(app.Run(), 2);
  // Clearing the debug log here leaves only the failing run's lines to search.
  TDebugHelper::Clear();
  app.failCommandLine = true;
  // A throwing RunCommandLine makes Run return 3 and record the message only at debug level, never
  // as an error.
  EXPECT_EQ(app.Run(), 3);
  std::string log = TDebugHelper::GetLog();
  EXPECT_NE(log.find("[debug]\tStart kx_foundation_core_tests"), std::string::npos);
  EXPECT_NE(log.find("[debug]\tcmdline broke"), std::string::npos);
  EXPECT_EQ(log.find("[error]"), std::string::npos);
  EXPECT_EQ(app.guiRuns, 0);
  // The command-line path never starts the update check, never sets the GUI flag and leaves no
  // exception statistics behind.
  EXPECT_FALSE(updateChecked);
  EXPECT_FALSE(TApp::IsGUI());
  EXPECT_FALSE(TExceptionStat::Exists());
  SetStartUpdateCheckProc(nullptr);
}

TEST(App, WindowedRunKeepsTheExceptionLogAndStatistics) {
  CommandLine cl;
  // With only the program name, Run takes the windowed path.
  cl.Set({"kx"});
  TProbeApp app;
  bool updateChecked = false;
  SetStartUpdateCheckProc([&] { updateChecked = true; });
  std::vector<std::string> reports;
  SetShowExceptionReportProc([&](const std::string& m) { reports.push_back(m); });
  EXPECT_EQ(app.Run(), 0);
  EXPECT_TRUE(updateChecked);
  EXPECT_EQ(app.guiRuns, 1);
  EXPECT_TRUE(app.statsDuringGui);
  EXPECT_TRUE(app.guiFlag);
  EXPECT_FALSE(TExceptionStat::Exists());  // freed after the window closed
  std::string logFile = kxtest::TempRoot() + "/data/kx_foundation_core_tests/exception.log";
  TStringList lines;
  lines.SetText(kxtest::ReadFile(logFile));
  ASSERT_EQ(lines.Count(), 1);
  // substr(26) skips the timestamp prefix "[yyyy-mm-dd hh:mm:ss:zzz] ": 1 bracket, 23 characters,
  // 1 bracket and 1 space. Only the error line reached the exception log; the info line did not.
  EXPECT_EQ(lines[0].substr(26), "[error]\tfailure inside the window");
  TLog::Global()->Error("after the run");  // the freed appender is not reached
  lines.SetText(kxtest::ReadFile(logFile));
  EXPECT_EQ(lines.Count(), 1);

  // With a null sender, HandleException passes the message to the report hook set above.
  app.HandleException(nullptr, Exception("unhandled"));
  EXPECT_EQ(reports, (std::vector<std::string>{"unhandled"}));
  SetShowExceptionReportProc(nullptr);
  SetStartUpdateCheckProc(nullptr);
}
