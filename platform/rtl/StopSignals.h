#pragma once
// Stop requests of an unattended run: SIGTERM (how systemd, cron and kill end
// a job) and SIGINT (Ctrl+C). Once installed, the two signals are taken by a
// thread of their own: the first one records itself (StopSignal) and runs the
// stop actions, which break off whatever waits on the outside (a server); the
// work sees StopSignal and stops as the Stop button stops it. A second signal
// ends the process at once.
#include <functional>
#include <string>

// Blocks the two signals in the calling thread (and so in every thread it
// starts later) and starts the thread that takes them. Call it before any
// other thread starts; a second call does nothing.
void InstallStopSignals();
// The signal that asked the process to stop; 0 while none did.
int StopSignal();
// "SIGTERM", "SIGINT" (or "signal <n>"), empty while no signal came.
std::string StopSignalName();
// An action run on the signal thread when a stop is requested (at once when
// one was requested before). Answers the id that removes it again.
int AddStopAction(std::function<void()> action);
// Removes the action; when it is running, waits until it has ended.
void RemoveStopAction(int id);
