#include "ui/forms/wizard/UGUIProgressMonitor.h"

#include <QLabel>
#include <QProgressBar>

#include <algorithm>

#include "database/UDBType.h"
#include "foundation/forms/UFormUtil.h"
#include "platform/rtl/SysUtils.h"

namespace {
void ShowText(QLabel* label, const std::string& text) {
  if (!label) return;
  label->setText(QStr(text));
  label->setToolTip(QStr(text));
  label->repaint();
}

int BarValue(std::int64_t v) { return static_cast<int>(std::min<std::int64_t>(v, 0x7fffffff)); }
}  // namespace

std::string PercentText(std::int64_t position, std::int64_t total) {
  return Format("%.0f %%", {static_cast<double>(position) * 100.0 / static_cast<double>(total)});
}

void TGUIProgressMonitor::Bind(QProgressBar* bar, QLabel* status, QLabel* message, QLabel* percent) {
  FBar = bar;
  FStatus = status;
  FMessage = message;
  FPercent = percent;
  if (FMessage) {
    QPalette palette = FMessage->palette();
    palette.setColor(QPalette::WindowText, Qt::blue);
    FMessage->setPalette(palette);
  }
  FUnitWord = "records";
  Reset();
}

void TGUIProgressMonitor::SetTotal(std::int64_t total) {
  FTotalUnknown = total == -1;
  // An unknown total: a busy bar (no maximum) rather than a full one.
  if (FBar) FBar->setRange(0, FTotalUnknown ? 0 : std::max(BarValue(total), 1));
  FTotal = total;
}

void TGUIProgressMonitor::Progress(std::int64_t position) {
  if (GetUpdateInterval() == 0) SetUpdateInterval(1);
  if (position % GetUpdateInterval() != 0) return;
  FLastPosition = position;
  FFinished = false;
  // Painting the bar and three labels costs far more than a row: the counts
  // show about ten times a second, however fast the rows come.
  const double now = GetTickCountMs();
  if (position != 0 && now - FLastShown < FShowEveryMs) return;
  ShowCounts(position, now);
}

void TGUIProgressMonitor::ShowTime() {
  const double now = GetTickCountMs();
  // A position not yet shown goes at the usual pace; the time alone every half second.
  if (FFinished || now - FLastShown < (FLastPosition != FShownPosition ? FShowEveryMs : 500)) return;
  ShowCounts(FLastPosition, now);
}

void TGUIProgressMonitor::ShowNow(std::int64_t position) {
  FLastPosition = position;
  ShowCounts(position, GetTickCountMs());
}

void TGUIProgressMonitor::ShowCounts(std::int64_t position, double now) {
  FLastShown = now;
  FShownPosition = position;
  SetPosition(position);
  std::string totalText;
  if (FTotal > 0) {
    ShowText(FPercent, PercentText(position, FTotal));
    totalText = std::to_string(FTotal);
  } else {
    totalText = "> " + std::to_string(position);
  }
  const double elapsed = now - GetStartTime();
  std::string status = std::to_string(position) + " " + FUnitWord + " / " + totalText + " " + FUnitWord +
                       "    Elapsed: " + MillisecondsToTimeText(elapsed);
  // Without a total nothing can be said about the time left; past the total
  // (rows added since the count) there is none.
  if (FTotal > 0)
    status += "    Remaining: " +
              MillisecondsToTimeText(std::max(0.0, EstimateRemainingTime(position, FTotal, elapsed)));
  SetStatus(status);
}

void TGUIProgressMonitor::Finish(std::int64_t position) {
  FFinished = true;
  // The run is over: a busy bar ends full.
  if (FTotalUnknown && FBar) FBar->setRange(0, std::max(BarValue(position), 1));
  SetPosition(FTotalUnknown ? std::max<std::int64_t>(position, 1) : position);
  if (FTotal > 0) ShowText(FPercent, PercentText(position, FTotal));
}

void TGUIProgressMonitor::Halt(std::int64_t position) {
  FFinished = true;
  FLastPosition = position;
  if (FTotalUnknown && FBar) FBar->setRange(0, 1);
  SetPosition(FTotalUnknown ? 0 : position);
  if (FTotal > 0) ShowText(FPercent, PercentText(position, FTotal));
}

void TGUIProgressMonitor::SetPosition(std::int64_t position) {
  if (!FBar) return;
  if (FBar->maximum() > 0) FBar->setValue(BarValue(std::clamp<std::int64_t>(position, 0, FBar->maximum())));
  FBar->repaint();
}

void TGUIProgressMonitor::SetMessage(const std::string& text) { ShowText(FMessage, text); }
void TGUIProgressMonitor::SetStatus(const std::string& text) { ShowText(FStatus, text); }

void TGUIProgressMonitor::AppendStatus(const std::string& text) {
  SetStatus((FStatus ? StdStr(FStatus->text()) : std::string()) + "    " + text);
}

void TGUIProgressMonitor::Reset() {
  FLastShown = 0;
  FLastPosition = 0;
  FShownPosition = 0;
  FFinished = false;
  if (FBar) {
    FBar->setValue(0);
    FBar->repaint();
  }
  ShowText(FStatus, "");
  ShowText(FPercent, "");
  ShowText(FMessage, "");
}
