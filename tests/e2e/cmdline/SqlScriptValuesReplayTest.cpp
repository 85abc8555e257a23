// SQL scripts of one table, of similar tables and of tables to files,
// replayed by each target's own shell (the mariadb client under strict SQL
// mode, psql with ON_ERROR_STOP, sqlite3 -bail) and read back value for
// value: every date the server holds stays that date, whatever kind of run
// wrote it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>

#include "engine/USqlWriter.h"
#include "tests/e2e/cmdline/UnattendedRunSupport.h"

namespace {

struct TPgServer {
  std::string Host, Port, User, Password, Database, Bin;
};

std::optional<TPgServer> TestPostgres() {
  auto get = [](const char* name) {
    const char* v = std::getenv(name);
    return std::string(v ? v : "");
  };
  TPgServer s{get("KESTRIX_TEST_PG_HOST"),     get("KESTRIX_TEST_PG_PORT"),     get("KESTRIX_TEST_PG_USER"),
              get("KESTRIX_TEST_PG_PASSWORD"), get("KESTRIX_TEST_PG_DATABASE"), get("KESTRIX_TEST_PG_BIN")};
  if (s.Host.empty() || s.Port.empty() || s.User.empty() || s.Database.empty()) return std::nullopt;
  return s;
}

class SqlScriptValuesReplay : public e2e::TUnattendedRun {
protected:
  void SetUp() override {
    TUnattendedRun::SetUp();
    if (IsSkipped()) return;
    FReplay = FSchema + "_r";
    kxtest::FreshSchema(*FConn, FReplay);
    FPg = TestPostgres();
    FPgSchema = "kx_pgv_" + std::to_string(::getpid());
  }
  void TearDown() override {
    if (FConn) FConn->ExecSQL("DROP DATABASE IF EXISTS `" + FReplay + "`");
    if (FPg) {
      std::string out;
      Shell("PostgreSQL", "DROP SCHEMA IF EXISTS \"" + FPgSchema + "\" CASCADE;\n", out);
    }
  }

  // The target table's name as the dialect's script and shell write it.
  std::string Target(const std::string& dbType, const std::string& table) const {
    if (dbType == "Mysql") return "`" + FReplay + "`.`" + table + "`";
    if (dbType == "PostgreSQL") return "\"" + FPgSchema + "\".\"" + table + "\"";
    return "\"" + table + "\"";
  }
  // The session keys of a script into the dialect's table.
  std::string ScriptKeys(const std::string& dbType, const std::string& table) const {
    const std::string schema = dbType == "Mysql" ? FReplay : dbType == "PostgreSQL" ? FPgSchema : "";
    return "DestDBType=" + dbType + "\r\nDestSchema=" + schema + "\r\nDestTable=" + table + "\r\nDestMode=Insert\r\n";
  }

  // Runs the SQL text in the dialect's own shell: its exit status, its output in out.
  int Shell(const std::string& dbType, const std::string& sql, std::string& out) const {
    const std::string file = FDir + "/shell_" + std::to_string(++FShells) + ".sql";
    kxtest::WriteFile(file, sql);
    std::string command;
    if (dbType == "Mysql") {
      command = "MYSQL_PWD=" + e2e::ShellQuote(FServer.password) + " mariadb --protocol=TCP -h " +
                e2e::ShellQuote(FServer.host) + " -P " + std::to_string(FServer.port) + " -u " +
                e2e::ShellQuote(FServer.user) + " --default-character-set=utf8mb4 -N -B < " + e2e::ShellQuote(file);
    } else if (dbType == "PostgreSQL") {
      command = "PGPASSWORD=" + e2e::ShellQuote(FPg->Password) + " " + FPgEnv +
                e2e::ShellQuote(FPg->Bin.empty() ? "psql" : FPg->Bin + "/psql") +
                " -X -q -A -t -v ON_ERROR_STOP=1 -h " + e2e::ShellQuote(FPg->Host) + " -p " +
                e2e::ShellQuote(FPg->Port) + " -U " + e2e::ShellQuote(FPg->User) + " -d " +
                e2e::ShellQuote(FPg->Database) + " -f " + e2e::ShellQuote(file);
    } else {
      command = "sqlite3 -bail " + e2e::ShellQuote(FDir + "/lite.db") + " < " + e2e::ShellQuote(file);
    }
    return kxtest::RunCommand(command + " 2>&1", &out);
  }

  // A fresh target table `table` of the columns (the dialect's own types),
  // the script run into it, then the rows as "value|value|..." lines in the
  // order of the first: each column's value as a text ("num:name": a
  // number's), or in upper-case hexadecimal digits the bytes of its text
  // ("hex:name") or of its binary value ("bin:name"), and NULL for a null.
  // The shell's output and exit status. before: rows the table holds before
  // the script ("(id, a) VALUES (1, 2)"), none when empty.
  int Replay(const std::string& dbType, const std::string& table, const std::string& columns,
             const std::vector<std::string>& names, const std::string& script, std::string& out,
             const std::string& before = "") const {
    const bool mysql = dbType == "Mysql";
    const std::string target = Target(dbType, table);
    std::string sql;
    if (mysql)
      sql = "SET SESSION sql_mode='STRICT_ALL_TABLES,NO_ZERO_DATE,NO_ZERO_IN_DATE';\n";
    else if (dbType == "PostgreSQL")
      sql = "SET client_min_messages = warning;\nCREATE SCHEMA IF NOT EXISTS \"" + FPgSchema + "\";\n";
    sql += "DROP TABLE IF EXISTS " + target + ";\nCREATE TABLE " + target + " " + columns + ";\n";
    if (!before.empty()) sql += "INSERT INTO " + target + " " + before + ";\n";
    sql += kxtest::ReadFile(script) + "\n";
    std::string row;
    for (const std::string& given : names) {
      const std::string how = given.size() > 4 && given[3] == ':' ? given.substr(0, 3) : "";
      const std::string name = how.empty() ? given : given.substr(4);
      const std::string column = mysql ? "`" + name + "`" : "\"" + name + "\"";
      std::string value;
      if (how.empty() || how == "num")
        value = mysql ? "CAST(" + column + (how.empty() ? "" : "+0") + " AS CHAR)" : "CAST(" + column + " AS TEXT)";
      else if (dbType != "PostgreSQL")
        value = "hex(" + column + ")";
      else if (how == "hex")
        value = "upper(encode(convert_to(" + column + ", 'UTF8'), 'hex'))";
      else
        value = "upper(encode(" + column + ", 'hex'))";
      value = mysql ? "IFNULL(" + value + ", 'NULL')"
                    : "CASE WHEN " + column + " IS NULL THEN 'NULL' ELSE " + value + " END";
      row += row.empty() ? value : (mysql ? ", '|', " : " || '|' || ") + value;
    }
    if (mysql) row = "CONCAT(" + row + ")";
    sql += "SELECT " + row + " FROM " + target + " ORDER BY 1;\n";
    return Shell(dbType, sql, out);
  }

  bool HasShell(const std::string& dbType) const {
    if (dbType == "PostgreSQL") return FPg.has_value();
    if (dbType == "SQLite") return kxtest::RunCommand("sqlite3 -version >/dev/null 2>&1") == 0;
    return true;
  }

  std::string FReplay, FPgSchema;
  std::optional<TPgServer> FPg;
  // Further settings of psql's environment ("PGTZ=UTC "), each with a blank behind.
  std::string FPgEnv;
  mutable int FShells = 0;
};

const char* const kDialects[] = {"Mysql", "PostgreSQL", "SQLite"};

// The target's date and date-time types.
std::string DateColumns(const std::string& dbType) {
  return dbType == "Mysql" ? "(id INT, d DATE NULL, dt DATETIME NULL)" : "(id INT, d DATE NULL, dt TIMESTAMP NULL)";
}

}  // namespace

// The first days of 1900 and the last of 1899 are dates like any other:
// scripts from a table and from a query, with and without a date format,
// write them as those dates, and every dialect's shell stores them.
TEST_F(SqlScriptValuesReplay, DatesAround1900StayDates) {
  FConn->ExecSQL("CREATE TABLE d (id INT PRIMARY KEY, d DATE NULL, dt DATETIME NULL)");
  FConn->ExecSQL(
      "INSERT INTO d VALUES (1, '1900-01-01', '1899-12-31 00:00:00'), (2, '1899-12-31', '1900-01-01 00:00:00'), "
      "(3, NULL, '2024-03-05 14:07:09')");
  const std::string want =
      "1|1900-01-01|1899-12-31 00:00:00\n2|1899-12-31|1900-01-01 00:00:00\n3|NULL|2024-03-05 14:07:09\n";
  const struct {
    const char* name;
    std::string sql, fields;
  } runs[] = {
      {"table", "", ""},
      {"query", "SELECT id, d, dt FROM d", ""},
      {"formats", "", "Fields=id###|d##yyyy-mm-dd#|dt##yyyy-mm-dd hh24:mi:ss#\r\n"},
  };
  for (const char* dbType : kDialects) {
    if (!HasShell(dbType)) continue;
    for (const auto& r : runs) {
      SCOPED_TRACE(std::string(dbType) + " " + r.name);
      const std::string name = std::string(dbType) + "_" + r.name;
      const std::string session = Session(name + ".uld", "d", name + ".sql",
                                          "DestType=Sql\r\n" + ScriptKeys(dbType, "d") + r.fields, r.sql);
      const auto run = Run({"session=" + session, "logfile=" + name + ".log"});
      ASSERT_EQ(0, run.Code) << run.Output;
      std::string out;
      EXPECT_EQ(0, Replay(dbType, "d", DateColumns(dbType), {"id", "d", "dt"}, FDir + "/" + name + ".sql", out)) << out;
      EXPECT_EQ(want, out) << kxtest::ReadFile(FDir + "/" + name + ".sql");
    }
  }
}

// A column whose name holds "=", "#" or a blank keeps its own NullIf text
// and date format: no other column takes them, in the run and in every
// dialect's replay.
TEST_F(SqlScriptValuesReplay, ColumnSettingsStayWithTheirColumnWhateverItsName) {
  FConn->ExecSQL(
      "CREATE TABLE eqm (id INT PRIMARY KEY, `x=y` VARCHAR(10), x VARCHAR(10), `e=x` DATE, e DATE, `a#b` VARCHAR(10), "
      "` c` VARCHAR(10))");
  FConn->ExecSQL(
      "INSERT INTO eqm VALUES (1, 'NULL', 'y=NULL', '2024-03-04', '2024-03-05', 'NULL', 'NULL'), "
      "(2, 'v', 'NULL', NULL, '2024-12-31', 'x', '-')");
  const std::string fields = "Fields=id###|x=y###NULL|x###|e=x##yyyy-mm-dd#|e###|a#b###NULL|  c###-\r\n";
  // Only the column given a null text loses its text.
  const std::string want =
      "1|NULL|793D4E554C4C|2024-03-04|2024-03-05|NULL|4E554C4C\n2|76|4E554C4C|NULL|2024-12-31|78|NULL\n";
  for (const char* dbType : kDialects) {
    if (!HasShell(dbType)) continue;
    SCOPED_TRACE(dbType);
    const std::string name = std::string("eqm_") + dbType;
    const std::string session = Session(name + ".uld", "eqm", name + ".sql",
                                        "DestType=Sql\r\n" + ScriptKeys(dbType, "eqm") + fields);
    const auto run = Run({"session=" + session, "logfile=" + name + ".log"});
    ASSERT_EQ(0, run.Code) << run.Output;
    const std::string q = std::string(dbType) == "Mysql" ? "`" : "\"";
    const std::string columns = "(id INT, " + q + "x=y" + q + " VARCHAR(10), x VARCHAR(10), " + q + "e=x" + q +
                                " DATE, e DATE, " + q + "a#b" + q + " VARCHAR(10), " + q + "  c" + q + " VARCHAR(10))";
    std::string out;
    EXPECT_EQ(0, Replay(dbType, "eqm", columns, {"id", "hex:x=y", "hex:x", "e=x", "e", "hex:a#b", "hex:  c"},
                        FDir + "/" + name + ".sql", out))
        << out;
    EXPECT_EQ(want, out) << kxtest::ReadFile(FDir + "/" + name + ".sql");
  }
}

// Similar tables whose columns stand at other places in other letter case
// give each value its own column's type in one script (bytes stay bytes, a
// BIT a number, a DATE a date), without a column selection, with one by
// names and with "Columns" alone, which takes the first table's columns by
// their names.
TEST_F(SqlScriptValuesReplay, SimilarTablesWriteEachValueByItsOwnColumnsType) {
  FConn->ExecSQL("CREATE TABLE x1 (id INT, bin VARBINARY(8), b BIT(8), bl BLOB, d DATE, n DECIMAL(6,2), extra INT)");
  FConn->ExecSQL("INSERT INTO x1 VALUES (1, X'C328FF', b'1000001', X'00FF', '2024-02-29', 12.50, 7)");
  FConn->ExecSQL("CREATE TABLE x2 (EXTRA INT, N DECIMAL(6,2), BL BLOB, D DATE, B BIT(8), BIN VARBINARY(8), ID INT)");
  FConn->ExecSQL("INSERT INTO x2 VALUES (8, -0.50, X'2700', '1999-12-31', b'1000010', X'00412700', 2)");
  const std::map<std::string, std::string> columns = {
      {"Mysql", "(id INT, bin VARBINARY(8), b BIT(8), bl BLOB, d DATE, n DECIMAL(6,2), extra INT)"},
      {"PostgreSQL", "(id INT, bin BYTEA, b INT, bl BYTEA, d DATE, n NUMERIC(6,2), extra INT)"},
      {"SQLite", "(id INTEGER, bin BLOB, b INTEGER, bl BLOB, d TEXT, n NUMERIC, extra INTEGER)"}};
  const std::map<std::string, std::string> wants = {
      {"Mysql", "1|C328FF|65|00FF|2024-02-29|12.50|7\n2|00412700|66|2700|1999-12-31|-0.50|8\n"},
      {"PostgreSQL", "1|C328FF|65|00FF|2024-02-29|12.50|7\n2|00412700|66|2700|1999-12-31|-0.50|8\n"},
      {"SQLite", "1|C328FF|65|00FF|2024-02-29|12.5|7\n2|00412700|66|2700|1999-12-31|-0.5|8\n"}};
  const struct {
    const char* name;
    std::string keys;
  } selections[] = {
      {"all", ""},
      {"names", "MapColumns=1\r\nSelectedColumnNames=id|bin|b|bl|d|n|extra\r\n"},
      {"numbers", "MapColumns=1\r\nColumns=1|2|3|4|5|6|7\r\n"},
  };
  for (const char* dbType : kDialects) {
    if (!HasShell(dbType)) continue;
    for (const auto& selection : selections) {
      SCOPED_TRACE(std::string(dbType) + " " + selection.name);
      const std::string name = std::string("x_") + dbType + "_" + selection.name;
      kxtest::WriteFile(FDir + "/" + name + ".uls",
                        "[Unload]\r\nConvertType=TableSetToSelectFile\r\nSourceType=TableSet\r\nDestType=Sql\r\n"
                        "SourceSchema=" +
                            FSchema + "\r\nSelectedItems=x1,x2\r\nDestFile=" + name + ".sql\r\nEncoding=UTF-8\r\n" +
                            ScriptKeys(dbType, "x") + selection.keys);
      const auto run = Run({"session=" + name + ".uls", "logfile=" + name + ".log"});
      ASSERT_EQ(0, run.Code) << run.Output << kxtest::ReadFile(FDir + "/" + name + ".log");
      std::string out;
      EXPECT_EQ(0, Replay(dbType, "x", columns.at(dbType), {"id", "bin:bin", "num:b", "bin:bl", "d", "n", "extra"},
                          FDir + "/" + name + ".sql", out))
          << out << kxtest::ReadFile(FDir + "/" + name + ".sql");
      EXPECT_EQ(wants.at(dbType), out) << kxtest::ReadFile(FDir + "/" + name + ".sql");
    }
  }
}

// "Columns" alone over similar tables takes the first table's columns by
// their names: a later table that has them at other places gives them.
TEST_F(SqlScriptValuesReplay, ColumnsAloneTakesTheFirstTablesColumnsByName) {
  FConn->ExecSQL("CREATE TABLE sa (id INT, code VARCHAR(5), d DATE, Name VARCHAR(9))");
  FConn->ExecSQL("INSERT INTO sa VALUES (1, 'a', '2024-01-01', 'n1')");
  FConn->ExecSQL("CREATE TABLE sd (id INT, code VARCHAR(5), name VARCHAR(9))");
  FConn->ExecSQL("INSERT INTO sd VALUES (2, 'b', 'n2')");
  kxtest::WriteFile(FDir + "/cols.uls",
                    "[Unload]\r\nConvertType=TableSetToSelectFile\r\nSourceType=TableSet\r\nDestType=Csv\r\n"
                    "SourceSchema=" +
                        FSchema +
                        "\r\nSelectedItems=sa,sd\r\nDestFile=cols.csv\r\nEncoding=UTF-8\r\nDestDelimiter=,\r\n"
                        "DestQuotedBy=\"\r\nDestHeader=-1\r\nColumns=1|2|4\r\n");
  const auto run = Run({"session=cols.uls", "logfile=cols.log"});
  ASSERT_EQ(0, run.Code) << run.Output;
  EXPECT_EQ(FileLines("cols.csv"),
            (std::vector<std::string>{"\"id\",\"code\",\"Name\"", "\"1\",\"a\",\"n1\"", "\"2\",\"b\",\"n2\""}));
}

// A date that no calendar has (the zero date, a zero month or day) is
// written as the server's text in every kind of run, with and without a
// date format: psql refuses it rather than storing another date, and
// SQLite keeps the text.
TEST_F(SqlScriptValuesReplay, DatesNoCalendarHasAreNeverTurnedIntoOthers) {
  FConn->ExecSQL("SET SESSION sql_mode = ''");
  for (const char* table : {"z1", "z2"}) {
    FConn->ExecSQL(std::string("CREATE TABLE ") + table + " (id INT, d DATE NULL)");
    FConn->ExecSQL(std::string("INSERT INTO ") + table +
                   " VALUES (1, '2024-01-01'), (2, '0000-00-00'), (3, '2024-02-00'), (4, '2024-00-00')");
  }
  const std::string zeroDates[] = {"'0000-00-00'", "'2024-02-00'", "'2024-00-00'"};
  for (const char* dbType : {"PostgreSQL", "SQLite"}) {
    if (!HasShell(dbType)) continue;
    const std::string tag = dbType;
    const std::string keys = "SourceType=TableSet\r\nSourceSchema=" + FSchema +
                             "\r\nSelectedItems=z1,z2\r\nEncoding=UTF-8\r\n" + ScriptKeys(dbType, "z");
    const struct {
      std::string name, session, script;
    } runs[] = {
        {"one", Session(tag + "one.uld", "z1", tag + "one.sql", "DestType=Sql\r\n" + ScriptKeys(dbType, "z")),
         tag + "one.sql"},
        {"format",
         Session(tag + "format.uld", "z1", tag + "format.sql",
                 "DestType=Sql\r\n" + ScriptKeys(dbType, "z") + "Fields=id###|d##yyyy-mm-dd#\r\n"),
         tag + "format.sql"},
        {"similar", tag + "similar.uls", tag + "similar.sql"},
        {"files", tag + "files.ula", tag + "files/z1.sql"},
    };
    kxtest::WriteFile(FDir + "/" + tag + "similar.uls",
                      "[Unload]\r\nConvertType=TableSetToSelectFile\r\nDestType=Sql\r\n" + keys + "DestFile=" + tag +
                          "similar.sql\r\n");
    kxtest::WriteFile(FDir + "/" + tag + "files.ula",
                      "[Unload]\r\nConvertType=TableSetToSelectFileSet\r\nDestType=SqlSet\r\n" + keys +
                          "DestFolder=" + tag + "files\r\n");
    for (const auto& r : runs) {
      SCOPED_TRACE(tag + " " + r.name);
      const auto run = Run({"session=" + r.session, "logfile=" + tag + r.name + ".log"});
      ASSERT_EQ(0, run.Code) << run.Output << kxtest::ReadFile(FDir + "/" + tag + r.name + ".log");
      const std::string script = kxtest::ReadFile(FDir + "/" + r.script);
      for (const std::string& zero : zeroDates) {
        EXPECT_NE(script.find("," + zero + ")"), std::string::npos) << zero << "\n" << script;
        EXPECT_EQ(script.find("(" + zero + ","), std::string::npos) << zero << "\n" << script;
      }
      std::string out;
      // Tables to files write each table into one of its name.
      const int code = Replay(dbType, r.name == "files" ? "z1" : "z", "(id INT, d DATE)", {"id", "d"},
                              FDir + "/" + r.script, out);
      if (tag == "PostgreSQL") {
        EXPECT_NE(0, code) << out;
        EXPECT_NE(out.find("out of range"), std::string::npos) << out;
      } else {
        EXPECT_EQ(0, code) << out;
        std::string rows;
        for (const char* row : {"1|2024-01-01\n", "2|0000-00-00\n", "3|2024-02-00\n", "4|2024-00-00\n"})
          rows += r.name == "similar" ? std::string(row) + row : std::string(row);
        EXPECT_EQ(rows, out) << script;
      }
    }
  }
}

// The server's zero date of every precision, of DATETIME and of TIMESTAMP,
// is written as its text in every dialect and kind of run, from a table and
// from a query: no script writes null for it, mariadb stores it again (an
// update and an upsert over a row that held none of it included), and
// sqlite3 keeps the text.
TEST_F(SqlScriptValuesReplay, ZeroDatesOfEveryPrecisionAreWrittenAsTheirText) {
  std::string columns = "(id INT PRIMARY KEY", names = "id", zeros = "1", all = "CONCAT_WS('|', id";
  std::string lite = "(id INTEGER PRIMARY KEY";
  std::vector<std::string> read = {"id"};
  for (int p = 0; p <= 6; ++p) {
    const std::string d = "d" + std::to_string(p), t = "t" + std::to_string(p), n = std::to_string(p);
    columns += ", " + d + " DATETIME(" + n + ") NULL, " + t + " TIMESTAMP(" + n + ") NULL DEFAULT NULL";
    lite += ", " + d + " TEXT, " + t + " TEXT";
    names += "," + d + "," + t;
    zeros += ",'0000-00-00','0000-00-00'";
    all += ", " + d + ", " + t;
    read.push_back(d);
    read.push_back(t);
  }
  columns += ")";
  lite += ")";
  all += ")";
  FConn->ExecSQL("SET SESSION sql_mode = ''");
  FConn->ExecSQL("CREATE TABLE zd " + columns);
  FConn->ExecSQL("INSERT INTO zd VALUES (" + zeros + ")");
  const std::string want = e2e::RunSql(FServer, "SELECT " + all + " FROM `" + FSchema + "`.zd;\n");
  ASSERT_NE(want.find("|0000-00-00 00:00:00.0|"), std::string::npos) << want;
  for (const std::string dbType : kDialects) {
    if (!HasShell(dbType)) continue;
    for (const std::string mode : {"Insert", "Update", "Upsert"}) {
      for (const bool query : {false, true}) {
        SCOPED_TRACE(dbType + " " + mode + (query ? " query" : " table"));
        const std::string name = "zd_" + dbType + "_" + mode + (query ? "_q" : "_t");
        std::string keys = "DestType=Sql\r\n" + ScriptKeys(dbType, "zd") + "DestUpdateKey=id\r\n";
        keys.replace(keys.find("DestMode=Insert"), 15, "DestMode=" + mode);
        const auto run = Run({"session=" + Session(name + ".uld", "zd", name + ".sql", keys,
                                                   query ? "SELECT " + names + " FROM zd" : ""),
                              "logfile=" + name + ".log"});
        ASSERT_EQ(0, run.Code) << run.Output;
        const std::string script = kxtest::ReadFile(FDir + "/" + name + ".sql");
        EXPECT_EQ(script.find("null"), std::string::npos) << script;
        for (int p = 0; p <= 6; ++p) {
          const std::string zero = "'0000-00-00 00:00:00" + (p ? "." + std::string(p, '0') : "") + "'";
          EXPECT_NE(script.find(zero), std::string::npos) << zero << "\n" << script;
        }
        std::string out;
        if (dbType == "Mysql") {
          const std::string target = Target(dbType, "zd");
          EXPECT_EQ(0, Shell(dbType,
                             "DROP TABLE IF EXISTS " + target + ";\nCREATE TABLE " + target + " " + columns + ";\n" +
                                 (mode == "Insert" ? "" : "INSERT INTO " + target + " (id) VALUES (1);\n") + script +
                                 "\nSELECT " + all + " FROM " + target + ";\n",
                             out))
              << out;
          EXPECT_EQ(want, out) << script;
        } else if (dbType == "SQLite" && mode == "Insert") {
          EXPECT_EQ(0, Replay(dbType, "zd", lite, read, FDir + "/" + name + ".sql", out)) << out;
          EXPECT_EQ(want, out) << script;
        }
      }
    }
  }
}

// A PostgreSQL script holds the digits of a value without a zone, whatever
// psql's TimeZone (a date format read by to_timestamp included, one given in
// "Fields" and one that a run of several tables takes from its first rows,
// across Berlin's spring and autumn changes, and one that reads the date
// alone), and names the encoding of its
// bytes, so psql in UTF-8 stores the characters of an ANSI script too. An
// encoding psql or sqlite3 cannot read is refused before the run.
TEST_F(SqlScriptValuesReplay, PostgresScriptsKeepTheirDigitsAndCharacters) {
  if (!FPg) GTEST_SKIP() << "KESTRIX_TEST_PG_* not set: no PostgreSQL server";
  FConn->ExecSQL("CREATE TABLE pt (id INT PRIMARY KEY, dt DATETIME(1) NULL, t VARCHAR(20) NULL)");
  FConn->ExecSQL("CREATE TABLE pt2 LIKE pt");
  FConn->ExecSQL(
      "INSERT INTO pt VALUES (1, '2024-03-31 02:30:00', 'caf\xC3\xA9 \xE2\x82\xAC\xC5\xA0'), "
      "(2, '2024-03-31 02:30:00.5', '\xC3\x83\xC2\xA9'), (3, '2024-10-27 02:30:00', 'x'), "
      "(4, '2024-06-01 12:00:00', NULL)");
  FConn->ExecSQL("INSERT INTO pt2 VALUES (5, '2024-03-31 02:59:59.9', 'y')");
  const std::string rows =
      "1|2024-03-31 02:30:00|636166C3A920E282ACC5A0\n2|2024-03-31 02:30:00.5|C383C2A9\n3|2024-10-27 02:30:00|78\n"
      "4|2024-06-01 12:00:00|NULL\n";
  const std::string keys = ScriptKeys("PostgreSQL", "pt");
  kxtest::WriteFile(FDir + "/similar.uls",
                    "[Unload]\r\nConvertType=TableSetToSelectFile\r\nSourceType=TableSet\r\nDestType=Sql\r\n"
                    "SourceSchema=" +
                        FSchema + "\r\nSelectedItems=pt,pt2\r\nDestFile=similar.sql\r\nEncoding=UTF-8\r\n" + keys);
  const struct {
    std::string name, session, want;
  } runs[] = {
      {"format",
       Session("format.uld", "pt", "format.sql",
               "DestType=Sql\r\nEncoding=UTF-8\r\n" + keys + "Fields=id###|dt##yyyy-mm-dd hh24:mi:ss.f#|t###\r\n"),
       rows},
      // A format that reads the date alone does not read a date and time:
      // the value goes in as the server's date and time, no digit of it
      // taken for a zone.
      {"date",
       Session("date.uld", "pt", "date.sql",
               "DestType=Sql\r\nEncoding=UTF-8\r\n" + keys + "Fields=id###|dt##yyyy-mm-dd#|t###\r\n"),
       rows},
      {"ansi", Session("ansi.uld", "pt", "ansi.sql", "DestType=Sql\r\nEncoding=ANSI\r\n" + keys), rows},
      {"similar", "similar.uls", rows + "5|2024-03-31 02:59:59.9|79\n"},
  };
  for (const auto& r : runs) {
    const auto run = Run({"session=" + r.session, "logfile=" + r.name + ".log"});
    ASSERT_EQ(0, run.Code) << r.name << run.Output;
    for (const char* zone : {"UTC", "Europe/Berlin"}) {
      SCOPED_TRACE(r.name + " " + zone);
      FPgEnv = std::string("PGTZ=") + zone + " PGCLIENTENCODING=UTF8 ";
      std::string out;
      EXPECT_EQ(0, Replay("PostgreSQL", "pt", "(id INT, dt TIMESTAMP(1) NULL, t VARCHAR(20) NULL)",
                          {"id", "dt", "hex:t"}, FDir + "/" + r.name + ".sql", out))
          << out;
      EXPECT_EQ(r.want, out) << kxtest::ReadFile(FDir + "/" + r.name + ".sql");
    }
  }
  FPgEnv.clear();
  EXPECT_TRUE(StartsStr("SET client_encoding = 'WIN1252';\r\n", kxtest::ReadFile(FDir + "/ansi.sql")));

  // UTF-16, which no shell reads: refused before anything is written.
  const struct {
    const char *type, *family, *shell;
  } families[] = {{"PostgreSQL", "PostgreSQL", "psql"}, {"SQLite", "SQLite", "sqlite3"}, {"Mysql", "MySQL", "mariadb"}};
  for (const auto& f : families) {
    for (const std::string encoding : {"Unicode", "Unicode Big Endian"}) {
      SCOPED_TRACE(std::string(f.type) + " " + encoding);
      const auto run = Run(
          {"session=" + Session("u16.uld", "pt", "u16.sql",
                                "DestType=Sql\r\nEncoding=" + encoding + "\r\n" + ScriptKeys(f.type, "pt")),
           "logfile=u16.log"});
      EXPECT_EQ(2, run.Code) << run.Output;
      EXPECT_TRUE(ToldOnStderr(run.Output, std::string("A ") + f.family + " script is read by " + f.shell +
                                               ", which reads no UTF-16: the key \"Encoding\" holds \"" + encoding +
                                               "\", and a " + f.family +
                                               " script takes \"ANSI\", \"UTF-8\" or \"UTF-8 + BOM\"."))
          << run.Output;
      EXPECT_FALSE(kxtest::FileExists(FDir + "/u16.sql"));
    }
  }
}

// A date goes into its column's conversion only where the column's format
// reads it. DATE and DATETIME values (the server's text) that a format
// does not read go in through the conversion of their own layout, and the
// shell stores the dates the server holds; a text column's value that its
// format does not read is a rejected row (counted, in the rejected-rows
// file, exit 2), and the script holds the other rows.
TEST_F(SqlScriptValuesReplay, UnreadDatesKeepTheirDatesOrAreRejected) {
  FConn->ExecSQL("CREATE TABLE dfmt (id INT PRIMARY KEY, d DATE NULL, dt DATETIME NULL, t VARCHAR(20) NULL)");
  FConn->ExecSQL(
      "INSERT INTO dfmt VALUES (1, '2024-01-02', '2024-01-02 03:04:05', '02/01/2024'), "
      "(2, '2024-12-31', '2024-12-31 23:59:58', '2024-12-31'), (3, NULL, NULL, '31.12.2024')");
  const std::string rows = "1|2024-01-02|2024-01-02 03:04:05|2024-01-02\n2|2024-12-31|2024-12-31 23:59:58|2024-12-31\n";
  for (const std::string dbType : {"Mysql", "PostgreSQL"}) {
    if (!HasShell(dbType)) continue;
    const bool mysql = dbType == "Mysql";
    const std::string target = mysql ? "(id INT, d DATE NULL, dt DATETIME NULL, t DATE NULL)"
                                     : "(id INT, d DATE NULL, dt TIMESTAMP NULL, t DATE NULL)";
    const struct {
      std::string name, fields;
    } formats[] = {
        {"read", "Fields=id###|d##yyyy-mm-dd#|dt##yyyy-mm-dd hh24:mi:ss#|t##dd/mm/yyyy#\r\n"},
        // As the column map lists them: the family's own notation.
        {"unread", std::string("Fields=id###|d##dd/mm/yyyy#|dt##") + (mysql ? "%m-%d-%Y" : "MM-DD-YYYY") +
                       "#|t##dd/mm/yyyy#\r\n"},
        {"dateonly", "Fields=id###|d##yyyy-mm-dd hh24:mi:ss#|dt##yyyy-mm-dd#|t##dd/mm/yyyy#\r\n"},
    };
    for (const auto& f : formats) {
      // The rows every format of the column reads (exit 0), then the whole
      // table with a text that its format does not read.
      for (const bool whole : {false, true}) {
        SCOPED_TRACE(dbType + " " + f.name + (whole ? " table" : " query"));
        const std::string name = "dfmt_" + dbType + "_" + f.name + (whole ? "_t" : "_q");
        const auto run = Run({"session=" + Session(name + ".uld", "dfmt", name + ".sql",
                                                   "DestType=Sql\r\n" + ScriptKeys(dbType, "dfmt") + f.fields,
                                                   whole ? "" : "SELECT id, d, dt, t FROM dfmt WHERE id < 3"),
                              "logfile=" + name + ".log"});
        const std::string script = FDir + "/" + name + ".sql";
        if (whole) {
          EXPECT_EQ(2, run.Code) << run.Output;
          const std::string bad = kxtest::TempRoot() + "/documents/Kestrix/dfmt_bad.csv";
          EXPECT_NE(kxtest::ReadFile(bad).find("31.12.2024"), std::string::npos) << run.Output;
          EXPECT_NE(kxtest::ReadFile(FDir + "/" + name + ".log").find("cannot read the value"), std::string::npos);
          std::remove(bad.c_str());
        } else {
          EXPECT_EQ(0, run.Code) << run.Output;
        }
        std::string out;
        EXPECT_EQ(0, Replay(dbType, "dfmt", target, {"id", "d", "dt", "t"}, script, out))
            << out << kxtest::ReadFile(script);
        EXPECT_EQ(rows, out) << kxtest::ReadFile(script);
      }
    }
  }
}

// A PostgreSQL script states standard_conforming_strings, which its
// literals are written for, and gives psql's own back at its end: a
// backslash is a character with the setting on and off in psql's session.
TEST_F(SqlScriptValuesReplay, PostgresScriptsStateStandardConformingStrings) {
  if (!FPg) GTEST_SKIP() << "KESTRIX_TEST_PG_* not set: no PostgreSQL server";
  FConn->ExecSQL("CREATE TABLE bs (id INT PRIMARY KEY, t VARCHAR(20) NULL)");
  FConn->ExecSQL("INSERT INTO bs VALUES (1, 'C:\\\\new\\\\table'), (2, 'x\\\\'), (3, 'after')");
  const auto run = Run(
      {"session=" + Session("bs.uld", "bs", "bs.sql", "DestType=Sql\r\n" + ScriptKeys("PostgreSQL", "bs")),
       "logfile=bs.log"});
  ASSERT_EQ(0, run.Code) << run.Output;
  const std::string script = kxtest::ReadFile(FDir + "/bs.sql");
  EXPECT_TRUE(StartsStr("SET client_encoding = 'UTF8';\r\nSET standard_conforming_strings = on;\r\n", script))
      << script;
  EXPECT_TRUE(EndsStr(";\r\nRESET standard_conforming_strings;\r\nRESET client_encoding;\r\n", script)) << script;
  for (const std::string setting : {"on", "off"}) {
    SCOPED_TRACE(setting);
    FPgEnv = "PGOPTIONS='-c standard_conforming_strings=" + setting + "' ";
    std::string out;
    EXPECT_EQ(0, Replay("PostgreSQL", "bs", "(id INT, t VARCHAR(20) NULL)", {"id", "hex:t"}, FDir + "/bs.sql", out))
        << out;
    EXPECT_EQ("1|433A5C6E65775C7461626C65\n2|785C\n3|6166746572\n", out) << script;
    // The session has its own setting again.
    EXPECT_EQ(0, Shell("PostgreSQL", "\\i " + FDir + "/bs.sql\nSHOW standard_conforming_strings;\n", out)) << out;
    EXPECT_NE(out.find(setting + "\n"), std::string::npos) << out;
  }
  FPgEnv.clear();
}

// A SQLite script keeps every digit of a number that sqlite3 would read as
// a double (DECIMAL(65,30), BIGINT UNSIGNED beyond a 64-bit integer), and
// its text reaches the database as UTF-8 whatever the session's encoding
// ("ANSI", which a session without "Encoding" gets, included). A TEXT
// column holds every digit; a NUMERIC column holds what SQLite's own
// affinity makes of them, as for any number it is given.
TEST_F(SqlScriptValuesReplay, SqliteScriptsKeepDigitsAndCharacters) {
  if (!HasShell("SQLite")) GTEST_SKIP() << "sqlite3 is not installed";
  FConn->ExecSQL(
      "CREATE TABLE nums (id INT PRIMARY KEY, dec65 DECIMAL(65,30) NULL, big BIGINT UNSIGNED NULL, "
      "t VARCHAR(20) NULL) DEFAULT CHARSET=utf8mb4");
  const std::string dec65 = "12345678901234567890123456789012345.123456789012345678901234567890";
  FConn->ExecSQL("INSERT INTO nums VALUES (1, " + dec65 +
                 ", 18446744073709551615, 'caf\xC3\xA9 \xE2\x82\xAC\xC5\xA0'), (2, 1.5, 42, 'x')");
  const std::string text = "636166C3A920E282ACC5A0";
  const struct {
    const char* columns;
    std::string want;
  } targets[] = {
      {"(id INTEGER, dec65 TEXT, big TEXT, t TEXT)",
       "1|" + dec65 + "|18446744073709551615|" + text + "\n2|1.5|42|78\n"},
      {"(id INTEGER, dec65 NUMERIC, big NUMERIC, t TEXT)",
       "1|1.23456789012346e+34|1.84467440737096e+19|" + text + "\n2|1.5|42|78\n"},
  };
  for (const std::string encoding : {"UTF-8", "ANSI"}) {
    const std::string name = "nums_" + encoding;
    const auto run = Run(
        {"session=" + Session(name + ".uld", "nums", name + ".sql",
                              "DestType=Sql\r\nEncoding=" + encoding + "\r\n" + ScriptKeys("SQLite", "nums")),
         "logfile=" + name + ".log"});
    ASSERT_EQ(0, run.Code) << run.Output;
    const std::string script = kxtest::ReadFile(FDir + "/" + name + ".sql");
    EXPECT_NE(script.find("'" + dec65 + "','18446744073709551615'"), std::string::npos) << script;
    for (const auto& target : targets) {
      SCOPED_TRACE(encoding + " " + target.columns);
      std::string out;
      EXPECT_EQ(
          0, Replay("SQLite", "nums", target.columns, {"id", "dec65", "big", "hex:t"}, FDir + "/" + name + ".sql", out))
          << out;
      EXPECT_EQ(target.want, out) << script;
    }
  }
}

// A SQL Server script writes the texts of text columns as N'...' (a NUL
// byte joined in as nchar(0), the literal going on as N'...'): SQL Server
// keeps every character, not only those of the database's code page.
TEST_F(SqlScriptValuesReplay, SqlServerTextsAreNationalLiterals) {
  FConn->ExecSQL(
      "CREATE TABLE ms (id INT PRIMARY KEY, t VARCHAR(20) NULL, n DECIMAL(5,1) NULL) DEFAULT CHARSET=utf8mb4");
  FConn->ExecSQL(
      "INSERT INTO ms VALUES (1, '\xD0\xB6\xF0\x9F\x98\x80', 1.5), (2, CONCAT('it''s', CHAR(0 USING utf8mb4), "
      "'\xD0\xB6'), NULL), (3, NULL, 2.0)");
  const auto run = Run(
      {"session=" + Session("ms.uld", "ms", "ms.sql", "DestType=Sql\r\n" + ScriptKeys("SQL Server", "ms")),
       "logfile=ms.log"});
  ASSERT_EQ(0, run.Code) << run.Output;
  EXPECT_EQ(kxtest::ReadFile(FDir + "/ms.sql"),
            "insert into [ms] ([id],[t],[n]) \r\n  values (1,N'\xD0\xB6\xF0\x9F\x98\x80',1.5) ;\r\n"
            "insert into [ms] ([id],[t],[n]) \r\n  values (2,N'it''s'+nchar(0)+N'\xD0\xB6',null) ;\r\n"
            "insert into [ms] ([id],[t],[n]) \r\n  values (3,null,2.0) ;\r\n");
}

namespace {

// The session keys of a script in the write mode.
std::string InMode(std::string keys, const std::string& mode) {
  const std::string insert = "DestMode=Insert\r\n";
  return keys.replace(keys.find(insert), insert.size(), "DestMode=" + mode + "\r\nDestUpdateKey=id\r\n");
}

// Rows a copy holds before the script of the mode: Replace's copy holds
// rows the source lacks; Update's every row of the source, other values;
// Upsert's one of them.
const struct {
  const char* Mode;
  const char* Before;
} kModeCopies[] = {
    {"Insert", ""},
    {"Replace", "(id, a, b) VALUES (1, 0, 'old'), (7, 70, 'extra'), (8, 80, 'extra')"},
    {"Update", "(id, a, b) VALUES (1, 0, 'old'), (2, 0, 'old'), (3, 0, 'old')"},
    {"Upsert", "(id, a, b) VALUES (1, 0, 'old')"},
};

}  // namespace

// A table whose columns g and s the server generates, in every mode and
// every shell, from the table, a query over it, similar tables and tables to
// files: the scripts write the other columns only, and each shell's copy of
// the table, generating g and s itself, ends up equal to the source (a
// Replace's copy held rows the source lacks).
TEST_F(SqlScriptValuesReplay, GeneratedColumnsAreLeftOutOfEveryScript) {
  for (const std::string table : {"gen1", "gen2"})
    FConn->ExecSQL("CREATE TABLE " + table +
                   " (id INT PRIMARY KEY, a INT, g INT AS (a*2) VIRTUAL, b VARCHAR(10), s INT AS (a+1) PERSISTENT)");
  FConn->ExecSQL("INSERT INTO gen1 (id, a, b) VALUES (1, 10, 'x'), (2, 20, 'y'), (3, 30, NULL)");
  FConn->ExecSQL("INSERT INTO gen2 (id, a, b) VALUES (4, 40, 'z')");
  const std::map<std::string, std::string> columns = {
      {"Mysql", "(id INT PRIMARY KEY, a INT, g INT AS (a*2) VIRTUAL, b VARCHAR(10), s INT AS (a+1) PERSISTENT)"},
      {"PostgreSQL",
       "(id INT PRIMARY KEY, a INT, g INT GENERATED ALWAYS AS (a*2) STORED, b VARCHAR(10), "
       "s INT GENERATED ALWAYS AS (a+1) STORED)"},
      {"SQLite",
       "(id INTEGER PRIMARY KEY, a INT, g INT GENERATED ALWAYS AS (a*2) VIRTUAL, b VARCHAR(10), "
       "s INT GENERATED ALWAYS AS (a+1) STORED)"},
  };
  const std::string source = "1|10|20|x|11\n2|20|40|y|21\n3|30|60|NULL|31\n";
  const struct {
    std::string kind;  // table, query, similar (gen1 and gen2 into one script), files (a script a table)
    const char* mode;
    const char* before;
    std::string want;
  } cases[] = {
      {"table", "Insert", kModeCopies[0].Before, source},
      {"table", "Replace", kModeCopies[1].Before, source},
      {"table", "Update", kModeCopies[2].Before, source},
      {"table", "Upsert", kModeCopies[3].Before, source},
      {"query", "Replace", kModeCopies[1].Before, source},
      {"query", "Upsert", kModeCopies[3].Before, source},
      {"similar", "Replace", kModeCopies[1].Before, source + "4|40|80|z|41\n"},
      {"files", "Replace", kModeCopies[1].Before, source},
  };
  int n = 0;
  for (const char* dbType : kDialects) {
    if (!HasShell(dbType)) continue;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(dbType) + " " + c.kind + " " + c.mode);
      const std::string name = "gen" + std::to_string(++n);
      const std::string keys = InMode(ScriptKeys(dbType, "gen1"), c.mode);
      std::string script = FDir + "/" + name + ".sql";
      if (c.kind == "table" || c.kind == "query") {
        Session(name + ".uld", "gen1", name + ".sql", "DestType=Sql\r\n" + keys,
                c.kind == "query" ? "SELECT id, a, g, b, s FROM gen1" : "");
      } else {
        const bool files = c.kind == "files";
        kxtest::WriteFile(FDir + "/" + name + ".uld",
                          "[Unload]\r\nConvertType=TableSetToSelectFile" + std::string(files ? "Set" : "") +
                              "\r\nSourceType=TableSet\r\nDestType=Sql" + (files ? "Set" : "") +
                              "\r\nSourceSchema=" + FSchema + "\r\nSelectedItems=gen1,gen2\r\n" +
                              (files ? "DestFolder=" + name + "\r\n" : "DestFile=" + name + ".sql\r\n") +
                              "Encoding=UTF-8\r\n" + keys);
        if (files) script = FDir + "/" + name + "/gen1.sql";
      }
      const auto run = Run({"session=" + name + ".uld", "logfile=" + name + ".log"});
      ASSERT_EQ(0, run.Code) << run.Output << kxtest::ReadFile(FDir + "/" + name + ".log");
      const std::string text = kxtest::ReadFile(script);
      for (const char* generated : {"`g`", "\"g\"", "[g]", "`s`", "\"s\"", "[s]"})
        EXPECT_EQ(std::string::npos, text.find(generated)) << text;
      std::string out;
      EXPECT_EQ(0, Replay(dbType, "gen1", columns.at(dbType), {"id", "a", "g", "b", "s"}, script, out, c.before))
          << out << text;
      EXPECT_EQ(c.want, out) << text;
    }
  }
}

// A script of the key column alone (SelectedColumnNames=id): Insert,
// Replace and Upsert write statements every shell runs (an Upsert inserts
// the missing rows and leaves the others); an Update has nothing to set and
// is refused before the run, naming the key, and so is one whose other
// columns the server generates. Nothing is written then.
TEST_F(SqlScriptValuesReplay, AScriptOfTheKeyAloneRunsOrIsRefusedBeforeTheRun) {
  FConn->ExecSQL("CREATE TABLE k1 (id INT PRIMARY KEY, v VARCHAR(5), g INT AS (id*2) VIRTUAL)");
  FConn->ExecSQL("INSERT INTO k1 (id, v) VALUES (1, 'a'), (2, 'b')");
  const std::string columns = "(id INT PRIMARY KEY, v VARCHAR(5))";
  const std::string copy = "(id, v) VALUES (1, 'x'), (9, 'z')";
  const std::string refused =
      "The session's \"DestUpdateKey\" names the column \"id\", the only column of the script: an Update sets the "
      "other columns of the row its key finds, and there are none. Select more columns, or write Upsert or Insert.";
  const struct {
    const char* mode;
    std::string selected, before, want;  // want empty: refused
  } cases[] = {
      {"Insert", "id", "", "1|NULL\n2|NULL\n"},
      {"Replace", "id", copy, "1|NULL\n2|NULL\n"},
      {"Upsert", "id", copy, "1|x\n2|NULL\n9|z\n"},
      {"Update", "id", copy, ""},
  };
  int n = 0;
  for (const char* dbType : kDialects) {
    if (!HasShell(dbType)) continue;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(dbType) + " " + c.mode);
      const std::string name = "key" + std::to_string(++n);
      Session(
          name + ".uld", "k1", name + ".sql",
          "DestType=Sql\r\n" + InMode(ScriptKeys(dbType, "k1"), c.mode) + "SelectedColumnNames=" + c.selected + "\r\n");
      const auto run = Run({"session=" + name + ".uld", "logfile=" + name + ".log"});
      const std::string script = FDir + "/" + name + ".sql";
      if (c.want.empty()) {
        EXPECT_EQ(2, run.Code) << run.Output;
        EXPECT_TRUE(ToldOnStderr(run.Output, refused)) << run.Output;
        EXPECT_FALSE(kxtest::FileExists(script));
        continue;
      }
      ASSERT_EQ(0, run.Code) << run.Output;
      std::string out;
      EXPECT_EQ(0, Replay(dbType, "k1", columns, {"id", "v"}, script, out, c.before))
          << out << kxtest::ReadFile(script);
      EXPECT_EQ(c.want, out) << kxtest::ReadFile(script);
    }
  }
  // The key and a generated column: the statement has the key alone, which
  // the run finds once the columns are known, still before the script is written.
  Session("keygen.uld", "k1", "keygen.sql",
          "DestType=Sql\r\n" + InMode(ScriptKeys("Mysql", "k1"), "Update") + "SelectedColumnNames=id|g\r\n");
  const auto run = Run({"session=keygen.uld", "logfile=keygen.log"});
  EXPECT_EQ(2, run.Code) << run.Output;
  EXPECT_NE(std::string::npos, run.Output.find("\"id\" is the only column the script writes")) << run.Output;
  EXPECT_FALSE(kxtest::FileExists(FDir + "/keygen.sql"));
}

// Column names by each target's own rules, held against its shell: a table
// of the names is refused by the shell exactly where the script's check
// refuses them (a name the server does not take, two names it takes for one
// column). Query columns of such names: the run is refused before anything
// is written, or its script replays whole into a table of those columns.
TEST_F(SqlScriptValuesReplay, ColumnNamesAreRefusedExactlyWhereTheShellRefusesThem) {
  const std::string a63(63, 'a');
  std::string e64;
  for (int i = 0; i < 64; ++i) e64 += "\xC3\xA9";
  const std::vector<std::vector<std::string>> names = {
      {"x "},
      {"x\t"},
      {" x"},
      {"\xC4\xB0", "i"} /* İ i */,
      {"\xC7\x88", "\xC7\x89"} /* ǈ ǉ */,
      {"\xC3\xA9", "\xC3\x89"} /* é É */,
      {"e", "\xC3\xA9"} /* e é */,
      {"A", "a"},
      {"\xC3\x9F", "ss"} /* ß ss */,
      {"\xC4\xB1", "i"} /* ı i */,
      {"\xCE\xA9", "\xCF\x89"} /* Ω ω */,
      {std::string(65, 'a')},
      {e64},
      {a63 + "b", a63 + "c"},
      {"\xF0\x9F\x98\x80"} /* 😀 */,
  };
  const auto dbTypeOf = [](const std::string& dialect) {
    return dialect == "Mysql" ? "Mysql" : dialect == "PostgreSQL" ? "Postgres" : "Sqlite";
  };
  const auto refuses = [&](const std::string& dialect, const std::vector<std::string>& list) {
    for (size_t i = 0; i < list.size(); ++i) {
      if (!TSqlWriter::ColumnNameFault(dbTypeOf(dialect), list[i]).empty()) return true;
      for (size_t j = 0; j < i; ++j)
        if (TSqlWriter::SameColumnName(dbTypeOf(dialect), list[j], list[i])) return true;
    }
    return false;
  };
  const auto quoted = [](const std::string& dialect, const std::string& name) {
    return dialect == "Mysql" ? "`" + name + "`" : "\"" + name + "\"";
  };
  for (const char* dialect : kDialects) {
    if (!HasShell(dialect)) continue;
    for (const auto& list : names) {
      SCOPED_TRACE(std::string(dialect) + " [" + list[0] + "]" + (list.size() > 1 ? " [" + list[1] + "]" : ""));
      std::string create = std::string(std::string(dialect) == "PostgreSQL"
                                           ? "SET client_min_messages = warning;\nCREATE SCHEMA IF NOT EXISTS \"" +
                                                 FPgSchema + "\";\n"
                                           : "") +
                           "DROP TABLE IF EXISTS " + Target(dialect, "nm") + ";\nCREATE TABLE " +
                           Target(dialect, "nm") + " (";
      for (size_t i = 0; i < list.size(); ++i) create += (i ? ", " : "") + quoted(dialect, list[i]) + " INT";
      std::string out;
      EXPECT_EQ(refuses(dialect, list), Shell(dialect, create + ");\n", out) != 0) << out;
    }
  }
  // Names a query's result can carry, through whole runs.
  for (const char* dialect : kDialects) {
    if (!HasShell(dialect)) continue;
    for (size_t k = 3; k < 7; ++k) {
      const std::vector<std::string>& list = names[k];
      SCOPED_TRACE(std::string(dialect) + " [" + list[0] + "] [" + list[1] + "]");
      const std::string name = "nm_" + std::string(dialect) + std::to_string(k);
      Session(name + ".ulq", "", name + ".sql", "DestType=Sql\r\n" + ScriptKeys(dialect, "nm"),
              "SELECT 1 AS id, 2 AS `" + list[0] + "`, 3 AS `" + list[1] + "`");
      const auto run = Run({"session=" + name + ".ulq", "logfile=" + name + ".log"});
      const std::string script = FDir + "/" + name + ".sql";
      if (refuses(dialect, list)) {
        EXPECT_EQ(2, run.Code) << run.Output;
        EXPECT_NE(std::string::npos, run.Output.find("name one column in a")) << run.Output;
        EXPECT_FALSE(kxtest::FileExists(script));
        continue;
      }
      ASSERT_EQ(0, run.Code) << run.Output;
      std::string out;
      EXPECT_EQ(0, Replay(dialect, "nm",
                          "(id INT, " + quoted(dialect, list[0]) + " INT, " + quoted(dialect, list[1]) + " INT)",
                          {"id", list[0], list[1]}, script, out))
          << out << kxtest::ReadFile(script);
      EXPECT_EQ("1|2|3\n", out);
    }
  }
  // A name that ends in a blank: MySQL's script is refused, PostgreSQL's and SQLite's replay.
  for (const char* dialect : kDialects) {
    if (!HasShell(dialect)) continue;
    SCOPED_TRACE(dialect);
    const std::string name = "blank_" + std::string(dialect);
    Session(name + ".ulq", "", name + ".sql", "DestType=Sql\r\n" + ScriptKeys(dialect, "nm"),
            "SELECT 1 AS id, 2 AS `x `");
    const auto run = Run({"session=" + name + ".ulq", "logfile=" + name + ".log"});
    const std::string script = FDir + "/" + name + ".sql";
    if (std::string(dialect) == "Mysql") {
      EXPECT_EQ(2, run.Code) << run.Output;
      EXPECT_TRUE(ToldOnStderr(run.Output,
                               "Column 2 of the query's result has the name \"x \", which ends in a blank: MySQL and "
                               "MariaDB take no column name that ends in one. Give each column a name of its own (an "
                               "alias) or give the destination columns (\"Fields\")."))
          << run.Output;
      EXPECT_FALSE(kxtest::FileExists(script));
      continue;
    }
    ASSERT_EQ(0, run.Code) << run.Output;
    std::string out;
    EXPECT_EQ(0, Replay(dialect, "nm", "(id INT, \"x \" INT)", {"id", "x "}, script, out))
        << out << kxtest::ReadFile(script);
    EXPECT_EQ("1|2\n", out);
  }
}
