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
  // A side's command-line logon parameters with the password shown as six
  // asterisks; empty without one.
  std::string GetSourceLogonParams() const;
  std::string GetTargetLogonParams() const;

  // Masks the first password="..." value of a parameter text as six asterisks.
  static std::string MaskPassword(const std::string& params);
};
