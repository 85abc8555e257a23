#include "engine/UCmdLineProcessor.h"

#include <unistd.h>

#include <cerrno>

#include "foundation/UFileLogAppender.h"
#include "foundation/ULog.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/StopSignals.h"
#include "platform/rtl/StrUtils.h"

namespace {

void WriteOut(int fd, const std::string& text) {
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

// Each error line of the run on stderr, as one line: the program's name, then
// the message with its line breaks and tabs as blanks.
class TErrorOutputAppender : public TLogAppender {
public:
  TErrorOutputAppender() { SetLevelError(); }
  void Append(const std::string& line) override {
    std::string text = line;
    if (StartsStr("[", text) && text.find('\t') != std::string::npos) text = text.substr(text.find('\t') + 1);
    text = ReplaceAll(ReplaceAll(text, "\r\n", " "), "\n", " ");
    for (char& c : text)
      if (c == '\r' || c == '\t') c = ' ';
    WriteOut(STDERR_FILENO, ExtractFileName(ParamStr(0)) + ": " + LogSafeText(text) + "\n");
  }
};

}  // namespace

std::string CmdLineUsage(const std::string& appName) {
  return "Usage: " + appName +
         " session=<session file> logfile=<log file> [mysql_server=<host> mysql_port=<port>"
         " mysql_username=<user> mysql_password=<password> mysql_database=<schema>]";
}

std::string CmdLineHelp(const std::string& appName) {
  return CmdLineUsage(appName) + "\n" + "       " + appName +
         " workspace=<file of session files> logfile=<log file> [logon]\n"
         "       " +
         appName +
         " sql=<SQL script file> logfile=<log file> [logon]\n"
         "Without logon parameters the session file's \"SourceDB\" section logs on (the safer place for a\n"
         "password: a command line can be seen by other users of the machine).\n"
         "Exit status: 0 success; 1 the logon or the start failed (the log file included); 2 a session,\n"
         "workspace or SQL file is missing or invalid, or an item did not convert completely; 3 any other\n"
         "failure; 130 stopped by SIGINT, 143 stopped by SIGTERM.\n";
}

TCmdLineProcessor::TCmdLineProcessor() : FParams(std::make_unique<TStringList>()) {}

TCmdLineProcessor::~TCmdLineProcessor() = default;  // the appenders detach themselves

void TCmdLineProcessor::SetArguments(std::vector<std::string> arguments) {
  FArguments = std::move(arguments);
  FHasArguments = true;
}

std::string TCmdLineProcessor::GetParam(const std::string& name) const {
  // The list compares names without regard to letter case and answers the first match.
  return Trim(FParams->Values(name));
}

bool TCmdLineProcessor::ParseParams() {
  std::vector<std::string> arguments = FArguments;
  if (!FHasArguments)
    for (int i = 1; i <= ParamCount(); ++i) {
      arguments.push_back(ParamStr(i));
      // A password stays out of the process list for the rest of the run.
      const std::string& argument = arguments.back();
      if (ContainsStr(LowerCase(argument.substr(0, argument.find('='))), "password")) HideParamValue(i);
    }
  if (arguments.empty()) return false;
  FParams->Clear();
  FParams->AddStrings(arguments);
  FLogFile = GetParam("logfile");
  FLogger = TLog::GetLogger("cmdline");
  // Error lines reach stderr first, so a log file that fails cannot swallow them.
  FErrorOutput = std::make_unique<TErrorOutputAppender>();
  FLogger->AddAppender(FErrorOutput.get());
  TLog::Global()->AddAppender(FErrorOutput.get());
  FLogAppender = std::make_unique<TFileLogAppender>(FLogFile);
  FLogAppender->SetLevelInfo();
  FLogger->AddAppender(FLogAppender.get());
  return true;
}

int TCmdLineProcessor::Run() {
  if (!FHasArguments && ParamCount() == 1 && (ParamStr(1) == "--help" || ParamStr(1) == "-h")) {
    WriteOut(STDOUT_FILENO, CmdLineHelp(ExtractFileName(ParamStr(0))));
    return ceSuccess;
  }
  if (!ParseParams()) return ceSuccess;
  // SIGTERM and SIGINT stop the run the way Stop does; the targets stay as they were.
  InstallStopSignals();
  // The checks and the run read one parsed copy of each session file.
  TIniFileScope scope;
  if (const std::string problem = CheckFilesBeforeRun(); !problem.empty()) {
    FErrorOutput->Append(problem);
    return ceFileFailed;
  }
  if (!FLogFile.empty()) {
    // Opened (created when missing) before anything else, and kept open for the run.
    if (const int err = FLogAppender->Open(); err != 0) {
      FErrorOutput->Append("Cannot open the log file \"" + FLogFile + "\". " +
                           TLogFile::OpenFailureText(FLogFile, err));
      // A name taken by a device, FIFO or socket is a log file given wrongly.
      return err == ENOTSUP ? ceFileFailed : ceLogonFailed;
    }
  }
  int code = ceOtherFailure;
  try {
    code = Process();
  } catch (const std::exception& e) {
    LogError(e.what());
  }
  if (StopSignal() != 0) {
    if (code == ceSuccess) {
      // Every item ended in success, the last target included: the signal
      // came too late to stop anything, and the run did its work.
      FLogger->Info(StopSignalName() + " came when the run had completed.");
    } else {
      LogError("Stopped by " + StopSignalName() + ".");
      code = 128 + StopSignal();
    }
  }
  return code;
}

void TCmdLineProcessor::LogError(const std::string& message) {
  try {
    FLogger->Error(message);
  } catch (const std::exception&) {
    // The log file itself cannot be written: stderr has the line, the exit code tells.
  }
}
