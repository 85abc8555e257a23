#pragma once
// Batch options that also store the logon of the database sides in the
// session file ("SourceDB", "TargetDB"), from which the command line logs on.
#include <string>

#include "engine/UBatchOptions.h"

class TDBLogonOption;

class TLogonBatchOptions : public TBatchOptions {
public:
  // The logon options of the sides (not owned; either may be null).
  TDBLogonOption* SourceLogonOption = nullptr;
  TDBLogonOption* TargetLogonOption = nullptr;

  // The sides' own validation first, then the file names.
  bool Validate() override;
  // The logon sections into the session file, then the batch file, each
  // written as a session is saved: whole (a temporary file renamed into
  // place) or not at all, the previous file kept as "<name>.bak" (but for
  // a session file whose backup Session keeps, and for the session file
  // that holds what Session's save has just written: that backup stays and
  // the previous file goes; Session then knows what its file holds). Nothing
  // is written unless every check passes (CheckFiles), a session file that
  // is no session file (SessionFileIsOther) only with
  // ReplaceOtherSessionFile (it then holds the logon sections alone), a
  // backup no save of Session made (SessionBackupReplacesOther) only with
  // ReplaceSessionBackup, and an existing batch file only with
  // ReplaceBatchFile; otherwise EFCreateError names the file.
  void CreateBatchFile() override;

  // Raises EFCreateError naming the file when one of the files may not be
  // written or read: the batch file, the session file and the log must be
  // three files (by device and inode); none is read or written through a
  // symbolic link at its name, nor when it is anything but a regular file;
  // the batch file and the session file must be files a new one can
  // replace (not another user's in a folder with the sticky bit, root
  // included where the folder is open to everyone), with a place for their
  // backup; the log may not be another user's file there either.
  void CheckFiles() const;
  // Whether the session file exists and holds no session (a workbook, a
  // text): the user is asked before it is replaced.
  bool SessionFileIsOther() const;
  bool ReplaceOtherSessionFile = false;
  // Whether writing the logon into the session file would keep the file as
  // "<session>.bak" in place of a backup that stands there and that no save
  // of the window's Session made (the user's, another program's; any, when
  // the dialog was opened for no session): the user is asked before it is
  // replaced. The session the window has just saved, written again, makes
  // no backup and so replaces none.
  bool SessionBackupReplacesOther() const;
  bool ReplaceSessionBackup = false;
  // Whether the batch file exists: the user is asked before it is replaced.
  bool BatchFileExists() const;
  bool ReplaceBatchFile = false;

  // The database type of a side; empty without one.
  std::string GetSourceDBType() const;
  std::string GetTargetDBType() const;
  // A side's logon parameters as the session file will hold them: the
  // password shown as six asterisks when it is written there, left out when
  // it is not (no password, or one the logon does not save); empty without
  // a side.
  std::string GetSourceLogonParams() const;
  std::string GetTargetLogonParams() const;

  // The database the batch file's run works in: the "SourceSchema" (old key
  // "Schema") of the session file's "Unload" section, else the source
  // logon's database; empty when neither names one. fromSession tells which.
  std::string GetRunDatabase(bool* fromSession = nullptr) const;

  // True when a side's logon has a password that the session file will not
  // hold (its logon does not save it): the batch file's run then logs on
  // without a password. The database's and the SSH tunnel's count alike;
  // DatabasePasswordLeftOut and SshPasswordLeftOut tell which.
  bool PasswordLeftOut() const { return DatabasePasswordLeftOut() || SshPasswordLeftOut(); }
  bool DatabasePasswordLeftOut() const;
  bool SshPasswordLeftOut() const;
  // Writes the sides' passwords (the database's and the SSH tunnel's) into
  // the session file (enciphered, the file readable by its owner alone)
  // although their logons do not save them: the user chose so for this batch
  // file.
  bool SavePasswords = false;

  // Masks the first password="..." value of a parameter text as six asterisks.
  static std::string MaskPassword(const std::string& params);
  // Leaves the first password="..." parameter out of a parameter text.
  static std::string DropPassword(const std::string& params);
};
