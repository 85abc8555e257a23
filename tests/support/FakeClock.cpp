/*
 * Sets up libfaketime's lock and counter for test programs. The constructor first removes pairs
 * left by killed test processes, then creates a semaphore and a shared memory object under one
 * name made of a prefix, the pid and a random hex suffix; the destructor unlinks both. Environment
 * builds shell words that preload the library and name the pair, and At adds the offset from the
 * real clock. Library and DateMoment are standalone helpers that look for the installed library
 * and ask date for a moment.
 */
#include "tests/support/FakeClock.h"

#include <fcntl.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/mman.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>

#include "tests/support/TestEnv.h"

namespace kxtest {

namespace {

constexpr char kPrefix[] = "kestrix-test-clock-";

// Single-quotes for the shell; each embedded quote becomes '\'' (close, escaped quote, reopen), so
// it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string quoted = "'";
  for (char c : s) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Removes the pairs of test processes that ended without removing them
// (killed): the pid in the name is gone.
void RemovePairsOfEndedTests() {
  for (const auto& entry : FolderEntries("/dev/shm")) {
    // Named semaphores appear in /dev/shm with a "sem." prefix; stripping it lets one check serve
    // both kinds.
    const bool semaphore = entry.rfind("sem.", 0) == 0;
    const std::string name = semaphore ? entry.substr(4) : entry;
    if (name.rfind(kPrefix, 0) != 0) continue;
    const long pid = std::strtol(name.c_str() + std::strlen(kPrefix), nullptr, 10);
    // Signal 0 only probes. A pair is removed only when its pid parses as positive and the probe
    // fails with ESRCH; any other result, such as EPERM for a process of another user, keeps it.
    if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    if (semaphore)
      ::sem_unlink(("/" + name).c_str());
    else
      ::shm_unlink(("/" + name).c_str());
  }
}

}  // namespace

std::string FakeClock::Library() {
  for (const char* path : {"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1", "/usr/lib/faketime/libfaketime.so.1",
                           "/usr/lib64/faketime/libfaketime.so.1"})
    if (FileExists(path)) return path;
  return "";
}

std::int64_t FakeClock::DateMoment(const std::string& text, const std::string& zone) {
  std::string output;
  // Quoting makes each text reach date as a single word; a failed run or empty output is reported
  // and gives 0.
  if (RunCommand("TZ=" + Quote(zone) + " date -d " + Quote(text) + " +%s", &output) != 0 || output.empty()) {
    ADD_FAILURE() << "date cannot read \"" << text << "\": " << output;
    return 0;
  }
  return std::stoll(output);
}

FakeClock::FakeClock(uid_t owner) {
  RemovePairsOfEndedTests();
  std::random_device entropy;
  // Up to eight tries, each with a new random suffix. O_EXCL makes a create fail when the name
  // already exists, so a clash moves on to another name instead of sharing another pair.
  for (int attempt = 0; attempt < 8 && FName.empty(); ++attempt) {
    char name[64];
    std::snprintf(name, sizeof name, "/%s%ld-%08x", kPrefix, static_cast<long>(::getpid()), entropy());
    sem_t* lock = ::sem_open(name, O_CREAT | O_EXCL, 0600, 1);
    if (lock == SEM_FAILED) continue;
    ::sem_close(lock);
    const int fd = ::shm_open(name, O_CREAT | O_EXCL | O_RDWR, 0600);
    if (fd < 0) {
      ::sem_unlink(name);
      continue;
    }
    // Room for what the library keeps there, all zeros as it starts.
    bool made = ::ftruncate(fd, 4096) == 0;
    // When the programs run as another user, both the shared memory and the semaphore's file are
    // given to that user, since mode 0600 would otherwise shut them out.
    if (owner != ::geteuid())
      made = made && ::fchown(fd, owner, static_cast<gid_t>(-1)) == 0 &&
             ::chown((std::string("/dev/shm/sem.") + (name + 1)).c_str(), owner, static_cast<gid_t>(-1)) == 0;
    ::close(fd);
    // On any failure both names are unlinked, so no half-made pair is left.
    if (made) {
      FName = name;
    } else {
      ::sem_unlink(name);
      ::shm_unlink(name);
    }
  }
  if (FName.empty()) ADD_FAILURE() << "no semaphore and shared memory for the faked clock: " << std::strerror(errno);
}

FakeClock::~FakeClock() {
  if (FName.empty()) return;
  ::sem_unlink(FName.c_str());
  ::shm_unlink(FName.c_str());
}

std::string FakeClock::Environment() const {
  std::string library = Library();
  if (library.empty()) {
    ADD_FAILURE() << "libfaketime is not installed";
    return "";
  }
  // An existing LD_PRELOAD is kept, after libfaketime.
  if (const char* preload = std::getenv("LD_PRELOAD"); preload && *preload) library += std::string(":") + preload;
  // The same name is given twice: once for the semaphore and once for the shared memory.
  return "LD_PRELOAD=" + Quote(library) + " FAKETIME_SHARED=" + Quote(FName + " " + FName) +
         " FAKETIME_DONT_FAKE_MONOTONIC=1";
}

std::string FakeClock::At(std::int64_t moment) const {
  char offset[32];
  // Seconds from now with an explicit sign: a moment one hour ahead gives "+3600".
  std::snprintf(offset, sizeof offset, "%+lld", static_cast<long long>(moment - std::time(nullptr)));
  return Environment() + " FAKETIME=" + offset;
}

}  // namespace kxtest
