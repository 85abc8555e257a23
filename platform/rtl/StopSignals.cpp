#include "platform/rtl/StopSignals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace {

std::atomic<int> gStopSignal{0};
// The signal that ends the process at once (see SetStopEndsProcess): named by
// StopSignalName for the last words, never seen by the work as a stop, so
// nothing it does meanwhile reports a stop of its own.
std::atomic<int> gEndingSignal{0};

// The actions and their lock; never freed, the signal thread may outlive main.
std::mutex& ActionLock() {
  static auto* lock = new std::mutex();
  return *lock;
}
std::map<int, std::function<void()>>& Actions() {
  static auto* actions = new std::map<int, std::function<void()>>();
  return *actions;
}
int gNextAction = 1;
// Under ActionLock: whether a stop ends the process at once, and what it says first.
bool gEndsProcess = false;
// Under ActionLock: the holds of TStopSignalHold, and the signal that waits
// for the last of them to end (0 when none does).
int gHolds = 0;
int gHeldSignal = 0;
std::function<void()>& LastWords() {
  static auto* words = new std::function<void()>();
  return *words;
}

// Under ActionLock, with gEndsProcess: the process ends at once by the
// signal, after its last words.
[[noreturn]] void EndProcess(int signal) {
  gEndingSignal = signal;
  try {
    if (LastWords()) LastWords()();
  } catch (...) {
  }
  ::_exit(128 + signal);
}

// The signals whose action was "ignore" as the process started.
const sigset_t& StartIgnored() {
  static const sigset_t ignored = [] {
    sigset_t set;
    sigemptyset(&set);
    for (int signal = 1; signal < NSIG; ++signal) {
      struct sigaction action {};
      if (::sigaction(signal, nullptr, &action) == 0 && !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN)
        sigaddset(&set, signal);
    }
    return set;
  }();
  return ignored;
}
// Read as the program is loaded, before main can change an action.
[[maybe_unused]] const bool gStartIgnoredRead = (StartIgnored(), true);

// The stop signals that the process takes: those not ignored at start.
sigset_t StopSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT})
    if (!IgnoredAtStart(signal)) sigaddset(&set, signal);
  return set;
}

void TakeSignals() {
  const sigset_t set = StopSet();
  for (;;) {
    int signal = 0;
    if (sigwait(&set, &signal) != 0) continue;
    std::unique_lock<std::mutex> guard(ActionLock());
    // What would end the process waits while a file takes its place.
    if (gHolds > 0 && (gEndsProcess || gStopSignal != 0)) {
      if (gHeldSignal == 0) gHeldSignal = signal;
      continue;
    }
    if (gEndsProcess) EndProcess(signal);
    int none = 0;
    if (!gStopSignal.compare_exchange_strong(none, signal)) {
      // A second request: the process ends as the signal ends it.
      guard.unlock();
      ::signal(signal, SIG_DFL);
      pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
      ::raise(signal);
      continue;
    }
    for (auto& [id, action] : Actions()) action();
  }
}

}  // namespace

bool IgnoredAtStart(int signal) { return signal > 0 && signal < NSIG && sigismember(&StartIgnored(), signal) == 1; }

void SetChildSignals(posix_spawnattr_t& attr, short flags) {
  sigset_t none, defaults;
  sigemptyset(&none);
  sigfillset(&defaults);
  for (int signal = 1; signal < NSIG; ++signal)
    if (IgnoredAtStart(signal)) sigdelset(&defaults, signal);
  posix_spawnattr_setflags(&attr, static_cast<short>(flags | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
}

void ResetChildSignals() {
  const sigset_t& ignored = StartIgnored();
  for (int signal = 1; signal < NSIG; ++signal) {
    if (signal == SIGKILL || signal == SIGSTOP) continue;
    struct sigaction action {};
    action.sa_handler = sigismember(&ignored, signal) == 1 ? SIG_IGN : SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

void InstallStopSignals() {
  static std::once_flag once;
  std::call_once(once, [] {
    const sigset_t set = StopSet();
    // Started with all four ignored, the process has none to take.
    if (sigisemptyset(&set)) return;
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread(TakeSignals).detach();
  });
}

int StopSignal() { return gStopSignal.load(); }

std::string StopSignalName() {
  const int signal = gEndingSignal != 0 ? gEndingSignal.load() : StopSignal();
  switch (signal) {
    case 0: return {};
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    case SIGQUIT: return "SIGQUIT";
    default: return "signal " + std::to_string(signal);
  }
}

int AddStopAction(std::function<void()> action) {
  std::lock_guard<std::mutex> guard(ActionLock());
  if (StopSignal() != 0) action();
  const int id = gNextAction++;
  Actions()[id] = std::move(action);
  return id;
}

void RemoveStopAction(int id) {
  std::lock_guard<std::mutex> guard(ActionLock());
  Actions().erase(id);
}

void SetStopEndsProcess(std::function<void()> lastWords) {
  std::lock_guard<std::mutex> guard(ActionLock());
  if (StopSignal() != 0) {
    // Asked to stop already: the process ends now.
    if (lastWords) lastWords();
    ::_exit(128 + StopSignal());
  }
  gEndsProcess = true;
  LastWords() = std::move(lastWords);
}

void ClearStopEndsProcess() {
  std::lock_guard<std::mutex> guard(ActionLock());
  gEndsProcess = false;
  LastWords() = nullptr;
}

TStopSignalHold::TStopSignalHold() {
  std::lock_guard<std::mutex> guard(ActionLock());
  ++gHolds;
}

TStopSignalHold::~TStopSignalHold() {
  std::unique_lock<std::mutex> guard(ActionLock());
  if (--gHolds > 0 || gHeldSignal == 0) return;
  // The signal that waited is acted on here and now, as the signal thread
  // would have: the process ends before anything else happens in it.
  const int signal = std::exchange(gHeldSignal, 0);
  if (gEndsProcess) EndProcess(signal);
  guard.unlock();
  ::signal(signal, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal);
}
