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
                  "12.50, 0.25, 'O''&Brien', 'line1\\nline2'),"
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
      {"SQL Server", "(1,9007199254740993,12.50,1023,0x00C328FF,'2024-02-29',N'O''Brien')"},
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

// Runs of several tables (similar tables into one file, tables to files) of
// numbers and texts whose values look like dates, floats, dates, zero dates
// and times beyond a day: JSON writes the numbers as numbers, the texts as
// texts and the dates as the server gives them, and refuses no row; the scripts, replayed by the mariadb and sqlite3
// shells, give the source's values.
TEST_F(SqlScriptColumnTypes, ManyTablesTakeKindsFromTypes) {
  const std::string columns =
      " (id INT PRIMARY KEY, order_no BIGINT, code VARCHAR(12), ratio FLOAT, amount DOUBLE, day DATE, "
      "at DATETIME, span TIME)";
  for (const char* table : {"g1", "g2"}) FConn->ExecSQL(std::string("create table ") + table + columns);
  FConn->ExecSQL("set session sql_mode='STRICT_TRANS_TABLES'");
  FConn->ExecSQL(
      "insert into g1 values (1, 20240115, '20240115', 0.1, 1e10, '2024-01-15', '2024-01-15 10:20:30', "
      "'-838:59:59'), (2, 20240116, '20240116', -3.40282e38, -3.25e30, '0000-00-00', '0000-00-00 00:00:00', "
      "'838:59:59')");
  FConn->ExecSQL(
      "insert into g2 values (3, 10000000000, '10000000000', 1e10, 0.1, '1999-12-31', '1999-12-31 23:59:59', "
      "'25:00:00'), (4, NULL, NULL, NULL, NULL, NULL, NULL, NULL)");
  const std::string set = "\r\nSourceType=TableSet\r\nSourceSchema=" + FSchema + "\r\nSelectedItems=g1,g2\r\n";
  const auto session = [&](const std::string& file, const std::string& keys) {
    const bool toFiles = file.find(".ula") != std::string::npos;
    kxtest::WriteFile(FDir + "/" + file, "[Unload]\r\nConvertType=TableSetToSelectFile" +
                                             std::string(toFiles ? "Set" : "") + set + "Encoding=UTF-8\r\n" + keys);
    return file;
  };
  const std::string fields = "Fields=id###|order_no###|code###|ratio###|amount###|day###|at###|span###\r\n";
  const std::string json = "JsonFormat=Array With Name\r\nArrayName=rows\r\n";
  const struct {
    std::string session, keys, out;
  } runs[] = {
      {"json.uls", "DestType=Json\r\nDestFile=one.json\r\n" + json, "one.json"},
      {"jsonf.uls", "DestType=Json\r\nDestFile=onef.json\r\n" + json + fields, "onef.json"},
      {"json.ula", "DestType=JsonSet\r\nDestFolder=set\r\n" + json, "set/g1.json set/g2.json"},
      {"my.uls", "DestType=Sql\r\nDestFile=my.sql\r\n" + Script("Mysql", "g"), "my.sql"},
      {"myf.uls", "DestType=Sql\r\nDestFile=myf.sql\r\n" + Script("Mysql", "gf") + fields, "myf.sql"},
      {"my.ula",
       "DestType=SqlSet\r\nDestFolder=sqlset\r\nDestDBType=Mysql\r\nDestSchema=" + FReplay + "\r\nDestMode=Insert\r\n",
       "sqlset/g1.sql sqlset/g2.sql"},
      {"lite.uls", "DestType=Sql\r\nDestFile=lite.sql\r\nDestDBType=SQLite\r\nDestTable=g\r\nDestMode=Insert\r\n",
       "lite.sql"},
  };
  for (const auto& r : runs) {
    const auto run = Run({"session=" + session(r.session, r.keys), "logfile=" + r.session + ".log"});
    ASSERT_EQ(0, run.Code) << r.session << run.Output << kxtest::ReadFile(FDir + "/" + r.session + ".log");
  }

  // JSON: every row, numbers as numbers, texts as texts, dates as the
  // server's texts (as a run of one table writes them).
  kxtest::WriteFile(FDir + "/check.py", R"py(import json, sys
rows = []
for path in sys.argv[1:]:
    rows += json.load(open(path, encoding="utf-8-sig"))["rows"] if "set/" not in path else \
        next(iter(json.load(open(path, encoding="utf-8-sig")).values()))
for r in rows:
    print(r["id"], repr(r["order_no"]), repr(r["code"]), repr(r["ratio"]), repr(r["amount"]),
          r["day"], r["at"], r["span"])
)py");
  const std::string wantJson =
      "1 20240115 '20240115' 0.1 10000000000 2024-01-15 2024-01-15 10:20:30 -838:59:59\n"
      "2 20240116 '20240116' -3.40282e+38 -3.25e+30 0000-00-00 0000-00-00 00:00:00 838:59:59\n"
      "3 10000000000 '10000000000' 10000000000 0.1 1999-12-31 1999-12-31 23:59:59 25:00:00\n"
      "4 None None None None None None None\n";
  for (const std::string files : {"one.json", "onef.json", "set/g1.json set/g2.json"}) {
    std::string output;
    EXPECT_EQ(0, kxtest::RunCommand("cd '" + FDir + "' && /usr/bin/python3 check.py " + files + " 2>&1", &output));
    EXPECT_EQ(wantJson, output) << files;
  }

  // MySQL scripts replayed into tables of the source's structure.
  const std::string all = "SELECT * FROM " + Qualified("g1") + " UNION ALL SELECT * FROM " + Qualified("g2");
  const auto values = [&](const std::string& select) {
    return e2e::RunSql(FServer, "SELECT * FROM (" + select + ") x ORDER BY id;");
  };
  const std::string want = values(all);
  const auto replay = [&](const std::string& table, const std::string& script) {
    e2e::RunSql(FServer, "CREATE TABLE `" + FReplay + "`.`" + table + "`" + columns + ";\n" +
                             kxtest::ReadFile(FDir + "/" + script));
    return "SELECT * FROM `" + FReplay + "`.`" + table + "`";
  };
  EXPECT_EQ(want, values(replay("g", "my.sql"))) << kxtest::ReadFile(FDir + "/my.sql");
  EXPECT_EQ(want, values(replay("gf", "myf.sql"))) << kxtest::ReadFile(FDir + "/myf.sql");
  for (const std::string table : {"g1", "g2"})
    EXPECT_EQ(values("SELECT * FROM " + Qualified(table)), values(replay(table, "sqlset/" + table + ".sql")))
        << kxtest::ReadFile(FDir + "/sqlset/" + table + ".sql");

  // SQLite: its shell replays the script into a table of loose types.
  std::string output;
  kxtest::WriteFile(FDir + "/lite.in", "CREATE TABLE g (id, order_no, code, ratio, amount, day, at, span);\n" +
                                           kxtest::ReadFile(FDir + "/lite.sql") +
                                           "\nSELECT id, typeof(order_no), order_no, typeof(code), code, ratio, "
                                           "amount, day, at, span FROM g ORDER BY id;\n");
  ASSERT_EQ(0, kxtest::RunCommand("sqlite3 -bail '" + FDir + "/lite.db' < '" + FDir + "/lite.in' 2>&1", &output))
      << output;
  EXPECT_EQ(output,
            "1|integer|20240115|text|20240115|0.1|10000000000|2024-01-15|2024-01-15 10:20:30|-838:59:59\n"
            "2|integer|20240116|text|20240116|-3.40282e+38|-3.25e+30|0000-00-00|0000-00-00 00:00:00|838:59:59\n"
            "3|integer|10000000000|text|10000000000|10000000000|0.1|1999-12-31|1999-12-31 23:59:59|25:00:00\n"
            "4|null||null||||||\n")
      << kxtest::ReadFile(FDir + "/lite.sql");
}

// Destination names a session file or a script's server can not take: the
// run is refused before anything is written, saying why; never a cut name,
// never a script the server refuses.
// A table's dates (DATE, DATETIME(6), TIMESTAMP(6) and their limits) come
// out of a JSON run of several tables (tables to files, similar tables into
// one file) as a run of that table alone writes them: the server's texts.
TEST_F(SqlScriptColumnTypes, JsonOfManyTablesWritesDatesAsOneTableDoes) {
  for (const char* table : {"d1", "d2"})
    FConn->ExecSQL(std::string("create table ") + table +
                   " (id INT PRIMARY KEY, day DATE, at DATETIME(6), ts TIMESTAMP(6) NULL DEFAULT NULL)");
  FConn->ExecSQL(
      "insert into d1 values (1, '2024-03-10', '2024-03-10 12:34:56.789012', '2024-03-10 12:34:56.000001'), "
      "(2, '1000-01-01', '9999-12-31 23:59:59.999999', '2038-01-18 03:14:07.999999'), "
      "(3, '9999-12-31', '1000-01-01 00:00:00.000001', '1970-01-02 00:00:01'), (4, NULL, NULL, NULL)");
  FConn->ExecSQL("insert into d2 select id + 10, day, at, ts from d1");
  const std::string json = "JsonFormat=Array With Name\r\nArrayName=rows\r\n";
  const std::string set = "\r\nSourceType=TableSet\r\nSourceSchema=" + FSchema + "\r\nSelectedItems=d1,d2\r\n";
  kxtest::WriteFile(FDir + "/many.ula", "[Unload]\r\nConvertType=TableSetToSelectFileSet" + set +
                                            "Encoding=UTF-8\r\nDestType=JsonSet\r\nDestFolder=set\r\n" + json);
  kxtest::WriteFile(FDir + "/many.uls", "[Unload]\r\nConvertType=TableSetToSelectFile" + set +
                                            "Encoding=UTF-8\r\nDestType=Json\r\nDestFile=similar.json\r\n" + json);
  for (const std::string& session : {Session("one.uld", "d1", "one.json", "DestType=Json\r\n" + json),
                                     std::string("many.ula"), std::string("many.uls")}) {
    const auto run = Run({"session=" + session, "logfile=" + session + ".log"});
    ASSERT_EQ(0, run.Code) << session << run.Output << kxtest::ReadFile(FDir + "/" + session + ".log");
  }
  kxtest::WriteFile(FDir + "/dates.py", R"py(import json, sys
def rows(path):
    doc = json.load(open(path, encoding="utf-8"))
    return doc["rows"] if "rows" in doc else next(iter(doc.values()))
for path in sys.argv[1:]:
    print(path, [r for r in rows(path) if r["id"] < 10])
)py");
  std::string output;
  ASSERT_EQ(0, kxtest::RunCommand("cd '" + FDir + "' && /usr/bin/python3 dates.py one.json set/d1.json similar.json",
                                  &output))
      << output;
  const std::string want =
      "[{'id': 1, 'day': '2024-03-10', 'at': '2024-03-10 12:34:56.789012', 'ts': '2024-03-10 12:34:56.000001'}, "
      "{'id': 2, 'day': '1000-01-01', 'at': '9999-12-31 23:59:59.999999', 'ts': '2038-01-18 03:14:07.999999'}, "
      "{'id': 3, 'day': '9999-12-31', 'at': '1000-01-01 00:00:00.000001', 'ts': '1970-01-02 00:00:01.000000'}, "
      "{'id': 4, 'day': None, 'at': None, 'ts': None}]\n";
  EXPECT_EQ("one.json " + want + "set/d1.json " + want + "similar.json " + want, output);
}

TEST_F(SqlScriptColumnTypes, UnkeptNamesAreRefused) {
  const auto fields = [](const std::string& first) { return "Fields=" + first + "|b###|c###|d###|e###|f###|g###\r\n"; };
  const std::string unreadable =
      "\" can not be read as written: an entry is name##format#NullIf, whose format and NullIf text hold no \"#\", "
      "and no part of it \"|\".";
  const struct {
    std::string dest, first, message;
  } cases[] = {
      {"DestType=Csv\r\n", "x##f#N#A", "The session's \"Fields\" entry \"x##f#N#A" + unreadable},
      {Script("Mysql", "d"), "id##x#y#z", "The session's \"Fields\" entry \"id##x#y#z" + unreadable},
      {Script("Mysql", "d"), "###",
       "The session's \"Fields\" gives destination column 1 no name: an SQL script names every column of its "
       "statements."},
      {Script("Mysql", "d"), "id ###",
       "The session's \"Fields\" gives destination column 1 the name \"id \", which ends in a blank: MySQL and "
       "MariaDB take no column name that ends in one."},
      {Script("SQL Server", "d"), "id ###",
       "The session's \"Fields\" gives destination column 1 the name \"id \", which ends in a blank: no server "
       "takes a column name that ends in one."},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    const std::string out = "n" + std::to_string(++n) + ".out";
    const auto run = Run({"session=" + Session(out + ".uld", "t", out, c.dest + fields(c.first)), "logfile=n.log"});
    EXPECT_EQ(2, run.Code) << run.Output;
    EXPECT_TRUE(ToldOnStderr(run.Output, c.message)) << run.Output;
    EXPECT_FALSE(kxtest::FileExists(FDir + "/" + out));
  }
}
