// A stop request that would end the process at once (a second one, or one at
// the start of a run) waits while a file takes its place, and is acted on as
// soon as the last hold ends; a first request is only recorded, as ever.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/StopSignals.h"

namespace {

// Runs in a child process that takes the stop signals: `signals` sent to
// itself while `holds` nested holds last (each one taken before the next
// is sent), "held" written to the pipe once they have all come, then the
// holds end. Answers what the child wrote and how it ended (its exit status,
// or 128 + the signal that ended it).
std::pair<std::string, int> InChild(int holds, const std::vector<int>& signals, bool startOfRun) {
  int fds[2];
  if (::pipe(fds) != 0) return {"no pipe", -1};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    InstallStopSignals();
    if (startOfRun) SetStopEndsProcess([] {});
    {
      std::vector<std::unique_ptr<TStopSignalHold>> held;
      for (int i = 0; i < holds; ++i) held.push_back(std::make_unique<TStopSignalHold>());
      for (const int signal : signals) {
        ::kill(::getpid(), signal);
        // The signal thread takes it: a first one records itself.
        for (int i = 0; i < 100 && StopSignal() == 0 && !startOfRun; ++i) ::usleep(10'000);
        ::usleep(200'000);
      }
      ssize_t ignored = ::write(fds[1], "held", 4);
      (void)ignored;
      while (!held.empty()) {
        held.pop_back();
        if (!held.empty()) {
          ignored = ::write(fds[1], " inner", 6);
          ::usleep(200'000);
        }
      }
    }
    ::usleep(500'000);
    ::_exit(StopSignal() == 0 ? 0 : 7);
  }
  ::close(fds[1]);
  std::string said;
  char buf[256];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return {said, WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status)};
}

}  // namespace

TEST(StopSignals, WhatWouldEndTheProcessWaitsForTheLastHoldToEnd) {
  const struct {
    const char* Name;
    int Holds;
    std::vector<int> Signals;
    bool StartOfRun;
    std::string Said;
    int Ended;
  } cases[] = {
      // A second request ends the process as the signal does, once the hold ends.
      {"two TERMs", 1, {SIGTERM, SIGTERM}, false, "held", 128 + SIGTERM},
      {"INT then TERM", 1, {SIGINT, SIGTERM}, false, "held", 128 + SIGTERM},
      {"two TERMs, nested holds", 2, {SIGTERM, SIGTERM}, false, "held inner", 128 + SIGTERM},
      // A first request is the work's to see: it goes on (7: it saw the stop).
      {"one TERM", 1, {SIGTERM}, false, "held", 7},
      // At the start of a run a request ends the process with 128 + its number.
      {"an INT at the start of a run", 1, {SIGINT}, true, "held", 128 + SIGINT},
      // Without a hold the second request ends the process at once.
      {"two TERMs, no hold", 0, {SIGTERM, SIGTERM}, false, "", 128 + SIGTERM},
  };
  for (const auto& c : cases) {
    const auto [said, ended] = InChild(c.Holds, c.Signals, c.StartOfRun);
    EXPECT_EQ(c.Said, said) << c.Name;
    EXPECT_EQ(c.Ended, ended) << c.Name;
  }
}
