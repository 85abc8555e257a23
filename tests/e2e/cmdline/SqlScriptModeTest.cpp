// The write mode of an SQL script ("DestMode"): a value that is none of
// Insert, Update, Upsert and Replace (in any letter case) refuses the session
// before it runs, whatever its family and kind of run: one line naming the
// key and the modes, exit 2, no statement reads the table, every target as
// it was. A session without the key is Replace, as stored sessions expect:
// its script deletes the target's rows first.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/rtl/StrUtils.h"
#include "tests/e2e/cmdline/UnattendedRunSupport.h"

namespace {

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class SqlScriptModes : public e2e::TUnattendedRun {
protected:
  void SetUp() override {
    TUnattendedRun::SetUp();
    if (IsSkipped()) return;
    FConn->ExecSQL("create table t (id int primary key, v varchar(10))");
    FConn->ExecSQL("insert into t values (1, 'a'), (2, 'b')");
  }

  // A tables-to-files session of the table t into the folder.
  std::string SetSession(const std::string& file, const std::string& folder, const std::string& keys) const {
    kxtest::WriteFile(FDir + "/" + file,
                      "[Unload]\r\nConvertType=TableSetToSelectFileSet\r\nSourceType=TableSet\r\n"
                      "SourceSchema=" +
                          FSchema + "\r\nSelectedItems=t\r\nDestType=SqlSet\r\nDestFolder=" + folder +
                          "\r\nEncoding=UTF-8\r\n" + keys);
    return file;
  }
};

}  // namespace

TEST_F(SqlScriptModes, AModeTheWriterDoesNotKnowRefusesTheSessionBeforeItRuns) {
  const auto refusal = [](const std::string& value) {
    return "The session's \"DestMode\" holds \"" + value +
           "\": the write mode of an SQL script is Insert, Update, Upsert or Replace (any letter case); a session "
           "without \"DestMode\" is Replace, which writes \"delete from <table>;\" first.";
  };
  const struct {
    std::string value, dbType;
    bool query = false;
  } cases[] = {
      {"Append", "MySQL"},
      {"Insrt", "PostgreSQL"},
      {"Delete-and-insert", "SQLite"},
      {"Insert-or-update", "SQL Server"},
      {"Inserts", "Oracle", true},
      {"Replace All", "DB2", true},
  };
  std::string workspace;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string name = "m" + std::to_string(i);
    const std::string keys = "DestType=Sql\r\nDestDBType=" + cases[i].dbType +
                             "\r\nDestTable=t\r\nDestMode=" + cases[i].value + "\r\nDestUpdateKey=id\r\n";
    kxtest::WriteFile(FDir + "/" + name + ".sql", "previous " + name);
    workspace += (cases[i].query ? Session(name + ".ulq", "", name + ".sql", keys, "select * from t")
                                 : Session(name + ".uld", "t", name + ".sql", keys)) +
                 "\n";
  }
  workspace += SetSession("set.ula", "set", "DestDBType=MySQL\r\nDestMode=Upsert-all\r\nDestUpdateKey=id\r\n") + "\n";
  kxtest::WriteFile(FDir + "/all.workspace", workspace);
  const std::string since = kxtest::StartGeneralLog(*FConn);
  const auto run = Run({"workspace=all.workspace", "logfile=m.log"});
  EXPECT_EQ(2, run.Code) << run.Output;
  const std::string log = kxtest::ReadFile(FDir + "/m.log");
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].value);
    EXPECT_TRUE(ToldOnStderr(run.Output, refusal(cases[i].value))) << run.Output;
    EXPECT_EQ(1u, Count(log, refusal(cases[i].value))) << log;
    const std::string name = "m" + std::to_string(i);
    EXPECT_EQ("previous " + name, kxtest::ReadFile(FDir + "/" + name + ".sql"));
    EXPECT_FALSE(kxtest::FileExists(FDir + "/" + name + ".sql.bak"));
  }
  EXPECT_TRUE(ToldOnStderr(run.Output, refusal("Upsert-all"))) << run.Output;
  EXPECT_FALSE(std::filesystem::exists(FDir + "/set"));
  // Nothing read the table: no sample, no rows.
  EXPECT_EQ(std::vector<std::string>{}, kxtest::ExecutedStatements(*FConn, "`t`", since));
}

// A session without "DestMode", and "replace" in any letter case, delete the
// target's rows first, in every family and every file of a tables-to-files
// run: replayed onto a table that holds another row, the table holds the
// source's rows alone. The other modes in any letter case are their mode.
TEST_F(SqlScriptModes, ASessionWithoutAModeDeletesTheTargetsRowsFirst) {
  const struct {
    std::string keys, dbType, first;  // first: the script's first statement (after its header)
  } cases[] = {
      {"", "MySQL", "delete from `t`;"},
      {"DestMode=rEpLaCe\r\n", "PostgreSQL", "delete from \"t\";"},
      {"", "SQLite", "delete from [t];"},
      {"DestMode=insert\r\n", "MySQL", "insert into `t` (`id`,`v`) "},
      {"DestMode=UPSERT\r\nDestUpdateKey=id\r\n", "SQLite", "INSERT INTO [t] ([id],[v])"},
  };
  const std::string header = "TIME_ZONE='+00:00';\r\n";
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dbType + " " + c.keys);
    const std::string name = "r" + std::to_string(++n);
    const auto run = Run(
        {"session=" + Session(name + ".uld", "t", name + ".sql",
                              "DestType=Sql\r\nDestDBType=" + c.dbType + "\r\nDestTable=t\r\n" + c.keys),
         "logfile=" + name + ".log"});
    ASSERT_EQ(0, run.Code) << run.Output;
    std::string script = kxtest::ReadFile(FDir + "/" + name + ".sql");
    if (c.dbType == "MySQL") {
      const size_t body = script.find(header);
      ASSERT_NE(std::string::npos, body) << script;
      script.erase(0, body + header.size());
    }
    // A PostgreSQL script names its encoding and standard_conforming_strings first.
    if (c.dbType == "PostgreSQL" && StartsStr("SET client_encoding", script))
      script.erase(0, script.find("SET standard_conforming_strings = on;\r\n") + 39);
    EXPECT_EQ(0u, script.rfind(c.first, 0)) << script;
  }
  // Replayed onto a table that holds another row.
  const std::string replay = FSchema + "_r";
  EXPECT_EQ("1|a\n2|b\n", e2e::RunSql(FServer, "DROP DATABASE IF EXISTS `" + replay + "`; CREATE DATABASE `" + replay +
                                                   "`; USE `" + replay +
                                                   "`;\nCREATE TABLE t (id INT PRIMARY KEY, v VARCHAR(10));\n"
                                                   "INSERT INTO t VALUES (2, 'old'), (9, 'other');\nSOURCE " +
                                                   FDir +
                                                   "/r1.sql\nSELECT CONCAT(id, '|', v) FROM t ORDER BY id;\n"
                                                   "DROP DATABASE `" +
                                                   replay + "`;\n"));
  // Every file of a tables-to-files run.
  FConn->ExecSQL("create table t2 like t");
  std::string ula = kxtest::ReadFile(FDir + "/" + SetSession("set.ula", "set", "DestDBType=SQLite\r\n"));
  ula.replace(ula.find("SelectedItems=t"), 15, "SelectedItems=t,t2");
  kxtest::WriteFile(FDir + "/set.ula", ula);
  const auto run = Run({"session=set.ula", "logfile=set.log"});
  ASSERT_EQ(0, run.Code) << run.Output;
  EXPECT_EQ(0u, kxtest::ReadFile(FDir + "/set/t.sql").rfind("delete from [t];\r\n", 0));
  EXPECT_EQ("delete from [t2];\r\n", kxtest::ReadFile(FDir + "/set/t2.sql"));
}
