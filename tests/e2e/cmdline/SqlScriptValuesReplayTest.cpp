// SQL scripts of one table, of similar tables and of tables to files,
// replayed by each target's own shell (the mariadb client under strict SQL
// mode, psql with ON_ERROR_STOP, sqlite3 -bail) and read back value for
// value: every date the server holds stays that date, whatever kind of run
// wrote it.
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
      command = "PGPASSWORD=" + e2e::ShellQuote(FPg->Password) + " " +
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
  // the script run into it, then the rows as "id|value|..." lines, NULL for
  // a null: the shell's output and exit status.
  int Replay(const std::string& dbType, const std::string& table, const std::string& columns,
             const std::vector<std::string>& names, const std::string& script, std::string& out) const {
    const std::string target = Target(dbType, table);
    std::string sql;
    if (dbType == "Mysql")
      sql = "SET SESSION sql_mode='STRICT_ALL_TABLES,NO_ZERO_DATE,NO_ZERO_IN_DATE';\n";
    else if (dbType == "PostgreSQL")
      sql = "SET client_min_messages = warning;\nCREATE SCHEMA IF NOT EXISTS \"" + FPgSchema + "\";\n";
    sql += "DROP TABLE IF EXISTS " + target + ";\nCREATE TABLE " + target + " " + columns + ";\n";
    sql += kxtest::ReadFile(script) + "\n";
    std::string row;
    for (const std::string& name : names) {
      const std::string value = dbType == "Mysql" ? "IFNULL(CAST(" + name + " AS CHAR), 'NULL')"
                                                  : "COALESCE(CAST(" + name + " AS TEXT), 'NULL')";
      row += row.empty() ? value : (dbType == "Mysql" ? ", '|', " : " || '|' || ") + value;
    }
    if (dbType == "Mysql") row = "CONCAT(" + row + ")";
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
