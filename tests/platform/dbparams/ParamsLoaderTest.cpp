/*
 * Runs the parameterised query and the bulk loader against a live MySQL server, each test in a
 * schema of its own, and skips when no test server is configured. The first test checks which
 * parameters are found in the SQL, how each kind of value is bound, and how an array run stops.
 * The second loads a 50-row in-memory table under a small statement limit and then checks the rows
 * the server stored.
 */
#include <gtest/gtest.h>

#include "platform/db/UniLoader.h"
#include "platform/db/UniSQL.h"
#include "platform/db/VirtualTable.h"
#include "tests/platform/db/DbTestSupport.h"

namespace {

class ParamsLoaderTest : public ::testing::Test {
protected:
  // Each test gets a schema from FreshSchema, and the connection is switched into it with use, so
  // unqualified table names resolve there.
  void SetUp() override {
    auto s = kxtest::TestMysql();
    if (!s) GTEST_SKIP() << "KESTRIX_TEST_MYSQL_* not set: no test server";
    const std::string schema = kxtest::TestSchemaName("kx_p");
    FConnection = kxtest::SandboxConnection(*s);
    FConnection->Open();
    kxtest::FreshSchema(*FConnection, schema);
    FConnection->ExecSQL("use `" + schema + "`");
  }

  std::string Value(const std::string& sql) { return FConnection->QueryFirstValue(sql); }
  // Reads the session's Com_insert counter, which the server raises once per INSERT statement, so
  // the difference of two readings counts the statements that were sent.
  int InsertStatements() {
    return std::stoi(
        Value("select variable_value from information_schema.session_status where variable_name = 'Com_insert'"));
  }

  std::unique_ptr<TUniConnection> FConnection;
};

}  // namespace

TEST_F(ParamsLoaderTest, ParametersOutsideQuotesBindEveryKindOfValue) {
  FConnection->ExecSQL("create table t (i bigint, f double, s varchar(40), b varbinary(8), n int, c varchar(40))");
  TUniSQL q(FConnection.get());
  q.SetSQL(
      "insert into t (i, f, s, b, n, c) /* :no */ values (:i, :F, :s, :b, :n, concat(':x', :s, '\\':y', `:z`))"
      " -- :none\n");
  ASSERT_EQ(q.ParamCount(), 5);  // the repeated :s is one parameter; nothing in quotes or comments counts
  EXPECT_THROW(q.ParamByName("x"), EDatabaseError);
  // 9007199254740993 is 2^53 + 1, which a double can not hold exactly, so the stored value shows
  // whether the integer was bound without passing through floating point.
  q.ParamByName("i").SetAsInteger(9007199254740993);
  q.ParamByName("f").SetAsFloat(0.1);
  // The quote and the backslash in this value must reach the server literally.
  q.ParamByName("s").SetAsString("it's \\ ok");
  q.ParamByName("b").SetAsBytes(std::string("\0\xff", 2));
  // `:z` is a column name in back quotes: the server must see it unchanged.
  EXPECT_THROW(q.Execute(), EDatabaseError);
  // Same insert without the back-quoted name. :f is lower case here while :F worked before, and n
  // is left unset so it goes in as null.
  q.SetSQL("insert into t (i, f, s, b, n, c) values (:i, :f, :s, :b, :n, concat(':x', :s))");
  q.ParamByName("i").SetAsInteger(9007199254740993);
  q.ParamByName("f").SetAsFloat(0.1);
  q.ParamByName("s").SetAsString("it's \\ ok");
  q.ParamByName("b").SetAsBytes(std::string("\0\xff", 2));
  q.Prepare();
  q.Execute();
  EXPECT_EQ(q.RowsAffected(), 1);
  // Expected row: the big integer intact, 0.1 printed back, the string unchanged, the two bytes as
  // hex 00FF, 1 for the null n, and ':x' joined with the string.
  EXPECT_EQ(Value("select concat_ws('/', i, f, s, hex(b), n is null, c) from t"),
            "9007199254740993/0.1/it's \\ ok/00FF/1/:xit's \\ ok");

  // An array run: one execution per position, stopping at the first failure.
  q.SetSQL("insert into t (n) values (:n)");
  TUniParam& n = q.ParamByName("n");
  // Four values sit on one parameter at indexes 0 to 3. The value at index 2, "three", can not
  // become an int, so Execute(4) is expected to insert positions 0 and 1 and then throw, leaving
  // RowsAffected at 2.
  n.SetValueCount(4);
  n.SetAsInteger(1, 0);
  n.SetAsString("2", 1);
  n.SetAsString("three", 2);
  n.SetAsInteger(4, 3);
  EXPECT_THROW(q.Execute(4), EDatabaseError);
  EXPECT_EQ(q.RowsAffected(), 2);
  EXPECT_EQ(Value("select group_concat(n order by n) from t"), "1,2");

  FConnection->ExecSQL("update t set s = s where n = 1");
  // Setting s to itself changes no row but matches one, and the expected 1 shows that
  // LastMatchedRows reports matched rows.
  EXPECT_EQ(LastMatchedRows(*FConnection), 1);
}

TEST_F(ParamsLoaderTest, LoaderSplitsStatementsAtItsLimit) {
  // The table is named t`x, and TableName below is given in its quoted form with the back quote
  // doubled.
  FConnection->ExecSQL("create table `t``x` (id int, amount decimal(30,10), s text, b blob)");
  TVirtualTable data;
  data.AddField("id", ftInteger);
  data.AddField("amount", ftBCD);
  data.AddField("s", ftMemo);
  data.AddField("b", ftBlob);
  data.Open();
  // Row 2 carries text in the decimal column and row 3 leaves the memo null. Every blob holds a
  // zero byte, 0xFF and a quote.
  for (int i = 1; i <= 50; ++i) {
    data.Append();
    data.Fields(0).SetAsString(std::to_string(i));
    data.Fields(1).SetAsString(i == 2 ? "not a number" : "12345678901234567890.0123456789");
    if (i != 3) data.Fields(2).SetAsString("it's \\ \"x\"; --");
    data.Fields(3).SetAsString(std::string("\0\xff'", 3));
  }
  data.Post();
  TUniLoader loader;
  loader.Connection = FConnection.get();
  loader.TableName = "`t``x`";
  // A 600-byte cap per statement forces the 50 rows into several INSERTs, which the Com_insert
  // difference below must show as more than 5.
  loader.MaxStatementBytes = 600;
  FConnection->ExecSQL("set session sql_mode = ''");  // the text in the number column becomes 0
  const int before = InsertStatements();
  EXPECT_EQ(loader.LoadFromDataSet(data), 50);
  EXPECT_GT(InsertStatements() - before, 5);
  // 48 rows match: all but row 2, whose amount became 0, and row 3, whose s is null.
  EXPECT_EQ(Value("select count(*) from `t``x` where amount = 12345678901234567890.0123456789 and "
                  "s = 'it\\'s \\\\ \"x\"; --' and b = x'00FF27'"),
            "48");
  // Text in a number column goes in quoted, never bare.
  EXPECT_EQ(Value("select amount from `t``x` where id = 2"), "0.0000000000");
  EXPECT_EQ(Value("select s is null from `t``x` where id = 3"), "1");
}
