#pragma once
// What wakes the runner. From the store, for every enabled task:
//   - 2.0 tasks: a systemd user service "kestrix-task-<id>.service" that starts
//     the runner, a timer "kestrix-task-<id>.timer" with one OnCalendar= per
//     time trigger (Persistent= from start-when-available), and for start-up
//     triggers a service "kestrix-task-<id>-boot.service" wanted by default.target;
//   - 1.0 tasks: lines in a block of the user's crontab between two marker
//     lines, written only through the crontab command ("crontab -l", "crontab -");
//     every line outside the block is kept byte for byte;
//   - logon triggers of either: an XDG autostart entry "kestrix-task-<id>.desktop".
// Only files named "kestrix-task-*" are ever written or removed.
#include <string>
#include <vector>

#include "platform/taskscheduler/TaskSystem.h"

extern const char* const kCrontabBegin;
extern const char* const kCrontabEnd;

// "kestrix-task-<id>".
std::string TaskUnitName(const std::string& id);
// The runner's command line for a task (without --event or --detach).
std::vector<std::string> RunnerCommand(const TTaskEnvironment& env, const std::string& id);

// The unit texts of a task; empty when the task needs no such unit.
std::string ServiceUnitText(const TTaskEnvironment& env, const TStoredTask& task);
std::string TimerUnitText(const TTaskEnvironment& env, const TStoredTask& task);
std::string BootUnitText(const TTaskEnvironment& env, const TStoredTask& task);
std::string AutostartText(const TTaskEnvironment& env, const TStoredTask& task);
// The crontab lines of a 1.0 task.
std::vector<std::string> CrontabLines(const TTaskEnvironment& env, const TStoredTask& task);
// The crontab with its block holding the lines (no block when there are none).
// Raises ETaskServiceError when the crontab has a begin marker without an end.
std::string MergeCrontab(const std::string& crontab, const std::vector<std::string>& lines);

// Brings units, crontab block and autostart entries in line with the store.
// Raises ETaskServiceError naming the command or file that failed.
void SyncActivation(TTaskEnvironment& env);

// The names of the tasks (sorted) whose units, crontab lines or autostart
// entries start another runner than env.RunnerPath: the program was moved,
// or built in another folder, since they were written.
std::vector<std::string> TasksWithOtherRunner(TTaskEnvironment& env);
// Registers those tasks again with the current runner (SyncActivation), as it
// does when the store holds task files the runner refuses (so they lose their
// timers and crontab lines), and
// tells what the task list shows about it: the tasks registered again, and
// whether the current runner is missing; "" when there is nothing to tell.
// Raises ETaskServiceError when the schedule cannot be written.
std::string RegisterWithCurrentRunner(TTaskEnvironment& env);
