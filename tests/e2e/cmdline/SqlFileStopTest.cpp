// A stop signal during an sql= run ends the statement running on the server
// too (KILL QUERY, as Stop does), before the run ends: an UPDATE of an InnoDB
// table is rolled back whole, no later statement runs, and stderr names the
// statement cut. A signal the run was started with ignored stays ignored.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/e2e/cmdline/UnattendedRunSupport.h"

namespace {

class SqlFileStop : public e2e::TUnattendedRun {
protected:
  // Table s of that many rows (v = 0) and an empty table after, both InnoDB;
  // the script's second statement takes half a second a row.
  void Fresh(int rows) {
    FConn->ExecSQL("DROP TABLE IF EXISTS s, after_update");
    FConn->ExecSQL("CREATE TABLE s (id INT PRIMARY KEY, v INT NOT NULL) ENGINE=InnoDB");
    FConn->ExecSQL("CREATE TABLE after_update (id INT) ENGINE=InnoDB");
    std::string values;
    for (int i = 1; i <= rows; ++i) values += (i > 1 ? "," : "") + std::string("(") + std::to_string(i) + ",0)";
    FConn->ExecSQL("INSERT INTO s VALUES " + values);
    kxtest::WriteFile(FDir + "/slow.sql",
                      "SET @kx_first = 1;\n"
                      "UPDATE s SET v = v + 1 + SLEEP(0.5) /* kx_slow_update */;\n"
                      "INSERT INTO after_update VALUES (1);\n");
  }

  // How many statements of the script's UPDATE the server runs.
  int Running() const {
    return std::stoi(
        FConn->QueryFirstValue("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID <> "
                               "CONNECTION_ID() AND INFO LIKE '%kx\\_slow\\_update%'"));
  }
  // Waits (bounded) until the server runs the UPDATE (true) or none (false).
  bool WaitRunning(bool running) const {
    for (int i = 0; i < 1200; ++i) {
      if ((Running() > 0) == running) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  std::string Rows() const {
    return FConn->QueryFirstValue("SELECT CONCAT(SUM(v), '/', (SELECT COUNT(*) FROM after_update)) FROM s");
  }

  e2e::TProcess Start(const std::vector<int>& ignored = {}) const {
    auto args = Logon();
    args.insert(args.begin(), "sql=slow.sql");
    return e2e::StartKestrix(FDir, args, ignored);
  }
};

}  // namespace

TEST_F(SqlFileStop, ASignalCutsTheStatementOnTheServerAndNamesIt) {
  const struct {
    int signal;
    const char* name;
  } cases[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh(20);
    auto process = Start();
    ASSERT_TRUE(WaitRunning(true)) << kxtest::ReadFile(process.Output);
    ::kill(process.Pid, c.signal);
    EXPECT_EQ(128 + c.signal, e2e::WaitKestrix(process));
    const std::string output = kxtest::ReadFile(process.Output);
    EXPECT_TRUE(ToldOnStderr(output,
                             "The stop cut statement 2 of 3 (line 2) on the server: UPDATE s SET v = v + 1 + "
                             "SLEEP(0.5) /* kx_slow_update */"))
        << output;
    EXPECT_TRUE(ToldOnStderr(output, "Stopped by " + std::string(c.name) + ".")) << output;
    EXPECT_FALSE(Contains(output, "exception:")) << output;
    // Once the server has ended it, the statement has changed nothing, and
    // the one after it never ran.
    ASSERT_TRUE(WaitRunning(false));
    EXPECT_EQ("0/0", Rows());
  }
}

// Under nohup SIGHUP stops nothing: the script runs to its end.
TEST_F(SqlFileStop, ASignalIgnoredAtTheStartStaysIgnored) {
  Fresh(4);
  auto process = Start({SIGHUP});
  ASSERT_TRUE(WaitRunning(true)) << kxtest::ReadFile(process.Output);
  ::kill(process.Pid, SIGHUP);
  EXPECT_EQ(0, e2e::WaitKestrix(process)) << kxtest::ReadFile(process.Output);
  EXPECT_EQ("4/1", Rows());
}
