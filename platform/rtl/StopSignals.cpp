#include "platform/rtl/StopSignals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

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
std::function<void()>& LastWords() {
  static auto* words = new std::function<void()>();
  return *words;
}

sigset_t StopSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaddset(&set, signal);
  return set;
}

void TakeSignals() {
  const sigset_t set = StopSet();
  for (;;) {
    int signal = 0;
    if (sigwait(&set, &signal) != 0) continue;
    std::unique_lock<std::mutex> guard(ActionLock());
    if (gEndsProcess) {
      gEndingSignal = signal;
      try {
        if (LastWords()) LastWords()();
      } catch (...) {
      }
      ::_exit(128 + signal);
    }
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

void InstallStopSignals() {
  static std::once_flag once;
  std::call_once(once, [] {
    const sigset_t set = StopSet();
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
