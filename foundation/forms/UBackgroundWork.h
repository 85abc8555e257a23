#pragma once
// Work that waits on the outside (a server, a network) run on a thread of its
// own while the window's thread keeps answering: clicks, repaints, a Cancel
// button. Run returns when the work has ended and raises what it raised.
//
//   std::atomic<bool> cancel{false};
//   connection->CancelFlag = &cancel;             // a Cancel button sets it
//   RunInBackground([&] { connection->Open(); });
//
// The work must not touch widgets; what needs the user (a question) goes
// through CallOnWindowThread, which waits for the answer.
#include <functional>

// Runs the work on a thread and processes the window's events until it ends
// (an event loop of its own, as a modal dialog has); then raises the work's
// exception, if any. Called from the window's thread; from any other thread
// the work simply runs. Without userInput the window's clicks and keys wait
// until the work has ended (repaints and other events go on): for work whose
// outcome decides what the next click means.
void RunInBackground(const std::function<void()>& work, bool userInput = true);

// Processes the window's pending events (paints, clicks, the close box) when
// some milliseconds have passed since this last did; otherwise it only reads
// a coarse clock. The hook of a run's record loop, called after every record:
// the rows cost what they cost without a window, and Stop still answers at
// once to the eye.
void ProcessPendingEventsNowAndThen();

// Runs f on the window's thread and waits for it: at once when called there.
void CallOnWindowThread(const std::function<void()>& f);
