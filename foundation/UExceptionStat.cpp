/*
 * Holds an error-level memory appender attached to the global logger from Init until Done, plus a
 * settable callback that shows collected errors. One mutex guards the appender pointer; Report
 * shows the text only when errors exist and then clears it.
 */
#include "foundation/UExceptionStat.h"

#include <memory>
#include <mutex>

#include "foundation/ULog.h"

namespace {
std::mutex gLock;
std::unique_ptr<TMemoryLogAppender>& Stat() {
  // Allocated and never deleted, so the holder stays usable during static destruction.
  static auto* stat = new std::unique_ptr<TMemoryLogAppender>();
  return *stat;
}
TShowExceptionReportProc& ReportProc() {
  static auto* proc = new TShowExceptionReportProc();
  return *proc;
}
}  // namespace

void SetShowExceptionReportProc(TShowExceptionReportProc proc) { ReportProc() = std::move(proc); }

void ShowExceptionReport(const std::string& message) {
  auto proc = ReportProc();
  // A copy of the callback is called; when no callback is set, the message is dropped.
  if (proc) proc(message);
}

void TExceptionStat::Init() {
  std::lock_guard<std::mutex> guard(gLock);
  // A second Init while the appender exists does nothing.
  if (Stat()) return;
  Stat() = std::make_unique<TMemoryLogAppender>(Capacity);
  Stat()->SetLevelError();
  TLog::Global()->AddAppender(Stat().get());
}

void TExceptionStat::Done() {
  std::unique_ptr<TMemoryLogAppender> old;
  {
    std::lock_guard<std::mutex> guard(gLock);
    // The appender is moved out under the lock and destroyed only after the lock is released.
    old = std::move(Stat());
  }
  // old's destructor detaches it from every logger.
}

bool TExceptionStat::Exists() {
  std::lock_guard<std::mutex> guard(gLock);
  return Stat() != nullptr;
}

bool TExceptionStat::HasErrors() {
  std::lock_guard<std::mutex> guard(gLock);
  return Stat() && !Stat()->GetText().empty();
}

void TExceptionStat::Clear() {
  std::lock_guard<std::mutex> guard(gLock);
  if (Stat()) Stat()->Clear();
}

std::string TExceptionStat::GetText() {
  std::lock_guard<std::mutex> guard(gLock);
  return Stat() ? Stat()->GetText() : std::string();
}

void TExceptionStat::Report(const std::string& message) {
  // Nothing is shown when Init never ran or no error text was collected.
  if (!HasErrors()) return;
  ShowExceptionReport(message);
  Clear();
}
