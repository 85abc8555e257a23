/*
 * Tests of TUniQuery against the sandbox server, each in a schema of its own that the fixture
 * drops and creates. They check the field type and text each column type gives, in buffered and
 * streaming (UniDirectional) mode, and when a record count exists. They check navigation,
 * statements without rows and procedure results. They check how Close, Abort, closing the
 * connection and a killed connection end a stream, that rows fetched ahead on a thread of their
 * own (ReadAhead) match a plain stream, and that a wait for rows goes through the server wait of a
 * TServerWaitScope.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <thread>

#include "platform/db/ServerWait.h"
#include "tests/platform/db/DbTestSupport.h"

namespace {

// Each test gets FConn on a fresh schema; tests that must break, kill or close a connection do so
// on a Clone of it, so FConn stays usable for checks afterwards.
class UniQueryTest : public ::testing::Test {
protected:
  // The connection first logs on without a database to create the schema, then is closed and
  // reopened with Database set, so every later statement runs in that schema; without a configured
  // server the test is skipped.
  void SetUp() override {
    auto s = kxtest::TestMysql();
    if (!s) GTEST_SKIP() << "KESTRIX_TEST_MYSQL_* not set: no test server";
    FServer = *s;
    FConn = kxtest::SandboxConnection(FServer);
    FConn->Open();
    const std::string schema = kxtest::TestSchemaName("kx_q");
    kxtest::FreshSchema(*FConn, schema);
    FConn->Close();
    FConn->Database = schema;
    FConn->Open();
  }

  kxtest::MysqlServer FServer;
  std::unique_ptr<TUniConnection> FConn;
};

}  // namespace

TEST_F(UniQueryTest, EveryColumnTypeHasItsFieldTypeAndText) {
  FConn->ExecSQL(
      "create table types (c_tinyint tinyint, c_tinyint_u tinyint unsigned, c_smallint smallint,"
      " c_smallint_u smallint unsigned, c_mediumint mediumint, c_int int, c_int_u int unsigned,"
      " c_bigint bigint, c_bigint_u bigint unsigned, c_decimal decimal(10,2), c_float float,"
      " c_double double, c_bit bit(10), c_bool boolean, c_year year, c_date date, c_time time,"
      " c_datetime datetime(6), c_timestamp timestamp null, c_char char(3), c_varchar varchar(50),"
      " c_enum enum('x','y'), c_set set('a','b'), c_binary binary(3), c_varbinary varbinary(8),"
      " c_text text, c_longtext longtext, c_json json, c_blob blob, c_point point, c_null int)");
  // The values sit at the edges of their types: each integer type's limit, a leap day, a time past
  // 24 hours, and six fraction digits. The bit value b'1000000001' is 512 + 1, read back as 513.
  FConn->ExecSQL(
      "insert into types values (-5, 250, -300, 65535, 8388607, -2147483648, 4294967295,"
      " 9223372036854775807, 18446744073709551615, 12345678.90, 1.5, 2.25, b'1000000001', true,"
      " 2024, '2024-02-29', '25:30:00', '2024-02-29 13:14:15.123456', '2001-02-03 04:05:06', 'ab',"
      " 'Fu\xc3\x9f \xf0\x9f\x98\x80\r\nx', 'y', 'a,b', 'abc', x'00ff10', 'long\r\ntext',"
      " repeat('z', 70000), '{\"k\": [1, 2]}', x'000102ff', point(1, 2), null)");

  struct Expect {
    const char* column;
    TFieldType type;
    const char* text;  // nullptr: not compared
  };
  // Unsigned columns whose top value does not fit the signed field of their size are expected one
  // size up: smallint unsigned 65535 as ftInteger, int unsigned 4294967295 as ftLargeint, while
  // tinyint unsigned 250 still fits ftSmallint.
  const Expect expected[] = {
      {"c_tinyint", ftSmallint, "-5"},
      {"c_tinyint_u", ftSmallint, "250"},
      {"c_smallint", ftSmallint, "-300"},
      {"c_smallint_u", ftInteger, "65535"},
      {"c_mediumint", ftInteger, "8388607"},
      {"c_int", ftInteger, "-2147483648"},
      {"c_int_u", ftLargeint, "4294967295"},
      {"c_bigint", ftLargeint, "9223372036854775807"},
      {"c_bigint_u", ftLargeint, "18446744073709551615"},
      {"c_decimal", ftBCD, "12345678.90"},
      {"c_float", ftFloat, "1.5"},
      {"c_double", ftFloat, "2.25"},
      {"c_bit", ftLargeint, "513"},
      {"c_bool", ftSmallint, "1"},
      {"c_year", ftSmallint, "2024"},
      {"c_date", ftDate, "2024-02-29"},
      {"c_time", ftTime, "25:30:00"},
      {"c_datetime", ftDateTime, "2024-02-29 13:14:15.123456"},
      {"c_timestamp", ftDateTime, "2001-02-03 04:05:06"},
      {"c_char", ftString, "ab"},
      {"c_varchar", ftString, "Fu\xc3\x9f \xf0\x9f\x98\x80\r\nx"},
      {"c_enum", ftString, "y"},
      {"c_set", ftString, "a,b"},
      {"c_binary", ftBytes, "abc"},
      {"c_varbinary", ftVarBytes, nullptr},
      {"c_text", ftMemo, "long\r\ntext"},
      {"c_longtext", ftMemo, nullptr},
      {"c_json", ftMemo, "{\"k\": [1, 2]}"},
      {"c_blob", ftBlob, nullptr},
      {"c_point", ftBlob, nullptr},
      {"c_null", ftInteger, ""},
  };
  // A buffered and a streaming query must agree on every type and text.
  for (bool streaming : {false, true}) {
    TUniQuery q(FConn.get());
    q.UniDirectional = streaming;
    q.SQL = "select * from types";
    q.Open();
    ASSERT_EQ(q.FieldCount(), static_cast<int>(std::size(expected)));
    for (const Expect& e : expected) {
      const TField& f = q.FieldByName(e.column);
      // Comparing the names from FieldTypeName makes a failure print readable type names rather
      // than enum numbers.
      EXPECT_EQ(FieldTypeName(f.DataType()), std::string(FieldTypeName(e.type))) << e.column;
      if (e.text) {
        EXPECT_EQ(f.AsString(), e.text) << e.column;
      }
    }
    // Binary values holding zero bytes are built with an explicit length, since a C string would
    // end at the first zero.
    EXPECT_EQ(q.FieldByName("c_varbinary").AsString(), std::string("\x00\xff\x10", 3));
    EXPECT_EQ(q.FieldByName("c_longtext").AsString(), std::string(70000, 'z'));
    EXPECT_EQ(q.FieldByName("c_blob").AsString(), std::string("\x00\x01\x02\xff", 4));
    EXPECT_TRUE(q.FieldByName("c_null").IsNull());
    EXPECT_FALSE(q.FieldByName("c_char").IsNull());
    // Size is the declared varchar length; decimal(10,2) gives precision 10 and scale 2.
    EXPECT_EQ(q.FieldByName("c_varchar").Size(), 50);
    EXPECT_EQ(q.FieldByName("c_decimal").Precision(), 10);
    EXPECT_EQ(q.FieldByName("c_decimal").Scale(), 2);
    EXPECT_DOUBLE_EQ(q.FieldByName("c_decimal").AsFloat(), 12345678.90);
    EXPECT_EQ(q.FieldByName("c_bigint").AsLargeInt(), INT64_MAX);
    auto ts = q.FieldByName("c_datetime").AsSQLTimeStamp();
    EXPECT_EQ(ts.Year, 2024);
    EXPECT_EQ(ts.Day, 29);
    // The six fraction digits .123456 come back as 123, so Fractions holds milliseconds.
    EXPECT_EQ(ts.Fractions, 123u);
    // 2024-02-29 is day 45351 after 1899-12-30.
    EXPECT_NEAR(q.FieldByName("c_date").AsDateTime(), 45351.0, 1e-9);
  }

  // With the Unicode switch, text types turn into wide types while binary and numeric columns keep
  // their types.
  FConn->SpecificOptions.SetValue("UseUnicode", "True");
  TUniQuery q(FConn.get());
  q.SQL = "select c_varchar, c_enum, c_text, c_blob, c_varbinary, c_int from types";
  q.Open();
  EXPECT_EQ(q.Fields(0).DataType(), ftWideString);
  EXPECT_EQ(q.Fields(1).DataType(), ftWideString);
  EXPECT_EQ(q.Fields(2).DataType(), ftWideMemo);
  EXPECT_EQ(q.Fields(3).DataType(), ftBlob);
  EXPECT_EQ(q.Fields(4).DataType(), ftVarBytes);
  EXPECT_EQ(q.Fields(5).DataType(), ftInteger);
}

TEST_F(UniQueryTest, StreamedRowsAreReadOnceWithCountAndLookahead) {
  FConn->ExecSQL("create table t (id int primary key, v varchar(10))");
  FConn->ExecSQL("insert into t select seq, concat('v', seq) from seq_1_to_1000");
  TUniQuery q(FConn.get());
  q.UniDirectional = true;
  // With QueryRecCount a streaming query knows its count at Open; RecordCountIsOnlyGivenWhenKnown
  // shows that without it the count raises.
  q.QueryRecCount = true;
  // The text ends in a line comment, so the count must still work on a statement that ends that
  // way.
  q.SQL = "select id, v from t order by id -- trailing comment";
  q.Open();
  EXPECT_TRUE(q.IsStreaming());
  EXPECT_EQ(q.RecordCount(), 1000);
  int n = 0;
  while (!q.Eof()) {
    ++n;
    EXPECT_EQ(q.RecNo(), n);
    ASSERT_EQ(q.Fields(0).AsInteger(), n);
    if (n == 2) {
      // A stream cannot go back: First after moving raises, and the loop goes on from the same
      // row.
      EXPECT_THROW(q.First(), EDatabaseError);
    }
    q.Next();
  }
  EXPECT_EQ(n, 1000);
  // At Eof the stream is over, so IsStreaming turns false while the query stays Active.
  EXPECT_FALSE(q.IsStreaming());
  EXPECT_TRUE(q.Active());
  // All rows read: the connection takes further statements at once.
  EXPECT_EQ(FConn->ExecSQL("update t set v = 'x' where id = 1"), 1);

  // An empty result.
  q.SQL = "select id from t where 1=0";
  q.Open();
  EXPECT_TRUE(q.Eof());
  EXPECT_EQ(q.RecordCount(), 0);
  EXPECT_EQ(q.FieldCount(), 1);
}

// A streamed SHOW gets no count even with QueryRecCount, a streamed select gets none without it,
// and the buffered query counts its single row.
TEST_F(UniQueryTest, RecordCountIsOnlyGivenWhenKnown) {
  TUniQuery q(FConn.get());
  q.UniDirectional = true;
  q.SQL = "show variables like 'version'";
  q.QueryRecCount = true;
  q.Open();
  EXPECT_FALSE(q.Eof());
  EXPECT_THROW(q.RecordCount(), EDatabaseError);
  q.Close();
  q.QueryRecCount = false;
  q.SQL = "select 1";
  q.Open();
  EXPECT_THROW(q.RecordCount(), EDatabaseError);
  q.UniDirectional = false;
  q.SQL = "show variables like 'version'";
  q.Open();
  EXPECT_EQ(q.RecordCount(), 1);
}

TEST_F(UniQueryTest, BufferedQueryMovesFreely) {
  TUniQuery q(FConn.get());
  q.SQL = "select seq from seq_1_to_5";
  q.Open();
  EXPECT_EQ(q.RecordCount(), 5);
  q.Next();
  q.Next();
  EXPECT_EQ(q.Fields(0).AsString(), "3");
  q.First();
  EXPECT_EQ(q.Fields(0).AsString(), "1");
  // Two Next calls from row 1 reach "3"; SetRecNo(6) on five rows raises.
  q.SetRecNo(5);
  EXPECT_EQ(q.RecNo(), 5);
  q.Next();
  EXPECT_TRUE(q.Eof());
  EXPECT_THROW(q.SetRecNo(6), EDatabaseError);
}

TEST_F(UniQueryTest, StatementsWithoutRows) {
  FConn->ExecSQL("create table t (id int)");
  TUniQuery q(FConn.get());
  q.SQL = "insert into t values (1), (2)";
  // Execute answers false because the insert gives no rows.
  EXPECT_FALSE(q.Execute());
  EXPECT_EQ(q.RowsAffected(), 2);
  EXPECT_FALSE(q.Active());
  q.SQL = "delete from t";
  // Open demands rows and raises, yet the delete has already run: RowsAffected keeps the 2 rows it
  // removed, and the count that follows is 0.
  EXPECT_THROW(q.Open(), EDatabaseError);
  EXPECT_EQ(q.RowsAffected(), 2);  // it ran all the same
  q.SQL = "select count(*) from t";
  q.Open();
  EXPECT_EQ(q.Fields(0).AsString(), "0");
}

TEST_F(UniQueryTest, ProcedureResultsLeaveTheConnectionUsable) {
  FConn->ExecSQL("create procedure p() begin select seq from seq_1_to_3; end");
  for (bool streaming : {false, true}) {
    TUniQuery q(FConn.get());
    q.UniDirectional = streaming;
    q.SQL = "call p()";
    q.Open();
    int n = 0;
    for (; !q.Eof(); q.Next()) ++n;
    EXPECT_EQ(n, 3);
    q.Close();
    // A "do 1" that answers 0 after each Close shows the connection takes a new statement, with
    // the procedure's results all read.
    EXPECT_EQ(FConn->ExecSQL("do 1"), 0);
  }
}

TEST_F(UniQueryTest, CloseReadsTheRestButAbortDropsTheConnection) {
  TUniQuery q(FConn.get());
  q.UniDirectional = true;
  q.SQL = "select seq from seq_1_to_100000";
  q.Open();
  q.Next();
  // Close of a stream reads the remaining 99,999 rows, so FConn stays connected.
  q.Close();
  EXPECT_TRUE(FConn->Connected());
  EXPECT_EQ(FConn->ExecSQL("do 1"), 0);

  auto own = FConn->Clone();
  own->Open();
  TUniQuery big(own.get());
  big.UniDirectional = true;
  big.SQL = "select a.seq, b.seq from seq_1_to_100000 a, seq_1_to_1000 b";
  big.Open();
  for (int i = 0; i < 10; ++i) big.Next();
  // Abort on a 100,000 × 1000 cross join drops the clone's connection instead of reading 100
  // million rows.
  big.Abort();
  EXPECT_FALSE(own->Connected());
  EXPECT_FALSE(big.Active());
  own->Open();  // the clone can be opened again
  EXPECT_EQ(own->ExecSQL("do 1"), 0);
}

TEST_F(UniQueryTest, ClosingTheConnectionEndsItsQueries) {
  auto own = FConn->Clone();
  own->Open();
  TUniQuery q(own.get());
  q.UniDirectional = true;
  q.SQL = "select seq from seq_1_to_1000000";
  q.Open();
  // Closing the connection ends its open stream: the query is no longer Active and stands at Eof.
  own->Close();
  EXPECT_FALSE(q.Active());
  EXPECT_TRUE(q.Eof());
  q.Close();
  {
    auto gone = FConn->Clone();
    TUniQuery orphan(gone.get());
    // Destroying the connection clears the query's Connection to nullptr, and Open then raises
    // instead of using it.
    gone.reset();
    EXPECT_EQ(orphan.Connection(), nullptr);
    EXPECT_THROW(orphan.Open(), EDatabaseError);
  }
}

TEST_F(UniQueryTest, ALostStreamRaisesAndClosesTheConnection) {
  auto own = FConn->Clone();
  own->Open();
  TUniQuery id(own.get());
  id.SQL = "select connection_id()";
  id.Open();
  const std::string connectionId = id.Fields(0).AsString();
  id.Close();
  TUniQuery q(own.get());
  q.UniDirectional = true;
  q.SQL = "select a.seq from seq_1_to_1000000 a, seq_1_to_100 b";
  q.Open();
  // 1,000,000 × 100 rows ensure the stream is still running when FConn kills the clone's
  // connection by its id; the next reads must raise and leave own disconnected.
  FConn->ExecSQL("kill " + connectionId);
  EXPECT_THROW(
      {
        while (!q.Eof()) q.Next();
      },
      EDatabaseError);
  EXPECT_FALSE(own->Connected());
}

// Rows fetched ahead by a thread of their own (ReadAhead) are the rows and
// values a plain stream gives, in batches of every size (a few rows, a long
// value alone), kept first rows included; the stream's end, a procedure's
// further results, Close (which reads the rest), Abort and the connection's
// close leave the connection as a plain stream does.
TEST_F(UniQueryTest, RowsReadAheadAreTheStreamsRows) {
  FConn->ExecSQL("create table t (id int primary key, v varchar(10), b varbinary(4), big longtext, f bit(9))");
  // Rows where seq % 3 = 0 are null in v (seq 15 too), other multiples of 5 are empty (seq 10),
  // every 7th b is null, and the ten multiples of 97 (97 … 970) carry a 300,000-character value,
  // so such a value fills a batch alone. f is seq % 512, which fits bit(9).
  FConn->ExecSQL(
      "insert into t select seq, if(seq % 3 = 0, null, if(seq % 5 = 0, '', concat('v', seq))), "
      "if(seq % 7 = 0, null, unhex('00ff')), if(seq % 97 = 0, repeat('x', 300000), null), seq % 512 "
      "from seq_1_to_1000");
  FConn->ExecSQL("create procedure p() begin select id, v from t; end");
  auto rows = [&](TUniQuery& q) {
    std::vector<std::string> out;
    for (; !q.Eof(); q.Next()) {
      std::string row;
      for (int i = 0; i < q.FieldCount(); ++i)
        row += (q.Fields(i).IsNull() ? std::string("<null>") : q.Fields(i).AsString()) + "|";
      out.push_back(row);
    }
    return out;
  };
  for (const char* sql : {"select * from t order by id", "call p()"}) {
    SCOPED_TRACE(sql);
    TUniQuery plain(FConn.get());
    plain.UniDirectional = true;
    plain.SQL = sql;
    plain.Open();
    const std::vector<std::string> expected = rows(plain);
    ASSERT_EQ(expected.size(), 1000u);
    // Batch sizes run from one row up to 5000, more than the 1000 rows of the result.
    for (const int batch : {1, 7, 50, 5000}) {
      TUniQuery q(FConn.get());
      q.UniDirectional = true;
      q.ReadAhead = true;
      q.FetchRows = batch;
      q.KeepFirstRows = 10;
      q.SQL = sql;
      q.Open();
      // Nine Next calls put the query on row 10, the last of the ten kept first rows, so it can
      // still rewind, and First returns to row 1 before all rows are compared.
      for (int i = 0; i < 9; ++i) q.Next();
      ASSERT_TRUE(q.CanRewind());
      q.First();
      EXPECT_EQ(rows(q), expected) << batch;
      EXPECT_FALSE(q.IsStreaming());
      EXPECT_EQ(FConn->ExecSQL("do 1"), 0);  // every row and result read: the connection is free
    }
  }

  TUniQuery rest(FConn.get());
  rest.UniDirectional = true;
  rest.ReadAhead = true;
  rest.FetchRows = 5;
  rest.SQL = "select seq from seq_1_to_100000";
  rest.Open();
  rest.Next();
  rest.Close();
  EXPECT_TRUE(FConn->Connected());
  EXPECT_EQ(FConn->ExecSQL("do 1"), 0);

  // Ending a read-ahead stream either by Abort or by closing its connection must disconnect the
  // clone and deactivate the query, and the clone must open again.
  for (const bool abort : {true, false}) {
    auto own = FConn->Clone();
    own->Open();
    TUniQuery big(own.get());
    big.UniDirectional = true;
    big.ReadAhead = true;
    big.SQL = "select a.seq, b.seq from seq_1_to_100000 a, seq_1_to_1000 b";
    big.Open();
    for (int i = 0; i < 10; ++i) big.Next();
    if (abort)
      big.Abort();
    else
      own->Close();
    EXPECT_FALSE(own->Connected());
    EXPECT_FALSE(big.Active());
    own->Open();
    EXPECT_EQ(own->ExecSQL("do 1"), 0);
  }
}

// The thread that shows the rows waits for the next ones only through its
// server wait (a window keeps answering meanwhile); a statement ended on the
// server (KILL QUERY, as Stop does) while the thread waits for its rows fails
// that read soon, and the connection is closed.
TEST_F(UniQueryTest, AWaitForRowsGoesThroughTheServerWaitAndAKillEndsIt) {
  auto own = FConn->Clone();
  own->Open();
  bool armed = false, killed = false;
  // The scope routes each server wait the query makes through this lambda. RunWhileWaiting calls
  // it with the time spent; once armed and more than 200 ms into a wait, it kills own's statement
  // once, from FConn, by own's thread id.
  TServerWaitScope scope([&](const std::function<void()>& wait) {
    // The thread answers meanwhile; a while into the wait the user stops.
    kxtest::RunWhileWaiting(wait, [&](auto elapsed) {
      if (armed && !killed && elapsed > std::chrono::milliseconds(200)) {
        killed = true;
        KillQueryInBackground(*FConn, own->ThreadId());
      }
    });
  });
  TUniQuery q(own.get());
  q.UniDirectional = true;
  q.ReadAhead = true;
  // The server sends the first rows (long enough to leave its buffer at
  // once), then works on: a second each row.
  q.SQL = "select seq, if(seq <= 2, repeat('x', 40000), if(sleep(1), '', '')) from seq_1_to_30";
  q.Open();
  EXPECT_EQ(q.Fields(0).AsString(), "1");
  // The kill is armed only after the first row is shown, so it cannot hit Open.
  armed = true;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(
      {
        while (!q.Eof()) q.Next();
      },
      EDatabaseError);
  EXPECT_TRUE(killed);
  // Rows from 3 on each take a second, so reading all 30 would take about 28 s more; finishing
  // under 5 s shows the kill ended the wait.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_FALSE(own->Connected());
}
