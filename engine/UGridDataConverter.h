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

class TGridDataConverter : public TIterativeConverter {
public:
  // The item prepared, reader, writer and bad file taken, the reader opened.
  void Init() override;
  // Base part, then the writer opened (unless a later item of a shared
  // target) and the reader moved to its first row.
  void StartConvert() override;
  // The writer closed (unless an earlier item of a shared target), the
  // text its encoding could not hold and the bad file reported, then the
  // base part. A run stopped by a signal (SIGTERM,
  // SIGINT) completes no target: the writer abandons its work (AbandonWork)
  // and the item counts an error.
  void EndConvert() override;
  // Bad file finished, reader closed (after a signal that broke off the item,
  // the writer's work abandoned).
  void Finish() override;
  bool HasNext() override;
  void Next() override;
  void ConvertOneRecord() override;
  bool IsTotalUnknown() override;
  void CalcTotalRows() override;
  int GetRecordIndex() override;

  // Closes (AfterWork) a target shared by several items that is still open
  // because its last item did not end it: that item failed, or the run was
  // stopped before it. A stopped run abandons it instead (AbandonWork),
  // reporting kStoppedTargetKept when the target stayed as it was. Nothing
  // when no shared target is open.
  void CloseSharedTarget(bool stopped = false);
  bool IsSharedTargetOpen() const { return FSharedWriter != nullptr; }

  // "Stopped by <signal>: the target was left as it was." once a signal
  // stopped the run and every writer dropped what it wrote; else
  // "Stopped by <signal>."
  std::string StoppedText() const;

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

  void AbandonTargets();
  void ReportTextLosses();
  void ConvertOneRecordByViews();
  void WriteRecord();
  void HandleReadError(const Exception& e);
  void HandleSetValueError(int index, const std::string& value, const Exception& e);
  void HandleWriteError(const Exception& e);
};
