#pragma once
// The generic record loop: Init, StartConvert, the loop over the records,
// EndConvert and Finish, with the stop flag, the error limit and the status
// of the run. A subclass binds it to a reader and a writer.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/UConvertStatus.h"
#include "platform/rtl/SysUtils.h"

// Lets the windowed program handle its pending window messages (the Stop
// button among them) after every record. The forms library installs it; a
// command-line run has none, and then nothing happens.
using TProcessPendingMessagesProc = std::function<void()>;
void SetProcessPendingMessagesProc(TProcessPendingMessagesProc proc);
void ProcessPendingMessages();

class TIterativeConverter : public TObject {
public:
  TIterativeConverter();
  ~TIterativeConverter() override;
  TIterativeConverter(const TIterativeConverter&) = delete;
  TIterativeConverter& operator=(const TIterativeConverter&) = delete;

  // The stop flag cleared, then Init, StartConvert, the loop and EndConvert;
  // Finish on every path, an exception travelling on unchanged. True when it
  // returns. A Stop that comes while Init waits (on a statement) stops the
  // item before its first record.
  bool Execute();
  virtual void Stop() { FStopped = true; }
  bool IsStopped() const { return FStopped; }

  virtual void Init() {}
  // Logged-error count cleared, total taken, status started.
  virtual void StartConvert();
  // Takes a total that was counted meanwhile (when still unknown), fixes the
  // total of a run that was not stopped, then ends the status.
  virtual void EndConvert();
  virtual void Finish() {}
  virtual bool HasNext() = 0;
  virtual void Next() = 0;
  virtual void ConvertOneRecord() = 0;
  virtual bool IsTotalUnknown() { return FStatus->FTotalRows == -1; }
  virtual void CalcTotalRows() = 0;
  virtual int GetRecordIndex() = 0;

  TConvertStatus* GetStatus() const { return FStatus.get(); }
  int GetErrorsToAllow() const { return FErrorsToAllow; }
  int GetLoopCount() const { return FLoopCount; }
  std::string GetStep() const { return std::string(FStep); }

  bool FStopped = false;
  // Record errors after which the loop stops; 0 or less: no limit.
  int FErrorsToAllow = 0;
  std::unique_ptr<TConvertStatus> FStatus;
  // Record errors of this run that reached the error log (at most 5).
  int FLoggedErrorCount = 0;
  // Records that completed a pass of the loop in this run.
  int FLoopCount = 0;
  // The loop step last entered; kept between runs.
  std::string_view FStep;  // a step name of the loop, set once per step of every row

protected:
  // The records until the reader's end, a stop or the error limit. A read
  // that fails once the run was stopped ends the loop: the stop ended the
  // reader's statement.
  void RunLoop();
  bool NeedStop();
  void DoAfterConvertOneRecord();
  // Error text := text + CR LF + message; OnError; the first five reach the
  // error log.
  void ReportRecordError(const std::string& text, const Exception& e);
  // Error text := "On record index <n>, " + message; OnError; error log.
  void ReportStepError(const Exception& e);
};
