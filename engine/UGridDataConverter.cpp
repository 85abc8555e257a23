#include "engine/UGridDataConverter.h"

#include <cerrno>

#include "engine/UBadFileCreator.h"
#include "engine/UConvertItem.h"
#include "engine/UDestOptions.h"
#include "engine/UFileWriter.h"
#include "engine/USourceOptions.h"
#include "foundation/UDataReader.h"
#include "foundation/UDataWriter.h"
#include "foundation/ULog.h"
#include "foundation/UStringUtil.h"
#include "platform/db/ServerWait.h"
#include "platform/rtl/CompanionFiles.h"
#include "platform/rtl/StopSignals.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Utf.h"

namespace {
void Step(const std::string& text) { TLog::Global()->Debug(text); }

// What became of a stopped run's rows and target.
std::string TargetKeptTail(int discardedRows) {
  return (discardedRows > 0 ? DiscardedRowsText(discardedRows) + " and the target" : std::string("the target")) +
         " was left as it was.";
}
}  // namespace

const char* const kStoppedTargetKept = "Stopped: the target was left as it was.";

std::string StoppedTargetKeptText(int discardedRows) {
  return discardedRows <= 0 ? kStoppedTargetKept : "Stopped: " + TargetKeptTail(discardedRows);
}

std::string DiscardedRowsText(int rows) {
  return rows == 1 ? std::string("the 1 row read was discarded")
                   : "the " + std::to_string(rows) + " rows read were discarded";
}

void TGridDataConverter::Init() {
  // Nothing of an earlier item is kept: Finish must not touch its reader.
  FTargetFailed = false;
  FLastDiscardedRows = 0;
  FDataReader = nullptr;
  FDataWriter = nullptr;
  FBadFileCreator = nullptr;
  if (!FItem) throw Exception("TGridDataConverter.Init: no convert item");
  Step("TGridDataConverter.Init ConvertItem.Prepare");
  FItem->OnCheckTarget = [this](TDataWriter& writer) { CheckTarget(writer); };
  FItem->Prepare();
  // A Stop while the source's sample was read (its failure is no reason to
  // stop the preparation): the statement is not sent.
  if (FStopped) throw Exception("Stopped before the statement was sent");
  // Columns numbered otherwise than named: the names were taken, and the log says so.
  if (const std::string& told = FItem->FSourceOptions->ColumnsDisagreement(); !told.empty()) {
    FStatus->FMessage = told;
    FStatus->FireWarning();
  }
  Step("TGridDataConverter.Init DataReader");
  FDataReader = FItem->GetDataReader();
  Step("TGridDataConverter.Init DataWriter");
  FDataWriter = FItem->GetDataWriter();
  Step("TGridDataConverter.Init BadFileCreator");
  FBadFileCreator = FItem->GetBadFileCreator();
  FErrorsToAllow = FItem->GetErrorsToAllow();
  FStatus->FReaderDescription = FDataReader->GetDescription();
  FStatus->FWriterDescription = FDataWriter->GetDescription();
  Step("TGridDataConverter.SetupNeedDebugOnRecordLevel: -1");
  Step("TGridDataConverter.Init DataReader.Open");
  FDataReader->Open();
  Step("TGridDataConverter.Init ConvertItem.DoAfterDataReaderOpen");
  FItem->DoAfterDataReaderOpen();
  Step("TGridDataConverter.Init BadFileCreator.StartCreate");
  FBadFileCreator->StartCreate();
  FFieldCount = FDataReader->GetFieldCount();
}

void TGridDataConverter::CheckTarget(TDataWriter& writer) {
  FStatus->FTargetRead = writer.TargetToRead();
  if (FStatus->FTargetRead.empty()) {
    writer.CheckTarget();
    return;
  }
  struct TRead {
    TGridDataConverter& Owner;
    ~TRead() {
      Owner.FStatus->FTargetRead.clear();
      Owner.FTargetChecked = nullptr;
    }
  } read{*this};
  FStatus->FireReadTarget();
  // A workbook of a million rows takes seconds to read: a window goes on
  // painting meanwhile (the read touches nothing of it), and Stop answers:
  // it gives the read up.
  FTargetChecked = &writer;
  try {
    RunServerWait([&writer] { writer.CheckTarget(); });
  } catch (const std::exception&) {
    if (!FStopped) throw;
  }
  if (FStopped) {
    // What was read goes unused; a large workbook takes a while to free too.
    RunServerWait([&writer] { writer.ReleaseCheckedTarget(); });
    throw Exception("Stopped before the statement was sent");
  }
}

void TGridDataConverter::StartConvert() {
  TIterativeConverter::StartConvert();
  try {
    TDestOptions* dest = FItem->GetDestOptions();
    if (!dest->FSharedTarget || dest->FFirstItem) {
      FSharedWriter = nullptr;
      FSharedRows = 0;
      Step("TGridDataConverter.StartConvert DataWriter.BeforeWork");
      FDataWriter->BeforeWork();
      if (dest->FSharedTarget) FSharedWriter = FDataWriter;
    } else if (FSharedWriter != FDataWriter) {
      // The first item never opened the target: nothing can be appended.
      throw Exception("The shared target was not opened by its first item.");
    }
    FWorkOpen = true;
    Step("TGridDataConverter.StartConvert DataReader.GotoIndex");
    // The reader is moved whatever its total says (unknown, or counted before
    // rows were added): a rows window reaches its first row only so.
    FDataReader->GotoIndex(1);
    Step("TGridDataConverter.StartConvert Done");
  } catch (const Exception& e) {
    // The executor reports the failure of the item, once.
    throw Exception(e.Message());
  }
}

// A run stopped by a signal completes no target: each writer abandons its
// work, as it does when Stop is clicked.
void TGridDataConverter::AbandonTargets() {
  FWorkOpen = false;
  FTargetKept = true;
  for (TDataWriter* writer : {FSharedWriter != FDataWriter ? FSharedWriter : nullptr, FDataWriter}) {
    if (!writer) continue;
    try {
      FTargetKept = writer->AbandonWork() && FTargetKept;
    } catch (const std::exception&) {
      FTargetKept = false;
    }
  }
  FSharedWriter = nullptr;
  if (FTargetKept) DiscardRows(true);
}

void TGridDataConverter::DiscardRows(bool currentItem) {
  FLastDiscardedRows = FSharedRows;
  FDiscardedRows += FSharedRows;
  FSharedRows = 0;
  if (!currentItem) return;
  FLastDiscardedRows += FStatus->FDoneRows;
  FStatus->FDoneRows = 0;
}

int TGridDataConverter::TakeDiscardedRows() {
  const int rows = FDiscardedRows;
  FDiscardedRows = 0;
  return rows;
}

void TGridDataConverter::EndConvert() {
  if (StopSignal() != 0 && FWorkOpen) {
    AbandonTargets();
    ++FStatus->FErrorCount;
    ReportStepError(Exception(StoppedText()));
    return;
  }
  FWorkOpen = false;
  bool completed = true;
  TDestOptions* dest = FItem->GetDestOptions();
  const bool endsTarget = !dest->FSharedTarget || dest->FLastItem;
  try {
    if (FStopped) {
      // A stopped run is not presented as done: the previous target stays,
      // a target shared with the items before this one included.
      FSharedWriter = nullptr;
      Step("TGridDataConverter.EndConvert DataWriter.AbandonWork");
      if (FDataWriter->AbandonWork()) {
        DiscardRows(true);
        FStatus->FMessage = StoppedTargetKeptText(FLastDiscardedRows);
        FStatus->FireWarning();
      }
    } else if (endsTarget) {
      FSharedWriter = nullptr;
      Step("TGridDataConverter.EndConvert DataWriter.AfterWork");
      CompleteTarget(FDataWriter);
      ReportNotices(FDataWriter);
    }
    Step("TGridDataConverter.EndConvert Done");
  } catch (const Exception& e) {
    // The target was not completed: the item must not end as a success. A
    // file target is written whole or not at all, so its rows were not written.
    ++FStatus->FErrorCount;
    if (dynamic_cast<TFileWriter*>(FDataWriter)) DiscardRows(true);
    ReportStepError(e);
    completed = false;
  }
  // The rows this item added to a target that later items go on with.
  if (completed && !FStopped && !endsTarget) FSharedRows += FStatus->FDoneRows;
  ReportTextLosses();
  // The refused rows are named whether or not the target was completed.
  FinishBadFile();
  if (completed) TIterativeConverter::EndConvert();
}

// The item's rejected rows end: the file is named once it holds them on
// disk, and rows that could not be saved are told in one line with the file
// and the reason (they were counted as errors, so the item is no success).
void TGridDataConverter::FinishBadFile() {
  if (!FBadFileCreator || !FBadFileCreator->Finish()) return;
  if (FBadFileCreator->GetRowWritten())
    ReportStepError(Exception("Please see the Bad File: " + FBadFileCreator->GetFileName() + "."));
  if (FBadFileCreator->GetUnsavedRows() > 0) ReportStepError(Exception(FBadFileCreator->UnsavedRowsText()));
}

// What a completed target lost beside the rows written goes to the log.
void TGridDataConverter::ReportNotices(TDataWriter* writer) {
  for (const std::string& line : writer->TakeNotices()) {
    FStatus->FMessage = line;
    FStatus->FireWarning();
  }
}

// Text that the target's encoding could not hold is never lost silently:
// each column that lost characters is named with its count, and the item
// does not end as a success. What a stopped run dropped is not reported.
void TGridDataConverter::ReportTextLosses() {
  std::vector<std::string> lines;
  try {
    lines = FDataWriter->TakeTextLosses();
  } catch (const std::exception& e) {
    lines = {e.what()};
  }
  // Values the source's text did not name alone (a TIMESTAMP of an hour the
  // session's zone repeats) are told the same way.
  if (FDataReader)
    for (std::string& line : FDataReader->TakeValueLosses()) lines.push_back(std::move(line));
  if (FStopped) return;
  for (const std::string& line : lines) {
    ++FStatus->FTextLosses;
    FStatus->FErrorText = line;
    FStatus->FireError();
    TLog::Global()->Error(line);
  }
}

void TGridDataConverter::CloseSharedTarget(bool stopped) {
  TDataWriter* writer = FSharedWriter;
  FSharedWriter = nullptr;
  if (!writer) return;
  if (stopped || StopSignal() != 0) {
    Step("TGridDataConverter.CloseSharedTarget DataWriter.AbandonWork");
    FTargetKept = writer->AbandonWork();
    if (FTargetKept) {
      // The items that wrote into it have ended and were counted.
      DiscardRows(false);
      FStatus->FMessage = StoppedTargetKeptText(FLastDiscardedRows);
      FStatus->FireWarning();
    }
    // A signal that stopped the shared target before it was written fails the run.
    if (StopSignal() != 0) TLog::Global()->Error(StoppedText());
    return;
  }
  Step("TGridDataConverter.CloseSharedTarget DataWriter.AfterWork");
  try {
    CompleteTarget(writer);
    ReportNotices(writer);
  } catch (...) {
    // A file that was not completed holds none of the rows its items counted.
    if (dynamic_cast<TFileWriter*>(writer)) DiscardRows(false);
    throw;
  }
}

bool TGridDataConverter::DropSharedTarget() {
  TDataWriter* writer = FSharedWriter;
  FSharedWriter = nullptr;
  FWorkOpen = false;
  if (!writer) return true;
  Step("TGridDataConverter.DropSharedTarget DataWriter.AbandonWork");
  bool kept = false;
  try {
    kept = writer->AbandonWork();
  } catch (const std::exception& e) {
    Step(std::string("TGridDataConverter.DropSharedTarget DataWriter.AbandonWork: ") + e.what());
  }
  if (kept) DiscardRows(false);
  return kept;
}

void TGridDataConverter::CompleteTarget(TDataWriter* writer) {
  if (!dynamic_cast<TFileWriter*>(writer)) {
    writer->AfterWork();
    return;
  }
  // Writing a workbook can take seconds: a window goes on painting meanwhile
  // (the write touches nothing of it), and a Stop no longer changes anything.
  FSaving = true;
  struct TSaved {
    bool& Saving;
    ~TSaved() { Saving = false; }
  } saved{FSaving};
  FStatus->FireSave();
  RunServerWait([writer] { writer->AfterWork(); });
}

void TGridDataConverter::Finish() {
  if (FItem) FItem->OnCheckTarget = nullptr;
  // A signal that broke off the item, a Stop that failed its start (the
  // statement ended on the server), or a target that could not be written:
  // the work it opened is abandoned (a temporary file goes at once).
  if ((StopSignal() != 0 || FStopped || FTargetFailed) && FWorkOpen) AbandonTargets();
  // An item that failed before its end (its statement failed on the server,
  // its connection broke) completes no file of its own: the temporary file
  // goes now, not when the writer is next used or freed. A target shared
  // with later items stays open for them.
  if (FWorkOpen && FDataWriter != FSharedWriter && dynamic_cast<TFileWriter*>(FDataWriter)) {
    FWorkOpen = false;
    try {
      FDataWriter->AbandonWork();
    } catch (const std::exception& e) {
      Step(std::string("TGridDataConverter.Finish DataWriter.AbandonWork: ") + e.what());
    }
  }
  // An item that failed before its writer began lets go of what the check read.
  if (TDataWriter* writer = FItem ? FItem->GetDataWriter() : nullptr) writer->ReleaseCheckedTarget();
  FinishBadFile();
  if (FDataReader) FDataReader->Close();
}

void TGridDataConverter::Stop() {
  if (FSaving) return;
  TIterativeConverter::Stop();
  if (FTargetChecked) FTargetChecked->CancelCheck();
  if (FItem) FItem->CancelSourceRead();
}

std::string TGridDataConverter::StoppedText() const {
  if (!FTargetKept) return "Stopped by " + StopSignalName() + ".";
  return "Stopped by " + StopSignalName() + ": " + TargetKeptTail(FLastDiscardedRows);
}

bool TGridDataConverter::HasNext() { return FDataReader->HasNext(); }
void TGridDataConverter::Next() { FDataReader->Next(); }
bool TGridDataConverter::IsTotalUnknown() { return FDataReader->IsRecordCountUnknown(); }
int TGridDataConverter::GetRecordIndex() { return FDataReader->GetRecordIndex(); }

void TGridDataConverter::CalcTotalRows() {
  // A count that could not be taken stays unknown rather than becoming a total.
  FStatus->FTotalRows = FDataReader->IsRecordCountUnknown() ? -1 : FDataReader->GetRecordCount();
  Step("CalcTotalRows: " + std::to_string(FStatus->FTotalRows));
}

void TGridDataConverter::ConvertOneRecord() {
  FDataWriter->BeginRecord();
  if (FDataWriter->TakesValueViews()) {
    ConvertOneRecordByViews();
    return;
  }
  for (int i = 0; i < FFieldCount; ++i) {
    const std::string* value = nullptr;
    bool isNull = false;
    try {
      isNull = FDataReader->IsFieldNull(i);
      value = &FDataReader->FilteredValue(i);
    } catch (const ECompanionFileError& e) {
      RaiseTargetError(e);
    } catch (const Exception& e) {
      Step("TGridDataConverter.ConvertOneRecord DataReader.FilteredValue(" + std::to_string(i) + ")");
      HandleReadError(e);
      return;
    }
    try {
      if (isNull)
        FDataWriter->SetNullValue(i);
      else
        FDataWriter->SetValue(i, *value);
    } catch (const EInOutError& e) {
      RaiseTargetError(e);
    } catch (const EWriteError& e) {
      RaiseTargetError(e);
    } catch (const Exception& e) {
      Step("TGridDataConverter.ConvertOneRecord DataWriter.SetValue(" + std::to_string(i) + ")");
      HandleSetValueError(i, *value, e);
      return;
    }
  }
  WriteRecord();
}

// The same steps as above, each value passed as a view of the reader's bytes.
void TGridDataConverter::ConvertOneRecordByViews() {
  for (int i = 0; i < FFieldCount; ++i) {
    std::string_view value;
    bool isNull = false;
    try {
      isNull = FDataReader->IsFieldNull(i);
      value = FDataReader->FilteredView(i);
    } catch (const ECompanionFileError& e) {
      RaiseTargetError(e);
    } catch (const Exception& e) {
      Step("TGridDataConverter.ConvertOneRecord DataReader.FilteredValue(" + std::to_string(i) + ")");
      HandleReadError(e);
      return;
    }
    try {
      if (isNull)
        FDataWriter->SetNullValue(i);
      else
        FDataWriter->SetValueView(i, value);
    } catch (const EInOutError& e) {
      RaiseTargetError(e);
    } catch (const EWriteError& e) {
      RaiseTargetError(e);
    } catch (const Exception& e) {
      Step("TGridDataConverter.ConvertOneRecord DataWriter.SetValue(" + std::to_string(i) + ")");
      HandleSetValueError(i, std::string(value), e);
      return;
    }
  }
  WriteRecord();
}

void TGridDataConverter::WriteRecord() {
  try {
    FDataWriter->Write();
  } catch (const EInOutError& e) {
    RaiseTargetError(e);
  } catch (const EWriteError& e) {
    RaiseTargetError(e);
  } catch (const Exception& e) {
    const int errors = FStatus->FErrorCount;
    if (errors < 20)
      Step("TGridDataConverter.ConvertOneRecord DataWriter.Write " + FDataReader->GetPositionText() + ": " +
           e.Message());
    else if (errors == 20)
      Step("TGridDataConverter.ConvertOneRecord DataWriter.Write Error Count>20");
    HandleWriteError(e);
  }
}

void TGridDataConverter::RaiseTargetError(const Exception& e) {
  FTargetFailed = true;
  Step("TGridDataConverter.ConvertOneRecord target write failed: " + e.Message());
  std::string message = e.Message();
  auto* file = dynamic_cast<TFileWriter*>(FDataWriter);
  if (file && message.find(file->GetFileName()) == std::string::npos)
    message = "Cannot write file \"" + file->GetFileName() + "\". " + message;
  else if (!file)
    message = FDataWriter->GetDescription() + ": " + message;
  auto* io = dynamic_cast<const EInOutError*>(&e);
  throw EInOutError(message, io ? io->ErrorCode : EIO);
}

void TGridDataConverter::HandleReadError(const Exception& e) {
  ++FStatus->FErrorCount;
  ReportRecordError("Read Data Error, at: " + FDataReader->GetPositionText(), e);
}

void TGridDataConverter::HandleSetValueError(int index, const std::string& value, const Exception& e) {
  ++FStatus->FErrorCount;
  const std::string text = "Set Value Error, at " + FDataReader->GetPositionText() + ", Col: " + std::to_string(index) +
                           " [" + FDataReader->GetFieldName(index) + "]" + ", Value: " + LogValueText(value);
  FBadFileCreator->WriteBadRow();
  ReportRecordError(text, e);
}

void TGridDataConverter::HandleWriteError(const Exception& e) {
  ++FStatus->FErrorCount;
  std::string text = "Write Data Error, at: " + FDataReader->GetPositionText() + "\r\n";
  for (int i = 0; i < FFieldCount; ++i) {
    const std::string v = Trim(FDataReader->GetFieldValue(i));
    text += "Col: " + std::to_string(i) + "  Value: " + LogValueText(v) +
            "  Length: " + std::to_string(Utf8CharCount(v)) + "\r\n";
  }
  FBadFileCreator->WriteBadRow();
  ReportRecordError(text, e);
}
