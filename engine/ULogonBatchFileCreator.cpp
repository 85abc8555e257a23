/*
 * Hands the creator's two logon options, unowned and possibly null, to each batch options it
 * creates.
 */
#include "engine/ULogonBatchFileCreator.h"

#include "engine/ULogonBatchOptions.h"

std::unique_ptr<TBatchOptions> TLogonBatchFileCreator::CreateBatchOptions() {
  auto options = std::make_unique<TLogonBatchOptions>();
  options->SourceLogonOption = FSourceLogonOption;
  options->TargetLogonOption = FTargetLogonOption;
  return options;
}
