/*
 * Base of the application object. The constructor sets a single instance pointer, and the
 * destructor clears it only while it still points to that object. Run chooses the command-line or
 * the windowed path and brackets the windowed one with the exception logs. Uncaught exceptions are
 * logged, reported and clear the statistics. The update-check procedure lives in a function-local
 * object that SetStartUpdateCheckProc replaces.
 */
#include "foundation/UApp.h"

#include <mutex>

#include "foundation/UExceptionStat.h"
#include "foundation/UFileUtil.h"
#include "foundation/ULog.h"
#include "foundation/UVersionUtil.h"
#include "platform/rtl/StrUtils.h"

namespace {
TApp* gInstance = nullptr;

TStartUpdateCheckProc& UpdateCheckProc() {
  // Allocated on first use and never freed, so it can be set from any static initializer and still
  // exists during static destruction.
  static auto* proc = new TStartUpdateCheckProc();
  return *proc;
}
}  // namespace

void SetStartUpdateCheckProc(TStartUpdateCheckProc proc) { UpdateCheckProc() = std::move(proc); }

std::string TApp::ApplicationNameOf(const std::string& exePath) {
  return ReplaceFirst(ExtractFileName(exePath), ".exe", "");
}

// A later TApp replaces an earlier one as the instance; the destructor's check keeps the older
// object's destruction from clearing the newer one.
TApp::TApp() : FAppName(ApplicationNameOf(ParamStr(0))) { gInstance = this; }

TApp::~TApp() {
  FreeLogs();
  if (gInstance == this) gInstance = nullptr;
}

TApp* TApp::Instance() {
  if (!gInstance) throw Exception("TApp not create.");
  return gInstance;
}

bool TApp::IsGUI() { return gInstance && gInstance->FGUIRun; }

bool TApp::IsUnattended() { return gInstance && gInstance->FCommandLineRun; }

bool TApp::IsCommandLine() { return ParamCount() > 0; }

int TApp::RunCommandLine() { return 0; }

int TApp::Run() {
  TLog::Global()->Debug("Start " + FAppName);
  if (IsCommandLine()) {
    FCommandLineRun = true;
    // 3 is returned when RunCommandLine raises; the caught exception lets the flag be cleared on
    // both paths.
    int code = 3;
    try {
      code = RunCommandLine();
    } catch (const std::exception& e) {
      TLog::Global()->Debug(e.what());
    }
    FCommandLineRun = false;
    return code;
  }
  // The update check starts before the windowed-run flag is set and before the logs are
  // initialised.
  StartUpdateCheck();
  FGUIRun = true;
  InitLogs();
  try {
    RunGUI();
  } catch (...) {
    // Logs are freed before the exception is rethrown, so the appender does not outlive the
    // windowed run on either path.
    FreeLogs();
    throw;
  }
  FreeLogs();
  return 0;
}

std::string TApp::GetSystemInfo() {
  return GetOSVersionText() + "\r\n" + "System Language: " + GetSystemLanguage() + "\r\n" +
         "System Decimal Separator: " + std::string(1, GetDecimalSeparator());
}

void TApp::HandleException(TObject* /*sender*/, const std::exception& e) {
  TLog::Global()->Error(e.what());
  ReportException(e.what());
  TExceptionStat::Clear();
}

void TApp::ReportException(const std::string& message) {
  if (FGUIRun) ShowExceptionReport(message);
}

void TApp::InitFileLog() {
  auto appender = std::make_unique<TFileLogAppender>(GetExceptionLogFile(FAppName));
  appender->SetLevelError();
  TLog::Global()->AddAppender(appender.get());
  // The logger receives only a raw pointer; ownership moves into FExceptionLog, so the reset in
  // FreeLogs ends the appender.
  FExceptionLog = std::move(appender);
}

void TApp::InitLogs() {
  InitFileLog();
  TExceptionStat::Init();
}

void TApp::FreeLogs() {
  FExceptionLog.reset();  // the appender detaches itself from every logger
  TExceptionStat::Done();
}

void TApp::StartUpdateCheck() {
  // Copied, so the call still runs the same procedure even if it is replaced while it runs.
  auto proc = UpdateCheckProc();
  if (proc) proc();
}
