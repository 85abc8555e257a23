#pragma once
// The counters, timing and last texts of a run, with the change events an
// outputer follows. One status serves every item of a converter.
#include <functional>
#include <string>

class TConvertStatus;

// A change event; the status is the sender. An unset event does nothing.
using TConvertStatusEvent = std::function<void(TConvertStatus* sender)>;

class TConvertStatus {
public:
  // Done rows, error count and text losses to 0, texts emptied, start tick taken, then
  // OnStart. The total is left as it is.
  void StartRun();
  // End tick taken, then OnEnd.
  void EndRun();
  void FireError();
  void FireWarning();
  void FireProgress();
  // Every row is read and the file target is being completed (a workbook
  // written, a file put in place): from here a stop changes nothing.
  void FireSave();
  // The item reads its existing target (FTargetRead) before its rows: a
  // workbook the rows are added to. Its rows have not started yet.
  void FireReadTarget();
  // A clean run (no error) whose done rows differ from the total makes the
  // done rows the total.
  void FixTotalRows();
  // Milliseconds since StartRun.
  double GetElapsedTime() const;
  bool IsTotalUnknown() const { return FTotalRows == -1; }

  // Total rows announced by the reader; -1 when unknown.
  int FTotalRows = -1;
  int FDoneRows = 0;
  int FErrorCount = 0;
  // Columns (and other text) of the run whose characters the target's text
  // encoding could not hold: the rows were written, not completely.
  int FTextLosses = 0;
  double FStartTick = 0;
  double FEndTick = 0;
  std::string FMessage;
  std::string FErrorText;
  std::string FReaderDescription;
  std::string FWriterDescription;
  // The existing target the item reads before its rows, while it reads it;
  // empty otherwise.
  std::string FTargetRead;

  TConvertStatusEvent OnStart;
  TConvertStatusEvent OnEnd;
  TConvertStatusEvent OnError;
  TConvertStatusEvent OnWarning;
  TConvertStatusEvent OnProgress;
  TConvertStatusEvent OnSave;
  TConvertStatusEvent OnReadTarget;

private:
  void Fire(const TConvertStatusEvent& event);
};
