// SQL scripts for SQLite and PostgreSQL replayed whole by each target's own
// shell (sqlite3 -bail, psql with ON_ERROR_STOP) in every write mode: texts
// with NUL bytes, CR LF and lone CRs, and names holding "]", "[" and a double
// quote come back byte for byte. PostgreSQL's text holds no NUL: its script
// has "?" there, and the run names the values and ends with 2.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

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

// The source: every value as text and as the bytes of its hex digits.
const char kColumns[] = "(id INT NOT NULL PRIMARY KEY, `a]b` TEXT NULL, `c[d` VARCHAR(40) NULL, `e\"f` TEXT NULL)";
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
  std::string sql = "SELECT id";
  for (const char* column : {"\"a]b\"", "\"c[d\"", "\"e\"\"f\""})
    sql += std::string(" || '|' || CASE WHEN ") + column + " IS NULL THEN 'NULL' ELSE " + before + column + after +
           " END";
  return sql + " FROM " + table + " ORDER BY id;\n";
}

class SqlScriptShellReplay : public e2e::TUnattendedRun {
protected:
  void SetUp() override {
    TUnattendedRun::SetUp();
    if (IsSkipped()) return;
    FConn->ExecSQL(std::string("CREATE TABLE t ") + kColumns + " DEFAULT CHARSET=utf8mb4");
    FConn->ExecSQL(std::string("INSERT INTO t VALUES ") + kRows);
  }

  // The source's rows as HexSelect gives them, NUL bytes as "?" when `nulAsQuestion`.
  std::string SourceHex(bool nulAsQuestion) const {
    std::string sql = "SELECT CONCAT_WS('|', id";
    for (const char* column : {"`a]b`", "`c[d`", "`e\"f`"}) {
      const std::string value = nulAsQuestion ? "REPLACE(" + std::string(column) + ", CHAR(0 USING utf8mb4), '?')"
                                              : std::string(column);
      sql += ", COALESCE(HEX(" + value + "), 'NULL')";
    }
    return e2e::RunSql(FServer, sql + ") FROM " + Qualified("t") + " ORDER BY id;");
  }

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

const TModeCase kModes[] = {
    {"Insert", ""},
    {"Replace", "(99,'gone','gone','gone')"},
    {"Update", "(1,'old','old','old'),(2,'old','old','old'),(3,'old','old','old'),(4,'old','old','old')"},
    {"Upsert", "(1,'old','old','old')"},
};

}  // namespace

TEST_F(SqlScriptShellReplay, SqliteShellReplaysEveryByteInEveryMode) {
  if (kxtest::RunCommand("sqlite3 -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "sqlite3 is not installed";
  const std::string want = SourceHex(false);
  for (const TModeCase& m : kModes) {
    SCOPED_TRACE(m.Mode);
    const std::string name = std::string("lite_") + m.Mode;
    e2e::TRun run;
    const std::string script = Export(name, "SQLite", "", m.Mode, run);
    ASSERT_EQ(0, run.Code) << run.Output;
    const std::string db = FDir + "/" + name + ".db";
    std::string setup = "CREATE TABLE \"t]x\" (id INTEGER PRIMARY KEY, \"a]b\" TEXT, \"c[d\" TEXT, \"e\"\"f\" TEXT);\n";
    if (*m.Before) setup += std::string("INSERT INTO \"t]x\" VALUES ") + m.Before + ";\n";
    kxtest::WriteFile(FDir + "/" + name + ".setup", setup);
    kxtest::WriteFile(FDir + "/" + name + ".check", HexSelect("\"t]x\"", "hex(", ")"));
    std::string out;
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
  const std::string schema = "kx_pg_" + std::to_string(::getpid());
  const std::string psql = "PGPASSWORD=" + e2e::ShellQuote(pg->Password) + " " +
                           e2e::ShellQuote(pg->Bin.empty() ? "psql" : pg->Bin + "/psql") +
                           " -X -q -A -t -v ON_ERROR_STOP=1 -h " + e2e::ShellQuote(pg->Host) + " -p " +
                           e2e::ShellQuote(pg->Port) + " -U " + e2e::ShellQuote(pg->User) + " -d " +
                           e2e::ShellQuote(pg->Database) + " -f ";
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
    EXPECT_EQ(2, run.Code) << run.Output;
    EXPECT_EQ("Kestrix: 1 value of the column \"a]b\"" + how + "\nKestrix: 2 values of the column \"c[d\"" + how + "\n",
              run.Output);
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
  runFile(FDir + "/drop.sql", "DROP SCHEMA IF EXISTS \"" + schema + "\" CASCADE;\n", out);
}
