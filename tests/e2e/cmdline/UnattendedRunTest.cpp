// Unattended runs of the Kestrix executable that a scheduler can trust: what
// the server executes for a run, rows never cut at a count, long values, and
// every failure told on stderr and in the log with its exit code.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "foundation/UMruList.h"
#include "platform/registry/Registry.h"
#include "tests/e2e/cmdline/UnattendedRunSupport.h"

namespace {

class UnattendedRun : public e2e::TUnattendedRun {};

}  // namespace

TEST_F(UnattendedRun, AQueryRunsOnceAndATableOnceWithoutCountOrSample) {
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
  EXPECT_EQ(statements, (std::vector<std::string>{"select * from " + Qualified("t")}));
}

// A session of several tables, one file each: every table is read by one
// select of all its columns and one sample of 10 rows as the session turns
// its source to the table, never by a second select of all its rows.
TEST_F(UnattendedRun, EachTableOfASetIsReadOnceWithAtMostATenRowSample) {
  for (const char* table : {"ta", "tb", "tc"}) {
    FConn->ExecSQL(std::string("create table ") + table + " (id int)");
    FConn->ExecSQL(std::string("insert into ") + table + " select seq from seq_1_to_25");
  }
  kxtest::WriteFile(FDir + "/set.uld",
                    "[Unload]\r\nConvertType=TableSetToSelectFileSet\r\nSourceType=TableSet\r\n"
                    "DestType=CsvSet\r\nSourceSchema=" +
                        FSchema +
                        "\r\nSelectedItems=ta,tb,tc\r\nDestFolder=out\r\nFileType=csv\r\n"
                        "Encoding=UTF-8\r\nDestDelimiter=,\r\nDestHeader=-1\r\n");
  const std::string since = kxtest::StartGeneralLog(*FConn);
  const auto run = Run({"session=set.uld", "logfile=set.log"});
  EXPECT_EQ(0, run.Code) << run.Output;
  for (const char* table : {"ta", "tb", "tc"}) {
    EXPECT_EQ(26u, FileLines(std::string("out/") + table + ".csv").size()) << table;
    auto statements = kxtest::ExecutedStatements(*FConn, Qualified(table), since);
    std::erase_if(statements, [](const std::string& s) { return !StartsStr("select *", s); });
    EXPECT_EQ(statements, (std::vector<std::string>{"select * from " + Qualified(table) + " limit 10",
                                                    "select * from " + Qualified(table)}))
        << table;
  }
}

// Everything one unattended export asks of the server, connection by
// connection: the logon's connection answers the metadata (and a count that a
// step needs), a second one streams the rows. Nothing of what only the windows
// show is fetched: no table list, no preview, no progress count, no reconnect.
TEST_F(UnattendedRun, AnExportTakesTwoConnectionsAndOnlyTheStatementsItNeeds) {
  FConn->ExecSQL("create table t (id int, name varchar(20))");
  FConn->ExecSQL("insert into t values (1, 'a'), (2, 'b'), (3, 'c')");
  const std::string table = Qualified("t");
  const std::string init = "SET SESSION net_write_timeout=3600";
  const std::string columns = "SELECT COLUMN_NAME, COLUMN_TYPE FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA='" +
                              FSchema + "' and TABLE_NAME ='t' ORDER BY ORDINAL_POSITION";
  using TStatements = std::vector<std::string>;
  const struct {
    std::string session;
    TStatements metadata, rows;
    size_t lines;
  } cases[] = {
      {Session("csv.uld", "t", "t.csv"), {init, columns}, {init, "select * from " + table}, 4},
      {Session("sql.uld", "t", "t.sql", "DestType=Sql\r\nDestDBType=Mysql\r\nDestTable=t\r\nDestMode=Insert\r\n"),
       {init, columns},
       // The script states its TIMESTAMPs in UTC: the rows of a base table
       // (no view, whose definition runs in the user's zone, and no
       // generated column) are read so.
       {init,
        "SELECT CONCAT(t.TABLE_TYPE, ':', (SELECT COUNT(*) FROM information_schema.COLUMNS c WHERE c.TABLE_SCHEMA = '" +
            FSchema +
            "' AND c.TABLE_NAME = 't' AND (c.EXTRA LIKE '%GENERATED%' OR c.EXTRA IN ('VIRTUAL', 'PERSISTENT', "
            "'STORED')))) FROM information_schema.TABLES t WHERE t.TABLE_SCHEMA = '" +
            FSchema + "' AND t.TABLE_NAME = 't'",
        "SET time_zone = '+00:00'", "select * from " + table},
       13},  // three statements of two lines; the character set, SQL mode and time zone: four lines before, three after
      // Chosen columns need the table's columns first (a sample), and a window
      // of rows needs the count.
      {Session("part.uld", "t", "part.csv",
               "SelectedColumnNames=name|id\r\nLoadRowsType=Part\r\nSkipRows=1\r\nLoadRows=10\r\n"),
       {init, columns, "select count(*) from " + table},
       {init, "select * from " + table + " limit 10", "select `name`,`id` from " + table},
       3},
  };
  for (const auto& c : cases) {
    const std::string since = kxtest::StartGeneralLog(*FConn);
    const auto run = Run({"session=" + c.session, "logfile=run.log"});
    EXPECT_EQ(0, run.Code) << c.session << run.Output;
    std::string file = kxtest::ReadFile(FDir + "/" + c.session);
    file = file.substr(file.find("DestFile=") + 9);
    EXPECT_EQ(c.lines, FileLines(file.substr(0, file.find("\r\n"))).size()) << c.session;
    // The run's connections are those that logged on to this test's schema
    // since the start; each one's statements in the order it sent them.
    TUniQuery q(FConn.get());
    q.SQL = "SELECT thread_id, command_type, argument FROM mysql.general_log WHERE event_time >= " +
            FConn->QuoteLiteral(since) +
            " AND thread_id IN (SELECT thread_id FROM mysql.general_log WHERE command_type = 'Connect' AND"
            " INSTR(argument, " +
            FConn->QuoteLiteral(" on " + FSchema + " using ") +
            ") > 0 AND event_time >= " + FConn->QuoteLiteral(since) + ") ORDER BY event_time";
    q.Open();
    std::vector<std::string> threads;
    std::map<std::string, TStatements> byThread;
    for (; !q.Eof(); q.Next()) {
      const std::string thread = q.Fields(0).AsString(), kind = q.Fields(1).AsString();
      if (kind == "Connect") threads.push_back(thread);
      if (kind == "Query") byThread[thread].push_back(q.Fields(2).AsString());
    }
    ASSERT_EQ(2u, threads.size()) << c.session;
    // The logon connects first.
    EXPECT_EQ(c.metadata, byThread[threads[0]]) << c.session;
    EXPECT_EQ(c.rows, byThread[threads[1]]) << c.session;
  }
}

// A count that says 0 (the view hides its rows from exactly that count) while
// the select gives 4 rows: the rows are read to their end all the same.
TEST_F(UnattendedRun, RowsAreReadToTheEndWhateverTheCountSaid) {
  FConn->ExecSQL("create table t4 (id int)");
  FConn->ExecSQL("insert into t4 values (1), (2), (3), (4)");
  const std::string count = "select count(*) from " + Qualified("v");
  FConn->ExecSQL(
      "create view v as select id from t4 where (select count(*) from information_schema.processlist"
      " where info = " +
      FConn->QuoteLiteral(count) + ") = 0");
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
  // Tables to Excel files of a type the page does not offer.
  kxtest::WriteFile(FDir + "/xlset.ula",
                    "[Unload]\r\nConvertType=TableSetToSelectFileSet\r\nSourceType=TableSet\r\n"
                    "DestType=ExcelSet\r\nSourceSchema=" +
                        FSchema + "\r\nSelectedItems=t\r\nDestFolder=.\r\nFileType=xlsx\r\n");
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
      // The log file is the target, however it is spelt: refused before the
      // log is opened, so stderr alone tells.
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
      {"xlset.ula", "run.log", 2,
       "Unknown file type \"xlsx\" in the key \"FileType\": use one of \"Xls (Excel)\", \"Xlsx (Excel 2007)\"."},
      // The log file itself: stderr alone can tell.
      {ok, "nowhere/run.log", 1, "Cannot open the log file \"nowhere/run.log\". No such file or directory"},
      {ok, "afile/run.log", 1, "Cannot open the log file \"afile/run.log\". Not a directory"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(FDir + "/run.log");
    const auto run = Run({"session=" + c.session, "logfile=" + c.logFile});
    EXPECT_EQ(c.code, run.Code) << c.session << run.Output;
    EXPECT_TRUE(ToldOnStderr(run.Output, c.message)) << c.session << "\n" << run.Output;
    if (c.code != 1 && !EndsStr(".csv", c.logFile)) {
      EXPECT_TRUE(Contains(kxtest::ReadFile(FDir + "/" + c.logFile), c.message)) << c.session;
    }
  }
  // The log that was to be the target was never opened.
  EXPECT_FALSE(kxtest::FileExists(FDir + "/same.csv"));
  EXPECT_FALSE(kxtest::FileExists(FDir + "/same2.csv"));
  EXPECT_TRUE(kxtest::ExecutedStatements(*FConn, Qualified("t"), since).empty());
  for (const auto& entry : std::filesystem::recursive_directory_iterator(FDir)) {
    const std::string name = entry.path().filename().string();
    EXPECT_FALSE(EndsStr(".kxtmp", name) || name == "out.csv" || name == "koi.csv" || name == "t.pdf" ||
                 StartsStr("t.xls", name))
        << name;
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

// Failures once the run has begun: each is one line on stderr, and its
// message stands once in the log.
TEST_F(UnattendedRun, EveryFailureIsToldOnceOnStderrAndOnceInTheLog) {
  FConn->ExecSQL("create table t (id int)");
  FConn->ExecSQL("insert into t values (1), (2), (3)");
  // Its header and one row fill the sheet at two records a sheet; the rows
  // that follow would go on to a chart sheet.
  MakeChartWorkbook("roll.xlsx", "data", "data_2");
  // A workbook whose chart the package names but lacks.
  MakeChartWorkbook("broken.xlsx", "data", "chart");
  std::string output;
  ASSERT_EQ(0, kxtest::RunCommand("cd '" + FDir +
                                      "' && /usr/bin/python3 -c \"import zipfile; z = zipfile.ZipFile('broken.xlsx'); "
                                      "e = [(i, z.read(i)) for i in z.infolist() if i.filename != "
                                      "'xl/charts/chart1.xml']; z.close(); o = zipfile.ZipFile('broken.xlsx', 'w'); "
                                      "[o.writestr(i, d) for i, d in e]; o.close()\" 2>&1",
                                  &output))
      << output;
  // A workbook whose file ends before its zip directory, as a copy cut short.
  MakeChartWorkbook("cut.xlsx", "data", "chart");
  ASSERT_EQ(0, kxtest::RunCommand("cd '" + FDir +
                                      "' && /usr/bin/python3 -c \"import os; f = open('cut.xlsx', 'r+b'); "
                                      "f.truncate(os.path.getsize('cut.xlsx') * 2 // 3)\" 2>&1",
                                  &output))
      << output;
  std::string columns;
  for (int i = 0; i < 300; ++i) columns += (i ? ", " : "") + std::to_string(i) + " as c" + std::to_string(i);
  const struct {
    std::string session, fragment;
  } cases[] = {
      {Session("csv.ulq", "", "q.csv", "", "select * from nothing_here"), "nothing_here' doesn't exist"},
      {Session(
           "sql.ulq", "", "q.sql", "DestType=Sql\r\nDestDBType=Mysql\r\nDestTable=t\r\nDestMode=Insert\r\n",
           "select id, (select id from " + Qualified("t") + " where id > x.id) as next from " + Qualified("t") + " x"),
       "Subquery returns more than 1 row"},
      {Session("xls.ulq", "", "wide.xls", "DestType=Excel\r\nSheetName=data\r\n", "select " + columns), "column count"},
      {Session("roll.uld", "t", "roll.xlsx",
               "DestType=Excel\r\nSheetName=data\r\nSaveType=Replace\r\nRecordLimit=2\r\n"),
       "The sheet \"data_2\" of \"roll.xlsx\" is a chart sheet"},
      {Session("broken.uld", "t", "broken.xlsx", "DestType=Excel\r\nSheetName=data\r\n"),
       "The part \"xl/charts/chart1.xml\" that \"xl/drawings/drawing1.xml\" refers to is missing"},
      {Session("cut.uld", "t", "cut.xlsx", "DestType=Excel\r\nSheetName=data\r\n"),
       "Can not read \"cut.xlsx\": The file is damaged or cut short (its zip directory is missing)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.session);
    std::filesystem::remove(FDir + "/run.log");
    const auto run = Run({"session=" + c.session, "logfile=run.log"});
    EXPECT_EQ(2, run.Code) << run.Output;
    const std::string prefix = "Kestrix: In GridDataConverter.Execute, ";
    ASSERT_TRUE(StartsStr(prefix, run.Output)) << run.Output;
    ASSERT_EQ(1, std::count(run.Output.begin(), run.Output.end(), '\n')) << run.Output;
    const std::string message = run.Output.substr(prefix.size(), run.Output.size() - prefix.size() - 1);
    EXPECT_TRUE(Contains(message, c.fragment)) << message;
    const std::string log = kxtest::ReadFile(FDir + "/run.log");
    size_t count = 0;
    for (size_t at = log.find(message); at != std::string::npos; at = log.find(message, at + 1)) ++count;
    EXPECT_EQ(1u, count) << log;
  }
}

// The password given on the command line is gone from the process list while
// the export runs (it waits on a lock this test holds), and so is its length.
TEST_F(UnattendedRun, ThePasswordIsNotInTheProcessList) {
  const std::string lock = FSchema + "_lock";
  ASSERT_EQ("1", FConn->QueryFirstValue("select get_lock(" + FConn->QuoteLiteral(lock) + ", 0)"));
  const std::string sql = "select get_lock(" + FConn->QuoteLiteral(lock) + ", 120) as l";
  std::vector<std::string> arguments = {"session=" + Session("ps.ulq", "", "ps.csv", "", sql), "logfile=ps.log"};
  for (const auto& a : Logon()) arguments.push_back(a);
  auto process = e2e::StartKestrix(FDir, arguments);
  const std::string waiting = "select count(*) from information_schema.processlist where info = " +
                              FConn->QuoteLiteral(sql);
  for (int i = 0; i < 1200 && FConn->QueryFirstValue(waiting) == "0"; ++i) ::usleep(50'000);
  ASSERT_EQ("1", FConn->QueryFirstValue(waiting)) << kxtest::ReadFile(process.Output);
  std::string args;
  kxtest::RunCommand("ps -o args= -p " + std::to_string(process.Pid), &args);
  FConn->QueryFirstValue("select release_lock(" + FConn->QuoteLiteral(lock) + ")");
  EXPECT_EQ(0, e2e::WaitKestrix(process)) << kxtest::ReadFile(process.Output);
  // One "*" whatever the password's length, the next argument right after it.
  EXPECT_TRUE(Contains(args, "mysql_password=* mysql_database=")) << args;
  EXPECT_FALSE(Contains(args, FServer.password)) << args;
  EXPECT_TRUE(Contains(args, "mysql_username=" + FServer.user)) << args;
}

// Similar tables into one file write their one target together. A table that
// does not exist refuses the run before a row of any table is read; a table
// whose rows fail on the way (a view over a function that signals at its
// second row) fails the file. Either way the target and its backup stay byte
// for byte as they were, also after a second failing run (which would
// otherwise have replaced the backup too), and stderr and the log name the
// table.
TEST_F(UnattendedRun, AOneFileSetWithAFailingTableKeepsTheTargetAndItsBackup) {
  FConn->ExecSQL("create table small (id int, name varchar(20))");
  FConn->ExecSQL("insert into small select seq, concat('n', seq) from seq_1_to_5");
  FConn->ExecSQL(
      "create function upto1(x int) returns int deterministic begin if x >= 2 then signal sqlstate '45000' set "
      "message_text = 'no row after the first'; end if; return x; end");
  FConn->ExecSQL("create table counter (id int)");
  FConn->ExecSQL("insert into counter select seq from seq_1_to_5");
  FConn->ExecSQL("create view failing as select upto1(id) as id, concat('v', id) as name from counter");
  // Past the ten rows of the sample, among the rows being written.
  FConn->ExecSQL(
      "create function upto11(x int) returns int deterministic begin if x >= 12 then signal sqlstate '45000' set "
      "message_text = 'no row after the eleventh'; end if; return x; end");
  FConn->ExecSQL("create view late as select upto11(seq) as id, concat('l', seq) as name from seq_1_to_30");
  const auto session = [&](const std::string& file, const std::string& items, const std::string& target,
                           const std::string& keys) {
    kxtest::WriteFile(FDir + "/" + file,
                      "[Unload]\r\nConvertType=TableSetToSelectFile\r\nSourceType=TableSet\r\n"
                      "SourceSchema=" +
                          FSchema + "\r\nSelectedItems=" + items + "\r\nDestFile=" + target +
                          "\r\nEncoding=UTF-8\r\nDestDelimiter=,\r\nDestHeader=-1\r\n" + keys);
    return file;
  };
  const auto failed = [](const std::string& table) {
    return "The table \"" + table +
           "\" failed, so the one file of the tables was not written: the target was left "
           "as it was.";
  };
  const struct {
    std::string ext, keys;
  } formats[] = {{"csv", "DestType=Csv\r\n"}, {"xlsx", "DestType=Excel\r\nSheetName=S\r\n"}};
  for (const auto& format : formats) {
    const std::string target = "t." + format.ext;
    // Two good runs: the target and its backup.
    for (int i = 0; i < 2; ++i) {
      const auto run = Run({"session=" + session("good.uls", "small", target, format.keys), "logfile=good.log"});
      ASSERT_EQ(0, run.Code) << target << run.Output;
      FConn->ExecSQL("insert into small values (" + std::to_string(10 + i) + ", 'more')");
    }
    const std::string before = kxtest::ReadFile(FDir + "/" + target);
    const std::string backup = kxtest::ReadFile(FDir + "/" + target + ".bak");
    ASSERT_NE(before, backup);
    const struct {
      std::string items, message;
    } cases[] = {
        {"small,nosuch", "In ConvertSession.BeginRun, Table '" + FSchema + ".nosuch' doesn't exist"},
        {"small,failing", failed("failing")},
        {"failing,small", failed("failing")},
        {"small,late", failed("late")},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(target + " " + c.items);
      for (int again = 0; again < 2; ++again) {
        std::filesystem::remove(FDir + "/bad.log");
        const std::string since = kxtest::StartGeneralLog(*FConn);
        const auto run = Run({"session=" + session("bad.uls", c.items, target, format.keys), "logfile=bad.log"});
        EXPECT_EQ(2, run.Code) << run.Output;
        EXPECT_TRUE(ToldOnStderr(run.Output, c.message)) << run.Output;
        const std::string logged = StartsStr("In ", c.message) ? c.message.substr(c.message.find(", ") + 2) : c.message;
        EXPECT_TRUE(Contains(kxtest::ReadFile(FDir + "/bad.log"), logged));
        EXPECT_EQ(before, kxtest::ReadFile(FDir + "/" + target));
        EXPECT_EQ(backup, kxtest::ReadFile(FDir + "/" + target + ".bak"));
        // Beside a missing table, and after the failing one, "small" was
        // looked for, not read.
        if (!StartsStr("small,", c.items) || c.items == "small,nosuch") {
          for (const std::string& statement : kxtest::ExecutedStatements(*FConn, Qualified("small"), since))
            EXPECT_TRUE(EndsStr(" where 1=0", statement)) << statement;
        }
      }
    }
    for (const auto& entry : std::filesystem::directory_iterator(FDir))
      EXPECT_FALSE(EndsStr(".kxtmp", entry.path().filename().string())) << entry.path();
  }
}

// A parameter written with blanks or a tab before its "=" is the parameter of
// that name, as the check of the names takes it: the log is written where it
// says, and the port is the one it gives (the sandbox's, and a free loopback
// port that refuses the logon).
TEST_F(UnattendedRun, ParametersWithBlanksBeforeTheirEqualsSignAreTakenAsWritten) {
  FConn->ExecSQL("create table t (id int)");
  FConn->ExecSQL("insert into t values (1), (2)");
  const std::string session = "session=" + Session("t.uld", "t", "t.csv");
  // A loopback port that nothing listens on.
  int freePort = 0;
  {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(0, ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address));
    ASSERT_EQ(0, ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size));
    freePort = ntohs(address.sin_port);
    ::close(fd);
  }
  auto logon = Logon();
  const std::string port = logon[1].substr(logon[1].find('=') + 1);
  const struct {
    std::string log, logName, port;
    int code;
  } cases[] = {
      {"logfile =blank.log", "blank.log", "mysql_port =" + port, 0},
      {"logfile\t=tab.log", "tab.log", "mysql_port\t=" + port, 0},
      {" logfile  = lead.log", "lead.log", "  MYSQL_PORT \t= " + port, 0},
      {"logfile =free.log", "free.log", "mysql_port =" + std::to_string(freePort), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.log + " " + c.port);
    std::filesystem::remove(FDir + "/t.csv");
    logon[1] = c.port;
    std::vector<std::string> arguments = {session, c.log};
    arguments.insert(arguments.end(), logon.begin(), logon.end());
    const auto run = e2e::RunKestrix(FDir, arguments);
    EXPECT_EQ(c.code, run.Code) << run.Output;
    const std::string log = kxtest::ReadFile(FDir + "/" + c.logName);
    if (c.code == 0) {
      EXPECT_TRUE(Contains(log, "End Convert")) << log;
      EXPECT_EQ(3u, FileLines("t.csv").size());
    } else {
      EXPECT_TRUE(Contains(log, "Can not via cmd login database " + FSchema)) << log;
      EXPECT_FALSE(kxtest::FileExists(FDir + "/t.csv"));
    }
  }
}

// Each logon parameter of the command line takes the place of the session's
// value of its key, whether the session holds a "SourceDB" section or not,
// and every other key stays the session's; a port that is no port is
// refused before anything connects. The server's general log tells which
// account logged on.
TEST_F(UnattendedRun, EachLogonParameterTakesThePlaceOfTheSessionsValue) {
  FConn->ExecSQL("create table t (id int)");
  FConn->ExecSQL("insert into t values (1)");
  const std::string suffix = std::to_string(::getpid());
  const std::string own = "kx_own_" + suffix, other = "kx_other_" + suffix;
  for (const std::string& user : {own, other})
    for (const char* host : {"%", "localhost", "127.0.0.1"}) {
      FConn->ExecSQL("drop user if exists '" + user + "'@'" + host + "'");
      FConn->ExecSQL("create user '" + user + "'@'" + host + "' identified by 'pw_" + user + "'");
      FConn->ExecSQL("grant all on `" + FSchema + "`.* to '" + user + "'@'" + host + "'");
    }
  struct TDrop {
    TUniConnection* Conn;
    std::vector<std::string> Users;
    ~TDrop() {
      for (const std::string& user : Users)
        for (const char* host : {"%", "localhost", "127.0.0.1"})
          Conn->ExecSQL("drop user if exists '" + user + "'@'" + host + "'");
    }
  } drop{FConn.get(), {own, other}};
  const std::string port = std::to_string(FServer.port);
  const std::string plain = Session("plain.uld", "t", "plain.csv");
  const std::string logon = Session("logon.uld", "t", "logon.csv",
                                    "[SourceDB]\r\nDBType=Mysql\r\nServer=" + FServer.host + "\r\nPort=" + port +
                                        "\r\nUsername=" + own + "\r\nPassword=pw_" + own +
                                        "\r\nPasswordEncrypted=0\r\nSavePassword=1\r\nDatabase=" + FSchema +
                                        "\r\nUseSSH=0\r\n");
  const std::vector<std::string> all = {"mysql_server=" + FServer.host, "mysql_port=" + port, "mysql_username=" + other,
                                        "mysql_password=pw_" + other, "mysql_database=" + FSchema};
  const struct {
    std::string session;
    std::vector<std::string> params;
    int code;
    std::string account;  // who logged on; empty: no one
  } cases[] = {
      {logon, {}, 0, own},
      {logon, {"mysql_username=" + other, "mysql_password=pw_" + other}, 0, other},
      {logon, all, 0, other},
      {logon, {"mysql_username=" + other}, 1, ""},  // the session's password is not the other's
      {logon, {"mysql_password=WRONG"}, 1, ""},
      {logon, {"mysql_port=abc"}, 2, ""},
      {logon, {"mysql_port=0"}, 2, ""},
      {logon, {"mysql_port=65536"}, 2, ""},
      {plain, all, 0, other},
      {plain, {"mysql_port=abc", "mysql_server=" + FServer.host}, 2, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.session + " " + ::testing::PrintToString(c.params));
    const std::string since = kxtest::StartGeneralLog(*FConn);
    std::vector<std::string> arguments = {"session=" + c.session, "logfile=run.log"};
    arguments.insert(arguments.end(), c.params.begin(), c.params.end());
    const auto run = Run(arguments, false);
    EXPECT_EQ(c.code, run.Code) << run.Output;
    if (c.code == 2) {
      EXPECT_TRUE(Contains(run.Output, "\" is not a port number")) << run.Output;
    }
    TUniQuery q(FConn.get());
    q.SQL =
        "SELECT argument FROM mysql.general_log WHERE command_type = 'Connect' AND event_time >= " +
        FConn->QuoteLiteral(since) + " AND argument LIKE " + FConn->QuoteLiteral("kx\\_%\\_" + suffix + "@%") +
        // A logon refused leaves its Connect line too: only those that went on to send statements count.
        " AND thread_id IN (SELECT thread_id FROM mysql.general_log WHERE command_type = 'Query' AND event_time >= " +
        FConn->QuoteLiteral(since) + ")";
    q.Open();
    std::vector<std::string> accounts;
    for (; !q.Eof(); q.Next()) {
      const std::string argument = q.Fields(0).AsString();
      accounts.push_back(argument.substr(0, argument.find('@')));
    }
    if (c.account.empty()) {
      EXPECT_TRUE(accounts.empty()) << ::testing::PrintToString(accounts);
    } else {
      ASSERT_FALSE(accounts.empty());
      EXPECT_EQ(std::count(accounts.begin(), accounts.end(), c.account), static_cast<long>(accounts.size()))
          << ::testing::PrintToString(accounts);
    }
  }
}

// Sixteen runs at once, of a table session and of a query session (eight of
// each), three rounds, into a new settings store and one that is there: each
// keeps its session in its kind's recent list.
TEST_F(UnattendedRun, RunsAtOnceEachKeepTheirRecentSession) {
  FConn->ExecSQL("create table t (id int)");
  FConn->ExecSQL("insert into t values (1)");
  for (int round = 0; round < 3; ++round) {
    if (round == 0) std::filesystem::remove(TRegistry::StoreFileName());
    std::vector<e2e::TProcess> runs;
    std::map<std::string, std::vector<std::string>> expected;
    for (int i = 0; i < 16; ++i) {
      const bool table = i % 2 == 0;
      const std::string name = "r" + std::to_string(round) + "_" + std::to_string(i) + (table ? ".uld" : ".ulq");
      Session(name, table ? "t" : "", name + ".csv", "", table ? "" : "select id from t");
      expected[table ? "TableSessions" : "QuerySessions"].push_back(FDir + "/" + name);
      std::vector<std::string> arguments = {"session=" + name};
      for (const auto& a : Logon()) arguments.push_back(a);
      runs.push_back(e2e::StartKestrix(FDir, arguments));
    }
    for (auto& run : runs) EXPECT_EQ(0, e2e::WaitKestrix(run)) << kxtest::ReadFile(run.Output);
    for (auto& [kind, sessions] : expected) {
      TMruList list;
      list.SetSubKey("Software\\Quorvell\\Kestrix\\" + kind);
      std::vector<std::string> items = list.GetItems();
      items.resize(std::min<std::size_t>(items.size(), sessions.size()));
      std::sort(items.begin(), items.end());
      std::sort(sessions.begin(), sessions.end());
      EXPECT_EQ(items, sessions) << "round " << round << ", " << kind;
    }
  }
}
