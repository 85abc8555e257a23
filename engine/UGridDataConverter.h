#pragma once
// The record loop of one convert item: the item's reader feeds its writer
// column by column; failed records are counted, reported and, when the
// writer refused them, appended to the rejected-rows file.
#include "engine/UIterativeConverter.h"

class TConvertItem;
class TDataReader;
class TDataWriter;
class TBadFileCreator;

class TGridDataConverter : public TIterativeConverter {
public:
  // The item prepared, reader, writer and bad file taken, the reader opened.
  void Init() override;
  // Base part, then the writer opened (unless a later item of a shared
  // target) and the reader moved to its first row.
  void StartConvert() override;
  // The writer closed (unless an earlier item of a shared target), the bad
  // file reported, then the base part. A run stopped by a signal (SIGTERM,
  // SIGINT) completes no target: the work is cancelled, the previous target
  // stays, and the item counts an error.
  void EndConvert() override;
  // Bad file finished, reader closed (after a signal, the target cancelled).
  void Finish() override;
  bool HasNext() override;
  void Next() override;
  void ConvertOneRecord() override;
  bool IsTotalUnknown() override;
  void CalcTotalRows() override;
  int GetRecordIndex() override;

  // Closes (AfterWork) a target shared by several items that is still open
  // because its last item did not end it: that item failed, or the run was
  // stopped before it. Nothing when no shared target is open.
  void CloseSharedTarget();
  bool IsSharedTargetOpen() const { return FSharedWriter != nullptr; }

  // "Stopped by <signal>: the target was left as it was."
  static std::string StoppedText();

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

  void CancelTarget();
  void HandleReadError(const Exception& e);
  void HandleSetValueError(int index, const std::string& value, const Exception& e);
  void HandleWriteError(const Exception& e);
};
