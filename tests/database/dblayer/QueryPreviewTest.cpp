// What a window shows of a user's query before the run: its first rows, with
// the values the export's reader gives, come only from a statement that the
// server describes and lets run read-only; nothing else runs, and no data
// changes whatever the statement tries (a DELETE ... RETURNING, a function
// that deletes, a procedure that ends the transaction and makes its session
// writable, a change of a definition). Stop ends a long statement on the
// server at once; a table held by a change of its definition is waited for a
// few seconds only.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "database/UDBConvertObjectFactory.h"
#include "database/UQueryPreview.h"
#include "tests/database/dblayer/DbLayerTestSupport.h"

namespace {

class QueryPreviewTest : public ::testing::Test {
protected:
  void SetUp() override {
    auto s = kxtest::TestMysql();
    if (!s) GTEST_SKIP() << "KESTRIX_TEST_MYSQL_* not set: no test server";
    FSchema = kxtest::TestSchemaName("kx_p");
    FFactory = std::make_unique<TDBObjectFactory>("Mysql");
    kxtest::OpenInFreshSchema(Conn(), *s, FSchema);
    FConvert.SetConnection(&Conn());
  }

  TUniConnection& Conn() { return *FFactory->GetConnection(); }
  std::string Value(const std::string& sql) { return Conn().QueryFirstValue(sql); }

  std::string FSchema;
  std::unique_ptr<TDBObjectFactory> FFactory;
  TDBConvertObjectFactory FConvert;
};

}  // namespace

TEST_F(QueryPreviewTest, OnlyAStatementThatReadsShowsRowsAndNothingChanges) {
  Conn().ExecSQL("create table victim (id int primary key, v varchar(10), b varbinary(4))");
  Conn().ExecSQL("insert into victim values (1, 'a', x'00ff'), (2, null, null), (3, 'c', x'')");
  Conn().ExecSQL("create table trail (id int)");
  Conn().ExecSQL("create trigger victim_gone after delete on victim for each row insert into trail values (old.id)");
  Conn().ExecSQL(
      "create function kx_take(i int) returns int modifies sql data begin delete from victim where id = i;"
      " return i; end");
  // A procedure can end the read-only transaction and make its session writable.
  Conn().ExecSQL(
      "create procedure kx_escape() modifies sql data begin set session transaction read write; commit;"
      " delete from victim; select 1 as x; end");
  Conn().ExecSQL("create table ours (id int)");

  using TRows = TQueryPreview::TRows;
  struct TCase {
    const char* sql;
    TRows outcome;
    TResultColumns columns;
    TSampleRows rows;
  };
  const TCase cases[] = {
      {"select id, v, b from victim order by id",
       TRows::Read,
       {{"id", ftInteger}, {"v", ftString}, {"b", ftVarBytes}},
       {{"1", "a", "00FF"}, {"2", "", ""}}},
      {"delete from victim where id <= 2 returning id, v", TRows::NotDescribed, {}, {}},
      {"select id, kx_take(id) as taken from victim",
       TRows::ChangesData,
       {{"id", ftInteger}, {"taken", ftInteger}},
       {}},
      {"call kx_escape()", TRows::NotDescribed, {}, {}},
      {"drop table ours", TRows::NotDescribed, {}, {}},
      {"select * from victim for update",
       TRows::ChangesData,
       {{"id", ftInteger}, {"v", ftString}, {"b", ftVarBytes}},
       {}},
  };
  TQueryPreview preview;
  for (const TCase& test : cases) {
    TResultColumns columns;
    TSampleRows rows;
    EXPECT_EQ(preview.ReadFirstRows(Conn(), FSchema, test.sql, 2, columns, rows), test.outcome) << test.sql;
    EXPECT_EQ(columns, test.columns) << test.sql;
    EXPECT_EQ(rows, test.rows) << test.sql;
    // Described, not run.
    TResultColumns described;
    EXPECT_EQ(preview.Describe(Conn(), FSchema, test.sql, described), test.outcome != TRows::NotDescribed) << test.sql;
  }
  EXPECT_EQ(Value("select group_concat(id order by id) from victim"), "1,2,3");
  EXPECT_EQ(Value("select count(*) from trail"), "0");
  EXPECT_EQ(Value("select count(*) from information_schema.tables where table_schema = database() and "
                  "table_name = 'ours'"),
            "1");

  // A text of two statements is refused before anything is sent.
  TResultColumns columns;
  TSampleRows rows;
  try {
    preview.ReadFirstRows(Conn(), FSchema, "select 1; delete from victim", 10, columns, rows);
    ADD_FAILURE() << "two statements shown";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("holds 2 statements"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Value("select count(*) from victim"), "3");
}

TEST_F(QueryPreviewTest, StopEndsTheStatementOnTheServer) {
  const std::string sql = "select sleep(30) as kx_stop_" + FSchema;
  TQueryPreview preview;
  std::string error;
  const auto started = std::chrono::steady_clock::now();
  std::thread look([&] {
    TResultColumns columns;
    TSampleRows rows;
    try {
      preview.ReadFirstRows(Conn(), FSchema, sql, 10, columns, rows);
    } catch (const std::exception& e) {
      error = e.what();
    }
  });
  // Once the statement runs on the server, Stop.
  auto running = [&] {
    return Value("select count(*) from information_schema.processlist where info = '" + sql + "'") != "0";
  };
  const bool ran = kxtest::WaitUntil(running);
  preview.Stop();
  look.join();
  ASSERT_TRUE(ran);
  EXPECT_EQ(error, "Stopped");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  EXPECT_TRUE(kxtest::WaitUntil([&] { return !running(); }));

  // The next look runs as usual.
  TResultColumns columns;
  TSampleRows rows;
  EXPECT_EQ(preview.ReadFirstRows(Conn(), FSchema, "select 7", 10, columns, rows), TQueryPreview::TRows::Read);
  EXPECT_EQ(rows, (TSampleRows{{"7"}}));
}

// A table held by a change of its definition (an ALTER waiting for a reader's
// transaction) is waited for a few seconds only: its columns are then left to
// the run.
TEST_F(QueryPreviewTest, ATableHeldByAChangeOfItsDefinitionLeavesTheColumnsToTheRun) {
  Conn().ExecSQL("create table held (id int)");
  auto reader = Conn().Clone();
  reader->Open();
  reader->ExecSQL("start transaction");
  reader->ExecSQL("select * from held");
  auto changer = Conn().Clone();
  changer->Open();
  changer->ExecSQL("set session lock_wait_timeout = 120");
  std::thread alter([&] {
    try {
      changer->ExecSQL("alter table held add column more int");
    } catch (const std::exception&) {
    }
  });
  // The ALTER holds the table once the server says it waits for the reader's lock.
  const bool waiting = kxtest::WaitUntil(
      [&] { return kxtest::ThreadState(Conn(), changer->ThreadId()) == "Waiting for table metadata lock"; });
  if (!waiting) {
    reader->ExecSQL("commit");
    alter.join();
  }
  ASSERT_TRUE(waiting);
  TQueryPreview preview;
  TResultColumns columns{{"stale", ftString}};
  EXPECT_FALSE(preview.Describe(Conn(), FSchema, "select * from held", columns));
  EXPECT_TRUE(columns.empty());
  reader->ExecSQL("commit");
  alter.join();
  EXPECT_TRUE(preview.Describe(Conn(), FSchema, "select * from held", columns));
  EXPECT_EQ(columns, (TResultColumns{{"id", ftInteger}, {"more", ftInteger}}));
}
