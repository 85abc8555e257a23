// The columns of a statement as the server describes them when it prepares
// it: for every kind of query the same names and field types as a query that
// runs it gives its fields (with and without the Unicode switch); statements
// whose columns the server tells only when they run are described as none
// and are not run; a bad statement raises the server's error.
#include <gtest/gtest.h>

#include "platform/db/UniDescribe.h"
#include "tests/platform/db/DbTestSupport.h"

namespace {

class DescribeTest : public ::testing::Test {
protected:
  void SetUp() override {
    auto s = kxtest::TestMysql();
    if (!s) GTEST_SKIP() << "KESTRIX_TEST_MYSQL_* not set: no test server";
    FConn = kxtest::SandboxConnection(*s);
    FConn->Open();
    FSchema = kxtest::TestSchemaName("kx_d");
    kxtest::FreshSchema(*FConn, FSchema);
    FConn->Close();
    FConn->Database = FSchema;
    FConn->Open();
  }

  // The names and field types of the fields of a query that runs the statement.
  TResultColumns RunColumns(const std::string& sql) {
    TUniQuery q(FConn.get());
    q.SQL = sql;
    q.Open();
    TResultColumns columns;
    for (int i = 0; i < q.FieldCount(); ++i) columns.emplace_back(q.Fields(i).FieldName(), q.Fields(i).DataType());
    return columns;
  }

  std::string Value(const std::string& sql) { return FConn->QueryFirstValue(sql); }

  std::string FSchema;
  std::unique_ptr<TUniConnection> FConn;
};

}  // namespace

TEST_F(DescribeTest, QueriesAreDescribedAsTheirRunGivesTheirColumns) {
  FConn->ExecSQL(
      "create table types (c_tinyint tinyint, c_smallint_u smallint unsigned, c_int int, c_int_u int unsigned,"
      " c_bigint bigint, c_decimal decimal(10,2), c_float float, c_double double, c_bit bit(5), c_year year,"
      " c_date date, c_time time(3), c_datetime datetime(6), c_timestamp timestamp null, c_char char(3),"
      " c_latin varchar(5) character set latin1, c_enum enum('x','y'), c_set set('a','b'), c_binary binary(3),"
      " c_varbinary varbinary(8), c_text text, c_longtext longtext, c_json json, c_blob blob, c_point point,"
      " `na``me ä` int)");
  FConn->ExecSQL("insert into types (c_int, c_char) values (1, 'ab'), (2, 'cd')");
  const char* queries[] = {
      "select * from types",
      "select c_int + 1, concat(c_char, c_latin), cast(c_decimal as char), 1.5, 'x', x'41', now(), current_date,"
      " null, json_object('a', 1), count(*) over () from types",
      "with a as (select c_int, c_text from types) select * from a where c_int > 1",
      "(select c_int as n from types) union (select 2)",
      "values (1, 'one'), (2, 'two')",
      "select c_enum, c_set, c_bit, sleep(0) from types order by c_int limit 1",
      "show tables",
      "show columns from types",
      "explain select * from types",
  };
  for (bool unicode : {false, true}) {
    FConn->Close();
    FConn->SpecificOptions.SetValue("UseUnicode", unicode ? "True" : "False");
    FConn->Open();
    for (const char* sql : queries) {
      TResultColumns described;
      ASSERT_TRUE(DescribeResultColumns(*FConn, sql, described)) << sql;
      EXPECT_EQ(described, RunColumns(sql)) << sql << (unicode ? " (Unicode)" : "");
    }
  }
}

TEST_F(DescribeTest, StatementsWithColumnsOnlyAtTheirRunAreNotRun) {
  FConn->ExecSQL("create table victim (id int primary key, v varchar(10))");
  FConn->ExecSQL("insert into victim values (1, 'a'), (2, 'b'), (3, 'c')");
  FConn->ExecSQL("create procedure kx_empty() modifies sql data begin delete from victim; select 1 as x; end");
  const char* statements[] = {
      "delete from victim where id <= 2 returning id, v",
      "insert into victim values (9, 'z') returning id",
      "call kx_empty()",
      "create table made_here (a int)",
      "select * from victim into outfile '/tmp/kx_never_written'",
      "show processlist",
      "execute immediate 'delete from victim'",
  };
  for (const char* sql : statements) {
    TResultColumns columns{{"stale", ftString}};
    EXPECT_FALSE(DescribeResultColumns(*FConn, sql, columns)) << sql;
    EXPECT_TRUE(columns.empty()) << sql;
  }
  EXPECT_EQ(Value("select group_concat(id order by id) from victim"), "1,2,3");
  EXPECT_EQ(Value("select count(*) from information_schema.tables where table_schema = database() and "
                  "table_name = 'made_here'"),
            "0");

  struct TBad {
    const char* sql;
    int code;
  };
  for (const TBad& bad :
       {TBad{"selec 1", 1064}, TBad{"select * from nosuch", 1146}, TBad{"select nosuch from victim", 1054}}) {
    TResultColumns columns;
    try {
      DescribeResultColumns(*FConn, bad.sql, columns);
      ADD_FAILURE() << bad.sql << " described";
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.ErrorCode, bad.code) << bad.sql << ": " << e.what();
    }
  }
  // The connection serves the next statement after a refusal.
  EXPECT_EQ(Value("select count(*) from victim"), "3");
}
