#pragma once
// The runner: what Kestrix-taskrun does for one task each time a timer, the
// crontab, an autostart entry or a run on demand starts it.
//
//   1. A tick (no --now, no --event) runs the task only when an occurrence of
//      its time triggers is due: the latest occurrence not yet handled (nor
//      before the task was created). Whether it is due is decided again, and
//      the occurrence claimed, under the lock of the task's run state, so that
//      of two ticks at once only one takes it, whatever the multiple-instances
//      policy. One more than five minutes old was missed: it runs only with
//      start-when-available, else it is recorded as handled. --event logon and
//      --event boot need an enabled trigger of that kind (a start-up trigger
//      runs once per boot, claimed the same way); --now runs at once if the
//      task allows runs on demand.
//   2. Guards (not for --now): the task is enabled; on battery power with
//      "do not start on batteries" it does not start; with "only if the
//      network is available" it needs a network link; "only if idle" cannot be
//      told here and never starts; "only when the user is logged on" needs a
//      session of the user (UserHasSession).
//   3. The multiple-instances policy, over a lock on "<id>.lock": parallel
//      runs at once, ignore-new gives up while one runs, queue waits for it,
//      stop-existing stops it first.
//   4. The exec actions run in turn, without a shell (arguments split at
//      blanks, double and single quotes group), in their own process group,
//      their output appended to the task's log; e-mail, message and COM
//      actions are not available and count as a failure. The execution time
//      limit covers the whole run: then the group gets SIGTERM, and SIGKILL
//      five seconds later when hard termination is allowed; the run is
//      recorded as terminated. A failed run (an exit code other than 0, a
//      program that cannot start) is retried after the restart interval up to
//      the restart count. Durations count at most kMaxDurationSeconds.
//   5. The run state records start, end, exit code and whether it was stopped.
// Every start that reaches a decision records its result and its text in the
// run state (shown by the task list) and in the task's log: a run that
// succeeded, failed (with the first failure) or was stopped, and a start that
// did not run (missed, a condition not met, another instance running) with
// the reason.
// A run state that cannot be read is never taken for "no run yet": what was
// due up to the time its file was changed last (or up to now) counts as run,
// the log says why, and only what is due later runs.
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/taskscheduler/TaskSystem.h"

struct TRunnerOptions {
  std::string TaskId;
  bool Now = false;
  std::string Event;  // "", "logon" or "boot"
};

// What the guards ask the machine.
struct TRunnerProbes {
  std::function<bool()> OnBattery;
  std::function<bool()> NetworkAvailable;
  std::function<bool()> UserLoggedOn;
  std::function<std::string()> BootId;
  static TRunnerProbes Machine();
};

// Whether the user has a login session: logind knows one (the user's record
// in logindUsers, "/run/systemd/users/<uid>", says "online" or "active"), or
// utmp holds a login of the user whose process lives (utmpFile, the system's
// when empty).
bool UserHasSession(uid_t uid, const std::string& user, const std::string& logindUsers = "/run/systemd/users",
                    const std::string& utmpFile = "");

// A command's arguments as the runner splits them.
std::vector<std::string> SplitArguments(const std::string& text);

class TTaskRunner {
public:
  TTaskRunner(TTaskEnvironment& env, TRunnerProbes probes = TRunnerProbes::Machine());
  // 0: the task ran and succeeded, or nothing was due; 1: it ran and failed or
  // was stopped; 2: there is no such task or it may not start this way. Every
  // call in the user's own task folder puts the schedule right, a call
  // for a task that no longer exists included (its timer or line goes).
  int Run(const TRunnerOptions& options);
  // Where the runner's lines go (the task's log file unless set).
  std::function<void(const std::string&)> Log;
  // When set, called once the task is found, can be read and may start this
  // way (enabled; for --now, allowed to run on demand), before anything is
  // claimed or run: Kestrix-taskrun --detach leaves its caller there. Every
  // start refused (status 2) is refused before, and told on stderr as well
  // as in the task's log, whether BeforeRun is set or not.
  std::function<void()> BeforeRun;
  // Asks a running Run to stop its task (what SIGTERM does to the runner).
  static void RequestStop();

private:
  TTaskEnvironment& FEnv;
  TRunnerProbes FProbes;
};

// What the program does when its window starts: the user's schedule is put
// right as the runner puts it right when called (PutScheduleRight), and what
// was done, or why it could not be, is written to the log of each task it
// concerned, as the runner writes it. Returns that text; "" when the schedule
// was as made. Slow (it runs systemctl and crontab): never on a window's thread.
std::string PutScheduleRightAtStart(TTaskEnvironment& env);

// main() of Kestrix-taskrun.
int TaskRunMain(int argc, char** argv);
