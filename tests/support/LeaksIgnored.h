// An exception that a test throws on purpose from an event handler passes
// through Qt's own event-delivery frames on its way to the program's notify,
// which reports it. Those frames do not clean up on the way (Qt is not built
// to be unwound), so the event's points and a string of Qt's stay allocated:
// Qt's leak, not this program's. While a TLeaksIgnored lives, LeakSanitizer
// ignores what the current thread allocates; elsewhere it does nothing.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace kxtest {

inline void IgnoreLeaksOfThisThread(bool ignore) {
#if defined(__SANITIZE_ADDRESS__)
  if (ignore)
    __lsan_disable();
  else
    __lsan_enable();
#else
  (void)ignore;
#endif
}

class TLeaksIgnored {
public:
  TLeaksIgnored() { IgnoreLeaksOfThisThread(true); }
  ~TLeaksIgnored() { IgnoreLeaksOfThisThread(false); }
  TLeaksIgnored(const TLeaksIgnored&) = delete;
  TLeaksIgnored& operator=(const TLeaksIgnored&) = delete;
};

}  // namespace kxtest
