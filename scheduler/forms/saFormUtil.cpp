/*
 * Shared helpers for the scheduler's windows. TryTask runs a scheduler call and turns any
 * std::exception into an error box and a false result. The date helpers read the clock of the
 * scheduler's environment and convert TDateTime to and from QDateTime. SchedulePicture paints the
 * clock-face picture. The check-list functions build a QListWidget of checkable items and pack
 * their states into a bit mask. The logged-off texts pick their wording from the scheduler's model
 * and, on the systemd model, from the user's linger state.
 */
#include "scheduler/forms/saFormUtil.h"

#include <QPainter>

#include <cmath>

#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/UPrompts.h"
#include "platform/taskscheduler/TaskSystem.h"
#include "scheduler/saTask.h"

const char* const kProgramFilter = "Batch files (*.sh)|*.sh|All Files (*)|*";

// Only std::exception and its subclasses are caught; anything else thrown by step passes through
// with no message box.
bool TryTask(const std::function<void()>& step) {
  try {
    step();
    return true;
  } catch (const std::exception& e) {
    MessageDlg(e.what(), mtError, mbOK);
    return false;
  }
}

// Without a scheduler the process clock is used, so a dialog opened before a scheduler is set
// still gets a time.
TDateTime SchedulerNow(TTaskScheduler* scheduler) {
  return scheduler ? scheduler->Environment()->System->Now() : Now();
}

TDateTime SchedulerToday(TTaskScheduler* scheduler) { return std::floor(SchedulerNow(scheduler)); }

QDateTime ToQDateTime(TDateTime value) {
  int y, m, d, h, n, s, ms;
  DecodeDateTime(value, y, m, d, h, n, s, ms);
  return QDateTime(QDate(y, m, d), QTime(h, n, s, ms));
}

TDateTime FromQDateTime(const QDateTime& value) {
  const QDate d = value.date();
  const QTime t = value.time();
  // If the fields do not form a valid date-time, TryEncodeDateTime fails, result keeps its 0 and 0
  // is returned.
  TDateTime result = 0;
  TryEncodeDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec(), result);
  return result;
}

QPixmap SchedulePicture(int width, int height) {
  QPixmap pixmap(width, height);
  pixmap.fill(QColor(0x1f, 0x3a, 0x68));
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // The face is two thirds of the shorter side, centred across and placed a fifth of the height
  // down. For 60 by 120 the circle is 40 wide at (10, 24).
  const int size = std::min(width, height) * 2 / 3;
  const QRectF face((width - size) / 2.0, height / 5.0, size, size);
  painter.setPen(QPen(Qt::white, 3));
  painter.setBrush(QColor(0x2d, 0x55, 0x96));
  painter.drawEllipse(face);
  const QPointF centre = face.center();
  painter.drawLine(centre, centre + QPointF(0, -size * 0.35));
  painter.drawLine(centre, centre + QPointF(size * 0.25, 0));
  return pixmap;
}

QListWidget* NewCheckList(QWidget* parent, const std::string& name, const std::vector<std::string>& items,
                          int columns) {
  auto* list = new QListWidget(parent);
  list->setObjectName(QStr(name));
  for (const auto& text : items) {
    auto* item = new QListWidgetItem(QStr(text), list);
    item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setCheckState(Qt::Unchecked);
  }
  // columns is only compared with 1. Top-to-bottom flow with wrapping lets the list fill as many
  // columns as its height leaves room for.
  if (columns > 1) {
    list->setFlow(QListView::TopToBottom);
    list->setWrapping(true);
    list->setResizeMode(QListView::Adjust);
  }
  return list;
}

bool IsChecked(QListWidget* list, int index) {
  auto* item = list->item(index);
  return item && item->checkState() == Qt::Checked;
}

void SetChecked(QListWidget* list, int index, bool checked) {
  if (auto* item = list->item(index)) item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

std::uint32_t CheckedBits(QListWidget* list) {
  std::uint32_t bits = 0;
  // Only the first 32 items fit the mask. With items 0 and 2 checked, the result is 1 | 4 = 5.
  for (int i = 0; i < list->count() && i < 32; ++i)
    if (IsChecked(list, i)) bits |= 1u << i;
  return bits;
}

void SetCheckedBits(QListWidget* list, std::uint32_t bits) {
  for (int i = 0; i < list->count() && i < 32; ++i) SetChecked(list, i, bits & (1u << i));
}

std::string TasksNotRunText(TTaskScheduler* scheduler) {
  if (scheduler->RunningVistaOrLater() || scheduler->Environment()->System->CronDaemonRunning()) return "";
  return "No cron daemon is running on this computer: the task is saved in your crontab, but it will not run until "
         "the cron daemon runs (on Debian: sudo service cron start).";
}

TLoggedOffRun LoggedOffRun(TTaskScheduler* scheduler) {
  // On the crontab model RunsLoggedOff is always true. The daemon warning, when there is one, is
  // appended after a space.
  if (!scheduler->RunningVistaOrLater()) {
    const std::string text = "Tasks run from your crontab, which starts them whether you are logged on or not.";
    const std::string notRun = TasksNotRunText(scheduler);
    return {notRun.empty() ? text : text + " " + notRun, true};
  }
  TTaskSystem& system = *scheduler->Environment()->System;
  const std::string enable = "To turn it on, run: " + EnableLingerCommand(system.UserName());
  // Only the on state reports that tasks run logged off. Off and any other state return false and
  // add the command that turns lingering on.
  switch (UserLingerState(system)) {
    case lsOn: return {"Your service manager lingers: tasks run whether you are logged on or not.", true};
    case lsOff:
      return {"Your service manager does not linger: tasks run only while you are logged on. " + enable, false};
    default:
      return {
          "Whether your service manager lingers cannot be told: without it tasks run only while you are "
          "logged on. " +
              enable,
          false};
  }
}

std::string LoggedOffRunText(TTaskScheduler* scheduler) { return LoggedOffRun(scheduler).Text; }
