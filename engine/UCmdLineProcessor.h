#pragma once
// The unattended run: the name=value parameters of the command line, the log
// file named by "logfile", and the work a subclass does with them.
//
// Parameter names are matched without regard to letter case and the first
// argument with a name counts; names and values are trimmed of blanks and
// tabs at both ends ("logfile =run.log" is "logfile=run.log").
// Run answers the process's exit code: 0 when everything succeeded, 1 when the
// logon failed, 2 when a logon port is no port, a session, workspace or SQL
// file is missing or invalid or an item did not convert completely, 3 on any
// other failure.
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"

class TConvertSessionObjectFactory;
class TLogger;
class TFileLogAppender;
class TLogAppender;

// Exit codes of a command-line run (a run stopped by a signal ends with
// 128 + the signal's number).
enum TCmdLineExitCode {
  ceSuccess = 0,
  ceLogonFailed = 1,
  ceFileFailed = 2,
  ceOtherFailure = 3,
};

// The command-line arguments as the run reads them, one "name=value" each:
// the name before the first "=" trimmed of blanks and control characters,
// so it is looked up by the name that CheckParams accepted; an argument
// without "=" as it is.
TStringList CmdLineParams(const std::vector<std::string>& arguments);

// The one line that says how to run an export.
std::string CmdLineUsage(const std::string& appName);
// One line on stderr named after the program, as the run's error lines are:
// "<program>: <text>", its control characters shown as the log shows them.
void WriteErrorLine(const std::string& text);
// What "--help" prints: the usage, the parameters and the exit codes.
std::string CmdLineHelp(const std::string& appName);

class TCmdLineProcessor : public TObject {
public:
  TCmdLineProcessor();
  ~TCmdLineProcessor() override;
  TCmdLineProcessor(const TCmdLineProcessor&) = delete;
  TCmdLineProcessor& operator=(const TCmdLineProcessor&) = delete;

  void SetSessionFactory(TConvertSessionObjectFactory* factory) { FSessionFactory = factory; }
  // The arguments to run with instead of the process's own (ParamStr(1) on).
  void SetArguments(std::vector<std::string> arguments);

  // ParseParams (no parameters: 0), then Process. An exception escaping
  // Process is written at error level to "cmdline" and answers 3. The one
  // argument "--help" (or "-h") prints the help on stdout and answers 0.
  // Before anything is opened: a parameter that CheckParams refuses ends the
  // run with 2 and one line on stderr (the reason and the usage), as does a
  // file that CheckFilesBeforeRun refuses. A log file that cannot be opened
  // then ends the run with 1, and one whose name a link, device, FIFO or
  // socket takes (never followed, written or waited for), or that is another
  // user's file in a folder with the sticky bit (never written), with 2.
  // Every error line of the run also goes to stderr, one line each. SIGTERM,
  // SIGINT, SIGHUP and SIGQUIT stop the run (see StopSignals; one that the
  // program was started with ignored stays ignored): "Stopped by
  // SIGTERM." is logged and the answer is 128 + the signal's number (143, 130,
  // 129, 131). Until the work starts (BeginWork) a signal ends the run at once,
  // whatever it waits for; from then on the work stops as Stop stops it. A
  // signal that comes when the run has nothing left to stop (its last target
  // already in place) stops nothing: the run answers as it ended.
  int Run();

  // The trimmed value of the first parameter with the name (any letter case).
  std::string GetParam(const std::string& name) const;
  const TStringList& GetParams() const { return *FParams; }
  const std::string& GetLogFile() const { return FLogFile; }
  TLogger* GetLogger() const { return FLogger; }

protected:
  // The work of the run; its exit code (0 in the base).
  virtual int Process() { return ceSuccess; }
  // The parameter names the run takes, in lower case ("logfile" in the base).
  virtual std::vector<std::string> GetParamNames() const { return {"logfile"}; }
  // Checks of the parameters, made first: the message of an argument that is
  // no parameter of the run (not name=value, or a name that GetParamNames
  // lacks) or of an empty "logfile", else empty. A subclass adds what its run
  // needs.
  virtual std::string CheckParams();
  // Checks made before any file is opened for writing, the log file
  // included: the message of the first file given wrongly (ending the run
  // with 2), else empty (the base checks nothing).
  virtual std::string CheckFilesBeforeRun() { return {}; }
  // Called by Process when the start is over and the work begins (a
  // statement, a target): from here a stop signal is the work's to see.
  void BeginWork();
  // False without arguments; otherwise takes them into the parameter list
  // (hiding the value of a password parameter from the process list at once)
  // and attaches a file appender at info level on "logfile" to "cmdline".
  bool ParseParams();
  // The error line to "cmdline"; a log file that cannot be written is passed over.
  void LogError(const std::string& message);

  std::unique_ptr<TStringList> FParams;
  std::string FLogFile;
  TConvertSessionObjectFactory* FSessionFactory = nullptr;
  TLogger* FLogger = nullptr;
  std::unique_ptr<TFileLogAppender> FLogAppender;
  std::unique_ptr<TLogAppender> FErrorOutput;

private:
  bool FHasArguments = false;
  std::vector<std::string> FArguments;
};
