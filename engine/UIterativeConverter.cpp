#include "engine/UIterativeConverter.h"

#include "foundation/ULog.h"
#include "platform/rtl/StopSignals.h"

namespace {
TProcessPendingMessagesProc& PendingMessagesProc() {
  static TProcessPendingMessagesProc proc;
  return proc;
}
}  // namespace

void SetProcessPendingMessagesProc(TProcessPendingMessagesProc proc) { PendingMessagesProc() = std::move(proc); }

void ProcessPendingMessages() {
  if (PendingMessagesProc()) PendingMessagesProc()();
}

TIterativeConverter::TIterativeConverter() : FStatus(std::make_unique<TConvertStatus>()) {}

TIterativeConverter::~TIterativeConverter() = default;

bool TIterativeConverter::Execute() {
  FStopped = false;
  try {
    Init();
    StartConvert();
    RunLoop();
    EndConvert();
  } catch (...) {
    Finish();
    throw;
  }
  Finish();
  return true;
}

void TIterativeConverter::StartConvert() {
  FLoggedErrorCount = 0;
  CalcTotalRows();
  FStatus->StartRun();
}

void TIterativeConverter::EndConvert() {
  // A total counted while the rows streamed that arrived after the progress
  // last looked for it: the run ends against it.
  if (FStatus->FTotalRows < 0 && !IsTotalUnknown()) CalcTotalRows();
  if (!FStopped) FStatus->FixTotalRows();
  FStatus->EndRun();
}

void TIterativeConverter::RunLoop() {
  FLoopCount = 0;
  FStep = "HasNext";
  while (HasNext() && !NeedStop()) {
    FStep = "ConvertOneRecord";
    ConvertOneRecord();
    FStep = "DoAfterConvertOneRecord";
    DoAfterConvertOneRecord();
    FStep = "Next";
    try {
      Next();
    } catch (const std::exception&) {
      if (!FStopped) throw;
      break;
    }
    ++FLoopCount;
  }
}

bool TIterativeConverter::NeedStop() {
  if (FStopped) return true;
  // A stop request of the process (SIGTERM, SIGINT) stops the run as Stop does.
  if (StopSignal() != 0) {
    FStopped = true;
    return true;
  }
  if (FErrorsToAllow > 0 && FErrorsToAllow < FStatus->FErrorCount) {
    FStatus->FMessage = "Maxinum error count (" + std::to_string(FErrorsToAllow) + ") exceeded. ";
    TLog::Global()->Info(FStatus->FMessage);
    FStatus->FireWarning();
    return true;
  }
  // The rows are read to the end of the source: a total counted before (or
  // while) they stream serves the progress only, and a source that grew since
  // loses no row.
  return false;
}

void TIterativeConverter::DoAfterConvertOneRecord() {
  const int done = GetRecordIndex() - FStatus->FErrorCount;
  FStatus->FDoneRows = done < 0 ? 0 : done;
  // A total that is counted while the rows stream joins the progress when it arrives.
  if (FStatus->FTotalRows < 0 && (FLoopCount & 1023) == 0 && !IsTotalUnknown()) CalcTotalRows();
  FStatus->FireProgress();
  ProcessPendingMessages();
}

void TIterativeConverter::ReportRecordError(const std::string& text, const Exception& e) {
  FStatus->FErrorText = text + "\r\n" + e.Message();
  FStatus->FireError();
  if (FLoggedErrorCount < 5) {
    TLog::Global()->Error(e.Message());
    ++FLoggedErrorCount;
  }
}

void TIterativeConverter::ReportStepError(const Exception& e) {
  FStatus->FErrorText = "On record index " + std::to_string(GetRecordIndex()) + ", " + e.Message();
  FStatus->FireError();
  TLog::Global()->Error(e.Message());
}
