// A target held against other writers: its name is held also while no file
// has it (through a lock file beside it that goes when the lock is let go),
// one writer at a time, across processes; what a killed holder left holds
// nothing, and a lock file is never followed through a link nor taken from
// another user.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TargetLock.h"
#include "tests/support/TestEnv.h"

namespace {

// The message a second writer gets, or "taken".
std::string TryLock(TTargetLock& lock, const std::string& target) {
  try {
    lock.Acquire(target);
    return "taken";
  } catch (const EInOutError& e) {
    return std::string(e.what()) + " (" + std::to_string(e.ErrorCode) + ")";
  }
}

std::string Held(const std::string& target) { return TTargetLock::HeldMessage(target) + " (32)"; }

}  // namespace

// A name that holds no file yet is held as one that does: a second writer is
// refused (by any spelling of the name) until the first lets go, which takes
// its lock file with it. Taken again for the same target, the name stays
// held while the file that took the name since is locked too.
TEST(TargetLock, ANewNameIsHeldUntilLetGo) {
  const std::string dir = kxtest::NewTempDir(), target = dir + "/t.xlsx";
  TTargetLock first, second;
  first.Acquire(target);
  EXPECT_TRUE(first.HoldsName());
  EXPECT_FALSE(first.Held());
  EXPECT_EQ(kxtest::FolderEntries(dir), std::vector<std::string>{".t.xlsx.kxlock"});
  EXPECT_EQ(TryLock(second, target), Held(target));
  EXPECT_EQ(TryLock(second, dir + "/./t.xlsx"), Held(dir + "/./t.xlsx"));
  EXPECT_FALSE(second.HoldsName());

  kxtest::WriteFile(target, "appeared");
  first.Acquire(target);
  EXPECT_TRUE(first.HoldsName());
  EXPECT_TRUE(first.Held());
  EXPECT_EQ(TryLock(second, target), Held(target));

  first.Release();
  EXPECT_EQ(kxtest::FolderEntries(dir), std::vector<std::string>{"t.xlsx"});
  EXPECT_EQ(TryLock(second, target), "taken");
  EXPECT_EQ(TryLock(first, target), Held(target));
  second.Release();
  EXPECT_EQ(kxtest::FolderEntries(dir), std::vector<std::string>{"t.xlsx"});

  // A name too long for a lock file beside it whole is held through a cut one.
  const std::string longName = dir + "/" + std::string(NAME_MAX - 5, 'n') + ".xlsx";
  first.Acquire(longName);
  EXPECT_TRUE(first.HoldsName());
  EXPECT_EQ(TryLock(second, longName), Held(longName));
  first.Release();
  EXPECT_EQ(kxtest::FolderEntries(dir), std::vector<std::string>{"t.xlsx"});
}

// A holder killed outright (SIGKILL) leaves its lock file, which holds
// nothing: the next writer takes it over and removes it when done.
TEST(TargetLock, WhatAKilledHolderLeftHoldsNothing) {
  const std::string dir = kxtest::NewTempDir(), target = dir + "/t.xls";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TTargetLock lock;
    lock.Acquire(target);
    const char held = lock.HoldsName() ? 'y' : 'n';
    if (::write(ready[1], &held, 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  char held = 0;
  ASSERT_EQ(::read(ready[0], &held, 1), 1);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_EQ(held, 'y');
  TTargetLock lock;
  EXPECT_EQ(TryLock(lock, target), Held(target));
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(kxtest::FolderEntries(dir), std::vector<std::string>{".t.xls.kxlock"});
  EXPECT_EQ(TryLock(lock, target), "taken");
  EXPECT_TRUE(lock.HoldsName());
  lock.Release();
  EXPECT_TRUE(kxtest::FolderEntries(dir).empty());
}

// What stands at the lock file's name and is no lock file of the user's own
// is never followed nor removed: a link (the file it names stays unmade), a
// FIFO, a folder hold nothing; a file that holds anything holds the name but
// stays; a folder that is not there yet holds nothing and is not made.
// Another user's lock file is held, and stays theirs (needs root to give a
// file to another user).
TEST(TargetLock, ALockFileIsNeverFollowedNorTakenFromAnotherUser) {
  const std::string dir = kxtest::NewTempDir(), target = dir + "/t.xlsx", lockFile = dir + "/.t.xlsx.kxlock";
  const struct {
    std::string Kind;
    std::function<void()> Make;
  } places[] = {
      {"link", [&] { ASSERT_EQ(::symlink((dir + "/elsewhere").c_str(), lockFile.c_str()), 0); }},
      {"fifo", [&] { ASSERT_EQ(::mkfifo(lockFile.c_str(), 0600), 0); }},
      {"folder", [&] { ASSERT_EQ(::mkdir(lockFile.c_str(), 0700), 0); }},
  };
  for (const auto& p : places) {
    p.Make();
    TTargetLock first, second;
    EXPECT_EQ(TryLock(first, target), "taken") << p.Kind;
    EXPECT_FALSE(first.HoldsName()) << p.Kind;
    EXPECT_EQ(TryLock(second, target), "taken") << p.Kind;
    first.Release();
    EXPECT_EQ(kxtest::FolderEntries(dir), std::vector<std::string>{".t.xlsx.kxlock"}) << p.Kind;
    std::filesystem::remove(lockFile);
  }
  TTargetLock lock, other;
  kxtest::WriteFile(lockFile, "the user's own");
  EXPECT_EQ(TryLock(lock, target), "taken");
  EXPECT_TRUE(lock.HoldsName());
  EXPECT_EQ(TryLock(other, target), Held(target));
  lock.Release();
  EXPECT_EQ(kxtest::ReadFile(lockFile), "the user's own");
  std::filesystem::remove(lockFile);

  EXPECT_EQ(TryLock(lock, dir + "/new/t.xlsx"), "taken");
  EXPECT_FALSE(lock.HoldsName());
  EXPECT_FALSE(kxtest::FileExists(dir + "/new"));

  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user (uid 65534) needs root";
  kxtest::WriteFile(lockFile, "");
  ASSERT_EQ(::chown(lockFile.c_str(), 65534, 65534), 0);
  EXPECT_EQ(TryLock(lock, target), "taken");
  EXPECT_TRUE(lock.HoldsName());
  EXPECT_EQ(TryLock(other, target), Held(target));
  lock.Release();
  struct stat st {};
  ASSERT_EQ(::lstat(lockFile.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
}
