// TIMESTAMP values of a MySQL script replay to the instants the source holds,
// whatever the zone of the server that was read (a named zone across its
// autumn change, an offset, the system's) and of the session that replays
// the script: `mariadb` replays each script into sessions of several zones,
// and UNIX_TIMESTAMP of every row is the source's. The replaying session
// keeps its own zone after the script. DATETIME values stay as the server
// holds them, and a CSV of the same run keeps the session's text.
#include <gtest/gtest.h>

#include "tests/e2e/cmdline/UnattendedRunSupport.h"

namespace {

class TimestampZone : public e2e::TUnattendedRun {
protected:
  void SetUp() override {
    TUnattendedRun::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    FServerDir = kxtest::NewTempDir("server");
    std::string output;
    ASSERT_EQ(0, kxtest::RunCommand(Sandbox("start"), &output)) << output;
    FServer.port = std::stoi(kxtest::ReadFile(FServerDir + "/port"));
    // The named zones the cases use, from the system's zone files.
    ASSERT_EQ(0, kxtest::RunCommand("{ mariadb-tzinfo-to-sql /usr/share/zoneinfo/Europe/Berlin Europe/Berlin && "
                                    "mariadb-tzinfo-to-sql /usr/share/zoneinfo/America/New_York America/New_York; } | "
                                    "mariadb --no-defaults -uroot --socket=" +
                                        e2e::ShellQuote(FServerDir + "/mysqld.sock") + " mysql 2>&1",
                                    &output))
        << output;
    FConn = kxtest::SandboxConnection(FServer);
    FConn->Open();
    kxtest::FreshSchema(*FConn, FSchema);
    FConn->ExecSQL("USE `" + FSchema + "`");
  }

  void TearDown() override {
    FConn.reset();
    if (!FServerDir.empty()) kxtest::RunCommand(Sandbox("stop"));
  }

  std::string Sandbox(const std::string& command) const {
    return e2e::ShellQuote(std::string(KX_SOURCE_DIR) + "/scripts/mariadb-sandbox") + " " + command + " " +
           e2e::ShellQuote(FServerDir);
  }

  std::string Sql(const std::string& sql) const { return e2e::RunSql(FServer, "USE `" + FSchema + "`;\n" + sql); }

  std::string FServerDir;
};

const char kColumns[] = "(id INT PRIMARY KEY, ts TIMESTAMP(6) NULL DEFAULT NULL, dt DATETIME(6) NULL)";

}  // namespace

TEST_F(TimestampZone, MysqlScriptsReplayEveryTimestampToItsInstantInSessionsOfEveryZone) {
  // In UTC: the two 02:30 of Berlin's autumn change, the first second after
  // Berlin's spring change, the limits of TIMESTAMP and of DATETIME.
  Sql(std::string("CREATE TABLE src ") + kColumns +
      ";\nSET time_zone = '+00:00';\nINSERT INTO src VALUES "
      "(1, '2024-10-27 00:30:00', '2024-10-27 02:30:00'), (2, '2024-10-27 01:30:00', '2024-10-27 02:30:00'),"
      "(3, '2024-03-31 01:00:00.000001', '2024-03-31 02:30:00'), (4, '1970-01-01 00:00:01', '1000-01-01 00:00:00'),"
      "(5, '2038-01-19 03:14:07.999999', '9999-12-31 23:59:59.999999'), (6, NULL, NULL);\n");
  const std::string instants = "SELECT id, UNIX_TIMESTAMP(ts), dt FROM ";
  const std::string want = Sql(instants + "src ORDER BY id;\n");
  ASSERT_NE(want.find("1729992600.000000"), std::string::npos) << want;

  for (const char* serverZone : {"Europe/Berlin", "+05:30", "SYSTEM"}) {
    SCOPED_TRACE(serverZone);
    FConn->ExecSQL(std::string("SET GLOBAL time_zone = '") + serverZone + "'");
    const std::string name = serverZone[0] == '+' ? "offset" : serverZone[0] == 'S' ? "system" : "berlin";
    const auto run = Run(
        {"session=" + Session(name + ".uld", "src", name + ".sql",
                              "DestType=Sql\r\nDestDBType=MySQL\r\nDestTable=dst\r\nDestMode=Insert\r\n"),
         "logfile=" + name + ".log"});
    ASSERT_EQ(0, run.Code) << run.Output;
    const std::string script = kxtest::ReadFile(FDir + "/" + name + ".sql");
    EXPECT_NE(script.find("values (1,'2024-10-27 00:30:00.000000','2024-10-27 02:30:00.000000')"), std::string::npos)
        << script;
    // Other formats keep the text of the server's session.
    const auto csv = Run({"session=" + Session(name + "_csv.uld", "src", name + ".csv"), "logfile=" + name + ".log"});
    ASSERT_EQ(0, csv.Code) << csv.Output;
    std::string local;
    for (const std::string& line : FileLines(name + ".csv")) local += line + "\n";
    EXPECT_EQ(Sql(std::string("SET time_zone = '") + serverZone +
                  "';\nSELECT '\"id\",\"ts\",\"dt\"' UNION ALL (SELECT CONCAT(id, ',\"', IFNULL(ts, ''), '\",\"', "
                  "IFNULL(dt, ''), '\"') FROM src ORDER BY id);\n"),
              local);

    for (const char* replayZone : {"+00:00", "Europe/Berlin", "America/New_York", "+05:30"}) {
      SCOPED_TRACE(replayZone);
      const std::string out = Sql(std::string("DROP TABLE IF EXISTS dst;\nCREATE TABLE dst ") + kColumns +
                                  ";\nSET time_zone = '" + replayZone + "';\n" + script +
                                  "\nSELECT @@session.time_zone;\n" + instants + "dst ORDER BY id;\n");
      EXPECT_EQ(std::string(replayZone) + "\n" + want, out);
    }
  }
}
