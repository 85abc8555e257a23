// The system text and database information once the source side is logged on.
#include <gtest/gtest.h>

#include "database/UDBObjectFactory.h"
#include "tests/support/TestEnv.h"
#include "ui/UKestrix.h"

// Logs on through LogonFromCmdLine with the test server's host, port, user and password, reads the
// version with "select version()", and checks that the system text ends in CRLF plus "Source DB
// Version: " and that version, while the target info stays empty.
TEST(AppChainDb, SystemInfoNamesTheServerVersionAfterLogon) {
  KX_REQUIRE_MYSQL(server);
  TKestrix* app = TKestrix::Instance();
  TStringList params;
  params.Add("mysql_server=" + server.host);
  params.Add("mysql_port=" + std::to_string(server.port));
  params.Add("mysql_username=" + server.user);
  params.Add("mysql_password=" + server.password);
  ASSERT_TRUE(app->GetSourceDBFactory()->GetDBLogon()->LogonFromCmdLine(params));
  const std::string version = app->GetSourceDBFactory()->GetConnection()->QueryFirstValue("select version()");
  ASSERT_FALSE(version.empty());
  const std::string info = app->GetSystemInfo();
  const std::string tail = "\r\nSource DB Version: " + version;
  ASSERT_GE(info.size(), tail.size());
  // Compares only the tail of the system text, so whatever comes before the version line does not
  // matter.
  EXPECT_EQ(tail, info.substr(info.size() - tail.size()));
  EXPECT_EQ("DB Type: Mysql\r\nVersion: " + version, app->GetSourceDBInfo());
  EXPECT_EQ("", app->GetTargetDBInfo());
  TKestrix::FreeInstance();
}
