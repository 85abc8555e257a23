#pragma once
// The outputer of unattended runs: errors, warnings and each item's summary
// go to the run's log file.
#include "engine/UConvertOutputer.h"

class TLogConvertOutputer : public TConvertOutputer {
public:
  // The error text.
  void OutputError(TConvertStatus* sender) override;
  // The warning text.
  void OutputMessage(TConvertStatus* sender) override;
  void OutputStart(TConvertStatus*) override {}
  // Reader and writer descriptions (when both are set), then
  // "<done> records    Elapsed: hh:mm:ss" and, after errors,
  // ".  <n> rows can not convert.".
  void OutputEnd(TConvertStatus* sender) override;
  void OutputProgress(TConvertStatus*) override {}
};
