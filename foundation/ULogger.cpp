/*
 * Keeps an ordered, mutex-guarded list of borrowed appender pointers and hands each log call to
 * them. Adding ignores null and duplicates, and removal drops every copy. The recursive mutex lets
 * an appender on the same thread log or change the list from inside Append.
 */
#include "foundation/ULogger.h"

#include <algorithm>

void TLogger::AddAppender(TLogAppender* appender) {
  if (!appender) return;
  std::lock_guard<std::recursive_mutex> guard(FLock);
  if (std::find(FAppenders.begin(), FAppenders.end(), appender) == FAppenders.end()) FAppenders.push_back(appender);
}

void TLogger::RemoveAppender(TLogAppender* appender) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  FAppenders.erase(std::remove(FAppenders.begin(), FAppenders.end(), appender), FAppenders.end());
}

bool TLogger::HasAppender(const TLogAppender* appender) const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return std::find(FAppenders.begin(), FAppenders.end(), appender) != FAppenders.end();
}

int TLogger::AppenderCount() const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return static_cast<int>(FAppenders.size());
}

std::string TLogger::FormatLine(TLogLevel level, const std::string& message) {
  const char* tag;
  switch (level) {
    case llInfo: tag = "[info]"; break;
    case llWarn: tag = "[warn]"; break;
    case llError: tag = "[error]"; break;
    case llFatal: tag = "[fatal]"; break;
    default: tag = "[debug]"; break;
  }
  return std::string(tag) + "\t" + message;
}

void TLogger::Log(TLogLevel level, const std::string& message) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  // The count is taken at the start, as appenders added while logging wait for the next line.
  std::size_t count = FAppenders.size();
  std::string line;
  // Checking the live size as well keeps the index in range when an appender removes itself or
  // another during Append.
  for (std::size_t i = 0; i < count && i < FAppenders.size(); ++i) {
    TLogAppender* a = FAppenders[i];
    // An appender at llError skips llWarn (3 > 2) but takes llFatal.
    if (a->Level() > level) continue;
    // The line is formatted once, and only when some appender accepts its level.
    if (line.empty()) line = FormatLine(level, message);
    a->Append(line);
  }
}
