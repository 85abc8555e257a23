#pragma once
// The options of a batch file that reruns a saved session unattended: a shell
// script holding one command line, the program with the session and the log
// file.
#include <string>

#include "platform/rtl/SysUtils.h"

class TTaskSession;

class TBatchOptions : public TObject {
public:
  // The extension of batch files.
  static constexpr const char* BatchFileExt = ".sh";

  std::string Kind = "session";
  std::string SessionFile;
  std::string LogFile;
  std::string BatchFile;
  // The message of the last failed validation.
  std::string ErrorText;
  // The program the batch file starts; empty means this program.
  std::string ExeName;
  // The session just saved from a window, when the dialog was opened for it
  // (not owned; null otherwise): writing its own file keeps the backup it
  // keeps (TTaskSession::KeepsBackupOf) and tells it what the file holds.
  TTaskSession* Session = nullptr;

  // The first missing name decides: session file, log file, batch file. A
  // name holding a line break is refused too (no shell line could carry it).
  virtual bool Validate();
  virtual void CreateBatchFile() = 0;

  // ExeName, or the full path of this program's executable.
  std::string GetExeName() const;
  // The command line: the quoted executable, two blanks, kind="<session>",
  // one blank, logfile="<log>". Inside the double quotes "\", "$", "`" and
  // "\"" are escaped for the shell. Raises when a name holds a line break.
  std::string GetCommandLine() const;
  // "#!/bin/sh", LF, the command line, LF: what the batch file holds.
  std::string GetBatchText() const;

  // The text quoted for a POSIX shell's double quotes.
  static std::string ShellQuote(const std::string& text);
};
