/*
 * Binds the seven event hooks of a followed status to this outputer's virtual Output operations,
 * so that a subclass only has to write those operations.
 */
#include "engine/UConvertOutputer.h"

#include "platform/rtl/SysUtils.h"

void TConvertOutputer::Connect() {
  // SetStatus must come first.
  if (!FStatus) throw Exception("TConvertOutputer.Connect: no status");
  // Each hook keeps a pointer to this outputer, so the outputer must outlive every call that the
  // status makes through it.
  FStatus->OnError = [this](TConvertStatus* s) { OutputError(s); };
  FStatus->OnWarning = [this](TConvertStatus* s) { OutputMessage(s); };
  FStatus->OnStart = [this](TConvertStatus* s) { OutputStart(s); };
  FStatus->OnEnd = [this](TConvertStatus* s) { OutputEnd(s); };
  FStatus->OnProgress = [this](TConvertStatus* s) { OutputProgress(s); };
  FStatus->OnSave = [this](TConvertStatus* s) { OutputSave(s); };
  FStatus->OnReadTarget = [this](TConvertStatus* s) { OutputReadTarget(s); };
}
