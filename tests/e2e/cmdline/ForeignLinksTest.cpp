// Root's runs and another user's links in a shared folder with the sticky bit
// (mode 1777, as /tmp): a link of that user at a folder on the way to any file
// of the run is not followed, whatever fs.protected_symlinks says, and the run
// names it; the links of root and of the shared folder's owner are followed.
// The target's folder is the one the run saw at its first look at the path:
// a folder put in its place later never gets the file. A failed unload of
// large objects leaves none of the folders it made.
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/StrUtils.h"
#include "tests/e2e/cmdline/UnattendedRunSupport.h"

namespace {

namespace fs = std::filesystem;

// Another local user: the owner of the links planted.
constexpr uid_t kOther = 47320;

const std::string kXlsx = "DestType=Excel\r\nSheetName=data\r\nSaveType=Replace\r\nReplaceExistFile=-1\r\n";
const std::string kXlsxAppend = "DestType=Excel\r\nSheetName=data\r\nSaveType=Append\r\nReplaceExistFile=0\r\n";

// Watches a folder for names made or moved in; Wait acts once a name that
// `match` takes appears (true), or gives up after 60 s (false).
class TStepWatch {
public:
  explicit TStepWatch(const std::string& folder) : FFd(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    ::inotify_add_watch(FFd, folder.c_str(), IN_CREATE | IN_MOVED_TO);
  }
  ~TStepWatch() { ::close(FFd); }
  bool Wait(const std::function<bool(const std::string&)>& match) {
    alignas(inotify_event) char buf[8192];
    for (int waited = 0; waited < 6000; ++waited) {
      pollfd p{FFd, POLLIN, 0};
      if (::poll(&p, 1, 10) <= 0) continue;
      const ssize_t n = ::read(FFd, buf, sizeof buf);
      for (ssize_t at = 0; n > 0 && at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
        if (e->len > 0 && match(e->name)) return true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    return false;
  }

private:
  int FFd;
};

class ForeignLinks : public e2e::TUnattendedRun {
protected:
  void SetUp() override {
    e2e::TUnattendedRun::SetUp();
    if (IsSkipped()) return;
    if (::geteuid() != 0) GTEST_SKIP() << "giving links to another user needs root";
    // The shared folder (root's, 1777), root's own folder of no one else
    // (0700) that the links lead to, and a folder of root's that is the
    // real place of the files where a link is followed.
    FShared = FDir + "/shared";
    FSecret = FDir + "/secret";
    FReal = FDir + "/real";
    for (const auto& [folder, mode] : {std::pair{FShared, 01777}, {FSecret, 0700}, {FReal, 0755}}) {
      fs::create_directory(folder);
      ::chmod(folder.c_str(), static_cast<mode_t>(mode));
    }
    FSysctl = kxtest::ReadFile("/proc/sys/fs/protected_symlinks");
    // Off as in many containers; left as it is where it cannot be changed
    // (the program's walk holds either way).
    kxtest::WriteFile("/proc/sys/fs/protected_symlinks", "0\n");
    std::cout << "[ NOTE ] fs.protected_symlinks = " << kxtest::ReadFile("/proc/sys/fs/protected_symlinks");
  }

  void TearDown() override {
    if (!FSysctl.empty()) kxtest::WriteFile("/proc/sys/fs/protected_symlinks", FSysctl);
    e2e::TUnattendedRun::TearDown();
  }

  // A link at `at` to `to`, of the owner.
  static void Plant(const std::string& at, const std::string& to, uid_t owner = kOther) {
    ASSERT_EQ(0, ::symlink(to.c_str(), at.c_str())) << at;
    ASSERT_EQ(0, ::lchown(at.c_str(), owner, owner)) << at;
  }

  // What a folder and those below it hold, each file with its bytes.
  static std::vector<std::string> Tree(const std::string& dir) {
    std::vector<std::string> all;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      const std::string path = it->path().string();
      all.push_back(path.substr(dir.size()) + (it->is_regular_file() ? " = " + kxtest::ReadFile(path) : ""));
    }
    std::sort(all.begin(), all.end());
    return all;
  }

  std::string Told(const std::string& link) const {
    return "\"" + link + "\" is a symbolic link of another user (uid " + std::to_string(kOther) +
           "), which is not followed.";
  }

  std::string FShared, FSecret, FReal, FSysctl;
};

}  // namespace

// Another user's link at the folder of each file a run writes: the target's
// (a new CSV, a new workbook, an Append into a workbook of root's behind the
// link), the log's, the rejected rows', the large objects' root and the
// folder of tables to files, planted before the run or, for a new target's
// folder, once the run has looked at the name and found it free. Each run
// ends with the link named and the folder behind it as it was. Links of root
// and of the shared folder's owner are followed.
TEST_F(ForeignLinks, AreNotFollowedOnTheWayToAnyFileOfTheRun) {
  FConn->ExecSQL("create table t (id int, note longtext)");
  FConn->ExecSQL("insert into t values (1, 'one'), (2, repeat('z', 40000))");
  FConn->ExecSQL("create table u (id int)");
  FConn->ExecSQL("insert into u values (7)");
  // A workbook of root's in the root-only folder, for the Append.
  {
    const auto made = Run({"session=" + Session("prev.ulq", "u", FReal + "/prev.xlsx", kXlsx), "logfile=prev.log"});
    ASSERT_EQ(0, made.Code) << made.Output;
    fs::copy_file(FReal + "/prev.xlsx", FSecret + "/c.xlsx");
    fs::remove(FReal + "/prev.xlsx");
    kxtest::WriteFile(FSecret + "/c.csv", "root's own\r\n");
  }
  const std::string link = FShared + "/X";
  const struct {
    std::string What;
    // The session (its file written here) and the arguments, given the link's path.
    std::function<std::vector<std::string>(const std::string&)> Args;
    // Planted once the run made its log (it looked at the target's name then), not before.
    bool During = false;
    // The link's owner, and whether the shared folder is that user's.
    uid_t Owner = kOther;
    bool SharedIsOwners = false;
    // Where a followed link leads the file (empty: the link is refused).
    std::string Followed;
  } cases[] = {
      {"a new CSV target",
       [&](const std::string& l) {
         return std::vector<std::string>{"session=" + Session("s.ulq", "u", l + "/c.csv"), "logfile=run.log"};
       },
       false, kOther, false, ""},
      {"a new workbook target",
       [&](const std::string& l) {
         return std::vector<std::string>{"session=" + Session("s.ulq", "u", l + "/n.xlsx", kXlsx), "logfile=run.log"};
       },
       false, kOther, false, ""},
      {"an Append into root's workbook",
       [&](const std::string& l) {
         return std::vector<std::string>{"session=" + Session("s.ulq", "u", l + "/c.xlsx", kXlsxAppend),
                                         "logfile=run.log"};
       },
       false, kOther, false, ""},
      {"the log",
       [&](const std::string& l) {
         return std::vector<std::string>{"session=" + Session("s.ulq", "u", FDir + "/log-case.csv"),
                                         "logfile=" + l + "/run.log"};
       },
       false, kOther, false, ""},
      {"the large objects' root",
       [&](const std::string& l) {
         return std::vector<std::string>{
             "session=" + Session("s.ulq", "t", FDir + "/lob-case.csv",
                                  "ExportBlob=-1\r\nToSeparateFile=-1\r\nFolderRoot=" + l + "\r\n"),
             "logfile=run.log"};
       },
       false, kOther, false, ""},
      {"the folder of tables to files",
       [&](const std::string& l) {
         kxtest::WriteFile(FDir + "/s.ulq",
                           "[Unload]\r\nConvertType=TableSetToSelectFileSet\r\nSourceType=TableSet\r\n"
                           "DestType=CsvSet\r\nSourceSchema=" +
                               FSchema + "\r\nSourceTable=u\r\nSelectedItems=t,u\r\nDestFolder=" + l +
                               "\r\nFileType=csv\r\nEncoding=UTF-8\r\nDestDelimiter=,\r\nDestHeader=-1\r\n"
                               "ErrorsToAllow=50\r\n");
         return std::vector<std::string>{"session=s.ulq", "logfile=run.log"};
       },
       false, kOther, false, ""},
      {"a new target's folder, planted during the run",
       [&](const std::string& l) {
         return std::vector<std::string>{"session=" + Session("s.ulq", "u", l + "/c.csv"), "logfile=run.log"};
       },
       true, kOther, false, ""},
      {"root's link",
       [&](const std::string& l) {
         return std::vector<std::string>{"session=" + Session("s.ulq", "u", l + "/c.csv"), "logfile=run.log"};
       },
       false, 0, false, "c.csv"},
      {"the shared folder's owner's link",
       [&](const std::string& l) {
         return std::vector<std::string>{"session=" + Session("s.ulq", "u", l + "/c.csv"), "logfile=run.log"};
       },
       false, kOther, true, "c.csv"},
  };
  const std::vector<std::string> secret = Tree(FSecret);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    ::chown(FShared.c_str(), c.SharedIsOwners ? kOther : 0, c.SharedIsOwners ? kOther : 0);
    const std::string to = c.Followed.empty() ? FSecret : FReal;
    if (!c.During) Plant(link, to, c.Owner);
    e2e::TRun run;
    if (c.During) {
      TStepWatch watch(FDir);
      auto process = e2e::StartKestrix(FDir, [&] {
        auto a = c.Args(link);
        for (const auto& l : Logon()) a.push_back(l);
        return a;
      }());
      EXPECT_TRUE(watch.Wait([](const std::string& name) { return name == "run.log"; }));
      Plant(link, to, c.Owner);
      run.Code = e2e::WaitKestrix(process);
      run.Output = kxtest::ReadFile(process.Output);
    } else {
      run = Run(c.Args(link));
    }
    if (c.Followed.empty()) {
      EXPECT_NE(0, run.Code) << run.Output;
      EXPECT_TRUE(Contains(run.Output, Told(link))) << run.Output;
    } else {
      EXPECT_EQ(0, run.Code) << run.Output;
      EXPECT_TRUE(kxtest::FileExists(FReal + "/" + c.Followed)) << run.Output;
    }
    EXPECT_EQ(secret, Tree(FSecret));
    fs::remove(link);
    fs::remove_all(FReal);
    fs::create_directory(FReal);
    fs::remove(FDir + "/run.log");
  }
  ::chown(FShared.c_str(), 0, 0);
  // Rejected rows go to the documents folder: the link in its place is not
  // followed either (a value too long for a workbook's cell is rejected).
  Plant(link, FSecret);
  const std::string saved = std::getenv("XDG_DOCUMENTS_DIR") ? std::getenv("XDG_DOCUMENTS_DIR") : "";
  ::setenv("XDG_DOCUMENTS_DIR", link.c_str(), 1);
  const auto rejected = Run({"session=" + Session("r.ulq", "t", FDir + "/r.xlsx", kXlsx), "logfile=r.log"});
  if (saved.empty())
    ::unsetenv("XDG_DOCUMENTS_DIR");
  else
    ::setenv("XDG_DOCUMENTS_DIR", saved.c_str(), 1);
  EXPECT_NE(0, rejected.Code) << rejected.Output;
  EXPECT_TRUE(Contains(rejected.Output, "\"" + link)) << rejected.Output;
  EXPECT_EQ(secret, Tree(FSecret));
  fs::remove(link);
}

// The target's folder swapped for a link (of root's own, which the walk
// follows) to the root-only folder at each step of the run from its first
// look at the path: after the checks (the log made, before the logon), once
// the new file is being written, and at the backup of the commit. A run
// ends 0 only where the folder it first saw holds the new file, and the
// root-only folder never gets one.
TEST_F(ForeignLinks, TheTargetsFolderIsTheOneSeenAtTheFirstLook) {
  FConn->ExecSQL("create table u (id int)");
  FConn->ExecSQL("insert into u select seq from seq_1_to_20000");
  const std::string out = FDir + "/out", moved = FDir + "/moved";
  const struct {
    std::string Ext, Keys, Step;
    std::function<bool(const std::string&)> At;
    std::string Watched;
  } cases[] = {
      {"csv", "", "the log made", [](const std::string& n) { return n == "run.log"; }, "."},
      {"xlsx", kXlsx, "the log made", [](const std::string& n) { return n == "run.log"; }, "."},
      {"csv", "", "the new file begun", [](const std::string& n) { return EndsStr(".kxtmp", n); }, "out"},
      {"xlsx", kXlsx, "the new file begun", [](const std::string& n) { return EndsStr(".kxtmp", n); }, "out"},
      {"csv", "", "the backup made", [](const std::string& n) { return EndsStr(".bak", n); }, "out"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Ext + " swapped at " + c.Step);
    fs::create_directory(out);
    const std::string target = out + "/x." + c.Ext;
    const auto before = Run(
        {"session=" + Session("p.ulq", "", target, c.Keys, "select 'before' as v"), "logfile=p.log"});
    ASSERT_EQ(0, before.Code) << before.Output;
    const std::string previous = kxtest::ReadFile(target);
    Session("s.ulq", "u", target, c.Keys);
    TStepWatch watch(c.Watched == "." ? FDir : out);
    auto process = e2e::StartKestrix(FDir, [&] {
      std::vector<std::string> a{"session=s.ulq", "logfile=run.log"};
      for (const auto& l : Logon()) a.push_back(l);
      return a;
    }());
    const bool seen = watch.Wait(c.At);
    fs::rename(out, moved);
    ::symlink(FSecret.c_str(), out.c_str());
    const int code = e2e::WaitKestrix(process);
    const std::string output = kxtest::ReadFile(process.Output);
    EXPECT_TRUE(seen) << output;
    EXPECT_TRUE(kxtest::FolderEntries(FSecret).empty()) << output;
    const std::string now = kxtest::ReadFile(moved + "/x." + c.Ext);
    if (code == 0) {
      EXPECT_NE(previous, now) << output;
    } else {
      EXPECT_EQ(previous, now) << output;
    }
    fs::remove(out);
    fs::remove_all(moved);
    fs::remove_all(FSecret);
    fs::create_directory(FSecret);
    ::chmod(FSecret.c_str(), 0700);
    fs::remove(FDir + "/run.log");
  }
}

// An unload of large objects whose target's folder is replaced (moved away,
// a new folder at its name) once the run made its root there, or while the
// rows stream: the run fails, and neither folder keeps a folder it made.
TEST_F(ForeignLinks, AFailedUnloadLeavesNoFolderItMade) {
  FConn->ExecSQL("create table lobs (id int primary key, data longblob)");
  FConn->ExecSQL("insert into lobs select seq, concat('v', seq, repeat('x', 4000)) from seq_1_to_300");
  const std::string out = FDir + "/out", moved = FDir + "/moved", lock = FSchema + "_lobs";
  // The query waits at row 150 for the test's lock, so that no run ends
  // before its folder is replaced.
  const struct {
    std::string Step;
    bool AtLock;
  } cases[] = {{"the root made", false}, {"rows streaming", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Step);
    fs::create_directory(out);
    const std::string wait = "if(id = 150, get_lock('" + lock + "', 600), 0)";
    Session("lobs.ulq", "", out + "/t.csv",
            "ExportBlob=-1\r\nToSeparateFile=-1\r\nFolderRoot=" + out + "/blobs\r\nFolderFileCount=100\r\n",
            "select id, data, " + wait + " as w from lobs order by id");
    ASSERT_EQ("1", FConn->QueryFirstValue("select get_lock('" + lock + "', 0)"));
    TStepWatch watch(out);
    auto process = e2e::StartKestrix(FDir, [&] {
      std::vector<std::string> a{"session=lobs.ulq", "logfile=lobs.log"};
      for (const auto& l : Logon()) a.push_back(l);
      return a;
    }());
    EXPECT_TRUE(watch.Wait([](const std::string& n) { return n == "blobs"; })) << kxtest::ReadFile(process.Output);
    const std::string waiting =
        "select count(*) from information_schema.processlist where state = 'User lock' and instr(info, '" + lock +
        "') > 0";
    if (c.AtLock) {
      EXPECT_TRUE(kxtest::WaitUntil([&] { return FConn->QueryFirstValue(waiting) == "1"; }));
    }
    fs::rename(out, moved);
    fs::create_directory(out);
    FConn->QueryFirstValue("select release_lock('" + lock + "')");
    const int code = e2e::WaitKestrix(process);
    const std::string output = kxtest::ReadFile(process.Output);
    EXPECT_NE(0, code) << output;
    EXPECT_EQ(std::vector<std::string>{}, Tree(moved)) << output;
    EXPECT_EQ(std::vector<std::string>{}, Tree(out)) << output;
    fs::remove_all(out);
    fs::remove_all(moved);
  }
}
