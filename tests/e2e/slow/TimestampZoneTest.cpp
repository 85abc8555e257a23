// TIMESTAMP values of a MySQL script replay to the instants the source holds,
// whatever the zone of the server that was read (a named zone across its
// autumn change, an offset, the system's, which is Europe/Berlin here) and
// of the session that replays the script: `mariadb` replays each script into
// sessions of several zones, and UNIX_TIMESTAMP of every row is the
// source's. The replaying session keeps its own zone after the script.
// DATETIME values stay as the server holds them, and a CSV of the same run
// keeps the session's text. A query and a view are evaluated in the user's
// own zone, as the client evaluates them.
#include <gtest/gtest.h>

#include "tests/e2e/cmdline/UnattendedRunSupport.h"

namespace {

class TimestampZone : public e2e::TUnattendedRun {
protected:
  void SetUp() override {
    TUnattendedRun::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The machine's zone of the server: what its zone "SYSTEM" is; the named
    // zones the cases use, from the system's zone files.
    StartOwnServer("TZ=Europe/Berlin ", {"Europe/Berlin", "America/New_York"});
  }

  std::string Sql(const std::string& sql) const { return e2e::RunSql(FServer, "USE `" + FSchema + "`;\n" + sql); }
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

// A query session and a view exported as a table give the rows and values
// the mariadb client gives in the server's zone (a WHERE on TIMESTAMP
// literals, CAST, HOUR, DATE, the zone NOW() is in), and their TIMESTAMP
// columns replay to the instants the source holds. A value of the hour
// Berlin repeats names two instants in that zone's text: it is taken as the
// server reads the text, and the run names the column and the count and
// ends 2.
TEST_F(TimestampZone, QueriesAndViewsAreEvaluatedInTheUsersZoneAndKeepTheirInstants) {
  // In UTC: June; August, on another day in the zones east of UTC; the two
  // 02:30 of Berlin's autumn night; the first hour after its spring change;
  // the limits of TIMESTAMP.
  Sql("CREATE TABLE j (id INT PRIMARY KEY, ts TIMESTAMP(1) NULL DEFAULT NULL, dt DATETIME NULL);\n"
      "SET time_zone = '+00:00';\nINSERT INTO j VALUES (1, '2024-06-01 12:00:00.5', '2024-06-01 12:00:00'), "
      "(2, '2024-10-27 00:30:00', '2024-10-27 02:30:00'), (3, '2024-10-27 01:30:00', '2024-10-27 02:30:00'), "
      "(4, '2024-03-31 01:00:00', '2024-03-31 03:00:00'), (5, '2024-08-15 22:30:00', '2024-08-15 22:30:00'), "
      "(6, NULL, NULL), (7, '1970-01-01 00:00:01', NULL), (8, '2038-01-19 03:14:07.9', NULL);\n"
      "CREATE VIEW v AS SELECT id, ts, CAST(ts AS DATETIME(1)) c, HOUR(ts) h, DATE(ts) d, dt FROM j;\n");
  const std::string query =
      "SELECT id, ts, CAST(ts AS DATETIME(1)) c, HOUR(ts) h, DATE(ts) d, TIMESTAMPDIFF(MINUTE, UTC_TIMESTAMP(), NOW()) o "
      "FROM j WHERE ts BETWEEN '2024-06-01 13:30:00' AND '2024-10-27 01:00:00'";
  const std::string target =
      "(id INT PRIMARY KEY, ts TIMESTAMP(1) NULL DEFAULT NULL, c DATETIME(1) NULL, h INT NULL, d DATE NULL, "
      "o INT NULL, dt DATETIME NULL)";
  const struct {
    const char* zone;
    bool repeats;  // the zone repeats the hour of rows 2 and 3
  } zones[] = {{"SYSTEM", true}, {"Europe/Berlin", true}, {"+05:30", false}};
  for (const auto& z : zones) {
    FConn->ExecSQL(std::string("SET GLOBAL time_zone = '") + z.zone + "'");
    const struct {
      std::string name, source, sql, columns, want;
      bool repeated;
    } cases[] = {
        // The client's rows and values in the zone; TIMESTAMPs as instants.
        {"query", "j", query, "id, UNIX_TIMESTAMP(ts), c, h, d, o",
         Sql("SELECT id, UNIX_TIMESTAMP(ts), c, h, d, o FROM (" + query + ") q ORDER BY id;\n"), false},
        // The two values of the repeated hour as the server reads their text.
        {"view", "v", "", "id, UNIX_TIMESTAMP(ts), c, h, d, dt",
         Sql("SELECT id, UNIX_TIMESTAMP(CAST(ts AS DATETIME(1))), c, h, d, dt FROM v ORDER BY id;\n"), z.repeats},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(z.zone) + " " + c.name);
      const std::string name = c.name + "_" + std::to_string(&z - zones);
      const auto run = Run(
          {"session=" + Session(name + ".uld", c.source, name + ".sql",
                                "DestType=Sql\r\nDestDBType=MySQL\r\nDestTable=dst\r\nDestMode=Insert\r\n", c.sql),
           "logfile=" + name + ".log"});
      const std::string told =
          "2 values of the TIMESTAMP column \"ts\" fell in an hour that the session's time zone \"" +
          std::string(z.zone) + "\" repeats";
      if (c.repeated) {
        EXPECT_EQ(2, run.Code) << run.Output;
        EXPECT_TRUE(Contains(run.Output, told)) << run.Output;
      } else {
        ASSERT_EQ(0, run.Code) << run.Output;
      }
      const std::string script = kxtest::ReadFile(FDir + "/" + name + ".sql");
      for (const char* replayZone : {"+00:00", "Europe/Berlin"}) {
        SCOPED_TRACE(replayZone);
        const std::string out = Sql("DROP TABLE IF EXISTS dst;\nCREATE TABLE dst " + std::string(target) +
                                    ";\nSET time_zone = '" + replayZone + "';\n" + script + "\nSELECT " + c.columns +
                                    " FROM dst ORDER BY id;\n");
        EXPECT_EQ(c.want, out) << script;
      }
    }
  }
  // What the cases compare: the WHERE takes rows 1 and 5 in each zone; the
  // view's values other than those of the repeated hour are the instants,
  // and of those two the server reads one text as the other's instant.
  FConn->ExecSQL("SET GLOBAL time_zone = 'Europe/Berlin'");
  EXPECT_EQ(
      "1\t1717243200.5\t2024-06-01 14:00:00.5\t14\t2024-06-01\n"
      "5\t1723761000.0\t2024-08-16 00:30:00.0\t0\t2024-08-16\n",
      Sql("SELECT id, UNIX_TIMESTAMP(ts), c, h, d FROM (" + query + ") q ORDER BY id;\n"));
  EXPECT_EQ("3\n", Sql("SELECT id FROM j WHERE UNIX_TIMESTAMP(ts) <> UNIX_TIMESTAMP(CAST(ts AS DATETIME(1)));\n"));
}
