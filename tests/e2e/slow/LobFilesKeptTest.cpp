// The files a run unloads its large objects into take effect with its target:
// stopped by SIGTERM, killed by SIGKILL at a row or at any rename of its
// commit, or on a disk that fills up, a run whose target is kept leaves every
// one of them as it was before the run (the folders it made gone, nothing of
// its own left once the next run into the target has cleaned up), and a run
// whose target took its place leaves every one with its new value. A file that
// cannot be written stops the run at once, counting no rejected row.
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/rtl/AtomicFile.h"
#include "tests/e2e/cmdline/UnattendedRunSupport.h"

namespace {

namespace fs = std::filesystem;

std::string Digits8(int n) {
  const std::string digits = std::to_string(n);
  return std::string(8 - digits.size(), '0') + digits;
}

// What a folder and those below it hold: each entry's path below it, with a
// regular file's bytes ("/" ends a folder). Nothing for a missing folder.
std::vector<std::string> Tree(const std::string& dir, const std::string& below = "") {
  std::vector<std::string> all;
  std::error_code ec;
  if (!fs::is_directory(dir + below, ec)) return all;
  for (const std::string& name : kxtest::FolderEntries(dir + below)) {
    const std::string path = dir + below + "/" + name;
    if (fs::is_directory(fs::symlink_status(path))) {
      all.push_back(below + "/" + name + "/");
      for (const auto& inner : Tree(dir, below + "/" + name)) all.push_back(inner);
    } else {
      all.push_back(below + "/" + name + " = " + kxtest::ReadFile(path));
    }
  }
  return all;
}

// The inode at the name (0 for none): the target's text names the files, not
// their values, so a new target may hold the very bytes of the previous one.
ino_t Inode(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class LobFilesKept : public e2e::TUnattendedRun {
protected:
  static constexpr int kPerFolder = 100;

  // The table's values: "<tag>-<id>" and `pad` bytes more.
  void Fill(int rows, const std::string& tag, int pad) {
    FConn->ExecSQL("create table if not exists lobs (id int primary key, data longblob)");
    FConn->ExecSQL("delete from lobs");
    FConn->ExecSQL("insert into lobs select seq, concat('" + tag + "-', seq, repeat('x', " + std::to_string(pad) +
                   ")) from seq_1_to_" + std::to_string(rows));
    FRows = rows;
    FTag = tag;
    FPad = pad;
  }

  // The files of the table's values under the root, as a run that ended well
  // leaves them over `earlier` (a tag, empty for none): each with its value,
  // and its earlier one as the backup.
  std::vector<std::string> Files(const std::string& earlier = "") const {
    std::vector<std::string> all;
    for (int folder = 0; folder <= FRows / kPerFolder; ++folder) {
      const int first = std::max(1, folder * kPerFolder), last = std::min(FRows, folder * kPerFolder + kPerFolder - 1);
      if (first > last) continue;
      all.push_back("/" + Digits8(folder) + "/");
      for (int id = first; id <= last; ++id) {
        const std::string file = "/" + Digits8(folder) + "/" + Digits8(id) + ".data.blob";
        all.push_back(file + " = " + FTag + "-" + std::to_string(id) + std::string(FPad, 'x'));
        if (!earlier.empty())
          all.push_back(file + ".bak = " + earlier + "-" + std::to_string(id) + std::string(FPad, 'x'));
      }
    }
    return all;
  }

  // A query session of the table into the target, its values to files under
  // the root; at row `waitAt` the query waits for the test's lock.
  std::string LobSession(const std::string& target, const std::string& root, int waitAt = 0) const {
    const std::string wait = waitAt > 0 ? "if(id = " + std::to_string(waitAt) + ", get_lock('" + Lock() + "', 600), 0)"
                                        : "0";
    return Session("lobs.ulq", "", target,
                   "ExportBlob=-1\r\nToSeparateFile=-1\r\nFolderRoot=" + root +
                       "\r\nFolderFileCount=" + std::to_string(kPerFolder) + "\r\n",
                   "select id, data, " + wait + " as w from lobs order by id");
  }

  std::string Lock() const { return FSchema + "_lobs"; }

  std::vector<std::string> Arguments(const std::string& session) const {
    std::vector<std::string> arguments = {"session=" + session, "logfile=lobs.log"};
    for (const auto& a : Logon()) arguments.push_back(a);
    return arguments;
  }

  // Starts the run and waits until its query waits at row `waitAt`, the
  // files of the first rows written under temporary names.
  e2e::TProcess StartWaiting(const std::string& target, const std::string& root, int waitAt) {
    EXPECT_EQ("1", FConn->QueryFirstValue("select get_lock('" + Lock() + "', 0)"));
    auto process = e2e::StartKestrix(FDir, Arguments(LobSession(target, root, waitAt)), {});
    const auto waiting = [&] {
      if (FConn->QueryFirstValue("select count(*) from information_schema.processlist where state = 'User lock'"
                                 " and instr(info, '" +
                                 Lock() + "') > 0") != "1")
        return false;
      std::error_code ec;
      if (!fs::is_directory(root + "/00000000", ec)) return false;
      for (const std::string& name : kxtest::FolderEntries(root + "/00000000"))
        if (name.size() > 6 && name.compare(name.size() - 6, 6, ".kxtmp") == 0) return true;
      return false;
    };
    EXPECT_TRUE(kxtest::WaitUntil(waiting)) << kxtest::ReadFile(process.Output);
    return process;
  }

  void Release() { FConn->QueryFirstValue("select release_lock('" + Lock() + "')"); }

  int FRows = 0, FPad = 0;
  std::string FTag;
};

}  // namespace

// A new unload and one over an earlier unload, stopped by SIGTERM while rows
// stream, killed by SIGKILL there, and killed at renames of the commit: the
// target kept with every file as before (the root the run made gone), or the
// new target with every file new. The next run then ends well.
TEST_F(LobFilesKept, StopsAndKillsLeaveTheFilesAsTheTargetHasThem) {
  ASSERT_EQ(0, ::prctl(PR_SET_CHILD_SUBREAPER, 1));
  const std::string target = FDir + "/t.csv", root = FDir + "/lobs", pristine = kxtest::NewTempDir();
  Fill(450, "one", 40);
  // New: stopped, and killed, while the rows stream.
  for (const int signal : {SIGTERM, SIGKILL}) {
    auto process = StartWaiting(target, root, 300);
    ::kill(process.Pid, signal);
    Release();
    EXPECT_EQ(128 + signal, e2e::WaitKestrix(process)) << kxtest::ReadFile(process.Output);
    RemoveStaleTempFiles(target);
    EXPECT_FALSE(fs::exists(target)) << signal;
    EXPECT_FALSE(fs::exists(root)) << signal << "\n" << ::testing::PrintToString(Tree(root));
    EXPECT_EQ(kxtest::FolderEntries(FDir), (std::vector<std::string>{"lobs.log", "lobs.ulq"})) << signal;
  }
  const auto first = Run(Arguments(LobSession(target, root)), false);
  ASSERT_EQ(0, first.Code) << first.Output;
  ASSERT_EQ(Tree(root), Files());
  const std::string before = kxtest::ReadFile(target);
  ino_t previous = Inode(target);
  const std::vector<std::string> kept = Tree(root);
  fs::copy(root, pristine + "/lobs", fs::copy_options::recursive);
  fs::copy_file(target, pristine + "/t.csv");
  const auto restore = [&] {
    fs::remove_all(root);
    fs::remove(target);
    fs::remove(target + ".bak");
    fs::copy(pristine + "/lobs", root, fs::copy_options::recursive);
    fs::copy_file(pristine + "/t.csv", target);
    previous = Inode(target);
  };
  Fill(450, "two", 40);
  // Over the earlier unload: stopped and killed while the rows stream.
  for (const int signal : {SIGTERM, SIGKILL}) {
    auto process = StartWaiting(target, root, 300);
    ::kill(process.Pid, signal);
    Release();
    const int code = e2e::WaitKestrix(process);
    EXPECT_EQ(128 + signal, code) << kxtest::ReadFile(process.Output);
    if (signal == SIGTERM) {
      EXPECT_NE(kxtest::ReadFile(process.Output).find("the target was left as it was"), std::string::npos)
          << kxtest::ReadFile(process.Output);
    }
    RemoveStaleTempFiles(target);
    EXPECT_EQ(Inode(target), previous) << signal;
    EXPECT_FALSE(fs::exists(target + ".bak")) << signal;
    EXPECT_EQ(Tree(root), kept) << signal;
  }
  // Killed at the n-th rename of the run (renameat2: the files' and the
  // target's), from the first of the commit to past the last.
  if (std::system("strace -f -qq -o /dev/null true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "strace cannot trace processes here";
  bool wentThrough = false;
  // Three renames place each of the 450 files, three the target (1351 to 1353).
  for (const int n : {1, 2, 3, 4, 5, 90, 451, 452, 900, 1349, 1350, 1351, 1352, 1353, 1354, 1400}) {
    SCOPED_TRACE("killed at rename " + std::to_string(n));
    restore();
    auto process = e2e::StartKestrix(FDir, Arguments(LobSession(target, root)), {},
                                     {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=renameat2", "-e",
                                      "inject=renameat2:signal=KILL:when=" + std::to_string(n)});
    const int code = e2e::WaitKestrix(process);
    // strace itself ends as its tracee does; this process took in the run.
    for (int status = 0; ::waitpid(-1, &status, WNOHANG) > 0;) {
    }
    RemoveStaleTempFiles(target);
    const bool replaced = Inode(target) != previous;
    if (replaced) {
      EXPECT_EQ(Tree(root), Files("one"));
      EXPECT_EQ(kxtest::ReadFile(target + ".bak"), before);
    } else {
      EXPECT_EQ(Tree(root), kept);
    }
    for (const std::string& name : kxtest::FolderEntries(FDir))
      EXPECT_TRUE(name == "t.csv" || name == "t.csv.bak" || name == "lobs" || name == "lobs.ulq" || name == "lobs.log")
          << name;
    if (code == 0) {
      wentThrough = true;
      break;
    }
  }
  EXPECT_TRUE(wentThrough) << "no run got through its commit";
  // The next run ends well, every file new.
  restore();
  const auto next = Run(Arguments(LobSession(target, root)), false);
  EXPECT_EQ(0, next.Code) << next.Output;
  EXPECT_EQ(Tree(root), Files("one"));
}

// A disk that fills up while the files are written (a small tmpfs, needs
// root): one message naming the file and the reason, no row counted as
// rejected, the target kept, and the files as before: none for a new unload,
// those of the earlier unload over one.
TEST_F(LobFilesKept, AFullDiskStopsTheRunAndLeavesTheFilesAsTheyWere) {
  const std::string disk = FDir + "/disk", target = FDir + "/t.csv", root = disk + "/lobs";
  fs::create_directories(disk);
  // 1 MB holds one unload of 150 values (a page each), not two.
  if (::mount("kestrix-lobs", disk.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m") != 0)
    GTEST_SKIP() << "a tmpfs cannot be mounted here (needs root): " << std::strerror(errno);
  struct TUnmount {
    std::string Path;
    ~TUnmount() { ::umount2(Path.c_str(), MNT_DETACH); }
  } unmount{disk};
  const auto refused = [&](const std::string& what) {
    const auto run = Run(Arguments(LobSession(target, root)), false);
    EXPECT_EQ(2, run.Code) << what << run.Output;
    EXPECT_EQ(1u, Count(run.Output, "No space left on device")) << what << run.Output;
    EXPECT_EQ(std::string::npos, run.Output.find("Read Data Error")) << what << run.Output;
    EXPECT_EQ(std::string::npos, run.Output.find("Bad File")) << what << run.Output;
  };
  // New: 400 values do not fit at all.
  Fill(400, "one", 1000);
  refused("new");
  EXPECT_FALSE(fs::exists(target));
  EXPECT_EQ(Tree(disk), std::vector<std::string>{});
  // Over an earlier unload of 150 values that fitted.
  Fill(150, "one", 1000);
  const auto first = Run(Arguments(LobSession(target, root)), false);
  ASSERT_EQ(0, first.Code) << first.Output;
  ASSERT_EQ(Tree(root), Files());
  const ino_t previous = Inode(target);
  const std::vector<std::string> kept = Tree(disk);
  Fill(150, "two", 1000);
  refused("over an earlier unload");
  EXPECT_EQ(Inode(target), previous);
  EXPECT_FALSE(fs::exists(target + ".bak"));
  EXPECT_EQ(Tree(disk), kept);
}
