#pragma once
// A named logger: hands each line to its appenders in the order they were added.
#include <mutex>
#include <string>
#include <vector>

#include "foundation/ULogAppender.h"

class TLogger : public TObject {
public:
  explicit TLogger(std::string name = "") : FName(std::move(name)) {}
  const std::string& Name() const { return FName; }

  // Adds the appender (not owned). Adding the same appender twice is ignored.
  void AddAppender(TLogAppender* appender);
  // Removes the appender when listed.
  void RemoveAppender(TLogAppender* appender);
  bool HasAppender(const TLogAppender* appender) const;
  int AppenderCount() const;

  // Formats the line and gives it to every appender whose level is at or below
  // the line's level. Exceptions of an appender (a log file that cannot be
  // written) reach the caller.
  void Log(TLogLevel level, const std::string& message);
  void Debug(const std::string& message) { Log(llDebug, message); }
  void Info(const std::string& message) { Log(llInfo, message); }
  void Warn(const std::string& message) { Log(llWarn, message); }
  void Error(const std::string& message) { Log(llError, message); }
  void Fatal(const std::string& message) { Log(llFatal, message); }

  // Level tag ("[debug]", "[info]", "[warn]", "[error]", "[fatal]") + TAB + message.
  static std::string FormatLine(TLogLevel level, const std::string& message);

private:
  std::string FName;
  mutable std::recursive_mutex FLock;
  std::vector<TLogAppender*> FAppenders;
};
