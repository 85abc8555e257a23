// Unattended runs of the Kestrix executable that a scheduler can trust: what
// the server executes for a run, rows never cut at a count, long values, and
// every failure told on stderr and in the log with its exit code.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/rtl/StrUtils.h"
#include "tests/e2e/cmdline/E2eSupport.h"
#include "tests/platform/db/DbTestSupport.h"

using e2e::LogLines;

namespace {

class UnattendedRun : public ::testing::Test {
protected:
  void SetUp() override {
    auto server = kxtest::TestMysql();
    if (!server) GTEST_SKIP() << "KESTRIX_TEST_MYSQL_* not set: no test server";
    FServer = *server;
    FSchema = kxtest::TestSchemaName("kx_un");
    FConn = kxtest::SandboxConnection(FServer);
    FConn->Open();
    kxtest::FreshSchema(*FConn, FSchema);
    FConn->ExecSQL("USE `" + FSchema + "`");
    FDir = kxtest::NewTempDir();
  }

  // "`schema`.`name`"
  std::string Qualified(const std::string& name) const { return "`" + FSchema + "`.`" + name + "`"; }

  // A session file in the test folder: a table (or, with sql, a query) into
  // the destination file, the keys of extra added.
  std::string Session(const std::string& file, const std::string& table, const std::string& destFile,
                      const std::string& extra = "", const std::string& sql = "") const {
    const bool query = !sql.empty();
    std::string text = "[Unload]\r\nConvertType=" + std::string(query ? "Query" : "Table") +
                       "ToSelectFile\r\nSourceType=" + (query ? "Query" : "Table") + "\r\n";
    if (!Contains(extra, "DestType=")) text += "DestType=Csv\r\n";
    text += "SourceSchema=" + FSchema + "\r\n";
    text += query ? "Sql=" + sql + "\r\n" : "SourceTable=" + table + "\r\n";
    text += "DestFile=" + destFile + "\r\n";
    if (!Contains(extra, "Encoding=")) text += "Encoding=UTF-8\r\n";
    text += "DestDelimiter=,\r\nDestQuotedBy=\"\r\nDestQuotedNumber=0\r\nDestHeader=-1\r\nErrorsToAllow=50\r\n" + extra;
    kxtest::WriteFile(FDir + "/" + file, text);
    return file;
  }

  std::vector<std::string> Logon() const {
    return {"mysql_server=" + FServer.host, "mysql_port=" + std::to_string(FServer.port),
            "mysql_username=" + FServer.user, "mysql_password=" + FServer.password, "mysql_database=" + FSchema};
  }

  e2e::TRun Run(std::vector<std::string> arguments, bool logon = true) const {
    if (logon)
      for (const auto& a : Logon()) arguments.push_back(a);
    return e2e::RunKestrix(FDir, arguments);
  }

  // The lines of a delimited file (CR LF ends).
  std::vector<std::string> FileLines(const std::string& file) const {
    std::vector<std::string> lines;
    const std::string text = kxtest::ReadFile(FDir + "/" + file);
    for (size_t start = 0; start < text.size();) {
      size_t end = text.find("\r\n", start);
      if (end == std::string::npos) end = text.size();
      lines.push_back(text.substr(start, end - start));
      start = end + 2;
    }
    return lines;
  }

  static bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

  kxtest::MysqlServer FServer;
  std::string FSchema;
  std::unique_ptr<TUniConnection> FConn;
  std::string FDir;
};

}  // namespace

TEST_F(UnattendedRun, AQueryRunsOnceAndATableOnceWithOneCountAndOneSample) {
  FConn->ExecSQL("create table t (id int, name varchar(20))");
  FConn->ExecSQL("insert into t select seq, concat('n', seq) from seq_1_to_25");
  const std::string since = kxtest::StartGeneralLog(*FConn);

  const std::string sql = "select id, name from " + Qualified("t") + " where id > 0 order by id";
  auto run = Run({"session=" + Session("q.ulq", "", "q.csv", "", sql), "logfile=q.log"});
  EXPECT_EQ(0, run.Code) << run.Output;
  EXPECT_EQ(26u, FileLines("q.csv").size());
  EXPECT_EQ(1u, kxtest::ExecutedStatements(*FConn, sql, since).size());

  run = Run({"session=" + Session("t.uld", "t", "t.csv"), "logfile=t.log"});
  EXPECT_EQ(0, run.Code) << run.Output;
  EXPECT_EQ(26u, FileLines("t.csv").size());
  auto statements = kxtest::ExecutedStatements(*FConn, Qualified("t"), since);
  std::erase(statements, sql);
  // The count runs beside the rows and is dropped when they end first.
  const std::string count = "select count(*) from " + Qualified("t");
  EXPECT_LE(std::erase(statements, count), 1u);
  std::sort(statements.begin(), statements.end());
  EXPECT_EQ(statements, (std::vector<std::string>{"select * from " + Qualified("t") + " limit 10",
                                                  "select `id`,`name` from " + Qualified("t")}));
}

// A count that says 0 (the view hides its rows from exactly that count) while
// the select gives 4 rows: the rows are read to their end all the same.
TEST_F(UnattendedRun, RowsAreReadToTheEndWhateverTheCountSaid) {
  FConn->ExecSQL("create table t4 (id int)");
  FConn->ExecSQL("insert into t4 values (1), (2), (3), (4)");
  const std::string count = "select count(*) from " + Qualified("v");
  FConn->ExecSQL("create view v as select id from t4 where (select count(*) from information_schema.processlist"
                 " where info = " + FConn->QuoteLiteral(count) + ") = 0");
  ASSERT_EQ("0", FConn->QueryFirstValue(count));
  ASSERT_EQ("4", FConn->QueryFirstValue("select count(*) from (select * from " + Qualified("v") + ") a"));
  const struct {
    std::string session;
    std::vector<std::string> ids;
  } cases[] = {
      {Session("v.uld", "v", "all.csv"), {"1", "2", "3", "4"}},
      {Session("w.uld", "v", "window.csv", "LoadRowsType=Part\r\nSkipRows=1\r\nLoadRows=10\r\n"), {"2", "3", "4"}},
      {Session("v.ulq", "", "query.csv", "", "select id from " + Qualified("v")), {"1", "2", "3", "4"}},
  };
  for (const auto& c : cases) {
    const auto run = Run({"session=" + c.session, "logfile=v.log"});
    EXPECT_EQ(0, run.Code) << c.session << run.Output;
    std::string file = kxtest::ReadFile(FDir + "/" + c.session);
    file = file.substr(file.find("DestFile=") + 9);
    file = file.substr(0, file.find("\r\n"));
    auto lines = FileLines(file);
    ASSERT_FALSE(lines.empty()) << c.session;
    lines.erase(lines.begin());
    EXPECT_EQ(c.ids, lines) << c.session;
  }
}

// The client takes a long value itself; no setting of the whole server changes.
TEST_F(UnattendedRun, AHundredMegabyteValueExportsAndTheServerKeepsItsSettings) {
  const std::string before = FConn->QueryFirstValue("select @@global.max_allowed_packet");
  const size_t size = 100'000'000;
  {
    std::string value(size, 'x');
    kxtest::WriteFile(FDir + "/big.txt", value);
  }
  FConn->ExecSQL("create table big (id int, b longblob) engine=MyISAM");
  FConn->ExecSQL("insert into big select 1, load_file(" + FConn->QuoteLiteral(FDir + "/big.txt") + ")");
  std::filesystem::remove(FDir + "/big.txt");
  ASSERT_EQ(std::to_string(size), FConn->QueryFirstValue("select length(b) from big"));

  const auto run = Run({"session=" + Session("big.uld", "big", "big.csv"), "logfile=big.log"});
  EXPECT_EQ(0, run.Code) << run.Output;
  EXPECT_EQ(before, FConn->QueryFirstValue("select @@global.max_allowed_packet"));
  const std::string header = "\"id\",\"b\"\r\n";
  EXPECT_EQ(header.size() + 2 + 2 + size + 2, std::filesystem::file_size(FDir + "/big.csv"));
  FConn->ExecSQL("drop table big");
}
