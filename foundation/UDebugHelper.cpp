#include "foundation/UDebugHelper.h"

#include <memory>

#include "foundation/ULog.h"

namespace {
struct TDebugLog {
  std::unique_ptr<TMemoryLogAppender> appender;
  TDebugLog() : appender(std::make_unique<TMemoryLogAppender>(TDebugHelper::Capacity)) {
    appender->SetLevelDebug();
    TLog::Global()->AddAppender(appender.get());
  }
};

TDebugLog& DebugLog() {
  static TDebugLog log;  // freed at the end of the process (it detaches itself)
  return log;
}

// Attached when the program starts, before anything else logs.
const bool kDebugLogAttached = (DebugLog(), true);
}  // namespace

std::string TDebugHelper::GetLog() { return DebugLog().appender->GetText(); }
void TDebugHelper::Clear() { DebugLog().appender->Clear(); }
TMemoryLogAppender* TDebugHelper::Appender() { return DebugLog().appender.get(); }
