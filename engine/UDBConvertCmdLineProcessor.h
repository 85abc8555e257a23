#pragma once
// The command-line run of a database export program: logs on (from the logon
// parameters, else from the session file's "SourceDB" / "TargetDB" sections),
// then runs a workspace of session files, one session file, or an SQL script.
#include <string>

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
  int Process() override;
  // A log file that is the session file's target ("DestFile"), or the target
  // of a session of the workspace, is refused before it is opened.
  std::string CheckFilesBeforeRun() override;
  bool Logon();
  int RunWorkspace();
  int RunSession();
  int RunSqlFile();
  // True when the session file names a file with the section (any letter case).
  bool SessionHasSection(const std::string& section) const;

  // The workspace's lines once read (the checks before the run read them).
  TStringList FWorkspaceLines;
  bool FWorkspaceRead = false;
  std::string FWorkspaceFile;
  std::string FSessionFile;
  std::string FSqlFile;
  std::string FSqlKind;  // "source", "dest" or "check"
  TDBObjectFactory* FSourceDBFactory = nullptr;
  TDBObjectFactory* FTargetDBFactory = nullptr;
  TDBConvertObjectFactory* FSourceConvertFactory = nullptr;
  TDBConvertObjectFactory* FTargetConvertFactory = nullptr;
};
