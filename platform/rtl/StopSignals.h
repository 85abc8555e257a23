#pragma once
// Stop requests of an unattended run: SIGTERM (how systemd, cron and kill end
// a job), SIGINT (Ctrl+C), SIGHUP (the terminal or session went away) and
// SIGQUIT, all four taken alike. Once installed, the signals are taken by a
// thread of their own: the first one records itself (StopSignal) and runs the
// stop actions, which break off whatever waits on the outside (a server); the
// work sees StopSignal and stops as the Stop button stops it. A second signal
// ends the process at once. A signal that the process was started with
// ignored (nohup, a background job) stays ignored: it is neither taken nor
// blocked, and the processes the program starts get it ignored too.
#include <spawn.h>

#include <functional>
#include <string>

// Whether the signal was ignored when the process started (nohup ignores
// SIGHUP, a shell's background job SIGINT and SIGQUIT). Read as the program
// is loaded, before main runs.
bool IgnoredAtStart(int signal);
// The signals of a process the program starts, as a spawn sets them: none
// blocked, every action the default but those of the signals ignored at
// start, which stay ignored. `flags` are further POSIX_SPAWN_* flags.
void SetChildSignals(posix_spawnattr_t& attr, short flags = 0);
// The same in a child made by fork, before its exec: async-signal-safe.
void ResetChildSignals();

// Blocks the four signals but those ignored at start in the calling thread
// (and so in every thread it starts later) and starts the thread that takes
// them. Call it first thing in main, before any other thread starts; a
// second call does nothing.
void InstallStopSignals();
// The signal that asked the process to stop; 0 while none did.
int StopSignal();
// "SIGTERM", "SIGINT", "SIGHUP", "SIGQUIT" (or "signal <n>"), empty while no
// signal came.
std::string StopSignalName();
// An action run on the signal thread when a stop is requested (at once when
// one was requested before). Answers the id that removes it again.
int AddStopAction(std::function<void()> action);
// Removes the action; when it is running, waits until it has ended.
void RemoveStopAction(int id);

// While the start of a run has nothing open that a stop would have to put
// right (no target, no statement), a stop request ends the process at once,
// whatever the run waits for (a lock, a name lookup, a file): the signal is
// recorded, lastWords runs on the signal thread (it may write the last line),
// and the process exits with 128 + the signal's number. Each call replaces
// the last words of the one before.
void SetStopEndsProcess(std::function<void()> lastWords);
// From here on a stop request is the work's to see (StopSignal). When it
// returns, no signal ends the process at once any more.
void ClearStopEndsProcess();

// Held while a file takes its place (TAtomicFile's commits): a stop request
// that would end the process at once (a second one, or one at the start of a
// run) waits until the last hold has ended, and is then acted on; a first
// request is recorded as ever, for the work to see once the file is in place.
// Holds nest and may be taken by several threads at once. Without
// InstallStopSignals a hold does nothing.
class TStopSignalHold {
public:
  TStopSignalHold();
  ~TStopSignalHold();
  TStopSignalHold(const TStopSignalHold&) = delete;
  TStopSignalHold& operator=(const TStopSignalHold&) = delete;
};
