// Files a run must never harm: a name that a device or a FIFO takes (as the
// target of any format, or as the log file) is refused before the run and left
// as it was; a link in place of the target is never read through, so another
// user's link leaves no readable copy of what it points to; a log file that is
// the target, and a target that is the session file, are refused before any
// file is opened for writing; a disk that fills up ends the run with one
// message and the previous target kept; a target that cannot be replaced
// leaves the target and an older backup as they were; rejected rows are the
// user's alone, and stay in the file the log names.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iostream>
#include <thread>

#include "platform/rtl/SpecialFolders.h"
#include "platform/rtl/SysUtils.h"
#include "tests/e2e/cmdline/UnattendedRunSupport.h"

namespace {

namespace fs = std::filesystem;

const struct {
  const char* ext;
  const char* keys;
} kFormats[] = {
    {"csv", ""},
    {"tsv", "DestType=Tsv\r\n"},
    {"txt", "DestType=Txt\r\n"},
    {"xlsx", "DestType=Excel\r\nSheetName=data\r\nSaveType=Replace\r\nReplaceExistFile=-1\r\n"},
    {"xls", "DestType=Excel\r\nSheetName=data\r\nSaveType=Replace\r\nReplaceExistFile=-1\r\n"},
    {"xml", "DestType=Xml\r\n"},
    {"json", "DestType=Json\r\n"},
    {"html", "DestType=Html\r\n"},
    {"sql", "DestType=Sql\r\nDestDBType=Mysql\r\nDestTable=t\r\nDestMode=Insert\r\n"},
};

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The names in the folder (no logs, no sessions).
std::vector<std::string> Outputs(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    const std::string ext = fs::path(name).extension().string();
    if (ext != ".log" && ext != ".uld" && ext != ".workspace") names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

class RefusedFiles : public e2e::TUnattendedRun {
protected:
  // A run that a FIFO must never keep waiting: ended after a minute.
  e2e::TRun RunBounded(std::vector<std::string> arguments, const std::string& prefix = "") const {
    for (const auto& a : Logon()) arguments.push_back(a);
    return e2e::RunKestrix(FDir, arguments, "timeout 60 " + prefix);
  }
};

}  // namespace

TEST_F(RefusedFiles, ADeviceOrFifoIsNeitherATargetOfAnyFormatNorALogFile) {
  FConn->ExecSQL("create table t (id int)");
  FConn->ExecSQL("insert into t values (1), (2)");
  struct TNode {
    std::string name, kind;
  };
  std::vector<TNode> nodes = {{"pipe", "a FIFO"}};
  ASSERT_EQ(::mkfifo((FDir + "/pipe").c_str(), 0644), 0);
  // A device node of its own (the device of /dev/null), as only root can make one.
  if (::mknod((FDir + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
    nodes.push_back({"null", "a character device"});
  else
    std::cout << "[ NOTE ] not root: the device node cases are left out; the FIFO cases run\n";

  for (const TNode& node : nodes) {
    struct stat before {};
    ASSERT_EQ(::lstat((FDir + "/" + node.name).c_str(), &before), 0);
    // Every format at once: a workspace of one session per format.
    std::string workspace;
    for (const auto& f : kFormats)
      workspace += Session(node.name + "-" + f.ext + ".uld", "t", node.name, f.keys) + "\n";
    kxtest::WriteFile(FDir + "/" + node.name + ".workspace", workspace);
    const auto run = RunBounded({"workspace=" + node.name + ".workspace", "logfile=" + node.name + ".log"});
    EXPECT_EQ(2, run.Code) << run.Output;
    const std::string message = "Cannot create file \"" + node.name + "\". It is " + node.kind +
                                ", not a regular file.";
    EXPECT_EQ(std::size(kFormats), Count(kxtest::ReadFile(FDir + "/" + node.name + ".log"), message)) << run.Output;
    EXPECT_EQ(std::size(kFormats), Count(run.Output, message)) << run.Output;
    struct stat after {};
    ASSERT_EQ(::lstat((FDir + "/" + node.name).c_str(), &after), 0);
    EXPECT_EQ(before.st_mode, after.st_mode) << node.name;
    EXPECT_EQ(before.st_ino, after.st_ino) << node.name;
    EXPECT_EQ(before.st_rdev, after.st_rdev) << node.name;
  }

  // The same names as the log file: refused at once (a FIFO without a reader
  // never holds the run), nothing exported.
  for (const TNode& node : nodes) {
    const auto run = RunBounded({"session=" + Session("ok.uld", "t", "ok.csv"), "logfile=" + node.name});
    EXPECT_EQ(2, run.Code) << run.Output;
    EXPECT_TRUE(ToldOnStderr(
        run.Output, "Cannot open the log file \"" + node.name + "\". It is " + node.kind + ", not a regular file."))
        << run.Output;
  }
  std::vector<std::string> expected;
  for (const TNode& node : nodes) expected.push_back(node.name);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, Outputs(FDir));  // no backup, no temporary file, no target
}

// The place of the previous target's backup taken by anything but a regular
// file (a folder, a FIFO, a link): every format refuses the run before a row
// is read, so the previous target is never replaced without its backup, and
// both stay as they were.
TEST_F(RefusedFiles, ABackupPlaceThatIsNoRegularFileRefusesEveryFormat) {
  FConn->ExecSQL("create table t (id int)");
  FConn->ExecSQL("insert into t values (1), (2)");
  const struct {
    std::string kind;
    std::function<void(const std::string&)> make;
  } places[] = {
      {"a folder",
       [](const std::string& bak) {
         fs::create_directory(bak);
         kxtest::WriteFile(bak + "/kept", "kept");
       }},
      {"a FIFO", [](const std::string& bak) { ASSERT_EQ(::mkfifo(bak.c_str(), 0644), 0); }},
      {"a symbolic link",
       [this](const std::string& bak) { ASSERT_EQ(::symlink((FDir + "/elsewhere").c_str(), bak.c_str()), 0); }},
  };
  kxtest::WriteFile(FDir + "/elsewhere", "elsewhere\n");
  for (const auto& place : places) {
    SCOPED_TRACE(place.kind);
    std::string workspace;
    for (const auto& f : kFormats) {
      const std::string target = "out." + std::string(f.ext);
      kxtest::WriteFile(FDir + "/" + target, "PRECIOUS\n");
      place.make(FDir + "/" + target + ".bak");
      workspace += Session(std::string("bak-") + f.ext + ".uld", "t", target, f.keys) + "\n";
    }
    kxtest::WriteFile(FDir + "/bak.workspace", workspace);
    const auto run = RunBounded({"workspace=bak.workspace", "logfile=bak.log"});
    EXPECT_EQ(2, run.Code) << run.Output;
    const std::string log = kxtest::ReadFile(FDir + "/bak.log");
    for (const auto& f : kFormats) {
      const std::string target = "out." + std::string(f.ext);
      const std::string message = "Cannot create file \"" + target + ".bak\" (the backup of \"" + target +
                                  "\"). It is " + place.kind + ", not a regular file.";
      EXPECT_TRUE(ToldOnStderr(run.Output, message)) << f.ext << "\n" << run.Output;
      EXPECT_EQ(1u, Count(log, message)) << f.ext;
      EXPECT_EQ("PRECIOUS\n", kxtest::ReadFile(FDir + "/" + target)) << f.ext;
      struct stat st {};
      ASSERT_EQ(::lstat((FDir + "/" + target + ".bak").c_str(), &st), 0) << f.ext;
      EXPECT_EQ(place.kind, FileKindName(st.st_mode)) << f.ext;
      fs::remove_all(FDir + "/" + target + ".bak");
    }
    // Nothing else was made: no temporary file, no other backup.
    std::vector<std::string> expected = {"elsewhere"};
    for (const auto& f : kFormats) expected.push_back("out." + std::string(f.ext));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, Outputs(FDir));
  }
  EXPECT_EQ("elsewhere\n", kxtest::ReadFile(FDir + "/elsewhere"));
}

// An Excel target that the run would refuse only once it opens the workbook
// (not a workbook at all, a style part whose deflate data is damaged, a
// sheet's part twice in the package, a chart sheet as the sheet, a full sheet
// whose rollover sheet is a chart sheet) is refused when the target is
// checked: the query that deletes rows never reaches the server, the file
// stays as it was and no backup is made.
TEST_F(RefusedFiles, AnExcelTargetToBeRefusedIsFoundBeforeTheQueryRuns) {
  FConn->ExecSQL("create table t (id int, v varchar(10))");
  FConn->ExecSQL("insert into t values (1, 'a'), (2, 'b'), (3, 'c')");
  std::string noise(100, '\0');
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = char((i * 151 + 7) % 256);
  kxtest::WriteFile(FDir + "/noise.xlsx", noise);
  kxtest::WriteFile(FDir + "/noise.xls", noise);
  // An XLS workbook with a password to open, made by Apache POI.
  fs::copy_file(KX_SOURCE_DIR "/tests/excel/writer/xls_fixtures/encrypted-poi.xls", FDir + "/secret.xls");
  MakeChartWorkbook("chart.xlsx", "other", "data");
  MakeChartWorkbook("roll.xlsx", "data", "data_2");
  // The deflate data of "xl/styles.xml" starts with a block of the reserved type.
  MakeChartWorkbook("styles.xlsx", "data", "chart");
  {
    std::string book = kxtest::ReadFile(FDir + "/styles.xlsx");
    const size_t name = book.find("xl/styles.xml");
    ASSERT_NE(name, std::string::npos);
    const size_t header = name - 30;
    ASSERT_EQ(book.compare(header, 4, "PK\x03\x04"), 0);
    const size_t extra = uint8_t(book[header + 28]) | uint8_t(book[header + 29]) << 8;
    book[name + 13 + extra] = char(0xFF);
    kxtest::WriteFile(FDir + "/styles.xlsx", book);
  }
  // A package that holds the part of a sheet twice, with other rows in the second.
  ASSERT_EQ(kxtest::RunCommand("/usr/bin/python3 '" KX_SOURCE_DIR "/tests/excel/writer/existing_xlsx.py' damaged '" +
                               FDir + "/twice.xlsx' Data twice"),
            0);
  const std::string excel = "DestType=Excel\r\nSheetName=data\r\nSaveType=Append\r\nReplaceExistFile=0\r\n";
  const struct {
    std::string book, keys, message;
  } cases[] = {
      {"noise.xlsx", excel, "Can not read \"noise.xlsx\""},
      {"noise.xls", excel, "Can not read \"noise.xls\""},
      {"secret.xls", excel,
       "Can not read \"secret.xls\": The file is an encrypted XLS workbook (it is protected by a password to open), "
       "which can not be read"},
      {"styles.xlsx", excel, "Can not read \"styles.xlsx\": ZLib decompress error in ZIP file entry \"xl/styles.xml\""},
      {"twice.xlsx", excel,
       "Can not read \"twice.xlsx\": The part \"xl/worksheets/sheet1.xml\" is in the package more than once: the "
       "file is damaged"},
      {"chart.xlsx", excel, "The sheet \"data\" of \"chart.xlsx\" is a chart sheet: it holds no rows."},
      // The sheet holds its header and one row, all that two records a sheet allow.
      {"roll.xlsx", excel + "RecordLimit=2\r\n",
       "The sheet \"data_2\" of \"roll.xlsx\" is a chart sheet: it holds no rows."},
  };
  const std::string since = kxtest::StartGeneralLog(*FConn);
  const std::string sql = "DELETE FROM " + Qualified("t") + " RETURNING id, v";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.book);
    const std::string before = kxtest::ReadFile(FDir + "/" + c.book);
    const auto run = Run({"session=" + Session("q.ulq", "", c.book, c.keys, sql), "logfile=q.log"});
    EXPECT_EQ(2, run.Code) << run.Output;
    EXPECT_EQ(1u, Count(run.Output, "Kestrix: ")) << run.Output;
    EXPECT_NE(run.Output.find(c.message), std::string::npos) << run.Output;
    EXPECT_EQ(before, kxtest::ReadFile(FDir + "/" + c.book));
    EXPECT_EQ("3", FConn->QueryFirstValue("select count(*) from " + Qualified("t")));
  }
  EXPECT_TRUE(kxtest::ExecutedStatements(*FConn, sql, since).empty());
  EXPECT_EQ((std::vector<std::string>{"chart.xlsx", "noise.xls", "noise.xlsx", "q.ulq", "roll.xlsx", "secret.xls",
                                      "styles.xlsx", "twice.xlsx"}),
            Outputs(FDir));
}

// A session whose target is its own file, and a log file that is the
// target (a text file or a workbook): refused before any file is opened for
// writing, so every file stays byte for byte as it was.
TEST_F(RefusedFiles, ATargetThatIsTheSessionOrTheLogLeavesEveryFileAsItWas) {
  FConn->ExecSQL("create table t (id int)");
  FConn->ExecSQL("insert into t values (1), (2)");
  kxtest::WriteFile(FDir + "/out.csv", "previous text\r\n");
  kxtest::WriteFile(FDir + "/out.xlsx", "previous workbook");
  const std::string excel = kFormats[3].keys;
  struct {
    std::string session, logFile, target, message;
  } cases[] = {
      {Session("csv.uld", "t", "out.csv"), "out.csv", "out.csv",
       "Log File can not set to Destination Data File \"out.csv\"."},
      {Session("xlsx.uld", "t", "out.xlsx", excel), "./out.xlsx", "out.xlsx",
       "Log File can not set to Destination Data File \"out.xlsx\"."},
      {Session("self.uld", "t", "self.uld"), "run.log", "self.uld",
       "Destination Data File can not be the session file \"self.uld\"."},
      {Session("selfx.uld", "t", "selfx.uld", excel), "run.log", "selfx.uld",
       "Destination Data File can not be the session file \"selfx.uld\"."},
  };
  for (const auto& c : cases) {
    const std::string before = kxtest::ReadFile(FDir + "/" + c.target);
    const std::string session = kxtest::ReadFile(FDir + "/" + c.session);
    const auto run = Run({"session=" + c.session, "logfile=" + c.logFile});
    EXPECT_EQ(2, run.Code) << c.session << run.Output;
    EXPECT_TRUE(ToldOnStderr(run.Output, c.message)) << c.session << "\n" << run.Output;
    EXPECT_EQ(before, kxtest::ReadFile(FDir + "/" + c.target)) << c.session;
    EXPECT_EQ(session, kxtest::ReadFile(FDir + "/" + c.session)) << c.session;
    EXPECT_FALSE(kxtest::FileExists(FDir + "/" + c.target + ".bak")) << c.session;
  }
  // A workspace whose later session targets the log: refused before its first session runs.
  kxtest::WriteFile(FDir + "/two.workspace",
                    Session("first.uld", "t", "first.csv") + "\n" + Session("second.uld", "t", "out.csv") + "\n");
  const auto run = Run({"workspace=two.workspace", "logfile=out.csv"});
  EXPECT_EQ(2, run.Code) << run.Output;
  EXPECT_TRUE(ToldOnStderr(run.Output, "Log File can not set to Destination Data File \"out.csv\".")) << run.Output;
  EXPECT_EQ("previous text\r\n", kxtest::ReadFile(FDir + "/out.csv"));
  EXPECT_FALSE(kxtest::FileExists(FDir + "/first.csv"));
  EXPECT_EQ((std::vector<std::string>{"out.csv", "out.xlsx"}), Outputs(FDir));
}

// As two ordinary users sharing a group folder: one user's link in place of
// the other's target is refused, never read through, and no copy of the file
// it points to appears; a regular file of the other user is backed up with
// its own mode (a copy, as the user may not link it), and the new file has
// the mode of a new file. Needs root to act as the two users.
TEST_F(RefusedFiles, AnotherUsersLinkAsTheTargetLeavesNoReadableCopy) {
  constexpr unsigned kGroup = 47310, kUser = 47311, kNeighbour = 47312;
  if (::geteuid() != 0 || kxtest::RunCommand("setpriv --reuid=" + std::to_string(kUser) +
                                             " --regid=" + std::to_string(kUser) + " --clear-groups true") != 0)
    GTEST_SKIP() << "acting as two ordinary users needs root and setpriv";
  // The program is run as the user: its build folder must be reachable (a
  // checkout below a folder of root's alone is not).
  if (kxtest::RunCommand("setpriv --reuid=" + std::to_string(kUser) + " --regid=" + std::to_string(kUser) +
                         " --clear-groups test -x " + fs::read_symlink("/proc/self/exe").string()) != 0)
    GTEST_SKIP() << "an ordinary user cannot reach the build folder";
  FConn->ExecSQL("create table t (id int)");
  FConn->ExecSQL("insert into t values (1), (2)");
  // A folder others can reach: the test's own folder is root's alone.
  std::string base = (fs::temp_directory_path() / "kestrix-users-XXXXXX").string();
  ASSERT_NE(::mkdtemp(base.data()), nullptr);
  ::chmod(base.c_str(), 0755);
  const std::string home = base + "/home", shared = base + "/shared";
  fs::create_directories(home + "/documents");
  fs::create_directories(shared);
  for (const auto& entry : fs::recursive_directory_iterator(home)) ::chown(entry.path().c_str(), kUser, kUser);
  ::chown(home.c_str(), kUser, kUser);
  ::chmod(home.c_str(), 0700);
  ::chown(shared.c_str(), 0, kGroup);
  ::chmod(shared.c_str(), 02770);
  // The user's private file, and the neighbour's link to it in the shared folder.
  const std::string secret = home + "/secret.txt";
  kxtest::WriteFile(secret, "only mine");
  ::chown(secret.c_str(), kUser, kUser);
  ::chmod(secret.c_str(), 0600);
  ASSERT_EQ(::symlink(secret.c_str(), (shared + "/out.csv").c_str()), 0);
  ::lchown((shared + "/out.csv").c_str(), kNeighbour, kGroup);
  // The neighbour's own file, readable by the group.
  kxtest::WriteFile(shared + "/theirs.csv", "their rows\r\n");
  ::chown((shared + "/theirs.csv").c_str(), kNeighbour, kGroup);
  ::chmod((shared + "/theirs.csv").c_str(), 0640);

  const std::string asUser = "setpriv --reuid=" + std::to_string(kUser) + " --regid=" + std::to_string(kUser) +
                             " --groups=" + std::to_string(kGroup) + " env HOME=" + home + " XDG_CONFIG_HOME=" + home +
                             " XDG_DATA_HOME=" + home + " XDG_DOCUMENTS_DIR=" + home + "/documents ";
  kxtest::WriteFile(home + "/link.uld", kxtest::ReadFile(FDir + "/" + Session("link.uld", "t", shared + "/out.csv")));
  kxtest::WriteFile(home + "/theirs.uld",
                    kxtest::ReadFile(FDir + "/" + Session("theirs.uld", "t", shared + "/theirs.csv")));
  for (const char* name : {"/link.uld", "/theirs.uld"}) ::chown((home + name).c_str(), kUser, kUser);
  auto runAsUser = [&](const std::string& session) {
    std::vector<std::string> arguments = {"session=" + home + "/" + session, "logfile=" + home + "/run.log"};
    for (const auto& a : Logon()) arguments.push_back(a);
    return e2e::RunKestrix(home, arguments, asUser);
  };

  auto run = runAsUser("link.uld");
  EXPECT_EQ(2, run.Code) << run.Output;
  EXPECT_TRUE(ToldOnStderr(run.Output, "Cannot create file \"" + shared +
                                           "/out.csv\". It is a symbolic link, not a "
                                           "regular file."))
      << run.Output;
  EXPECT_EQ(fs::read_symlink(shared + "/out.csv").string(), secret);
  EXPECT_EQ("only mine", kxtest::ReadFile(secret));
  // Nothing in the shared folder holds the private text.
  for (const auto& entry : fs::directory_iterator(shared)) {
    if (!entry.is_symlink()) {
      EXPECT_EQ(kxtest::ReadFile(entry.path().string()).find("only mine"), std::string::npos);
    }
  }

  run = runAsUser("theirs.uld");
  EXPECT_EQ(0, run.Code) << run.Output;
  struct stat st {};
  ASSERT_EQ(::lstat((shared + "/theirs.csv.bak").c_str(), &st), 0);
  EXPECT_EQ(0640u, st.st_mode & 07777);
  EXPECT_EQ("their rows\r\n", kxtest::ReadFile(shared + "/theirs.csv.bak"));
  // The new file is the user's: the neighbour's file lends it no mode.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ASSERT_EQ(::lstat((shared + "/theirs.csv").c_str(), &st), 0);
  EXPECT_EQ(kUser, st.st_uid);
  EXPECT_EQ(0666u & ~mask, st.st_mode & 07777);
  EXPECT_EQ((std::vector<std::string>{"out.csv", "theirs.csv", "theirs.csv.bak"}), Outputs(shared));
  fs::remove_all(base);
}

// A target that cannot be replaced (immutable), with an older backup beside
// it, in every format: the run is refused naming the target before its
// statement runs, and the target and the older backup stay byte for byte as
// they were, with nothing beside them. Needs root to make a file immutable.
TEST_F(RefusedFiles, ATargetThatCannotBeReplacedKeepsTheOlderBackup) {
  FConn->ExecSQL("create table t (id int)");
  FConn->ExecSQL("insert into t values (1), (2)");
  const std::string dir = FDir + "/fixed";
  fs::create_directories(dir);
  std::string workspace;
  for (const auto& f : kFormats) {
    const std::string target = dir + "/out." + f.ext;
    kxtest::WriteFile(target, std::string("previous ") + f.ext);
    kxtest::WriteFile(target + ".bak", std::string("older backup ") + f.ext);
    workspace += Session(std::string("fixed-") + f.ext + ".ulq", "", target, f.keys,
                         "DELETE FROM " + Qualified("t") + " RETURNING id") +
                 "\n";
  }
  struct TMutable {
    std::string Dir;
    ~TMutable() { kxtest::RunCommand("chattr -i " + e2e::ShellQuote(Dir) + "/out.* 2>/dev/null"); }
  } unfix{dir};
  if (::geteuid() != 0 || kxtest::RunCommand("chattr +i " + e2e::ShellQuote(dir) + "/out.??? " + e2e::ShellQuote(dir) +
                                             "/out.???? 2>/dev/null") != 0)
    GTEST_SKIP() << "making a file immutable needs root and chattr";
  kxtest::WriteFile(FDir + "/fixed.workspace", workspace);
  const auto run = Run({"workspace=fixed.workspace", "logfile=fixed.log"});
  EXPECT_EQ(2, run.Code) << run.Output;
  EXPECT_EQ("2", FConn->QueryFirstValue("select count(*) from " + Qualified("t")));
  for (const auto& f : kFormats) {
    const std::string target = dir + "/out." + f.ext;
    EXPECT_TRUE(ToldOnStderr(run.Output, "Cannot create file \"" + target + "\". Operation not permitted"))
        << f.ext << run.Output;
    EXPECT_EQ(std::string("previous ") + f.ext, kxtest::ReadFile(target));
    EXPECT_EQ(std::string("older backup ") + f.ext, kxtest::ReadFile(target + ".bak"));
  }
  std::vector<std::string> expected;
  for (const auto& f : kFormats)
    for (const char* end : {"", ".bak"}) expected.push_back(std::string("out.") + f.ext + end);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, Outputs(dir));
}

// A folder that is append-only (chattr +a), for a new target and an existing
// one, a text and a workbook: no file there could take another's name nor
// go again, so the run is refused before its statement runs, naming the
// reason, and nothing is made in the folder (no temporary file, no probe).
// Needs root and a file system that knows the attribute.
TEST_F(RefusedFiles, AnAppendOnlyFolderRefusesTheRunAndGetsNoFile) {
  FConn->ExecSQL("create table t (id int)");
  FConn->ExecSQL("insert into t values (1), (2)");
  const std::string dir = FDir + "/appendonly";
  fs::create_directories(dir);
  kxtest::WriteFile(dir + "/old.csv", "previous csv");
  kxtest::WriteFile(dir + "/old.xlsx", "previous xlsx");
  struct TUnfix {
    std::string Dir;
    ~TUnfix() { kxtest::RunCommand("chattr -a " + e2e::ShellQuote(Dir) + " 2>/dev/null"); }
  } unfix{dir};
  if (::geteuid() != 0 || kxtest::RunCommand("chattr +a " + e2e::ShellQuote(dir) + " 2>/dev/null") != 0)
    GTEST_SKIP() << "making a folder append-only needs root and a file system that knows the attribute";
  for (const std::string name : {"new.csv", "old.csv", "new.xlsx", "old.xlsx"}) {
    const std::string target = dir + "/" + name;
    const auto run = Run({"session=" + Session("s.ulq", "", target, EndsStr(".csv", name) ? "" : kFormats[3].keys,
                                               "DELETE FROM " + Qualified("t") + " RETURNING id"),
                          "logfile=append.log"});
    EXPECT_EQ(2, run.Code) << name << run.Output;
    EXPECT_TRUE(ToldOnStderr(run.Output, "Cannot create file \"" + target +
                                             "\". Its folder is append-only or immutable: no file there can take "
                                             "its place."))
        << name << run.Output;
    EXPECT_EQ("2", FConn->QueryFirstValue("select count(*) from " + Qualified("t"))) << name;
    EXPECT_EQ((std::vector<std::string>{"old.csv", "old.xlsx"}), kxtest::FolderEntries(dir)) << name;
  }
  EXPECT_EQ("previous csv", kxtest::ReadFile(dir + "/old.csv"));
  EXPECT_EQ("previous xlsx", kxtest::ReadFile(dir + "/old.xlsx"));
}

// A target whose folders are missing is checked without making them: a run
// refused for its target (a name that ends in "/", a name longer than a
// folder takes, a file or a link to nothing on the way) or for what comes
// after the target's check (a column the table lacks, a table of the one file
// that does not exist) leaves no folder behind, and its statement never runs.
// A run that writes its target makes the folders as it writes.
TEST_F(RefusedFiles, ARefusedRunLeavesNoFolderBehind) {
  FConn->ExecSQL("create table t (id int)");
  FConn->ExecSQL("insert into t values (1), (2)");
  kxtest::WriteFile(FDir + "/afile", "x");
  ASSERT_EQ(::symlink("nowhere", (FDir + "/dangling").c_str()), 0);
  const std::string deleting = "DELETE FROM " + Qualified("t") + " RETURNING id";
  const std::string longName(256, 'n');
  kxtest::WriteFile(FDir + "/set.uls",
                    "[Unload]\r\nConvertType=TableSetToSelectFile\r\nSourceType=TableSet\r\nDestType=Csv\r\n"
                    "SourceSchema=" +
                        FSchema + "\r\nSelectedItems=t,nosuch\r\nDestFile=new/set/all.csv\r\nEncoding=UTF-8\r\n" +
                        "DestDelimiter=,\r\n");
  const struct {
    std::string session, message;
  } cases[] = {
      {Session("slash.ulq", "", "new/sub/t.csv/", "", deleting),
       "Cannot create file \"new/sub/t.csv/\". Is a directory"},
      {Session("slash.xlsx.ulq", "", "new/sub/t.xlsx/", kFormats[3].keys, deleting),
       "Cannot create file \"new/sub/t.xlsx/\". Is a directory"},
      {Session("longfolder.ulq", "", "new/" + longName + "/t.csv", "", deleting),
       "Cannot create file \"new/" + longName + "/t.csv\". File name too long"},
      {Session("longname.ulq", "", "new/sub/" + longName + ".xls", kFormats[4].keys, deleting),
       "Cannot create file \"new/sub/" + longName + ".xls\". File name too long"},
      {Session("ontheway.ulq", "", "afile/new/t.csv", "", deleting),
       "Cannot create file \"afile/new/t.csv\". Not a directory"},
      {Session("dangling.ulq", "", "dangling/new/t.csv", "", deleting),
       "Cannot create file \"dangling/new/t.csv\". File exists"},
      {Session("column.uld", "t", "new/sub/t.csv", "SelectedColumnNames=nosuch\r\n"),
       "The session's \"SelectedColumnNames\" names the column \"nosuch\""},
      {"set.uls", "Table '" + FSchema + ".nosuch' doesn't exist"},
  };
  for (const auto& c : cases) {
    const auto run = Run({"session=" + c.session, "logfile=folders.log"});
    EXPECT_EQ(2, run.Code) << c.session << "\n" << run.Output;
    EXPECT_TRUE(Contains(run.Output, c.message)) << c.session << "\n" << run.Output;
    EXPECT_FALSE(fs::exists(FDir + "/new")) << c.session;
    fs::remove_all(FDir + "/new");
  }
  EXPECT_EQ("x", kxtest::ReadFile(FDir + "/afile"));
  EXPECT_FALSE(fs::exists(FDir + "/nowhere"));
  EXPECT_EQ("2", FConn->QueryFirstValue("select count(*) from " + Qualified("t")));
  // Written, the targets have their folders.
  for (const auto& f : {kFormats[0], kFormats[3]}) {
    const std::string target = "new/deep/t." + std::string(f.ext);
    const auto run = Run({"session=" + Session("made.uld", "t", target, f.keys), "logfile=folders.log"});
    EXPECT_EQ(0, run.Code) << target << "\n" << run.Output;
    EXPECT_TRUE(kxtest::FileExists(FDir + "/" + target)) << target;
  }
}

// As an ordinary user: a target of root's (mode 0666) in a folder shared by
// everyone (mode 1777) cannot be replaced by the user; the run is refused
// naming the target before its statement runs, and leaves no backup (no link
// to root's file, which would refuse the next run) and no temporary file;
// root's next run is not refused. The
// user's own read-only target is replaced as any of the user's files (and
// stays read-only); a folder the user may not write refuses the run naming
// the target, not a temporary file. Needs root to act as the user.
TEST_F(RefusedFiles, TargetsAUserCannotReplaceAreNamedAndLeaveNoBackup) {
  constexpr unsigned kUser = 47313;
  const std::string asUserId = "setpriv --reuid=" + std::to_string(kUser) + " --regid=" + std::to_string(kUser) +
                               " --clear-groups ";
  if (::geteuid() != 0 || kxtest::RunCommand(asUserId + "true") != 0)
    GTEST_SKIP() << "acting as an ordinary user needs root and setpriv";
  if (kxtest::RunCommand(asUserId + "test -x " + fs::read_symlink("/proc/self/exe").string()) != 0)
    GTEST_SKIP() << "an ordinary user cannot reach the build folder";
  FConn->ExecSQL("create table t (id int)");
  FConn->ExecSQL("insert into t values (1), (2)");
  std::string base = (fs::temp_directory_path() / "kestrix-user-XXXXXX").string();
  ASSERT_NE(::mkdtemp(base.data()), nullptr);
  ::chmod(base.c_str(), 0755);
  const std::string home = base + "/home", shared = base + "/shared", own = home + "/own", closed = home + "/closed";
  for (const auto& d : {home + "/documents", own, closed}) fs::create_directories(d);
  for (const auto& d : {home, home + "/documents", own, closed}) ::chown(d.c_str(), kUser, kUser);
  ::chmod(closed.c_str(), 0555);
  const std::string asUser = asUserId + "env HOME=" + home + " XDG_CONFIG_HOME=" + home + " XDG_DATA_HOME=" + home +
                             " XDG_DOCUMENTS_DIR=" + home + "/documents ";
  auto run = [&](const std::string& folder, const std::string& ext, bool user, const std::string& sql = "") {
    const std::string session = Session("s-" + ext + (sql.empty() ? ".uld" : ".ulq"), "t", folder + "/out." + ext,
                                        ext == "csv" ? "" : kFormats[3].keys, sql);
    kxtest::WriteFile(home + "/" + session, kxtest::ReadFile(FDir + "/" + session));
    ::chown((home + "/" + session).c_str(), kUser, kUser);
    std::vector<std::string> arguments = {"session=" + home + "/" + session,
                                          "logfile=" + home + (user ? "/run.log" : "/root.log")};
    for (const auto& a : Logon()) arguments.push_back(a);
    return e2e::RunKestrix(home, arguments, user ? asUser : "");
  };
  for (const std::string ext : {"csv", "xlsx", "xls"}) {
    SCOPED_TRACE(ext);
    // Root's file in a shared folder.
    const std::string folder = shared + "/" + ext, target = folder + "/out." + ext;
    fs::create_directories(folder);
    ::chmod(folder.c_str(), 01777);
    kxtest::WriteFile(target, "root's " + ext);
    ::chmod(target.c_str(), 0666);
    auto result = run(folder, ext, true, "DELETE FROM " + Qualified("t") + " RETURNING id");
    EXPECT_EQ(2, result.Code) << result.Output;
    EXPECT_EQ("2", FConn->QueryFirstValue("select count(*) from " + Qualified("t")));
    EXPECT_TRUE(ToldOnStderr(result.Output, "Cannot create file \"" + target + "\". Operation not permitted"))
        << result.Output;
    EXPECT_EQ("root's " + ext, kxtest::ReadFile(target));
    EXPECT_EQ(std::vector<std::string>{"out." + ext}, Outputs(folder));
    result = run(folder, ext, false);
    EXPECT_EQ(0, result.Code) << result.Output;
    EXPECT_EQ("root's " + ext, kxtest::ReadFile(target + ".bak"));

    // The user's own read-only file, made by a first run.
    const std::string mine = own + "/out." + ext;
    result = run(own, ext, true);
    ASSERT_EQ(0, result.Code) << result.Output;
    const std::string first = kxtest::ReadFile(mine);
    ::chmod(mine.c_str(), 0444);
    result = run(own, ext, true);
    EXPECT_EQ(0, result.Code) << result.Output;
    EXPECT_TRUE(first == kxtest::ReadFile(mine + ".bak")) << "the backup is not the first run's file";
    struct stat st {};
    ASSERT_EQ(::lstat(mine.c_str(), &st), 0);
    EXPECT_EQ(kUser, st.st_uid);
    EXPECT_EQ(0444u, st.st_mode & 07777);

    // A folder the user may not write.
    result = run(closed, ext, true);
    EXPECT_EQ(2, result.Code) << result.Output;
    EXPECT_TRUE(ToldOnStderr(result.Output, "Cannot create file \"" + closed + "/out." + ext + "\". Permission denied"))
        << result.Output;
    EXPECT_EQ(result.Output.find(".kxtmp"), std::string::npos) << result.Output;
  }
  fs::remove_all(base);
}

// A target name of any legal length (up to 255 bytes) is written in every
// format, and kept as the backup on the next run; once the target is there, a
// name that leaves no room for ".bak" is refused before a row is read, the
// target left as it was.
TEST_F(RefusedFiles, ATargetNameOfAnyLegalLengthIsWritten) {
  FConn->ExecSQL("create table t (id int)");
  FConn->ExecSQL("insert into t values (1), (2)");
  for (const auto& f : {kFormats[0], kFormats[3], kFormats[4]}) {
    for (const std::size_t length : {std::size_t{241}, std::size_t{251}, std::size_t{255}}) {
      SCOPED_TRACE(std::string(f.ext) + " " + std::to_string(length));
      const std::string ext = std::string(".") + f.ext;
      const std::string name = std::string(length - ext.size(), 'n') + ext;
      const std::string session = Session("long.uld", "t", name, f.keys);
      auto run = Run({"session=" + session, "logfile=long.log"});
      EXPECT_EQ(0, run.Code) << run.Output;
      const std::string first = kxtest::ReadFile(FDir + "/" + name);
      EXPECT_FALSE(first.empty());
      fs::remove(FDir + "/long.log");
      run = Run({"session=" + session, "logfile=long.log"});
      if (length + 4 <= 255) {
        EXPECT_EQ(0, run.Code) << run.Output;
        EXPECT_TRUE(first == kxtest::ReadFile(FDir + "/" + name + ".bak")) << "the backup is not the first file";
        EXPECT_EQ((std::vector<std::string>{name, name + ".bak"}), Outputs(FDir));
      } else {
        EXPECT_EQ(2, run.Code) << run.Output;
        EXPECT_TRUE(ToldOnStderr(
            run.Output, "Cannot create file \"" + name + ".bak\" (the backup of \"" + name + "\"). File name too long"))
            << run.Output;
        EXPECT_FALSE(Contains(kxtest::ReadFile(FDir + "/long.log"), "records"));
        EXPECT_TRUE(first == kxtest::ReadFile(FDir + "/" + name)) << "the target changed";
        EXPECT_EQ((std::vector<std::string>{name}), Outputs(FDir));
      }
      for (const auto& entry : Outputs(FDir)) fs::remove(FDir + "/" + entry);
      fs::remove(FDir + "/long.log");
    }
  }
}

// Run by root, for a text and a workbook target. In a folder shared by
// everyone (mode 1777) root is held as any user is: a neighbour's file in
// the target's place refuses the run (exit 2) before its statement runs and
// stays as it was, with no backup beside it, and the neighbour's temporary
// files (of another name and of the target's own) stay. In a folder of
// root's a neighbour's file (set-id, or writable by all) lends the new file
// no mode: it is root's, writable by root alone, and a copy of the
// neighbour's file is kept as the backup. Needs root to give files to
// another user.
TEST_F(RefusedFiles, ANeighboursFilesInASharedFolderStayAndLendNoMode) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving files to another user (uid 65534) needs root";
  constexpr unsigned kNeighbour = 65534;
  FConn->ExecSQL("create table t (id int)");
  FConn->ExecSQL("insert into t values (1), (2)");
  const std::string shared = FDir + "/shared", roots = FDir + "/roots";
  fs::create_directories(shared);
  fs::create_directories(roots);
  ::chmod(shared.c_str(), 01777);
  ::chmod(roots.c_str(), 0755);
  auto plant = [&](const std::string& folder, const std::string& name, unsigned mode) {
    kxtest::WriteFile(folder + "/" + name, "the neighbour's " + name);
    ASSERT_EQ(::chown((folder + "/" + name).c_str(), kNeighbour, kNeighbour), 0);
    ASSERT_EQ(::chmod((folder + "/" + name).c_str(), mode), 0);
  };
  const struct {
    const char* ext;
    unsigned planted;
  } cases[] = {{"csv", 06777}, {"xlsx", 0666}};
  for (const auto& c : cases) {
    const std::string target = std::string("out.") + c.ext;
    const std::vector<std::string> temporaries = {".thesis.tex.4000000.0.kxtmp", "." + target + ".4000001.7.kxtmp"};
    for (const auto& name : temporaries) plant(shared, name, 0644);
    plant(shared, target, c.planted);
    plant(roots, target, c.planted);
    const std::string keys = std::string(c.ext) == "csv" ? "" : kFormats[3].keys;
    const auto run = [&](const std::string& folder, const std::string& sql = "") {
      const mode_t mask = ::umask(022);
      const auto result = Run({"session=" + Session(std::string("s-") + c.ext + (sql.empty() ? ".uld" : ".ulq"), "t",
                                                    folder + "/" + target, keys, sql),
                               "logfile=shared.log"});
      ::umask(mask);
      return result;
    };
    auto result = run(shared, "DELETE FROM " + Qualified("t") + " RETURNING id");
    EXPECT_EQ(2, result.Code) << c.ext << result.Output;
    EXPECT_TRUE(
        ToldOnStderr(result.Output, "Cannot create file \"" + shared + "/" + target + "\". Operation not permitted"))
        << result.Output;
    EXPECT_EQ("2", FConn->QueryFirstValue("select count(*) from " + Qualified("t")));
    std::vector<std::string> left = temporaries;
    left.push_back(target);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, kxtest::FolderEntries(shared)) << c.ext;
    for (const auto& name : left) EXPECT_EQ("the neighbour's " + name, kxtest::ReadFile(shared + "/" + name)) << c.ext;
    struct stat st {};
    ASSERT_EQ(::lstat((shared + "/" + target).c_str(), &st), 0);
    EXPECT_EQ(kNeighbour, st.st_uid) << c.ext;
    EXPECT_EQ(c.planted, st.st_mode & 07777) << c.ext;

    result = run(roots);
    EXPECT_EQ(0, result.Code) << c.ext << result.Output;
    ASSERT_EQ(::lstat((roots + "/" + target).c_str(), &st), 0);
    EXPECT_EQ(0u, st.st_uid) << c.ext;
    EXPECT_EQ(0644u, st.st_mode & 07777) << c.ext;
    EXPECT_EQ("the neighbour's " + target, kxtest::ReadFile(roots + "/" + target + ".bak")) << c.ext;
    // The backup is root's copy, never a link to the neighbour's file (which
    // would refuse the next run): the next run keeps the first one's file.
    ASSERT_EQ(::lstat((roots + "/" + target + ".bak").c_str(), &st), 0);
    EXPECT_EQ(0u, st.st_uid) << c.ext;
    const std::string ours = kxtest::ReadFile(roots + "/" + target);
    result = run(roots);
    EXPECT_EQ(0, result.Code) << c.ext << result.Output;
    EXPECT_EQ(ours, kxtest::ReadFile(roots + "/" + target + ".bak")) << c.ext;
    for (const auto& name : left) fs::remove(shared + "/" + name);
  }
}

// A disk that fills up, for every format: one message naming the target and
// the reason, no row counted as refused, no file of refused rows, the
// previous target kept and no temporary file left. Needs root to mount a
// small tmpfs.
TEST_F(RefusedFiles, AFullDiskEndsTheRunWithOneMessageAndThePreviousTargetKept) {
  const std::string disk = FDir + "/disk";
  fs::create_directories(disk);
  if (::mount("kestrix-full", disk.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=2m") != 0)
    GTEST_SKIP() << "a 2 MB tmpfs cannot be mounted here (needs root): " << std::strerror(errno);
  struct TUnmount {
    std::string Path;
    ~TUnmount() { ::umount2(Path.c_str(), MNT_DETACH); }
  } unmount{disk};
  FConn->ExecSQL("create table big (id int, pad varchar(200))");
  // About 8 MB as text, and no less zipped into a workbook: hex digits of hashes.
  FConn->ExecSQL(
      "insert into big select seq, concat(sha2(seq, 256), sha2(seq + 1000000, 256), sha2(seq + 2000000, "
      "256)) from seq_1_to_40000");
  for (const auto& f : kFormats) {
    const std::string target = disk + "/out." + f.ext;
    kxtest::WriteFile(target, "previous");
    const auto run = Run(
        {"session=" + Session(std::string("full-") + f.ext + ".uld", "big", target, f.keys), "logfile=full.log"});
    EXPECT_EQ(2, run.Code) << f.ext << run.Output;
    EXPECT_EQ(1u, Count(run.Output, "No space left on device")) << f.ext << run.Output;
    EXPECT_EQ(1u, Count(run.Output, "Kestrix: ")) << f.ext << run.Output;
    EXPECT_NE(run.Output.find(target), std::string::npos) << f.ext << run.Output;
    EXPECT_EQ(run.Output.find("Write Data Error"), std::string::npos) << f.ext << run.Output;
    EXPECT_EQ("previous", kxtest::ReadFile(target)) << f.ext;
    EXPECT_EQ((std::vector<std::string>{"out." + std::string(f.ext)}), Outputs(disk)) << f.ext;
    EXPECT_FALSE(kxtest::FileExists(kxtest::TempRoot() + "/documents/Kestrix/big_bad.csv")) << f.ext;
    fs::remove(target);
  }
}

// Rows a workbook refuses (a text longer than a cell holds) go to a file of
// refused rows that only its owner can read.
TEST_F(RefusedFiles, RefusedRowsAreWrittenForTheUserAlone) {
  FConn->ExecSQL("create table wide (id int, note mediumtext)");
  FConn->ExecSQL("insert into wide values (1, 'short'), (2, repeat('y', 40000)), (3, 'short')");
  const mode_t mask = ::umask(022);
  const auto run = Run({"session=" + Session("wide.uld", "wide", "wide.xlsx", kFormats[3].keys), "logfile=w.log"});
  ::umask(mask);
  EXPECT_EQ(2, run.Code) << run.Output;
  const std::string bad = kxtest::TempRoot() + "/documents/Kestrix/wide_bad.csv";
  struct stat st {};
  ASSERT_EQ(::stat(bad.c_str(), &st), 0) << run.Output;
  EXPECT_EQ(0600u, st.st_mode & 07777);
  EXPECT_NE(kxtest::ReadFile(bad).find("yyyy"), std::string::npos);
}

// Query sources share one file of refused rows ("_bad.csv"). In a workspace,
// a query whose rows a workbook refuses and then a query without refused
// rows: the file the log names holds the refused rows at the end. The items
// of one run that refuse rows add to the file; the next run that refuses
// rows makes it anew, the earlier rows kept as its ".bak".
TEST_F(RefusedFiles, RefusedRowsStayInTheFileTheLogNames) {
  const std::string excel = kFormats[3].keys;
  Session("long.uld", "", "long.xlsx", excel,
          "select 1 as id, repeat('y', 40000) as note union all select 2, 'short' union all "
          "select 3, repeat('z', 32768)");
  Session("fine.uld", "", "fine.xlsx", excel, "select 1 as id, 'short' as note");
  Session("other.uld", "", "other.xlsx", excel, "select repeat('w', 50000) as only_one");
  kxtest::WriteFile(FDir + "/first.workspace", "long.uld\nfine.uld\n");
  kxtest::WriteFile(FDir + "/second.workspace", "fine.uld\nother.uld\nlong.uld\nfine.uld\n");
  const std::string bad = kxtest::TempRoot() + "/documents/Kestrix/_bad.csv";
  const auto rows = [](const std::string& file) {
    std::string text = kxtest::ReadFile(file);
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
      lines.push_back(text.substr(start, end - start));
    return lines;
  };
  const std::string y = "\"1\",\"" + std::string(40000, 'y') + "\"";
  const std::string z = "\"3\",\"" + std::string(32768, 'z') + "\"";
  const std::string w = "\"" + std::string(50000, 'w') + "\"";

  auto run = Run({"workspace=first.workspace", "logfile=first.log"});
  EXPECT_EQ(2, run.Code) << run.Output;
  const std::string named = "Please see the Bad File: " + bad + ".";
  EXPECT_TRUE(ToldOnStderr(run.Output, named)) << run.Output;
  EXPECT_NE(kxtest::ReadFile(FDir + "/first.log").find(named), std::string::npos);
  EXPECT_EQ(rows(bad), (std::vector<std::string>{y, z}));
  EXPECT_FALSE(kxtest::FileExists(bad + ".bak"));

  // A run that refuses nothing leaves the file as it is.
  run = Run({"session=fine.uld", "logfile=fine.log"});
  EXPECT_EQ(0, run.Code) << run.Output;
  EXPECT_EQ(rows(bad), (std::vector<std::string>{y, z}));

  run = Run({"workspace=second.workspace", "logfile=second.log"});
  EXPECT_EQ(2, run.Code) << run.Output;
  EXPECT_EQ(rows(bad), (std::vector<std::string>{w, y, z}));
  EXPECT_EQ(rows(bad + ".bak"), (std::vector<std::string>{y, z}));
  struct stat st {};
  ASSERT_EQ(::stat(bad.c_str(), &st), 0);
  EXPECT_EQ(0600u, st.st_mode & 07777);
}

namespace {

// The documents folder of the runs of a test: a folder of its own, given to
// every run the test starts (through the environment they inherit).
struct TDocumentsFolder {
  std::string Path, Saved;
  explicit TDocumentsFolder(const std::string& path) : Path(path), Saved(GetDocumentsPath()) {
    fs::create_directories(Path + "/Kestrix");
    ::setenv("XDG_DOCUMENTS_DIR", Path.c_str(), 1);
  }
  ~TDocumentsFolder() { ::setenv("XDG_DOCUMENTS_DIR", Saved.c_str(), 1); }
  std::string Bad() const { return Path + "/Kestrix/_bad.csv"; }
};

// The lines of a file of rejected rows: the first value of each (its id) and
// the letter its long text repeats.
std::vector<std::string> RejectedIds(const std::string& file) {
  std::vector<std::string> ids;
  std::string text = kxtest::ReadFile(file);
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    const std::string line = text.substr(start, end - start);
    const size_t quote = line.find("\",\"");
    ids.push_back(quote == std::string::npos
                      ? line
                      : line.substr(line.find('"') + 1, quote - line.find('"') - 1) + ":" + line.substr(quote + 3, 1));
  }
  return ids;
}

}  // namespace

// Rejected rows that cannot be saved (the name of their file taken by a link,
// a FIFO or a folder, or a documents folder the user may not write) are told
// in one line naming the file and the reason, on stderr and in the log; the
// run ends with 2 and no line names a file that does not hold the rows.
TEST_F(RefusedFiles, RejectedRowsThatCannotBeSavedAreToldAndFailTheRun) {
  Session("long.ulq", "", "long.xlsx", kFormats[3].keys,
          "select 1 as id, repeat('y', 40000) as note union all select 2, 'short' union all "
          "select 3, repeat('z', 40000)");
  kxtest::WriteFile(FDir + "/elsewhere", "kept\n");
  // Each makes the place of the file; false when it cannot be made here.
  const struct {
    std::string name;
    std::function<bool(const std::string&)> make;
    std::string reason;
  } cases[] = {
      {"a link", [this](const std::string& bad) { return ::symlink((FDir + "/elsewhere").c_str(), bad.c_str()) == 0; },
       "It is a symbolic link, not a regular file."},
      {"a FIFO", [](const std::string& bad) { return ::mkfifo(bad.c_str(), 0600) == 0; },
       "It is a FIFO, not a regular file."},
      {"a folder", [](const std::string& bad) { return fs::create_directory(bad); }, "Is a directory"},
      // The documents folder: read-only to the user (a read-only file system
      // for root, who may write any folder).
      {"the documents folder",
       [](const std::string& bad) {
         const std::string documents = ExtractFileDir(ExtractFileDir(bad));
         fs::remove_all(documents + "/Kestrix");
         if (::geteuid() != 0) return ::chmod(documents.c_str(), 0500) == 0;
         return ::mount("kestrix-ro", documents.c_str(), "tmpfs", MS_RDONLY | MS_NOSUID | MS_NODEV, "size=64k") == 0;
       },
       ::geteuid() != 0 ? "Permission denied" : "Read-only file system"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TDocumentsFolder documents(FDir + "/documents" + std::to_string(++n));
    if (!c.make(documents.Bad())) {
      std::cout << "[ NOTE ] " << c.name << " cannot be made here: " << std::strerror(errno) << "\n";
      continue;
    }
    const auto run = RunBounded({"session=long.ulq", "logfile=long.log"});
    ::umount2(documents.Path.c_str(), MNT_DETACH);
    ::chmod(documents.Path.c_str(), 0700);
    EXPECT_EQ(2, run.Code) << run.Output;
    const std::string message = "2 rejected rows could not be saved: Cannot create file \"" + documents.Bad() + "\"" +
                                (c.name == "the documents folder"
                                     ? ". Its folder \"" + documents.Path + "/Kestrix\" cannot be made: "
                                     : ". ") +
                                c.reason;
    EXPECT_TRUE(ToldOnStderr(run.Output, message)) << run.Output;
    EXPECT_EQ(1u, Count(run.Output, "could not be saved")) << run.Output;
    const std::string log = kxtest::ReadFile(FDir + "/long.log");
    EXPECT_EQ(1u, Count(log, message)) << log;
    EXPECT_EQ(std::string::npos, (run.Output + log).find("Please see the Bad File")) << run.Output;
    fs::remove(FDir + "/long.log");
  }
  EXPECT_EQ("kept\n", kxtest::ReadFile(FDir + "/elsewhere"));
}

// Two runs at once, both rejecting rows of query sources, which share one
// file of rejected rows. Which run goes first is forced with a lock on the
// server: one run's item waits for it while the other run rejects its rows.
// Whichever order, every rejected row of each run ends in the file its log
// names, and the file an earlier run left is kept as ".bak":
// - A rejects rows, then waits; B rejects a row and ends; A rejects again;
// - B rejects a row, then waits; A rejects rows and ends; B ends;
// - A waits first; B rejects a row and ends; A then rejects rows.
TEST_F(RefusedFiles, TwoRunsAtOnceKeepEachOthersRejectedRows) {
  const std::string excel = kFormats[3].keys;
  const std::string lock = "kx_bad_" + FSchema;
  const auto rejecting = [&](const std::string& file, const std::string& rows, int last, char fill) {
    Session(file, "", file + ".xlsx", excel,
            "select seq as id, if(seq in (" + rows + "), repeat('" + fill +
                "', 40000), 'short') as note from seq_1_to_" + std::to_string(last));
  };
  rejecting("a1.ulq", "2,4,6", 8, 'a');
  rejecting("a3.ulq", "4", 5, 'c');
  rejecting("b.ulq", "1006", 1010, 'b');
  Session("wait.ulq", "", "wait.csv", "", "select get_lock('" + lock + "', 120) as got");
  const auto workspace = [&](const std::string& file, const std::string& sessions) {
    kxtest::WriteFile(FDir + "/" + file, sessions);
    return "workspace=" + file;
  };
  const struct {
    std::string name;
    std::string first, second;  // the run that waits, the run that runs meanwhile
    std::vector<std::string> rows;
  } cases[] = {
      {"A first",
       workspace("a.workspace", "a1.ulq\nwait.ulq\na3.ulq\n"),
       workspace("b.workspace", "b.ulq\n"),
       {"2:a", "4:a", "6:a", "1006:b", "4:c"}},
      {"B first",
       workspace("bw.workspace", "b.ulq\nwait.ulq\n"),
       workspace("a13.workspace", "a1.ulq\na3.ulq\n"),
       {"1006:b", "2:a", "4:a", "6:a", "4:c"}},
      {"A waits first",
       workspace("wa.workspace", "wait.ulq\na1.ulq\na3.ulq\n"),
       workspace("b.workspace", "b.ulq\n"),
       {"1006:b", "2:a", "4:a", "6:a", "4:c"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TDocumentsFolder documents(FDir + "/together" + std::to_string(++n));
    const std::string bad = documents.Bad();
    // What an earlier run left, an hour ago.
    kxtest::WriteFile(bad, "\xEF\xBB\xBF\"earlier\"\r\n");
    const timespec old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, bad.c_str(), old, 0), 0);
    ASSERT_EQ("1", FConn->QueryFirstValue("select get_lock('" + lock + "', 0)"));
    std::vector<std::string> arguments = {c.first, "logfile=first.log"};
    for (const auto& a : Logon()) arguments.push_back(a);
    e2e::TProcess first = e2e::StartKestrix(FDir, arguments);
    // The first run waits for the lock, as the server tells.
    EXPECT_TRUE(kxtest::WaitUntil([&] {
      return FConn->QueryFirstValue(
                 "select count(*) from information_schema.processlist where state = 'User lock' "
                 "and instr(info, " +
                 FConn->QuoteLiteral(lock) + ") > 0") == "1";
    }));
    const auto second = RunBounded({c.second, "logfile=second.log"});
    FConn->QueryFirstValue("select release_lock('" + lock + "')");
    EXPECT_EQ(2, e2e::WaitKestrix(first)) << kxtest::ReadFile(first.Output);
    EXPECT_EQ(2, second.Code) << second.Output;
    EXPECT_EQ(c.rows, RejectedIds(bad));
    EXPECT_EQ("\xEF\xBB\xBF\"earlier\"\r\n", kxtest::ReadFile(bad + ".bak"));
    // Each log names that file for each of its items that rejected rows.
    const std::string named = "Please see the Bad File: " + bad + ".";
    const std::string firstLog = kxtest::ReadFile(FDir + "/first.log"),
                      secondLog = kxtest::ReadFile(FDir + "/second.log");
    EXPECT_EQ(Count(firstLog, named) + Count(secondLog, named), 3u) << firstLog << secondLog;
    EXPECT_EQ(0u, Count(firstLog + secondLog, "could not be saved"));
    fs::remove(FDir + "/first.log");
    fs::remove(FDir + "/second.log");
  }
}

// The files the program itself writes for its user are neither a target (the
// settings saved at the end of the run would take the export's place) nor the
// log, however they are named (a hard link is the same file): refused before
// the logon, exit 2, each file byte for byte as it was and no backup.
TEST_F(RefusedFiles, TheProgramsOwnFilesAreNeitherATargetNorTheLog) {
  FConn->ExecSQL("create table t (id int)");
  FConn->ExecSQL("insert into t values (1), (2)");
  const std::string config = FDir + "/config", data = FDir + "/data", docs = FDir + "/docs";
  const std::string settings = config + "/Quorvell/registry.ini";
  const std::string configIni = data + "/Kestrix/config.ini";
  const std::string badFile = docs + "/Kestrix/t_bad.csv";
  fs::create_directories(config + "/Quorvell");
  fs::create_directories(data + "/Kestrix");
  fs::create_directories(docs + "/Kestrix");
  std::string settingsText =
      "; Kestrix per-user settings. Written by the program; edit only while it is not running.\r\n\r\n"
      "[Software\\Quorvell\\Kestrix]\r\n";
  for (int i = 0; i < 30; ++i) settingsText += "Key" + std::to_string(i) + "=s:" + std::to_string(i) + "\r\n";
  kxtest::WriteFile(settings, settingsText);
  kxtest::WriteFile(configIni, "[Read]\r\nFetchRows=100\r\n");
  kxtest::WriteFile(badFile, "\"id\"\r\n\"x\"\r\n");
  fs::create_hard_link(settings, FDir + "/linked.csv");
  const std::string env = "env XDG_CONFIG_HOME=" + e2e::ShellQuote(config) + " XDG_DATA_HOME=" + e2e::ShellQuote(data) +
                          " XDG_DOCUMENTS_DIR=" + e2e::ShellQuote(docs) + " ";
  const std::string excel = kFormats[3].keys;
  const struct {
    std::string session, logFile, message;
  } cases[] = {
      {Session("settings.uld", "t", settings), "run.log",
       "Destination Data File can not be the program's settings file \"" + settings + "\"."},
      {Session("settingsx.uld", "t", settings, excel), "run.log",
       "Destination Data File can not be the program's settings file \"" + settings + "\"."},
      {Session("linked.uld", "t", "linked.csv"), "run.log",
       "Destination Data File can not be the program's settings file \"linked.csv\"."},
      {Session("config.uld", "t", configIni), "run.log",
       "Destination Data File can not be the program's configuration file \"" + configIni + "\"."},
      {Session("bad.uld", "t", badFile), "run.log",
       "Destination Data File can not be the rejected-rows file \"" + badFile + "\"."},
      {Session("ok.uld", "t", "ok.csv"), settings,
       "Log File can not be the program's settings file \"" + settings + "\"."},
      {Session("ok.uld", "t", "ok.csv"), "linked.csv",
       "Log File can not be the program's settings file \"" + settings + "\"."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.session + " " + c.logFile);
    std::vector<std::string> arguments = {"session=" + c.session, "logfile=" + c.logFile};
    for (const auto& a : Logon()) arguments.push_back(a);
    const auto run = e2e::RunKestrix(FDir, arguments, env);
    EXPECT_EQ(2, run.Code) << run.Output;
    EXPECT_TRUE(ToldOnStderr(run.Output, c.message)) << run.Output;
    EXPECT_EQ(settingsText, kxtest::ReadFile(settings));
    EXPECT_EQ("[Read]\r\nFetchRows=100\r\n", kxtest::ReadFile(configIni));
    EXPECT_EQ("\"id\"\r\n\"x\"\r\n", kxtest::ReadFile(badFile));
    for (const std::string& file : {settings, configIni, badFile, FDir + "/linked.csv"})
      EXPECT_FALSE(fs::exists(file + ".bak")) << file;
    EXPECT_FALSE(fs::exists(FDir + "/ok.csv"));
  }
}
