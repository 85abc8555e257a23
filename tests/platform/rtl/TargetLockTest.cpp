// A target held against other writers: its name is held also while no file
// has it (through a lock file beside it that goes when the lock is let go),
// one writer at a time, across processes; what a killed holder left holds
// nothing, and a lock file is never followed through a link nor taken from
// another user.
#include <gtest/gtest.h>

#include <grp.h>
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

namespace {

// The message of a writer whose lock file's name holds what cannot hold the lock.
std::string Unusable(const std::string& target, const std::string& lockFile, const std::string& what,
                     const std::string& todo, int code) {
  return "Cannot create file \"" + target + "\". Its lock file \"" + lockFile + "\" is " + what +
         ", which cannot hold the lock: " + todo + ". (" + std::to_string(code) + ")";
}

}  // namespace

// What stands at the lock file's name and cannot hold the lock (a link, the
// file it names staying unmade; a FIFO; a folder) refuses every writer,
// naming it and what to do: it is never followed, opened nor removed, and
// nothing is held. A file that holds anything holds the name but stays; a
// folder that is not there yet holds nothing and is not made. Another user's
// lock file is held when it can be read, and stays theirs; one that cannot
// be read refuses the writer as a link does (needs root to act as another
// user).
TEST(TargetLock, ALockFileIsNeverFollowedNorTakenFromAnotherUser) {
  const std::string dir = kxtest::NewTempDir(), target = dir + "/t.xlsx", lockFile = dir + "/.t.xlsx.kxlock";
  const std::string remove = "remove or rename it, or write the target elsewhere";
  const struct {
    std::string Kind;
    std::function<void()> Make;
  } places[] = {
      {"a symbolic link", [&] { ASSERT_EQ(::symlink((dir + "/elsewhere").c_str(), lockFile.c_str()), 0); }},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(lockFile.c_str(), 0600), 0); }},
      {"a folder",
       [&] {
         ASSERT_EQ(::mkdir(lockFile.c_str(), 0700), 0);
         kxtest::WriteFile(lockFile + "/inside", "kept");
       }},
  };
  for (const auto& p : places) {
    p.Make();
    struct stat before {};
    ASSERT_EQ(::lstat(lockFile.c_str(), &before), 0);
    TTargetLock first, second;
    EXPECT_EQ(TryLock(first, target), Unusable(target, lockFile, p.Kind, remove, ENOTSUP)) << p.Kind;
    EXPECT_FALSE(first.HoldsName()) << p.Kind;
    EXPECT_EQ(TryLock(second, target), Unusable(target, lockFile, p.Kind, remove, ENOTSUP)) << p.Kind;
    first.Release();
    struct stat after {};
    ASSERT_EQ(::lstat(lockFile.c_str(), &after), 0) << p.Kind;
    EXPECT_EQ(before.st_ino, after.st_ino) << p.Kind;
    EXPECT_EQ(before.st_mode, after.st_mode) << p.Kind;
    EXPECT_EQ(kxtest::FolderEntries(dir), std::vector<std::string>{".t.xlsx.kxlock"}) << p.Kind;
    std::filesystem::remove_all(lockFile);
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
  std::filesystem::remove(lockFile);

  // As that other user, in a folder everyone may write (sticky, as /tmp):
  // root's lock file is held while the user may read it, and refuses the
  // user's writer while the user may not.
  std::string shared = (std::filesystem::temp_directory_path() / "kestrix-lock-XXXXXX").string();
  ASSERT_NE(::mkdtemp(shared.data()), nullptr);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  const std::string sharedTarget = shared + "/t.xls", sharedLock = shared + "/.t.xls.kxlock";
  const auto asOtherUser = [&] {
    int out[2];
    EXPECT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(out[0]);
      std::string answer = "cannot act as uid 65534";
      if (::setgroups(0, nullptr) == 0 && ::setresgid(65534, 65534, 65534) == 0 &&
          ::setresuid(65534, 65534, 65534) == 0) {
        TTargetLock theirs;
        answer = TryLock(theirs, sharedTarget);
      }
      const ssize_t written = ::write(out[1], answer.data(), answer.size());
      ::_exit(written == static_cast<ssize_t>(answer.size()) ? 0 : 1);
    }
    ::close(out[1]);
    std::string answer;
    char buffer[512];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<size_t>(n));
    ::close(out[0]);
    ::waitpid(child, nullptr, 0);
    return answer;
  };
  for (const unsigned mode : {0644u, 0600u}) {
    kxtest::WriteFile(sharedLock, "");
    ASSERT_EQ(::chmod(sharedLock.c_str(), mode), 0);
    const std::string expected = mode == 0644u
                                     ? "taken"
                                     : Unusable(sharedTarget, sharedLock,
                                                "another user's file (uid 0) that cannot be read (" +
                                                    SysErrorMessage(EACCES) + ")",
                                                "ask its owner (uid 0) to remove it, or write the target elsewhere",
                                                EACCES);
    EXPECT_EQ(asOtherUser(), expected) << std::oct << mode;
    ASSERT_EQ(::lstat(sharedLock.c_str(), &st), 0) << std::oct << mode;
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, mode);
    std::filesystem::remove(sharedLock);
  }
  std::filesystem::remove_all(shared);
}
