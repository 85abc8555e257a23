// A previous target stays byte for byte what it was (mode and older backup
// included) when a run fails in the middle, and when Kestrix is stopped
// (SIGTERM, SIGINT, SIGHUP, SIGQUIT) or killed (SIGKILL); no temporary file
// outlives the run (after SIGKILL: the next run into the target). A signal
// that Kestrix was started with ignored (nohup) stops nothing. A file that
// took the target's name while a run went on is kept as the backup; a target
// that cannot be replaced at the last step keeps the older backup.
#include <algorithm>

#include "tests/e2e/slow/TargetKeptSupport.h"

using e2e::kTargets;

namespace {
class TargetKept : public e2e::TTargetKept {};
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

// Two runs into a target that does not exist yet: the second starts and ends
// while the first one streams. The first run's file takes the target's name
// and the second's is kept as the backup, in every format (a new workbook
// too); both runs end well and neither output is lost.
TEST_F(TargetKept, AFileThatAppearedDuringTheRunIsKeptAsTheBackup) {
  for (const auto& t : kTargets) {
    const std::string target = FDir + "/out." + t.Ext;
    auto first = StartWaiting(t, *FConn);
    ASSERT_FALSE(kxtest::FileExists(target)) << t.Ext;
    const auto second = Run(
        {"session=" + Session("second.ulq", "", "out." + t.Ext, t.Keys, "select 7 as seq, 'second' as pad, 0 as w"),
         "logfile=second.log"});
    EXPECT_EQ(0, second.Code) << t.Ext << second.Output;
    const std::string secondOutput = kxtest::ReadFile(target);
    Release(*FConn);
    EXPECT_EQ(0, e2e::WaitKestrix(first)) << t.Ext << kxtest::ReadFile(first.Output);
    EXPECT_TRUE(secondOutput == kxtest::ReadFile(target + ".bak")) << t.Ext << ": the backup is not the second file";
    // The first run's rows, read back: the header and 5000 rows, the last one 5000.
    std::string rows;
    const std::string read =
        t.Ext == "csv" ? "/usr/bin/python3 -c 'import csv,sys; r=list(csv.reader(open(sys.argv[1]))); "
                         "print(len(r), r[-1][0])' "
                       : "/usr/bin/python3 -c 'import xlrd,sys; s=xlrd.open_workbook(sys.argv[1]).sheet_by_index(0); "
                         "print(s.nrows, int(s.cell_value(s.nrows - 1, 0)))' ";
    EXPECT_EQ(0, kxtest::RunCommand(read + e2e::ShellQuote(target) + " 2>&1", &rows)) << rows;
    EXPECT_EQ("5001 5000\n", rows) << t.Ext;
    EXPECT_TRUE(Temporaries().empty()) << t.Ext;
    std::filesystem::remove(target);
    std::filesystem::remove(target + ".bak");
  }
}

// A target made immutable while the run streams (needs root): the run fails at
// its last step naming the target, and the target, its mode and the older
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
    EXPECT_TRUE(ToldOnStderr(output, "Cannot create file \"out." + t.Ext + "\". Operation not permitted")) << output;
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
