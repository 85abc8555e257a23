#pragma once
// The base of the program's application object: names the application after
// its executable, handles exceptions that nobody else caught, and chooses
// between the unattended command-line run (any command-line parameter) and the
// windowed run, around which it keeps the logs the exception report needs.
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "foundation/UFileLogAppender.h"
#include "platform/rtl/SysUtils.h"

// Starts the automatic update check. The update-check unit installs it in a
// windowed program; while it is empty StartUpdateCheck does nothing.
using TStartUpdateCheckProc = std::function<void()>;
void SetStartUpdateCheckProc(TStartUpdateCheckProc proc);

class TApp : public TObject {
public:
  // Names the application (see ApplicationNameOf) and becomes the one
  // application object. The windowed run's event loop hands every exception
  // that escapes an event handler to HandleException.
  TApp();
  ~TApp() override;
  TApp(const TApp&) = delete;
  TApp& operator=(const TApp&) = delete;

  // True when the process has at least one command-line parameter.
  virtual bool IsCommandLine();
  // The one application object; raises Exception "TApp not create." when none
  // exists. (A product class offers its own Instance that creates it.)
  static TApp* Instance();
  // Logs "Start " + name at debug level to "Global"; then either
  // RunCommandLine (an exception escaping it is logged at debug level with its
  // message only) or the windowed run: StartUpdateCheck, the windowed-run flag,
  // InitLogs, RunGUI, FreeLogs. Returns RunCommandLine's result, 3 when it
  // raised, 0 after a windowed run.
  virtual int Run();
  // The unattended work; 0 in the base.
  virtual int RunCommandLine();
  // The windowed run; returns when the main window has closed.
  virtual void RunGUI() = 0;
  // OS version text, CR LF, "System Language: " + language, CR LF,
  // "System Decimal Separator: " + separator. Subclasses append to it.
  virtual std::string GetSystemInfo();

  // True when the application object exists and its windowed run has started.
  static bool IsGUI();
  // True while the application object runs the command line: nothing is
  // shown, so what only the windows show (previews, lists to pick from,
  // progress totals) need not be fetched.
  static bool IsUnattended();
  // Logs the message at error level to "Global", reports it and clears the
  // error statistics.
  void HandleException(TObject* sender, const std::exception& e);
  // In a windowed run shows the exception report for the message; else nothing.
  void ReportException(const std::string& message);
  // Adds a file appender at error level on GetExceptionLogFile(application name) to "Global".
  void InitFileLog();
  // InitFileLog, then TExceptionStat::Init.
  void InitLogs();
  // Frees the exception-log appender (detaching it), then TExceptionStat::Done.
  void FreeLogs();
  void StartUpdateCheck();

  const std::string& AppName() const { return FAppName; }
  // The file-name part of the path with the first ".exe" (exact case) removed.
  static std::string ApplicationNameOf(const std::string& exePath);

protected:
  std::string FAppName;
  std::unique_ptr<TFileLogAppender> FExceptionLog;
  bool FGUIRun = false;
  bool FCommandLineRun = false;
};
