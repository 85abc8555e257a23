#pragma once
// A faked clock for the programs a test starts: libfaketime preloaded, the
// time given as an offset from the real clock, so a program and every program
// it starts read one clock that runs on (the monotonic clock stays real).
//
// The library keeps a lock and a counter in shared memory. Left to itself, the
// first program of a tree makes them under names taken from its pid
// (/dev/shm/sem.faketime_sem_<pid>, faketime_shm_<pid>) and refuses to start
// where a file of that name is left (by a program that was killed, or that
// replaced itself by another with exec, which leaves them too); pids come
// round, so such leftovers stop later programs at random. A FakeClock makes
// the pair under names of its own, hands them to every program it starts
// (FAKETIME_SHARED), so the library makes none, and removes them when it goes.
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace kxtest {

class FakeClock {
public:
  // owner: the user the programs run as (the pair is theirs, for them to open).
  explicit FakeClock(uid_t owner = ::geteuid());
  ~FakeClock();
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  // The library, or "" where it is not installed.
  static std::string Library();
  // The moment (seconds since 1970) that "date -d" reads in the text, in the
  // time zone.
  static std::int64_t DateMoment(const std::string& text, const std::string& zone);

  // Environment words for a shell command line: the library and the pair,
  // without FAKETIME, for a script that sets it for each program as the
  // seconds from the real clock ("+N" or "-N").
  std::string Environment() const;
  // The same words with FAKETIME: a program started with them at once begins
  // at the moment (or within a second after it).
  std::string At(std::int64_t moment) const;

private:
  std::string FName;  // of both the semaphore and the shared memory
};

}  // namespace kxtest
