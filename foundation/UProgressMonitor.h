#pragma once
// Where long operations report their progress (a progress bar and status texts
// in a window; nothing at all in a run without one).
#include <cstdint>
#include <string>

#include "platform/rtl/SysUtils.h"

class TProgressMonitor : public TObject {
public:
  // Start with a total; -1 means the total is unknown.
  virtual void SetTotal(std::int64_t total) = 0;
  virtual void Progress(std::int64_t position) = 0;
  virtual void Finish(std::int64_t position) = 0;
  // Clear position and texts.
  virtual void Reset() = 0;
  virtual void SetMessage(const std::string& text) = 0;
  virtual void SetStatus(const std::string& text) = 0;

  // Rows between two progress reports; 0 is taken as 1.
  void SetUpdateInterval(int n) { FUpdateInterval = n == 0 ? 1 : n; }
  int GetUpdateInterval() const { return FUpdateInterval; }

  // Millisecond tick count (GetTickCountMs) of the moment the current work began.
  void SetStartTime(double ticks) { FStartTime = ticks; }
  double GetStartTime() const { return FStartTime; }

protected:
  double FStartTime = 0;
  int FUpdateInterval = 1;
};

// Milliseconds of a monotonic clock, for start times and elapsed times.
double GetTickCountMs();
