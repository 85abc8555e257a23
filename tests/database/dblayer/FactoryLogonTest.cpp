/*
 * Tests the database layer's factory and logon. The factory builds a connection, a dictionary, a
 * SQL executor and a logon that all share one connection. It also creates helpers by provider name
 * and reports unregistered or wrongly typed classes. The reader's fetch size comes from a settings
 * file. Logon from an ini section or from command-line pairs, reopening a lost session, and an
 * executor that stops at a failing statement all run against a live server. Those tests are
 * skipped when no server is configured.
 */
#include <gtest/gtest.h>

#include "database/UDBConvertObjectFactory.h"
#include "database/UDBReadSettings.h"
#include "database/UMysqlDBDictionary.h"
#include "database/UMysqlDBHelper.h"
#include "database/UMysqlDBLogonOption.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"
#include "tests/database/dblayer/DbLayerTestSupport.h"

// The provider name is matched without regard to case and kept as given, yet it maps to the
// connection's MySQL provider. The connection starts closed with no login prompt, and the
// dictionary and executor share it.
TEST(DBObjectFactory, MakesTheObjectsOfAType) {
  for (const char* name : {"Mysql", "mysql", "MySQL"}) {
    TDBObjectFactory f(name);
    EXPECT_EQ(f.GetProviderName(), name);
    TUniConnection* c = f.GetConnection();
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->Connected());
    EXPECT_EQ(c->ProviderName, "MySQL");
    EXPECT_FALSE(c->LoginPrompt);
    EXPECT_NE(dynamic_cast<TMysqlDBDictionary*>(f.GetDBDictionary()), nullptr);
    EXPECT_EQ(f.GetDBDictionary()->GetConnection(), c);
    EXPECT_EQ(f.GetSqlExecutor()->GetConnection(), c);
    EXPECT_NE(dynamic_cast<TMysqlDBLogonOption*>(f.GetDBLogon()->GetLogonOption()), nullptr);
    EXPECT_NE(dynamic_cast<TMysqlDBHelper*>(TDBObjectFactory::CreateDBHelper(name).get()), nullptr);
  }
  try {
    // The helper class name is built from the provider name: Nothing gives
    // UNothingDBHelper.TNothingDBHelper, which is not registered.
    TDBObjectFactory::CreateDBHelper("Nothing");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Can not find class type: UNothingDBHelper.TNothingDBHelper");
  }
  // A registered class of the wrong kind.
  try {
    // CreateObjectAs checks the created object's real type and names that type in the error.
    CreateObjectAs<TDBHelper>("UMysqlDBDictionary.TMysqlDBDictionary");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Cast Error: TObject to TDBHelper, Real type: TMysqlDBDictionary");
  }
}

TEST(DBConvertObjectFactory, ReaderFetchSizeFromConfig) {
  TDBObjectFactory f("Mysql");
  TDBConvertObjectFactory cf;
  cf.SetConnection(f.GetConnection());
  EXPECT_EQ(cf.GetDBType(), "Mysql");
  const std::string config = TDBReadSettings::ConfigFileName();
  ForceDirectories(ExtractFileDir(config));
  struct Case {
    const char* content;  // nullptr: no file
    int rows;
  };
  // No file, zero, a negative value and 70000 all fall back to 50. The [Unload] ReadBuffer takes
  // over only when [DBRead] leaves 50: 50 with 200 gives 200, while 100 with 200 keeps 100.
  const Case cases[] = {{nullptr, 50},
                        {"[DBRead]\nReadBuffer=1000\n", 1000},
                        {"[DBRead]\nReadBuffer=0\n", 50},
                        {"[DBRead]\nReadBuffer=-5\n", 50},
                        {"[DBRead]\nReadBuffer=70000\n", 50},
                        {"[DBRead]\nReadBuffer=50\n[Unload]\nReadBuffer=200\n", 200},
                        {"[DBRead]\nReadBuffer=100\n[Unload]\nReadBuffer=200\n", 100}};
  for (const Case& c : cases) {
    // The old file goes first so one case's content cannot reach the next, and Load rereads the
    // settings before each reader is made.
    DeleteFile(config);
    if (c.content) kxtest::WriteFile(config, c.content);
    TDBReadSettings::Load();
    auto reader = cf.CreateDBReader();
    EXPECT_EQ(reader->GetFetchRows(), c.rows) << (c.content ? c.content : "no file");
    EXPECT_EQ(reader->GetConnection(), f.GetConnection());
  }
  // With no file and a reload, the settings return to their defaults for later tests.
  DeleteFile(config);
  TDBReadSettings::Load();
}

namespace {

class LogonTest : public ::testing::Test {
protected:
  // Each test skips without a server and gets a fresh temporary folder for its ini file.
  void SetUp() override {
    auto s = kxtest::TestMysql();
    if (!s) GTEST_SKIP() << "KESTRIX_TEST_MYSQL_* not set: no test server";
    FServer = *s;
    FFile = kxtest::NewTempDir() + "/session.uld";
  }

  // The section holds everything a logon needs, and the database defaults to mysql.
  void WriteSection(const std::string& password, const std::string& database = "mysql") {
    TIniFile ini(FFile);
    ini.WriteString("SourceDB", "Server", FServer.host);
    ini.WriteString("SourceDB", "Port", std::to_string(FServer.port));
    ini.WriteString("SourceDB", "Username", FServer.user);
    ini.WriteString("SourceDB", "Password", password);
    ini.WriteString("SourceDB", "Database", database);
  }

  kxtest::MysqlServer FServer;
  std::string FFile;
};

}  // namespace

TEST_F(LogonTest, FromIniSection) {
  TDBObjectFactory f("Mysql");
  TDBLogon& logon = *f.GetDBLogon();
  WriteSection(FServer.password);
  // A separate connection reads the server-wide packet setting before the logon, so the check
  // below can show the logon left it unchanged.
  TUniConnection probe;
  probe.Server = FServer.host;
  probe.Port = FServer.port;
  probe.Username = FServer.user;
  probe.Password = FServer.password;
  const std::string packetBefore = probe.QueryFirstValue("select @@global.max_allowed_packet");
  EXPECT_TRUE(logon.LogonFromIni(FFile, "SourceDB"));
  EXPECT_TRUE(logon.IsConnected());
  // The description reads user@host:port:database.
  EXPECT_EQ(logon.GetConnectionDescription(),
            FServer.user + "@" + FServer.host + ":" + std::to_string(FServer.port) + ":mysql");
  EXPECT_EQ(f.GetConnection()->QueryFirstValue("select database()"), "mysql");
  // A logon changes no setting of the whole server.
  EXPECT_EQ(f.GetConnection()->QueryFirstValue("select @@global.max_allowed_packet"), packetBefore);
  logon.Disconnect();
  EXPECT_FALSE(logon.IsConnected());

  // With a wrong password, the message starts with the fixed prefix and the server's Access denied
  // text, and never echoes the password.
  WriteSection("wrong-pw-123");
  try {
    logon.LogonFromIni(FFile, "SourceDB");
    FAIL();
  } catch (const Exception& e) {
    const std::string m = e.Message();
    EXPECT_EQ(m.rfind("Can not via ini login database mysql. Access denied", 0), 0u) << m;
    EXPECT_EQ(m.find("wrong-pw-123"), std::string::npos);
  }
  // A failed logon leaves the session closed.
  EXPECT_FALSE(logon.IsConnected());
}

TEST_F(LogonTest, FromCommandLineWithLongAndShortNames) {
  TDBObjectFactory f("Mysql");
  TDBLogon& logon = *f.GetDBLogon();
  // The mysql_server and mysql_password keys mix with plain port, username and database keys, and
  // unicode=True becomes the UseUnicode option.
  TStringList params{"mysql_server=" + FServer.host,
                     "port=" + std::to_string(FServer.port),
                     "username=" + FServer.user,
                     "mysql_password=" + FServer.password,
                     "database=mysql",
                     "unicode=True"};
  EXPECT_TRUE(logon.LogonFromCmdLine(params));
  EXPECT_EQ(f.GetConnection()->SpecificOptions.Values("UseUnicode"), "true");
  params.SetValue("mysql_password", "bad");
  // The bad password is tried on a new factory, so it starts with no open session.
  TDBObjectFactory g("Mysql");
  try {
    g.GetDBLogon()->LogonFromCmdLine(params);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message().rfind("Can not via cmd login database mysql. ", 0), 0u) << e.Message();
  }
}

TEST_F(LogonTest, CheckConnectionReopensALostSession) {
  TDBObjectFactory f("Mysql");
  TDBLogon& logon = *f.GetDBLogon();
  WriteSection(FServer.password);
  ASSERT_TRUE(logon.LogonFromIni(FFile, "SourceDB"));
  EXPECT_TRUE(logon.CheckConnection());
  const std::string before = f.GetConnection()->QueryFirstValue("select connection_id()");
  // A second session kills the logon's session, and CheckConnection must notice and reopen it, as
  // the changed connection id shows.
  auto killer = kxtest::SandboxConnection(FServer);
  killer->Open();
  killer->ExecSQL("kill " + before);
  EXPECT_TRUE(logon.CheckConnection());
  EXPECT_NE(f.GetConnection()->QueryFirstValue("select connection_id()"), before);

  // A reopen that fails reports its message and answers false.
  std::string shown;
  logon.OnShowMessage = [&](const std::string& m) { shown = m; };
  // When the session is killed again and the password no longer works, the reopen fails.
  // CheckConnection then hands the error text to OnShowMessage and returns false.
  killer->ExecSQL("kill " + f.GetConnection()->QueryFirstValue("select connection_id()"));
  f.GetConnection()->Password = "no-longer-valid";
  EXPECT_FALSE(logon.CheckConnection());
  EXPECT_NE(shown.find("Access denied"), std::string::npos);
}

TEST_F(LogonTest, SqlExecutorStopsAtTheFirstFailure) {
  TDBObjectFactory f("Mysql");
  kxtest::PointAtSandbox(*f.GetConnection(), FServer);
  f.GetConnection()->Open();
  kxtest::FreshSchema(*f.GetConnection(), "kx_exec");
  TUniSqlExecutor& exec = *f.GetSqlExecutor();
  // The statements are split at semicolons and run in order.
  EXPECT_TRUE(exec.Execute("create table kx_exec.t (id int); insert into kx_exec.t values (1)"));
  try {
    // The second statement fails, so the third never runs. The table ends holding 1 and 2, and the
    // server's message is passed on as it is.
    exec.Execute(
        "insert into kx_exec.t values (2); insert into kx_exec.nothing values (3); insert into kx_exec.t values (4)");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Table 'kx_exec.nothing' doesn't exist");
  }
  EXPECT_EQ(f.GetConnection()->QueryFirstValue("select group_concat(id order by id) from kx_exec.t"), "1,2");
}
