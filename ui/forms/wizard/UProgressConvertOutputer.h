#pragma once
// The outputers of the run page:
//   TProgressConvertOutputer  a run's status in the page's progress bar and
//                             labels; every text of the run in the output memo
//                             (and the run's log file, when one is set)
//   TGridBatchOutputer        the result of each item in a grid of items,
//                             the status cell coloured by its word
//   TProgressBatchOutputer    the items of a many-item run in a second bar
#include <functional>
#include <memory>
#include <string>

#include "engine/UBatchOutputer.h"
#include "engine/UConvertOutputer.h"
#include "ui/forms/wizard/UGUIProgressMonitor.h"

class QPlainTextEdit;
class TGrid;
class TItemMapColumnConfig;

// The notice while a file target is saved after its last row.
extern const char* const kSavingNotice;
// The notice while an existing target is read before the rows start:
// "Reading the target "<file name>"...".
std::string ReadingTargetNotice(const std::string& fileName);

class TProgressConvertOutputer : public TConvertOutputer {
public:
  TProgressConvertOutputer();
  ~TProgressConvertOutputer() override;
  void Bind(QProgressBar* bar, QLabel* status, QLabel* message, QLabel* percent, QPlainTextEdit* memo);
  // Empties the memo and the progress; the time counts from now.
  void Reset() override;
  // A line of the memo, then the log file's line.
  void Output(const std::string& text) override;
  void OutputError(TConvertStatus* sender) override;
  void OutputMessage(TConvertStatus* sender) override;
  void OutputStart(TConvertStatus* sender) override;
  void OutputEnd(TConvertStatus* sender) override;
  void OutputProgress(TConvertStatus* sender) override;
  // The exact counts, and the notice that the file is being saved and the
  // run can no longer be stopped (until the item ends).
  void OutputSave(TConvertStatus* sender) override;
  // The bar turns busy and the notice says which target is read, until the
  // item's rows start or it breaks off.
  void OutputReadTarget(TConvertStatus* sender) override;
  // The item's clock stops and the bar stands where it broke off; the status
  // reads "<reason> after <n> records,    Elapsed: <time>." and a failure
  // adds the notice "Error, please see log.".
  void OutputBreak(const std::string& reason, int doneRows) override;
  TGUIProgressMonitor* Monitor() const { return FMonitor.get(); }
  // True from OutputSave to the item's end (OutputEnd, the next item's
  // OutputStart, or EndSaving when the saving failed).
  bool IsSaving() const { return FSaving; }
  // The saving is over: its notice goes.
  void EndSaving();
  // Told when the saving begins (true) and when it has ended (false).
  std::function<void(bool saving)> OnSaving;

  // Rows between two displays: 1 below 100 rows (and for an unknown total),
  // the hundredth part up to 10,000 rows, 100 above.
  static int UpdateIntervalFor(int totalRows);

private:
  std::unique_ptr<TGUIProgressMonitor> FMonitor;
  QPlainTextEdit* FMemo = nullptr;
  bool FSaving = false;
  bool FReading = false;
  // The read of the target is over: its notice goes.
  void EndReading();
};

class TGridBatchOutputer : public TBatchOutputer {
public:
  // The item grid's columns: item name, status, record count, destination (-1: none).
  TGridBatchOutputer(int itemColumn, int statusColumn, int recordsColumn, int destColumn);
  void Attach(TGrid* grid);
  void SelectItem(const std::string& sourceItemName) override;
  void SetItemStatus(const std::string& status) override;
  void SetItemRecords(int count) override;
  void SetItemDest(const std::string& destName) override;
  void Clear() override;
  void StartItems(int) override {}
  void FinishItems(int) override {}
  void OutputText(const std::string&) override {}

private:
  void SetCell(int col, const std::string& text);
  TGrid* FGrid = nullptr;
  std::string FCurrentItem;
  int FCurrentRow = -1;
  int FItemColumn, FStatusColumn, FRecordsColumn, FDestColumn;
};

class TProgressBatchOutputer : public TBatchOutputer {
public:
  TProgressBatchOutputer();
  ~TProgressBatchOutputer() override;
  // The unit word is the set's item kind ("tables").
  void Bind(QProgressBar* bar, QLabel* status, QLabel* message, QLabel* percent, const std::string& unitWord);
  void SelectItem(const std::string& sourceItemName) override;
  // Every item that did not fail advances the bar.
  void SetItemStatus(const std::string& status) override;
  void SetItemRecords(int count) override;
  void SetItemDest(const std::string& destName) override;
  void Clear() override;
  void StartItems(int itemCount) override;
  // "Total Records: <n>" after the status.
  void FinishItems(int totalRecords) override;
  void OutputText(const std::string& text) override;
  TGUIProgressMonitor* Monitor() const { return FMonitor.get(); }

private:
  void UpdateProgress();
  std::unique_ptr<TGUIProgressMonitor> FMonitor;
  std::string FCurrentItem;
  std::string FCurrentDest;
  int FCurrentRecords = 0;
  int FDoneItems = 0;
  int FItemTotal = 0;
};
