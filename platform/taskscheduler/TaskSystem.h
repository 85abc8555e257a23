#pragma once
// What the scheduler asks of the machine (commands, the clock, the user), and
// the environment a scheduler works in: its store, the folders of the systemd
// user units and the autostart entries, the runner, and the systemctl and
// crontab commands. Tests put a TFakeTaskSystem and their own folders in
// place, so nothing of the machine's real schedule is touched.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/DateUtils.h"
#include "platform/taskscheduler/TaskStore.h"

struct TCommandResult {
  int ExitCode = -1;   // -1: could not be started or did not end in time
  std::string Output;  // standard output and standard error
};

class TTaskSystem {
public:
  virtual ~TTaskSystem() = default;
  // Runs a program (found on PATH, no shell) with the text as its standard
  // input, and waits for it (at most 60 seconds).
  virtual TCommandResult Run(const std::vector<std::string>& argv, const std::string& input = "");
  // Starts a program in its own session and does not wait for it to end;
  // raises ETaskServiceError when it cannot be started (not found, not executable).
  virtual void StartDetached(const std::vector<std::string>& argv);
  virtual TDateTime Now();
  // The moment now (seconds since 1970, UTC), which tells apart the two
  // passes of a time the clocks show twice.
  virtual std::int64_t NowMoment();
  // The user the program runs as, and whether that is root.
  virtual std::string UserName();
  virtual bool IsRoot();
  virtual std::string HostName();
  // Whether the user's systemd service manager answers ($XDG_RUNTIME_DIR/systemd/private).
  virtual bool UserManagerAvailable();
  // Whether a program of that name is on PATH.
  virtual bool CommandAvailable(const std::string& name);
  // Whether a cron daemon runs on this machine, which is what starts the
  // crontab's lines: a live process named in a cron pid file, or a process
  // of a cron daemon's name (cron, crond, fcron, dcron; busybox crond too).
  virtual bool CronDaemonRunning();
};

// Answers for tests: records every command, keeps a crontab in memory for
// "crontab -l" and "crontab -", and answers everything else with success.
class TFakeTaskSystem : public TTaskSystem {
public:
  struct TCall {
    std::vector<std::string> Argv;
    std::string Input;
  };
  TCommandResult Run(const std::vector<std::string>& argv, const std::string& input = "") override;
  void StartDetached(const std::vector<std::string>& argv) override;
  TDateTime Now() override { return Clock != 0 ? Clock : TTaskSystem::Now(); }
  // The moment the local clock first shows Clock.
  std::int64_t NowMoment() override;
  std::string UserName() override { return User; }
  bool IsRoot() override { return Root; }
  std::string HostName() override { return Host; }
  bool UserManagerAvailable() override { return UserManager; }
  bool CommandAvailable(const std::string&) override { return CrontabCommand; }
  bool CronDaemonRunning() override { return CronDaemon; }

  // The commands run, and those started, in order; the command lines joined by blanks.
  std::vector<TCall> Calls;
  std::vector<std::vector<std::string>> Started;
  std::vector<std::string> CommandLines() const;
  // The user's crontab ("crontab -l" fails while there is none).
  std::string Crontab;
  bool HasCrontab = false;
  // Makes a command fail: called first; an answer with ExitCode >= 0 is given as it is.
  std::function<TCommandResult(const TCall&)> Answer;

  // Makes StartDetached fail with this error (0: it succeeds).
  int StartError = 0;
  TDateTime Clock = 0;  // 0: the real clock
  std::string User = "tester";
  bool Root = false;
  std::string Host = "testhost";
  bool UserManager = true;
  bool CrontabCommand = true;
  bool CronDaemon = true;
};

// Whether the user's service manager keeps running while the user is logged
// off (systemd's "lingering"), which the timers of the 2.0 model need to fire
// then. Asked of loginctl through the system's command runner.
enum TLingerState { lsUnknown, lsOn, lsOff };
TLingerState UserLingerState(TTaskSystem& system);
// The command that turns lingering on for the user.
std::string EnableLingerCommand(const std::string& user);

struct TTaskEnvironment {
  std::shared_ptr<TTaskStore> Store;
  std::shared_ptr<TTaskSystem> System;
  std::string UnitFolder;       // systemd user units
  std::string AutostartFolder;  // XDG autostart entries
  std::string RunnerPath;       // the Kestrix-taskrun program
  std::vector<std::string> Systemctl = {"systemctl", "--user"};
  std::vector<std::string> Crontab = {"crontab"};
  // Whether saved tasks get timers, crontab lines and autostart entries
  // (false for the tasks of another computer, which are only kept).
  bool Activation = true;

  // The user's own: the store in $XDG_DATA_HOME/Kestrix/tasks, units in
  // $XDG_CONFIG_HOME/systemd/user, autostart entries in $XDG_CONFIG_HOME/autostart,
  // the runner beside the running program, and the crontab command
  // $KESTRIX_CRONTAB gives (its words parted by blanks), else "crontab".
  static std::shared_ptr<TTaskEnvironment> Linux();
  // In memory for tests: a TMemoryTaskStore and a TFakeTaskSystem; with a
  // folder, units and autostart entries are written below it, without one the
  // tasks are only kept.
  static std::shared_ptr<TTaskEnvironment> InMemory(const std::string& folder = "");
  // The environment new schedulers use (Linux() unless set); a seam for tests.
  static std::shared_ptr<TTaskEnvironment> Default();
  static void SetDefault(std::shared_ptr<TTaskEnvironment> environment);
};
