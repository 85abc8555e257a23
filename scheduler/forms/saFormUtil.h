#pragma once
// What the scheduler's windows share: showing a failed scheduler call as a
// message, date-time values between the scheduler and Qt, the side picture of
// the dialogs, check lists, and the text that tells whether scheduled tasks
// run while the user is logged off.
#include <QDateTime>
#include <QListWidget>
#include <QPixmap>

#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/DateUtils.h"

class TTaskScheduler;

// Runs the step; an error is shown in an error box with its message and the
// answer is false.
bool TryTask(const std::function<void()>& step);

// The scheduler's clock (the fake one in tests): now and today.
TDateTime SchedulerNow(TTaskScheduler* scheduler);
TDateTime SchedulerToday(TTaskScheduler* scheduler);

QDateTime ToQDateTime(TDateTime value);
TDateTime FromQDateTime(const QDateTime& value);

// The picture on the side of the scheduler's dialogs (a clock face).
QPixmap SchedulePicture(int width, int height);

// A list of check boxes, one item per text, in as many columns as given.
QListWidget* NewCheckList(QWidget* parent, const std::string& name, const std::vector<std::string>& items,
                          int columns = 1);
bool IsChecked(QListWidget* list, int index);
void SetChecked(QListWidget* list, int index, bool checked);
// Bit i stands for item i.
std::uint32_t CheckedBits(QListWidget* list);
void SetCheckedBits(QListWidget* list, std::uint32_t bits);

// Whether a task of this scheduler runs while the user is logged off, and how
// to make it so: the crontab runs them anyway; systemd timers need the user's
// service manager to linger.
std::string LoggedOffRunText(TTaskScheduler* scheduler);
// That text, and whether it says that tasks run whether the user is logged on
// or not (what "Run whether the user is logged on or not" starts with).
struct TLoggedOffRun {
  std::string Text;
  bool RunsLoggedOff = false;
};
TLoggedOffRun LoggedOffRun(TTaskScheduler* scheduler);

// What keeps the scheduler's tasks from running now, though they are saved:
// on the crontab model, no cron daemon runs. Empty when nothing does.
std::string TasksNotRunText(TTaskScheduler* scheduler);

// "Applications (*.sh)|*.sh|All Files (*)|*": the programs a task runs.
extern const char* const kProgramFilter;
