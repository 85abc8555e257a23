#pragma once
// What wakes the runner. From the store, for every enabled task:
//   - 2.0 tasks: a systemd user service "kestrix-task-<id>.service" that starts
//     the runner, a timer "kestrix-task-<id>.timer" with one OnCalendar= per
//     time trigger (Persistent= from start-when-available), and for start-up
//     triggers a service "kestrix-task-<id>-boot.service" wanted by default.target;
//   - 1.0 tasks: lines in a block of the user's crontab between two marker
//     lines that name the task folder, written only through the crontab
//     command ("crontab -l", "crontab -"); every line outside the block is
//     kept byte for byte, the blocks of other task folders included;
//   - logon triggers of either: an XDG autostart entry "kestrix-task-<id>.desktop".
// Only files named "kestrix-task-*" are ever written or removed, and of them
// only those that start the runner for the store's own folder.
#include <set>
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
// The marker lines of a task folder's crontab block (kCrontabBegin and
// kCrontabEnd for a store without a folder, and in the block of an earlier
// build, which held the lines of every folder).
std::string CrontabBeginLine(const std::string& folder);
std::string CrontabEndLine(const std::string& folder);
struct TCrontabMerge {
  std::string Text;                 // the crontab with the folder's block holding the lines
  std::vector<std::string> Before;  // the folder's lines it held
  std::vector<std::string> Found;   // what else was put right ("the end line ... was lost")
};
// The crontab with the folder's block holding the lines (no block when there
// are none). A block whose end line was lost ends after the runner lines that
// follow its begin line; the folder's lines in the block of an earlier build
// go from there (that block keeps the lines of other folders).
TCrontabMerge MergeFolderCrontab(const std::string& crontab, const std::vector<std::string>& lines,
                                 const std::string& folder);
// The same for a store without a folder.
std::string MergeCrontab(const std::string& crontab, const std::vector<std::string>& lines);

// Brings units, crontab block and autostart entries in line with the store.
// Raises ETaskServiceError naming the command or file that failed.
void SyncActivation(TTaskEnvironment& env);

// Where the installed units, crontab block and autostart entries of the store
// differ from what SyncActivation makes now: the tasks (ids, and their names
// sorted) and what else was found. The crontab is looked at only where its
// command is there.
struct TScheduleDrift {
  std::set<std::string> Ids;
  std::vector<std::string> Tasks;
  std::vector<std::string> Found;
};
TScheduleDrift ScheduleDrift(TTaskEnvironment& env);

// Puts the schedule right (SyncActivation) when it drifted (a build that
// made other lines, a task file mended after it was refused, a block that
// lost its end line, the runner moved), starts the runner for each task put
// right but `exceptId` (so that an occurrence missed meanwhile runs or is
// recorded as missed, as its start-when-available says), and tells what was
// done; "" when nothing was. Raises ETaskServiceError when the schedule
// cannot be written.
std::string PutScheduleRight(TTaskEnvironment& env, const std::string& exceptId = "");

// The names of the tasks (sorted) whose units, crontab lines or autostart
// entries start another runner than env.RunnerPath: the program was moved,
// or built in another folder, since they were written.
std::vector<std::string> TasksWithOtherRunner(TTaskEnvironment& env);
// Puts the schedule right (PutScheduleRight: the tasks of another runner
// registered again with the current one, task files the runner refuses losing
// their timers and crontab lines) and tells what the task list shows about
// it, and whether the current runner is missing; "" when there is nothing to tell.
// Raises ETaskServiceError when the schedule cannot be written.
std::string RegisterWithCurrentRunner(TTaskEnvironment& env);
