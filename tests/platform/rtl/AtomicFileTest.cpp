// Files replaced whole: the target is the old file or the new one, its mode
// survives (when it is the user's own), a failed or abandoned write leaves
// nothing behind, writers of one target never share a temporary file, and the
// temporaries of ended processes can be found and removed (never another
// user's). A commit with a backup keeps what the target's name holds then,
// and touches an older backup only once the new file is in place.
#include <gtest/gtest.h>

#include <dirent.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/CompanionFiles.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/TestEnv.h"

namespace {

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  while (const dirent* e = d ? ::readdir(d) : nullptr)
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
  if (d) ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

unsigned ModeOf(const std::string& file) {
  struct stat st;
  return ::stat(file.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

void Replace(const std::string& target, const std::string& text, unsigned mode = 0666, bool force = false) {
  TAtomicFile file(target, mode, force);
  file.Write(text.data(), text.size());
  file.Commit();
}

}  // namespace

TEST(AtomicFile, TargetChangesOnlyAtCommitAndKeepsItsMode) {
  const std::string dir = kxtest::NewTempDir();
  const std::string target = dir + "/out.txt";
  Replace(target, "one", 0640, true);
  EXPECT_EQ(ModeOf(target), 0640u);
  {
    TAtomicFile file(target);
    file.Write("two", 3);
    file.Close();
    EXPECT_EQ(kxtest::ReadFile(target), "one");  // written and on disk, not yet in place
    EXPECT_EQ(Entries(dir).size(), 2u);
    EXPECT_TRUE(IsAtomicTempName(ExtractFileName(file.TempName())));
    file.Commit();
  }
  EXPECT_EQ(kxtest::ReadFile(target), "two");
  EXPECT_EQ(ModeOf(target), 0640u);  // the existing target's mode
  Replace(target, "three", 0600, true);
  EXPECT_EQ(ModeOf(target), 0600u);  // a mode asked for exactly
  EXPECT_EQ(Entries(dir), std::vector<std::string>{"out.txt"});
}

TEST(AtomicFile, FailedOrAbandonedWriteLeavesTheTargetAndNoTemporary) {
  const std::string dir = kxtest::NewTempDir();
  const std::string target = dir + "/out.txt";
  Replace(target, "kept");
  {
    TAtomicFile file(target);
    file.Write("lost", 4);
  }  // never committed
  // A folder in the target's place cannot be replaced by a file.
  const std::string folder = dir + "/folder";
  ASSERT_TRUE(CreateDir(folder));
  kxtest::WriteFile(folder + "/inside", "x");
  try {
    Replace(folder, "new");
    FAIL() << "replaced a folder";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.ErrorCode, EISDIR);
    EXPECT_EQ(e.Message(), "I/O error " + std::to_string(EISDIR));
  }
  EXPECT_THROW(TAtomicFile(dir + "/missing/out.txt"), EInOutError);
  EXPECT_EQ(kxtest::ReadFile(target), "kept");
  EXPECT_EQ(Entries(dir), (std::vector<std::string>{"folder", "out.txt"}));
}

TEST(AtomicFile, WritersOfOneTargetNeverShareATemporaryFile) {
  const std::string dir = kxtest::NewTempDir();
  const std::string target = dir + "/shared.txt";
  std::vector<std::thread> writers;
  std::vector<std::string> failures(8);
  for (int w = 0; w < 8; ++w)
    writers.emplace_back([&, w] {
      const std::string text(100000, static_cast<char>('a' + w));
      try {
        for (int i = 0; i < 20; ++i) Replace(target, text);
      } catch (const Exception& e) {
        failures[w] = e.Message();
      }
    });
  for (auto& t : writers) t.join();
  for (const auto& f : failures) EXPECT_EQ(f, "");
  const std::string result = kxtest::ReadFile(target);
  ASSERT_EQ(result.size(), 100000u);
  EXPECT_EQ(result.find_first_not_of(result[0]), std::string::npos) << "two writers mixed in one file";
  EXPECT_EQ(Entries(dir), std::vector<std::string>{"shared.txt"});
}

TEST(AtomicFile, StaleTemporariesOfEndedProcessesAreRemoved) {
  struct Case {
    const char* name;
    bool temp;
    int pid;
  };
  const Case names[] = {
      {".out.csv.2147483646.0.kxtmp", true, 2147483646},
      {".a.b.c.12.345.kxtmp", true, 12},
      {".out.csv.12.kxtmp", false, 0},     // no counter
      {"out.csv.12.3.kxtmp", false, 0},    // not hidden
      {"..12.3.kxtmp", false, 0},          // no target name
      {".out.csv.x12.3.kxtmp", false, 0},  // no process id
      {".out.csv.12.3.kxtmp.bak", false, 0},
  };
  for (const auto& c : names) {
    int pid = 0;
    EXPECT_EQ(IsAtomicTempName(c.name, &pid), c.temp) << c.name;
    EXPECT_EQ(pid, c.pid) << c.name;
  }

  const std::string dir = kxtest::NewTempDir();
  const std::string ended = ".out.csv.2147483646.7.kxtmp";  // above any process id
  const std::string own = ".out.csv." + std::to_string(::getpid()) + ".7.kxtmp";
  for (const auto& name : {ended, own, std::string("out.csv"), std::string(".out.csv.1.x.kxtmp")})
    kxtest::WriteFile(dir + "/" + name, "x");
  EXPECT_EQ(RemoveStaleTempFiles(dir + "/out.csv"), std::vector<std::string>{dir + "/" + ended});
  std::vector<std::string> left{own, ".out.csv.1.x.kxtmp", "out.csv"};
  std::sort(left.begin(), left.end());
  EXPECT_EQ(Entries(dir), left);
}

namespace {
// What a name holds: a file's text, "-> <text>" for a link, "" for nothing.
std::string Held(const std::string& name) {
  struct stat st {};
  if (::lstat(name.c_str(), &st) != 0) return "";
  if (!S_ISLNK(st.st_mode)) return kxtest::ReadFile(name);
  char to[256] = {};
  return "-> " + std::string(to, static_cast<std::size_t>(std::max<ssize_t>(0, ::readlink(name.c_str(), to, 255))));
}
}  // namespace

// A commit cut off by a kill leaves the previous target at the target's name
// or the backup's, and may leave the older backup moved aside (".kxold") and
// a spare of the target (".kxtmp"). The next clean-up puts the older backup
// back while the new file had not taken the target's name (the backup's name
// free, or holding what the target's holds: the same file, the same bytes,
// a link of the same text), and removes it once it had; a spare goes.
TEST(AtomicFile, TheCleanUpPutsBackAnOlderBackupThatACutOffCommitMovedAside) {
  const std::string aside = ".out.csv.2147483646.4.kxold", spare = ".out.csv.2147483646.3.kxtmp";
  const auto file = [](const std::string& name, const std::string& text) {
    return [=](const std::string& d) { kxtest::WriteFile(d + "/" + name, text); };
  };
  const auto hardLink = [](const std::string& from, const std::string& to) {
    return [=](const std::string& d) { ::link((d + "/" + from).c_str(), (d + "/" + to).c_str()); };
  };
  const auto symLink = [](const std::string& name, const std::string& to) {
    return [=](const std::string& d) { ::symlink(to.c_str(), (d + "/" + name).c_str()); };
  };
  using TStep = std::function<void(const std::string&)>;
  const struct {
    const char* Name;
    std::vector<TStep> Make;
    std::string Target, Bak;
  } cases[] = {
      {"the older backup moved aside, the backup's name free",
       {file("out.csv", "old"), file(aside, "older"), file(spare, "old")},
       "old",
       "older"},
      {"the previous target's hard link at the backup's name",
       {file("out.csv", "old"), hardLink("out.csv", "out.csv.bak"), file(aside, "older")},
       "old",
       "older"},
      {"a copy of the previous target at the backup's name",
       {file("out.csv", "old"), file("out.csv.bak", "old"), file(aside, "older")},
       "old",
       "older"},
      {"links", {symLink("out.csv", "x"), symLink("out.csv.bak", "x"), symLink(aside, "older")}, "-> x", "-> older"},
      {"the new file in place",
       {file("out.csv", "new"), file("out.csv.bak", "old"), file(aside, "older")},
       "new",
       "old"},
      {"a spare of the target moved aside",
       {file("out.csv", "old"), file("out.csv.bak", "older"), hardLink("out.csv", aside)},
       "old",
       "older"},
  };
  for (const auto& c : cases) {
    const std::string dir = kxtest::NewTempDir(), target = dir + "/out.csv";
    for (const auto& step : c.Make) step(dir);
    RemoveStaleTempFiles(target);
    EXPECT_EQ(c.Target, Held(target)) << c.Name;
    EXPECT_EQ(c.Bak, Held(target + ".bak")) << c.Name;
    EXPECT_EQ((std::vector<std::string>{"out.csv", "out.csv.bak"}), Entries(dir)) << c.Name;
  }
  // A running process's older backup moved aside is its own to put right.
  const std::string dir = kxtest::NewTempDir(), running = ".out.csv." + std::to_string(::getppid()) + ".4.kxold";
  file("out.csv", "old")(dir);
  file(running, "older")(dir);
  EXPECT_EQ(std::vector<std::string>{}, RemoveStaleTempFiles(dir + "/out.csv"));
  EXPECT_EQ((std::vector<std::string>{running, "out.csv"}), Entries(dir));
}

// In a shared folder (mode 1777) the files of another user are never removed
// nor taken as a model: stale temporaries are removed only when they are the
// user's own, of the target's name and regular files; a neighbour's file in
// the target's place lends no mode (no set-id bit, no write for others), and
// a file of the user's own lends only its permission bits. Needs root to give
// files to another user.
TEST(AtomicFile, AnotherUsersFilesAreNeverRemovedNorTakenAsAModel) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving files to another user (uid 65534) needs root";
  constexpr unsigned kNeighbour = 65534;
  const std::string dir = kxtest::NewTempDir();
  ASSERT_EQ(::chmod(dir.c_str(), 01777), 0);
  const std::string own = ".out.csv.2147483646.1.kxtmp";  // the user's own, of an ended process
  const std::vector<std::string> kept = {
      ".thesis.tex.4000000.0.kxtmp",    // the neighbour's, of another name
      ".out.csv.4000001.7.kxtmp",       // the neighbour's, of the target's name
      ".other.csv.2147483646.2.kxtmp",  // the user's own, of another target
      ".out.csv.2147483646.3.kxtmp",    // the user's own link, to the user's own file
  };
  for (const auto& name : {own, kept[0], kept[1], kept[2], std::string("linked")})
    kxtest::WriteFile(dir + "/" + name, "x");
  for (const auto& name : {kept[0], kept[1]}) ASSERT_EQ(::chown((dir + "/" + name).c_str(), kNeighbour, kNeighbour), 0);
  ASSERT_EQ(::symlink((dir + "/linked").c_str(), (dir + "/" + kept[3]).c_str()), 0);
  EXPECT_EQ(RemoveStaleTempFiles(dir + "/out.csv"), std::vector<std::string>{dir + "/" + own});
  std::vector<std::string> left = kept;
  left.push_back("linked");
  std::sort(left.begin(), left.end());
  EXPECT_EQ(Entries(dir), left);
  EXPECT_EQ(kxtest::ReadFile(dir + "/linked"), "x");

  const mode_t mask = ::umask(022);
  const struct {
    const char* name;
    unsigned owner, mode, expected;
  } targets[] = {
      {"neighbour's 6777", kNeighbour, 06777, 0644},
      {"neighbour's 0666", kNeighbour, 0666, 0644},
      {"neighbour's 0600", kNeighbour, 0600, 0644},
      {"own 4755", 0, 04755, 0755},
      {"own 0640", 0, 0640, 0640},
  };
  for (const auto& t : targets) {
    const std::string target = dir + "/planted.csv";
    kxtest::WriteFile(target, "planted");
    ASSERT_EQ(::chown(target.c_str(), t.owner, t.owner), 0);
    ASSERT_EQ(::chmod(target.c_str(), t.mode), 0);
    Replace(target, "root's");
    struct stat st {};
    ASSERT_EQ(::lstat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, ::geteuid()) << t.name;
    EXPECT_EQ(st.st_mode & 07777, t.expected) << t.name;
    EXPECT_EQ(kxtest::ReadFile(target), "root's") << t.name;
    ::unlink(target.c_str());
  }
  ::umask(mask);

  // Nor is the neighbour's backup of a name given way to the user's own.
  kxtest::WriteFile(dir + "/mine.csv", "mine");
  kxtest::WriteFile(dir + "/mine.csv.bak", "the neighbour's");
  ASSERT_EQ(::chown((dir + "/mine.csv.bak").c_str(), kNeighbour, kNeighbour), 0);
  EXPECT_EQ(BackUpFile(dir + "/mine.csv"), EPERM);
  EXPECT_EQ(kxtest::ReadFile(dir + "/mine.csv.bak"), "the neighbour's");
  EXPECT_EQ(OtherUsersFileText(dir + "/mine.csv.bak"), "It belongs to another user (uid 65534).");
  EXPECT_EQ(OtherUsersFileText(dir + "/mine.csv"), "");

  // In the shared folder root is held as users are: a neighbour's file is
  // not replaced, and no backup of it is made.
  kxtest::WriteFile(dir + "/theirs.csv", "the neighbour's");
  ASSERT_EQ(::chown((dir + "/theirs.csv").c_str(), kNeighbour, kNeighbour), 0);
  EXPECT_EQ(TargetReplaceError(dir + "/theirs.csv"), EPERM);
  try {
    TAtomicFile file(dir + "/theirs.csv");
    file.Write("root's", 6);
    file.CommitWithBackup();
    ADD_FAILURE() << "a neighbour's file in a shared folder was replaced";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.ErrorCode, EPERM);
  }
  EXPECT_EQ(kxtest::ReadFile(dir + "/theirs.csv"), "the neighbour's");
  EXPECT_FALSE(kxtest::FileExists(dir + "/theirs.csv.bak"));

  // Elsewhere a neighbour's file is kept as a copy of the user's own, never
  // as a link to the neighbour's file, whether it stays (BackUpFile) or is
  // replaced.
  const std::string open = dir + "/open";
  ASSERT_EQ(::mkdir(open.c_str(), 0755), 0);
  kxtest::WriteFile(open + "/theirs.csv", "the neighbour's");
  ASSERT_EQ(::chown((open + "/theirs.csv").c_str(), kNeighbour, kNeighbour), 0);
  ASSERT_EQ(::chmod((open + "/theirs.csv").c_str(), 0640), 0);
  EXPECT_EQ(TargetReplaceError(open + "/theirs.csv"), 0);
  for (const bool replaced : {false, true}) {
    struct stat before {
    }, bak{};
    ASSERT_EQ(::lstat((open + "/theirs.csv").c_str(), &before), 0);
    if (replaced) {
      TAtomicFile file(open + "/theirs.csv");
      file.Write("root's", 6);
      file.CommitWithBackup();
      EXPECT_EQ(kxtest::ReadFile(open + "/theirs.csv"), "root's");
    } else {
      EXPECT_EQ(BackUpFile(open + "/theirs.csv"), 0);
    }
    ASSERT_EQ(::lstat((open + "/theirs.csv.bak").c_str(), &bak), 0);
    EXPECT_NE(bak.st_ino, before.st_ino) << replaced;
    EXPECT_EQ(bak.st_uid, ::geteuid()) << replaced;
    EXPECT_EQ(kxtest::ReadFile(open + "/theirs.csv.bak"), "the neighbour's") << replaced;
  }
  EXPECT_EQ(Entries(open), (std::vector<std::string>{"theirs.csv", "theirs.csv.bak"}));
}

// Only a regular file is replaced or copied: a FIFO (or device, socket) of
// the target's name stays, and a link is never read through, neither for the
// new file's mode nor for the backup.
TEST(AtomicFile, OnlyRegularFilesAreReplacedAndLinksAreNeverReadThrough) {
  const std::string dir = kxtest::NewTempDir();
  const std::string fifo = dir + "/pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  {
    TAtomicFile file(fifo);
    file.Write("x", 1);
    try {
      file.Commit();
      FAIL() << "a FIFO was replaced";
    } catch (const EInOutError& e) {
      EXPECT_EQ(e.ErrorCode, ENOTSUP);
    }
  }
  struct stat st;
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(BackUpFile(fifo), 0);  // nothing to keep
  EXPECT_EQ(Entries(dir), (std::vector<std::string>{"pipe"}));
  EXPECT_EQ(NonRegularFileKind(fifo, true), "a FIFO");
  EXPECT_EQ(NotRegularFileText(NonRegularFileKind(fifo, false)), "It is a FIFO, not a regular file.");
  EXPECT_EQ(NonRegularFileKind(dir, false), "a folder");
  EXPECT_EQ(NonRegularFileKind(dir + "/none", false), "");

  // A private file that a link names: the link lends no mode to a new file,
  // and the backup of the link is a link to the same place, not a copy.
  const std::string secret = dir + "/secret";
  kxtest::WriteFile(secret, "private");
  ::chmod(secret.c_str(), 0600);
  const std::string link = dir + "/out.csv";
  ASSERT_EQ(::symlink(secret.c_str(), link.c_str()), 0);
  EXPECT_EQ(NonRegularFileKind(link, false), "a symbolic link");
  EXPECT_EQ(NonRegularFileKind(link, true), "");
  EXPECT_EQ(BackUpFile(link), 0);
  ASSERT_EQ(::lstat((link + ".bak").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  char to[4096] = {};
  ASSERT_GT(::readlink((link + ".bak").c_str(), to, sizeof to - 1), 0);
  EXPECT_EQ(std::string(to), secret);
  const mode_t mask = ::umask(022);
  Replace(link, "new");
  ::umask(mask);
  EXPECT_EQ(ModeOf(link), 0644u);  // the umask's, not the linked file's
  EXPECT_EQ(kxtest::ReadFile(secret), "private");

  // A regular file's backup keeps its mode (a private file stays private).
  Replace(dir + "/own", "old", 0600, true);
  EXPECT_EQ(BackUpFile(dir + "/own"), 0);
  EXPECT_EQ(ModeOf(dir + "/own.bak"), 0600u);
  EXPECT_EQ(kxtest::ReadFile(dir + "/own.bak"), "old");
}

// A log file is appended to only where a regular file has its name or none
// does: a link (to a file, or dangling) is refused and nothing is written or
// created where it points; a FIFO or a folder is refused at once.
TEST(AtomicFile, ALogFileIsNeverOpenedThroughALinkNorCreatedThroughOne) {
  const std::string dir = kxtest::NewTempDir();
  const std::string target = dir + "/target";
  kxtest::WriteFile(target, "kept");
  ASSERT_EQ(::symlink(target.c_str(), (dir + "/to-file.log").c_str()), 0);
  ASSERT_EQ(::symlink((dir + "/made").c_str(), (dir + "/dangling.log").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir + "/pipe.log").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir((dir + "/folder.log").c_str(), 0700), 0);
  const struct {
    const char* name;
    int error;
    const char* text;
  } refused[] = {
      {"to-file.log", ELOOP, "It is a symbolic link, not a regular file."},
      {"dangling.log", ELOOP, "It is a symbolic link, not a regular file."},
      {"pipe.log", ENOTSUP, "It is a FIFO, not a regular file."},
      {"folder.log", ENOTSUP, "It is a folder, not a regular file."},
  };
  for (const auto& c : refused) {
    const std::string name = dir + "/" + c.name;
    errno = 0;
    EXPECT_EQ(OpenLogFileNoFollow(name), -1) << c.name;
    EXPECT_EQ(errno, c.error) << c.name;
    EXPECT_EQ(LogFileOpenFailureText(name, c.error), c.text) << c.name;
  }
  EXPECT_EQ(kxtest::ReadFile(target), "kept");
  EXPECT_FALSE(kxtest::FileExists(dir + "/made"));
  // Cut at its NUL byte the name would be the target's: refused, as a new file's is.
  const std::string nul = target + std::string("\0.log", 5);
  EXPECT_EQ(OpenLogFileNoFollow(nul), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(LogFileOpenFailureText(nul, EINVAL), "A file name cannot hold a NUL character.");
  EXPECT_THROW(TAtomicFile file(nul), EInOutError);
  EXPECT_EQ(kxtest::ReadFile(target), "kept");

  // A new log is made with the mode given, and appended to after what is there.
  const mode_t mask = ::umask(0);
  int fd = OpenLogFileNoFollow(dir + "/run.log", 0600);
  ::umask(mask);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "one\n", 4), 4);
  ::close(fd);
  EXPECT_EQ(ModeOf(dir + "/run.log"), 0600u);
  fd = OpenLogFileNoFollow(dir + "/run.log");
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "two\n", 4), 4);
  ::close(fd);
  EXPECT_EQ(kxtest::ReadFile(dir + "/run.log"), "one\ntwo\n");
  EXPECT_EQ(LogFileOpenFailureText(dir + "/none/run.log", ENOENT), "No such file or directory");
}

// A commit with a backup: what the target's name holds at the commit becomes
// "<target>.bak" (a file that appeared since the writer began too), the
// user's own file as a hard link of it; an older backup gives way only once
// the new file is in place, so a target that cannot be replaced (immutable:
// needs root) leaves the target and the older backup as they were and
// nothing beside them; a backup place that cannot take the backup leaves the
// previous target.
TEST(AtomicFile, ABackupTakesItsNameOnlyOnceTheNewFileIsInPlace) {
  const std::string dir = kxtest::NewTempDir();
  const std::string target = dir + "/out.xlsx";
  auto commit = [&](const std::string& text) {
    TAtomicFile file(target);
    file.Write(text.data(), text.size());
    file.CommitWithBackup();
  };
  commit("first");  // nothing to keep
  EXPECT_EQ(kxtest::FolderEntries(dir), std::vector<std::string>{"out.xlsx"});
  {
    TAtomicFile file(target);
    file.Write("third", 5);
    // Another writer's file takes the target's name meanwhile.
    ::unlink(target.c_str());
    kxtest::WriteFile(target, "second");
    struct stat second {};
    ASSERT_EQ(::lstat(target.c_str(), &second), 0);
    file.CommitWithBackup();
    struct stat bak {};
    ASSERT_EQ(::lstat((target + ".bak").c_str(), &bak), 0);
    EXPECT_EQ(bak.st_ino, second.st_ino);  // the user's own file: a hard link of it
  }
  EXPECT_EQ(kxtest::ReadFile(target), "third");
  EXPECT_EQ(kxtest::ReadFile(target + ".bak"), "second");

  // The backup's place taken by a folder: refused before anything moves.
  ASSERT_EQ(::unlink((target + ".bak").c_str()), 0);
  ASSERT_EQ(::mkdir((target + ".bak").c_str(), 0700), 0);
  try {
    commit("fourth");
    ADD_FAILURE() << "no error";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), "Cannot create file \"" + target + ".bak\" (the backup of \"out.xlsx\"). Is a directory");
  }
  EXPECT_EQ(kxtest::ReadFile(target), "third");
  EXPECT_EQ(kxtest::FolderEntries(dir), (std::vector<std::string>{"out.xlsx", "out.xlsx.bak"}));
  ASSERT_EQ(::rmdir((target + ".bak").c_str()), 0);

  kxtest::WriteFile(target + ".bak", "older backup");
  EXPECT_EQ(TargetReplaceError(target), 0);
  if (::geteuid() != 0 || kxtest::RunCommand("chattr +i '" + target + "' 2>/dev/null") != 0) {
    GTEST_SKIP() << "an immutable target needs root and chattr";
  }
  EXPECT_EQ(TargetReplaceError(target), EPERM);  // as a check before the run can tell
  try {
    commit("fifth");
    ADD_FAILURE() << "an immutable file was replaced";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.ErrorCode, EPERM);
  }
  kxtest::RunCommand("chattr -i '" + target + "'");
  EXPECT_EQ(kxtest::ReadFile(target), "third");
  EXPECT_EQ(kxtest::ReadFile(target + ".bak"), "older backup");
  EXPECT_EQ(kxtest::FolderEntries(dir), (std::vector<std::string>{"out.xlsx", "out.xlsx.bak"}));
}

// A target name of any legal length (up to NAME_MAX bytes) is written through
// a temporary name that fits too, and a longer one fails at once; temporaries
// of two long names that begin alike are told apart by the clean-up of ended
// processes.
TEST(AtomicFile, ATemporaryNameFitsWhereverTheTargetsNameFits) {
  const std::string dir = kxtest::NewTempDir();
  for (const std::size_t length : {std::size_t{226}, std::size_t{227}, std::size_t{241}, std::size_t{NAME_MAX}}) {
    // Two-byte characters: a cut never splits one.
    std::string name;
    while (name.size() + 2 <= length - 5) name += "\xc3\xa9";
    name.resize(length - 5, 'x');
    name += ".xlsx";
    ASSERT_EQ(name.size(), length);
    const std::string target = dir + "/" + name;
    TAtomicFile file(target);
    const std::string temp = ExtractFileName(file.TempName());
    EXPECT_LE(temp.size(), std::size_t{NAME_MAX}) << length;
    EXPECT_TRUE(IsAtomicTempName(temp)) << length;
    file.Write("x", 1);
    file.Commit();
    EXPECT_EQ(kxtest::ReadFile(target), "x") << length;
    EXPECT_EQ(kxtest::FolderEntries(dir), std::vector<std::string>{name}) << length;

    // The stale temporaries of this name and of a name that differs only
    // past the part a temporary name keeps.
    std::string other = name;
    other[other.size() - 6] = 'y';
    const std::string ended = "." + AtomicTempStem(name) + ".2147483646.1.kxtmp";
    const std::string othersEnded = "." + AtomicTempStem(other) + ".2147483646.1.kxtmp";
    EXPECT_NE(ended, othersEnded) << length;
    kxtest::WriteFile(dir + "/" + ended, "x");
    kxtest::WriteFile(dir + "/" + othersEnded, "x");
    EXPECT_EQ(RemoveStaleTempFiles(target), std::vector<std::string>{dir + "/" + ended}) << length;
    EXPECT_EQ(RemoveStaleTempFiles(dir + "/" + other), std::vector<std::string>{dir + "/" + othersEnded}) << length;
    ASSERT_EQ(::unlink(target.c_str()), 0);
  }
  try {
    TAtomicFile file(dir + "/" + std::string(NAME_MAX + 1, 'n'));
    ADD_FAILURE() << "a name longer than a folder takes";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.ErrorCode, ENAMETOOLONG);
  }
  EXPECT_EQ(kxtest::FolderEntries(dir), std::vector<std::string>{});
}

namespace {

// How the file system in a test child renames: as it does, or as one that
// knows no renameat2 flags (NFS, CIFS), also without hard links.
enum class TRenames { Native, NoFlags, NoFlagsNoLinks };

// Makes renameat2 with flags fail with EINVAL for this process (and, for
// NoFlagsNoLinks, link and linkat with EPERM), as such a file system answers.
// False where the filter is not known for the machine.
bool FilterRenames(TRenames renames) {
  if (renames == TRenames::Native) return true;
#if defined(__x86_64__) || defined(__aarch64__)
#if defined(__x86_64__)
  constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#else
  constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#endif
#ifdef __NR_link
  constexpr unsigned kLink = __NR_link;
#else
  constexpr unsigned kLink = 0xffffffff;  // none: never matches
#endif
  const bool noLinks = renames == TRenames::NoFlagsNoLinks;
  sock_filter code[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat2, 0, 3),
      // The low half of the flags (little-endian).
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[4])),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 4, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_linkat, static_cast<__u8>(noLinks ? 1 : 2), 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kLink, static_cast<__u8>(noLinks ? 0 : 1), 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
#else
  return false;
#endif
}

// Runs `check` in a child process whose renames are filtered; answers what
// it found wrong (empty when nothing), or why it could not run.
std::string InChild(TRenames renames, const std::function<std::string()>& check) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeFds[0]);
    std::string found = FilterRenames(renames) ? check() : "skip";
    if (found.empty()) found = "ok";
    ssize_t ignored = ::write(pipeFds[1], found.data(), found.size());
    (void)ignored;
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  std::string found;
  char buf[4096];
  for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) found.append(buf, static_cast<std::size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return found == "ok" ? "" : found.empty() ? "the child ended without a word" : found;
}

}  // namespace

// A commit with a backup never replaces what it has not kept, on a file
// system with swapping renames and on one without them (where the new file
// replaces what the name is seen to hold in one plain rename, and a hard link
// stands in for the rename that never replaces; without hard links too, the
// backup is a copy and the name is looked at just before the rename). Whatever stands at the name is
// kept as it stood (a file by its inode, a link as the link), except the
// writer's own file; a folder is never replaced; a backup place that cannot
// take the backup leaves the previous target; nothing temporary is left. Two
// writers released together into a new name both end up kept: one as the
// target, the other as the backup.
TEST(AtomicFile, ACommitWithBackupNeverReplacesWhatItHasNotKept) {
  struct TCase {
    const char* Name;
    std::function<void(const std::string& dir)> Before;
    bool Own;         // the writer takes the file at the name as its own
    int Error;        // 0, or the error number raised (-1: EFCreateError)
    std::string Bak;  // the backup afterwards: "<text>", "-> <link target>", or "" for none
  };
  const TCase cases[] = {
      {"a free name", [](const std::string&) {}, false, 0, ""},
      {"a file", [](const std::string& d) { kxtest::WriteFile(d + "/out.csv", "old"); }, false, 0, "old"},
      {"a file and an older backup",
       [](const std::string& d) {
         kxtest::WriteFile(d + "/out.csv", "old");
         kxtest::WriteFile(d + "/out.csv.bak", "older");
       },
       false, 0, "old"},
      {"a link", [](const std::string& d) { ::symlink("elsewhere", (d + "/out.csv").c_str()); }, false, 0,
       "-> elsewhere"},
      {"the writer's own file",
       [](const std::string& d) {
         kxtest::WriteFile(d + "/out.csv", "own");
         kxtest::WriteFile(d + "/out.csv.bak", "older");
       },
       true, 0, "older"},
      {"a folder", [](const std::string& d) { ::mkdir((d + "/out.csv").c_str(), 0700); }, false, EISDIR, ""},
      {"a folder as the backup's place",
       [](const std::string& d) {
         kxtest::WriteFile(d + "/out.csv", "old");
         ::mkdir((d + "/out.csv.bak").c_str(), 0700);
       },
       false, -1, ""},
  };
  // A new folder of its own for each check: a child's folders are made
  // anew in the one the parent made for that child.
  std::string base;
  int folders = 0;
  bool links = true;
  const auto newDir = [&] {
    const std::string dir = base + "/" + std::to_string(++folders);
    ::mkdir(dir.c_str(), 0700);
    return dir;
  };
  const auto checkCases = [&]() -> std::string {
    std::string wrong;
    for (const auto& c : cases) {
      const std::string dir = newDir(), target = dir + "/out.csv";
      c.Before(dir);
      struct stat before {};
      const bool held = ::lstat(target.c_str(), &before) == 0;
      const auto own = [&](const struct stat& st) {
        return c.Own && st.st_dev == before.st_dev && st.st_ino == before.st_ino;
      };
      int error = 0;
      try {
        TAtomicFile file(target);
        file.Write("new", 3);
        file.CommitWithBackup(own);
      } catch (const EInOutError& e) {
        error = e.ErrorCode;
      } catch (const EFCreateError&) {
        error = -1;
      }
      const auto tell = [&](const std::string& what) { wrong += std::string(c.Name) + ": " + what + "\n"; };
      if (error != c.Error) tell("error " + std::to_string(error));
      const std::string expectedTarget = c.Error == 0 ? "new" : held && !S_ISDIR(before.st_mode) ? "old" : "";
      if (!expectedTarget.empty() && kxtest::ReadFile(target) != expectedTarget)
        tell("target " + kxtest::ReadFile(target));
      struct stat bak {};
      std::string kept;
      if (::lstat((target + ".bak").c_str(), &bak) == 0 && S_ISLNK(bak.st_mode)) {
        char to[256] = {};
        kept = "-> " + std::string(to, static_cast<std::size_t>(std::max<ssize_t>(
                                           0, ::readlink((target + ".bak").c_str(), to, sizeof to - 1))));
      } else if (S_ISREG(bak.st_mode)) {
        kept = kxtest::ReadFile(target + ".bak");
        // The file that stood at the name itself, not a copy; without hard
        // links a copy, so that the name never goes without a file.
        if (c.Error == 0 && kept == "old" && (bak.st_ino != before.st_ino) == links)
          tell(links ? "the backup is a copy" : "the backup is no copy");
      }
      if (kept != c.Bak) tell("backup \"" + kept + "\"");
      for (const auto& name : kxtest::FolderEntries(dir))
        if (EndsStr(".kxtmp", name)) tell("left " + name);
      struct stat now {};
      if (c.Error == EISDIR && (::lstat(target.c_str(), &now) != 0 || !S_ISDIR(now.st_mode))) tell("folder replaced");
    }
    // A new file takes a name only while it is free.
    const std::string dir = newDir(), target = dir + "/out.csv";
    TAtomicFile first(target), second(target);
    first.Write("first", 5);
    second.Write("second", 6);
    if (!first.CommitIfFree()) wrong += "a free name was not taken\n";
    if (second.CommitIfFree()) wrong += "a taken name was taken\n";
    second.Abort();
    if (kxtest::ReadFile(target) != "first" || kxtest::FolderEntries(dir) != std::vector<std::string>{"out.csv"})
      wrong += "a taken name changed\n";
    return wrong;
  };
  // Two writers released together into a new name, many times over.
  const auto checkPairs = [&]() -> std::string {
    const std::string dir = newDir(), target = dir + "/out.csv";
    for (int round = 0; round < 100; ++round) {
      std::atomic<int> ready{0};
      std::vector<std::thread> writers;
      std::vector<std::string> failures(2);
      for (int w = 0; w < 2; ++w)
        writers.emplace_back([&, w] {
          TAtomicFile file(target);
          const std::string text = "writer " + std::to_string(w);
          file.Write(text.data(), text.size());
          file.Close();
          for (++ready; ready < 2;) {
          }
          try {
            file.CommitWithBackup();
          } catch (const Exception& e) {
            failures[static_cast<std::size_t>(w)] = e.Message();
          }
        });
      for (auto& t : writers) t.join();
      std::vector<std::string> kept = {kxtest::ReadFile(target), kxtest::ReadFile(target + ".bak")};
      std::sort(kept.begin(), kept.end());
      if (kept != std::vector<std::string>{"writer 0", "writer 1"} || failures != std::vector<std::string>(2))
        return "round " + std::to_string(round) + ": kept \"" + kept[0] + "\" and \"" + kept[1] + "\" " + failures[0] +
               failures[1];
      ::unlink(target.c_str());
      ::unlink((target + ".bak").c_str());
    }
    return kxtest::FolderEntries(dir).empty() ? "" : "left " + kxtest::FolderEntries(dir)[0];
  };
  for (const TRenames renames : {TRenames::Native, TRenames::NoFlags, TRenames::NoFlagsNoLinks}) {
    const std::string mode = renames == TRenames::Native    ? "native renames"
                             : renames == TRenames::NoFlags ? "no renameat2 flags"
                                                            : "no renameat2 flags, no hard links";
    base = kxtest::NewTempDir();
    links = renames != TRenames::NoFlagsNoLinks;
    const std::string found = InChild(renames, checkCases);
    if (found == "skip") GTEST_SKIP() << "no system call filter for this machine";
    EXPECT_EQ(found, "") << mode;
    // Without hard links nothing takes a name atomically only while it is free.
    if (renames != TRenames::NoFlagsNoLinks) {
      base = kxtest::NewTempDir();
      EXPECT_EQ(InChild(renames, checkPairs), "") << mode;
    }
  }
}

// The folder of a target moved away while a file is written there, and a link
// to another folder, a new empty folder or nothing put at its path: before the
// commit, or between any two of the commit's calls (every kind of commit, on
// every kind of file system above). No file ever goes into the folder now at
// the path. The commit fails and says so, and the folder it opened holds what
// it held before, nothing of the commit left in it; only a swap at the
// commit's last call, after its last look (the rename of a plain commit, the
// removal of what the backup already holds), finds the new file in place
// there, the backup beside it.
TEST(AtomicFile, ACommitGoesIntoTheFolderItOpenedOrNowhere) {
  enum class TKind { Commit, IfFree, WithBackup };
  const struct {
    const char* Name;
    TKind Kind;
    bool Previous;  // a previous file and an older backup are there
  } kinds[] = {
      {"commit over a file", TKind::Commit, true},
      {"commit into a free name", TKind::IfFree, false},
      {"commit with backup over a file", TKind::WithBackup, true},
      {"commit with backup into a free name", TKind::WithBackup, false},
  };
  std::string base;
  int folders = 0;
  const auto check = [&]() -> std::string {
    std::string wrong;
    for (const auto& k : kinds)
      for (const std::string put : {"a link", "an empty folder", "nothing"})
        for (int n = 0;; ++n) {
          const std::string what = std::string(k.Name) + ", " + put + " at the path at call " + std::to_string(n);
          const std::string dir = base + "/" + std::to_string(++folders), swap = dir + "/swap",
                            moved = dir + "/swap.old", other = dir + "/elsewhere", target = swap + "/out.txt";
          for (const std::string& folder : {dir, swap, other}) ::mkdir(folder.c_str(), 0700);
          kxtest::WriteFile(other + "/out.txt", "theirs");
          if (k.Previous) {
            kxtest::WriteFile(target, "previous");
            kxtest::WriteFile(target + ".bak", "older backup");
          }
          const auto swapFolder = [&] {
            ::rename(swap.c_str(), moved.c_str());
            if (put == "a link")
              ::symlink(other.c_str(), swap.c_str());
            else if (put == "an empty folder")
              ::mkdir(swap.c_str(), 0700);
          };
          int calls = 0;
          std::string at = "write", error;
          bool committed = false;
          {
            TAtomicFile file(target);
            file.Write("new", 3);
            if (n == 0) swapFolder();
            SetFileStepHook([&](const char* step) {
              if (++calls == n) {
                at = step;
                swapFolder();
              }
            });
            try {
              if (k.Kind == TKind::Commit)
                file.Commit();
              else if (k.Kind == TKind::IfFree)
                committed = file.CommitIfFree();
              else
                file.CommitWithBackup();
              committed = true;
            } catch (const EFolderMoved& e) {
              error = e.Message();
            } catch (const std::exception& e) {
              error = "unexpected: " + std::string(e.what());
            }
            SetFileStepHook(nullptr);
          }
          if (n > calls) break;  // the commit had no call left to swap at
          const auto tell = [&](const std::string& how) { wrong += what + " (" + at + "): " + how + "\n"; };
          // Nothing reached the folder at the path.
          if (kxtest::FolderEntries(other) != std::vector<std::string>{"out.txt"} ||
              kxtest::ReadFile(other + "/out.txt") != "theirs")
            tell("the other folder changed");
          if (put == "an empty folder" && !kxtest::FolderEntries(swap).empty()) tell("the new folder got a file");
          // The opened folder as it was, or with the new file in place.
          std::vector<std::string> expected;
          if (k.Previous) expected = {"out.txt", "out.txt.bak"};
          if (committed && !k.Previous) expected = {"out.txt"};
          if (kxtest::FolderEntries(moved) != expected) {
            tell("the opened folder holds");
            for (const auto& name : kxtest::FolderEntries(moved)) wrong += "  " + name + "\n";
          }
          if (committed) {
            // A plain commit's last call is the rename that replaces.
            if (at != (k.Kind == TKind::Commit ? "rename" : "unlink")) tell("committed after the swap");
            if (kxtest::ReadFile(moved + "/out.txt") != "new") tell("the new file is not in place");
            if (k.Previous &&
                kxtest::ReadFile(moved + "/out.txt.bak") != (k.Kind == TKind::Commit ? "older backup" : "previous"))
              tell("no backup");
          } else {
            if (error != FolderMovedText(target)) tell("said " + error);
            if (k.Previous && (kxtest::ReadFile(moved + "/out.txt") != "previous" ||
                               kxtest::ReadFile(moved + "/out.txt.bak") != "older backup"))
              tell("the previous file or the older backup changed");
          }
        }
    return wrong;
  };
  for (const TRenames renames : {TRenames::Native, TRenames::NoFlags, TRenames::NoFlagsNoLinks}) {
    base = kxtest::NewTempDir();
    const std::string found = InChild(renames, check);
    if (found == "skip") GTEST_SKIP() << "no system call filter for this machine";
    EXPECT_EQ(found, "") << static_cast<int>(renames);
  }
  EXPECT_EQ(FolderMovedText("/data/swap/out.txt"),
            "Cannot create file \"/data/swap/out.txt\". Its folder \"/data/swap\" was moved, removed or replaced "
            "while the file was being written, so it was not written.");
}

// A process killed before any call of a commit with backup (the file system
// with swapping renames, without them, and without hard links too): the
// target's name holds the previous file or the new one, whole, at every
// moment; the next run's clean-up leaves the target, its backup (the previous
// file once the new one is in place) and nothing else, and its own commit
// then keeps what the name held.
TEST(AtomicFile, AKillAnywhereInACommitLeavesTheOldOrTheNewFileAtTheName) {
  const struct {
    const char* Name;
    bool Previous, OlderBackup;
  } cases[] = {{"a free name", false, false}, {"a file", true, false}, {"a file and an older backup", true, true}};
  std::string base;
  int folders = 0;
  const auto check = [&]() -> std::string {
    std::string wrong;
    for (const auto& c : cases)
      for (int n = 1;; ++n) {
        const std::string dir = base + "/" + std::to_string(++folders), target = dir + "/out.txt";
        ::mkdir(dir.c_str(), 0700);
        if (c.Previous) kxtest::WriteFile(target, "old");
        if (c.OlderBackup) kxtest::WriteFile(target + ".bak", "older");
        const pid_t pid = ::fork();
        if (pid == 0) {
          int calls = 0;
          SetFileStepHook([&](const char*) {
            if (++calls == n) ::raise(SIGKILL);
          });
          try {
            TAtomicFile file(target);
            file.Write("new", 3);
            file.CommitWithBackup();
          } catch (...) {
            ::_exit(1);
          }
          ::_exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        const bool killed = WIFSIGNALED(status);
        const auto tell = [&](const std::string& how) {
          wrong += std::string(c.Name) + ", killed at call " + std::to_string(n) + ": " + how + "\n";
        };
        if (!killed && (!WIFEXITED(status) || WEXITSTATUS(status) != 0)) tell("the commit failed");
        struct stat st {};
        const bool there = ::lstat(target.c_str(), &st) == 0;
        const std::string now = there ? kxtest::ReadFile(target) : "";
        if (there ? now != "new" && !(c.Previous && now == "old") : c.Previous) tell("the name holds \"" + now + "\"");
        // The next run.
        RemoveStaleTempFiles(target);
        std::vector<std::string> expected = {"out.txt", "out.txt.bak"};
        const std::string bak = ::access((target + ".bak").c_str(), F_OK) == 0 ? kxtest::ReadFile(target + ".bak") : "";
        if (now == "new" && c.Previous && bak != "old") tell("the backup holds \"" + bak + "\"");
        if (now == "old" && !(bak == "old" || (c.OlderBackup && bak == "older") || (bak.empty() && !c.OlderBackup)))
          tell("the backup holds \"" + bak + "\"");
        if (!there)
          expected = {};
        else if (bak.empty())
          expected = {"out.txt"};
        // A file still open when its name was taken stays under FUSE's
        // ".fuse_hidden…" until the kernel's release of the killed process's
        // descriptors reaches the file system, a moment after its exit.
        kxtest::WaitUntil([&] {
          const auto names = kxtest::FolderEntries(dir);
          return std::none_of(names.begin(), names.end(),
                              [](const std::string& name) { return name.rfind(".fuse_hidden", 0) == 0; });
        });
        if (kxtest::FolderEntries(dir) != expected) {
          tell("left");
          for (const auto& name : kxtest::FolderEntries(dir)) wrong += "  " + name + "\n";
        }
        try {
          TAtomicFile next(target);
          next.Write("next", 4);
          next.CommitWithBackup();
        } catch (const std::exception& e) {
          tell(std::string("the next commit failed: ") + e.what());
        }
        if (kxtest::ReadFile(target) != "next" || (there && kxtest::ReadFile(target + ".bak") != now))
          tell("the next commit did not keep what the name held");
        if (!killed) break;
      }
    return wrong;
  };
  for (const TRenames renames : {TRenames::Native, TRenames::NoFlags, TRenames::NoFlagsNoLinks}) {
    base = kxtest::NewTempDir();
    const std::string found = InChild(renames, check);
    if (found == "skip") GTEST_SKIP() << "no system call filter for this machine";
    EXPECT_EQ(found, "") << static_cast<int>(renames);
  }
  // The same on a FUSE file system, which has no renameat2 flags, with hard
  // links and without.
  for (const bool links : {true, false}) {
    const std::string dir = kxtest::NewTempDir();
    ::mkdir((dir + "/store").c_str(), 0700);
    ::mkdir((dir + "/mount").c_str(), 0700);
    std::string output;
    if (kxtest::RunCommand("cd '" + dir + "' && (/usr/bin/python3 '" KX_PASSTHROUGH_FS_PY "' store mount" +
                               (links ? "" : " --no-links") +
                               " >fs.log 2>&1 &) && for i in $(seq 100); do mountpoint -q mount && exit 0; sleep 0.1;"
                               " done; exit 1",
                           &output) != 0)
      GTEST_SKIP() << "no FUSE file system can be mounted here: " << kxtest::ReadFile(dir + "/fs.log");
    struct TUnmount {
      std::string Mount;
      ~TUnmount() { kxtest::RunCommand("fusermount -u '" + Mount + "' 2>/dev/null"); }
    } unmount{dir + "/mount"};
    base = dir + "/mount";
    EXPECT_EQ(check(), "") << (links ? "FUSE" : "FUSE without hard links");
  }
}

namespace {

// What a folder and the folders below it hold: each entry's path below it,
// with a regular file's bytes ("-> text" for a link, "/" for a folder).
std::vector<std::string> Tree(const std::string& dir, const std::string& below = "") {
  std::vector<std::string> all;
  for (const std::string& name : Entries(dir + below)) {
    const std::string path = dir + below + "/" + name;
    struct stat st {};
    ::lstat(path.c_str(), &st);
    if (S_ISDIR(st.st_mode)) {
      all.push_back(below + "/" + name + "/");
      for (const auto& inner : Tree(dir, below + "/" + name)) all.push_back(inner);
    } else if (S_ISLNK(st.st_mode)) {
      char text[PATH_MAX];
      const ssize_t n = ::readlink(path.c_str(), text, sizeof text);
      all.push_back(below + "/" + name + " -> " + std::string(text, static_cast<std::size_t>(n > 0 ? n : 0)));
    } else {
      all.push_back(below + "/" + name + " = " + kxtest::ReadFile(path));
    }
  }
  return all;
}

// The files of a run that go with its target, written into "lobs" beside
// it: over a file that has a backup, over one that has none, into a free
// name, and into a folder the run makes.
struct TCompanionRun {
  std::string Target, Lobs;
  std::unique_ptr<TCompanionFiles> Files = std::make_unique<TCompanionFiles>();
  std::unique_ptr<TAtomicFile> New;

  explicit TCompanionRun(const std::string& dir) : Target(dir + "/t/out.csv"), Lobs(dir + "/lobs") {}

  // The state before the run: the previous target, and the files of an
  // earlier unload.
  void MakeBefore() const {
    ::mkdir(Lobs.substr(0, Lobs.rfind('/')).c_str(), 0700);
    ::mkdir(Target.substr(0, Target.rfind('/')).c_str(), 0700);
    kxtest::WriteFile(Target, "old target");
    ::mkdir(Lobs.c_str(), 0700);
    ::mkdir((Lobs + "/0").c_str(), 0700);
    kxtest::WriteFile(Lobs + "/0/a.blob", "old a");
    kxtest::WriteFile(Lobs + "/0/a.blob.bak", "older a");
    kxtest::WriteFile(Lobs + "/0/b.blob", "old b");
  }

  // The files written and staged, then the target's new file written.
  void Write() {
    auto folder = std::make_shared<const TTargetFolder>(Target);
    Files->SetTarget(folder, Target);
    for (const char* sub : {"0", "1"}) {
      const std::string path = Lobs + "/" + sub;
      const bool made = ::mkdir(path.c_str(), 0777) == 0;
      auto opened = std::make_shared<const TTargetFolder>(path + "/x");
      struct stat st {};
      ::fstat(opened->Handle(), &st);
      Files->NoteFolder(path, st, made, opened);
      for (const std::string& name :
           std::string(sub) == "0" ? std::vector<std::string>{"a", "b", "c"} : std::vector<std::string>{"d"}) {
        auto file = std::make_unique<TAtomicFile>(path + "/" + name + ".blob", 0666, false, opened);
        const std::string bytes = "new " + name;
        file->Write(bytes.data(), bytes.size());
        struct stat made {};
        ::fstat(file->Handle(), &made);
        Files->Stage(std::move(file), made, name);
      }
    }
    New = std::make_unique<TAtomicFile>(Target, 0666, false, folder);
    New->Write("new target", 10);
  }

  // The target's commit, its files' taking their names with it.
  void Commit() {
    struct stat mine {};
    ::fstat(New->Handle(), &mine);
    New->Close();
    Files->Place(mine);
    try {
      New->CommitWithBackup();
    } catch (...) {
      Files->Undo();
      throw;
    }
    Files->Confirm();
  }

  // What the run's folders hold once it has ended well.
  std::vector<std::string> After() const {
    return {"/0/",
            "/0/a.blob = new a",
            "/0/a.blob.bak = old a",
            "/0/b.blob = new b",
            "/0/b.blob.bak = old b",
            "/0/c.blob = new c",
            "/1/",
            "/1/d.blob = new d"};
  }
};

}  // namespace

// A run's files that go with its target, killed at any step from the first
// file written to the journal's removal (on every kind of file system the
// commits know: swapping renames, none, no hard links either, and FUSE): once
// the next run into the target has cleaned up, the target's name holds the
// new file and every file holds its new value (the earlier one its backup),
// or the target is the previous one and the files' folders are byte for byte
// what they were, the folder the run made gone. A commit of the target that
// fails, and a run dropped before its commit, leave them as they were too.
TEST(CompanionFiles, TheyTakeEffectWithTheTargetWhereverAKillFalls) {
  std::string base;
  int folders = 0;
  const auto check = [&]() -> std::string {
    std::string wrong;
    for (int n = 1;; ++n) {
      TCompanionRun run(base + "/" + std::to_string(++folders));
      run.MakeBefore();
      const std::vector<std::string> before = Tree(run.Lobs);
      const pid_t pid = ::fork();
      if (pid == 0) {
        int calls = 0;
        SetFileStepHook([&](const char*) {
          if (++calls == n) ::raise(SIGKILL);
        });
        try {
          run.Write();
          run.Commit();
        } catch (...) {
          ::_exit(1);
        }
        ::_exit(0);
      }
      int status = 0;
      ::waitpid(pid, &status, 0);
      const bool killed = WIFSIGNALED(status);
      const auto tell = [&](const std::string& how) {
        wrong += "killed at call " + std::to_string(n) + ": " + how + "\n";
      };
      if (!killed && (!WIFEXITED(status) || WEXITSTATUS(status) != 0)) tell("the run failed");
      kxtest::WaitUntil([&] {
        for (const std::string& dir : {run.Target.substr(0, run.Target.rfind('/')), run.Lobs + "/0", run.Lobs + "/1"})
          for (const std::string& name : Entries(dir))
            if (name.rfind(".fuse_hidden", 0) == 0) return false;
        return true;
      });
      RemoveStaleTempFiles(run.Target);  // the next run into the target
      const std::string target = kxtest::ReadFile(run.Target);
      const std::vector<std::string> now = Tree(run.Lobs);
      if (target == "new target") {
        if (now != run.After()) tell("the target is new, its files are not");
      } else if (target != "old target") {
        tell("the target holds \"" + target + "\"");
      } else if (now != before) {
        tell("the target is the previous one, its files are not as they were");
      }
      if (now != before && now != run.After())
        for (const auto& line : now) wrong += "  " + line + "\n";
      for (const std::string& name : Entries(run.Target.substr(0, run.Target.rfind('/'))))
        if (name != "out.csv" && name != "out.csv.bak") tell("left " + name);
      if (!killed) break;
    }
    // The target's commit fails (a folder took its name): the files too.
    {
      TCompanionRun run(base + "/" + std::to_string(++folders));
      run.MakeBefore();
      const std::vector<std::string> before = Tree(run.Lobs);
      run.Write();
      ::unlink(run.Target.c_str());
      ::mkdir(run.Target.c_str(), 0700);
      try {
        run.Commit();
        wrong += "a commit over a folder ended well\n";
      } catch (const EInOutError&) {
      }
      if (Tree(run.Lobs) != before) wrong += "a failed commit left the files changed\n";
    }
    // Dropped before the commit (a stop): they go, and so does the folder made.
    {
      TCompanionRun run(base + "/" + std::to_string(++folders));
      run.MakeBefore();
      const std::vector<std::string> before = Tree(run.Lobs);
      run.Write();
      run.Files.reset();
      run.New.reset();
      if (Tree(run.Lobs) != before) wrong += "a dropped run left the files changed\n";
      if (Entries(run.Target.substr(0, run.Target.rfind('/'))) != std::vector<std::string>{"out.csv"})
        wrong += "a dropped run left its journal\n";
    }
    return wrong;
  };
  for (const TRenames renames : {TRenames::Native, TRenames::NoFlags, TRenames::NoFlagsNoLinks}) {
    base = kxtest::NewTempDir();
    const std::string found = InChild(renames, check);
    if (found == "skip") GTEST_SKIP() << "no system call filter for this machine";
    EXPECT_EQ(found, "") << static_cast<int>(renames);
  }
  for (const bool links : {true, false}) {
    const std::string dir = kxtest::NewTempDir();
    ::mkdir((dir + "/store").c_str(), 0700);
    ::mkdir((dir + "/mount").c_str(), 0700);
    if (kxtest::RunCommand("cd '" + dir + "' && (/usr/bin/python3 '" KX_PASSTHROUGH_FS_PY "' store mount" +
                           (links ? "" : " --no-links") +
                           " >fs.log 2>&1 &) && for i in $(seq 100); do mountpoint -q mount && exit 0; sleep 0.1;"
                           " done; exit 1") != 0)
      GTEST_SKIP() << "no FUSE file system can be mounted here: " << kxtest::ReadFile(dir + "/fs.log");
    struct TUnmount {
      std::string Mount;
      ~TUnmount() { kxtest::RunCommand("fusermount -u '" + Mount + "' 2>/dev/null"); }
    } unmount{dir + "/mount"};
    base = dir + "/mount";
    EXPECT_EQ(check(), "") << (links ? "FUSE" : "FUSE without hard links");
  }
}
