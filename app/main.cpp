// The program's entry: settings, the application object, its run, its exit code.
//
// Without parameters the windowed program runs (see WindowedProgram.h); with
// any parameter the command line runs and nothing of the windows is loaded.
//
// Exit codes: 0 when everything succeeded; 1 when the logon or the start-up
// failed (also a windowed start without a display);
// 2 when a session, workspace or SQL file is missing or invalid, or an item
// did not convert completely; 3 on any other failure. A command-line run never
// opens a window: a failed start-up is written to stderr and to the log file.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/WindowedProgram.h"
#include "engine/UCmdLineProcessor.h"
#include "foundation/UFileLogAppender.h"
#include "foundation/ULogger.h"
#include "platform/registry/Registry.h"
#include "platform/rtl/StopSignals.h"
#include "platform/rtl/StrUtils.h"
#include "ui/UAppSettings.h"
#include "ui/UKestrix.h"

namespace {

// The "logfile" parameter, found as the command-line processor finds it.
std::string LogFileParam() {
  std::vector<std::string> arguments;
  for (int i = 1; i <= ParamCount(); ++i) arguments.push_back(ParamStr(i));
  return Trim(CmdLineParams(arguments).Values("logfile"));
}

int StartUpFailed(const std::string& message) {
  std::fputs((message + "\n").c_str(), stderr);
  const std::string logFile = LogFileParam();
  if (!logFile.empty()) {
    try {
      AppendLogLine(logFile, TLogger::FormatLine(llError, message));
    } catch (const std::exception&) {
    }
  }
  return ceLogonFailed;
}

}  // namespace

int main(int argc, char** argv) {
  SetCommandLine(argc, argv);
  if (ParamCount() > 0) {
    // First thing, before any other thread starts: a stop signal in the first
    // moments of a run ends it with a message, never by the signal's default
    // action (nothing is open yet that a stop would have to put right).
    InstallStopSignals();
    SetStopEndsProcess([] { WriteErrorLine("Stopped by " + StopSignalName() + "."); });
  }
  TWindowedProgram windows;
  std::string windowsError;
  if (ParamCount() == 0 && !windows.Start(argc, argv, windowsError)) return StartUpFailed(windowsError);
  // A command-line run writes what it changes in the per-user store (the
  // settings' defaults, the recent files) once, at its end; a store that
  // cannot be written (a HOME or configuration folder that cannot be) costs
  // the run nothing but one message on stderr.
  std::optional<TRegistryBatch> storeChanges;
  if (ParamCount() > 0) storeChanges.emplace(true);
  auto commitStoreChanges = [&storeChanges] {
    try {
      if (storeChanges) storeChanges->Commit();
    } catch (const std::exception& e) {
      WriteErrorLine(std::string("The settings were not stored: ") + e.what());
    }
  };
  TKestrix* app = nullptr;
  try {
    TAppSettings::Load();
    app = TKestrix::Instance();
  } catch (const std::exception& e) {
    commitStoreChanges();
    return StartUpFailed(e.what());
  }
  int code = ceOtherFailure;
  try {
    code = app->Run();
  } catch (const std::exception& e) {
    std::fputs((std::string(e.what()) + "\n").c_str(), stderr);
  }
  TKestrix::FreeInstance();
  commitStoreChanges();
  windows.Stop();
  return code;
}
