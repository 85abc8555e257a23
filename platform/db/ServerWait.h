#pragma once
// How a thread that must keep answering (a window's) waits on a server.
// While a TServerWaitScope is open on a thread, the waits that the database
// work of that thread hands to RunServerWait (a statement's execution, the
// next rows of a stream, a count) go to the scope's runner, which runs them
// elsewhere and returns once they have ended; the thread meanwhile does its
// own work (a window paints and takes clicks). The final write of a file
// target (a workbook of a million rows) goes the same way: long work that
// touches nothing of the window. Without a scope, and on every other thread,
// a wait simply runs.
//
//   TServerWaitScope waits([](const std::function<void()>& wait) { RunInBackground(wait); });
//   reader->Open();  // the statement runs on a worker; the window answers
#include <functional>

// Runs the wait (which blocks on the server) and returns when it has ended,
// raising what it raised.
using TServerWaitRunner = std::function<void(const std::function<void()>& wait)>;

class TServerWaitScope {
public:
  explicit TServerWaitScope(TServerWaitRunner runner);
  // The thread's runner before the scope comes back.
  ~TServerWaitScope();
  TServerWaitScope(const TServerWaitScope&) = delete;
  TServerWaitScope& operator=(const TServerWaitScope&) = delete;

private:
  TServerWaitRunner FPrevious;
};

// True while a scope is open on this thread.
bool HasServerWaitRunner();
// The wait through this thread's runner, or at once without one.
void RunServerWait(const std::function<void()>& wait);
