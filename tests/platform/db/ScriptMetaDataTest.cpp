/*
 * Tests of TUniScript and TUniMetaData on the sandbox server. A script splits its text into
 * statements and runs them in order. When a DataSet is set, it receives the rows of the last
 * statement; OnError picks the action after a failure; AfterExecute reports each statement with
 * the line it starts on, and BreakExec stops the run. TUniMetaData lists tables, views, columns,
 * indexes and index columns for names holding spaces, quotes and backticks. The schemas here have
 * fixed names, dropped and created by each test.
 */
#include <gtest/gtest.h>

#include "tests/platform/db/DbTestSupport.h"

namespace {

// The connection logs on to no database; each test creates the schema it uses and names it in its
// statements or switches to it.
class ScriptTest : public ::testing::Test {
protected:
  void SetUp() override {
    auto s = kxtest::TestMysql();
    if (!s) GTEST_SKIP() << "KESTRIX_TEST_MYSQL_* not set: no test server";
    FConn = kxtest::SandboxConnection(*s);
    FConn->Open();
  }
  std::unique_ptr<TUniConnection> FConn;
};

// Reads from the current row to Eof, so it uses up the rows; a field read from the first row must
// come before it.
std::vector<std::string> Column(TDataSet& d, const std::string& name) {
  std::vector<std::string> out;
  for (; !d.Eof(); d.Next()) out.push_back(d.FieldByName(name).AsString());
  return out;
}

}  // namespace

TEST_F(ScriptTest, RunsStatementsInOrderAndKeepsTheLastRows) {
  kxtest::FreshSchema(*FConn, "kx_s_run");
  TUniQuery q;
  q.UniDirectional = true;
  TUniScript script(FConn.get());
  script.DataSet = &q;
  // The ";" inside a quoted value does not end a statement, and "--" inside quotes starts no
  // comment. DELIMITER $$ keeps the procedure body's semicolons in one statement. The data set
  // ends with the rows of "call p()".
  script.SQL =
      "use kx_s_run;\n"
      "create table t (id int, s varchar(20));\n"
      "insert into t values (1, 'a;b'), (2, '-- not a comment');\n"
      "DELIMITER $$\n"
      "create procedure p() begin select s from t order by id; end$$\n"
      "DELIMITER ;\n"
      "select id from t; -- rows of an earlier statement are read away\n"
      "call p();";
  script.Execute();
  ASSERT_TRUE(q.Active());
  EXPECT_EQ(Column(q, "s"), (std::vector<std::string>{"a;b", "-- not a comment"}));
  // "do 1" answering 0 shows the script left no unread rows on the connection.
  EXPECT_EQ(FConn->ExecSQL("do 1"), 0);
}

TEST_F(ScriptTest, ErrorEventDecidesWhatFollows) {
  kxtest::FreshSchema(*FConn, "kx_s_err");
  FConn->ExecSQL("create table kx_s_err.t (id int)");
  const std::string text =
      "insert into kx_s_err.t values (1);\n"
      "insert into kx_s_err.nothing values (2);\n"
      "insert into kx_s_err.t values (3)";
  struct Case {
    TErrorAction action;
    bool raises;
    const char* rows;
  };
  // eaFail and eaException raise after the failure; eaAbort stops quietly, so row 3 is never
  // inserted; only eaContinue runs the third statement, giving "1,3".
  const Case cases[] = {
      {eaFail, true, "1"}, {eaException, true, "1"}, {eaAbort, false, "1"}, {eaContinue, false, "1,3"}};
  for (const Case& c : cases) {
    FConn->ExecSQL("delete from kx_s_err.t");
    TUniScript script(FConn.get());
    script.SQL = text;
    std::vector<std::string> failed;
    // The handler is offered eaFail as the default and gets the failing statement without its
    // semicolon.
    script.OnError = [&](TUniScript&, const EDatabaseError& e, const std::string& sql, TErrorAction& action) {
      EXPECT_EQ(action, eaFail);
      EXPECT_EQ(e.ErrorCode, 1146);
      failed.push_back(sql);
      action = c.action;
    };
    if (c.raises) {
      EXPECT_THROW(script.Execute(), EDatabaseError);
    } else {
      EXPECT_NO_THROW(script.Execute());
    }
    EXPECT_EQ(failed, std::vector<std::string>{"insert into kx_s_err.nothing values (2)"});
    TUniQuery q(FConn.get());
    q.SQL = "select group_concat(id order by id) from kx_s_err.t";
    q.Open();
    EXPECT_EQ(q.Fields(0).AsString(), c.rows) << c.action;
  }
  // Without a handler the first failure raises.
  TUniScript plain(FConn.get());
  plain.SQL = "do 1; selec 2; do 3";
  EXPECT_THROW(plain.Execute(), EDatabaseError);
}

TEST_F(ScriptTest, ReportsEachStatementWithItsLineAndStopsOnBreak) {
  kxtest::FreshSchema(*FConn, "kx_s_after");
  const std::string text =
      "create table kx_s_after.t (id int);\n"
      "\n"
      "insert into kx_s_after.t values (1), (2), (3);\n"
      "select * from kx_s_after.t; update kx_s_after.t set id = id + 10 where id > 1;\n"
      "delete from kx_s_after.t;";
  struct Seen {
    int line;
    int64_t affected;
    bool rows;
  };
  for (bool withDataSet : {false, true}) {
    TUniQuery q;
    q.UniDirectional = true;
    TUniScript script(FConn.get());
    if (withDataSet) script.DataSet = &q;
    script.SQL = text;
    std::vector<Seen> seen;
    script.AfterExecute = [&](TUniScript& s, const std::string&, int64_t affected, bool rows) {
      seen.push_back({s.CurrentLine(), affected, rows});
      // BreakExec from the select's report stops the script before the update on the same line, so
      // the ids stay 1,2,3 and exactly three reports come.
      if (s.CurrentLine() == 4) s.BreakExec();  // the update after the select never runs
    };
    script.Execute();
    ASSERT_EQ(seen.size(), 3u) << withDataSet;
    EXPECT_EQ(seen[1].line, 3);
    EXPECT_EQ(seen[1].affected, 3);
    EXPECT_FALSE(seen[1].rows);
    EXPECT_EQ(seen[2].line, 4);
    EXPECT_EQ(seen[2].rows, withDataSet);  // without a data set rows are read away and not reported
    EXPECT_TRUE(script.Terminated());
    q.Close();  // the rows of the select hold the connection until then
    EXPECT_EQ(FConn->QueryFirstValue("select group_concat(id order by id) from kx_s_after.t"), "1,2,3");
    FConn->ExecSQL("drop table kx_s_after.t");
  }
  // An error names the line of the failing statement; a finished script is not terminated.
  TUniScript script(FConn.get());
  script.SQL = "do 1;\n/* two\nlines */ do 2;\n\n  selec 3;\ndo 4";
  script.OnError = [](TUniScript&, const EDatabaseError&, const std::string&, TErrorAction& action) {
    action = eaAbort;
  };
  script.Execute();
  EXPECT_EQ(script.CurrentLine(), 5);
  EXPECT_FALSE(script.Terminated());
}

TEST_F(ScriptTest, CatalogueKindsWithAwkwardNames) {
  // The name holds a space, a backtick and a quote; FreshSchema doubles the backtick, as the use
  // statement after it does by hand.
  const std::string schema = "kx db`meta'";
  kxtest::FreshSchema(*FConn, schema);
  FConn->ExecSQL("use `kx db``meta'`");
  FConn->ExecSQL(
      "create table `order items` (`z id` int not null auto_increment, `a``b` varchar(20) default 'x',"
      " code char(4) not null, qty decimal(8,3), primary key (`z id`), unique key uq_code (code),"
      " key ix_multi (qty, `a``b`))");
  FConn->ExecSQL("create table plain (id int)");
  FConn->ExecSQL("create view v_items as select code from `order items`");

  TUniMetaData md(FConn.get());
  md.MetaDataKind = "Tables";
  // The tables kind is restricted by TABLE_CATALOG and the columns kind by TABLE_SCHEMA, each
  // given the schema name; TABLE_TYPE separates base tables from the view.
  md.Restrictions.SetValue("TABLE_CATALOG", schema);
  md.Restrictions.SetValue("TABLE_TYPE", "TABLE");
  md.Open();
  EXPECT_EQ(Column(md, "TABLE_NAME"), (std::vector<std::string>{"order items", "plain"}));
  md.Restrictions.SetValue("TABLE_TYPE", "VIEW");
  md.Open();
  EXPECT_EQ(Column(md, "TABLE_NAME"), std::vector<std::string>{"v_items"});

  md.MetaDataKind = "Columns";
  md.Restrictions.Clear();
  md.Restrictions.SetValue("TABLE_SCHEMA", schema);
  md.Restrictions.SetValue("TABLE_NAME", "order items");
  md.Open();
  // Read from the first row before Column uses up the rows: `z id` is an int declared not null, so
  // NULLABLE is 0.
  EXPECT_EQ(md.FieldByName("DATA_TYPE").AsString(), "int");
  EXPECT_EQ(md.FieldByName("NULLABLE").AsString(), "0");
  EXPECT_EQ(Column(md, "COLUMN_NAME"), (std::vector<std::string>{"z id", "a`b", "code", "qty"}));

  md.MetaDataKind = "Indexes";
  md.Open();
  std::vector<std::string> indexes;
  for (; !md.Eof(); md.Next())
    indexes.push_back(md.FieldByName("INDEX_NAME").AsString() + "=" + md.FieldByName("UNIQUE").AsString());
  EXPECT_EQ(indexes, (std::vector<std::string>{"ix_multi=0", "PRIMARY=1", "uq_code=1"}));

  md.MetaDataKind = "IndexColumns";
  // The schema and table restrictions set for the columns kind still hold; INDEX_NAME narrows them
  // to ix_multi, whose columns come in index order.
  md.Restrictions.SetValue("INDEX_NAME", "ix_multi");
  md.Open();
  EXPECT_EQ(Column(md, "COLUMN_NAME"), (std::vector<std::string>{"qty", "a`b"}));

  // A name that tries to leave the literal matches nothing.
  md.MetaDataKind = "Tables";
  md.Restrictions.Clear();
  md.Restrictions.SetValue("TABLE_SCHEMA", "x' or '1'='1");
  md.Open();
  EXPECT_TRUE(md.Eof());
  // An unknown kind raises on Open.
  md.MetaDataKind = "Nothing";
  EXPECT_THROW(md.Open(), EDatabaseError);
  FConn->ExecSQL("drop database `kx db``meta'`");
}

// The text of a script is sent as utf8mb4: a statement that names the
// character set of the bytes of a file it came from (as a dump or an
// exported script begins) sets utf8mb4, so the texts after it arrive as they
// are; statements of other kinds run as written.
TEST_F(ScriptTest, ScriptTextStaysUtf8mb4WhateverCharacterSetItNames) {
  kxtest::FreshSchema(*FConn, "kx_s_cs");
  FConn->ExecSQL("create table kx_s_cs.t (id int, s varchar(20) character set utf8mb4)");
  // Plain, quoted with a collation, inside versioned comments, CHARACTER SET and utf8mb4 itself;
  // each is followed by an insert of the same text, which must be reported as written, stored
  // unchanged, and leave both client and result character sets at utf8mb4.
  const char* const setters[] = {
      "SET NAMES latin1",
      "set names 'latin1' collate 'latin1_swedish_ci'",
      "/*!40101 SET NAMES latin1 */",
      "SET CHARACTER SET cp1250",
      "/*M!100100 set charset latin1 */",
      "SET NAMES utf8mb4",
  };
  int id = 0;
  for (const char* setter : setters) {
    SCOPED_TRACE(setter);
    TUniScript script(FConn.get());
    std::vector<std::string> ran;
    script.AfterExecute = [&](TUniScript&, const std::string& sql, int64_t, bool) { ran.push_back(sql); };
    script.SQL = std::string(setter) + ";\ninsert into kx_s_cs.t values (" + std::to_string(++id) +
                 ", 'M\xC3\xBCller \xE2\x82\xAC');\n";
    script.Execute();
    EXPECT_EQ(ran, (std::vector<std::string>{setter, "insert into kx_s_cs.t values (" + std::to_string(id) +
                                                         ", 'M\xC3\xBCller \xE2\x82\xAC')"}));
    EXPECT_EQ(FConn->QueryFirstValue("select concat(s, '|', @@character_set_client, '|', @@character_set_results) "
                                     "from kx_s_cs.t where id = " +
                                     std::to_string(id)),
              "M\xC3\xBCller \xE2\x82\xAC|utf8mb4|utf8mb4");
  }
  // Another kind of statement that merely begins alike runs as written.
  TUniScript script(FConn.get());
  script.SQL = "SET NAMES latin1, @kx_x = 1;\nSET NAMES utf8mb4;";
  script.Execute();
  // @kx_x being 1 shows the whole statement, its second assignment included, reached the server.
  EXPECT_EQ(FConn->QueryFirstValue("select @kx_x"), "1");
}
