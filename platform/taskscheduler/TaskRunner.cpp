#include "platform/taskscheduler/TaskRunner.h"

#include <dirent.h>
#include <fcntl.h>
#include <paths.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmpx.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>

#include "platform/rtl/StopSignals.h"
#include "platform/rtl/StrUtils.h"
#include "platform/taskscheduler/TaskActivation.h"
#include "platform/taskscheduler/TaskOccurrences.h"

extern char** environ;

namespace {

std::atomic<bool> gStop{false};

constexpr std::int64_t kDueToleranceSeconds = 5 * 60;
// After the clock was set back, an occurrence this long before now still
// counts as one falling due from now on.
constexpr std::int64_t kSetBackSeconds = 60;
constexpr std::uint64_t kGraceMs = 5000;

std::string ReadSmall(const std::string& file) {
  try {
    return Trim(ReadFileBytes(file));
  } catch (const Exception&) {
    return "";
  }
}

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(dir))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    ::closedir(dir);
  }
  return names;
}

bool MachineOnBattery() {
  const std::string root = "/sys/class/power_supply/";
  bool discharging = false;
  for (const auto& name : Entries(root)) {
    const std::string type = ReadSmall(root + name + "/type");
    if (type == "Mains" && ReadSmall(root + name + "/online") == "1") return false;
    if (type == "Battery" && ReadSmall(root + name + "/status") == "Discharging") discharging = true;
  }
  return discharging;
}

bool MachineNetworkAvailable() {
  const std::string root = "/sys/class/net/";
  auto names = Entries(root);
  if (names.empty()) return true;  // cannot tell: do not hold the task back
  for (const auto& name : names)
    if (name != "lo" && ReadSmall(root + name + "/operstate") == "up") return true;
  return false;
}

void Sleep(std::uint64_t ms) {
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR && !gStop) {
  }
}

bool InBoundaries(const ITrigger& t, TMoment now) {
  if (auto start = BoundaryMoment(t.StartBoundary); start && now < *start) return false;
  if (auto end = BoundaryMoment(t.EndBoundary); end && now > *end) return false;
  return true;
}

class TLock {
public:
  explicit TLock(const std::string& file) {
    if (!file.empty()) FFd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  }
  ~TLock() {
    if (FFd >= 0) ::close(FFd);
  }
  TLock(const TLock&) = delete;
  TLock& operator=(const TLock&) = delete;
  bool Try() { return FFd < 0 || ::flock(FFd, LOCK_EX | LOCK_NB) == 0; }
  void Wait() {
    while (FFd >= 0 && ::flock(FFd, LOCK_EX) != 0 && errno == EINTR) {
    }
  }

private:
  int FFd = -1;
};

// Opens the task's log for appending, creating it when missing, without
// following a link: a link (dangling or not) or anything but a regular file in
// its place is refused, and `why` says so. -1 with `why` empty when it cannot
// be opened for another reason (the run then goes on without it).
int OpenTaskLog(const std::string& file, std::string& why) {
  const int fd = OpenLogFileNoFollow(file, 0600);
  if (fd >= 0) return fd;
  const std::string kind = NonRegularFileKind(file, false);
  if (!kind.empty()) why = "the task's log \"" + file + "\" is " + kind + ", not a regular file";
  return -1;
}

class TFileHandle {
public:
  explicit TFileHandle(int fd = -1) : FFd(fd) {}
  ~TFileHandle() {
    if (FFd >= 0) ::close(FFd);
  }
  TFileHandle(const TFileHandle&) = delete;
  TFileHandle& operator=(const TFileHandle&) = delete;
  int Get() const { return FFd; }

private:
  int FFd;
};

// One run of a task's actions.
class TRun {
public:
  TRun(const TStoredTask& task, const TRunnerProbes& probes, const std::function<void(const std::string&)>& log,
       int outputFd)
      : FTask(task), FProbes(probes), FLog(log), FOutput(outputFd) {}
  ~TRun() { CloseErrors(); }
  TRun(const TRun&) = delete;
  TRun& operator=(const TRun&) = delete;

  bool Terminated = false;
  std::string StopReason;
  // Why the run failed or was stopped: the first failure of the last attempt.
  std::string Failure;

  int Execute(std::optional<std::uint64_t> deadline) {
    int result = 0;
    Failure.clear();
    for (const auto& action : FTask.Definition->Actions) {
      if (Terminated) break;
      int code;
      switch (action->Type) {
        case TASK_ACTION_EXEC: code = Exec(*action, deadline); break;
        case TASK_ACTION_SEND_EMAIL: code = Unavailable("E-mail actions"); break;
        case TASK_ACTION_SHOW_MESSAGE: code = Unavailable("Message actions"); break;
        default: code = Unavailable("COM handler actions"); break;
      }
      if (result == 0) result = code;
    }
    if (FTask.Definition->Actions.empty()) FLog("The task has no action.");
    return result;
  }

private:
  int Unavailable(const std::string& what) {
    FLog(what + " are not available on this system.");
    Fail(what + " are not available on this system");
    return 1;
  }
  void Fail(const std::string& why) {
    if (Failure.empty()) Failure = why;
  }

  // Passes what the program wrote on stderr so far on to the log (the
  // runner's stderr without one), keeping its tail for LastErrorLine; waits up
  // to `ms` for more. Without a pipe it only waits.
  void PumpErrors(int ms) {
    if (FErrors < 0) {
      if (ms > 0) Sleep(static_cast<std::uint64_t>(ms));
      return;
    }
    pollfd p{FErrors, POLLIN, 0};
    if (ms > 0 && ::poll(&p, 1, ms) <= 0) return;
    char buffer[4096];
    while (true) {
      const ssize_t n = ::read(FErrors, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // The end (every writer closed it): nothing more to wait for.
        if (n == 0) {
          ::close(FErrors);
          FErrors = -1;
        }
        return;
      }
      WriteAll(FOutput >= 0 ? FOutput : STDERR_FILENO, buffer, static_cast<size_t>(n));
      FErrorTail.append(buffer, static_cast<size_t>(n));
      if (FErrorTail.size() > 8192) FErrorTail.erase(0, FErrorTail.size() - 4096);
    }
  }

  static void WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
      const ssize_t n = ::write(fd, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      data += n;
      size -= static_cast<size_t>(n);
    }
  }

  // The last line the program wrote on stderr (its own error, as a rule),
  // without control characters and at most 300 bytes long.
  std::string LastErrorLine() const {
    std::string line;
    for (const auto& piece : Split(FErrorTail, "\n"))
      if (!Trim(piece).empty()) line = Trim(piece);
    for (char& c : line)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    if (line.size() > 300) {
      size_t cut = 297;
      while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;  // whole characters
      line = line.substr(0, cut) + "...";
    }
    return line;
  }

  int Exec(const IAction& action, std::optional<std::uint64_t> deadline) {
    std::vector<std::string> words = {action.Path};
    for (auto& a : SplitArguments(action.Arguments)) words.push_back(a);
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    // Its stdout goes to the log; its stderr through a pipe of the runner,
    // which passes it on to the log and keeps its last line for the result.
    int errors[2] = {-1, -1};
    if (::pipe2(errors, O_CLOEXEC) != 0) errors[0] = errors[1] = -1;
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    if (FOutput >= 0) posix_spawn_file_actions_adddup2(&files, FOutput, 1);
    if (errors[1] >= 0)
      posix_spawn_file_actions_adddup2(&files, errors[1], 2);
    else if (FOutput >= 0)
      posix_spawn_file_actions_adddup2(&files, FOutput, 2);
    if (!action.WorkingDirectory.empty()) posix_spawn_file_actions_addchdir_np(&files, action.WorkingDirectory.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A signal the runner was started with ignored (nohup) stays ignored in the program.
    SetChildSignals(attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], &files, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attr);
    if (errors[1] >= 0) ::close(errors[1]);
    FErrors = errors[0];
    FErrorTail.clear();
    if (FErrors >= 0) ::fcntl(FErrors, F_SETFL, O_NONBLOCK);
    if (rc != 0) {
      CloseErrors();
      const std::string why = "start \"" + action.Path + "\"" +
                              (action.WorkingDirectory.empty() ? "" : " in \"" + action.WorkingDirectory + "\"") +
                              ": " + SysErrorMessage(rc);
      FLog("Cannot " + why);
      Fail("cannot " + why);
      return 127;
    }
    FLog("Started \"" + action.Path + "\" (process " + std::to_string(pid) + ").");
    int status = 0;
    std::uint64_t nextPowerCheck = 0;
    // Only a change to battery power stops the task, not a start on it.
    const bool watchPower = FTask.Definition->Settings.StopIfGoingOnBatteries && FProbes.OnBattery &&
                            !FProbes.OnBattery();
    while (true) {
      pid_t r = ::waitpid(pid, &status, WNOHANG);
      if (r == pid || (r < 0 && errno != EINTR)) break;
      const std::uint64_t now = GetTickCount64();
      std::string reason;
      if (gStop)
        reason = "the runner was asked to stop";
      else if (deadline && now >= *deadline)
        reason = "the execution time limit was reached";
      else if (watchPower && now >= nextPowerCheck) {
        nextPowerCheck = now + 1000;
        if (FProbes.OnBattery()) reason = "the computer went on battery power";
      }
      if (!reason.empty()) {
        status = Stop(pid, reason);
        break;
      }
      PumpErrors(50);
    }
    // What is left in the pipe; a process the program left behind may hold
    // it open, so this does not wait for its end.
    PumpErrors(0);
    CloseErrors();
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 1;
    FLog("\"" + action.Path + "\" ended with exit code " + std::to_string(code) + ".");
    if (code != 0) {
      const std::string last = LastErrorLine();
      Fail("\"" + action.Path + "\" ended with exit code " + std::to_string(code) +
           (last.empty() ? " and wrote nothing on stderr" : ": " + last));
    }
    return code;
  }

  void CloseErrors() {
    if (FErrors >= 0) ::close(FErrors);
    FErrors = -1;
  }

  int Stop(pid_t pid, const std::string& reason) {
    Terminated = true;
    StopReason = reason;
    FLog("Stopping the task: " + reason + ".");
    ::kill(-pid, SIGTERM);
    int status = 0;
    const std::uint64_t until = GetTickCount64() + kGraceMs;
    while (true) {
      pid_t r = ::waitpid(pid, &status, WNOHANG);
      if (r == pid || (r < 0 && errno != EINTR)) return status;
      if (GetTickCount64() >= until && FTask.Definition->Settings.AllowHardTerminate) {
        ::kill(-pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return status;
      }
      PumpErrors(50);
    }
  }

  const TStoredTask& FTask;
  const TRunnerProbes& FProbes;
  const std::function<void(const std::string&)>& FLog;
  int FOutput;
  int FErrors = -1;  // the read end of the running program's stderr
  std::string FErrorTail;
};

}  // namespace

TRunnerProbes TRunnerProbes::Machine() {
  TRunnerProbes p;
  p.OnBattery = MachineOnBattery;
  p.NetworkAvailable = MachineNetworkAvailable;
  p.UserLoggedOn = [] { return UserHasSession(::geteuid(), TTaskSystem().UserName()); };
  p.BootId = [] { return ReadSmall("/proc/sys/kernel/random/boot_id"); };
  return p;
}

bool UserHasSession(uid_t uid, const std::string& user, const std::string& logindUsers, const std::string& utmpFile) {
  // logind's record of the user: "STATE=online" or "STATE=active" while the
  // user has a session ("lingering" and "closing" have none).
  try {
    for (const auto& line : Split(ReadFileBytes(logindUsers + "/" + std::to_string(uid)), "\n"))
      if (line == "STATE=online" || line == "STATE=active") return true;
  } catch (const Exception&) {
  }
  // utmp: a login of the user whose process still lives.
  if (!utmpFile.empty() && utmpxname(utmpFile.c_str()) != 0) return false;
  bool found = false;
  setutxent();
  while (utmpx* u = getutxent()) {
    if (u->ut_type != USER_PROCESS || user != std::string(u->ut_user, strnlen(u->ut_user, sizeof u->ut_user))) continue;
    if (u->ut_pid <= 0 || ::kill(u->ut_pid, 0) == 0 || errno == EPERM) found = true;
  }
  endutxent();
  if (!utmpFile.empty()) utmpxname(_PATH_UTMPX);
  return found;
}

std::vector<std::string> SplitArguments(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  char quote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote == '\'') {
      if (c == '\'')
        quote = 0;
      else
        word += c;
    } else if (quote == '"') {
      if (c == '"')
        quote = 0;
      else if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\'))
        word += text[++i];
      else
        word += c;
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      inWord = true;
      if (c == '"' || c == '\'')
        quote = c;
      else
        word += c;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

TTaskRunner::TTaskRunner(TTaskEnvironment& env, TRunnerProbes probes) : FEnv(env), FProbes(std::move(probes)) {}

void TTaskRunner::RequestStop() { gStop = true; }

int TTaskRunner::Run(const TRunnerOptions& options) {
  gStop = false;
  if (!options.Event.empty() && options.Event != "logon" && options.Event != "boot") {
    std::fprintf(stderr, "Kestrix-taskrun: unknown event \"%s\".\n", options.Event.c_str());
    return 2;
  }
  const std::string folder = FEnv.Store->Folder();
  const std::string logFile = folder.empty() ? "" : folder + "/" + options.TaskId + ".log";
  // The task as the runner may run it: a task file of another user, or one
  // that others may change, is refused (as cron refuses such a crontab).
  std::string refusal;
  auto found = IsTaskId(options.TaskId) ? FEnv.Store->FindForRun(options.TaskId, refusal) : std::nullopt;
  if (!found && refusal.empty()) {
    // Said with the folder, which may be the fault (a --store mistyped).
    std::string where;
    struct stat st {};
    if (!folder.empty() && ::stat(folder.c_str(), &st) != 0) {
      const int err = errno;
      where = ": the task folder \"" + folder + "\" " +
              (err == ENOENT ? std::string("does not exist") : "cannot be read: " + SysErrorMessage(err));
    } else if (!folder.empty()) {
      where = " in the task folder \"" + folder + "\"";
    }
    std::fprintf(stderr, "Kestrix-taskrun: there is no task \"%s\"%s.\n", options.TaskId.c_str(), where.c_str());
    // A task deleted (its file removed by hand, say) keeps no timer nor
    // crontab line calling for it: the schedule is put right as for any other
    // call, and what was done is said here, as the task has no log any more.
    if (FEnv.Activation && FEnv.Store->IsOwnFolder()) {
      std::string notice;
      try {
        notice = PutScheduleRight(FEnv, options.TaskId);
      } catch (const Exception& e) {
        notice = "The schedule could not be put right: " + e.Message();
      }
      if (!notice.empty()) std::fprintf(stderr, "Kestrix-taskrun: %s\n", notice.c_str());
    }
    return 2;
  }
  // A refused start in a folder that is not the caller's (root starting a
  // user's task) leaves nothing there: no log, run state or lock of another
  // user would keep its owner's runs from writing theirs.
  if (!found && !FEnv.Store->IsOwnFolder()) {
    std::fprintf(stderr, "Kestrix-taskrun: The task does not start: %s.\n", refusal.c_str());
    return 2;
  }
  // The log is opened once, never through a link; in its place a link or
  // anything but a regular file refuses the start too.
  std::string logRefusal;
  TFileHandle logFd(logFile.empty() ? -1 : OpenTaskLog(logFile, logRefusal));
  if (refusal.empty()) refusal = logRefusal;
  auto log = Log ? Log : [&](const std::string& text) {
    const std::string line = "[" + FormatDateTime("yyyy-mm-dd hh:nn:ss:zzz", FEnv.System->Now()) + "] " + text + "\n";
    if (logFd.Get() < 0) {
      std::fputs(line.c_str(), stderr);
      return;
    }
    ssize_t ignored = ::write(logFd.Get(), line.data(), line.size());
    (void)ignored;
  };
  const std::string taskId = options.TaskId;
  // A start refused is told on stderr, where it was asked, detached or not
  // (it is refused before the runner leaves its caller), and in the log.
  auto refuse = [&](const std::string& text) {
    if (Log || logFd.Get() >= 0) log(text);
    std::fprintf(stderr, "Kestrix-taskrun: %s\n", text.c_str());
    return 2;
  };
  // The result of this start, where the task list shows it.
  auto record = [&](int result, const std::string& text) {
    FEnv.Store->UpdateState(taskId, [&](TTaskRunState& st) {
      st.LastResult = result;
      st.LastResultText = text;
      ++st.Results;
    });
  };
  std::string run = options.Now                ? "run on demand"
                    : options.Event == "logon" ? "run at logon"
                    : options.Event == "boot"  ? "run at start-up"
                                               : "scheduled run";
  // A refusal the task list shows as the last result as well.
  auto refuseAndRecord = [&](const std::string& reason) {
    refuse("The task does not start: " + reason + ".");
    try {
      record(TASK_RESULT_NOT_STARTED, "Did not start: " + reason + " (" + run + ").");
    } catch (const Exception& e) {
      log("The result cannot be recorded: " + e.Message());
    }
    return 2;
  };
  // The schedule is put right whenever the runner is called and finds it
  // otherwise than made for the tasks now (an earlier build's lines, a task
  // file mended, a crontab block that lost its end line).
  if (FEnv.Activation && FEnv.Store->IsOwnFolder()) {
    try {
      if (const std::string notice = PutScheduleRight(FEnv, refusal.empty() ? taskId : ""); !notice.empty())
        log(notice);
    } catch (const Exception& e) {
      log("The schedule could not be put right: " + e.Message());
    }
  }
  if (!refusal.empty()) return refuseAndRecord(refusal);
  // A run record that cannot be read is never taken for "no run yet": what
  // was due up to its last change (or up to now, when that is not known)
  // counts as run, and so does a start-up run of this boot; later ones run.
  if (const std::string damage = FEnv.Store->ReadState(taskId).Damage; !damage.empty()) {
    const TMoment now = FEnv.System->NowMoment();
    const std::string bootId = FProbes.BootId ? FProbes.BootId() : "";
    TMoment upTo = now;
    try {
      FEnv.Store->UpdateState(taskId, [&](TTaskRunState& st) {
        if (st.Damage.empty()) return;  // put right by another start meanwhile
        if (st.LastOccurrence == 0 || st.LastOccurrence > now) st.LastOccurrence = now;
        upTo = st.LastOccurrence;
        st.LastBootId = bootId;
      });
    } catch (const Exception& e) {
      // Nothing it ran could be recorded: it would run again at every start.
      return refuse("The task does not start: the record of its runs cannot be read (" + damage +
                    ") nor written again (" + e.Message() + ").");
    }
    log("The record of the task's runs cannot be read (" + damage + "); what was due up to " + MomentText(upTo) +
        " counts as run, and only what is due after it runs.");
  }
  const TStoredTask task = std::move(*found);
  const ITaskDefinition& d = *task.Definition;
  const ITaskSettings& s = d.Settings;
  const TMoment now = FEnv.System->NowMoment();
  auto notStarted = [&](const std::string& reason) {
    log("The task does not start: " + reason + ".");
    record(TASK_RESULT_NOT_STARTED, "Did not start: " + reason + " (" + run + ").");
    return 0;
  };

  // 1. Is it due? What is due is decided again and claimed under the lock of
  // the run state, so that of ticks at the same time only one takes it.
  if (!s.Enabled) return refuse("The task \"" + task.Name + "\" is disabled; it does not run.");
  if (options.Now && !s.AllowDemandStart)
    return refuse("The task \"" + task.Name + "\" does not allow to be run on demand.");
  // A duration the run needs that cannot be read is never taken as none.
  for (const auto& [key, value] :
       {std::pair<const char*, const std::string&>{"ExecutionTimeLimit", s.ExecutionTimeLimit},
        {"RestartInterval", s.RestartInterval}})
    if (!IsDurationOrEmpty(value))
      return refuseAndRecord(std::string("its ") + key + " \"" + value + "\" cannot be read as a duration");
  if (BeforeRun) BeforeRun();
  if (options.Now) {
    log("Run on demand.");
  } else if (options.Event == "logon" || options.Event == "boot") {
    const bool logon = options.Event == "logon";
    const std::string user = FEnv.System->UserName();
    bool fits = false;
    for (const auto& t : d.Triggers)
      if (CanFireHere(*t) && t->Type == (logon ? TASK_TRIGGER_LOGON : TASK_TRIGGER_BOOT) && InBoundaries(*t, now) &&
          (!logon || t->UserId.empty() || t->UserId == user))
        fits = true;
    if (!fits) return 0;
    if (!logon) {
      const std::string bootId = FProbes.BootId ? FProbes.BootId() : "";
      bool claimed = false;
      FEnv.Store->UpdateState(task.Id, [&](TTaskRunState& st) {
        if (!bootId.empty() && bootId == st.LastBootId) return;
        st.LastBootId = bootId;
        claimed = true;
      });
      if (!claimed) return 0;
    }
    log(logon ? "Run at logon." : "Run at start-up.");
  } else {
    // Occurrences are moments, so both passes of a time the clocks show twice count.
    const auto latest = LatestRunTime(d, now);
    if (!latest) return 0;
    const TMoment occurrence = *latest;
    const TMoment created = task.Created != 0 ? LocalMoment(task.Created) : 0;
    // A record of an occurrence later than now: the clock was set back. What
    // falls due from now on runs (from the minute before: this start may be
    // the tick of an occurrence just due), each once, and the log says so once.
    if (FEnv.Store->ReadState(task.Id).LastOccurrence > now) {
      TMoment recorded = 0;
      FEnv.Store->UpdateState(task.Id, [&](TTaskRunState& st) {
        if (st.LastOccurrence <= now) return;  // put right by another start meanwhile
        recorded = st.LastOccurrence;
        st.LastOccurrence = now - kSetBackSeconds;
      });
      if (recorded != 0)
        log("The clock was set back: the record of the task's runs holds the run of " + MomentText(recorded) +
            ", later than now (" + MomentText(now) + "); what falls due from now on runs.");
    }
    auto due = [&](const TTaskRunState& st) { return occurrence > std::max(st.LastOccurrence, created); };
    if (!due(FEnv.Store->ReadState(task.Id))) return 0;
    bool claimed = false;
    FEnv.Store->UpdateState(task.Id, [&](TTaskRunState& st) {
      if (!due(st)) return;
      st.LastOccurrence = occurrence;
      claimed = true;
    });
    if (!claimed) return 0;
    const std::string when = MomentText(occurrence);
    run = "run of " + when;
    // Late by the time that really passed: a start time the clocks skipped
    // going forward is due at the moment of the change.
    if (now - occurrence > kDueToleranceSeconds) {
      if (!s.StartWhenAvailable) {
        log("The run of " + when + " was missed; the task does not start when available.");
        record(TASK_RESULT_NOT_STARTED, "Missed: the task does not start when available (" + run + ").");
        return 0;
      }
      log("Starting the missed run of " + when + ".");
    } else {
      log("Scheduled run of " + when + ".");
    }
  }

  // 2. Guards.
  if (!options.Now) {
    std::string reason;
    if (s.RunOnlyIfIdle)
      reason = "it may start only when the computer is idle, which cannot be told here";
    else if (s.DisallowStartIfOnBatteries && FProbes.OnBattery && FProbes.OnBattery())
      reason = "the computer runs on battery power";
    else if (s.RunOnlyIfNetworkAvailable && FProbes.NetworkAvailable && !FProbes.NetworkAvailable())
      reason = "no network is available";
    else if (d.Principal.LogonType == TASK_LOGON_INTERACTIVE_TOKEN && FProbes.UserLoggedOn && !FProbes.UserLoggedOn())
      reason = "the user is not logged on";
    if (!reason.empty()) return notStarted(reason);
  }

  // 3. Other instances.
  const pid_t self = ::getpid();
  TLock lock(folder.empty() ? "" : folder + "/" + task.Id + ".lock");
  switch (s.MultipleInstances) {
    case TASK_INSTANCES_PARALLEL: break;
    case TASK_INSTANCES_QUEUE:
      if (!lock.Try()) {
        log("An instance is running; this one waits for it.");
        FEnv.Store->UpdateState(task.Id, [&](TTaskRunState& st) { st.Queued.push_back(self); });
        lock.Wait();
        FEnv.Store->UpdateState(task.Id, [&](TTaskRunState& st) { std::erase(st.Queued, self); });
      }
      break;
    case TASK_INSTANCES_STOP_EXISTING:
      if (!lock.Try()) {
        log("An instance is running; it is stopped first.");
        for (int pid : FEnv.Store->ReadState(task.Id).Running) ::kill(pid, SIGTERM);
        lock.Wait();
      }
      break;
    default:
      if (!lock.Try()) {
        log("An instance is running; this start is ignored.");
        record(TASK_RESULT_NOT_STARTED, "Did not start: another instance was running (" + run + ").");
        return 0;
      }
  }
  if (gStop) {
    notStarted("the runner was asked to stop");
    return 1;
  }

  // 4. The actions.
  FEnv.Store->UpdateState(task.Id, [&](TTaskRunState& st) {
    st.Running.push_back(self);
    st.HasRun = true;
    st.LastRunTime = FEnv.System->Now();
  });
  // Durations are at most kMaxDurationSeconds, so the deadline cannot wrap.
  std::optional<std::uint64_t> deadline;
  if (auto limit = ParseIsoDurationMs(s.ExecutionTimeLimit); limit && *limit > 0)
    deadline = GetTickCount64() + static_cast<std::uint64_t>(*limit);
  TRun execution(task, FProbes, log, logFd.Get());
  int result = execution.Execute(deadline);
  const auto interval = ParseIsoDurationMs(s.RestartInterval);
  for (int attempt = 1;
       result != 0 && !execution.Terminated && !gStop && interval && *interval > 0 && attempt <= s.RestartCount;
       ++attempt) {
    log("The run failed; restart " + std::to_string(attempt) + " of " + std::to_string(s.RestartCount) + " in " +
        s.RestartInterval + ".");
    Sleep(static_cast<std::uint64_t>(*interval));
    if (gStop || (deadline && GetTickCount64() >= *deadline)) break;
    result = execution.Execute(deadline);
  }

  // 5. The record.
  const bool terminated = execution.Terminated;
  std::string text;
  if (terminated)
    text = "Stopped: " + execution.StopReason + " (" + run + ").";
  else if (result == 0)
    text = "Succeeded (" + run + ").";
  else
    text = "Failed: " + (execution.Failure.empty() ? "exit code " + std::to_string(result) : execution.Failure) + " (" +
           run + ").";
  FEnv.Store->UpdateState(task.Id, [&](TTaskRunState& st) {
    std::erase(st.Running, self);
    st.LastRunEnd = FEnv.System->Now();
    st.LastResult = result;
    st.LastResultText = text;
    ++st.Results;
    st.Terminated = terminated;
  });
  log(terminated ? "The run was stopped." : "The run ended with result " + std::to_string(result) + ".");
  return result == 0 && !terminated ? 0 : 1;
}

// ---------------------------------------------------------------------------

namespace {

void OnTerm(int) { gStop = true; }

const char kUsage[] = "Usage: Kestrix-taskrun --task <id> [--now | --event logon|boot] [--store <folder>] [--detach]\n";

int Usage(const std::string& text) {
  std::fprintf(stderr, "Kestrix-taskrun: %s\n%s", text.c_str(), kUsage);
  return 2;
}

// What --help prints.
const char kHelp[] =
    "Runs a scheduled task of Kestrix when it is due: started by a timer, the crontab, an autostart entry or a\n"
    "run on demand.\n"
    "  --task <id>          the task (16 lower-case hexadecimal digits)\n"
    "  --now                run it at once, as a run on demand\n"
    "  --event logon|boot   run it for its logon or start-up trigger\n"
    "  --store <folder>     the folder of the task files, if not the user's own\n"
    "  --detach             check the task, then run it in the background and end\n"
    "Exit status: 0 the task ran and succeeded, nothing was due, or the run went on in the background;\n"
    "1 it ran and failed or was stopped; 2 there is no such task, it may not start this way, or an\n"
    "argument is wrong.\n";

}  // namespace

int TaskRunMain(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    std::fputs(kHelp, stdout);
    return 0;
  }
  TRunnerOptions options;
  std::string store;
  bool detach = false;
  // An option given twice would leave one of its values unused, or be taken
  // for more than it says: refused, as the program refuses a parameter it
  // cannot take.
  std::vector<std::string> given;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool known = a == "--task" || a == "--store" || a == "--event" || a == "--now" || a == "--detach";
    if (known && std::find(given.begin(), given.end(), a) != given.end()) return Usage(a + " is given more than once.");
    given.push_back(a);
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    if (a == "--task") {
      auto v = value();
      if (!v) return Usage("--task needs a task id.");
      options.TaskId = *v;
    } else if (a == "--store") {
      auto v = value();
      if (!v || v->empty()) return Usage("--store needs a folder.");
      store = *v;
    } else if (a == "--event") {
      auto v = value();
      if (!v || (*v != "logon" && *v != "boot"))
        return Usage("--event takes logon or boot" + (v ? ", not \"" + *v + "\"." : std::string(".")));
      options.Event = *v;
    } else if (a == "--now") {
      options.Now = true;
    } else if (a == "--detach") {
      detach = true;
    } else {
      return Usage("unknown argument \"" + a + "\".");
    }
  }
  if (options.Now && !options.Event.empty()) return Usage("--now and --event are alternatives; give one of them.");
  // Ids are written in lower case, as the task files are named.
  if (std::find(given.begin(), given.end(), "--task") == given.end()) return Usage("--task is missing.");
  if (!IsTaskId(options.TaskId))
    return Usage("\"" + options.TaskId + "\" is no task id: a task id is 16 lower-case hexadecimal digits (0-9, a-f).");
  struct sigaction sa {};
  sa.sa_handler = OnTerm;
  sigemptyset(&sa.sa_mask);
  // A signal the runner was started with ignored (nohup) stays ignored.
  for (const int signal : {SIGTERM, SIGINT, SIGHUP})
    if (!IgnoredAtStart(signal)) ::sigaction(signal, &sa, nullptr);
  SetCommandLine(argc, argv);
  auto env = TTaskEnvironment::Linux();
  if (!store.empty()) env->Store = std::make_shared<TFileTaskStore>(store);
  try {
    TTaskRunner runner(*env);
    // Detached only once the task is found and may start: a start refused
    // before ends with its status, as it does without --detach.
    if (detach)
      runner.BeforeRun = [] {
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child < 0) throw Exception("cannot go on in the background: " + SysErrorMessage(errno));
        if (child > 0) ::_exit(0);
        ::setsid();
      };
    return runner.Run(options);
  } catch (const Exception& e) {
    std::fprintf(stderr, "Kestrix-taskrun: %s\n", e.what());
    return 1;
  }
}

std::string PutScheduleRightAtStart(TTaskEnvironment& env) {
  if (!env.Activation || !env.Store->IsOwnFolder()) return "";
  std::set<std::string> ids;
  std::string notice;
  try {
    ids = ScheduleDrift(env).Ids;
    notice = PutScheduleRight(env);
  } catch (const Exception& e) {
    notice = "The schedule could not be put right: " + e.Message();
  }
  if (notice.empty()) return notice;
  const std::string folder = env.Store->Folder();
  if (folder.empty()) return notice;
  const std::string line = "[" + FormatDateTime("yyyy-mm-dd hh:nn:ss:zzz", env.System->Now()) + "] " + notice + "\n";
  for (const auto& id : ids) {
    std::string why;
    TFileHandle logFd(OpenTaskLog(folder + "/" + id + ".log", why));
    if (logFd.Get() < 0) continue;
    ssize_t ignored = ::write(logFd.Get(), line.data(), line.size());
    (void)ignored;
  }
  return notice;
}
