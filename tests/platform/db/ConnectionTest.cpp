#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/platform/db/DbTestSupport.h"

namespace {

std::string Scalar(TUniConnection& c, const std::string& sql) {
  TUniQuery q(&c);
  q.SQL = sql;
  q.Open();
  return q.Fields(0).AsString();
}

}  // namespace

TEST(UniConnection, SessionSettingsOfEveryConnection) {
  KX_REQUIRE_MYSQL(srv);
  auto c = kxtest::SandboxConnection(srv);
  c->Server = "localhost";  // a port is set: TCP all the same, not the local socket
  c->Open();
  ASSERT_TRUE(c->Connected());
  EXPECT_EQ(Scalar(*c, "select @@character_set_client"), "utf8mb4");
  EXPECT_EQ(Scalar(*c, "select @@character_set_results"), "utf8mb4");
  EXPECT_EQ(Scalar(*c, "select @@session.net_write_timeout"), "3600");
  EXPECT_NE(Scalar(*c, "select HOST from information_schema.PROCESSLIST where ID = CONNECTION_ID()").find("127.0.0.1"),
            std::string::npos);
  // LOAD DATA LOCAL is refused by the client whatever the server allows.
  kxtest::FreshSchema(*c, "kx_db_conn");
  c->ExecSQL("create table kx_db_conn.t (a int)");
  EXPECT_THROW(c->ExecSQL("load data local infile '/etc/hostname' into table kx_db_conn.t"), EDatabaseError);
  c->Close();
  EXPECT_FALSE(c->Connected());
  EXPECT_FALSE(c->Ping());
}

TEST(UniConnection, FailuresRaiseTheServerMessage) {
  KX_REQUIRE_MYSQL(srv);
  auto c = kxtest::SandboxConnection(srv);
  c->Password = "wrong";
  try {
    c->Open();
    FAIL() << "logged on with a wrong password";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.ErrorCode, 1045);
    EXPECT_NE(std::string(e.what()).find("Access denied"), std::string::npos);
    EXPECT_EQ(std::string(e.what()).find("wrong"), std::string::npos);
  }
  EXPECT_FALSE(c->Connected());

  auto other = kxtest::SandboxConnection(srv);
  other->ProviderName = "Oracle";
  EXPECT_THROW(other->Open(), EDatabaseError);

  auto ok = kxtest::SandboxConnection(srv);
  ok->Open();
  EXPECT_THROW(ok->ExecSQL("selec 1"), EDatabaseError);
  EXPECT_EQ(Scalar(*ok, "select 1"), "1");  // still usable after an error
}

TEST(UniConnection, CloneHasTheSettingsButNotTheSession) {
  KX_REQUIRE_MYSQL(srv);
  auto c = kxtest::SandboxConnection(srv, "mysql");
  c->SpecificOptions.SetValue("UseUnicode", "True");
  c->Open();
  c->ExecSQL("set @kx_marker = 7");
  auto clone = c->Clone();
  EXPECT_FALSE(clone->Connected());
  EXPECT_EQ(clone->Database, "mysql");
  EXPECT_EQ(clone->SpecificOptions.Values("useunicode"), "True");
  EXPECT_TRUE(clone->UseUnicode());
  clone->Open();
  EXPECT_EQ(Scalar(*clone, "select database()"), "mysql");
  EXPECT_NE(Scalar(*clone, "select connection_id()"), Scalar(*c, "select connection_id()"));
  EXPECT_TRUE(Scalar(*clone, "select @kx_marker").empty());
  EXPECT_EQ(clone->QueryFirstValue("select 'x' from dual where 1=0"), "");
  EXPECT_EQ(clone->QueryFirstValue("select 'x', 'y'"), "x");
}

TEST(UniConnection, QuoteLiteralEscapesForTheServer) {
  KX_REQUIRE_MYSQL(srv);
  auto c = kxtest::SandboxConnection(srv);
  const std::string nasty = "a'b\\c\"d\n\r\x1a" + std::string(1, '\0') + "e' or '1'='1";
  EXPECT_EQ(c->QuoteLiteral("it's"), "'it\\'s'");  // closed: the default escaping
  c->Open();
  TUniQuery q(c.get());
  q.SQL = "select " + c->QuoteLiteral(nasty);
  q.Open();
  EXPECT_EQ(q.Fields(0).AsString(), nasty);
}

TEST(UniConnection, AServerThatDoesNotAnswerIsGivenUpOnTimeoutOrCancel) {
  using Clock = std::chrono::steady_clock;
  kxtest::SilentPort silent;
  TUniConnection c;
  c.Server = "127.0.0.1";
  c.Port = silent.Port();
  c.Username = "nobody";
  auto seconds = [](Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); };

  // The timeout.
  c.ConnectionTimeout = 1;
  auto start = Clock::now();
  try {
    c.Open();
    FAIL() << "connected to a port that never answers";
  } catch (const EDatabaseError& e) {
    EXPECT_GE(e.ErrorCode, 2000) << e.what();  // the client's own error
  }
  EXPECT_GE(seconds(start), 0.9);
  EXPECT_LT(seconds(start), 5.0);

  // A cancel from another thread, long before the timeout.
  c.ConnectionTimeout = 30;
  std::atomic<bool> cancel{false};
  c.CancelFlag = &cancel;
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cancel = true;
  });
  start = Clock::now();
  try {
    c.Open();
    FAIL() << "connected to a port that never answers";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Connecting was cancelled");
  }
  canceller.join();
  EXPECT_LT(seconds(start), 1.0);
  EXPECT_FALSE(c.Connected());
  EXPECT_EQ(c.ThreadId(), 0u);
}

TEST(UniConnection, ThreadIdIsTheServersIdOfTheConnection) {
  KX_REQUIRE_MYSQL(srv);
  auto c = kxtest::SandboxConnection(srv);
  c->Open();
  EXPECT_EQ(std::to_string(c->ThreadId()), Scalar(*c, "select connection_id()"));
}
