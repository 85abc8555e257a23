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

// A connection the server ended (here a KILL) fails once with the server's
// word; with ReopenWhenLost it stays connected, lost, and the next statement
// opens a new one; without, it stays as the failure left it.
TEST(UniConnection, ALostConnectionIsOpenedAnewWhenNextNeeded) {
  KX_REQUIRE_MYSQL(srv);
  auto killer = kxtest::SandboxConnection(srv);
  killer->Open();
  for (const bool reopen : {true, false}) {
    SCOPED_TRACE(reopen ? "ReopenWhenLost" : "as it is");
    auto c = kxtest::SandboxConnection(srv);
    c->ReopenWhenLost = reopen;
    c->Open();
    const std::string before = Scalar(*c, "select connection_id()");
    killer->ExecSQL("kill " + before);
    try {
      c->ExecSQL("do 1");
      FAIL() << "a killed connection ran a statement";
    } catch (const EDatabaseError& e) {
      EXPECT_TRUE(EndsConnection(e.ErrorCode)) << e.ErrorCode << " " << e.what();
      EXPECT_TRUE(IsConnectionFailure(e.ErrorCode));
    }
    EXPECT_TRUE(c->Connected());
    EXPECT_EQ(c->Lost(), reopen);
    if (reopen) {
      const std::string after = Scalar(*c, "select connection_id()");
      EXPECT_NE(after, before);
      EXPECT_FALSE(c->Lost());
    } else {
      EXPECT_THROW(c->ExecSQL("do 1"), EDatabaseError);
    }
  }
}

// After a failing statement the server is asked whether a transaction is
// still open, sending no statement: a duplicate key keeps it, a deadlock's
// victim has none; what the session's statements left stays as without the
// asking, and the general log shows nothing of it.
TEST(UniConnection, TheServerStatusIsAskedWithoutAStatement) {
  KX_REQUIRE_MYSQL(srv);
  auto setup = kxtest::SandboxConnection(srv);
  setup->Open();
  kxtest::FreshSchema(*setup, "kx_db_status");
  setup->ExecSQL("create table kx_db_status.t (id int primary key auto_increment, v int)");
  setup->ExecSQL("create table kx_db_status.heavy (id int primary key)");
  setup->ExecSQL("insert into kx_db_status.t values (1, 0), (2, 0), (3, 0)");
  const std::string since = kxtest::StartGeneralLog(*setup);

  // A duplicate key: the transaction stays open. The same statements with
  // and without the asking leave the same state.
  std::vector<std::string> states;
  std::string asked;
  for (const bool ask : {false, true}) {
    auto c = kxtest::SandboxConnection(srv, "kx_db_status");
    c->Open();
    c->ExecSQL("select sql_calc_found_rows * from t limit 1");
    c->ExecSQL("start transaction");
    c->ExecSQL("insert into t (v) values (7)");
    EXPECT_THROW(c->ExecSQL("insert into t values (1, 9)"), EDatabaseError);
    if (ask) {
      asked = std::to_string(c->ThreadId());
      ASSERT_TRUE(c->RefreshServerStatus());
      EXPECT_TRUE(c->ServerInTransaction());
    }
    states.push_back(Scalar(*c,
                            "select concat_ws('|', row_count(), found_rows(), last_insert_id() > 3, "
                            "@@warning_count, @@in_transaction)"));
    c->ExecSQL("rollback");
  }
  EXPECT_EQ(states[0], "-1|3|1|1|1");
  EXPECT_EQ(states[1], states[0]);

  // The victim of a deadlock: the server rolled it back whole, and says so
  // only when asked. The other transaction weighs more, so the server picks c.
  auto c = kxtest::SandboxConnection(srv, "kx_db_status");
  auto other = kxtest::SandboxConnection(srv, "kx_db_status");
  c->Open();
  other->Open();
  c->ExecSQL("start transaction");
  c->ExecSQL("update t set v = 1 where id = 1");
  other->ExecSQL("start transaction");
  other->ExecSQL("insert into heavy select seq from seq_1_to_50");
  other->ExecSQL("update t set v = 2 where id = 2");
  std::string otherFailure;
  std::thread waiting([&] {
    try {
      other->ExecSQL("update t set v = 2 where id = 1");
    } catch (const std::exception& e) {
      otherFailure = e.what();
    }
  });
  EXPECT_TRUE(kxtest::WaitUntil([&] {
    return setup->QueryFirstValue(
               "select count(*) from information_schema.processlist where id = " + std::to_string(other->ThreadId()) +
               " and info like 'update t set v = 2 where id = 1'") != "0";
  }));
  try {
    c->ExecSQL("update t set v = 1 where id = 2");
    ADD_FAILURE() << "no deadlock";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.ErrorCode, 1213) << e.what();
  }
  waiting.join();
  EXPECT_EQ(otherFailure, "");
  other->ExecSQL("rollback");
  EXPECT_TRUE(c->ServerInTransaction());  // what the last answer said
  ASSERT_TRUE(c->RefreshServerStatus());
  EXPECT_FALSE(c->ServerInTransaction());
  EXPECT_EQ(Scalar(*c, "select @@in_transaction"), "0");
  EXPECT_EQ(Scalar(*c, "select group_concat(v order by id) from t"), "0,0,0");

  // Only the statements of the connection that asked reached the general log.
  EXPECT_EQ(setup->QueryFirstValue(
                "select group_concat(argument order by event_time separator ' ; ') from mysql.general_log where "
                "thread_id = " +
                asked + " and command_type = 'Query' and event_time >= '" + since + "'"),
            "SET SESSION net_write_timeout=3600 ; select sql_calc_found_rows * from t limit 1 ; start transaction ; "
            "insert into t (v) values (7) ; insert "
            "into t values (1, 9) ; select concat_ws('|', row_count(), found_rows(), "
            "last_insert_id() > 3, @@warning_count, @@in_transaction) ; rollback");

  // A connection the server ended can not be asked.
  setup->ExecSQL("kill " + std::to_string(c->ThreadId()));
  EXPECT_FALSE(c->RefreshServerStatus());
}

// The session's sql_mode, followed: at the connect and with each SET of it;
// a SET STATEMENT changes it for its one statement only.
TEST(UniConnection, TheSessionsSqlModeIsFollowed) {
  KX_REQUIRE_MYSQL(srv);
  auto c = kxtest::SandboxConnection(srv);
  c->TrackSqlMode = true;
  c->Open();
  ASSERT_TRUE(c->SqlModeKnown());
  EXPECT_EQ(c->SqlMode(), Scalar(*c, "select @@session.sql_mode"));
  EXPECT_FALSE(c->NoBackslashEscapes());
  c->ExecSQL("set sql_mode = 'ANSI_QUOTES,NO_BACKSLASH_ESCAPES'");
  EXPECT_EQ(c->SqlMode(), "ANSI_QUOTES,NO_BACKSLASH_ESCAPES");
  EXPECT_TRUE(c->NoBackslashEscapes());
  TUniQuery q(c.get());
  q.SQL = "set statement sql_mode = '' for select 1";
  q.Open();
  q.Close();
  c->ExecSQL("set @kx_v = 1");
  EXPECT_EQ(c->SqlMode(), "ANSI_QUOTES,NO_BACKSLASH_ESCAPES");
  c->ExecSQL("set sql_mode = ''");
  EXPECT_TRUE(c->SqlModeKnown());
  EXPECT_EQ(c->SqlMode(), "");
  // Not followed: not known.
  auto plain = kxtest::SandboxConnection(srv);
  plain->Open();
  EXPECT_FALSE(plain->SqlModeKnown());
}

// The server tells whether the session holds table locks, after each
// statement that takes or releases them.
TEST(UniConnection, TheSessionsTableLocksAreFollowed) {
  KX_REQUIRE_MYSQL(srv);
  auto c = kxtest::SandboxConnection(srv);
  c->TrackSqlMode = true;
  c->Open();
  const std::string schema = kxtest::TestSchemaName("kx_locks");
  kxtest::FreshSchema(*c, schema);
  c->ExecSQL("use `" + schema + "`");
  c->ExecSQL("create table lk (id int primary key) engine=innodb");
  ASSERT_TRUE(c->TableLocksKnown());
  const struct {
    std::string Sql;
    bool Held;
  } steps[] = {
      {"select 1", false},
      {"lock tables lk write", true},
      {"select * from lk", true},
      {"commit", true},
      {"unlock tables", false},
      {"lock tables lk read", true},
      {"start transaction", false},
      {"commit", false},
      {"set autocommit = 0", false},
      {"lock tables lk write", true},
      {"rollback", true},
      {"start transaction", false},
      {"set autocommit = 1", false},
      {"flush tables lk with read lock", true},
      {"unlock tables", false},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.Sql);
    TUniQuery q(c.get());
    q.SQL = step.Sql;
    if (q.Execute()) {
      while (!q.Eof()) q.Next();
      q.Close();
    }
    EXPECT_EQ(c->HoldsTableLocks(), step.Held);
  }
  c->ExecSQL("drop database `" + schema + "`");
}
