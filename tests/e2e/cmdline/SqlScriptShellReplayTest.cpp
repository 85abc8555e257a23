// SQL scripts for SQLite and PostgreSQL replayed whole by each target's own
// shell (sqlite3 -bail, psql with ON_ERROR_STOP) in every write mode: texts
// with NUL bytes, CR LF and lone CRs, and names holding "]", "[" and a double
// quote come back byte for byte. PostgreSQL's text holds no NUL: its script
// has "?" there, and the run names the values and ends with 2.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "tests/e2e/cmdline/UnattendedRunSupport.h"

namespace {

// Connection settings of the PostgreSQL test server; an empty Bin means psql is looked up on the
// shell's PATH, otherwise Bin + "/psql" is run.
struct TPgServer {
  std::string Host, Port, User, Password, Database, Bin;
};

// Reads the KESTRIX_TEST_PG_* variables, an unset one giving an empty text, and returns nullopt
// when host, port, user or database is empty, which callers take as "skip the PostgreSQL part";
// password and Bin may stay empty.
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

// The source: every value as text and as the bytes of its hex digits.
const char kColumns[] = "(id INT NOT NULL PRIMARY KEY, `a]b` TEXT NULL, `c[d` VARCHAR(40) NULL, `e\"f` TEXT NULL)";
// Rows 1 to 3 hold NUL bytes made with CHAR(0 USING utf8mb4) and CR LF or lone CR escapes; row 2's
// c[d is a NUL alone, row 3's e"f is the source's only NULL, and row 4's quotes are doubled for
// MySQL, giving single quotes, "&", brackets, a double quote and one backslash.
const char kRows[] =
    "(1, CONCAT('NUL', CHAR(0 USING utf8mb4), 'inside'), 'line2\\r\\nline3', 'lone\\rcr'),"
    "(2, 'after', CHAR(0 USING utf8mb4), '\\r\\n'),"
    "(3, 'end\\r', CONCAT('x', CHAR(0 USING utf8mb4), 'y', CHAR(0 USING utf8mb4)), NULL),"
    "(4, 'Gr\xC3\xBC\xC3\x9F"
    "e\\r\\n\\r\\n', 'O''&Neil x''&&y ''&', 'it''s [x] \"q\" \\\\ :p_id_0')";

// "id|hex|hex|hex" per row, ordered by id; NULL for a null (SQLite's hex
// gives an empty text for it). The hex digits
// of a column are what stands between `before` and `after`.
std::string HexSelect(const std::string& table, const std::string& before, const std::string& after) {
  // Uses double-quoted identifiers, so one query serves SQLite and PostgreSQL; `before` and
  // `after` wrap the column, e.g. "hex(" and ")" give hex("a]b"), and "e""f" is the name e"f with
  // its quote doubled.
  std::string sql = "SELECT id";
  for (const char* column : {"\"a]b\"", "\"c[d\"", "\"e\"\"f\""})
    sql += std::string(" || '|' || CASE WHEN ") + column + " IS NULL THEN 'NULL' ELSE " + before + column + after +
           " END";
  // Ordering by id gives the lines in the same order as SourceHex, so the two texts compare as a
  // whole.
  return sql + " FROM " + table + " ORDER BY id;\n";
}

class SqlScriptShellReplay : public e2e::TUnattendedRun {
protected:
  void SetUp() override {
    TUnattendedRun::SetUp();
    if (IsSkipped()) return;
    // utf8mb4 lets the column keep CHAR(0 USING utf8mb4) and row 4's multibyte text as given; when
    // the base fixture skips, no table is made.
    FConn->ExecSQL(std::string("CREATE TABLE t ") + kColumns + " DEFAULT CHARSET=utf8mb4");
    FConn->ExecSQL(std::string("INSERT INTO t VALUES ") + kRows);
  }

  // The source's rows as HexSelect gives them, NUL bytes as "?" when `nulAsQuestion`.
  std::string SourceHex(bool nulAsQuestion) const {
    // CONCAT_WS joins id and the three columns with "|", and COALESCE turns a null HEX into 'NULL'
    // as HexSelect's CASE does; with nulAsQuestion, REPLACE swaps each NUL for '?' before HEX, so
    // byte 00 shows as 3F.
    std::string sql = "SELECT CONCAT_WS('|', id";
    for (const char* column : {"`a]b`", "`c[d`", "`e\"f`"}) {
      const std::string value = nulAsQuestion ? "REPLACE(" + std::string(column) + ", CHAR(0 USING utf8mb4), '?')"
                                              : std::string(column);
      sql += ", COALESCE(HEX(" + value + "), 'NULL')";
    }
    return e2e::RunSql(FServer, sql + ") FROM " + Qualified("t") + " ORDER BY id;");
  }

  // Writes a session that turns table t into name.sql for the given dialect, schema and mode, runs
  // it, and returns the script's full path, with the run's result handed back through `run`. The
  // target table name "t]x" carries a "]" into the script, and DestUpdateKey=id gives Update and
  // Upsert their key.
  std::string Export(const std::string& name, const std::string& dbType, const std::string& schema,
                     const std::string& mode, e2e::TRun& run) const {
    const std::string script = name + ".sql";
    const std::string session = Session(name + ".uld", "t", script,
                                        "DestType=Sql\r\nDestDBType=" + dbType + "\r\nDestSchema=" + schema +
                                            "\r\nDestTable=t]x\r\nDestMode=" + mode + "\r\nDestUpdateKey=id\r\n");
    run = Run({"session=" + session, "logfile=" + name + ".log"});
    return FDir + "/" + script;
  }
};

struct TModeCase {
  const char* Mode;
  const char* Before;  // rows in the target before the script: "(id,'text','text','text'),..."
};

// The check expects exactly ids 1 to 4 with the source's values afterwards, so Replace's replay
// must leave no row 99, Update's must overwrite all four 'old' rows, and Upsert's must update row
// 1 and add rows 2 to 4.
const TModeCase kModes[] = {
    {"Insert", ""},
    {"Replace", "(99,'gone','gone','gone')"},
    {"Update", "(1,'old','old','old'),(2,'old','old','old'),(3,'old','old','old'),(4,'old','old','old')"},
    {"Upsert", "(1,'old','old','old')"},
};

}  // namespace

TEST_F(SqlScriptShellReplay, SqliteShellReplaysEveryByteInEveryMode) {
  if (kxtest::RunCommand("sqlite3 -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "sqlite3 is not installed";
  // SQLite text keeps NUL bytes, so the expected hex is the source's unchanged.
  const std::string want = SourceHex(false);
  for (const TModeCase& m : kModes) {
    SCOPED_TRACE(m.Mode);
    const std::string name = std::string("lite_") + m.Mode;
    e2e::TRun run;
    const std::string script = Export(name, "SQLite", "", m.Mode, run);
    ASSERT_EQ(0, run.Code) << run.Output;
    // Each mode gets its own database file, so no rows of an earlier mode are left in the target.
    const std::string db = FDir + "/" + name + ".db";
    // The target table is made by the setup step, with the same quoted names as the script, and
    // the mode's prior rows are added only when Before is not empty.
    std::string setup = "CREATE TABLE \"t]x\" (id INTEGER PRIMARY KEY, \"a]b\" TEXT, \"c[d\" TEXT, \"e\"\"f\" TEXT);\n";
    if (*m.Before) setup += std::string("INSERT INTO \"t]x\" VALUES ") + m.Before + ";\n";
    kxtest::WriteFile(FDir + "/" + name + ".setup", setup);
    kxtest::WriteFile(FDir + "/" + name + ".check", HexSelect("\"t]x\"", "hex(", ")"));
    std::string out;
    // -bail makes sqlite3 stop at the first failing statement and exit non-zero; setup, script and
    // check run as three separate sqlite3 processes on the same file, in that order.
    const std::string shell = "sqlite3 -bail " + e2e::ShellQuote(db) + " < ";
    ASSERT_EQ(0, kxtest::RunCommand(shell + e2e::ShellQuote(FDir + "/" + name + ".setup") + " 2>&1", &out)) << out;
    ASSERT_EQ(0, kxtest::RunCommand(shell + e2e::ShellQuote(script) + " 2>&1", &out))
        << out << kxtest::ReadFile(script);
    ASSERT_EQ(0, kxtest::RunCommand(shell + e2e::ShellQuote(FDir + "/" + name + ".check") + " 2>&1", &out)) << out;
    EXPECT_EQ(want, out) << kxtest::ReadFile(script);
  }
}

TEST_F(SqlScriptShellReplay, PsqlReplaysEveryByteAndTheRunNamesTheNulsItCouldNotWrite) {
  const auto pg = TestPostgres();
  if (!pg) GTEST_SKIP() << "KESTRIX_TEST_PG_* not set: no PostgreSQL test server (scripts/test starts one)";
  // The process id in the schema name keeps test processes that run at the same time apart on a
  // shared server.
  const std::string schema = "kx_pg_" + std::to_string(::getpid());
  // -X skips psqlrc, -q, -A and -t leave only the bare "id|hex|..." rows, and ON_ERROR_STOP=1
  // makes psql exit non-zero at the first failing statement, as -bail does for sqlite3.
  const std::string psql = "PGPASSWORD=" + e2e::ShellQuote(pg->Password) + " " +
                           e2e::ShellQuote(pg->Bin.empty() ? "psql" : pg->Bin + "/psql") +
                           " -X -q -A -t -v ON_ERROR_STOP=1 -h " + e2e::ShellQuote(pg->Host) + " -p " +
                           e2e::ShellQuote(pg->Port) + " -U " + e2e::ShellQuote(pg->User) + " -d " +
                           e2e::ShellQuote(pg->Database) + " -f ";
  // With an empty text the file is run as it stands; this is how the exported script itself is
  // replayed unchanged.
  auto runFile = [&](const std::string& file, const std::string& text, std::string& out) {
    if (!text.empty()) kxtest::WriteFile(file, text);
    return kxtest::RunCommand(psql + e2e::ShellQuote(file) + " 2>&1", &out);
  };
  const std::string table = "\"" + schema + "\".\"t]x\"";
  const std::string want = SourceHex(true);
  std::string out;
  for (const TModeCase& m : kModes) {
    SCOPED_TRACE(m.Mode);
    const std::string name = std::string("pg_") + m.Mode;
    e2e::TRun run;
    const std::string script = Export(name, "PostgreSQL", schema, m.Mode, run);
    // Column a]b has one value with NUL bytes, c[d two.
    const std::string how = " lost characters that PostgreSQL cannot hold (written as \"?\") in \"" + name + ".sql\".";
    // The script is still written and replayed below: exit 2 only reports the values whose NULs
    // became "?".
    EXPECT_EQ(2, run.Code) << run.Output;
    EXPECT_EQ("Kestrix: 1 value of the column \"a]b\"" + how + "\nKestrix: 2 values of the column \"c[d\"" + how + "\n",
              run.Output);
    // The schema is dropped and made again for each mode, so every mode starts from an empty
    // table.
    std::string setup = "DROP SCHEMA IF EXISTS \"" + schema + "\" CASCADE; CREATE SCHEMA \"" + schema +
                        "\";\nCREATE TABLE " + table +
                        " (id INT PRIMARY KEY, \"a]b\" TEXT, \"c[d\" VARCHAR(40), \"e\"\"f\" TEXT);\n";
    if (*m.Before) setup += "INSERT INTO " + table + " VALUES " + m.Before + ";\n";
    ASSERT_EQ(0, runFile(FDir + "/" + name + ".setup", setup, out)) << out;
    ASSERT_EQ(0, runFile(script, "", out)) << out << kxtest::ReadFile(script);
    ASSERT_EQ(
        0, runFile(FDir + "/" + name + ".check", HexSelect(table, "upper(encode(convert_to(", ",'UTF8'),'hex'))"), out))
        << out;
    EXPECT_EQ(want, out) << kxtest::ReadFile(script);
  }
  // Removes the test schema; its exit status is not checked.
  runFile(FDir + "/drop.sql", "DROP SCHEMA IF EXISTS \"" + schema + "\" CASCADE;\n", out);
}

// An update or upsert finds its row by its key: a row whose key is NULL would
// find none (an upsert would add it again at each replay). Such rows are left
// out, the run names them and ends with 2, and each shell replays the script
// twice to the same rows: the keyed row written, the NULL-keyed row of the
// target left as it was, no row added.
TEST_F(SqlScriptShellReplay, RowsWhoseKeyIsNullAreLeftOutAndTold) {
  // A UNIQUE index in MySQL and MariaDB accepts several NULLs, so both NULL-keyed rows n1 and n2
  // are stored.
  FConn->ExecSQL("CREATE TABLE k (uk INT NULL UNIQUE, v VARCHAR(10))");
  FConn->ExecSQL("INSERT INTO k VALUES (1, 'one'), (NULL, 'n1'), (NULL, 'n2')");
  const auto pg = TestPostgres();
  const bool lite = kxtest::RunCommand("sqlite3 -version >/dev/null 2>&1") == 0;
  const std::string pgSchema = "kx_pgk_" + std::to_string(::getpid());
  // The target's row 1 must become 'one' by the update, and its NULL-keyed 'keep' row must stay as
  // it is after both replays.
  const std::string setup =
      "CREATE TABLE k (uk INT NULL UNIQUE, v VARCHAR(10));\n"
      "INSERT INTO k VALUES (1, 'old'), (NULL, 'keep');\n";
  std::string out;
  int index = 0;
  // Twelve runs, k1 to k12; every dialect's script is checked as text, but only MySQL, and SQLite
  // and PostgreSQL when they are present, are replayed.
  for (const char* dbType : {"MySQL", "PostgreSQL", "SQLite", "SQL Server", "Oracle", "DB2"})
    for (const char* mode : {"Update", "Upsert"}) {
      SCOPED_TRACE(std::string(dbType) + " " + mode);
      const std::string name = "k" + std::to_string(++index);
      const std::string session = Session(name + ".uld", "k", name + ".sql",
                                          std::string("DestType=Sql\r\nDestDBType=") + dbType +
                                              "\r\nDestTable=k\r\nDestMode=" + mode + "\r\nDestUpdateKey=uk\r\n");
      const e2e::TRun run = Run({"session=" + session, "logfile=" + name + ".log"});
      // "2 rows" counts n1 and n2, the source's two NULL-keyed rows.
      const std::string line = "2 rows whose key column \"uk\" holds NULL were left out of \"" + name +
                               ".sql\": a NULL key finds no row.";
      EXPECT_EQ(2, run.Code) << run.Output;
      EXPECT_EQ("Kestrix: " + line + "\n", run.Output);
      const auto log = e2e::LogLines(FDir + "/" + name + ".log");
      EXPECT_NE(std::find(log.begin(), log.end(), line), log.end());
      const std::string script = FDir + "/" + name + ".sql";
      const std::string text = kxtest::ReadFile(script);
      EXPECT_NE(text.find("'one'"), std::string::npos) << text;
      EXPECT_EQ(text.find("'n1'"), std::string::npos) << text;
      EXPECT_EQ(text.find("'n2'"), std::string::npos) << text;
      // Each shell replays the script twice.
      if (std::string(dbType) == "MySQL") {
        // Each mode replays into a database of its own, which is dropped at the end of the same
        // input.
        const std::string db = FSchema + "_" + mode;
        // MySQL sorts NULL first in ascending order, so "uk IS NULL" comes first in the ORDER BY
        // to put the NULL row last; a second replay that added a row would show as an extra line.
        EXPECT_EQ(
            "1|one\nNULL|keep\n",
            e2e::RunSql(FServer, "DROP DATABASE IF EXISTS `" + db + "`; CREATE DATABASE `" + db + "`; USE `" + db +
                                     "`;\n" + setup + "SOURCE " + script + "\nSOURCE " + script + "\n" +
                                     "SELECT CONCAT(COALESCE(uk, 'NULL'), '|', v) FROM k ORDER BY uk IS NULL, uk;\n"
                                     "DROP DATABASE `" +
                                     db + "`;\n"));
      } else if (std::string(dbType) == "SQLite" && lite) {
        const std::string db = FDir + "/" + name + ".db";
        kxtest::WriteFile(FDir + "/" + name + ".in",
                          setup + ".read " + script + "\n.read " + script + "\n" +
                              "SELECT COALESCE(uk, 'NULL') || '|' || v FROM k ORDER BY uk IS NULL, uk;\n");
        ASSERT_EQ(0, kxtest::RunCommand("sqlite3 -bail " + e2e::ShellQuote(db) + " < " +
                                            e2e::ShellQuote(FDir + "/" + name + ".in") + " 2>&1",
                                        &out))
            << out;
        EXPECT_EQ("1|one\nNULL|keep\n", out);
      } else if (std::string(dbType) == "PostgreSQL" && pg) {
        const std::string psql = "PGPASSWORD=" + e2e::ShellQuote(pg->Password) + " " +
                                 e2e::ShellQuote(pg->Bin.empty() ? "psql" : pg->Bin + "/psql") +
                                 " -X -q -A -t -v ON_ERROR_STOP=1 -h " + e2e::ShellQuote(pg->Host) + " -p " +
                                 e2e::ShellQuote(pg->Port) + " -U " + e2e::ShellQuote(pg->User) + " -d " +
                                 e2e::ShellQuote(pg->Database);
        // client_min_messages = warning hides the notice of DROP SCHEMA IF EXISTS, which would
        // otherwise reach out through 2>&1.
        kxtest::WriteFile(FDir + "/" + name + ".in",
                          "SET client_min_messages TO warning; DROP SCHEMA IF EXISTS " + pgSchema +
                              " CASCADE; CREATE SCHEMA " + pgSchema + "; SET search_path TO " + pgSchema + ";\n" +
                              setup + "\\i " + script + "\n\\i " + script + "\n" +
                              "SELECT COALESCE(uk::text, 'NULL') || '|' || v FROM k ORDER BY uk;\n" + "DROP SCHEMA " +
                              pgSchema + " CASCADE;\n");
        ASSERT_EQ(0, kxtest::RunCommand(psql + " -f " + e2e::ShellQuote(FDir + "/" + name + ".in") + " 2>&1", &out))
            << out;
        EXPECT_EQ("1|one\nNULL|keep\n", out);
      }
    }
}

// An Upsert of some of a table's columns, replayed twice by each target's own
// shell onto a copy whose rows have since changed, a row missing and one
// added: the rows of the keys get the columns written and keep their others,
// the missing row comes back, the added one stays. Every family gives the
// rows MySQL's own form gives.
TEST_F(SqlScriptShellReplay, UpsertWritesItsColumnsAndKeepsTheOthersInEveryShell) {
  // The source's n and d are not written by the script below, so the target's d can be a VARCHAR
  // holding 'x', 'y' and 'z'.
  FConn->ExecSQL("CREATE TABLE u (id INT PRIMARY KEY, txt VARCHAR(20), n INT, d DATE)");
  FConn->ExecSQL(
      "INSERT INTO u VALUES (1, 'one', 10, '2024-01-01'), (2, 'two', 20, '2024-01-02'), "
      "(3, 'three', 30, '2024-01-03')");
  // Unlike the source, the copy has other values in rows 1 and 2, no row 3, and an added row 9.
  const std::string setup =
      "CREATE TABLE u (id INT PRIMARY KEY, txt VARCHAR(20), n INT, d VARCHAR(10));\n"
      "INSERT INTO u VALUES (1, 'old', 11, 'x'), (2, 'old', 22, 'y'), (9, 'added', 99, 'z');\n";
  // "id|txt|n|d" per row, NULL for a null.
  const auto select = [](const std::string& n) {
    return "SELECT id || '|' || txt || '|' || COALESCE(" + n +
           ", 'NULL') || '|' || COALESCE(d, 'NULL') FROM u "
           "ORDER BY id;\n";
  };
  // Traced: rows 1 and 2 get txt from the source and keep n and d; row 3 is added with only id and
  // txt, so n and d are NULL; row 9 stays; a second replay changes nothing.
  const std::string want = "1|one|11|x\n2|two|22|y\n3|three|NULL|NULL\n9|added|99|z\n";
  const auto pg = TestPostgres();
  const bool lite = kxtest::RunCommand("sqlite3 -version >/dev/null 2>&1") == 0;
  for (const char* dbType : {"MySQL", "SQLite", "PostgreSQL"}) {
    SCOPED_TRACE(dbType);
    const std::string name = std::string("up_") + dbType;
    const std::string session = Session(
        name + ".uld", "u", name + ".sql",
        std::string("DestType=Sql\r\nDestDBType=") + dbType +
            "\r\nDestTable=u\r\nDestMode=Upsert\r\nDestUpdateKey=id\r\nSelectedColumnNames=id|txt\r\n");
    const e2e::TRun run = Run({"session=" + session, "logfile=" + name + ".log"});
    ASSERT_EQ(0, run.Code) << run.Output;
    const std::string script = FDir + "/" + name + ".sql";
    std::string out;
    if (std::string(dbType) == "MySQL") {
      // PIPES_AS_CONCAT is set only after both SOURCE lines, so the select's "||" joins text while
      // the script runs under the session's own mode.
      const std::string db = FSchema + "_up";
      out = e2e::RunSql(FServer, "DROP DATABASE IF EXISTS `" + db + "`; CREATE DATABASE `" + db + "`; USE `" + db +
                                     "`;\n" + setup + "SOURCE " + script + "\nSOURCE " + script +
                                     "\nSET SQL_MODE='PIPES_AS_CONCAT';\n" + select("CAST(n AS CHAR)") +
                                     "DROP DATABASE `" + db + "`;\n");
    } else if (std::string(dbType) == "SQLite") {
      // A missing shell skips the dialect entirely, including the comparison at the end of the
      // loop.
      if (!lite) continue;
      kxtest::WriteFile(FDir + "/" + name + ".in",
                        setup + ".read " + script + "\n.read " + script + "\n" + select("n"));
      ASSERT_EQ(0, kxtest::RunCommand("sqlite3 -bail " + e2e::ShellQuote(FDir + "/" + name + ".db") + " < " +
                                          e2e::ShellQuote(FDir + "/" + name + ".in") + " 2>&1",
                                      &out))
          << out << kxtest::ReadFile(script);
    } else {
      if (!pg) continue;
      // The process id in the schema name keeps test processes sharing the server apart; the
      // schema is dropped at the end of the same psql input.
      const std::string schema = "kx_pgu_" + std::to_string(::getpid());
      kxtest::WriteFile(FDir + "/" + name + ".in", "SET client_min_messages TO warning; DROP SCHEMA IF EXISTS " +
                                                       schema + " CASCADE; CREATE SCHEMA " + schema +
                                                       "; SET search_path TO " + schema + ";\n" + setup + "\\i " +
                                                       script + "\n\\i " + script + "\n" + select("n::text") +
                                                       "DROP SCHEMA " + schema + " CASCADE;\n");
      ASSERT_EQ(0, kxtest::RunCommand("PGPASSWORD=" + e2e::ShellQuote(pg->Password) + " " +
                                          e2e::ShellQuote(pg->Bin.empty() ? "psql" : pg->Bin + "/psql") +
                                          " -X -q -A -t -v ON_ERROR_STOP=1 -h " + e2e::ShellQuote(pg->Host) + " -p " +
                                          e2e::ShellQuote(pg->Port) + " -U " + e2e::ShellQuote(pg->User) + " -d " +
                                          e2e::ShellQuote(pg->Database) + " -f " +
                                          e2e::ShellQuote(FDir + "/" + name + ".in") + " 2>&1",
                                      &out))
          << out << kxtest::ReadFile(script);
    }
    EXPECT_EQ(want, out) << kxtest::ReadFile(script);
  }
}
