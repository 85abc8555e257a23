// What a run makes of what it is given: a query session sends its text as one
// statement, once; a table is the table its name names, whatever characters
// the name holds; a number in a session that is not one (or out of its range)
// and an empty delimiter fail the run before the target is touched; a session
// or workspace that is empty, garbage, cut short or no regular file is told
// as such; names are shown, never written raw, and long ones are cut.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "tests/e2e/cmdline/UnattendedRunSupport.h"

namespace {

namespace fs = std::filesystem;

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class SessionChecks : public e2e::TUnattendedRun {
protected:
  e2e::TRun RunBounded(std::vector<std::string> arguments) const {
    for (const auto& a : Logon()) arguments.push_back(a);
    return e2e::RunKestrix(FDir, arguments, "timeout 60 ");
  }
};

}  // namespace

// The server's general log shows what a query session sends: nothing of a
// text of two statements, and a statement that returns no rows once, with
// nothing after it.
TEST_F(SessionChecks, AQuerySessionSendsItsTextAsOneStatementOnce) {
  FConn->ExecSQL("create table victim (id int)");
  FConn->ExecSQL("insert into victim values (1)");
  const std::string victim = Qualified("victim");
  const struct {
    std::string sql, message;
    size_t sent;
  } cases[] = {
      {"select 1; drop table " + victim,
       "The SQL text holds 2 statements: the rows of one statement are exported, so "
       "none was run.",
       0},
      {"select id from " + victim + "; insert into " + victim + " values (98)", "The SQL text holds 2 statements", 0},
      {"insert into " + victim + " values (99)", "The SQL statement does not return rows", 1},
  };
  for (const auto& c : cases) {
    const std::string since = kxtest::StartGeneralLog(*FConn);
    const auto run = Run({"session=" + Session("q.ulq", "", "q.csv", "", c.sql), "logfile=q.log"});
    EXPECT_EQ(2, run.Code) << c.sql << run.Output;
    EXPECT_NE(run.Output.find(c.message), std::string::npos) << c.sql << run.Output;
    const auto sent = kxtest::ExecutedStatements(*FConn, victim, since);
    EXPECT_EQ(c.sent, sent.size()) << c.sql;
    if (c.sent == 1) {
      EXPECT_EQ(c.sql, sent[0]);
      // Nothing of the run's connections follows the statement.
      const std::string after =
          "SELECT count(*) FROM mysql.general_log WHERE command_type = 'Query' AND event_time >= " +
          FConn->QuoteLiteral(since) +
          " AND event_time > (SELECT max(event_time) FROM mysql.general_log WHERE argument = " +
          FConn->QuoteLiteral(c.sql) +
          ") AND thread_id IN (SELECT thread_id FROM mysql.general_log WHERE command_type = 'Connect' AND "
          "INSTR(argument, " +
          FConn->QuoteLiteral(" on " + FSchema + " using ") + ") > 0 AND event_time >= " + FConn->QuoteLiteral(since) +
          ")";
      EXPECT_EQ("0", FConn->QueryFirstValue(after)) << c.sql;
    }
    EXPECT_FALSE(kxtest::FileExists(FDir + "/q.csv")) << c.sql;
  }
  // The table is there, and the insert ran once.
  EXPECT_EQ("1,0,1",
            FConn->QueryFirstValue("select concat(sum(id = 1), ',', sum(id = 98), ',', sum(id = 99)) from " + victim));
}

// A query session refused for what it selects, names or is, or for its
// target, with a statement that writes: every refusal comes before the
// statement is sent. Its columns are the server's description of the
// prepared statement, which is never run; a statement the server describes
// only by running it (DELETE ... RETURNING, a CALL) is not run to check a
// selection or "Fields" either. The general log shows no execution of it, and
// the row is still there.
TEST_F(SessionChecks, ARefusedQuerySessionSendsNothingThatRuns) {
  FConn->ExecSQL("create table victims (id int primary key, tag varchar(10))");
  FConn->ExecSQL("insert into victims values (20, 'a'), (21, 'b')");
  FConn->ExecSQL(
      "create function zap_victims() returns int modifies sql data begin delete from victims where id = 21; "
      "return 1; end");
  FConn->ExecSQL("create procedure cut_victims() begin delete from victims where id = 21; select 1 as one; end");
  const std::string returning = "DELETE FROM victims WHERE id = 21 RETURNING id, tag";
  const std::string writes = "SELECT zap_victims() AS z, 'victims' AS tag";
  const std::string call = "CALL cut_victims()";
  const std::string result = ", which the query's result does not have (it has 2 columns).";
  auto unknown = [](const std::string& key) {
    const bool fields = key == "Fields";
    return "The session's \"" + key + "\" " + (fields ? "names the destination columns of" : "selects columns of") +
           " the query's result, which the server can not tell before the statement runs (a CALL, or a DELETE ... "
           "RETURNING, say): the " +
           (fields ? "names" : "selection") + " can not be checked, so the statement is not run. Without the key " +
           (fields ? "each column keeps its own name." : "every column it returns is exported.");
  };
  const struct {
    std::string sql, keys, message;
  } cases[] = {
      {returning, "SelectedColumnNames=nosuch\r\n", unknown("SelectedColumnNames")},
      {returning, "Columns=3\r\n", unknown("Columns")},
      {returning, "SelectedColumnNames=tag\r\n", unknown("SelectedColumnNames")},
      {returning, "Columns=1\r\nSelectedColumnNames=id\r\n", unknown("SelectedColumnNames")},
      {returning, "Fields=id###NULL|tag###NULL\r\n", unknown("Fields")},
      {call, "Columns=1\r\n", unknown("Columns")},
      {writes, "SelectedColumnNames=nosuch\r\n",
       "The session's \"SelectedColumnNames\" names the column \"nosuch\"" + result},
      {writes, "SelectedColumnNames=z|nosuch\r\n",
       "The session's \"SelectedColumnNames\" names the column \"nosuch\"" + result},
      {writes, "Columns=3\r\n", "The session's \"Columns\" names column 3" + result},
      {writes, "Columns=2|3\r\nSelectedColumnNames=tag|x\r\n",
       "The session's \"SelectedColumnNames\" names the column \"x\"" + result},
      {writes, "Fields=a###NULL|b###NULL|c###NULL\r\n",
       "The session's \"Fields\" lists 3 destination columns for the 2 columns it selects (\"Columns\", "
       "\"SelectedColumnNames\") of the 2 the source has: give one \"Fields\" entry per selected column."},
      {"DELETE FROM victims WHERE nosuch = 21 RETURNING id", "Columns=1\r\n", "Unknown column 'nosuch' in 'WHERE'"},
      {returning + "; SELECT 1", "Columns=1\r\n",
       "The SQL text holds 2 statements: the rows of one statement are exported, so none was run."},
      {returning, "DestType=Sql\r\nDestDBType=Mysql\r\n",
       "The SQL script has no destination table: a query source needs one (\"DestTable\" of the session)."},
      {returning, "DestDelimiter=**\r\nDestQuotedBy=*\r\n",
       "The delimiter of \"DestDelimiter\" (**) holds the quote of \"DestQuotedBy\" (*): a reader could not tell a "
       "delimiter from a quote. Give a delimiter and a quote that do not hold each other."},
  };
  const std::string since = kxtest::StartGeneralLog(*FConn);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql + " " + c.keys);
    std::string session = kxtest::ReadFile(FDir + "/" + Session("v.ulq", "", "v.csv", "", c.sql));
    // The case's keys come first, so they win over the helper's own.
    session.insert(session.find("\r\n") + 2, c.keys);
    kxtest::WriteFile(FDir + "/v.ulq", session);
    kxtest::WriteFile(FDir + "/v.csv", "previous\r\n");
    const auto run = Run({"session=v.ulq", "logfile=v.log"});
    EXPECT_EQ(2, run.Code) << run.Output;
    EXPECT_TRUE(Contains(run.Output, c.message)) << run.Output;
    EXPECT_EQ("previous\r\n", kxtest::ReadFile(FDir + "/v.csv"));
    EXPECT_FALSE(kxtest::FileExists(FDir + "/v.csv.bak"));
  }
  // Nothing that names the table, the function or the procedure ran: the
  // server was asked to prepare the statements, never to run them.
  const std::string ran =
      "SELECT count(*) FROM mysql.general_log WHERE command_type IN ('Query', 'Execute') AND (INSTR(argument, "
      "'victims') > 0) AND INSTR(argument, 'general_log') = 0 AND event_time >= " +
      FConn->QuoteLiteral(since) + " AND " + kxtest::OwnThreadsCondition(*FConn, FSchema);
  EXPECT_EQ("0", FConn->QueryFirstValue(ran));
  EXPECT_NE(
      "0", FConn->QueryFirstValue("SELECT count(*) FROM mysql.general_log WHERE command_type = 'Prepare' AND "
                                  "INSTR(argument, 'zap_victims') > 0 AND event_time >= " +
                                  FConn->QuoteLiteral(since) + " AND " + kxtest::OwnThreadsCondition(*FConn, FSchema)));
  EXPECT_EQ("20,21", FConn->QueryFirstValue("select group_concat(id order by id) from victims"));
  // The same statement without a selection or "Fields" runs, once, as the user wrote it.
  const auto run = Run({"session=" + Session("all.ulq", "", "all.csv", "", returning), "logfile=all.log"});
  EXPECT_EQ(0, run.Code) << run.Output;
  EXPECT_EQ((std::vector<std::string>{"\"id\",\"tag\"", "21,\"b\""}), FileLines("all.csv"));
  EXPECT_EQ("20", FConn->QueryFirstValue("select group_concat(id order by id) from victims"));
}

// A procedure's call is sent once. The rows of its one result set are
// exported; a call that returns none, returns further result sets after its
// first (which are not exported) or fails in its second fails the run with a
// message, and the previous target stays.
TEST_F(SessionChecks, AProcedureCallExportsItsOneResultSetOrFailsSayingWhy) {
  FConn->ExecSQL("create table calls (p varchar(10))");
  FConn->ExecSQL("create procedure p0() insert into calls values ('p0')");
  FConn->ExecSQL("create procedure p1() begin insert into calls values ('p1'); select seq id from seq_1_to_2; end");
  FConn->ExecSQL(
      "create procedure p2() begin insert into calls values ('p2'); select seq id from seq_1_to_2; "
      "select 'a' name union all select 'b' union all select 'c'; end");
  FConn->ExecSQL(
      "create procedure p3() begin insert into calls values ('p3'); select seq id from seq_1_to_2; "
      "select * from missing_table; end");
  const std::string previous = "previous\r\n";
  const struct {
    std::string proc, message;
    int code;
  } cases[] = {
      {"p0", "The SQL statement does not return rows", 2},
      {"p1", "Total Convert Records: 2", 0},
      {"p2",
       "The statement returned 1 result set after its first one, which was left out: only the rows of its first "
       "result set are exported.",
       2},
      {"p3", "Table '" + FSchema + ".missing_table' doesn't exist", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.proc);
    kxtest::WriteFile(FDir + "/" + c.proc + ".csv", previous);
    const auto run = Run({"session=" + Session(c.proc + ".ulq", "", c.proc + ".csv", "", "call " + c.proc + "()"),
                          "logfile=" + c.proc + ".log"});
    EXPECT_EQ(c.code, run.Code) << run.Output;
    EXPECT_TRUE(Contains(run.Output + kxtest::ReadFile(FDir + "/" + c.proc + ".log"), c.message)) << run.Output;
    if (c.code == 0) {
      EXPECT_EQ((std::vector<std::string>{"\"id\"", "1", "2"}), FileLines(c.proc + ".csv"));
    } else {
      EXPECT_EQ(previous, kxtest::ReadFile(FDir + "/" + c.proc + ".csv"));
    }
    EXPECT_EQ("1", FConn->QueryFirstValue("select count(*) from calls where p = '" + c.proc + "'"));
  }
}

// A table named `canary` (the backquotes are part of its name) is that table,
// never the table canary.
TEST_F(SessionChecks, ANameThatLooksQuotedIsQuotedAsAnyOther) {
  FConn->ExecSQL("create table canary (id int)");
  FConn->ExecSQL("insert into canary values (1), (2), (3)");
  FConn->ExecSQL("create table ```canary``` (id int)");
  FConn->ExecSQL("insert into ```canary``` values (42)");
  for (const char* ext : {"csv", "sql"}) {
    const std::string keys = std::string(ext) == "sql"
                                 ? "DestType=Sql\r\nDestDBType=Mysql\r\nDestTable=`canary`\r\nDestMode=Insert\r\n"
                                 : "";
    const auto run = Run(
        {"session=" + Session(std::string("c.") + ext + ".uld", "`canary`", std::string("c.") + ext, keys),
         "logfile=c.log"});
    ASSERT_EQ(0, run.Code) << run.Output;
    const std::string text = kxtest::ReadFile(FDir + "/c." + ext);
    if (std::string(ext) == "csv") {
      EXPECT_EQ((std::vector<std::string>{"\"id\"", "42"}), FileLines("c.csv"));
    } else {
      // The script's table is the same name, quoted the same way.
      EXPECT_NE(text.find("insert into ```canary``` (`id`)"), std::string::npos) << text;
      EXPECT_NE(text.find("values (42)"), std::string::npos) << text;
      EXPECT_EQ(text.find("values (1)"), std::string::npos) << text;
    }
  }
  // Chosen columns of that table: its columns, quoted alike.
  const auto run = Run(
      {"session=" + Session("col.uld", "`canary`", "col.csv", "SelectedColumnNames=id\r\n"), "logfile=c.log"});
  ASSERT_EQ(0, run.Code) << run.Output;
  EXPECT_EQ((std::vector<std::string>{"\"id\"", "42"}), FileLines("col.csv"));
}

// Names with blanks or a tab at their start, beside a name without them
// (` c`, `  c`, `\tc` and ` C` beside `c`): a table, schema or column of
// exactly the name a session gives is the one read, in a table session and
// in sessions of several tables (their files named after each table as the
// session names it); only where the server has
// no object of that name is it trimmed (` d` reads `d`). The general log
// shows each run reading only the object it names.
TEST_F(SessionChecks, ANameWithBlanksAtItsStartIsTheObjectOfThatName) {
  const std::string blankSchema = " " + FSchema;
  FConn->ExecSQL("DROP DATABASE IF EXISTS `" + blankSchema + "`");
  FConn->ExecSQL("CREATE DATABASE `" + blankSchema + "`");
  for (const auto& [table, value] :
       std::vector<std::pair<std::string, std::string>>{{"c", "plain"},
                                                        {" c", "one blank"},
                                                        {"  c", "two blanks"},
                                                        {"\tc", "a tab"},
                                                        {" C", "blank upper"},
                                                        {"d", "trimmed d"},
                                                        {"`" + blankSchema + "`.c", "blank schema"}}) {
    const std::string name = table[0] == '`' ? table : "`" + table + "`";
    FConn->ExecSQL("create table " + name + " (v varchar(20))");
    FConn->ExecSQL("insert into " + name + " values ('" + value + "')");
  }
  FConn->ExecSQL("create table cols (` c` varchar(20), c varchar(20))");
  FConn->ExecSQL("insert into cols values ('blank column', 'plain column')");
  // Every statement that reads a table of the two schemas names the one
  // table expected, and no other.
  const auto readOnly = [&](const std::string& since, const std::vector<std::string>& tables) {
    std::vector<std::string> read;
    for (const std::string& schema : {FSchema, blankSchema})
      for (const std::string& statement : kxtest::ExecutedStatements(*FConn, "`" + schema + "`.`", since, FSchema)) {
        bool one = false;
        for (const std::string& table : tables) one = one || statement.find(table) != std::string::npos;
        EXPECT_TRUE(one) << statement;
        read.push_back(statement);
      }
    EXPECT_FALSE(read.empty());
  };
  const auto q = [](const std::string& schema, const std::string& table) { return "`" + schema + "`.`" + table + "`"; };
  const struct {
    std::string schema, table, keys, lines, read;
  } cases[] = {
      {FSchema, "\" c\"", "", "\"v\"\r\n\"one blank\"\r\n", q(FSchema, " c")},
      {FSchema, "\"  c\"", "", "\"v\"\r\n\"two blanks\"\r\n", q(FSchema, "  c")},
      {FSchema, "\"\tc\"", "", "\"v\"\r\n\"a tab\"\r\n", q(FSchema, "\tc")},
      {FSchema, "\" C\"", "", "\"v\"\r\n\"blank upper\"\r\n", q(FSchema, " C")},
      {FSchema, "\" d\"", "", "\"v\"\r\n\"trimmed d\"\r\n", q(FSchema, "d")},
      {"\"" + blankSchema + "\"", "c", "", "\"v\"\r\n\"blank schema\"\r\n", q(blankSchema, "c")},
      {FSchema, "cols", "Columns=1\r\nSelectedColumnNames=\" c\"\r\n", "\" c\"\r\n\"blank column\"\r\n",
       q(FSchema, "cols")},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.schema + "." + c.table);
    const std::string out = "one" + std::to_string(++n) + ".csv";
    std::string session = kxtest::ReadFile(FDir + "/" + Session("one.uld", c.table, out, c.keys));
    session.replace(session.find("SourceSchema=" + FSchema), 13 + FSchema.size(), "SourceSchema=" + c.schema);
    kxtest::WriteFile(FDir + "/one.uld", session);
    const std::string since = kxtest::StartGeneralLog(*FConn);
    const auto run = RunBounded({"session=one.uld", "logfile=one.log"});
    ASSERT_EQ(0, run.Code) << run.Output;
    EXPECT_EQ(kxtest::ReadFile(FDir + "/" + out), c.lines);
    readOnly(since, {c.read});
  }
  // Several tables: each file named after its table as the session names it,
  // holding that table's rows; and similar tables into one file.
  const std::string items = "SelectedItems=c,\" c\",\"  c\",\"\tc\",\" C\",d\r\n";
  kxtest::WriteFile(FDir + "/set.ula",
                    "[Unload]\r\nConvertType=TableSetToSelectFileSet\r\nSourceType=TableSet\r\n"
                    "DestType=CsvSet\r\nSourceSchema=" +
                        FSchema + "\r\n" + items +
                        "DestFolder=set\r\nFileType=csv\r\nEncoding=UTF-8\r\nDestDelimiter=,\r\n"
                        "DestHeader=-1\r\n");
  const std::string setSince = kxtest::StartGeneralLog(*FConn);
  const auto set = RunBounded({"session=set.ula", "logfile=set.log"});
  ASSERT_EQ(0, set.Code) << set.Output;
  EXPECT_EQ(kxtest::FolderEntries(FDir + "/set"),
            (std::vector<std::string>{"\tc.csv", "  c.csv", " C.csv", " c.csv", "c.csv", "d.csv"}));
  for (const auto& [file, value] : std::vector<std::pair<std::string, std::string>>{{"c", "plain"},
                                                                                    {" c", "one blank"},
                                                                                    {"  c", "two blanks"},
                                                                                    {"\tc", "a tab"},
                                                                                    {" C", "blank upper"},
                                                                                    {"d", "trimmed d"}})
    EXPECT_EQ(kxtest::ReadFile(FDir + "/set/" + file + ".csv"), "v\r\n" + value + "\r\n") << file;
  readOnly(setSince, {q(FSchema, "c"), q(FSchema, " c"), q(FSchema, "  c"), q(FSchema, "\tc"), q(FSchema, " C"),
                      q(FSchema, "d")});
  kxtest::WriteFile(FDir + "/similar.uls",
                    "[Unload]\r\nConvertType=TableSetToSelectFile\r\nSourceType=TableSet\r\n"
                    "DestType=Csv\r\nSourceSchema=" +
                        FSchema +
                        "\r\nSelectedItems=c,\" c\",\" C\"\r\nDestFile=similar.csv\r\n"
                        "Encoding=UTF-8\r\nDestDelimiter=,\r\nDestHeader=-1\r\n");
  const std::string similarSince = kxtest::StartGeneralLog(*FConn);
  ASSERT_EQ(0, RunBounded({"session=similar.uls", "logfile=similar.log"}).Code);
  EXPECT_EQ(kxtest::ReadFile(FDir + "/similar.csv"), "v\r\nplain\r\none blank\r\nblank upper\r\n");
  readOnly(similarSince, {q(FSchema, "c"), q(FSchema, " c"), q(FSchema, " C")});
  FConn->ExecSQL("DROP DATABASE `" + blankSchema + "`");
}

// Each number of a session is checked when the session loads, and an empty
// delimiter before the target is touched: the run ends with 2 and a message
// that names the key and what it takes, and the previous target is as it was.
TEST_F(SessionChecks, NumbersThatAreNoneAndAnEmptyDelimiterFailBeforeTheTargetIsTouched) {
  FConn->ExecSQL("create table t (id int)");
  FConn->ExecSQL("insert into t select seq from seq_1_to_5");
  const std::string rows = "The key \"LoadRows\" holds \"%\": use a whole number from 0 to 2147483647.";
  auto expect = [](std::string text, const std::string& value) { return text.replace(text.find('%'), 1, value); };
  const struct {
    std::string keys, message;
  } cases[] = {
      {"LoadRowsType=Part\r\nLoadRows=abc\r\n", expect(rows, "abc")},
      {"LoadRowsType=Part\r\nLoadRows=1.5\r\n", expect(rows, "1.5")},
      {"LoadRowsType=Part\r\nLoadRows=-1\r\n", expect(rows, "-1")},
      {"LoadRowsType=Part\r\nLoadRows=2147483648\r\n", expect(rows, "2147483648")},
      {"LoadRowsType=Part\r\nLoadRows=9223372036854775808\r\n", expect(rows, "9223372036854775808")},
      {"LoadRowsType=Part\r\nLoadRows=2\r\nSkipRows=-2147483648\r\n",
       "The key \"SkipRows\" holds \"-2147483648\": use a whole number from 0 to 2147483647."},
      {"ErrorsToAllow=many\r\n",
       "The key \"ErrorsToAllow\" holds \"many\": use a whole number from -2147483648 to 2147483647."},
      {"DestType=Excel\r\nRecordLimit=1e6\r\n",
       "The key \"RecordLimit\" holds \"1e6\": use a whole number from 0 to 2147483647."},
      {"ExportBlob=-1\r\nToSeparateFile=-1\r\nFolderRoot=lobs\r\nFolderFileCount=ten\r\n",
       "The key \"FolderFileCount\" holds \"ten\": use a whole number from 0 to 2147483647."},
      {"DestDelimiter=\r\n", "The key \"DestDelimiter\" is empty: a delimited text file needs a delimiter"},
  };
  std::string workspace;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string name = "n" + std::to_string(i);
    std::string session = kxtest::ReadFile(FDir + "/" + Session(name + ".uld", "t", name + ".out", cases[i].keys));
    // The case's keys come first, so they win over the helper's own.
    session.insert(session.find("\r\n") + 2, cases[i].keys);
    kxtest::WriteFile(FDir + "/" + name + ".uld", session);
    kxtest::WriteFile(FDir + "/" + name + ".out", "previous " + name);
    workspace += name + ".uld\n";
  }
  kxtest::WriteFile(FDir + "/all.workspace", workspace);
  const auto run = Run({"workspace=all.workspace", "logfile=n.log"});
  EXPECT_EQ(2, run.Code) << run.Output;
  const std::string log = kxtest::ReadFile(FDir + "/n.log");
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string name = "n" + std::to_string(i);
    EXPECT_EQ(1u, Count(run.Output, cases[i].message)) << cases[i].keys << run.Output;
    EXPECT_EQ(1u, Count(log, cases[i].message)) << cases[i].keys;
    EXPECT_EQ("previous " + name, kxtest::ReadFile(FDir + "/" + name + ".out")) << cases[i].keys;
    EXPECT_FALSE(kxtest::FileExists(FDir + "/" + name + ".out.bak")) << cases[i].keys;
  }
  EXPECT_FALSE(fs::exists(FDir + "/lobs"));
  // The largest skip count is sound: the window lies past the rows, nothing is exported.
  const auto large = Run({"session=" + Session("large.uld", "t", "large.csv",
                                               "LoadRowsType=Part\r\nLoadRows=2147483647\r\nSkipRows=2147483647\r\n"),
                          "logfile=large.log"});
  EXPECT_EQ(2, large.Code) << large.Output;
  EXPECT_NE(large.Output.find("Error: Skip rows (2147483647) >= Total rows (5)"), std::string::npos) << large.Output;
}

// Start-up failures say what is wrong with the file; nothing waits on a FIFO.
TEST_F(SessionChecks, StartUpMessagesSayWhatIsWrongWithTheFile) {
  FConn->ExecSQL("create table t (id int)");
  const std::string good = kxtest::ReadFile(FDir + "/" + Session("good.uld", "t", "good.csv"));
  kxtest::WriteFile(FDir + "/empty.uld", "");
  kxtest::WriteFile(FDir + "/garbage.uld", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\xFF\xFE", 18));
  kxtest::WriteFile(FDir + "/cut.uld", good.substr(0, good.find("SourceType=") + 8));
  fs::create_directory(FDir + "/folder.uld");
  ASSERT_EQ(::mkfifo((FDir + "/fifo.uld").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((FDir + "/fifo.workspace").c_str(), 0600), 0);
  const struct {
    std::string argument, message;
  } cases[] = {
      {"session=empty.uld", "The session file \"empty.uld\" is empty."},
      {"session=garbage.uld",
       "The session file \"garbage.uld\" is not a session file: it holds no \"[Unload]\" section."},
      {"session=cut.uld",
       "The session file \"cut.uld\" is incomplete or damaged: it names no destination type (the key \"DestType\")."},
      {"session=folder.uld", "session file: folder.uld is a folder, not a regular file."},
      {"session=fifo.uld", "session file: fifo.uld is a FIFO, not a regular file."},
      {"workspace=fifo.workspace", "workspace file: fifo.workspace is a FIFO, not a regular file."},
      {"workspace=folder.uld", "workspace file: folder.uld is a folder, not a regular file."},
      {"session=missing.uld", "session file: missing.uld not exists."},
  };
  for (const auto& c : cases) {
    const auto run = RunBounded({c.argument, "logfile=s.log"});
    EXPECT_EQ(2, run.Code) << c.argument << run.Output;
    EXPECT_TRUE(ToldOnStderr(run.Output, c.message)) << c.argument << "\n" << run.Output;
  }
  // A table name of 50 MB names nothing: refused before a statement is built,
  // echoed cut as a refused row's value is.
  std::string huge = good;
  huge.replace(huge.find("SourceTable=t\r\n"), 15, "SourceTable=" + std::string(50 << 20, 'n') + "\r\n");
  kxtest::WriteFile(FDir + "/huge.uld", huge);
  const auto hugeRun = RunBounded({"session=huge.uld", "logfile=huge.log"});
  EXPECT_EQ(2, hugeRun.Code) << hugeRun.Output.substr(0, 2000);
  EXPECT_TRUE(ToldOnStderr(hugeRun.Output, "The name \"" + std::string(256, 'n') +
                                               "... (52428800 characters)\" in the "
                                               "key \"SourceTable\" is longer than a MySQL or MariaDB name can be (64 "
                                               "characters)."))
      << hugeRun.Output.substr(0, 2000);
  EXPECT_LT(hugeRun.Output.size(), 4000u);
  EXPECT_LT(fs::file_size(FDir + "/huge.log"), 4000u);
  fs::remove(FDir + "/huge.uld");

  // A NUL byte of a name is shown, never written raw.
  kxtest::WriteFile(FDir + "/nul.workspace", std::string("a\0b.uld\n", 8));
  const auto run = RunBounded({"workspace=nul.workspace", "logfile=nul.log"});
  EXPECT_EQ(2, run.Code) << run.Output;
  EXPECT_TRUE(ToldOnStderr(run.Output, "session file: a\\x00b.uld not exists.")) << run.Output;
  EXPECT_EQ(run.Output.find('\0'), std::string::npos);
  const std::string log = kxtest::ReadFile(FDir + "/nul.log");
  EXPECT_NE(log.find("session file: a\\x00b.uld not exists."), std::string::npos) << log;
  EXPECT_EQ(log.find('\0'), std::string::npos);
}

// A session file is read in the one encoding it was written in: UTF-8, with
// or without its byte-order mark, or Windows-1252 where it holds no UTF-8
// sequence (as session files saved on Windows are). Each runs as written: its
// statement finds the row, its target bears the name it gives. A file that
// holds both (a comment saved in Windows-1252 among UTF-8 lines, or after a
// UTF-8 mark) is refused before anything is sent, naming its line, and
// nothing is written.
TEST_F(SessionChecks, ASessionFileIsReadInTheOneEncodingItWasWrittenIn) {
  FConn->ExecSQL("create table customers (id int, name varchar(40))");
  FConn->ExecSQL("insert into customers values (1, 'Jos\xC3\xA9 N\xC3\xBA\xC3\xB1\x65z'), (2, 'Bob')");
  const std::string utf8 =
      "[Unload]\r\nConvertType=QueryToSelectFile\r\nSourceType=Query\r\nDestType=Csv\r\n"
      "SourceSchema=" +
      FSchema +
      "\r\nSql=SELECT id,name FROM customers WHERE name='Jos\xC3\xA9 N\xC3\xBA\xC3\xB1\x65z'\r\n"
      "DestFile=o_kunden_\xC3\xBC\x62\x65rsicht.csv\r\nEncoding=UTF-8\r\nDestDelimiter=,\r\n"
      "DestHeader=-1\r\n";
  const std::string ansi =
      "[Unload]\r\nConvertType=QueryToSelectFile\r\nSourceType=Query\r\nDestType=Csv\r\n"
      "SourceSchema=" +
      FSchema +
      "\r\nSql=SELECT id,name FROM customers WHERE name='Jos\xE9 N\xFA\xF1\x65z'\r\n"
      "DestFile=o_kunden_\xFC\x62\x65rsicht.csv\r\nEncoding=UTF-8\r\nDestDelimiter=,\r\n"
      "DestHeader=-1\r\n";
  const std::string comment = "; Auftr\xC3\xA4ge\r\n", ansiComment = "; Auftr\xE4ge\r\n";
  const std::string mixed =
      "holds UTF-8 text and, on line 11, bytes that are no UTF-8 (\"; Auftr\xC3\xA4ge\" read as "
      "Windows-1252): no one encoding reads it as it was written, so it is not used. Save it in "
      "UTF-8.";
  const struct {
    std::string file, bytes, refused;
  } cases[] = {
      {"utf8.ulq", utf8 + comment, ""},
      {"bom.ulq", "\xEF\xBB\xBF" + utf8 + comment, ""},
      {"ansi.ulq", ansi + ansiComment, ""},
      {"mixed.ulq", utf8 + ansiComment, mixed},
      {"bom-ansi.ulq", "\xEF\xBB\xBF" + ansi + ansiComment, "no UTF-8"},
  };
  const std::string target = "o_kunden_\xC3\xBC\x62\x65rsicht.csv";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    kxtest::WriteFile(FDir + "/" + c.file, c.bytes);
    const std::string since = kxtest::StartGeneralLog(*FConn);
    const auto run = RunBounded({"session=" + c.file, "logfile=e.log"});
    if (c.refused.empty()) {
      EXPECT_EQ(0, run.Code) << run.Output;
      EXPECT_EQ(kxtest::ReadFile(FDir + "/" + target), "id,name\r\n1,Jos\xC3\xA9 N\xC3\xBA\xC3\xB1\x65z\r\n");
    } else {
      EXPECT_EQ(2, run.Code) << run.Output;
      EXPECT_NE(run.Output.find("Kestrix: The session file \"" + c.file + "\" holds UTF-8 text and, on line "),
                std::string::npos)
          << run.Output;
      EXPECT_NE(run.Output.find(c.refused), std::string::npos) << run.Output;
      EXPECT_FALSE(kxtest::FileExists(FDir + "/" + target));
      EXPECT_EQ(kxtest::ExecutedStatements(*FConn, "customers", since), std::vector<std::string>{});
    }
    std::remove((FDir + "/" + target).c_str());
    std::remove((FDir + "/" + c.file).c_str());
  }
}
