#pragma once
// Progress shown on a page: a progress bar with a percentage, a status line
// with counts and times ("<n> records / <total> records", the time elapsed
// and the time remaining), and a message line in blue. Every change is
// painted at once. The display changes every FUpdateInterval positions; while the total
// is unknown (every position counts then) at most every 100 ms.
//
// While the total is unknown the bar is a busy bar (it ends full), the total
// reads "> <n>" and no time remaining is shown; a total set later (a count
// that arrives during the run) is used from then on.
#include <cstdint>
#include <string>

#include "foundation/UProgressMonitor.h"

class QLabel;
class QProgressBar;

class TGUIProgressMonitor : public TProgressMonitor {
public:
  // Keeps the controls; the message turns blue; the unit word is "records".
  void Bind(QProgressBar* bar, QLabel* status, QLabel* message, QLabel* percent);
  // -1: unknown total.
  void SetTotal(std::int64_t total) override;
  void Progress(std::int64_t position) override;
  // The bar ends where the run ended; a busy bar ends full.
  void Finish(std::int64_t position) override;
  // The run broke off at the position: the clock stops, the bar stands still
  // there (a busy bar stops empty: how far it came is not known) and the
  // percentage is of that position.
  void Halt(std::int64_t position);
  void Reset() override;
  void SetMessage(const std::string& text) override;
  void SetStatus(const std::string& text) override;
  void AppendStatus(const std::string& text);
  void SetPosition(std::int64_t position);
  // The bar and the status of the position reported last (0 before any),
  // its times taken now, unless they were shown within the last half second
  // or the work has finished: the elapsed time goes on while no rows come
  // (the server still works on the statement, or the target is written).
  void ShowTime();
  // The bar, percentage and status of the position at once, whatever was
  // shown last.
  void ShowNow(std::int64_t position);

  std::string FUnitWord = "records";
  // Milliseconds between two displays of the counts; 0: every report shows.
  double FShowEveryMs = 100;
  std::int64_t FTotal = 0;
  bool FTotalUnknown = false;

private:
  QProgressBar* FBar = nullptr;
  QLabel* FStatus = nullptr;
  QLabel* FMessage = nullptr;
  QLabel* FPercent = nullptr;
  double FLastShown = 0;
  // The position reported last, shown or not.
  std::int64_t FLastPosition = 0;
  std::int64_t FShownPosition = 0;
  bool FFinished = false;
  // The bar, the percentage and the status of the position at the tick count.
  void ShowCounts(std::int64_t position, double now);
};

// The percentage text of a position: "%.0f %%".
std::string PercentText(std::int64_t position, std::int64_t total);
