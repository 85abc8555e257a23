#include "platform/db/ServerWait.h"

#include <utility>

namespace {
TServerWaitRunner& ThreadRunner() {
  thread_local TServerWaitRunner runner;
  return runner;
}
}  // namespace

TServerWaitScope::TServerWaitScope(TServerWaitRunner runner) : FPrevious(std::move(ThreadRunner())) {
  ThreadRunner() = std::move(runner);
}

TServerWaitScope::~TServerWaitScope() { ThreadRunner() = std::move(FPrevious); }

bool HasServerWaitRunner() { return static_cast<bool>(ThreadRunner()); }

void RunServerWait(const std::function<void()>& wait) {
  // A copy: what the thread does meanwhile may open or close a scope.
  const TServerWaitRunner runner = ThreadRunner();
  if (runner)
    runner(wait);
  else
    wait();
}
