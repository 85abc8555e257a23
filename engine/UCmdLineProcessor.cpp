#include "engine/UCmdLineProcessor.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "foundation/UFileLogAppender.h"
#include "foundation/ULog.h"
#include "platform/registry/Registry.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/FolderWalk.h"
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
    WriteErrorLine(text);
  }
};

}  // namespace

TStringList CmdLineParams(const std::vector<std::string>& arguments) {
  TStringList params;
  for (const std::string& argument : arguments) {
    const auto equals = argument.find('=');
    params.Add(equals == std::string::npos ? argument : Trim(argument.substr(0, equals)) + argument.substr(equals));
  }
  return params;
}

void WriteErrorLine(const std::string& text) {
  WriteOut(STDERR_FILENO, ExtractFileName(ParamStr(0)) + ": " + LogSafeText(text) + "\n");
}

std::string TCmdLineProcessor::CheckParams() {
  const std::vector<std::string> known = GetParamNames();
  for (int i = 0; i < FParams->Count(); ++i) {
    const std::string& argument = (*FParams)[i];
    const auto equals = argument.find('=');
    // The text of an argument that is no parameter is not shown: it may be a
    // value (a password) that a blank cut off from its name.
    if (equals == std::string::npos || equals == 0)
      return "The argument " + std::to_string(i + 1) + " is not a parameter: write name=value.";
    const std::string name = LowerCase(Trim(argument.substr(0, equals)));
    if (std::find(known.begin(), known.end(), name) == known.end())
      return "Unknown parameter \"" + Trim(argument.substr(0, equals)) + "\".";
  }
  // An empty log file is a name left out, never a run without a log.
  if (FParams->IndexOfName("logfile") >= 0 && FLogFile.empty()) return "The parameter \"logfile\" is empty.";
  return {};
}

void TCmdLineProcessor::BeginWork() { ClearStopEndsProcess(); }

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
         "Exit status: 0 success; 1 the logon or the start failed (the log file included); 2 a parameter\n"
         "is unknown or empty, mysql_unicode is not True or False, a logon port is no port (1 to 65535)\n"
         "or nothing is named to run, a session, workspace or SQL file is missing, unreadable or\n"
         "invalid, files of the run are one file, or an item did not convert completely;\n"
         "3 any other failure; 129, 130, 131, 143 stopped by SIGHUP, SIGINT, SIGQUIT, SIGTERM.\n";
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
  FParams->AddStrings(CmdLineParams(arguments));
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
  // A stop signal (main installs them first thing) ends the start at once:
  // nothing is open yet that it would have to put right. However the run
  // ends, what follows it (the store's changes written) is not cut off.
  InstallStopSignals();
  struct TStartOver {
    ~TStartOver() { ClearStopEndsProcess(); }
  } startOver;
  if (!ParseParams()) return ceSuccess;
  SetStopEndsProcess([this] { FErrorOutput->Append("Stopped by " + StopSignalName() + "."); });
  // A run refused before it began changes nothing in the per-user store
  // either (the sessions the checks opened are no recent files; the store
  // itself may be the file a session names).
  if (const std::string problem = CheckParams(); !problem.empty()) {
    FErrorOutput->Append(problem + " " + CmdLineUsage(ExtractFileName(ParamStr(0))));
    TRegistryBatch::Discard();
    return ceFileFailed;
  }
  // The checks and the run read one parsed copy of each session file.
  TIniFileScope scope;
  // The targets' folders the checks open are held for the run (its writers
  // look in them), and go with it.
  struct THeldFolders {
    ~THeldFolders() { ReleaseHeldTargetFolders(); }
  } heldFolders;
  if (const std::string problem = CheckFilesBeforeRun(); !problem.empty()) {
    FErrorOutput->Append(problem);
    TRegistryBatch::Discard();
    return ceFileFailed;
  }
  if (!FLogFile.empty()) {
    // Opened (created when missing) before anything else, and kept open for the run.
    if (const int err = FLogAppender->Open(); err != 0) {
      FErrorOutput->Append("Cannot open the log file \"" + FLogFile + "\". " +
                           TLogFile::OpenFailureText(FLogFile, err));
      // A name taken by a link, device, FIFO or socket, or another user's file
      // in a folder with the sticky bit, is a log file given wrongly.
      return err == ENOTSUP || err == ELOOP || err == EPERM ||
                     (err == EACCES && !FolderLinkRefusal(ExtractFilePath(FLogFile)).empty())
                 ? ceFileFailed
                 : ceLogonFailed;
    }
  }
  SetStopEndsProcess([this] { LogError("Stopped by " + StopSignalName() + "."); });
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
