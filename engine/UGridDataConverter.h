#pragma once
// The record loop of one convert item: the item's reader feeds its writer
// column by column; failed records are counted, reported and, when the
// writer refused them, appended to the rejected-rows file.
#include "engine/UIterativeConverter.h"

class TConvertItem;
class TDataReader;
class TDataWriter;
class TBadFileCreator;

// The notice of a run stopped before its end whose writer dropped what it
// wrote (a file target); a database target keeps what it took.
extern const char* const kStoppedTargetKept;
// The same notice naming the rows that were read and dropped with the target:
// "Stopped: the <n> rows read were discarded and the target was left as it
// was." (kStoppedTargetKept when there were none).
std::string StoppedTargetKeptText(int discardedRows);
// "the <n> rows read were discarded" ("the 1 row read was discarded").
std::string DiscardedRowsText(int rows);

class TGridDataConverter : public TIterativeConverter {
public:
  // The item prepared, reader, writer and bad file taken, the reader opened
  // (not after a Stop that came while the item was prepared). An existing
  // target that the writer's check reads (a workbook the rows are added to)
  // is announced (the status's OnReadTarget) and read through RunServerWait,
  // so a window's thread paints and takes clicks meanwhile; a Stop that came
  // during the read ends the item there, before a statement is sent and with
  // the target untouched.
  void Init() override;
  // Base part, then the writer opened (unless a later item of a shared
  // target) and the reader moved to its first row.
  void StartConvert() override;
  // The writer closed (unless an earlier item of a shared target), the
  // text its encoding could not hold and the bad file reported, then the
  // base part. A run stopped by a signal (SIGTERM,
  // SIGINT) completes no target: the writer abandons its work (AbandonWork)
  // and the item counts an error. Stop abandons the target too, a target
  // shared with earlier items included. Rows that went into a target that was
  // dropped (or, for a file, not completed) are not done rows: the status's
  // FDoneRows becomes 0, and those of earlier items go to TakeDiscardedRows.
  void EndConvert() override;
  // Bad file finished, reader closed (after a signal or a Stop that broke
  // off the item, the writer's work abandoned; after a failure before the
  // item's end, that of a file target not shared with later items).
  void Finish() override;
  // The stop flag, and the item's source reader gives up what it waits for
  // (a statement running on the server ends there), as does the read of an
  // existing target. Nothing while a file target is saved (IsSaving): the run
  // completes it.
  void Stop() override;
  // True while a file target is completed after its last row (the status
  // fired OnSave); the write runs through RunServerWait, so a window's
  // thread paints and takes clicks meanwhile.
  bool IsSaving() const { return FSaving; }
  bool HasNext() override;
  void Next() override;
  void ConvertOneRecord() override;
  bool IsTotalUnknown() override;
  void CalcTotalRows() override;
  int GetRecordIndex() override;

  // Closes (AfterWork) a target shared by several items that is still open
  // because its last item did not end it (the run was stopped before it; an
  // item that failed drops the target, DropSharedTarget). A stopped run abandons it instead (AbandonWork),
  // reporting kStoppedTargetKept when the target stayed as it was. Nothing
  // when no shared target is open.
  void CloseSharedTarget(bool stopped = false);
  bool IsSharedTargetOpen() const { return FSharedWriter != nullptr; }
  // An item of a target shared by several items failed: the target is not
  // completed with what the other items wrote. The open shared target is
  // abandoned (AbandonWork) and the rows of the items that went into it are
  // discarded; true when the target was left as it was (a file target, also
  // when none was open yet), false when it keeps rows (a database table).
  bool DropSharedTarget();

  // "Stopped by <signal>: the <n> rows read were discarded and the target was
  // left as it was." (without the rows when there were none) once a signal
  // stopped the run and every writer dropped what it wrote; else
  // "Stopped by <signal>."
  std::string StoppedText() const;
  // Rows of items that ended earlier (and were counted as done) that a
  // target dropped since took with it; the count starts again at 0.
  int TakeDiscardedRows();

  void SetItem(TConvertItem* item) { FItem = item; }
  TConvertItem* GetItem() const { return FItem; }

  TConvertItem* FItem = nullptr;
  int FFieldCount = 0;
  // Taken from the item in Init (not owned).
  TDataReader* FDataReader = nullptr;
  TDataWriter* FDataWriter = nullptr;
  TBadFileCreator* FBadFileCreator = nullptr;

private:
  // The writer of the shared target between its first item's BeforeWork
  // and the AfterWork that ends it.
  TDataWriter* FSharedWriter = nullptr;

  // A writer's work begun by this item and not yet ended or abandoned.
  bool FWorkOpen = false;
  // Whether the writers that a signal made abandon their work each dropped
  // what they wrote.
  bool FTargetKept = false;

  // A write of the target failed (no space left, an I/O error): the item
  // stops at once with one message that names the target and the reason;
  // the record is not counted as a refused row, and the work is abandoned.
  [[noreturn]] void RaiseTargetError(const Exception& e);
  bool FTargetFailed = false;

  void AbandonTargets();
  // The item's target check (see Init).
  void CheckTarget(TDataWriter& writer);
  // The writer whose check reads its target on another thread meanwhile.
  TDataWriter* FTargetChecked = nullptr;
  // The writer's AfterWork; for a file target announced (FireSave) and run
  // through RunServerWait.
  void CompleteTarget(TDataWriter* writer);
  bool FSaving = false;
  // The open target was dropped: the rows of the earlier items of a shared
  // target go to the discarded rows, and with currentItem those of this item
  // are no longer done.
  void DiscardRows(bool currentItem);
  // Rows of the earlier items in the shared target that is still open.
  int FSharedRows = 0;
  // Rows of ended items that a dropped target took with it (TakeDiscardedRows).
  int FDiscardedRows = 0;
  // Rows the target dropped last took with it, for the notice.
  int FLastDiscardedRows = 0;
  void ReportTextLosses();
  void ReportNotices(TDataWriter* writer);
  // Ends the item's rejected rows and says where they are, or that they could not be saved.
  void FinishBadFile();
  void ConvertOneRecordByViews();
  void WriteRecord();
  void HandleReadError(const Exception& e);
  void HandleSetValueError(int index, const std::string& value, const Exception& e);
  void HandleWriteError(const Exception& e);
};
