#pragma once
// The error statistics: a memory appender at error level with a capacity of
// 1,024 characters on the logger "Global", present only during a windowed run
// (between Init and Done). They tell whether an error was logged since they
// were last cleared.
#include <functional>
#include <string>

#include "foundation/UMemoryLogAppender.h"

// Shows the exception report for a message. The exception report unit installs
// it at start-up of a windowed program; while it is empty nothing is shown.
using TShowExceptionReportProc = std::function<void(const std::string& message)>;
void SetShowExceptionReportProc(TShowExceptionReportProc proc);
// Calls the installed procedure, if any.
void ShowExceptionReport(const std::string& message);

class TExceptionStat {
public:
  TExceptionStat() = delete;
  static constexpr std::size_t Capacity = 1024;
  // Creates the statistics and adds them to "Global" (a second Init keeps the first).
  static void Init();
  // Detaches and frees them.
  static void Done();
  static bool Exists();
  // True when the statistics exist and hold any text.
  static bool HasErrors();
  static void Clear();
  // When HasErrors: shows the exception report for the message, then clears.
  static void Report(const std::string& message);
  static std::string GetText();
};
