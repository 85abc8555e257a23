#pragma once
// The process-wide registry of named loggers. Names ignore letter case; a name
// that is not yet known gets a new, empty logger. The registry lives to the end
// of the process.
#include <string>

#include "foundation/ULogger.h"

class TLog {
public:
  TLog() = delete;
  static TLogger* GetLogger(const std::string& name);
  // GetLogger("Global").
  static TLogger* Global();
  // Removes the appender from every logger (called when an appender is freed).
  static void DetachAppender(TLogAppender* appender);
};
