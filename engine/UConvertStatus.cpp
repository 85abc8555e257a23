/*
 * Carries out a status's run: StartRun clears the per-run counters and texts and takes the start
 * tick before raising OnStart, EndRun takes the end tick, and each Fire method raises its event
 * only when a handler is set.
 */
#include "engine/UConvertStatus.h"

#include "foundation/UProgressMonitor.h"

void TConvertStatus::Fire(const TConvertStatusEvent& event) {
  if (event) event(this);
}

void TConvertStatus::StartRun() {
  FDoneRows = 0;
  FErrorCount = 0;
  FTextLosses = 0;
  FMessage.clear();
  FErrorText.clear();
  FStartTick = GetTickCountMs();
  Fire(OnStart);
}

void TConvertStatus::EndRun() {
  FEndTick = GetTickCountMs();
  Fire(OnEnd);
}

void TConvertStatus::FireError() { Fire(OnError); }
void TConvertStatus::FireWarning() { Fire(OnWarning); }
void TConvertStatus::FireProgress() { Fire(OnProgress); }
void TConvertStatus::FireSave() { Fire(OnSave); }
void TConvertStatus::FireReadTarget() { Fire(OnReadTarget); }

void TConvertStatus::FixTotalRows() {
  // A run with errors keeps the announced total; with no errors, a total of 100 and 98 done rows
  // make the total 98.
  if (FDoneRows != FTotalRows && FErrorCount == 0) FTotalRows = FDoneRows;
}

double TConvertStatus::GetElapsedTime() const { return GetTickCountMs() - FStartTick; }
