#pragma once
// The debug memory log: a memory appender at debug level with a capacity of
// 524,288 characters, attached to the logger "Global" when the program starts
// and freed at its end.
#include <string>

#include "foundation/UMemoryLogAppender.h"

class TDebugHelper {
public:
  TDebugHelper() = delete;
  static constexpr std::size_t Capacity = 524288;
  // The text of the debug memory log.
  static std::string GetLog();
  static void Clear();
  // The appender itself (created and attached on first use at the latest).
  static TMemoryLogAppender* Appender();
};
