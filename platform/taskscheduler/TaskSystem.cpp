/*
 * Carries out what the scheduler needs from the machine and builds the environments it works in.
 * TTaskSystem::Run spawns a program on pipes, feeds its input and reads its output together under
 * a 60-second deadline. StartDetached forks twice and learns of an exec failure through a
 * close-on-exec pipe. The other methods read the clock, the user, the host, the systemd socket,
 * PATH, cron pid files and /proc. TFakeTaskSystem records calls and keeps a crontab in memory.
 * TTaskEnvironment::Default and SetDefault share one process-wide slot guarded by a mutex.
 */
#include "platform/taskscheduler/TaskSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/rtl/SpecialFolders.h"
#include "platform/rtl/StopSignals.h"
#include "platform/rtl/StrUtils.h"
#include "platform/taskscheduler/TaskOccurrences.h"

extern char** environ;

namespace {

// The pointers point into the strings of argv, so argv must outlive the result and stay unchanged.
// The trailing null ends the list, as exec requires.
std::vector<char*> ArgvOf(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  for (const auto& a : argv) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

// Function-local statics are built on first use, so the lock and the slot exist before any call,
// whatever the order of static initialisation.
std::mutex& DefaultLock() {
  static std::mutex lock;
  return lock;
}
std::shared_ptr<TTaskEnvironment>& DefaultSlot() {
  static std::shared_ptr<TTaskEnvironment> slot;
  return slot;
}

}  // namespace

TCommandResult TTaskSystem::Run(const std::vector<std::string>& argv, const std::string& input) {
  TCommandResult result;
  // An empty argv starts nothing and gives ExitCode -1 with no output.
  if (argv.empty()) return result;
  int in[2], out[2];
  // Close-on-exec keeps every pipe end out of the program; dup2 below clears that flag only on the
  // copies made as 0, 1 and 2.
  if (::pipe2(in, O_CLOEXEC) != 0) return result;
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  // Standard output and standard error share one pipe, so Output holds both in the order they were
  // written.
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  // The SIGPIPE ignored below is this process's own: the program gets the
  // signals as this process got them at its start.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  SetChildSignals(attr);
  auto args = ArgvOf(argv);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(in[0]);
  ::close(out[1]);
  if (rc != 0) {
    ::close(in[1]);
    ::close(out[0]);
    // posix_spawnp returns its error number instead of setting errno; ExitCode stays -1.
    result.Output = argv[0] + ": " + SysErrorMessage(rc);
    return result;
  }
  // Feed the input and collect the output together, so neither side blocks.
  size_t written = 0;
  int inFd = in[1];
  // With no input the write end is closed at once, so the program reads end of file immediately.
  if (input.empty()) {
    ::close(inFd);
    inFd = -1;
  }
  // A program that stops reading its input must not end this process.
  ::signal(SIGPIPE, SIG_IGN);
  const std::uint64_t deadline = GetTickCount64() + 60000;
  bool open = true;
  while (open && GetTickCount64() < deadline) {
    pollfd fds[2] = {{out[0], POLLIN, 0}, {inFd, POLLOUT, 0}};
    // The 200 ms timeout makes the loop check the deadline at least that often; once inFd is -1,
    // only the output entry is polled.
    int n = ::poll(fds, inFd >= 0 ? 2 : 1, 200);
    if (n < 0 && errno != EINTR) break;
    if (inFd >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t w = ::write(inFd, input.data() + written, input.size() - written);
      if (w > 0) written += static_cast<size_t>(w);
      // A failed write (EPIPE when the program has closed its input) closes the input end.
      // Example: 100000 bytes of input on a pipe that takes 65536 are sent in two writes, and then
      // the end is closed.
      if (w < 0 || written == input.size()) {
        ::close(inFd);
        inFd = -1;
      }
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buf[4096];
      ssize_t r = ::read(out[0], buf, sizeof buf);
      // A read of 0 means every writer has closed; a read error other than EINTR also ends the
      // loop.
      if (r > 0)
        result.Output.append(buf, static_cast<size_t>(r));
      else if (r == 0 || errno != EINTR)
        open = false;
    }
  }
  if (inFd >= 0) ::close(inFd);
  ::close(out[0]);
  // Open is still true only when the deadline passed; the kill keeps the waitpid below from
  // blocking.
  if (open) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A program killed by a signal, including this kill at the deadline, gives -1.
  result.ExitCode = !open && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

void TTaskSystem::StartDetached(const std::vector<std::string>& argv) {
  if (argv.empty()) return;
  auto args = ArgvOf(argv);
  // A name with a slash is executed as given; any other name is looked up on PATH by execvp.
  const bool path = argv[0].find('/') != std::string::npos;
  // The program's own process tells through this pipe why it could not be
  // started; the pipe closes without a word when the program runs.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0)
    throw ETaskServiceError("Cannot start \"" + argv[0] + "\". " + SysErrorMessage(errno), errno);
  // The first child starts a new session, forks again and exits, so the program runs in a
  // grandchild that is not a session leader and that this process never has to reap.
  pid_t child = ::fork();
  if (child < 0) {
    const int err = errno;
    ::close(report[0]);
    ::close(report[1]);
    throw ETaskServiceError("Cannot start \"" + argv[0] + "\". " + SysErrorMessage(err), err);
  }
  if (child == 0) {
    ::close(report[0]);
    ::setsid();
    if (::fork() != 0) ::_exit(0);
    ResetChildSignals();
    int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
    }
    if (path)
      ::execv(args[0], args.data());
    else
      ::execvp(args[0], args.data());
    // Reached only when exec failed; its errno goes to the parent through the pipe.
    const int err = errno;
    ssize_t ignored = ::write(report[1], &err, sizeof err);
    (void)ignored;
    ::_exit(127);
  }
  ::close(report[1]);
  int status;
  // Reaps the intermediate child, which exits right after its fork.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int err = 0;
  ssize_t got;
  // The read ends with 0 bytes once exec closes the grandchild's copy of the pipe. This works only
  // because the parent closed report[1] above; otherwise the read would never see end of file.
  while ((got = ::read(report[0], &err, sizeof err)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (got == static_cast<ssize_t>(sizeof err))
    throw ETaskServiceError("Cannot start \"" + argv[0] + "\": " + SysErrorMessage(err), err);
}

TDateTime TTaskSystem::Now() { return ::Now(); }

std::int64_t TTaskSystem::NowMoment() { return static_cast<std::int64_t>(::time(nullptr)); }

std::string TTaskSystem::UserName() {
  // Uses the passwd entry of the effective user id, and falls back to $USER when there is none.
  if (passwd* pw = ::getpwuid(::geteuid())) return pw->pw_name;
  return GetEnvironmentVariable("USER");
}

bool TTaskSystem::IsRoot() { return ::geteuid() == 0; }

std::string TTaskSystem::HostName() {
  char buf[256] = {};
  // Passing one byte less than the buffer keeps the last byte NUL even when the name is cut short.
  if (::gethostname(buf, sizeof buf - 1) != 0) return "localhost";
  return buf;
}

bool TTaskSystem::UserManagerAvailable() {
  const std::string runtime = GetEnvironmentVariable("XDG_RUNTIME_DIR");
  if (runtime.empty()) return false;
  struct stat st;
  // Only a socket at that path counts; a missing file or any other kind of file gives false.
  return ::stat((runtime + "/systemd/private").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

bool TTaskSystem::CommandAvailable(const std::string& name) {
  // A name with a slash is checked as given. PATH entries that are empty are skipped rather than
  // read as the current folder.
  if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0;
  for (const auto& dir : Split(GetEnvironmentVariable("PATH"), ":"))
    if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0) return true;
  return false;
}

namespace {

bool IsCronDaemonName(const std::string& path) {
  const std::string name = ExtractFileName(path);
  return name == "cron" || name == "crond" || name == "fcron" || name == "dcron";
}

// The process's command words, as /proc holds them; empty when it has gone
// or may not be looked at.
std::vector<std::string> ProcessWords(const std::string& pid) {
  std::string bytes;
  try {
    bytes = ReadFileBytes("/proc/" + pid + "/cmdline");
  } catch (const Exception&) {
    return {};
  }
  std::vector<std::string> words;
  // Words are split at NUL bytes; the trailing NUL adds no empty word. Example: "crond\0-f\0"
  // gives {"crond", "-f"}.
  for (size_t start = 0; start < bytes.size();) {
    size_t end = bytes.find('\0', start);
    if (end == std::string::npos) end = bytes.size();
    words.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

}  // namespace

bool TTaskSystem::CronDaemonRunning() {
  // A pid file tells also where the processes of others cannot be seen.
  for (const char* file : {"/run/crond.pid", "/run/cron.pid", "/var/run/crond.pid", "/var/run/cron.pid"}) {
    std::string text;
    try {
      text = ReadFileBytes(file);
    } catch (const Exception&) {
      continue;
    }
    // Text that is not a number gives 0 and is skipped. Signal 0 only probes; EPERM means the
    // process exists but belongs to another user.
    const int pid = StrToIntDef(Trim(text), 0);
    if (pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM)) return true;
  }
  DIR* proc = ::opendir("/proc");
  if (!proc) return false;
  bool found = false;
  while (dirent* entry = ::readdir(proc)) {
    const std::string pid = entry->d_name;
    // Only the all-digit entries of /proc are processes.
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::vector<std::string> words = ProcessWords(pid);
    if (words.empty()) continue;
    // Also matches "busybox crond -f", where the daemon's name is the second word.
    if (IsCronDaemonName(words[0]) ||
        (ExtractFileName(words[0]) == "busybox" && words.size() > 1 && IsCronDaemonName(words[1]))) {
      found = true;
      break;
    }
  }
  ::closedir(proc);
  return found;
}

TLingerState UserLingerState(TTaskSystem& system) {
  const std::string user = system.UserName();
  if (user.empty()) return lsUnknown;
  // The "--" keeps a user name that starts with a dash from being read as an option.
  const TCommandResult r = system.Run({"loginctl", "show-user", "--property=Linger", "--value", "--", user});
  const std::string answer = Trim(r.Output);
  if (r.ExitCode == 0 && answer == "yes") return lsOn;
  if (r.ExitCode == 0 && answer == "no") return lsOff;
  // logind knows only users that are logged on or lingering.
  if (r.ExitCode > 0 && ContainsStr(answer, "is not logged in or lingering")) return lsOff;
  return lsUnknown;
}

std::string EnableLingerCommand(const std::string& user) { return "loginctl enable-linger " + user; }

// ---------------------------------------------------------------------------

TCommandResult TFakeTaskSystem::Run(const std::vector<std::string>& argv, const std::string& input) {
  // The call is recorded before Answer runs, so Answer receives Calls.back(). An answer with
  // ExitCode -1 falls through to the default handling.
  Calls.push_back({argv, input});
  if (Answer) {
    TCommandResult answer = Answer(Calls.back());
    if (answer.ExitCode >= 0) return answer;
  }
  // A command counts as crontab when any word contains "crontab", so a replacement crontab command
  // whose words include it is handled the same way.
  const bool crontab = !argv.empty() && (ContainsStr(Join(argv, " "), "crontab"));
  if (crontab && argv.back() == "-l") {
    // Without a crontab, listing fails with exit code 1, as the real command does.
    if (!HasCrontab) return {1, "no crontab for " + User + "\n"};
    return {0, Crontab};
  }
  if (crontab && argv.back() == "-") {
    Crontab = input;
    HasCrontab = true;
    return {0, ""};
  }
  return {0, ""};
}

void TFakeTaskSystem::StartDetached(const std::vector<std::string>& argv) {
  if (StartError != 0)
    throw ETaskServiceError("Cannot start \"" + argv.at(0) + "\": " + SysErrorMessage(StartError), StartError);
  Started.push_back(argv);
}

// A nonzero Clock is turned into a moment by LocalMoment; with 0 the real time is used.
std::int64_t TFakeTaskSystem::NowMoment() { return Clock != 0 ? LocalMoment(Clock) : TTaskSystem::NowMoment(); }

std::vector<std::string> TFakeTaskSystem::CommandLines() const {
  std::vector<std::string> lines;
  for (const auto& c : Calls) lines.push_back(Join(c.Argv, " "));
  return lines;
}

// ---------------------------------------------------------------------------

std::shared_ptr<TTaskEnvironment> TTaskEnvironment::Linux() {
  auto env = std::make_shared<TTaskEnvironment>();
  env->Store = std::make_shared<TFileTaskStore>(GetAppDataPath() + "/Kestrix/tasks");
  env->System = std::make_shared<TTaskSystem>();
  env->UnitFolder = GetConfigPath() + "/systemd/user";
  env->AutostartFolder = GetConfigPath() + "/autostart";
  env->RunnerPath = ExtractFilePath(GetModuleFileName()) + "Kestrix-taskrun";
  // KESTRIX_CRONTAB gives another crontab command (its words parted by
  // blanks), as tests do so that no run of theirs reaches the user's crontab.
  if (const std::string crontab = GetEnvironmentVariable("KESTRIX_CRONTAB"); !crontab.empty()) {
    // The default words are replaced, not extended. Example: "env A=1 crontab" gives {"env",
    // "A=1", "crontab"}.
    env->Crontab.clear();
    for (const auto& word : Split(crontab, " "))
      if (!word.empty()) env->Crontab.push_back(word);
  }
  return env;
}

std::shared_ptr<TTaskEnvironment> TTaskEnvironment::InMemory(const std::string& folder) {
  auto env = std::make_shared<TTaskEnvironment>();
  env->Store = std::make_shared<TMemoryTaskStore>();
  env->System = std::make_shared<TFakeTaskSystem>();
  // Without a folder, saved tasks are only kept and get no units or entries.
  env->Activation = !folder.empty();
  env->UnitFolder = folder + "/systemd/user";
  env->AutostartFolder = folder + "/autostart";
  env->RunnerPath = "/opt/kestrix/Kestrix-taskrun";
  return env;
}

std::shared_ptr<TTaskEnvironment> TTaskEnvironment::Default() {
  std::lock_guard<std::mutex> lock(DefaultLock());
  // While the slot is empty, each call builds a new Linux() environment, which is not stored, so
  // two calls return separate stores and systems.
  return DefaultSlot() ? DefaultSlot() : Linux();
}

void TTaskEnvironment::SetDefault(std::shared_ptr<TTaskEnvironment> environment) {
  std::lock_guard<std::mutex> lock(DefaultLock());
  DefaultSlot() = std::move(environment);
}
