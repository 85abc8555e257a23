#include "engine/UDBConvertCmdLineProcessor.h"

#include <algorithm>

#include "database/UDBObjectFactory.h"
#include "database/UDBType.h"
#include "database/UUniSqlExecutor.h"
#include "engine/UConvertSessionCmdHandler.h"
#include "engine/UConvertSessionObjectFactory.h"
#include "foundation/UConvertTypeOptions.h"
#include "foundation/UFileUtil.h"
#include "foundation/ULog.h"
#include "foundation/UMyIniFile.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/StopSignals.h"
#include "platform/rtl/StrUtils.h"

int TDBConvertCmdLineProcessor::Process() {
  FSessionFile = GetParam("session");
  // The logon and the session read one parsed copy of the session file.
  TIniFileScope scope;
  if (!Logon()) return ceLogonFailed;
  FWorkspaceFile = GetParam("workspace");
  if (!FWorkspaceFile.empty()) return RunWorkspace();
  if (!FSessionFile.empty()) return RunSession();
  const char* kinds[][2] = {{"source_sql", "source"}, {"dest_sql", "dest"}, {"sql", "check"}};
  for (const auto& kind : kinds) {
    FSqlFile = GetParam(kind[0]);
    if (!FSqlFile.empty()) {
      FSqlKind = kind[1];
      return RunSqlFile();
    }
  }
  return ceSuccess;
}

namespace {

// Empty when the file can be read: else the message, "<kind> file: <name> not
// exists." for a missing one, "... is a FIFO, not a regular file." for a name
// that no regular file has (which is never read, so never waited on).
std::string FileProblem(const std::string& kind, const std::string& file) {
  const std::string other = NonRegularFileKind(file, true);
  if (!other.empty()) return kind + " file: " + file + " is " + other + ", not a regular file.";
  if (!FileExists(file)) return kind + " file: " + file + " not exists.";
  return {};
}

// The one target file that a session file names ("DestFile", date macros
// expanded); empty when it names none (a folder of targets, say).
std::string SessionTargetFile(const std::string& sessionFile) {
  const std::string section = TConvertTypeOptions::GetSessionSection(sessionFile);
  if (section.empty()) return {};
  const std::string target = TMyIniFile(sessionFile).ReadString(section, "DestFile", "");
  return target.empty() ? target : ExpandDateMacros(target);
}

}  // namespace

std::string TDBConvertCmdLineProcessor::CheckFilesBeforeRun() {
  if (FLogFile.empty()) return {};
  std::vector<std::string> sessions;
  const std::string workspace = GetParam("workspace");
  if (!workspace.empty()) {
    if (!FileProblem("workspace", workspace).empty()) return {};  // the run says so
    FWorkspaceLines.LoadFromFile(workspace);
    FWorkspaceRead = true;
    sessions = FWorkspaceLines.ToVector();
  } else if (!GetParam("session").empty()) {
    sessions.push_back(GetParam("session"));
  }
  for (const std::string& session : sessions) {
    if (!FileProblem("session", session).empty()) continue;
    const std::string target = SessionTargetFile(session);
    if (!target.empty() && SameFile(FLogFile, target))
      return "Log File can not set to Destination Data File \"" + target + "\".";
  }
  return {};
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
  bool byParams = false;
  for (int i = 0; i < FParams->Count(); ++i) {
    const std::string name = LowerCase(FParams->Names(i));
    if (ContainsStr(name, "database") || ContainsStr(name, "server")) byParams = true;
  }
  bool result = false;
  bool sourceDone = false;
  try {
    if (FSourceDBFactory) {
      TDBLogon* logon = FSourceDBFactory->GetDBLogon();
      if (byParams) {
        result = logon->LogonFromCmdLine(*FParams);
      } else if (SessionHasSection("SourceDB")) {
        result = logon->LogonFromIni(FSessionFile, "SourceDB");
      } else if (FTargetDBFactory == FSourceDBFactory && SessionHasSection("TargetDB")) {
        result = logon->LogonFromIni(FSessionFile, "TargetDB");
      } else {
        FLogger->Error("Can not logon Source DB, no cmd params, no ini values.");
        result = false;
      }
      if (!result) return false;
    }
    sourceDone = true;
    if (FTargetDBFactory && FTargetDBFactory != FSourceDBFactory) {
      TDBLogon* logon = FTargetDBFactory->GetDBLogon();
      if (byParams) {
        result = logon->LogonFromCmdLine(*FParams);
      } else if (SessionHasSection("TargetDB")) {
        result = logon->LogonFromIni(FSessionFile, "TargetDB");
      } else {
        FLogger->Error("Can not logon Target DB, no cmd params, no ini values.");
        result = false;
      }
    }
  } catch (const std::exception& e) {
    // The result reached before the failure stands: a failed target logon
    // leaves a successful source logon in place.
    FLogger->Error(e.what());
    return sourceDone && result;
  }
  return result;
}

int TDBConvertCmdLineProcessor::RunWorkspace() {
  if (const std::string problem = FileProblem("workspace", FWorkspaceFile); !problem.empty()) {
    FLogger->Error(problem);
    return ceFileFailed;
  }
  FLogger->Info(FWorkspaceFile);
  // Lines end at LF, CR LF or CR, so a workspace written on either system
  // names the same files.
  TStringList lines;
  if (FWorkspaceRead)
    lines = FWorkspaceLines;
  else
    lines.LoadFromFile(FWorkspaceFile);
  int result = ceSuccess;
  for (const auto& line : lines) {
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
    // A FIFO or a device is never read (nor waited on); a missing file fails as it opens.
    if (const std::string kind = NonRegularFileKind(FSqlFile, true); !kind.empty())
      throw Exception("sql file: " + FSqlFile + " is " + kind + ", not a regular file.");
    TStringList lines;
    lines.LoadFromFile(FSqlFile);
    const std::string text = lines.Text();
    // The name and size go to the log file; the text, which may hold
    // passwords, only to the debug level, masked.
    FLogger->Info("sql file: " + FSqlFile + ", " + IntToStr(FileSize(FSqlFile)) + " bytes");
    FLogger->Debug(TUniSqlExecutor::MaskPasswordLiterals(text));
    executor->Execute(text);
  } catch (const std::exception& e) {
    FLogger->Error(std::string("exception: ") + e.what());
    result = ceFileFailed;
  }
  executor.reset();
  FLogger->Info("end execute sql.");
  return result;
}
