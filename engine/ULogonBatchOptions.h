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
  // The logon sections into the session file, then the batch file.
  void CreateBatchFile() override;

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
