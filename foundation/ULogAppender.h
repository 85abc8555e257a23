#pragma once
// Log levels and the abstract appender.
#include <string>
#include <string_view>

#include "platform/rtl/SysUtils.h"

// A text as a log line may hold it: control characters other than tab, CR and
// LF (a NUL byte of a name, an escape sequence) and DEL become "\x" and two
// hexadecimal digits, so none reaches a log file or a terminal raw.
std::string LogSafeText(std::string_view text);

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
