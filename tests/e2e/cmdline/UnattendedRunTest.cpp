// Unattended runs of the Kestrix executable that a scheduler can trust: what
// the server executes for a run, rows never cut at a count, long values, and
// every failure told on stderr and in the log with its exit code.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <unistd.h>

#include "tests/e2e/cmdline/UnattendedRunSupport.h"

namespace {

class UnattendedRun : public e2e::TUnattendedRun {};

}  // namespace

TEST_F(UnattendedRun, AQueryRunsOnceAndATableOnceWithOneCountAndOneSample) {
  FConn->ExecSQL("create table t (id int, name varchar(20))");
  FConn->ExecSQL("insert into t select seq, concat('n', seq) from seq_1_to_25");
  const std::string since = kxtest::StartGeneralLog(*FConn);

  const std::string sql = "select id, name from " + Qualified("t") + " where id > 0 order by id";
  auto run = Run({"session=" + Session("q.ulq", "", "q.csv", "", sql), "logfile=q.log"});
  EXPECT_EQ(0, run.Code) << run.Output;
  EXPECT_EQ(26u, FileLines("q.csv").size());
  EXPECT_EQ(1u, kxtest::ExecutedStatements(*FConn, sql, since).size());

  run = Run({"session=" + Session("t.uld", "t", "t.csv"), "logfile=t.log"});
  EXPECT_EQ(0, run.Code) << run.Output;
  EXPECT_EQ(26u, FileLines("t.csv").size());
  auto statements = kxtest::ExecutedStatements(*FConn, Qualified("t"), since);
  std::erase(statements, sql);
  // The count runs beside the rows and is dropped when they end first.
  const std::string count = "select count(*) from " + Qualified("t");
  EXPECT_LE(std::erase(statements, count), 1u);
  std::sort(statements.begin(), statements.end());
  EXPECT_EQ(statements, (std::vector<std::string>{"select * from " + Qualified("t") + " limit 10",
                                                  "select `id`,`name` from " + Qualified("t")}));
}

// A count that says 0 (the view hides its rows from exactly that count) while
// the select gives 4 rows: the rows are read to their end all the same.
TEST_F(UnattendedRun, RowsAreReadToTheEndWhateverTheCountSaid) {
  FConn->ExecSQL("create table t4 (id int)");
  FConn->ExecSQL("insert into t4 values (1), (2), (3), (4)");
  const std::string count = "select count(*) from " + Qualified("v");
  FConn->ExecSQL("create view v as select id from t4 where (select count(*) from information_schema.processlist"
                 " where info = " + FConn->QuoteLiteral(count) + ") = 0");
  ASSERT_EQ("0", FConn->QueryFirstValue(count));
  ASSERT_EQ("4", FConn->QueryFirstValue("select count(*) from (select * from " + Qualified("v") + ") a"));
  const struct {
    std::string session;
    std::vector<std::string> ids;
  } cases[] = {
      {Session("v.uld", "v", "all.csv"), {"1", "2", "3", "4"}},
      {Session("w.uld", "v", "window.csv", "LoadRowsType=Part\r\nSkipRows=1\r\nLoadRows=10\r\n"), {"2", "3", "4"}},
      {Session("v.ulq", "", "query.csv", "", "select id from " + Qualified("v")), {"1", "2", "3", "4"}},
  };
  for (const auto& c : cases) {
    const auto run = Run({"session=" + c.session, "logfile=v.log"});
    EXPECT_EQ(0, run.Code) << c.session << run.Output;
    std::string file = kxtest::ReadFile(FDir + "/" + c.session);
    file = file.substr(file.find("DestFile=") + 9);
    file = file.substr(0, file.find("\r\n"));
    auto lines = FileLines(file);
    ASSERT_FALSE(lines.empty()) << c.session;
    lines.erase(lines.begin());
    EXPECT_EQ(c.ids, lines) << c.session;
  }
}

// Failures found before a row of the source is read: each ends with its
// message on stderr (one line) and in the log, its exit code, and nothing
// written; the source's table is never read.
TEST_F(UnattendedRun, FailuresBeforeTheFirstRowAreToldOnStderrAndInTheLog) {
  FConn->ExecSQL("create table t (id int)");
  FConn->ExecSQL("insert into t values (1), (2), (3)");
  kxtest::WriteFile(FDir + "/afile", "x");
  std::filesystem::create_directory(FDir + "/adir");
  const std::string since = kxtest::StartGeneralLog(*FConn);
  const std::string ok = Session("ok.uld", "t", "ok.csv");
  const struct {
    std::string session, logFile;
    int code;
    std::string message;
  } cases[] = {
      // The target.
      {Session("empty.uld", "t", ""), "run.log", 2, "No destination file is set: \"DestFile\" is empty."},
      {Session("notdir.uld", "t", "afile/out.csv"), "run.log", 2,
       "Cannot create file \"afile/out.csv\". Not a directory"},
      {Session("isdir.uld", "t", "adir"), "run.log", 2, "Cannot create file \"adir\". Is a directory"},
      // The log file is the target, however it is spelt.
      {Session("same.uld", "t", "same.csv"), "same.csv", 2,
       "Log File can not set to Destination Data File \"same.csv\"."},
      {Session("same2.uld", "t", "same2.csv"), "adir/../same2.csv", 2,
       "Log File can not set to Destination Data File \"same2.csv\"."},
      // Session values that nothing knows.
      {Session("koi.uld", "t", "koi.csv", "Encoding=KOI8-R\r\n"), "run.log", 2,
       "Unknown encoding \"KOI8-R\" in the key \"Encoding\": use one of \"ANSI\", \"UTF-8\", \"UTF-8 + BOM\", "
       "\"Unicode\", \"Unicode Big Endian\"."},
      {Session("pdf.uld", "t", "t.pdf", "DestType=Pdf\r\n"), "run.log", 2,
       "Unknown destination type \"Pdf\" in the key \"DestType\": use one of \"Csv\", \"Tsv\", \"Txt\", \"Excel\", "
       "\"Xml\", \"Json\", \"Html\", \"Sql\"."},
      // The log file itself: stderr alone can tell.
      {ok, "nowhere/run.log", 1, "Cannot open the log file \"nowhere/run.log\". No such file or directory"},
      {ok, "afile/run.log", 1, "Cannot open the log file \"afile/run.log\". Not a directory"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(FDir + "/run.log");
    const auto run = Run({"session=" + c.session, "logfile=" + c.logFile});
    EXPECT_EQ(c.code, run.Code) << c.session << run.Output;
    EXPECT_TRUE(ToldOnStderr(run.Output, c.message)) << c.session << "\n" << run.Output;
    if (c.code != 1) {
      EXPECT_TRUE(Contains(kxtest::ReadFile(FDir + "/" + c.logFile), c.message)) << c.session;
    }
  }
  // The log that was to be the target is still a log.
  EXPECT_TRUE(StartsStr("[", kxtest::ReadFile(FDir + "/same.csv")));
  EXPECT_FALSE(Contains(kxtest::ReadFile(FDir + "/same.csv"), "\"id\""));
  EXPECT_TRUE(kxtest::ExecutedStatements(*FConn, Qualified("t"), since).empty());
  for (const auto& entry : std::filesystem::recursive_directory_iterator(FDir)) {
    const std::string name = entry.path().filename().string();
    EXPECT_FALSE(EndsStr(".kxtmp", name) || name == "out.csv" || name == "koi.csv" || name == "t.pdf") << name;
  }

  // A refused logon without a log file: stderr tells, the password nowhere.
  auto logon = Logon();
  logon[3] = "mysql_password=not-the-Pw9";
  const auto run = e2e::RunKestrix(FDir, {"session=" + ok, logon[0], logon[1], logon[2], logon[3], logon[4]});
  EXPECT_EQ(1, run.Code) << run.Output;
  EXPECT_TRUE(Contains(run.Output, "Kestrix: Can not via cmd login database " + FSchema + ". Access denied for user"))
      << run.Output;
  EXPECT_FALSE(Contains(run.Output, "not-the-Pw9"));

  const auto help = e2e::RunKestrix(FDir, {"--help"});
  EXPECT_EQ(0, help.Code) << help.Output;
  EXPECT_TRUE(StartsStr("Usage: Kestrix session=<session file> logfile=<log file>", help.Output)) << help.Output;
}

// The password given on the command line is gone from the process list while
// the export runs (it waits on a lock this test holds).
TEST_F(UnattendedRun, ThePasswordIsNotInTheProcessList) {
  const std::string lock = FSchema + "_lock";
  ASSERT_EQ("1", FConn->QueryFirstValue("select get_lock(" + FConn->QuoteLiteral(lock) + ", 0)"));
  const std::string sql = "select get_lock(" + FConn->QuoteLiteral(lock) + ", 120) as l";
  std::vector<std::string> arguments = {"session=" + Session("ps.ulq", "", "ps.csv", "", sql), "logfile=ps.log"};
  for (const auto& a : Logon()) arguments.push_back(a);
  auto process = e2e::StartKestrix(FDir, arguments);
  const std::string waiting = "select count(*) from information_schema.processlist where info = " + FConn->QuoteLiteral(sql);
  for (int i = 0; i < 1200 && FConn->QueryFirstValue(waiting) == "0"; ++i) ::usleep(50'000);
  ASSERT_EQ("1", FConn->QueryFirstValue(waiting)) << kxtest::ReadFile(process.Output);
  std::string args;
  kxtest::RunCommand("ps -o args= -p " + std::to_string(process.Pid), &args);
  FConn->QueryFirstValue("select release_lock(" + FConn->QuoteLiteral(lock) + ")");
  EXPECT_EQ(0, e2e::WaitKestrix(process)) << kxtest::ReadFile(process.Output);
  EXPECT_TRUE(Contains(args, "mysql_password=" + std::string(FServer.password.size(), 'x'))) << args;
  EXPECT_FALSE(Contains(args, FServer.password)) << args;
  EXPECT_TRUE(Contains(args, "mysql_username=" + FServer.user)) << args;
}
