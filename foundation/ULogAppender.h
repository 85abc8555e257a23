#pragma once
// Log levels and the abstract appender.
#include <string>

#include "platform/rtl/SysUtils.h"

// Ordered: an appender takes the lines at or above its own level.
enum TLogLevel { llDebug = 0, llInfo = 1, llWarn = 2, llError = 3, llFatal = 4 };

// A sink of formatted log lines ("[error]" TAB message). The logger does not
// own its appenders; an appender detaches itself from every logger when it is
// destroyed, so a freed appender is never reached by a later log call.
class TLogAppender : public TObject {
public:
  TLogAppender() = default;
  ~TLogAppender() override;
  TLogAppender(const TLogAppender&) = delete;
  TLogAppender& operator=(const TLogAppender&) = delete;

  virtual void Append(const std::string& line) = 0;

  TLogLevel Level() const { return FLevel; }
  void SetLevel(TLogLevel level) { FLevel = level; }
  void SetLevelDebug() { FLevel = llDebug; }
  void SetLevelInfo() { FLevel = llInfo; }
  void SetLevelError() { FLevel = llError; }

private:
  TLogLevel FLevel = llDebug;
};
