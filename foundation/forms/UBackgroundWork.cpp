#include "foundation/forms/UBackgroundWork.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThread>

#include <time.h>

#include <atomic>
#include <exception>
#include <thread>

namespace {

bool OnWindowThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return !app || QThread::currentThread() == app->thread();
}

}  // namespace

void RunInBackground(const std::function<void()>& work, bool userInput) {
  if (!OnWindowThread()) {
    work();
    return;
  }
  QEventLoop loop;
  std::atomic<bool> done{false};
  std::exception_ptr failure;
  std::thread thread([&] {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    done = true;
    // The loop is woken by an event to itself; it may not have started yet,
    // which the done flag covers.
    QMetaObject::invokeMethod(
        &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  if (!done) loop.exec(userInput ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
  thread.join();
  // The quit posted to the loop may still wait: it goes with the loop.
  QCoreApplication::removePostedEvents(&loop);
  if (failure) std::rethrow_exception(failure);
}

void ProcessPendingEventsNowAndThen() {
  // A coarse clock costs a few nanoseconds (no system call); its steps of a
  // few milliseconds are fine enough here.
  constexpr long kEveryNs = 10'000'000;
  static long last = 0;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  const long ns = now.tv_sec * 1'000'000'000L + now.tv_nsec;
  if (ns - last < kEveryNs) return;
  last = ns;
  QCoreApplication::processEvents();
}

void CallOnWindowThread(const std::function<void()>& f) {
  if (OnWindowThread()) {
    f();
    return;
  }
  QMetaObject::invokeMethod(QCoreApplication::instance(), f, Qt::BlockingQueuedConnection);
}
