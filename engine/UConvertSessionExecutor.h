#pragma once
// Runs a whole convert session: item after item the session's convert item
// is configured, the record loop runs, the item is judged "Success",
// "Partly" or "Failed", and everything is reported to the outputer (and per
// item to a batch outputer when one is set).
#include <memory>
#include <string>

#include "foundation/USessionExecutor.h"
#include "platform/rtl/Classes.h"

class TConvertSession;
class TGridDataConverter;
class TConvertOutputer;
class TBatchOutputer;

class TConvertSessionExecutor : public TSessionExecutor {
public:
  TConvertSessionExecutor();
  ~TConvertSessionExecutor() override;
  TConvertSessionExecutor(const TConvertSessionExecutor&) = delete;
  TConvertSessionExecutor& operator=(const TConvertSessionExecutor&) = delete;

  // The session (not owned) must be a TConvertSession; its convert item
  // becomes the converter's item.
  void SetSession(TTaskSession* session) override;
  // Runs every item; false when a failure outside the items was caught.
  bool Execute() override;
  // Stops the running item and every item after it; outputs "Stopped" (once
  // a run).
  void Stop() override;
  // The item loop with its totals.
  virtual void Convert();

  void SetBatchOutputer(TBatchOutputer* outputer) { FBatchOutputer = outputer; }
  // The outputer's Output, and the same text as a debug line of "Global".
  void Output(const std::string& text);

  TGridDataConverter* GetConverter() const { return FConverter.get(); }
  // The labels (source descriptions) of the last run's items that ended
  // "Partly" or "Failed", and of those that ended "Success", in run order.
  // A caller that needs a result per run (an exit code) reads them.
  const TStringList& GetFailedItems() const { return FFailedItems; }
  const TStringList& GetSucceededItems() const { return FSucceededItems; }
  int GetTotalRecords() const { return FTotalRecords; }

  // Writes the session into "recent.<ext>" of the per-user folder and logs
  // the file's text at debug level, secrets masked. Done before a windowed run.
  void DumpRecentSession();

  bool FStopped = false;
  int FItemCount = 0;
  int FTotalRecords = 0;
  TConvertSession* FSession = nullptr;
  std::unique_ptr<TGridDataConverter> FConverter;
  TConvertOutputer* FConvertOutputer = nullptr;
  TBatchOutputer* FBatchOutputer = nullptr;
  TStringList FFailedItems;
  TStringList FSucceededItems;

private:
  // Refuses an item whose target file is the run's log file (the outputer's,
  // or the session's "LogFile"), or the session file itself: the export
  // would take that file's place.
  void CheckLogIsNotTarget();
  // Before a line reaches the outputer's log: a session whose one target
  // file is that log is refused, and the log is left unwritten (the message
  // goes to the outputer's other outputs and the error log only).
  void CheckLogIsNotSessionTarget();
  // The failure's lines to the outputer and the error log; the item's result
  // "Failed" unless reportStatus is false.
  void HandleItemError(const std::exception& e, const std::string& where, bool reportStatus = true);
  void ReportItemStatus(const std::string& status);
  // The item named `item` of items written into one file
  // together failed: the file is dropped (the target is left as it was), its
  // items' rows are no longer counted, and the outputer and the error log
  // are told which item failed.
  void DropSharedTarget(const std::string& word, const std::string& item);
};
