// A previous target stays what it was when the server goes away in the middle
// of a run; a value of 100 MB exports with no setting of the server changed.
#include <sys/stat.h>

#include <filesystem>

#include "tests/e2e/cmdline/TargetKeptSupport.h"

using e2e::kTargets;

namespace {
class TargetKept : public e2e::TTargetKept {};
}  // namespace

// The server of the run is killed while the rows stream (a server of this
// test's own, started again for each target).
TEST_F(TargetKept, AKilledServerLeavesThePreviousTarget) {
  const std::string serverDir = kxtest::NewTempDir("server");
  const std::string script = std::string(KX_SOURCE_DIR) + "/scripts/mariadb-sandbox";
  auto start = [&] {
    std::string env;
    ASSERT_EQ(0, kxtest::RunCommand(e2e::ShellQuote(script) + " start " + e2e::ShellQuote(serverDir), &env)) << env;
  };
  for (const auto& t : kTargets) {
    const std::string previous = MakePrevious(t);  // from the sandbox
    start();
    kxtest::MysqlServer own = FServer;
    own.port = std::stoi(kxtest::ReadFile(serverDir + "/port"));
    auto conn = kxtest::SandboxConnection(own);
    conn->Open();
    conn->ExecSQL("CREATE DATABASE IF NOT EXISTS `" + FSchema + "`");
    const kxtest::MysqlServer sandbox = FServer;
    FServer = own;
    auto process = StartWaiting(t, *conn);
    FServer = sandbox;
    const std::string pid = kxtest::ReadFile(serverDir + "/mysqld.pid");
    ::kill(std::stoi(pid), SIGKILL);
    EXPECT_EQ(2, e2e::WaitKestrix(process)) << t.Ext << kxtest::ReadFile(process.Output);
    ExpectKept(t, previous, "killed server");
    conn.reset();
    kxtest::RunCommand(e2e::ShellQuote(script) + " stop " + e2e::ShellQuote(serverDir));
  }
}

// The client takes a long value itself; no setting of the whole server changes.
TEST_F(TargetKept, AHundredMegabyteValueExportsAndTheServerKeepsItsSettings) {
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
  // The bytes as hexadecimal text: "1,\"7878...\"" and CR LF.
  EXPECT_EQ(header.size() + 2 + 2 + 2 * size + 2, std::filesystem::file_size(FDir + "/big.csv"));
  FConn->ExecSQL("drop table big");
}

