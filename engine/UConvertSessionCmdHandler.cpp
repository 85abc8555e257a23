#include "engine/UConvertSessionCmdHandler.h"

#include <memory>

#include "engine/UCmdLineProcessor.h"
#include "engine/UConvertSession.h"
#include "engine/UConvertSessionExecutor.h"
#include "engine/UConvertSessionObjectFactory.h"
#include "foundation/UConvertTypeOptions.h"
#include "foundation/ULog.h"
#include "foundation/UOutputer.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Counts the error lines of the "Global" logger while it lives: a run whose
// items all succeeded logs none (a failed item, a rejected row and a stopped
// or limited run each log at error level).
class TErrorLineCounter : public TLogAppender {
public:
  TErrorLineCounter() {
    SetLevelError();
    TLog::Global()->AddAppender(this);
  }
  void Append(const std::string&) override { ++FCount; }
  int Count() const { return FCount; }

private:
  int FCount = 0;
};

}  // namespace

int TConvertSessionCmdHandler::Run(const std::string& sessionFile, const std::string& logFile) {
  std::unique_ptr<TConvertSession> session;
  try {
    std::unique_ptr<TObject> opened(FFactory->NewSession(sessionFile));
    session.reset(CheckedCast<TConvertSession>(opened.get()));
    opened.release();
  } catch (const std::exception& e) {
    throw ESessionOpenError(e.what());
  }
  std::unique_ptr<TOutputer> outputer(FFactory->NewOutputer(sessionFile, logFile));
  std::unique_ptr<TObject> made(FFactory->NewSessionExecutor(sessionFile));
  std::unique_ptr<TConvertSessionExecutor> executor(CheckedCast<TConvertSessionExecutor>(made.get()));
  made.release();
  CurrentConvertTypeOptions = session->GetConvertTypeOptions();
  TErrorLineCounter errors;
  executor->SetSession(session.get());
  executor->SetOutputer(outputer.get());
  executor->SetCommandLineMode(true);
  const bool executed = executor->Execute();
  executor.reset();
  outputer.reset();
  CurrentConvertTypeOptions = nullptr;
  session.reset();
  if (!executed) return ceOtherFailure;
  return errors.Count() == 0 ? ceSuccess : ceFileFailed;
}
