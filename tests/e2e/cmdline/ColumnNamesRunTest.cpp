// A result whose columns share a name, or have none (a query's aliases):
// every format writes every column with the type of its own values, read
// back by independent readers; JSON tells the names apart as XML does, so a
// strict reader (one that refuses a name twice) takes every record. An SQL
// script, whose statements name each column once, refuses such columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <tuple>

#include "tests/e2e/cmdline/UnattendedRunSupport.h"

namespace {

class ColumnNamesRun : public e2e::TUnattendedRun {};

const char kCheck[] = R"py(import csv, json, sys
import xml.etree.ElementTree as ET
import openpyxl

def strict(pairs):
    names = [name for name, _ in pairs]
    if len(names) != len(set(names)):
        raise ValueError("a name twice: %r" % names)
    return dict(pairs)

with open("out.json", encoding="utf-8") as f:
    data = json.load(f, object_pairs_hook=strict)
assert data == {"rows": [{"x": 1, "x_2": 2, "_": 3, "y": "a", "y_2": 4.5}]}, data

with open("out.csv", encoding="utf-8", newline="") as f:
    rows = list(csv.reader(f))
assert rows == [["x", "x", "", "y", "y"], ["1", "2", "3", "a", "4.5"]], rows
with open("out.csv", encoding="utf-8", newline="") as f:
    assert f.read().split("\r\n")[1] == '1,2,3,"a",4.5'

sheet = openpyxl.load_workbook("out.xlsx").active
cells = [list(r) for r in sheet.iter_rows(values_only=True)]
assert cells[1] == [1, 2, 3, "a", 4.5], cells

record = ET.parse("out.xml").getroot()[0]
assert [(e.tag, e.text) for e in record] == [("x", "1"), ("x_2", "2"), ("_", "3"), ("y", "a"), ("y_2", "4.5")]
print("ok")
)py";

}  // namespace

TEST_F(ColumnNamesRun, ColumnsOfOneNameOrNoneKeepTheirValuesInEveryFormat) {
  const std::string sql = "select 1 as x, 2 as x, 3 as ``, 'a' as y, 4.5 as y";
  const struct {
    const char* file;
    std::string keys;
  } formats[] = {
      {"out.json", "DestType=Json\r\nJsonFormat=Array With Name\r\nArrayName=rows\r\n"},
      {"out.csv", ""},  // numbers stand bare (DestQuotedNumber=0): each column's own type counts
      {"out.xlsx", "DestType=Excel\r\nSheetName=data\r\n"},
      {"out.xml", "DestType=Xml\r\n"},
  };
  for (const auto& f : formats) {
    const auto run = Run(
        {"session=" + Session(std::string(f.file) + ".uld", "", f.file, f.keys, sql), "logfile=r.log"});
    EXPECT_EQ(0, run.Code) << f.file << "\n" << run.Output;
    EXPECT_EQ("", run.Output) << f.file;
  }
  kxtest::WriteFile(FDir + "/check.py", kCheck);
  std::string output;
  EXPECT_EQ(0, kxtest::RunCommand("cd '" + FDir + "' && /usr/bin/python3 check.py 2>&1", &output)) << output;
}

// Session keys of older files that disagree about the columns: a table
// session with "Columns" but no names selects the columns "Columns" gives;
// "Fields" listing every column of the table while "Columns" selects some
// gives the selected columns their entries (names, formats); any other count
// of "Fields" is refused before the rows are read, naming the keys. Never an
// empty select list, never a field without a value.
TEST_F(ColumnNamesRun, SessionKeysThatDisagreeExportTheColumnsTheyNameOrAreRefused) {
  FConn->ExecSQL("create table p (id int, code varchar(10), name varchar(40), price decimal(8,2), made date)");
  FConn->ExecSQL(
      "insert into p values (1, 'KX-0001', 'Kettle, stainless', 19.90, '2024-05-01'), "
      "(2, 'KX-0002', 'Toaster', 24.50, '2024-05-02')");
  const std::string every = "Fields=Id###|Code###|Title###|Price###|Made##yyyy-mm-dd#\r\n";
  const struct {
    std::string keys;
    std::vector<std::string> lines;  // the file; empty when the session is refused
    std::string refusal = "";
  } cases[] = {
      {"Columns=1|2|3\r\n",
       {"\"id\",\"code\",\"name\"", "1,\"KX-0001\",\"Kettle, stainless\"", "2,\"KX-0002\",\"Toaster\""}},
      {"Columns=3|1\r\n" + every, {"\"Title\",\"Id\"", "\"Kettle, stainless\",1", "\"Toaster\",2"}},
      {"Columns=1|5\r\n" + every, {"\"Id\",\"Made\"", "1,\"2024-05-01\"", "2,\"2024-05-02\""}},
      {"Columns=1|2|3\r\nFields=Id###|Code###|Title###|Price###\r\n",
       {},
       "The session's \"Fields\" lists 4 destination columns for the 3 columns it selects (\"Columns\", "
       "\"SelectedColumnNames\") of the 5 the source has: give one \"Fields\" entry per selected column."},
      {"Fields=Id###|Code###\r\n",
       {},
       "The session's \"Fields\" lists 2 destination columns for the 5 columns it selects (\"Columns\", "
       "\"SelectedColumnNames\") of the 5 the source has: give one \"Fields\" entry per selected column."},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    const std::string out = "p" + std::to_string(++n) + ".csv";
    const auto run = Run({"session=" + Session("p.uld", "p", out, c.keys), "logfile=p.log"});
    if (c.lines.empty()) {
      EXPECT_EQ(2, run.Code) << run.Output;
      EXPECT_TRUE(ToldOnStderr(run.Output, c.refusal)) << run.Output;
      EXPECT_FALSE(kxtest::FileExists(FDir + "/" + out));
      continue;
    }
    EXPECT_EQ(0, run.Code) << run.Output;
    std::vector<std::string> lines = FileLines(out);
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    EXPECT_EQ(c.lines, lines);
  }
  // A query's selection: by "SelectedColumnNames" where it names the columns
  // (the log telling the other columns "Columns" numbers, once), else by "Columns".
  for (const auto& [keys, header, row] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"Columns=3|1\r\n", "\"name\",\"id\"", "\"Toaster\",2"},
           {"Columns=1|2\r\nSelectedColumnNames=id|price\r\n", "\"id\",\"price\"", "2,24.50"}}) {
    std::remove((FDir + "/q.log").c_str());
    const auto run = Run(
        {"session=" + Session("q.ulq", "", "q.csv", keys, "select * from p order by id"), "logfile=q.log"});
    EXPECT_EQ(0, run.Code) << run.Output;
    const std::vector<std::string> lines = FileLines("q.csv");
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(header, lines[0]);
    EXPECT_EQ(row, lines[2]);  // the second row, whole: no field without a value
    const std::string log = kxtest::ReadFile(FDir + "/q.log");
    const std::string told =
        "The session's \"Columns\" (1|2) and \"SelectedColumnNames\" (id|price) select other "
        "columns of the query's result: \"id\", \"code\" by number, \"id\", \"price\" by name. "
        "The columns of those names are taken.";
    const size_t at = log.find(told);
    EXPECT_EQ(at != std::string::npos, keys.find("Names") != std::string::npos) << log;
    if (at != std::string::npos) {
      EXPECT_EQ(log.find(told, at + 1), std::string::npos) << log;
    }
  }
}

// A session that selects a column the source lacks (by number or by name), or
// an SQL script whose "Fields" names one destination column twice, is refused
// before the target is touched: one line naming the key and the value, on
// stderr and in the log, exit 2, the previous target as it was and no backup.
// A table has run nothing but the program's own sample by then; a query,
// nothing: its columns are the ones the server describes without running it.
TEST_F(ColumnNamesRun, SessionKeysNamingWhatIsNotThereAreRefusedBeforeTheTargetIsWritten) {
  FConn->ExecSQL("create table p (id int, code varchar(10), name varchar(40), price decimal(8,2), made date)");
  FConn->ExecSQL(
      "insert into p values (1, 'KX-0001', 'Kettle', 19.90, '2024-05-01'), (2, 'KX-0002', 'Toaster', 24.50, "
      "'2024-05-02')");
  const std::string query = "select * from " + Qualified("p") + " order by id";
  const std::string pair = "select id, code from " + Qualified("p");
  const std::string script = "DestType=Sql\r\nDestDBType=Mysql\r\nDestTable=c\r\nDestMode=Insert\r\n";
  const std::string table = "which the table \"p\" does not have (it has 5 columns).";
  const std::string result = "which the query's result does not have (it has 5 columns).";
  const std::string once = ": an SQL script names each column of its statements once.";
  const struct {
    std::string keys;
    std::string sql;  // a query session when not empty
    std::string message;
    size_t runs;  // executions of the query: none, since each is refused first
  } cases[] = {
      {"Columns=2|99\r\n", "", "The session's \"Columns\" names column 99, " + table, 0},
      {"Columns=0\r\n", "", "The session's \"Columns\" names column 0, " + table, 0},
      {"Columns=-1|2\r\n", "", "The session's \"Columns\" names column -1, " + table, 0},
      {"Columns=2|x\r\n", "",
       "The key \"Columns\" holds \"2|x\": give the numbers of the selected columns, counted from 1 and joined by "
       "\"|\".",
       0},
      {"SelectedColumnNames=id|nosuch\r\n", "",
       "The session's \"SelectedColumnNames\" names the column \"nosuch\", " + table, 0},
      // Both keys given: the names are held to the table too, as a query's are.
      {"Columns=2\r\nSelectedColumnNames=nosuch\r\n", "",
       "The session's \"SelectedColumnNames\" names the column \"nosuch\", " + table, 0},
      {"Columns=2\r\nSelectedColumnNames=nosuch\r\n", query,
       "The session's \"SelectedColumnNames\" names the column \"nosuch\", " + result, 0},
      // Decimal column numbers only.
      {"Columns=0x2\r\n", "",
       "The key \"Columns\" holds \"0x2\": give the numbers of the selected columns, counted from 1 and joined by "
       "\"|\".",
       0},
      {"Columns=1|+2\r\n", "",
       "The key \"Columns\" holds \"1|+2\": give the numbers of the selected columns, counted from 1 and joined by "
       "\"|\".",
       0},
      // The oldest key's names go into the statement as they are: any case is the column.
      {"UnloadFields=ID,nosuch\r\n", "", "The session's \"UnloadFields\" names the column \"nosuch\", " + table, 0},
      {"SelectedColumnNames=nosuch|name\r\n", query,
       "The session's \"SelectedColumnNames\" names the column \"nosuch\", " + result, 0},
      {"Columns=1|6\r\n", query, "The session's \"Columns\" names column 6, " + result, 0},
      {script + "Columns=1|2\r\nFields=id###|id###\r\n", "",
       "The session's \"Fields\" gives the destination column \"id\" twice" + once, 0},
      {script + "Fields=id###|ID###\r\n", pair,
       "The session's \"Fields\" gives the destination column \"id\" twice (as \"id\" and \"ID\")" + once, 0},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys + c.sql);
    const std::string out = "r" + std::to_string(++n) + ".out";
    const std::string previous = "previous " + out + "\r\n";
    kxtest::WriteFile(FDir + "/" + out, previous);
    const std::string since = kxtest::StartGeneralLog(*FConn);
    const auto run = Run(
        {"session=" + Session("r.uld", c.sql.empty() ? "p" : "", out, c.keys, c.sql), "logfile=r.log"});
    EXPECT_EQ(2, run.Code) << run.Output;
    EXPECT_TRUE(ToldOnStderr(run.Output, c.message)) << run.Output;
    EXPECT_EQ(1, std::count(run.Output.begin(), run.Output.end(), '\n')) << run.Output;  // that line alone
    const std::string log = kxtest::ReadFile(FDir + "/r.log");
    size_t told = 0;
    for (size_t at = log.find(c.message); at != std::string::npos; at = log.find(c.message, at + 1)) ++told;
    EXPECT_EQ(1u, told) << log;
    EXPECT_EQ(previous, kxtest::ReadFile(FDir + "/" + out));
    EXPECT_EQ((std::vector<std::string>{"r.log", "r.uld", out}), kxtest::FolderEntries(FDir));
    // What read the table: the sample and the program's own look at its
    // columns, or the query's one execution.
    size_t runs = 0;
    for (const std::string& statement : kxtest::ExecutedStatements(*FConn, "`p`", since)) {
      if (statement == c.sql)
        ++runs;
      else
        EXPECT_EQ(0u, statement.rfind("select * from " + Qualified("p"), 0)) << statement;
    }
    EXPECT_EQ(c.runs, runs);
    std::remove((FDir + "/" + out).c_str());
    std::remove((FDir + "/r.log").c_str());
  }
  // Names that differ in case are two columns where the script's server keeps case.
  const auto run = Run(
      {"session=" + Session("pg.uld", "", "pg.sql",
                            "DestType=Sql\r\nDestDBType=Postgres\r\nDestTable=c\r\nFields=id###|ID###\r\n", pair),
       "logfile=pg.log"});
  EXPECT_EQ(0, run.Code) << run.Output;
  EXPECT_NE(kxtest::ReadFile(FDir + "/pg.sql").find("insert into \"c\" (\"id\",\"ID\") \r\n  values (1,'KX-0001') ;"),
            std::string::npos)
      << kxtest::ReadFile(FDir + "/pg.sql");
}

// An SQL script that names the source's columns (no "Fields") refuses
// columns it could not name: two of one name, by the target's letter-case
// rules, or one without a name. A query is refused before its statement is
// sent where the server describes it, else once it ran: either way before
// the target is touched, with one line naming the columns, on stderr and in
// the log. Destination columns ("Fields") name them instead.
TEST_F(ColumnNamesRun, AnSqlScriptRefusesColumnsItCouldNotName) {
  FConn->ExecSQL("create table hard (id int primary key, txt varchar(10), lt varchar(10))");
  FConn->ExecSQL("insert into hard values (1, 'one', 'eins'), (2, 'two', 'zwei')");
  FConn->ExecSQL("create procedure twice() select id, txt as ID from hard");
  const std::string join = "SELECT a.id, b.id FROM hard a JOIN hard b USING(id)";
  const std::string cases_ = "SELECT id, txt AS TXT2, lt AS txt2 FROM hard";
  const std::string unnamed = "SELECT 1 AS ``, 2 AS ` x`";
  const std::string fix =
      " Give each column a name of its own (an alias) or give the destination columns (\"Fields\").";
  const std::string once = ": an SQL script names each column of its statements once." + fix;
  const std::string named =
      "Column 1 of the query's result has no name: an SQL script names every column of its "
      "statements." +
      fix;
  const struct {
    std::string sql, dbType, keys;
    std::string message;  // empty: the script is written
    size_t runs;          // executions of the statement
  } cases[] = {
      {join, "MySQL", "", "Columns 1 and 2 of the query's result are both named \"id\"" + once, 0},
      {join, "PostgreSQL", "", "Columns 1 and 2 of the query's result are both named \"id\"" + once, 0},
      {join, "SQLite", "", "Columns 1 and 2 of the query's result are both named \"id\"" + once, 0},
      {cases_, "MySQL", "",
       "Columns 2 and 3 of the query's result, \"TXT2\" and \"txt2\", name one column in a MySQL script" + once, 0},
      {cases_, "SQLite", "",
       "Columns 2 and 3 of the query's result, \"TXT2\" and \"txt2\", name one column in a SQLite script" + once, 0},
      {cases_, "SQL Server", "",
       "Columns 2 and 3 of the query's result, \"TXT2\" and \"txt2\", name one column in a SQL Server script" + once,
       0},
      {unnamed, "MySQL", "", named, 0},
      {unnamed, "PostgreSQL", "", named, 0},
      {unnamed, "Oracle", "", named, 0},
      // A CALL's columns are known once it ran.
      {"CALL twice()", "MySQL", "",
       "Columns 1 and 2 of the query's result, \"id\" and \"ID\", name one column in a MySQL script" + once, 1},
      // PostgreSQL keeps the case of a quoted name: two columns.
      {cases_, "PostgreSQL", "", "", 1},
      {"CALL twice()", "DB2", "", "", 1},
      {join, "MySQL", "Fields=a_id###|b_id###\r\n", "", 1},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dbType + ": " + c.sql);
    const std::string out = "h" + std::to_string(++n) + ".sql";
    const std::string previous = "previous " + out + "\r\n";
    kxtest::WriteFile(FDir + "/" + out, previous);
    const std::string since = kxtest::StartGeneralLog(*FConn);
    const auto run = Run({"session=" + Session("h.ulq", "", out,
                                               "DestType=Sql\r\nDestDBType=" + c.dbType +
                                                   "\r\nDestTable=c\r\nDestMode=Insert\r\n" + c.keys,
                                               c.sql),
                          "logfile=h.log"});
    size_t runs = 0;
    for (const std::string& statement : kxtest::ExecutedStatements(*FConn, "hard", since))
      if (statement == c.sql) ++runs;
    for (const std::string& statement : kxtest::ExecutedStatements(*FConn, "twice", since))
      if (statement == c.sql) ++runs;
    EXPECT_EQ(c.runs, runs);
    const std::string script = kxtest::ReadFile(FDir + "/" + out);
    if (c.message.empty()) {
      EXPECT_EQ(0, run.Code) << run.Output;
      EXPECT_NE(script, previous);
    } else {
      EXPECT_EQ(2, run.Code) << run.Output;
      EXPECT_TRUE(ToldOnStderr(run.Output, c.message)) << run.Output;
      EXPECT_EQ(1, std::count(run.Output.begin(), run.Output.end(), '\n')) << run.Output;
      const std::string log = kxtest::ReadFile(FDir + "/h.log");
      EXPECT_NE(log.find(c.message), std::string::npos) << log;
      EXPECT_EQ(log.find(c.message), log.rfind(c.message)) << log;
      EXPECT_EQ(previous, script);
      EXPECT_FALSE(kxtest::FileExists(FDir + "/" + out + ".bak"));
    }
    std::remove((FDir + "/h.log").c_str());
  }
  EXPECT_NE(kxtest::ReadFile(FDir + "/h11.sql").find("insert into \"c\" (\"id\",\"TXT2\",\"txt2\")"), std::string::npos)
      << kxtest::ReadFile(FDir + "/h11.sql");
}

// Similar tables into one file, and tables to files with a column map, hold
// the session's selection to every table before any of them is written: a
// column that one of them lacks (by number or by name, the first table or a
// later one) refuses the run with one line naming the key, the column and the
// table, on stderr and once in the log; no target is written, and no table is
// read but for its sample (never a select of no columns). A selection by
// names takes each table's own columns of those names, wherever they stand.
TEST_F(ColumnNamesRun, SelectionsOfManyTableSessionsAreHeldToEveryTable) {
  for (const char* table : {"s1", "s2"}) {
    FConn->ExecSQL(std::string("create table ") + table + " (id int, code varchar(10), name varchar(40))");
    FConn->ExecSQL(std::string("insert into ") + table + " values (1, 'KX-1', 'Kettle'), (2, 'KX-2', 'Toaster')");
  }
  FConn->ExecSQL("create table wide (id int, code varchar(10), name varchar(40), price int)");
  FConn->ExecSQL("insert into wide values (3, 'KX-3', 'Lamp', 12)");
  FConn->ExecSQL("create table turned (name varchar(40), id int, code varchar(10))");
  FConn->ExecSQL("insert into turned values ('Clock', 4, 'KX-4')");
  FConn->ExecSQL("create table b1 (id int, `a|b` varchar(5), a int)");
  FConn->ExecSQL("insert into b1 values (1, 'x', 10)");
  FConn->ExecSQL("create table b2 (b int, a int, `a|b` varchar(5), id int)");
  FConn->ExecSQL("insert into b2 values (20, 30, 'y', 2)");
  const auto session = [&](const std::string& file, bool toFiles, const std::string& items, const std::string& keys) {
    kxtest::WriteFile(FDir + "/" + file,
                      "[Unload]\r\nConvertType=TableSetToSelectFile" + std::string(toFiles ? "Set" : "") +
                          "\r\nSourceType=TableSet\r\nDestType=Csv" + (toFiles ? "Set" : "") +
                          "\r\nSourceSchema=" + FSchema + "\r\nSelectedItems=" + items + "\r\n" +
                          (toFiles ? "DestFolder=out\r\nFileType=csv\r\n" : "DestFile=out.csv\r\n") +
                          "Encoding=UTF-8\r\nDestDelimiter=,\r\nDestQuotedBy=\"\r\nDestQuotedNumber=0\r\n"
                          "DestHeader=-1\r\n" +
                          keys);
    return file;
  };
  const auto lacks = [](const std::string& column, const std::string& table) {
    return column + ", which the table \"" + table + "\" does not have (it has 3 columns).";
  };
  const auto notShared = [](const std::string& table, const std::string& column, const std::string& first) {
    return "The table \"" + table + "\" has no column \"" + column + "\", which the table \"" + first +
           "\" has: the tables of this session must give the same columns, each value under its own column's name; "
           "select the columns they share.";
  };
  const struct {
    bool toFiles;
    std::string items, keys, message;
  } cases[] = {
      {false, "s1,s2", "Columns=2|99\r\n", "The session's \"Columns\" names " + lacks("column 99", "s1")},
      {false, "s1,s2", "Columns=3|4\r\n", "The session's \"Columns\" names " + lacks("column 4", "s1")},
      {false, "s1,s2", "Columns=0\r\n", "The session's \"Columns\" names " + lacks("column 0", "s1")},
      {false, "s1,s2", "Columns=-1\r\n", "The session's \"Columns\" names " + lacks("column -1", "s1")},
      {false, "s1,s2", "SelectedColumnNames=nosuch\r\n",
       "The session's \"SelectedColumnNames\" names " + lacks("the column \"nosuch\"", "s1")},
      {false, "s1,s2", "SelectedFields=nosuch\r\n",
       "The session's \"SelectedFields\" names " + lacks("the column \"nosuch\"", "s1")},
      // The first table has the column, the second one lacks it: the
      // numbers pick the first table's columns, which every table gives by name.
      {false, "wide,s2", "Columns=1|4\r\n", notShared("s2", "price", "wide")},
      {false, "wide,s2", "SelectedColumnNames=id|price\r\n",
       "The session's \"SelectedColumnNames\" names " + lacks("the column \"price\"", "s2")},
      {true, "wide,s2", "Columns=1|4\r\nMapColumns=1\r\n", notShared("s2", "price", "wide")},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.items + " " + c.keys);
    const std::string file = session("set" + std::to_string(++n) + ".uls", c.toFiles, c.items, c.keys);
    const std::string since = kxtest::StartGeneralLog(*FConn);
    const auto run = Run({"session=" + file, "logfile=set.log"});
    EXPECT_EQ(2, run.Code) << run.Output;
    EXPECT_TRUE(ToldOnStderr(run.Output, c.message)) << run.Output;
    EXPECT_EQ(1, std::count(run.Output.begin(), run.Output.end(), '\n')) << run.Output;
    const std::string log = kxtest::ReadFile(FDir + "/set.log");
    size_t told = 0;
    for (size_t at = log.find(c.message); at != std::string::npos; at = log.find(c.message, at + 1)) ++told;
    EXPECT_EQ(1u, told) << log;
    EXPECT_FALSE(kxtest::FileExists(FDir + "/out.csv"));
    EXPECT_FALSE(std::filesystem::exists(FDir + "/out"));
    // Each table's sample, nothing else: no statement of the run's columns.
    for (const std::string& statement : kxtest::ExecutedStatements(*FConn, "`" + FSchema + "`.`", since))
      EXPECT_EQ(0u, statement.rfind("select * from ", 0)) << statement;
    std::remove((FDir + "/set.log").c_str());
    std::remove((FDir + "/" + file).c_str());
  }
  // Columns that every table has: by number, and by name in each table's own order.
  for (const auto& [items, keys, lines] : std::vector<std::tuple<std::string, std::string, std::vector<std::string>>>{
           {"s1,s2",
            "Columns=3|1\r\n",
            {"\"name\",\"id\"", "\"Kettle\",1", "\"Toaster\",2", "\"Kettle\",1", "\"Toaster\",2"}},
           {"s1,turned",
            "SelectedColumnNames=name|id\r\n",
            {"\"name\",\"id\"", "\"Kettle\",1", "\"Toaster\",2", "\"Clock\",4"}},
           // Names as the server finds them, whatever their letter case; a
           // name that holds "|" (which the key also uses between names), as
           // a window saves it for the first table, picks its own column in
           // each table.
           {"s1,turned",
            "SelectedColumnNames=NAME|Id\r\n",
            {"\"name\",\"id\"", "\"Kettle\",1", "\"Toaster\",2", "\"Clock\",4"}},
           {"b1,b2", "Columns=1|2\r\nSelectedColumnNames=id|a|b\r\n", {"\"id\",\"a|b\"", "1,\"x\"", "2,\"y\""}}}) {
    SCOPED_TRACE(items + " " + keys);
    const auto run = Run({"session=" + session("ok.uls", false, items, keys), "logfile=ok.log"});
    EXPECT_EQ(0, run.Code) << run.Output;
    std::vector<std::string> written = FileLines("out.csv");
    if (!written.empty() && written.back().empty()) written.pop_back();
    EXPECT_EQ(lines, written);
  }
}

// Two tables of the same columns in other orders, a selection by names with
// "Columns" (made for the first table) also given and a column renamed: every
// table writes its own values of those names under the new names, into one
// file (similar tables) and into a file each (tables to files with the map),
// as csv, json and openpyxl read them.
TEST_F(ColumnNamesRun, ASelectionByNamesTakesEachTablesOwnColumnsWhateverColumnsHolds) {
  FConn->ExecSQL("create table h1 (id int, name varchar(20), city varchar(20))");
  FConn->ExecSQL("insert into h1 values (1, 'Ann', 'Oslo')");
  FConn->ExecSQL("create table h2 (city varchar(20), id int, name varchar(20))");
  FConn->ExecSQL("insert into h2 values ('Lyon', 2, 'Bob')");
  kxtest::WriteFile(FDir + "/read.py", R"py(import csv, json, sys, openpyxl
path = sys.argv[1]
if path.endswith(".csv"):
    rows = list(csv.reader(open(path, encoding="utf-8-sig", newline="")))
elif path.endswith(".json"):
    data = json.load(open(path, encoding="utf-8-sig"))
    records = next(v for v in data.values()) if isinstance(data, dict) else data
    rows = [list(records[0].keys())] + [list(r.values()) for r in records]
else:
    rows = [list(r) for r in openpyxl.load_workbook(path).active.iter_rows(values_only=True)]
print(json.dumps(rows))
)py");
  const auto rows = [&](const std::string& file) {
    std::string output;
    EXPECT_EQ(0, kxtest::RunCommand("cd '" + FDir + "' && /usr/bin/python3 read.py '" + file + "' 2>&1", &output))
        << output;
    return output;
  };
  const std::string keys = "Columns=1|2\r\nSelectedColumnNames=id|name\r\nFields=id###|who###\r\nMapColumns=1\r\n";
  const struct {
    std::string ext, similar, toFiles;
  } formats[] = {
      {"csv", "DestType=Csv\r\n", "DestType=CsvSet\r\nFileType=csv\r\n"},
      {"json", "DestType=Json\r\nJsonFormat=Array With Name\r\nArrayName=rows\r\n",
       "DestType=JsonSet\r\nJsonFormat=Array With Name\r\n"},
      {"xlsx", "DestType=Excel\r\nSheetName=data\r\n", "DestType=ExcelSet\r\nFileType=Xlsx (Excel 2007)\r\n"},
  };
  for (const auto& f : formats) {
    for (const bool toFiles : {false, true}) {
      SCOPED_TRACE(f.ext + (toFiles ? " to files" : " similar"));
      const std::string session = f.ext + (toFiles ? ".ula" : ".uls");
      kxtest::WriteFile(
          FDir + "/" + session,
          "[Unload]\r\nConvertType=TableSetToSelectFile" + std::string(toFiles ? "Set" : "") +
              "\r\nSourceType=TableSet\r\nSourceSchema=" + FSchema + "\r\nSelectedItems=h1,h2\r\n" +
              (toFiles ? f.toFiles + "DestFolder=" + f.ext + "\r\n" : f.similar + "DestFile=out." + f.ext + "\r\n") +
              "Encoding=UTF-8\r\nDestDelimiter=,\r\nDestQuotedBy=\"\r\nDestHeader=-1\r\n" + keys);
      const auto run = Run({"session=" + session, "logfile=" + f.ext + ".log"});
      ASSERT_EQ(0, run.Code) << run.Output << kxtest::ReadFile(FDir + "/" + f.ext + ".log");
      // Numbers stay numbers where the format tells them apart.
      const std::string id1 = f.ext == "csv" ? "\"1\"" : "1", id2 = f.ext == "csv" ? "\"2\"" : "2";
      if (toFiles) {
        EXPECT_EQ(rows(f.ext + "/h1." + f.ext), "[[\"id\", \"who\"], [" + id1 + ", \"Ann\"]]\n");
        EXPECT_EQ(rows(f.ext + "/h2." + f.ext), "[[\"id\", \"who\"], [" + id2 + ", \"Bob\"]]\n");
      } else {
        EXPECT_EQ(rows("out." + f.ext), "[[\"id\", \"who\"], [" + id1 + ", \"Ann\"], [" + id2 + ", \"Bob\"]]\n");
      }
    }
  }
}

// Similar tables whose columns stand in other orders and are of other kinds
// ("007", "+5", "" and "1e5" in texts where the first table has numbers and a
// date), with no column selection and with one by names: each value is
// written by its own table's column, under that column's name, as its own
// type says, in CSV, JSON and XLSX (read back by csv, json and openpyxl) and
// in MySQL and SQLite scripts (replayed by their shells). A column map that
// renames the columns of tables to files renames each table's own columns.
// Tables whose columns one file can not share (one lacks a column of the
// first, or has one more) are refused before anything is written, naming
// the tables and the column.
TEST_F(ColumnNamesRun, TablesOfOtherKindsGiveTheirOwnValuesOrAreRefused) {
  FConn->ExecSQL("create table k1 (id int, name varchar(20), d date)");
  FConn->ExecSQL("insert into k1 values (1, 'Ann', '2024-05-01')");
  FConn->ExecSQL("create table k2 (name varchar(20), d varchar(20), id varchar(10))");
  FConn->ExecSQL("insert into k2 values ('T', 'Oslo', '007'), ('', '1e5', '+5')");
  FConn->ExecSQL("create table k4 (id int, name varchar(20), d date, zip varchar(10))");
  FConn->ExecSQL("insert into k4 values (4, 'Dan', '2024-05-04', '0150')");
  const std::string replay = FSchema + "_r";
  kxtest::FreshSchema(*FConn, replay);
  const auto session = [&](const std::string& file, const std::string& items, const std::string& keys) {
    const bool toFiles = file.find(".ula") != std::string::npos;
    kxtest::WriteFile(FDir + "/" + file,
                      "[Unload]\r\nConvertType=TableSetToSelectFile" + std::string(toFiles ? "Set" : "") +
                          "\r\nSourceType=TableSet\r\nSourceSchema=" + FSchema + "\r\nSelectedItems=" + items +
                          "\r\nEncoding=UTF-8\r\nDestDelimiter=,\r\nDestQuotedBy=\"\r\n"
                          "DestQuotedNumber=0\r\nDestHeader=-1\r\n" +
                          keys);
    return file;
  };
  kxtest::WriteFile(FDir + "/read.py", R"py(import csv, json, sys, openpyxl
path = sys.argv[1]
if path.endswith(".json"):
    rows = json.load(open(path, encoding="utf-8"))["rows"]
    print(json.dumps([list(r.items()) for r in rows]))
else:
    rows = openpyxl.load_workbook(path).active.iter_rows(values_only=True)
    print(repr([list(r) for r in rows]))
)py");
  const auto read = [&](const std::string& file) {
    std::string output;
    EXPECT_EQ(0, kxtest::RunCommand("cd '" + FDir + "' && /usr/bin/python3 read.py '" + file + "' 2>&1", &output))
        << output;
    return output;
  };
  const auto mysql = [&](const std::string& table, const std::string& script) {
    e2e::RunSql(FServer, "CREATE TABLE `" + replay + "`.`" + table +
                             "` (id varchar(10), name varchar(20), d varchar(20));\n" +
                             kxtest::ReadFile(FDir + "/" + script));
    return e2e::RunSql(FServer, "SELECT id, name, d FROM `" + replay + "`.`" + table + "`;");
  };
  const auto sqlite = [&](const std::string& script) {
    kxtest::WriteFile(FDir + "/lite.in", "CREATE TABLE k (id, name, d);\n" + kxtest::ReadFile(FDir + "/" + script) +
                                             "\nSELECT typeof(id), id, name, d FROM k;\n");
    std::string output;
    EXPECT_EQ(0,
              kxtest::RunCommand("cd '" + FDir + "' && rm -f lite.db && sqlite3 -bail lite.db < lite.in 2>&1", &output))
        << output;
    return output;
  };
  const std::string json = "DestType=Json\r\nJsonFormat=Array With Name\r\nArrayName=rows\r\n";
  const auto script = [&](const std::string& dbType, const std::string& table) {
    return "DestType=Sql\r\nDestDBType=" + dbType + "\r\nDestSchema=" + (dbType == "Mysql" ? replay : "") +
           "\r\nDestTable=" + table + "\r\nDestMode=Insert\r\n";
  };
  for (const std::string names : {"", "SelectedColumnNames=id|name|d\r\n"}) {
    SCOPED_TRACE(names);
    const std::string tag = names.empty() ? "all" : "named";
    for (const auto& [file, keys] :
         std::vector<std::pair<std::string, std::string>>{{tag + ".csv", "DestType=Csv\r\n"},
                                                          {tag + ".json", json},
                                                          {tag + ".xlsx", "DestType=Excel\r\nSheetName=data\r\n"},
                                                          {tag + ".sql", script("Mysql", tag)},
                                                          {tag + ".lite", script("SQLite", "k")}}) {
      const auto run = Run({"session=" + session(file + ".uls", "k1,k2", "DestFile=" + file + "\r\n" + keys + names),
                            "logfile=" + file + ".log"});
      ASSERT_EQ(0, run.Code) << file << run.Output << kxtest::ReadFile(FDir + "/" + file + ".log");
    }
    EXPECT_EQ(FileLines(tag + ".csv"), (std::vector<std::string>{"\"id\",\"name\",\"d\"", "1,\"Ann\",\"2024-05-01\"",
                                                                 "\"007\",\"T\",\"Oslo\"", "\"+5\",\"\",\"1e5\""}));
    EXPECT_EQ(read(tag + ".json"),
              "[[[\"id\", 1], [\"name\", \"Ann\"], [\"d\", \"2024-05-01\"]], "
              "[[\"id\", \"007\"], [\"name\", \"T\"], [\"d\", \"Oslo\"]], "
              "[[\"id\", \"+5\"], [\"name\", \"\"], [\"d\", \"1e5\"]]]\n");
    EXPECT_EQ(read(tag + ".xlsx"),
              "[['id', 'name', 'd'], [1, 'Ann', '2024-05-01'], ['007', 'T', 'Oslo'], ['+5', '', '1e5']]\n");
    EXPECT_EQ(mysql(tag, tag + ".sql"), "1\tAnn\t2024-05-01\n007\tT\tOslo\n+5\t\t1e5\n")
        << kxtest::ReadFile(FDir + "/" + tag + ".sql");
    EXPECT_EQ(sqlite(tag + ".lite"), "integer|1|Ann|2024-05-01\ntext|007|T|Oslo\ntext|+5||1e5\n")
        << kxtest::ReadFile(FDir + "/" + tag + ".lite");
  }
  // Tables to files with a column map that renames every column: each
  // table's own columns get the names.
  const auto run = Run({"session=" + session("map.ula", "k1,k2",
                                             "DestType=CsvSet\r\nFileType=csv\r\nDestFolder=map\r\nMapColumns=1\r\n"
                                             "Fields=ID###|NAME###|D###\r\n"),
                        "logfile=map.log"});
  ASSERT_EQ(0, run.Code) << run.Output << kxtest::ReadFile(FDir + "/map.log");
  EXPECT_EQ(FileLines("map/k1.csv"), (std::vector<std::string>{"\"ID\",\"NAME\",\"D\"", "1,\"Ann\",\"2024-05-01\""}));
  EXPECT_EQ(FileLines("map/k2.csv"),
            (std::vector<std::string>{"\"ID\",\"NAME\",\"D\"", "\"007\",\"T\",\"Oslo\"", "\"+5\",\"\",\"1e5\""}));

  const std::string share =
      ": the tables of this session must give the same columns, each value under its own column's name; select the "
      "columns they share.";
  const struct {
    std::string session, items, keys, message;
  } refused[] = {
      {"less.uls", "k4,k1", "DestFile=less.json\r\n" + json,
       "The table \"k1\" has no column \"zip\", which the table \"k4\" has" + share},
      {"more.uls", "k1,k4", "DestType=Csv\r\nDestFile=more.csv\r\n",
       "The table \"k4\" has the column \"zip\", which the table \"k1\" has not" + share},
      {"more.ula", "k1,k4",
       "DestType=CsvSet\r\nFileType=csv\r\nDestFolder=more\r\nMapColumns=1\r\nFields=a###|b###|c###\r\n",
       "The table \"k4\" has the column \"zip\", which the table \"k1\" has not" + share},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.session);
    const auto refusal = Run({"session=" + session(c.session, c.items, c.keys), "logfile=refused.log"});
    EXPECT_EQ(2, refusal.Code) << refusal.Output;
    EXPECT_TRUE(ToldOnStderr(refusal.Output, c.message)) << refusal.Output;
    EXPECT_FALSE(kxtest::FileExists(FDir + "/less.json"));
    EXPECT_FALSE(kxtest::FileExists(FDir + "/more.csv"));
    EXPECT_FALSE(std::filesystem::exists(FDir + "/more"));
  }
  FConn->ExecSQL("DROP DATABASE IF EXISTS `" + replay + "`");
}

// A one-table session saved with both keys ("Columns" by number,
// "SelectedColumnNames" by name, as a window saves it), run after the table
// changed: the names decide, found as the server finds them, and where the
// numbers now select other columns (or one the table no longer has) the log
// says so, naming both; numbers alone select by number. The file, CSV and
// JSON, read back by csv and json, holds the server's rows of the columns
// the session names under their names. A named column the table lost
// refuses the run.
TEST_F(ColumnNamesRun, AOneTableSessionTakesTheColumnsItNamesAfterTheTableChanged) {
  kxtest::WriteFile(FDir + "/read.py", R"py(import csv, json, sys
path = sys.argv[1]
if path.endswith(".csv"):
    rows = list(csv.reader(open(path, encoding="utf-8", newline="")))
else:
    records = json.load(open(path, encoding="utf-8"))["rows"]
    rows = [list(records[0].keys())] + [[str(v) for v in r.values()] for r in records]
for row in rows:
    print("\t".join(row))
)py");
  const std::string both = "Columns=3|1\r\nSelectedColumnNames=c|a\r\nFields=c###|a###\r\n";
  const std::string other =
      "The session's \"Columns\" (3|1) and \"SelectedColumnNames\" (c|a) select other columns "
      "of the table \"tr\": ";
  const std::string taken = " by name. The columns of those names are taken.";
  const struct {
    std::string change;  // after the session was saved for tr (a, b, c)
    std::string keys;
    std::string columns;  // the server's select list for the rows expected, header first
    std::string told;     // in the log; or, where no file is written, the refusal
    bool refused = false;
  } cases[] = {
      {"", both, "'c', 'a' union all select c, a from tr", ""},
      {"add z varchar(5) default 'zz' first", both, "'c', 'a' union all select c, a from tr",
       other + "\"b\", \"z\" by number, \"c\", \"a\"" + taken},
      {"drop b", both, "'c', 'a' union all select c, a from tr",
       other + "column 3 (not there), \"a\" by number, \"c\", \"a\"" + taken},
      {"modify c varchar(5) first", both, "'c', 'a' union all select c, a from tr",
       other + "\"b\", \"c\" by number, \"c\", \"a\"" + taken},
      // Names in another letter case are the columns; their own names head them.
      {"add z varchar(5) default 'zz' first", "Columns=3|1\r\nSelectedColumnNames=C|A\r\n",
       "'c', 'a' union all select c, a from tr",
       "The session's \"Columns\" (3|1) and \"SelectedColumnNames\" (C|A) select other columns of the table "
       "\"tr\": \"b\", \"z\" by number, \"c\", \"a\"" +
           taken},
      {"add z varchar(5) default 'zz' first", "SelectedColumnNames=c|a\r\n", "'c', 'a' union all select c, a from tr",
       ""},
      {"add z varchar(5) default 'zz' first", "Columns=3|1\r\n", "'b', 'z' union all select b, z from tr", ""},
      {"drop a", both, "",
       "The session's \"SelectedColumnNames\" names the column \"a\", which the table \"tr\" does not have (it has 2 "
       "columns).",
       true},
  };
  const std::string json = "DestType=Json\r\nJsonFormat=Array With Name\r\nArrayName=rows\r\n";
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change + " / " + c.keys);
    FConn->ExecSQL("drop table if exists tr");
    FConn->ExecSQL("create table tr (a int, b varchar(5), c varchar(5))");
    FConn->ExecSQL("insert into tr values (1, 'b1', 'c1'), (2, 'b2', 'c2')");
    if (!c.change.empty()) FConn->ExecSQL("alter table tr " + c.change);
    const std::string rows = c.refused ? "" : e2e::RunSql(FServer, "use `" + FSchema + "`; select " + c.columns + ";");
    for (const std::string ext : {".csv", ".json"}) {
      const std::string out = "tr" + std::to_string(++n) + ext;
      std::remove((FDir + "/tr.log").c_str());
      const auto run = Run(
          {"session=" + Session("tr.uld", "tr", out, c.keys + (ext == ".json" ? json : "")), "logfile=tr.log"});
      const std::string log = kxtest::ReadFile(FDir + "/tr.log");
      if (c.refused) {
        EXPECT_EQ(2, run.Code) << run.Output;
        EXPECT_TRUE(ToldOnStderr(run.Output, c.told)) << run.Output;
        EXPECT_FALSE(kxtest::FileExists(FDir + "/" + out));
        continue;
      }
      EXPECT_EQ(0, run.Code) << run.Output << log;
      std::string read;
      EXPECT_EQ(0, kxtest::RunCommand("cd '" + FDir + "' && /usr/bin/python3 read.py '" + out + "' 2>&1", &read))
          << read;
      EXPECT_EQ(rows, read) << ext;
      if (c.told.empty())
        EXPECT_EQ(log.find("select other columns"), std::string::npos) << log;
      else
        EXPECT_NE(log.find(c.told), std::string::npos) << log;
    }
  }
}

// An older session's field map lists an entry for every column of the table
// as it stood when the session was saved ("Fields" of five entries, two
// columns selected). After the table changed (columns moved, one added
// first or last, one dropped), a session that gives the selected columns'
// numbers beside their names writes each named column under its own entry:
// its name, its NullIf text, its date format (a MySQL script shows them),
// byte for byte what it wrote before the change, from a table and from a
// query. Names without their numbers can not be tied to the entries, and a
// number past the map neither: the run is refused, naming the column; so is
// a column renamed since. Numbers alone read the map by position, as before.
TEST_F(ColumnNamesRun, AFieldMapOfEveryColumnGoesWithTheColumnsItWasSavedFor) {
  const std::string fields = "Fields=ID###|Alpha###-|Beta###|Gamma##yyyy-mm-dd#|Delta###\r\n";
  const std::string both = "Columns=2|4\r\nSelectedColumnNames=a|c\r\n" + fields;
  const std::string json = "DestType=Json\r\nJsonFormat=Array With Name\r\nArrayName=rows\r\n";
  const std::string sql = "DestType=Sql\r\nDestDBType=Mysql\r\nDestTable=t\r\nDestMode=Insert\r\n";
  const std::string query = "select * from fm order by id";
  const auto refusal = [](const std::string& source, const std::string& what) {
    return "The session's \"Fields\" lists 5 entries, one for each column of " + source +
           " as the session was saved, and " + what + ", so the session is not run.";
  };
  const std::string namesOnly =
      refusal("the table \"fm\"",
              "\"SelectedColumnNames\" names the selected columns without the \"Columns\" numbers they had then: "
              "which entry is the column \"a\"'s can not be told") +
      " Give one \"Fields\" entry for each selected column, or \"Columns\" as the session was saved.";
  const struct {
    std::string change;  // after the session was saved for fm (id, a, b, c, d)
    std::string keys;
    bool query;
    std::string refused;  // the refusal; empty where the files are those written before the change
  } cases[] = {
      {"", both, false, ""},
      {"", both, true, ""},
      {"modify c date after id, modify a varchar(10) after b", both, false, ""},
      {"modify c date after id, modify a varchar(10) after b", both, true, ""},
      {"add z int first", both, false, ""},
      {"add z int first", both, true, ""},
      {"add e int", both, false, ""},
      {"drop b", both, false, ""},
      {"drop d", both, true, ""},
      {"rename column c to cc", both, false,
       "The session's \"SelectedColumnNames\" names the column \"c\", which the table \"fm\" does not have (it has 5 "
       "columns)."},
      {"", "SelectedColumnNames=a|c\r\n" + fields, false, namesOnly},
      {"modify c date after id, modify a varchar(10) after b", "SelectedColumnNames=a|c\r\n" + fields, false,
       namesOnly},
      // A number past the map: the number names no column now either, so the names decide, and the log says so.
      {"", "Columns=2|7\r\nSelectedColumnNames=a|c\r\n" + fields, false,
       refusal("the table \"fm\"",
               "none for the column \"c\", which \"Columns\" numbered 7 then: its destination name and settings can "
               "not be told")},
      // Numbers alone: the map by position, as before.
      {"", "Columns=2|4\r\n" + fields, false, ""},
      {"add z int first", "Columns=2|4\r\n" + fields, false,
       "The session's \"Fields\" lists 5 destination columns for the 2 columns it selects (\"Columns\", "
       "\"SelectedColumnNames\") of the 6 the source has: give one \"Fields\" entry per selected column."},
  };
  std::map<std::string, std::string> before;  // the files of the unchanged table, by source and format
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change + " / " + c.keys + (c.query ? " (query)" : ""));
    FConn->ExecSQL("drop table if exists fm");
    FConn->ExecSQL("create table fm (id int, a varchar(10), b varchar(10), c date, d varchar(10))");
    FConn->ExecSQL("insert into fm values (1, 'a1', 'b1', '2024-05-01', 'd1'), (2, '-', 'b2', '2024-05-02', '-')");
    if (!c.change.empty()) FConn->ExecSQL("alter table fm " + c.change);
    for (const std::string ext : {".csv", ".json", ".sql"}) {
      const std::string out = "fm" + std::to_string(++n) + ext;
      const std::string keys = c.keys + (ext == ".json" ? json : ext == ".sql" ? sql : "");
      const auto run = Run({"session=" + Session("fm.uld", "fm", out, keys, c.query ? query : ""), "logfile=fm.log"});
      if (!c.refused.empty()) {
        EXPECT_EQ(2, run.Code) << run.Output;
        EXPECT_TRUE(ToldOnStderr(run.Output, c.refused)) << run.Output;
        EXPECT_FALSE(kxtest::FileExists(FDir + "/" + out));
        continue;
      }
      ASSERT_EQ(0, run.Code) << run.Output << kxtest::ReadFile(FDir + "/fm.log");
      const std::string key = std::string(c.query ? "query" : "table") + ext + c.keys;
      const std::string written = kxtest::ReadFile(FDir + "/" + out);
      if (c.change.empty())
        before[key] = written;
      else
        EXPECT_EQ(before.at(key), written) << ext;
    }
  }
  // What the unchanged table gave: each entry's name, NullIf text and date format on its own column.
  for (const std::string source : {"table", "query"}) {
    EXPECT_EQ(before.at(source + ".csv" + both),
              "\"Alpha\",\"Gamma\"\r\n\"a1\",\"2024-05-01\"\r\n\"-\",\"2024-05-02\"\r\n");
    const std::string script = before.at(source + ".sql" + both);
    EXPECT_NE(
        script.find("insert into `t` (`Alpha`,`Gamma`) \r\n  values ('a1',str_to_date('2024-05-01','%Y-%m-%d')) ;\r\n"
                    "insert into `t` (`Alpha`,`Gamma`) \r\n  values (null,str_to_date('2024-05-02','%Y-%m-%d')) ;"),
        std::string::npos)
        << script;
  }
  EXPECT_NE(before.at("table.json" + both).find("\"Alpha\":\"a1\""), std::string::npos)
      << before.at("table.json" + both);
  EXPECT_EQ(before.at("table.csv" + std::string("Columns=2|4\r\n") + fields), before.at("table.csv" + both));
}
