#pragma once
// Base of the outputers that follow the status of a converter: Connect binds
// the status's change events to the Output... operations.
#include <string>

#include "engine/UConvertStatus.h"
#include "foundation/UOutputer.h"

class TConvertOutputer : public TOutputer {
public:
  // The status followed (not owned).
  void SetStatus(TConvertStatus* status) { FStatus = status; }
  TConvertStatus* GetStatus() const { return FStatus; }
  // OnError, OnWarning, OnStart, OnEnd, OnProgress, OnSave and OnReadTarget
  // of the status call OutputError, OutputMessage, OutputStart, OutputEnd,
  // OutputProgress, OutputSave and OutputReadTarget.
  void Connect() override;

  virtual void OutputError(TConvertStatus* sender) = 0;
  virtual void OutputMessage(TConvertStatus* sender) = 0;
  virtual void OutputStart(TConvertStatus* sender) = 0;
  virtual void OutputEnd(TConvertStatus* sender) = 0;
  virtual void OutputProgress(TConvertStatus* sender) = 0;
  // The target is being completed; nothing in the base.
  virtual void OutputSave(TConvertStatus* sender) { (void)sender; }
  // The existing target (the status's FTargetRead) is read before the item's
  // rows start; nothing in the base.
  virtual void OutputReadTarget(TConvertStatus* sender) { (void)sender; }
  // An item broke off before its end (it failed, or a stop ended its
  // statement before its rows came): no OnEnd follows for it. reason is the
  // word of the output ("Convert Failed"), doneRows the rows converted until
  // then. Nothing in the base.
  virtual void OutputBreak(const std::string& reason, int doneRows) {
    (void)reason;
    (void)doneRows;
  }

protected:
  TConvertStatus* FStatus = nullptr;
};
