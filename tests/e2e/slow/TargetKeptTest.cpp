// A previous target stays byte for byte what it was (mode and older backup
// included) when a run fails in the middle, and when Kestrix is stopped
// (SIGTERM, SIGINT, SIGHUP, SIGQUIT) or killed (SIGKILL); no temporary file
// outlives the run (after SIGKILL: the next run into the target). A signal
// that Kestrix was started with ignored (nohup) stops nothing. A file that
// took the target's name while a run went on is kept as the backup (a
// workbook that took it before the run's first row as well: the run writes
// the new workbook it decided on), except the workbook an earlier session of
// the same workspace wrote; a target that cannot be replaced at the last step
// keeps the older backup. Runs at once into one workbook lose no rows, and a
// workbook rewritten in place while a run goes on gives it no rows it did not
// read.
#include <grp.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/SysUtils.h"
#include "tests/e2e/slow/TargetKeptSupport.h"

using e2e::kTargets;

namespace {
class TargetKept : public e2e::TTargetKept {};

// How a run into a workbook that another run holds ends, after the target's name.
const std::string kHeld = "\". It is open in another program (I/O error 32)";
}  // namespace

TEST_F(TargetKept, FailuresStopsAndKillsLeaveThePreviousTarget) {
  for (const auto& t : kTargets) {
    const std::string previous = MakePrevious(t);

    // A query that fails in the middle of its rows.
    auto run = Run({"session=" + Session("fail.ulq", "", "out." + t.Ext, t.Keys, StreamSql(true)), "logfile=fail.log"});
    EXPECT_EQ(2, run.Code) << t.Ext << run.Output;
    EXPECT_TRUE(Contains(run.Output, "Subquery returns more than 1 row")) << run.Output;
    ExpectKept(t, previous, "failing query");

    // Stopped the way systemd, cron or Ctrl+C stop a job, or a closed terminal
    // (SIGHUP) and SIGQUIT, which stop it alike.
    const std::pair<int, std::string> signals[] = {
        {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}, {SIGQUIT, "SIGQUIT"}};
    for (const auto& [sig, name] : signals) {
      if (sig != SIGTERM && t.Ext != "csv") continue;
      std::filesystem::remove(FDir + "/" + StreamLog(t));
      auto process = StartWaiting(t, *FConn);
      ::kill(process.Pid, sig);
      EXPECT_EQ(128 + sig, e2e::WaitKestrix(process)) << t.Ext << " " << name;
      Release(*FConn);
      const std::string output = kxtest::ReadFile(process.Output);
      EXPECT_TRUE(ToldOnStderr(output, "Stopped by " + name + ".")) << output;
      const std::string log = kxtest::ReadFile(FDir + "/" + StreamLog(t));
      EXPECT_TRUE(Contains(log, "Stopped by " + name + ".")) << t.Ext << log;
      ExpectKept(t, previous, name);
    }

    // Killed: no clean-up at all, the target as it was all the same ...
    auto process = StartWaiting(t, *FConn);
    ::kill(process.Pid, SIGKILL);
    EXPECT_EQ(128 + SIGKILL, e2e::WaitKestrix(process));
    Release(*FConn);
    ExpectKept(t, previous, "SIGKILL", true);
    if (t.Ext == "csv") {
      EXPECT_EQ(1u, Temporaries().size());
    }
    // ... and the next run into the folder removes what the killed one left.
    run = Run({"session=" + Session("one.ulq", "", "out." + t.Ext, t.Keys, "select 2 as seq, 'after' as pad"),
               "logfile=one.log"});
    EXPECT_EQ(0, run.Code) << run.Output;
    EXPECT_TRUE(Temporaries().empty()) << t.Ext;
    // The complete new target took the old one's place, its mode, and its backup.
    EXPECT_EQ(previous, kxtest::ReadFile(FDir + "/out." + t.Ext + ".bak")) << t.Ext;
    EXPECT_NE(previous, kxtest::ReadFile(FDir + "/out." + t.Ext)) << t.Ext;
    struct stat st {};
    ::stat((FDir + "/out." + t.Ext).c_str(), &st);
    EXPECT_EQ(0600u, st.st_mode & 0777) << t.Ext;
  }
}

// Started as nohup starts it (SIGHUP ignored), or as a shell's background job
// (SIGINT and SIGQUIT ignored), a run takes those signals for nothing: it
// writes every row and ends well. SIGTERM, which it was not started with
// ignored, still stops it and keeps the previous target.
TEST_F(TargetKept, SignalsIgnoredAtTheStartStayIgnored) {
  const auto& t = kTargets[0];  // csv
  const std::string previous = MakePrevious(t);

  auto process = StartWaiting(t, *FConn, {SIGHUP});
  ::kill(process.Pid, SIGHUP);
  ::kill(process.Pid, SIGTERM);
  EXPECT_EQ(128 + SIGTERM, e2e::WaitKestrix(process));
  Release(*FConn);
  std::string output = kxtest::ReadFile(process.Output);
  EXPECT_TRUE(ToldOnStderr(output, "Stopped by SIGTERM.")) << output;
  ExpectKept(t, previous, "SIGTERM under nohup");

  std::filesystem::remove(FDir + "/" + StreamLog(t));
  process = StartWaiting(t, *FConn, {SIGHUP, SIGINT, SIGQUIT});
  for (const int sig : {SIGHUP, SIGHUP, SIGINT, SIGQUIT}) ::kill(process.Pid, sig);
  Release(*FConn);
  EXPECT_EQ(0, e2e::WaitKestrix(process));
  output = kxtest::ReadFile(process.Output);
  EXPECT_FALSE(Contains(output, "Stopped")) << output;
  EXPECT_FALSE(Contains(kxtest::ReadFile(FDir + "/" + StreamLog(t)), "Stopped"));
  const auto lines = FileLines("out.csv");
  ASSERT_EQ(5001u, lines.size());  // the header and every row
  EXPECT_TRUE(StartsStr("5000,", lines.back())) << lines.back();
  EXPECT_EQ(previous, kxtest::ReadFile(FDir + "/out.csv.bak"));
  EXPECT_TRUE(Temporaries().empty());
}

namespace {
// What the Python script prints for the file, or "unreadable: " and what it
// said when it failed.
std::string PythonOn(const std::string& script, const std::string& file) {
  std::string output;
  const int code = kxtest::RunCommand(
      "/usr/bin/python3 -c " + e2e::ShellQuote(script) + " " + e2e::ShellQuote(file) + " 2>&1", &output);
  return code == 0 ? output : "unreadable: " + output;
}

// One line per sheet of a workbook, read by openpyxl (.xlsx) or xlrd (.xls),
// or for a CSV file: its name ("csv"), its rows, the first four characters of
// the second column of the first row below the header, and the first column
// of the last row. A JSON file ("json") holds its rows as "rows", and counts
// one more, as if it had a header.
std::string Sheets(const std::string& file) {
  static const std::string script =
      "import sys\n"
      "f = sys.argv[1]\n"
      "if '.csv' in f:\n"
      "    import csv\n"
      "    r = list(csv.reader(open(f)))\n"
      "    print('csv', len(r), r[1][1][:4], r[-1][0])\n"
      "elif '.json' in f:\n"
      "    import json\n"
      "    r = json.load(open(f))['rows']\n"
      "    print('json', len(r) + 1, str(r[0]['pad'])[:4], r[-1]['seq'])\n"
      "elif '.xlsx' in f:\n"
      "    import openpyxl\n"
      "    for ws in openpyxl.load_workbook(open(f, 'rb'), read_only=True).worksheets:\n"
      "        r = list(ws.iter_rows(values_only=True))\n"
      "        print(ws.title, len(r), str(r[1][1])[:4], int(r[-1][0]))\n"
      "else:\n"
      "    import xlrd\n"
      "    for s in xlrd.open_workbook(f).sheets():\n"
      "        print(s.name, s.nrows, str(s.cell_value(1, 1))[:4], int(s.cell_value(s.nrows - 1, 0)))\n";
  return PythonOn(script, file);
}

std::string ExcelKeys(const std::string& sheet, const std::string& saveType, bool replaceExisting) {
  return "DestType=Excel\r\nSheetName=" + sheet + "\r\nSaveType=" + saveType +
         "\r\nReplaceExistFile=" + (replaceExisting ? "-1" : "0") + "\r\n";
}
}  // namespace

// Two runs into a target that does not exist yet: the fast one starts and
// ends while the slow one waits, in the middle of its rows or before its first
// one (when it has only checked its target). A text file: the slow run's file
// takes the target's name and the fast run's is kept as the backup; both runs
// end well and neither output is lost. A workbook is held from the slow run's
// check, so the fast run into it fails and says so; a workbook that another
// program puts at the name meanwhile (the fast run's, written under another
// name) is kept as the backup, the new workbook being what the slow run
// decided on when it checked (its rows alone, whatever its save type and
// "ReplaceExistFile"); so is a link to a workbook put at the name meanwhile
// (kept as the link, the workbook it names as it was).
TEST_F(TargetKept, AFileThatAppearedDuringTheRunIsKeptAsTheBackup) {
  struct TCase {
    std::string Ext, SaveType;
    bool ReplaceExisting;
    int WaitAt;
    std::string FastSheet;
    bool Link;
  };
  const TCase cases[] = {
      {"csv", "", false, 3000, "", false},           {"xlsx", "Replace", true, 3000, "data", false},
      {"xls", "Replace", true, 3000, "data", false}, {"csv", "", false, 1, "", false},
      {"xlsx", "Replace", false, 1, "data", false},  {"xls", "Replace", false, 1, "data", false},
      {"xlsx", "Append", false, 1, "data", false},   {"xls", "Append", false, 1, "data", false},
      {"xlsx", "Replace", false, 1, "other", false}, {"xls", "Append", false, 1, "other", false},
      {"xlsx", "Replace", true, 1, "data", false},   {"xls", "Replace", true, 1, "data", false},
      {"xlsx", "Append", false, 1, "data", true},    {"xls", "Replace", false, 1, "data", true},
  };
  for (const auto& c : cases) {
    const bool excel = c.Ext != "csv";
    const std::string what = c.Ext + " " + c.SaveType + (c.ReplaceExisting ? " ReplaceExistFile" : "") +
                             " waiting at row " + std::to_string(c.WaitAt) + ", fast into " + c.FastSheet +
                             (c.Link ? " (a link)" : "");
    const std::string target = FDir + "/out." + c.Ext, linked = FDir + "/linked." + c.Ext;
    const std::string fastFile = c.Link ? linked : target;
    auto slow = StartWaiting({c.Ext, excel ? ExcelKeys("data", c.SaveType, c.ReplaceExisting) : ""}, *FConn, {},
                             c.WaitAt);
    ASSERT_FALSE(kxtest::FileExists(target)) << what;
    const auto fastInto = [&](const std::string& name) {
      return Run({"session=" + Session("fast.ulq", "", name,
                                       excel ? ExcelKeys(c.FastSheet, c.SaveType, c.ReplaceExisting) : "",
                                       "select seq, 'fast' as pad, 0 as w from seq_1_to_1000"),
                  "logfile=fast.log"});
    };
    if (excel && !c.Link) {
      const auto refused = fastInto("out." + c.Ext);
      EXPECT_EQ(2, refused.Code) << what << refused.Output;
      EXPECT_TRUE(Contains(refused.Output, "out." + c.Ext + kHeld)) << what << refused.Output;
      EXPECT_FALSE(kxtest::FileExists(target)) << what;
    }
    const bool elsewhere = excel && !c.Link;
    const auto fast = fastInto((c.Link ? "linked." : elsewhere ? "made." : "out.") + c.Ext);
    EXPECT_EQ(0, fast.Code) << what << fast.Output;
    if (elsewhere) std::filesystem::rename(FDir + "/made." + c.Ext, target);
    const std::string fastOutput = kxtest::ReadFile(fastFile);
    if (c.Link) std::filesystem::create_symlink("linked." + c.Ext, target);
    Release(*FConn);
    EXPECT_EQ(0, e2e::WaitKestrix(slow)) << what << kxtest::ReadFile(slow.Output);
    // The slow run's rows, read back: the header and 5000 rows, the last one 5000.
    EXPECT_EQ((excel ? "data" : "csv") + std::string(" 5001 xxxx 5000\n"), Sheets(target)) << what;
    if (c.Link) {
      EXPECT_TRUE(std::filesystem::is_symlink(target + ".bak")) << what;
      EXPECT_EQ("linked." + c.Ext, std::filesystem::read_symlink(target + ".bak").string()) << what;
    }
    EXPECT_TRUE(fastOutput == kxtest::ReadFile(target + ".bak")) << what << ": the backup is not the fast run's file";
    EXPECT_EQ((excel ? c.FastSheet : "csv") + " 1001 fast 1000\n", Sheets(target + ".bak")) << what;
    EXPECT_TRUE(Temporaries().empty()) << what;
    for (const std::string& file : {target, target + ".bak", linked}) std::filesystem::remove(file);
  }
}

// A workspace whose two sessions write sheets of one workbook: the second goes
// on from the workbook the first wrote, whatever its "ReplaceExistFile" says,
// and keeps no backup of it; the backup is the workbook that was there before
// the run, when there was one.
TEST_F(TargetKept, AWorkspaceGoesOnFromTheWorkbookItsFirstSessionWrote) {
  struct TCase {
    std::string Ext;
    bool ReplaceExisting, Previous;
  };
  const TCase cases[] = {
      {"xlsx", false, false}, {"xls", false, false}, {"xlsx", true, false},
      {"xls", true, false},   {"xlsx", false, true}, {"xls", true, true},
  };
  for (const auto& c : cases) {
    const std::string what = c.Ext + (c.ReplaceExisting ? " ReplaceExistFile" : "") +
                             (c.Previous ? " over a previous workbook" : "");
    const std::string target = FDir + "/out." + c.Ext;
    std::string previous;
    if (c.Previous) {
      const auto run = Run({"session=" + Session("old.ulq", "", "out." + c.Ext, ExcelKeys("old", "Replace", false),
                                                 "select 1 as seq, 'prev' as pad"),
                            "logfile=old.log"});
      ASSERT_EQ(0, run.Code) << run.Output;
      previous = kxtest::ReadFile(target);
    }
    for (const std::string sheet : {"a", "b"})
      Session(sheet + ".ulq", "", "out." + c.Ext, ExcelKeys(sheet, "Replace", c.ReplaceExisting),
              "select seq, '" + sheet + sheet + sheet + sheet + "' as pad from seq_1_to_" + (sheet == "a" ? "3" : "4"));
    kxtest::WriteFile(FDir + "/both.workspace", "a.ulq\nb.ulq\n");
    const auto run = Run({"workspace=both.workspace", "logfile=both.log"});
    EXPECT_EQ(0, run.Code) << what << run.Output;
    EXPECT_EQ(std::string(c.Previous && !c.ReplaceExisting ? "old 2 prev 1\n" : "") + "a 4 aaaa 3\nb 5 bbbb 4\n",
              Sheets(target))
        << what;
    if (c.Previous)
      EXPECT_TRUE(previous == kxtest::ReadFile(target + ".bak")) << what << ": the backup is not the previous workbook";
    else
      EXPECT_FALSE(std::filesystem::exists(target + ".bak")) << what;
    EXPECT_TRUE(Temporaries().empty()) << what;
    for (const std::string& file : {target, target + ".bak"}) std::filesystem::remove(file);
  }
}

// A target made immutable while the run streams (needs root): the run fails at
// its last step naming the target and the step, and the target, its mode and the older
// backup stay byte for byte as they were, with nothing beside them.
TEST_F(TargetKept, ATargetThatCannotBeReplacedAtTheLastStepKeepsTheOlderBackup) {
  for (const auto& t : kTargets) {
    const std::string previous = MakePrevious(t);
    const std::string target = FDir + "/out." + t.Ext;
    auto process = StartWaiting(t, *FConn);
    const bool fixed = ::geteuid() == 0 && kxtest::RunCommand("chattr +i " + e2e::ShellQuote(target)) == 0;
    Release(*FConn);
    const int code = e2e::WaitKestrix(process);
    if (!fixed) GTEST_SKIP() << "making a file immutable needs root and chattr";
    kxtest::RunCommand("chattr -i " + e2e::ShellQuote(target));
    EXPECT_EQ(2, code) << t.Ext;
    const std::string output = kxtest::ReadFile(process.Output);
    EXPECT_TRUE(ToldOnStderr(output, "Cannot rename the new file to \"out." + t.Ext + "\". Operation not permitted"))
        << output;
    ExpectKept(t, previous, "immutable");
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(FDir))
      if (const std::string name = entry.path().filename().string();
          name == "out." + t.Ext || StartsStr("out." + t.Ext + ".", name))
        left.push_back(name);
    std::sort(left.begin(), left.end());
    EXPECT_EQ((std::vector<std::string>{"out." + t.Ext, "out." + t.Ext + ".bak"}), left);
  }
}

namespace {

// Kestrix run by strace: its process (the launcher's child), once one of its
// threads stands at the entry of a system call that puts a file at a name
// (rename, link), held there by strace; 0 before.
int HeldAtPlacing(int launcher) {
  std::ifstream children("/proc/" + std::to_string(launcher) + "/task/" + std::to_string(launcher) + "/children");
  int pid = 0;
  if (!(children >> pid)) return 0;
  const std::set<long> placing = {
#ifdef SYS_rename
      SYS_rename,
#endif
#ifdef SYS_link
      SYS_link,
#endif
      SYS_renameat, SYS_renameat2, SYS_linkat};
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream stat(task.path() / "stat"), call(task.path() / "syscall");
    std::string line;
    std::getline(stat, line);
    const size_t end = line.rfind(')');
    long number = -1;
    // Stopped by its tracer ("t"), in that call.
    if (end != std::string::npos && end + 2 < line.size() && line[end + 2] == 't' && (call >> number) &&
        placing.count(number))
      return pid;
  }
  return 0;
}

}  // namespace

// Two runs into a target that does not exist yet, one held at the very moment
// it puts its finished file at the target's name (strace holds that system
// call) while the other runs whole: once let go, the held run's file takes
// the name and the other's finished file, which took the name meanwhile, is
// kept as the backup, in every format (a workbook, which the held run holds
// against other runs, as another program puts it there: the other run into it
// fails and says so, and its workbook written under another name is put at
// the target's). The held run ends well, no output is lost, nothing temporary
// is left. The held run goes on when strace ends (and lets it go); this
// process takes in its orphans, so its exit code comes here.
TEST_F(TargetKept, ARunHeldAtItsCommitKeepsTheFileThatTookTheNameMeanwhile) {
  if (std::system("strace -f -qq -o /dev/null true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "strace cannot trace processes here";
  ASSERT_EQ(0, ::prctl(PR_SET_CHILD_SUBREAPER, 1));
  const struct {
    std::string Ext, Keys;
  } formats[] = {
      {"csv", ""},
      {"json", "DestType=Json\r\nJsonFormat=Array With Name\r\nArrayName=rows\r\n"},
      {"xlsx", ExcelKeys("data", "Replace", false)},
      {"xls", ExcelKeys("data", "Replace", false)},
  };
  const std::string calls = "rename,renameat,renameat2,link,linkat";
  for (const auto& f : formats) {
    const std::string name = "out." + f.Ext, target = FDir + "/" + name;
    std::vector<std::string> arguments = {
        "session=" + Session("held.ulq", "", name, f.Keys, "select seq, 'held' as pad from seq_1_to_300"),
        "logfile=held.log"};
    for (const auto& a : Logon()) arguments.push_back(a);
    // The first such call on the target's name (by either spelling) waits
    // far longer than the test takes.
    auto held = e2e::StartKestrix(FDir, arguments, {},
                                  {"strace", "-f", "-qq", "-I1", "-o", "/dev/null", "-P", name, "-P", target, "-e",
                                   "trace=" + calls, "-e", "inject=" + calls + ":delay_enter=300000000:when=1"});
    int kestrix = 0;
    for (int i = 0; i < 1200 && (kestrix = HeldAtPlacing(held.Pid)) == 0; ++i) ::usleep(50'000);
    ASSERT_NE(0, kestrix) << f.Ext << kxtest::ReadFile(held.Output);
    EXPECT_FALSE(kxtest::FileExists(target)) << f.Ext;
    const bool excel = f.Ext == "xlsx" || f.Ext == "xls";
    const auto fastInto = [&](const std::string& into) {
      return Run({"session=" + Session("fast.ulq", "", into, f.Keys, "select seq, 'fast' as pad from seq_1_to_200"),
                  "logfile=fast.log"});
    };
    if (excel) {
      const auto refused = fastInto(name);
      EXPECT_EQ(2, refused.Code) << f.Ext << refused.Output;
      EXPECT_TRUE(Contains(refused.Output, name + kHeld)) << f.Ext << refused.Output;
    }
    const auto fast = fastInto(excel ? "made." + f.Ext : name);
    EXPECT_EQ(0, fast.Code) << f.Ext << fast.Output;
    if (excel) std::filesystem::rename(FDir + "/made." + f.Ext, target);
    const std::string fastFile = kxtest::ReadFile(target);
    // strace lets the held run go as it ends.
    ::kill(held.Pid, SIGINT);
    e2e::WaitKestrix(held);
    held.Pid = kestrix;
    EXPECT_EQ(0, e2e::WaitKestrix(held)) << f.Ext << kxtest::ReadFile(held.Output);
    const std::string kind = f.Ext == "csv" || f.Ext == "json" ? f.Ext : "data";
    EXPECT_EQ(kind + " 301 held 300\n", Sheets(target)) << f.Ext;
    EXPECT_TRUE(fastFile == kxtest::ReadFile(target + ".bak")) << f.Ext << ": the backup is not the other run's file";
    EXPECT_EQ(kind + " 201 fast 200\n", Sheets(target + ".bak")) << f.Ext;
    EXPECT_TRUE(Temporaries().empty()) << f.Ext;
  }
}

namespace {

// The runs on the schema waiting for a table lock on the server (other
// tests' waits on schemas of their own left out). SHOW PROCESSLIST makes no
// temporary table on the server, as a query of its information schema table
// would at every look.
size_t WaitingForTable(TUniConnection& server, const std::string& schema) {
  TUniQuery q(&server);
  q.SQL = "show processlist";
  q.Open();
  size_t count = 0;
  for (; !q.Eof(); q.Next())
    count += q.FieldByName("State").AsString() == "Waiting for table metadata lock" &&
             q.FieldByName("db").AsString() == schema;
  return count;
}

// Whether the process has ended (left for WaitKestrix to collect).
bool Ended(const e2e::TProcess& process) {
  siginfo_t info{};
  return ::waitid(P_PID, id_t(process.Pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == process.Pid;
}

// The first column of every row of the sheet "data" below its header, read by
// openpyxl (.xlsx) or xlrd (.xls).
std::vector<long> FirstColumn(const std::string& file) {
  static const std::string script =
      "import sys\n"
      "f = sys.argv[1]\n"
      "if f.endswith('.xlsx'):\n"
      "    import openpyxl\n"
      "    rows = list(openpyxl.load_workbook(f, read_only=True)['data'].iter_rows(values_only=True))\n"
      "    print(' '.join(str(int(r[0])) for r in rows[1:]))\n"
      "else:\n"
      "    import xlrd\n"
      "    s = xlrd.open_workbook(f).sheet_by_name('data')\n"
      "    print(' '.join(str(int(s.cell_value(r, 0))) for r in range(1, s.nrows)))\n";
  const std::string output = PythonOn(script, file);
  EXPECT_FALSE(StartsStr("unreadable", output)) << output;
  std::vector<long> values;
  std::istringstream in(output);
  for (long v; in >> v;) values.push_back(v);
  return values;
}

}  // namespace

// Runs released together into a new target by a table lock they wait on,
// two at a time, sixty times (CSV and XLSX, six pairs at once, each pair
// into a target of its own). A CSV pair's two outputs are its target and its
// backup, and both runs end well. Of an XLSX pair, the run that checked the
// target first holds it: the other fails at its check and says so, without
// waiting, and the first one's workbook is the target, with no backup.
TEST_F(TargetKept, TwoRunsReleasedTogetherIntoANewTargetLoseNothing) {
  FConn->ExecSQL("create table gate (g int)");
  FConn->ExecSQL("insert into gate values (1)");
  constexpr int kWaves = 10, kPairs = 6;
  std::vector<std::string> targets;
  // Of each XLSX pair, the run that ended well ("a" or "b").
  std::map<std::string, std::string> held;
  for (int wave = 0; wave < kWaves; ++wave) {
    FConn->ExecSQL("lock tables gate write");
    std::vector<e2e::TProcess> runs;
    size_t waits = 0;
    for (int pair = 0; pair < kPairs; ++pair) {
      const std::string n = std::to_string(wave * kPairs + pair + 100);  // three digits
      const std::string ext = pair % 2 == 0 ? "csv" : "xlsx";
      targets.push_back("t" + n + "." + ext);
      for (const std::string who : {"a", "b"}) {
        std::vector<std::string> arguments = {
            "session=" + Session(who + n + ".ulq", "", targets.back(),
                                 ext == "csv" ? "" : ExcelKeys("data", "Replace", false),
                                 "select s.seq, '" + who + n + "' as pad from seq_1_to_50 s join gate"),
            "logfile=" + who + n + ".log"};
        for (const auto& a : Logon()) arguments.push_back(a);
        runs.push_back(e2e::StartKestrix(FDir, arguments));
      }
      waits += ext == "csv" ? 2 : 1;
    }
    // Every run waits at its rows, but for the XLSX runs that ended at their checks.
    const auto settled = [&] {
      size_t ended = 0;
      for (const auto& run : runs) ended += Ended(run);
      return ended + waits == runs.size() && WaitingForTable(*FConn, FSchema) == waits;
    };
    for (int i = 0; i < 1200 && !settled(); ++i) ::usleep(50'000);
    EXPECT_TRUE(settled());
    FConn->ExecSQL("unlock tables");
    for (size_t i = 0; i < runs.size(); i += 2) {
      const std::string& t = targets[targets.size() - runs.size() / 2 + i / 2];
      const int a = e2e::WaitKestrix(runs[i]), b = e2e::WaitKestrix(runs[i + 1]);
      if (EndsStr(".csv", t)) {
        EXPECT_EQ(0, a) << kxtest::ReadFile(runs[i].Output);
        EXPECT_EQ(0, b) << kxtest::ReadFile(runs[i + 1].Output);
        continue;
      }
      EXPECT_EQ(2, a + b) << t;
      const e2e::TProcess& refused = a == 0 ? runs[i + 1] : runs[i];
      EXPECT_TRUE(Contains(kxtest::ReadFile(refused.Output), t + kHeld)) << kxtest::ReadFile(refused.Output);
      held[t] = a == 0 ? "a" : "b";
    }
  }
  // The first row's second column of every target and backup, read in one go.
  std::string files;
  for (const auto& t : targets) files += " " + e2e::ShellQuote(t) + " " + e2e::ShellQuote(t + ".bak");
  std::string output;
  ASSERT_EQ(0, kxtest::RunCommand(
                   "cd " + e2e::ShellQuote(FDir) + " && /usr/bin/python3 -c " +
                       e2e::ShellQuote("import csv, os, sys, openpyxl\n"
                                       "for f in sys.argv[1:]:\n"
                                       "    if not os.path.exists(f): print(f, 'missing'); continue\n"
                                       "    if '.csv' in f: r = list(csv.reader(open(f)))\n"
                                       "    else: r = list(openpyxl.load_workbook(open(f, 'rb'), read_only=True)"
                                       ".active.iter_rows(values_only=True))\n"
                                       "    print(f, r[1][1], len(r))\n") +
                       files + " 2>&1",
                   &output))
      << output;
  // Which run's file is the target is the race's: the pair is there either way.
  std::string lost;
  for (const auto& t : targets) {
    const std::string n = t.substr(1, 3);
    if (held.count(t) != 0) {
      if (!Contains(output, t + " " + held[t] + n + " 51\n" + t + ".bak missing\n")) lost += t + " ";
    } else if (!Contains(output, t + " a" + n + " 51\n" + t + ".bak b" + n + " 51\n") &&
               !Contains(output, t + " b" + n + " 51\n" + t + ".bak a" + n + " 51\n")) {
      lost += t + " ";
    }
  }
  EXPECT_EQ("", lost) << output;
  EXPECT_TRUE(Temporaries().empty());
}

// Append runs at once into one workbook (XLSX and XLS), two or three of them,
// round after round, into a new target (none there when the round starts) and
// into the one the rounds before left: released together by a table lock they
// wait on once they have checked the target, or started together. Every run
// that ends well has its rows in the target, after the rows the target had,
// as runs one after the other give them; every other run ends with 2 and says
// that the target is held, its rows nowhere. Nothing but the target and its
// backup is left beside it.
TEST_F(TargetKept, AppendRunsAtOnceIntoOneWorkbookLoseNoRows) {
  FConn->ExecSQL("create table gate (g int)");
  FConn->ExecSQL("insert into gate values (1)");
  const struct {
    bool New;
    int Runs;
    bool Gate;
  } rounds[] = {{true, 3, true},  {false, 3, true},  {true, 2, true},  {false, 2, true},
                {true, 3, false}, {false, 3, false}, {true, 2, false}, {false, 3, false}};
  long id = 0;
  for (const std::string ext : {"xlsx", "xls"}) {
    const std::string name = "t." + ext, target = FDir + "/" + name;
    std::vector<long> rows;  // the target's rows: the run of each
    int round = 0;
    for (const auto& r : rounds) {
      const std::string what = ext + " round " + std::to_string(++round);
      if (r.New) {
        std::filesystem::remove(target);
        std::filesystem::remove(target + ".bak");
        rows.clear();
      }
      if (r.Gate) FConn->ExecSQL("lock tables gate write");
      std::vector<std::pair<long, e2e::TProcess>> runs;
      for (int k = 0; k < r.Runs; ++k) {
        const std::string n = std::to_string(++id);
        std::vector<std::string> arguments = {
            "session=" + Session("r" + n + ".ulq", "", name, ExcelKeys("data", "Append", false),
                                 "select " + n + " as run, s.seq from seq_1_to_2 s" + (r.Gate ? " join gate" : "")),
            "logfile=r" + n + ".log"};
        for (const auto& a : Logon()) arguments.push_back(a);
        runs.emplace_back(id, e2e::StartKestrix(FDir, arguments));
      }
      if (r.Gate) {
        // The run that checked the target first waits at its rows, the others
        // end at their checks.
        const auto settled = [&] {
          size_t ended = 0;
          for (const auto& run : runs) ended += Ended(run.second);
          return ended + 1 == runs.size() && WaitingForTable(*FConn, FSchema) == 1;
        };
        for (int i = 0; i < 600 && !settled(); ++i) ::usleep(50'000);
        EXPECT_TRUE(settled()) << what;
        FConn->ExecSQL("unlock tables");
      }
      std::multiset<long> well;
      for (auto& [run, process] : runs) {
        const int code = e2e::WaitKestrix(process);
        const std::string output = kxtest::ReadFile(process.Output);
        if (code == 0) {
          well.insert({run, run});
          continue;
        }
        EXPECT_EQ(2, code) << what << output;
        EXPECT_TRUE(Contains(output, name + kHeld)) << what << output;
      }
      if (r.Gate) {
        EXPECT_EQ(2u, well.size()) << what;
      }
      EXPECT_FALSE(well.empty()) << what;
      // The rows the target had, then each run's two rows together.
      const std::vector<long> now = FirstColumn(target);
      ASSERT_EQ(now.size(), rows.size() + well.size()) << what;
      EXPECT_TRUE(std::equal(rows.begin(), rows.end(), now.begin())) << what;
      for (size_t i = rows.size(); i < now.size(); i += 2) EXPECT_EQ(now[i], now[i + 1]) << what;
      EXPECT_EQ(well, std::multiset<long>(now.begin() + long(rows.size()), now.end())) << what;
      rows = now;
      for (const auto& entry : kxtest::FolderEntries(FDir))
        EXPECT_FALSE(EndsStr(".kxlock", entry) || EndsStr(".kxtmp", entry)) << what << ": " << entry;
    }
  }
}

namespace {

// What stands at a name, told without following a link: its kind, owner,
// mode and inode, and what a link names or a folder holds.
std::string Described(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return "nothing";
  std::string text = FileKindName(st.st_mode) + " of uid " + std::to_string(st.st_uid) + ", mode " +
                     std::to_string(st.st_mode & 07777) + ", inode " + std::to_string(st.st_ino);
  if (S_ISLNK(st.st_mode)) text += " -> " + std::filesystem::read_symlink(path).string();
  if (S_ISDIR(st.st_mode))
    for (const auto& entry : kxtest::FolderEntries(path)) text += " [" + entry + "]";
  return text;
}

}  // namespace

// Runs at once into one new target while the name of its lock file holds
// what cannot hold the lock: a dangling link, a folder, a FIFO, and (run as
// another user in a folder with the sticky bit, as /tmp) root's file that the
// user cannot read. Three Append runs into one workbook (XLSX, XLS) never
// write it without the lock: every run that ends well has its rows in the
// target, and the others end with 2 naming the lock file and what to do;
// what stands at the name stays as it was (never followed: the link's file
// stays unmade). Five CSV runs into one new name end as they do without such
// a name: each ends well or says that the target is held, and the target
// holds the rows of one run.
TEST_F(TargetKept, RunsAtOnceNeverWriteATargetWithoutItsLock) {
  constexpr unsigned kUser = 47324;
  const std::string asUser = "setpriv --reuid=" + std::to_string(kUser) + " --regid=" + std::to_string(kUser) +
                             " --clear-groups ";
  const bool otherUser = ::geteuid() == 0 &&
                         kxtest::RunCommand(asUser + "test -x " + e2e::ShellQuote(KX_KESTRIX_EXE)) == 0;
  std::string shared = (std::filesystem::temp_directory_path() / "kestrix-lock-XXXXXX").string();
  ASSERT_NE(::mkdtemp(shared.data()), nullptr);
  ::chmod(shared.c_str(), 01777);
  const std::string home = shared + "/home";
  std::filesystem::create_directories(home);
  ::chown(home.c_str(), kUser, kUser);
  const struct {
    std::string Kind;  // as the message names it
    std::function<void(const std::string&)> Plant;
    bool AsUser;
  } planted[] = {
      {"a symbolic link",
       [&](const std::string& lock) { ASSERT_EQ(0, ::symlink((FDir + "/made-through.lock").c_str(), lock.c_str())); },
       false},
      {"a folder",
       [&](const std::string& lock) {
         std::filesystem::create_directories(lock);
         kxtest::WriteFile(lock + "/inside", "kept");
       },
       false},
      {"a FIFO", [&](const std::string& lock) { ASSERT_EQ(0, ::mkfifo(lock.c_str(), 0600)); }, false},
      {"another user's file (uid 0) that cannot be read (" + SysErrorMessage(EACCES) + ")",
       [&](const std::string& lock) {
         kxtest::WriteFile(lock, "");
         ::chmod(lock.c_str(), 0600);
       },
       true},
  };
  long id = 0;
  for (const auto& p : planted) {
    if (p.AsUser && !otherUser) {
      std::printf("skipped \"%s\": acting as another user needs root and setpriv\n", p.Kind.c_str());
      continue;
    }
    const std::string folder = p.AsUser ? shared : FDir;
    for (const std::string ext : {"xlsx", "xls"}) {
      const std::string what = ext + " with " + p.Kind, name = "t." + ext, target = folder + "/" + name;
      const std::string lock = folder + "/.t." + ext + ".kxlock";
      p.Plant(lock);
      const std::string before = Described(lock);
      std::vector<std::pair<long, e2e::TProcess>> runs;
      for (int k = 0; k < 3; ++k) {
        const std::string n = std::to_string(++id);
        const std::string session = Session("r" + n + ".ulq", "", target, ExcelKeys("data", "Append", false),
                                            "select " + n + " as run, s.seq from seq_1_to_2 s");
        std::vector<std::string> arguments = {"session=" + folder + "/" + session,
                                              "logfile=" + folder + "/r" + n + ".log"};
        if (p.AsUser) {
          kxtest::WriteFile(folder + "/" + session, kxtest::ReadFile(FDir + "/" + session));
          ::chmod((folder + "/" + session).c_str(), 0644);
        }
        for (const auto& a : Logon()) arguments.push_back(a);
        runs.emplace_back(
            id, e2e::StartKestrix(home, arguments, {},
                                  p.AsUser ? std::vector<std::string>{"setpriv", "--reuid=" + std::to_string(kUser),
                                                                      "--regid=" + std::to_string(kUser),
                                                                      "--clear-groups", "env", "HOME=" + home}
                                           : std::vector<std::string>{}));
      }
      const std::string todo = p.AsUser ? "ask its owner (uid 0) to remove it, or write the target elsewhere"
                                        : "remove or rename it, or write the target elsewhere";
      const std::string refused = "Cannot create file \"" + target + "\". Its lock file \"" + lock + "\" is " + p.Kind +
                                  ", which cannot hold the lock: " + todo + ".";
      std::multiset<long> well;
      for (auto& [run, process] : runs) {
        const int code = e2e::WaitKestrix(process);
        const std::string output = kxtest::ReadFile(process.Output);
        if (code == 0) {
          well.insert({run, run});
          continue;
        }
        EXPECT_EQ(2, code) << what << output;
        EXPECT_TRUE(ToldOnStderr(output, refused)) << what << "\n" << output;
      }
      // No run can take the lock here, so none writes the target.
      EXPECT_TRUE(well.empty()) << what;
      const std::vector<long> rows = kxtest::FileExists(target) ? FirstColumn(target) : std::vector<long>{};
      EXPECT_EQ(well, std::multiset<long>(rows.begin(), rows.end())) << what;
      EXPECT_EQ(before, Described(lock)) << what;
      EXPECT_FALSE(kxtest::FileExists(FDir + "/made-through.lock")) << what;
      for (const auto& entry : kxtest::FolderEntries(folder))
        EXPECT_FALSE(EndsStr(".kxtmp", entry)) << what << ": " << entry;
      std::filesystem::remove_all(lock);
      std::filesystem::remove(target);
      std::filesystem::remove(target + ".bak");
    }
  }
  std::filesystem::remove_all(shared);

  // Five CSV runs at once, with a link at the lock file's name and without.
  for (const bool plant : {true, false}) {
    const std::string what = plant ? "csv with a link" : "csv", target = FDir + "/t.csv",
                      lock = FDir + "/.t.csv.kxlock";
    if (plant) {
      ASSERT_EQ(0, ::symlink((FDir + "/made-through.lock").c_str(), lock.c_str()));
    }
    const std::string before = Described(lock);
    std::vector<std::pair<long, e2e::TProcess>> runs;
    for (int k = 0; k < 5; ++k) {
      const std::string n = std::to_string(++id);
      std::vector<std::string> arguments = {
          "session=" + Session("c" + n + ".ulq", "", "t.csv", "", "select " + n + " as run, s.seq from seq_1_to_2 s"),
          "logfile=c" + n + ".log"};
      for (const auto& a : Logon()) arguments.push_back(a);
      runs.emplace_back(id, e2e::StartKestrix(FDir, arguments));
    }
    std::set<long> well;
    for (auto& [run, process] : runs) {
      const int code = e2e::WaitKestrix(process);
      const std::string output = kxtest::ReadFile(process.Output);
      if (code == 0) {
        well.insert(run);
        continue;
      }
      EXPECT_EQ(2, code) << what << output;
      EXPECT_TRUE(Contains(output, "t.csv\". It is open in another program (I/O error 32)")) << what << output;
    }
    EXPECT_FALSE(well.empty()) << what;
    const std::vector<std::string> lines = FileLines("t.csv");
    ASSERT_EQ(3u, lines.size()) << what;
    const long last = std::stol(lines[1].substr(0, lines[1].find(',')));
    EXPECT_EQ(1u, well.count(last)) << what << ": the target holds the rows of a run that did not end well";
    EXPECT_TRUE(StartsStr(std::to_string(last) + ",", lines[2])) << what;
    EXPECT_EQ(before, Described(lock)) << what;
    EXPECT_FALSE(kxtest::FileExists(FDir + "/made-through.lock")) << what;
    EXPECT_TRUE(Temporaries().empty()) << what;
    std::filesystem::remove(lock);
    std::filesystem::remove(target);
    std::filesystem::remove(target + ".bak");
  }
}

// An XLSX and an XLS workbook rewritten in place while an append to it runs:
// other rows of the same size, its modification time put back. Rewritten
// while the run waits at its rows, after the run read the workbook, the run
// fails saying so and the workbook stays as rewritten, no backup made;
// rewritten before the rows begin, the workbook is read again, the run goes
// on from the rows it holds then, and the rewritten workbook is the backup.
TEST_F(TargetKept, AWorkbookRewrittenInPlaceDuringTheRunIsNeverReplacedUnseen) {
  // The workbook and its rewritten form, of the same size: XLSX with its
  // parts stored (not deflated), so that other digits keep every size.
  kxtest::WriteFile(FDir + "/books.py",
                    "import os, sys, zipfile, openpyxl, xlwt\n"
                    "def xlsx(path, first):\n"
                    "    wb = openpyxl.Workbook()\n"
                    "    ws = wb.active\n"
                    "    ws.title = 'data'\n"
                    "    ws.append(['seq', 'pad', 'w'])\n"
                    "    for i in (1, 2): ws.append([first + i, 'kept', 0])\n"
                    "    wb.save(path + '.tmp')\n"
                    "    with zipfile.ZipFile(path + '.tmp') as z, zipfile.ZipFile(path, 'w') as out:\n"
                    "        for info in z.infolist(): out.writestr(info.filename, z.read(info), zipfile.ZIP_STORED)\n"
                    "    os.remove(path + '.tmp')\n"
                    "def xls(path, first):\n"
                    "    wb = xlwt.Workbook()\n"
                    "    ws = wb.add_sheet('data')\n"
                    "    for c, v in enumerate(['seq', 'pad', 'w']): ws.write(0, c, v)\n"
                    "    for i in (1, 2):\n"
                    "        for c, v in enumerate([first + i, 'kept', 0]): ws.write(i, c, v)\n"
                    "    wb.save(path)\n"
                    "for ext, make in (('xlsx', xlsx), ('xls', xls)):\n"
                    "    make('book.' + ext, 7000000)\n"
                    "    make('other.' + ext, 9000000)\n"
                    "    assert os.path.getsize('book.' + ext) == os.path.getsize('other.' + ext)\n");
  std::string output;
  ASSERT_EQ(0, kxtest::RunCommand("cd " + e2e::ShellQuote(FDir) + " && /usr/bin/python3 books.py 2>&1", &output))
      << output;
  const struct {
    std::string Ext;
    int WaitAt;
    long First;  // the first column of the first row kept
  } cases[] = {{"xlsx", 3000, 7000001}, {"xls", 3000, 7000001}, {"xlsx", 1, 9000001}, {"xls", 1, 9000001}};
  for (const auto& [ext, waitAt, first] : cases) {
    const std::string what = ext + " rewritten at row " + std::to_string(waitAt);
    const std::string target = FDir + "/out." + ext, other = kxtest::ReadFile(FDir + "/other." + ext);
    const std::string workbook = kxtest::ReadFile(FDir + "/book." + ext);
    kxtest::WriteFile(target, workbook);
    std::filesystem::remove(target + ".bak");
    auto run = StartWaiting({ext, ExcelKeys("data", "Append", false)}, *FConn, {}, waitAt);
    kxtest::RewriteInPlace(target, other);
    Release(*FConn);
    if (first == 7000001) {
      EXPECT_EQ(2, e2e::WaitKestrix(run)) << what << kxtest::ReadFile(run.Output);
      EXPECT_TRUE(Contains(kxtest::ReadFile(run.Output),
                           "out." + ext +
                               "\" changed while the run went on: another program saved it after the run had read "
                               "it, so nothing was written and it is left as that program saved it."))
          << what << kxtest::ReadFile(run.Output);
      EXPECT_TRUE(other == kxtest::ReadFile(target)) << what << ": the rewritten workbook is not in place";
      EXPECT_FALSE(kxtest::FileExists(target + ".bak")) << what;
      EXPECT_TRUE(Temporaries().empty()) << what;
      continue;
    }
    EXPECT_EQ(0, e2e::WaitKestrix(run)) << what << kxtest::ReadFile(run.Output);
    std::vector<long> expected = {first, first + 1};
    for (long i = 1; i <= 5000; ++i) expected.push_back(i);
    EXPECT_EQ(expected, FirstColumn(target)) << what;
    EXPECT_TRUE(other == kxtest::ReadFile(target + ".bak")) << what << ": the backup is not the rewritten workbook";
    EXPECT_TRUE(Temporaries().empty()) << what;
  }
}

// A run into an existing target (with an older backup beside it), held by
// strace at the entry of each of its calls that put a file at a name
// (rename, renameat, renameat2, link, linkat; the first, second, ... of each
// in turn) and killed there: by SIGKILL, or by two SIGTERMs (the first stops
// the run, the second would end the process at once, and waits where a file
// is taking its place). Every time the run leaves what a finished or an
// unfinished run leaves once the clean-up of ended processes has put right
// what they leave aside: the previous target at the target's name or the
// backup's, and the older backup where it was as long as the new file had
// not taken the target's name. The next run leaves no temporary file and
// keeps what it found at the target's name as its backup.
TEST_F(TargetKept, ARunKilledAnywhereInItsCommitLeavesThePreviousTarget) {
  if (std::system("strace -f -qq -o /dev/null true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "strace cannot trace processes here";
  ASSERT_EQ(0, ::prctl(PR_SET_CHILD_SUBREAPER, 1));
  const auto hidden = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(FDir))
      if (const std::string name = entry.path().filename().string(); EndsStr(".kxtmp", name) || EndsStr(".kxold", name))
        names.push_back(name);
    return names;
  };
  for (const auto& t : {kTargets[0], kTargets[1]}) {
    const std::string name = "out." + t.Ext, target = FDir + "/" + name;
    const std::string previous = MakePrevious(t);
    const std::string written = (t.Ext == "csv" ? "csv" : "data") + std::string(" 301 held 300\n");
    bool wentThrough = false;
    for (const int kill : {SIGKILL, SIGTERM}) {
      for (const std::string call : {"rename", "renameat", "renameat2", "link", "linkat"}) {
        for (int n = 1; n < 20; ++n) {
          const std::string what = t.Ext + (kill == SIGKILL ? " SIGKILL" : " two SIGTERMs") + " at " + call + " #" +
                                   std::to_string(n);
          kxtest::WriteFile(target, previous);
          ::chmod(target.c_str(), 0600);
          kxtest::WriteFile(target + ".bak", "older backup");
          std::vector<std::string> arguments = {
              "session=" + Session("held.ulq", "", name, t.Keys, "select seq, 'held' as pad from seq_1_to_300"),
              "logfile=held.log"};
          for (const auto& a : Logon()) arguments.push_back(a);
          auto held = e2e::StartKestrix(FDir, arguments, {},
                                        {"strace", "-f", "-qq", "-I1", "-o", "/dev/null", "-e", "trace=" + call, "-e",
                                         "inject=" + call + ":delay_enter=300000000:when=" + std::to_string(n)});
          int kestrix = 0, status = 0;
          bool ended = false;
          for (int i = 0; i < 1200 && !ended && (kestrix = HeldAtPlacing(held.Pid)) == 0; ++i) {
            ended = ::waitpid(held.Pid, &status, WNOHANG) == held.Pid;
            if (!ended) ::usleep(20'000);
          }
          if (ended) {
            // No such call left: the run went through.
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << what << kxtest::ReadFile(held.Output);
            EXPECT_EQ(previous, kxtest::ReadFile(target + ".bak")) << what;
            EXPECT_EQ(written, Sheets(target)) << what;
            wentThrough = true;
            break;
          }
          ASSERT_NE(0, kestrix) << what << kxtest::ReadFile(held.Output);
          if (kill == SIGKILL) {
            ::kill(kestrix, SIGKILL);
          } else {
            ::kill(kestrix, SIGTERM);
            ::usleep(300'000);
            ::kill(kestrix, SIGTERM);
            ::usleep(300'000);
          }
          // strace lets the run go (if it still runs) as it ends; this
          // process takes in its orphan.
          ::kill(held.Pid, SIGINT);
          e2e::WaitKestrix(held);
          if (::waitpid(kestrix, &status, 0) == kestrix && kill == SIGTERM) {
            EXPECT_EQ(128 + SIGTERM, WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status)) << what;
          }

          // The previous target at the target's name or the backup's ...
          const std::string before = kxtest::ReadFile(target);
          EXPECT_TRUE(before == previous || kxtest::ReadFile(target + ".bak") == previous) << what;
          // ... and once the clean-up of the next run into the target has put
          // right what the run left aside, all as a finished or an
          // unfinished run leaves it.
          RemoveStaleTempFiles(target);
          EXPECT_EQ(std::vector<std::string>{}, hidden()) << what;
          const bool finished = before != previous;
          if (finished) {
            EXPECT_EQ(previous, kxtest::ReadFile(target + ".bak")) << what;
            EXPECT_EQ(written, Sheets(target)) << what;
          } else {
            EXPECT_EQ(previous, kxtest::ReadFile(target)) << what;
            EXPECT_EQ("older backup", kxtest::ReadFile(target + ".bak")) << what;
          }
          // Nothing left aside, also by what the killed run left: the next run
          // keeps the target it finds.
          const auto next = Run({"session=" + Session("next.ulq", "", name, t.Keys, "select 2 as seq, 'next' as pad"),
                                 "logfile=next.log"});
          EXPECT_EQ(0, next.Code) << what << next.Output;
          EXPECT_TRUE(before == kxtest::ReadFile(target + ".bak")) << what;
          EXPECT_EQ(std::vector<std::string>{}, hidden()) << what;
        }
      }
    }
    EXPECT_TRUE(wentThrough) << t.Ext << ": no run went through";
  }
}

// The target's folder moved away while a run writes its rows, and a link to
// another folder holding a file of the target's name, or a new empty folder,
// put at its path: a CSV file, and an XLSX and an XLS workbook appended to.
// The run ends 2 and says so on stderr and in its log; the folder now at the
// path gets nothing, and the folder the run opened keeps the file and its
// older backup as they were, with no temporary file and no lock file left.
TEST_F(TargetKept, ARunWritesOnlyIntoTheFolderItOpened) {
  const std::string said = "was moved, removed or replaced while the file was being written, so it was not written.";
  for (const std::string ext : {"csv", "xlsx", "xls"})
    for (const bool link : {true, false}) {
      const std::string what = ext + (link ? ", a link at the path" : ", a new folder at the path");
      const std::string name = "out." + ext, swap = FDir + "/swap", moved = FDir + "/swap.old",
                        other = FDir + "/elsewhere";
      for (const std::string& folder : {swap, moved, other}) std::filesystem::remove_all(folder);
      const e2e::TTarget t{ext, ext == "csv" ? "" : ExcelKeys("data", "Append", false)};
      for (const std::string pad : {"before", "theirs"}) {
        const std::string into = pad == "before" ? "swap/" : "elsewhere/";
        std::filesystem::create_directories(FDir + "/" + into);
        const auto made = Run(
            {"session=" + Session("one.ulq", "", into + name, t.Keys, "select 1 as seq, '" + pad + "' as pad, 0 as w"),
             "logfile=one.log"});
        ASSERT_EQ(0, made.Code) << made.Output;
      }
      kxtest::WriteFile(swap + "/" + name + ".bak", "older backup");
      const std::string previous = kxtest::ReadFile(swap + "/" + name), theirs = kxtest::ReadFile(other + "/" + name);

      auto process = StartWaiting(t, *FConn, {}, 3000, "swap/" + name);
      std::filesystem::rename(swap, moved);
      if (link)
        std::filesystem::create_directory_symlink(other, swap);
      else
        std::filesystem::create_directory(swap);
      Release(*FConn);
      EXPECT_EQ(2, e2e::WaitKestrix(process)) << what;
      const std::string output = kxtest::ReadFile(process.Output);
      EXPECT_TRUE(Contains(output, "Kestrix: ") && Contains(output, "Its folder \"") && Contains(output, said))
          << what << output;
      EXPECT_TRUE(Contains(kxtest::ReadFile(FDir + "/" + StreamLog(t)), said)) << what;
      std::filesystem::remove(FDir + "/" + StreamLog(t));

      EXPECT_EQ(std::vector<std::string>{name}, kxtest::FolderEntries(other)) << what;
      EXPECT_TRUE(theirs == kxtest::ReadFile(other + "/" + name)) << what;
      if (!link) {
        EXPECT_EQ(std::vector<std::string>{}, kxtest::FolderEntries(swap)) << what;
      }
      EXPECT_EQ((std::vector<std::string>{name, name + ".bak"}), kxtest::FolderEntries(moved)) << what;
      EXPECT_TRUE(previous == kxtest::ReadFile(moved + "/" + name)) << what;
      EXPECT_EQ("older backup", kxtest::ReadFile(moved + "/" + name + ".bak")) << what;
    }
}

namespace {

// Another user's process that moves the folder `ud` (in `shared`, both
// theirs) away at the n-th event the folder tells (a name opened, made,
// renamed, removed or changed in kind: each step a run takes there) and puts
// a link to `to` at its path; it waits at most 20 s. Answers its process id
// once it watches.
pid_t SwapFolderAsUser(unsigned uid, const std::string& shared, const std::string& to, int n) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ready[0]);
    if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0) ::_exit(2);
    const int watch = ::inotify_init1(IN_CLOEXEC);
    const std::string ud = shared + "/ud";
    if (watch < 0 || ::inotify_add_watch(watch, ud.c_str(),
                                         IN_OPEN | IN_CREATE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE | IN_ATTRIB) < 0)
      ::_exit(3);
    char c = 'r';
    if (::write(ready[1], &c, 1) != 1) ::_exit(4);
    alignas(inotify_event) char buf[4096];
    for (int seen = 0; seen < n;) {
      pollfd p{watch, POLLIN, 0};
      if (::poll(&p, 1, 20000) <= 0) ::_exit(5);  // no such step
      const ssize_t got = ::read(watch, buf, sizeof buf);
      for (ssize_t at = 0; at < got && seen < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
        if (!(e->mask & IN_ISDIR)) ++seen;
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    if (::rename(ud.c_str(), (shared + "/ud_moved").c_str()) != 0 || ::symlink(to.c_str(), ud.c_str()) != 0) ::_exit(6);
    ::_exit(0);
  }
  ::close(ready[1]);
  char c = 0;
  const bool watching = ::read(ready[0], &c, 1) == 1;
  ::close(ready[0]);
  if (!watching) {
    ::waitpid(pid, nullptr, 0);
    return -1;
  }
  return pid;
}

// Every entry of a folder: its name, owner, mode and bytes (a link's text).
std::vector<std::string> Owned(const std::string& dir) {
  std::vector<std::string> all;
  for (const std::string& name : kxtest::FolderEntries(dir)) {
    const std::string path = dir + "/" + name;
    struct stat st {};
    ::lstat(path.c_str(), &st);
    std::string line = name + " " + std::to_string(st.st_uid) + " " + std::to_string(st.st_mode) + " ";
    line += S_ISLNK(st.st_mode) ? "-> " + std::filesystem::read_symlink(path).string() : kxtest::ReadFile(path);
    all.push_back(line);
  }
  return all;
}

}  // namespace

// Root's run into a folder of another user ("ud" in their "shared"), which
// that user moves away and replaces with a link to a folder of root's alone
// holding a root-only file of the target's name, at the n-th step the run
// takes in the folder (its check's, its lock's, its read's, its temporary
// file's, its backup's, its rename's), as inotify tells them to that user:
// CSV, JSON, SQL, XLSX and XLS, new and appended to. Root's file there is
// never read nor written, whatever the moment: the run fails saying its
// folder moved, its own folder as it was, or it had done its work there
// before the swap. Needs root to act as the other user.
TEST_F(TargetKept, AFolderAnotherUserSwapsAtAnyStepIsNeverFollowed) {
  constexpr unsigned kUser = 47331;
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  FConn->ExecSQL("create table r (id int, note varchar(40))");
  FConn->ExecSQL("insert into r select seq, concat('row ', seq) from seq_1_to_2000");
  std::string base = (std::filesystem::temp_directory_path() / "kestrix-swap-XXXXXX").string();
  ASSERT_NE(::mkdtemp(base.data()), nullptr);
  struct TRemove {
    std::string Path;
    ~TRemove() { std::filesystem::remove_all(Path); }
  } remove{base};
  ::chmod(base.c_str(), 0755);
  const std::string shared = base + "/shared", ud = shared + "/ud", moved = shared + "/ud_moved",
                    secret = base + "/secret/sub";
  const struct {
    const char* Ext;
    std::string Keys;
  } formats[] = {
      {"csv", ""},
      {"json", "DestType=Json\r\n"},
      {"sql", "DestType=Sql\r\nDestDBType=Mysql\r\nDestTable=r\r\nDestMode=Insert\r\n"},
      {"xlsx", ExcelKeys("data", "Append", false)},
      {"xls", ExcelKeys("data", "Append", false)},
  };
  for (const auto& f : formats)
    for (const bool previous : {true, false})
      for (int n = 1; n <= 30; ++n) {
        const std::string name = std::string("r.") + f.Ext, target = ud + "/" + name;
        const std::string what = std::string(f.Ext) + (previous ? " appended to" : " new") + ", swapped at step " +
                                 std::to_string(n);
        std::filesystem::remove_all(shared);
        std::filesystem::remove_all(base + "/secret");
        std::filesystem::create_directories(ud);
        std::filesystem::create_directories(secret);
        ::chmod((base + "/secret").c_str(), 0700);
        ::chown(shared.c_str(), kUser, kUser);
        ::chown(ud.c_str(), kUser, kUser);
        ::chmod(ud.c_str(), 0777);
        const auto made = Run(
            {"session=" + Session("one.ulq", "", secret + "/" + name, f.Keys, "select 0 as id, 'root only' as note"),
             "logfile=one.log"});
        ASSERT_EQ(0, made.Code) << made.Output;
        ::chmod((secret + "/" + name).c_str(), 0600);
        if (previous) {
          const auto earlier = Run(
              {"session=" + Session("one.ulq", "", target, f.Keys, "select 1 as id, 'before' as note"),
               "logfile=one.log"});
          ASSERT_EQ(0, earlier.Code) << earlier.Output;
        }
        const std::vector<std::string> theirs = Owned(secret), before = Owned(ud);
        const pid_t swapper = SwapFolderAsUser(kUser, shared, secret, n);
        ASSERT_GT(swapper, 0) << what;
        const auto run = Run(
            {"session=" + Session("r.ulq", "", target, f.Keys, "select id, note from r"), "logfile=r.log"});
        // The swap may come a moment after the step that called for it.
        int status = 0;
        if (!kxtest::WaitUntil([&] { return ::waitpid(swapper, &status, WNOHANG) == swapper; },
                               std::chrono::milliseconds(1000))) {
          ::kill(swapper, SIGKILL);
          ::waitpid(swapper, &status, 0);
        }
        const bool swapped = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        EXPECT_EQ(Owned(secret), theirs) << what << run.Output;
        if (!swapped) {
          // The run took fewer steps than n: all in its own folder.
          EXPECT_EQ(0, run.Code) << what << run.Output;
          break;
        }
        if (run.Code == 0) {
          // Done before the swap came, in its own folder.
          std::vector<std::string> expected = {name};
          if (previous) expected.push_back(name + ".bak");
          EXPECT_EQ(kxtest::FolderEntries(moved), expected) << what;
        } else {
          EXPECT_EQ(2, run.Code) << what << run.Output;
          EXPECT_TRUE(Contains(run.Output, FolderMovedText(target))) << what << run.Output;
          EXPECT_EQ(Owned(moved), before) << what;
        }
      }
}
