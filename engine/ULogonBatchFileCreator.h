#pragma once
// The batch-file creator of a database program: its batch options carry the
// logon options of the database sides, which the application sets at start-up.
#include "engine/UBatchFileCreator.h"

class TDBLogonOption;

class TLogonBatchFileCreator : public TBatchFileCreator {
public:
  // Not owned; either may be null.
  void SetSourceLogonOption(TDBLogonOption* option) { FSourceLogonOption = option; }
  void SetTargetLogonOption(TDBLogonOption* option) { FTargetLogonOption = option; }
  TDBLogonOption* GetSourceLogonOption() const { return FSourceLogonOption; }
  TDBLogonOption* GetTargetLogonOption() const { return FTargetLogonOption; }

  // A TLogonBatchOptions with the creator's logon options.
  std::unique_ptr<TBatchOptions> CreateBatchOptions() override;

private:
  TDBLogonOption* FSourceLogonOption = nullptr;
  TDBLogonOption* FTargetLogonOption = nullptr;
};
