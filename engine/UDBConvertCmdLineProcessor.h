#pragma once
// The command-line run of a database export program: logs on (from the logon
// parameters, else from the session file's "SourceDB" / "TargetDB" sections),
// then runs a workspace of session files, one session file, or an SQL script.
#include <string>
#include <vector>

#include "engine/UCmdLineProcessor.h"

class TDBObjectFactory;
class TDBConvertObjectFactory;

class TDBConvertCmdLineProcessor : public TCmdLineProcessor {
public:
  // The database sides (not owned; the target ones may be null or the source itself).
  void SetSourceDBFactory(TDBObjectFactory* factory) { FSourceDBFactory = factory; }
  void SetTargetDBFactory(TDBObjectFactory* factory) { FTargetDBFactory = factory; }
  void SetSourceConvertFactory(TDBConvertObjectFactory* factory) { FSourceConvertFactory = factory; }
  void SetTargetConvertFactory(TDBConvertObjectFactory* factory) { FTargetConvertFactory = factory; }

protected:
  // A session or workspace that cannot be read ends the run with 2 before the
  // logon; then the logon, and the workspace, the session or the SQL file.
  int Process() override;
  // "logfile", "workspace", "session", "source_sql", "dest_sql", "sql" and the
  // logon parameters of the database sides.
  std::vector<std::string> GetParamNames() const override;
  // Also refuses an empty "session" or "workspace", a logon parameter that
  // the logon options refuse (CheckCmdLineParams), and a run that names
  // nothing to run.
  std::string CheckParams() override;
  // Before the log or any target is opened, and before the logon: the files
  // the run reads (workspace, session files, SQL file), the target of every
  // item of every session and its backup, and the log file are compared by
  // identity (device and inode: links, ".." and hard links are seen through).
  // Refused: a session file that no one encoding reads as written
  // (EncodingProblem), one with a NUL byte in a value (NulValueProblem);
  // the log as an input, a target or a backup; a target or backup as an
  // input; two tables of a tables-to-files session into one file; a target
  // name holding a NUL byte. Items into one shared file, and sessions of a
  // workspace into the same file, are no clash.
  std::string CheckFilesBeforeRun() override;
  // The message when the workspace or session file is missing, no regular
  // file or unreadable, when the workspace names no session file, and when
  // the SQL file (read here once, when it can be) holds no statement or ends
  // inside a comment; else empty.
  std::string CheckInputs();
  // Reads the workspace's lines once, blank ones left out.
  void ReadWorkspace();
  // False when a logon failed; a logon given wrongly (a port that is no
  // port) raises ELogonSettingError, which ends the run with 2.
  bool Logon();
  int RunWorkspace();
  int RunSession();
  int RunSqlFile();
  // True when the session file names a file with the section (any letter case).
  bool SessionHasSection(const std::string& section) const;

  // The workspace's session files once read (the checks before the run read them).
  TStringList FWorkspaceLines;
  bool FWorkspaceRead = false;
  std::string FWorkspaceFile;
  std::string FSessionFile;
  std::string FSqlFile;
  std::string FSqlKind;  // "source", "dest" or "check"
  // The SQL file once read (before the logon): its bytes, as the server is
  // to read them (less a UTF-8 byte-order mark); a UTF-16 file (its mark
  // says so) as text, which runs as utf8mb4 (FSqlBytes false).
  void ReadSqlFile();
  std::string FSqlText;
  bool FSqlBytes = true;
  bool FSqlRead = false;
  TDBObjectFactory* FSourceDBFactory = nullptr;
  TDBObjectFactory* FTargetDBFactory = nullptr;
  TDBConvertObjectFactory* FSourceConvertFactory = nullptr;
  TDBConvertObjectFactory* FTargetConvertFactory = nullptr;
};
