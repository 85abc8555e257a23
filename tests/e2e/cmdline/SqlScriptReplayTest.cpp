// SQL scripts made by session files from a table with dates, times, an ENUM,
// numbers, texts and NULLs, replayed by the mariadb client under strict SQL
// mode into a table of the same structure: both tables then have the same
// checksum. With no "Fields" key the script takes every source column; with
// one, each column keeps its own type whatever name it gives the column.
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/e2e/cmdline/UnattendedRunSupport.h"
#include "tests/support/TypedColumnsTable.h"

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

namespace {

namespace typed = kxtest::typed;

class SqlScriptColumnTypes : public e2e::TUnattendedRun {
protected:
  void SetUp() override {
    TUnattendedRun::SetUp();
    if (IsSkipped()) return;
    FReplay = FSchema + "_r";
    kxtest::FreshSchema(*FConn, FReplay);
    for (const std::string& sql : typed::MakeTables(Qualified("t"), Qualified("t2"))) FConn->ExecSQL(sql);
  }
  void TearDown() override {
    if (FConn) FConn->ExecSQL("DROP DATABASE IF EXISTS `" + FReplay + "`");
  }

  std::string Values(const std::string& select, const std::vector<std::string>& names) const {
    return e2e::RunSql(FServer, typed::ValuesQuery(select, names));
  }
  std::string Replayed(const std::string& table) const { return "SELECT * FROM `" + FReplay + "`.`" + table + "`"; }
  // Makes the table with the names and the source's types, then runs the script.
  void Replay(const std::string& table, const std::vector<std::string>& names, const std::string& script) const {
    e2e::RunSql(FServer, typed::Create("`" + FReplay + "`.`" + table + "`", names) + ";\n" +
                             kxtest::ReadFile(FDir + "/" + script));
  }

  // The "Fields" key that gives the columns these destination names.
  static std::string Fields(const std::vector<std::string>& names) {
    std::string key = "Fields=";
    for (size_t i = 0; i < names.size(); ++i) key += (i ? "|" : "") + names[i] + "###";
    return key + "\r\n";
  }

  std::string Script(const std::string& dbType, const std::string& table) const {
    return "DestType=Sql\r\nDestDBType=" + dbType + "\r\nDestSchema=" + FReplay + "\r\nDestTable=" + table +
           "\r\nDestMode=Insert\r\n";
  }

  std::string FReplay;
};

}  // namespace

// A script replayed into a table with the destination names and the source's
// types holds the source's values exactly, whatever names the columns are
// given: new ones, or each the name of another source column (a lookup by
// name would take that column's type). One table, a query, similar tables
// into one file; tables to files (their own columns).
TEST_F(SqlScriptColumnTypes, EveryColumnKeepsItsTypeUnderAnyName) {
  const std::vector<std::string>& source = typed::SourceNames();
  const std::vector<std::string> fresh = {"k", "amount", "cost", "bits", "payload", "born", "label"};
  const std::vector<std::string> rotated = {"big", "price", "flags", "bytes", "day", "name", "id"};
  const std::string both = "SELECT * FROM " + Qualified("t") + " UNION ALL SELECT * FROM " + Qualified("t2");
  const struct {
    std::string kind;
    std::vector<std::string> names;
    std::string fields;
  } names[] = {{"same", source, ""},
               {"samefields", source, Fields(source)},
               {"fresh", fresh, Fields(fresh)},
               {"rotated", rotated, Fields(rotated)}};
  int n = 0;
  for (const auto& c : names) {
    for (const std::string kind : {"table", "query", "similar"}) {
      SCOPED_TRACE(kind + " " + c.kind);
      const std::string table = kind + "_" + c.kind, out = table + ".sql";
      std::string session;
      if (kind == "similar") {
        session = table + ".uls";
        kxtest::WriteFile(FDir + "/" + session,
                          "[Unload]\r\nConvertType=TableSetToSelectFile\r\nSourceType=TableSet\r\nSourceSchema=" +
                              FSchema + "\r\nSelectedItems=t,t2\r\nDestFile=" + out + "\r\nEncoding=UTF-8\r\n" +
                              Script("Mysql", table) + c.fields);
      } else {
        session = Session(table + (kind == "query" ? ".ulq" : ".uld"), "t", out, Script("Mysql", table) + c.fields,
                          kind == "query" ? "select * from " + Qualified("t") : "");
      }
      const auto run = Run({"session=" + session, "logfile=run" + std::to_string(++n) + ".log"});
      ASSERT_EQ(0, run.Code) << run.Output;
      Replay(table, c.names, out);
      EXPECT_EQ(Values(kind == "similar" ? both : "SELECT * FROM " + Qualified("t"), source),
                Values(Replayed(table), c.names))
          << kxtest::ReadFile(FDir + "/" + out);
    }
  }
  // Tables to files: each table's own columns into a script of its own.
  kxtest::WriteFile(FDir + "/set.ula",
                    "[Unload]\r\nConvertType=TableSetToSelectFileSet\r\nSourceType=TableSet\r\n"
                    "DestType=SqlSet\r\nSourceSchema=" +
                        FSchema +
                        "\r\nSelectedItems=t,t2\r\nDestFolder=set\r\nEncoding=UTF-8\r\n"
                        "DestDBType=Mysql\r\nDestSchema=" +
                        FReplay + "\r\nDestMode=Insert\r\n");
  const auto run = Run({"session=set.ula", "logfile=set.log"});
  ASSERT_EQ(0, run.Code) << run.Output;
  for (const std::string table : {"t", "t2"}) {
    Replay(table, source, "set/" + table + ".sql");
    EXPECT_EQ(Values("SELECT * FROM " + Qualified(table), source), Values(Replayed(table), source)) << table;
  }
}

// Scripts for the other families, which no server here replays: each
// column's literal is that of its type in the family, under any name.
TEST_F(SqlScriptColumnTypes, EveryColumnKeepsItsLiteralInEveryFamily) {
  const struct {
    std::string dbType;
    std::string values;  // the values part of the first row
  } families[] = {
      {"PostgreSQL", "(1,9007199254740993,12.50,1023,decode('00C328FF','hex'),'2024-02-29','O''Brien')"},
      {"SQL Server", "(1,9007199254740993,12.50,1023,0x00C328FF,'2024-02-29','O''Brien')"},
      {"Oracle", "(1,9007199254740993,12.50,1023,hextoraw('00C328FF'),'2024-02-29','O''Brien')"},
  };
  const std::string rotated = Fields({"big", "price", "flags", "bytes", "day", "name", "id"});
  int n = 0;
  for (const auto& f : families)
    for (const bool query : {false, true})
      for (const std::string& fields : {std::string(), rotated}) {
        SCOPED_TRACE(f.dbType + (query ? " query " : " table ") + fields);
        const std::string out = "f" + std::to_string(++n) + ".sql";
        const auto run = Run(
            {"session=" + Session(out + (query ? ".ulq" : ".uld"), "t", out, Script(f.dbType, "dest") + fields,
                                  query ? "select * from " + Qualified("t") + " order by id" : ""),
             "logfile=f.log"});
        ASSERT_EQ(0, run.Code) << run.Output;
        const std::string script = kxtest::ReadFile(FDir + "/" + out);
        EXPECT_NE(std::string::npos, script.find("values " + f.values)) << script;
      }
}
