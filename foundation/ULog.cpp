#include "foundation/ULog.h"

#include <map>
#include <memory>
#include <mutex>

#include "platform/rtl/StrUtils.h"

namespace {
struct TLoggerRegistry {
  std::mutex lock;
  std::map<std::string, std::unique_ptr<TLogger>> loggers;  // key: upper-case name
};

// Created on first use and never destroyed before the end of the process, so
// appenders freed during static destruction can still detach themselves.
TLoggerRegistry& Registry() {
  static TLoggerRegistry* registry = new TLoggerRegistry();
  return *registry;
}
}  // namespace

TLogger* TLog::GetLogger(const std::string& name) {
  auto& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  auto& slot = r.loggers[UpperCase(name)];
  if (!slot) slot = std::make_unique<TLogger>(name);
  return slot.get();
}

TLogger* TLog::Global() { return GetLogger("Global"); }

void TLog::DetachAppender(TLogAppender* appender) {
  auto& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  for (auto& entry : r.loggers) entry.second->RemoveAppender(appender);
}
