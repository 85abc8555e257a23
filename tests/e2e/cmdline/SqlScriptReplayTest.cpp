// SQL scripts made by session files from a table with dates, times, an ENUM,
// numbers, texts and NULLs, replayed by the mariadb client under strict SQL
// mode into a table of the same structure: both tables then have the same
// checksum. With no "Fields" key the script takes every source column.
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/e2e/cmdline/E2eSupport.h"

namespace {

std::string Checksum(const kxtest::MysqlServer& s, const std::string& table) {
  const std::string out = e2e::RunSql(s, "CHECKSUM TABLE " + table + ";");
  return out.substr(out.find('\t') + 1);
}

const char kColumns[] =
    "(id INT NOT NULL PRIMARY KEY, d DATE NULL, t TIME NULL, dt DATETIME NULL, ts DATETIME(3) NULL, "
    "y YEAR NULL, color ENUM('red','green','blue') NULL, price DECIMAL(10,2) NULL, ratio DOUBLE NULL, "
    "name VARCHAR(50) NULL, note TEXT NULL) DEFAULT CHARSET=utf8mb4";

}  // namespace

TEST(SqlScriptReplay, ScriptRebuildsTheTableUnderStrictMode) {
  KX_REQUIRE_MYSQL(server);
  const std::string src = "kx_rsrc_" + std::to_string(::getpid());
  const std::string dst = "kx_rdst_" + std::to_string(::getpid());
  // NULLs of text and ENUM columns stay NULL beside empty texts.
  e2e::RunSql(server,
              "DROP DATABASE IF EXISTS " + src + "; CREATE DATABASE " + src + "; DROP DATABASE IF EXISTS " + dst +
                  "; CREATE DATABASE " + dst + "; CREATE TABLE " + src + ".t " + kColumns + "; INSERT INTO " + src +
                  ".t VALUES "
                  "(1, '2024-02-29', '08:30:00', '2024-03-05 14:07:09', '2024-03-05 14:07:09.125', 2021, 'red', "
                  "12.50, 0.25, 'O''Brien', 'line1\\nline2'),"
                  "(2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),"
                  "(3, '1999-12-31', '23:59:59', '1999-12-31 23:59:59', NULL, 1999, 'blue', -0.01, -1.5e10, '', 'x');");
  const std::string want = Checksum(server, src + ".t");

  const struct {
    const char* name;
    const char* fields;  // the "Fields" line of the session, none when empty
  } cases[] = {
      {"nofields", ""},
      {"fields", "Fields=id###|d###|t###|dt###|ts###|y###|color###|price###|ratio###|name###|note###\n"},
  };
  const std::string dir = kxtest::NewTempDir();
  for (const auto& c : cases) {
    const std::string table = std::string("t_") + c.name;
    const std::string script = dir + "/" + c.name + ".sql";
    const std::string session = dir + "/" + c.name + ".uld";
    kxtest::WriteFile(session, std::string("[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\nDestType=Sql\n"
                                           "SourceStoreType=\nSourceSchema=") +
                                   src + "\nSourceTable=t\nDestFile=" + script +
                                   "\nEncoding=UTF-8\nDestDBType=Mysql\nDestSchema=" + dst + "\nDestTable=" + table +
                                   "\nDestMode=Insert\nDestUpdateKey=\n" + c.fields +
                                   "LoadRowsType=All\nLoadRows=0\nSkipRows=0\nErrorsToAllow=0\nLogFile=\n");
    auto args = e2e::Logon(server);
    args.back() = "mysql_database=" + src;
    args.insert(args.begin(), {"session=" + session, "logfile=" + dir + "/" + c.name + ".log"});
    const auto run = e2e::RunKestrix(dir, args);
    EXPECT_EQ(0, run.Code) << c.name << run.Output << kxtest::ReadFile(dir + "/" + c.name + ".log");
    if (run.Code != 0) continue;

    e2e::RunSql(server, "CREATE TABLE " + dst + "." + table + " " + kColumns + ";");
    e2e::RunSql(server,
                "SET SESSION sql_mode='STRICT_ALL_TABLES,NO_ZERO_DATE,NO_ZERO_IN_DATE,ERROR_FOR_DIVISION_BY_ZERO';\n" +
                    kxtest::ReadFile(script));
    EXPECT_EQ(want, Checksum(server, dst + "." + table)) << c.name << "\n" << kxtest::ReadFile(script);
  }
  e2e::RunSql(server, "DROP DATABASE " + src + "; DROP DATABASE " + dst + ";");
}
