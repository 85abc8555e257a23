#include "engine/UDBConvertCmdLineProcessor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "database/UDBObjectFactory.h"
#include "database/UDBType.h"
#include "database/ULogonOption.h"
#include "database/UUniSqlExecutor.h"
#include "engine/UBadFileCreator.h"
#include "engine/UConvertSession.h"
#include "engine/UConvertSessionCmdHandler.h"
#include "engine/UConvertSessionObjectFactory.h"
#include "engine/UNToNItemMapOptions.h"
#include "engine/UProgramFiles.h"
#include "foundation/UConvertTypeOptions.h"
#include "foundation/UFileUtil.h"
#include "foundation/ULog.h"
#include "foundation/UMyIniFile.h"
#include "platform/db/Uni.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/StopSignals.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Utf.h"

namespace {

// The parameters that name what a run runs, in the order the run looks at them.
const char* const kWorkParams[] = {"workspace", "session", "source_sql", "dest_sql", "sql"};

// Empty when the file is a regular file the run may read: else the message,
// "<kind> file: <name> not exists." for a missing one (a name with a NUL byte
// names no file), "... is a FIFO, not a regular file." for a name that no
// regular file has, "... cannot be read: <reason>." for one the user may not
// read. Nothing is opened, so nothing is waited on.
std::string FileProblem(const std::string& kind, const std::string& file) {
  const std::string name = kind + " file: " + file;
  const bool nul = file.find('\0') != std::string::npos;
  struct stat st;
  if (nul || ::stat(file.c_str(), &st) != 0) {
    if (nul || errno == ENOENT || errno == ENOTDIR) return name + " not exists.";
    return name + " cannot be read: " + SysErrorMessage(errno) + ".";
  }
  if (!S_ISREG(st.st_mode)) return name + " is " + FileKindName(st.st_mode) + ", not a regular file.";
  if (::faccessat(AT_FDCWD, file.c_str(), R_OK, AT_EACCESS) != 0)
    return name + " cannot be read: " + SysErrorMessage(errno) + ".";
  return {};
}

// The lines (of a workspace) are a session file's: one opens a session's
// section ("[Unload]"), which no list of session file names holds.
bool IsSessionFileText(const TStringList& lines) {
  for (const auto& line : lines) {
    const std::string text = Trim(line);
    for (const char* section : {"[Load]", "[Unload]", "[Import]", "[Export]", "[Convert]"})
      if (SameText(text, section)) return true;
  }
  return false;
}

// A file of the run: its name as given, what it is to the run, and which file it is.
struct TRunFile {
  std::string Name;
  // an input: "session", "workspace", "SQL"; a file the program writes besides
  // the targets: "rejected-rows", "program's settings" ...; written: "target", "backup"
  std::string Role;
  TFileIdentity Identity;
};

}  // namespace

std::vector<std::string> TDBConvertCmdLineProcessor::GetParamNames() const {
  std::vector<std::string> names = TCmdLineProcessor::GetParamNames();
  names.insert(names.end(), std::begin(kWorkParams), std::end(kWorkParams));
  for (TDBObjectFactory* factory : {FSourceDBFactory, FTargetDBFactory}) {
    if (!factory) continue;
    for (const std::string& name : factory->GetDBLogon()->GetLogonOption()->GetCmdLineParamNames())
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

std::string TDBConvertCmdLineProcessor::CheckParams() {
  if (std::string problem = TCmdLineProcessor::CheckParams(); !problem.empty()) return problem;
  // An empty session or workspace is a name left out (an unset variable of a
  // script, say), never a run of nothing.
  for (const char* name : {"session", "workspace"})
    if (FParams->IndexOfName(name) >= 0 && GetParam(name).empty())
      return std::string("The parameter \"") + name + "\" is empty.";
  for (TDBObjectFactory* factory : {FSourceDBFactory, FTargetDBFactory})
    if (factory)
      if (std::string problem = factory->GetDBLogon()->GetLogonOption()->CheckCmdLineParams(*FParams); !problem.empty())
        return problem;
  for (const char* name : kWorkParams)
    if (!GetParam(name).empty()) return {};
  return "Nothing to run: give a session, a workspace or an SQL file.";
}

void TDBConvertCmdLineProcessor::ReadWorkspace() {
  if (FWorkspaceRead) return;
  // Lines end at LF, CR LF or CR, so a workspace written on either system
  // names the same files; a blank line names none.
  TStringList lines;
  lines.LoadFromFile(FWorkspaceFile);
  FWorkspaceLines.Clear();
  for (const auto& line : lines)
    if (!Trim(line).empty()) FWorkspaceLines.Add(line);
  FWorkspaceRead = true;
}

std::string TDBConvertCmdLineProcessor::CheckFilesBeforeRun() {
  FWorkspaceFile = GetParam("workspace");
  FSessionFile = GetParam("session");
  std::vector<TRunFile> inputs;
  std::vector<std::string> sessions;
  if (!FWorkspaceFile.empty()) {
    // A workspace that cannot be read is told once the log is open.
    if (!FileProblem("workspace", FWorkspaceFile).empty()) return {};
    ReadWorkspace();
    inputs.push_back({FWorkspaceFile, "workspace", FileIdentity(FWorkspaceFile)});
    sessions = FWorkspaceLines.ToVector();
  } else if (!FSessionFile.empty()) {
    sessions.push_back(FSessionFile);
  } else {
    for (const char* name : {"source_sql", "dest_sql", "sql"})
      if (const std::string file = GetParam(name); !file.empty()) {
        if (FileProblem("sql", file).empty()) inputs.push_back({file, "SQL", FileIdentity(file)});
        break;
      }
  }
  // Every target of every item, and its backup, as the sessions name them
  // (nothing is asked of the server). A session that cannot be opened is
  // told when the run comes to it.
  std::vector<TRunFile> written;
  for (const std::string& session : sessions) {
    if (!FileProblem("session", session).empty() || !FSessionFactory || !FSessionFactory->IsSessionFile(session))
      continue;
    inputs.push_back({session, "session", FileIdentity(session)});
    std::vector<std::string> targets;
    std::vector<std::string> badFiles;
    bool perItem = false;
    try {
      // Read in the run's own scope, so the logon and the run take this copy
      // and the file is opened once.
      TConvertTypeOptions::GetSessionSection(session);
      // A value cut at a NUL byte, or read in another encoding than it was
      // written in, would reach the server or the system as another one (its
      // logon section's too): refused before the logon.
      if (std::string problem = EncodingProblem(session); !problem.empty()) return problem;
      if (std::string problem = NulValueProblem(session); !problem.empty()) return problem;
      std::unique_ptr<TObject> opened(FSessionFactory->NewSession(session));
      auto* convert = dynamic_cast<TConvertSession*>(opened.get());
      if (!convert) continue;
      targets = convert->GetItemTargetFiles();
      badFiles = convert->GetItemBadFiles();
      perItem = dynamic_cast<TNToNItemMapOptions*>(convert->GetItemMapOptions()) != nullptr;
    } catch (const std::exception&) {
      continue;
    }
    std::vector<TRunFile> own;
    for (const std::string& target : targets) {
      if (target.empty()) continue;
      if (target.find('\0') != std::string::npos)
        return "The session file \"" + session + "\" names the file \"" + target +
               "\": a file name cannot hold a NUL character.";
      // Its folder is opened at this first look, and held: the writer looks in it.
      HoldTargetFolder(target);
      const TFileIdentity identity = FileIdentity(target);
      // The items of one target write it together; tables to files each write their own.
      bool shared = false;
      for (const TRunFile& other : own) {
        if (other.Role != "target" || !(other.Identity == identity)) continue;
        if (perItem)
          return "Two tables of the session file \"" + session + "\" write the same file \"" + target + "\".";
        shared = true;
      }
      if (shared) continue;
      own.push_back({target, "target", identity});
      own.push_back({target + ".bak", "backup", FileIdentity(target + ".bak")});
    }
    written.insert(written.end(), own.begin(), own.end());
    for (const std::string& bad : badFiles) inputs.push_back({bad, "rejected-rows", FileIdentity(bad)});
  }
  // Nor is any of them a file the program itself writes (its settings saved
  // at the end of the run would take the export's place).
  for (const TProgramFile& file : ProgramFiles()) inputs.push_back({file.Name, file.Role, FileIdentity(file.Name)});
  // The log is none of the run's files, and nothing the run writes is one of its inputs.
  if (!FLogFile.empty()) {
    const TFileIdentity log = FileIdentity(FLogFile);
    for (const TRunFile& input : inputs)
      if (input.Identity == log) return "Log File can not be the " + input.Role + " file \"" + input.Name + "\".";
    for (const TRunFile& file : written)
      if (file.Identity == log)
        return file.Role == "target"
                   ? "Log File can not set to Destination Data File \"" + file.Name + "\"."
                   : "Log File can not be the backup \"" + file.Name + "\" of a Destination Data File.";
  }
  for (const TRunFile& file : written)
    for (const TRunFile& input : inputs)
      if (file.Identity == input.Identity)
        return file.Role == "target"
                   ? "Destination Data File can not be the " + input.Role + " file \"" + file.Name + "\"."
                   : "The backup \"" + file.Name + "\" of a Destination Data File can not be the " + input.Role +
                         " file \"" + input.Name + "\".";
  return {};
}

std::string TDBConvertCmdLineProcessor::CheckInputs() {
  if (!FWorkspaceFile.empty()) {
    if (std::string problem = FileProblem("workspace", FWorkspaceFile); !problem.empty()) return problem;
    ReadWorkspace();
    // Its lines would be taken for session names, each one missing.
    if (IsSessionFileText(FWorkspaceLines))
      return "The workspace file \"" + FWorkspaceFile +
             "\" is a session file, not a list of sessions: give it as session=" + FWorkspaceFile + ".";
    // A workspace that names no session runs nothing, which is no success.
    if (FWorkspaceLines.Count() == 0) return "The workspace file \"" + FWorkspaceFile + "\" is empty.";
    return {};
  }
  if (!FSessionFile.empty()) return FileProblem("session", FSessionFile);
  const char* kinds[][2] = {{"source_sql", "source"}, {"dest_sql", "dest"}, {"sql", "check"}};
  for (const auto& kind : kinds) {
    FSqlFile = GetParam(kind[0]);
    if (FSqlFile.empty()) continue;
    FSqlKind = kind[1];
    // A file that cannot be read is told when the script runs.
    if (!FileProblem("sql", FSqlFile).empty()) return {};
    ReadSqlFile();
    // A script cut short inside a comment would run only what comes before
    // it; one without a statement would run nothing; one whose statements
    // can not be told apart in their character set might run what it does
    // not say: none is sent.
    TSqlScriptSplit split;
    if (FSqlBytes)
      split = SplitSqlScriptBytes(FSqlText, TUniConnection::kClientCharset);
    else
      split.Statements = SplitSqlStatements(FSqlText, &split.UnclosedCommentLine);
    if (!split.Problem.empty()) return "sql file: " + FSqlFile + " is not run: " + split.Problem;
    if (split.UnclosedCommentLine != 0)
      return "sql file: " + FSqlFile + " ends inside a comment: the \"/*\" on line " +
             std::to_string(split.UnclosedCommentLine) + " is never closed.";
    if (split.Statements.empty()) return "sql file: " + FSqlFile + " holds no SQL statement.";
    return {};
  }
  return {};
}

int TDBConvertCmdLineProcessor::Process() {
  FWorkspaceFile = GetParam("workspace");
  FSessionFile = GetParam("session");
  // The logon and the session read one parsed copy of the session file.
  TIniFileScope scope;
  // Every session of the run adds its rejected rows to a file an earlier one made.
  TBadFileRun badFiles;
  // A session or workspace that cannot be read, an empty workspace and an
  // SQL file that runs nothing end the run before the logon (which may come
  // from the session itself).
  if (const std::string problem = CheckInputs(); !problem.empty()) {
    FLogger->Error(problem);
    return ceFileFailed;
  }
  try {
    if (!Logon()) return ceLogonFailed;
  } catch (const ELogonSettingError& e) {
    // A logon given wrongly (a port that is no port) is never tried.
    FLogger->Error(e.what());
    return ceFileFailed;
  }
  BeginWork();
  if (!FWorkspaceFile.empty()) return RunWorkspace();
  if (!FSessionFile.empty()) return RunSession();
  if (!FSqlFile.empty()) return RunSqlFile();
  return ceSuccess;
}

bool TDBConvertCmdLineProcessor::SessionHasSection(const std::string& section) const {
  if (FSessionFile.empty()) return false;
  TMyIniFile ini(FSessionFile);
  TStringList sections;
  ini.ReadSections(sections);
  for (const auto& name : sections)
    if (SameText(name, section)) return true;
  return false;
}

bool TDBConvertCmdLineProcessor::Logon() {
  if (!FSourceDBFactory && !FTargetDBFactory) return true;
  // Whether the command line gives a logon parameter of the side: each one
  // given takes the place of the session's value of its key.
  auto byParams = [&](TDBObjectFactory* factory) {
    for (const std::string& name : factory->GetDBLogon()->GetLogonOption()->GetCmdLineParamNames())
      if (FParams->IndexOfName(name) >= 0) return true;
    return false;
  };
  bool result = false;
  bool sourceDone = false;
  try {
    if (FSourceDBFactory) {
      TDBLogon* logon = FSourceDBFactory->GetDBLogon();
      const TStringList* given = byParams(FSourceDBFactory) ? FParams.get() : nullptr;
      if (SessionHasSection("SourceDB")) {
        result = logon->LogonFromIni(FSessionFile, "SourceDB", given);
      } else if (FTargetDBFactory == FSourceDBFactory && SessionHasSection("TargetDB")) {
        result = logon->LogonFromIni(FSessionFile, "TargetDB", given);
      } else if (given) {
        result = logon->LogonFromCmdLine(*FParams);
      } else {
        FLogger->Error("Can not logon Source DB, no cmd params, no ini values.");
        result = false;
      }
      if (!result) return false;
    }
    sourceDone = true;
    if (FTargetDBFactory && FTargetDBFactory != FSourceDBFactory) {
      TDBLogon* logon = FTargetDBFactory->GetDBLogon();
      const TStringList* given = byParams(FTargetDBFactory) ? FParams.get() : nullptr;
      if (SessionHasSection("TargetDB")) {
        result = logon->LogonFromIni(FSessionFile, "TargetDB", given);
      } else if (given) {
        result = logon->LogonFromCmdLine(*FParams);
      } else {
        FLogger->Error("Can not logon Target DB, no cmd params, no ini values.");
        result = false;
      }
    }
  } catch (const ELogonSettingError&) {
    throw;
  } catch (const std::exception& e) {
    // The result reached before the failure stands: a failed target logon
    // leaves a successful source logon in place.
    FLogger->Error(e.what());
    return sourceDone && result;
  }
  return result;
}

int TDBConvertCmdLineProcessor::RunWorkspace() {
  FLogger->Info(FWorkspaceFile);
  int result = ceSuccess;
  for (const auto& line : FWorkspaceLines) {
    if (StopSignal() != 0) {
      // A stopped run starts no further session, and the sessions left make it fail.
      FLogger->Error("Stopped by " + StopSignalName() + ": the sessions from \"" + line + "\" on were not run.");
      result = std::max(result, int(ceOtherFailure));
      break;
    }
    FSessionFile = line;
    int code = ceOtherFailure;
    try {
      code = RunSession();
    } catch (const std::exception& e) {
      // A failing session does not stop the workspace.
      FLogger->Error(e.what());
    }
    result = std::max(result, code);
  }
  return result;
}

int TDBConvertCmdLineProcessor::RunSession() {
  if (const std::string problem = FileProblem("session", FSessionFile); !problem.empty()) {
    FLogger->Error(problem);
    return ceFileFailed;
  }
  FLogger->Info(FSessionFile);
  if (!FSessionFactory || !FSessionFactory->IsSessionFile(FSessionFile)) {
    FLogger->Error("invalid session file: " + FSessionFile);
    return ceFileFailed;
  }
  TConvertSessionCmdHandler handler(FSessionFactory);
  try {
    return handler.Run(FSessionFile, FLogFile);
  } catch (const ESessionOpenError& e) {
    FLogger->Error(e.what());
    return ceFileFailed;
  }
}

// The server reads a script's bytes in the client character set the script
// itself names (SET NAMES ...), as the mariadb client hands them over; a
// UTF-16 file, which no client character set reads, goes as its text.
void TDBConvertCmdLineProcessor::ReadSqlFile() {
  FSqlText = ReadFileBytes(FSqlFile);
  FSqlRead = true;
  const std::string_view bytes(FSqlText);
  FSqlBytes = !bytes.starts_with("\xFF\xFE") && !bytes.starts_with("\xFE\xFF");
  if (!FSqlBytes)
    FSqlText = DecodeTextBytes(FSqlText);
  else if (bytes.starts_with("\xEF\xBB\xBF"))
    FSqlText.erase(0, 3);
}

int TDBConvertCmdLineProcessor::RunSqlFile() {
  TDBObjectFactory* factory = nullptr;
  if (FSqlKind == "source")
    factory = FSourceDBFactory;
  else if (FSqlKind == "dest")
    factory = FTargetDBFactory;
  else
    factory = FSourceDBFactory ? FSourceDBFactory : FTargetDBFactory;
  if (!factory) {
    FLogger->Error("can not execute sql file, check your parameter sql/source_sql/dest_sql.");
    return ceFileFailed;
  }
  FLogger->Info("start execute sql.");
  int result = ceSuccess;
  auto executor = std::make_unique<TUniSqlExecutor>();
  try {
    executor->SetConnection(factory->GetConnection());
    // The text read before the logon; else (a file that could not be read
    // then) a FIFO or a device is never read (nor waited on), and a missing
    // file fails as it opens.
    if (!FSqlRead) {
      if (const std::string kind = NonRegularFileKind(FSqlFile, true); !kind.empty())
        throw Exception("sql file: " + FSqlFile + " is " + kind + ", not a regular file.");
      ReadSqlFile();
    }
    const std::string& text = FSqlText;
    // The name and size go to the log file; the text, which may hold
    // passwords, only to the debug level, masked.
    FLogger->Info("sql file: " + FSqlFile + ", " + IntToStr(FileSize(FSqlFile)) + " bytes");
    FLogger->Debug(FSqlBytes ? TUniSqlExecutor::MaskedScriptBytes(text, TUniConnection::kClientCharset)
                             : TUniSqlExecutor::MaskPasswordLiterals(text));
    executor->SetBytes(FSqlBytes);
    executor->Execute(text);
  } catch (const EScriptStopped& e) {
    // Which statement the stop met, and what became of it on the server;
    // the run's end says which signal stopped it.
    for (const std::string& line : e.Lines()) FLogger->Error(line);
    result = ceOtherFailure;
  } catch (const std::exception& e) {
    FLogger->Error(std::string("exception: ") + e.what());
    result = ceFileFailed;
  }
  executor.reset();
  FLogger->Info("end execute sql.");
  return result;
}
