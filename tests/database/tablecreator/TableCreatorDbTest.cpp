/*
 * Runs the table creator against a live MySQL test server and checks what the server actually
 * built. For each test, the fixture opens the connection in a schema named by TestSchemaName. It
 * then makes the creator for the factory's provider and hands it the factory's SQL executor and
 * the fixture's table info. Each test fills that info and calls CreateTable. Results are read back
 * through show create table and information_schema, so the checks follow the server's rendering of
 * types and defaults, not the generated text.
 */
#include <gtest/gtest.h>

#include "database/UDBObjectFactory.h"
#include "database/UTableCreator.h"
#include "tests/database/dblayer/DbLayerTestSupport.h"

namespace {

class TableCreatorDb : public ::testing::Test {
protected:
  void SetUp() override {
    auto s = kxtest::TestMysql();
    // Without the test server settings the test is skipped rather than failed, and the rest of the
    // setup never runs.
    if (!s) GTEST_SKIP() << "KESTRIX_TEST_MYSQL_* not set: no test server";
    FSchema = kxtest::TestSchemaName("kx_tc");
    FFactory = std::make_unique<TDBObjectFactory>("Mysql");
    kxtest::OpenInFreshSchema(*FFactory->GetConnection(), *s, FSchema);
    FCreator = TDBObjectFactory::CreateTableCreator(FFactory->GetProviderName());
    FCreator->SetSqlExecutor(FFactory->GetSqlExecutor());
    // The creator is given the address of FInfo, so later Column calls and field writes reach it
    // without another SetTableInfo. The third test relies on this when it renames the table and
    // calls CreateTable again.
    FCreator->SetTableInfo(&FInfo);
    FInfo.Schema = FSchema;
  }

  // Appends one column, keyed by its name in each list, with "-1" for a set flag and "0"
  // otherwise. An empty type leaves the choice to the creator; the note column in the first test
  // comes out as varchar(255).
  void Column(const std::string& name, const std::string& type, const std::string& def = "", bool pk = false,
              bool autoInc = false) {
    FInfo.ColumnNames.Add(name);
    FInfo.ColumnTypes.SetValue(name, type);
    FInfo.DefaultValues.SetValue(name, def);
    FInfo.PrimaryKeyFlags.SetValue(name, pk ? "-1" : "0");
    FInfo.AutoIncrementFlags.SetValue(name, autoInc ? "-1" : "0");
  }

  // Returns the first value of the query's result as a string; counts are compared as text, e.g.
  // "2".
  std::string Value(const std::string& sql) { return FFactory->GetConnection()->QueryFirstValue(sql); }

  // Reads the server's own create statement for the table, taken from field 1 of the show create
  // table result.
  std::string ShowCreate(const std::string& table) {
    TUniQuery q(FFactory->GetConnection());
    q.SQL = "show create table `" + table + "`";
    q.Open();
    return q.Fields(1).AsString();
  }

  std::string FSchema;
  std::unique_ptr<TDBObjectFactory> FFactory;
  std::unique_ptr<TTableCreator> FCreator;
  TTableInfo FInfo;
};

}  // namespace

// The server's rendering of the design: int shows as int(11), the empty type as varchar(255), the
// blank in "decimal(18, 2)" disappears, and the bit default shows as b'1'.
TEST_F(TableCreatorDb, CreatesTheDesignedColumnsKeyAndIndexes) {
  FInfo.TableName = "Orders";
  Column("id", "int", "", true, true);
  Column("code", "varchar(20)");
  // The default mixes a single quote, a backslash, double quotes, ";" and "--". A slip in escaping
  // would change either the stored value or the statement itself.
  Column("note", "", "it's a \\ \"quote\"; -- not a comment");
  Column("qty", "decimal(18, 2)", "1.50");
  Column("flag", "bit", "1");
  Column("kind", "enum('a','b')", "b");
  // An index is an entry "name=columns" in IndexColumns, with its kind under the same name in
  // IndexKinds.
  FInfo.IndexColumns.Add("ux_code=code");
  FInfo.IndexKinds.Add("ux_code=UNIQUE");
  FInfo.IndexColumns.Add("ix_note_qty=note,qty");
  FInfo.IndexKinds.Add("ix_note_qty=NON_UNIQUE");
  ASSERT_TRUE(FCreator->CreateTable());

  const std::string ddl = ShowCreate("Orders");
  EXPECT_NE(ddl.find("`id` int(11) NOT NULL AUTO_INCREMENT"), std::string::npos) << ddl;
  EXPECT_NE(ddl.find("`code` varchar(20) NOT NULL"), std::string::npos) << ddl;
  EXPECT_NE(ddl.find("`note` varchar(255) DEFAULT "), std::string::npos) << ddl;
  EXPECT_NE(ddl.find("`qty` decimal(18,2) DEFAULT 1.50"), std::string::npos) << ddl;
  EXPECT_NE(ddl.find("`flag` bit(1) DEFAULT b'1'"), std::string::npos) << ddl;
  EXPECT_NE(ddl.find("PRIMARY KEY (`id`)"), std::string::npos) << ddl;
  EXPECT_NE(ddl.find("UNIQUE KEY `ux_code` (`code`)"), std::string::npos) << ddl;
  EXPECT_NE(ddl.find("KEY `ix_note_qty` (`note`,`qty`)"), std::string::npos) << ddl;

  // The default value with quotes, a backslash, ";" and "--" arrives unchanged.
  FFactory->GetConnection()->ExecSQL("insert into `Orders` (code) values ('c1')");
  EXPECT_EQ(Value("select note from `Orders`"), "it's a \\ \"quote\"; -- not a comment");
  // Only code was given in the insert, so every other column holds its default. flag + 0 turns the
  // bit into a number so concat yields "1".
  EXPECT_EQ(Value("select concat(qty, '/', kind, '/', flag + 0) from `Orders`"), "1.50/b/1");
}

// Names built to end the statement and start another must stay plain names, and the victim table
// must survive.
TEST_F(TableCreatorDb, HostileNamesStayNames) {
  FFactory->GetConnection()->ExecSQL("create table victim (a int)");
  FInfo.TableName = "t`; drop table victim; --";
  Column("c`; drop table victim; --", "varchar(30)", "'); drop table victim; --");
  FInfo.IndexColumns.Add("ix`); drop table victim; --=c`; drop table victim; --");
  FInfo.IndexKinds.Add("ix`); drop table victim; --=NON_UNIQUE");
  ASSERT_TRUE(FCreator->CreateTable());

  // Two tables, victim and the created one: nothing was dropped and nothing extra was made.
  EXPECT_EQ(Value("select count(*) from information_schema.tables where table_schema = database()"), "2");
  EXPECT_EQ(
      Value(
          "select column_name from information_schema.columns where table_schema = database() and table_name like 't`%'"),
      "c`; drop table victim; --");
  // The index name comes back without its blanks, while the table and column names keep every
  // character.
  EXPECT_EQ(
      Value(
          "select index_name from information_schema.statistics where table_schema = database() and table_name like 't`%'"),
      "ix`);droptablevictim;--");
  // A backtick inside a quoted name is doubled, which is how the test itself addresses the hostile
  // table and column.
  FFactory->GetConnection()->ExecSQL("insert into `t``; drop table victim; --` () values ()");
  EXPECT_EQ(Value("select `c``; drop table victim; --` from `t``; drop table victim; --`"),
            "'); drop table victim; --");
}

// A create statement the server refuses because dup already exists ends in an Exception, and the
// index statements are not run.
TEST_F(TableCreatorDb, RefusedStatementRaisesAndRunsNoIndex) {
  FFactory->GetConnection()->ExecSQL("create table dup (a int)");
  FInfo.TableName = "dup";
  Column("a", "int");
  FInfo.IndexColumns.Add("ix_a=a");
  FInfo.IndexKinds.Add("ix_a=NON_UNIQUE");
  EXPECT_THROW(FCreator->CreateTable(), Exception);
  EXPECT_EQ(
      Value(
          "select count(*) from information_schema.statistics where table_schema = database() and table_name = 'dup'"),
      "0");

  // A failing index statement stops the ones after it; the table stays.
  FInfo.TableName = "fresh";
  // The second round renames the table so its create succeeds. ix_missing names a column nope that
  // fresh does not have, so the server refuses that index.
  FInfo.IndexColumns.Clear();
  FInfo.IndexKinds.Clear();
  FInfo.IndexColumns.Add("ix_missing=nope");
  FInfo.IndexColumns.Add("ix_a=a");
  EXPECT_THROW(FCreator->CreateTable(), Exception);
  EXPECT_EQ(
      Value("select count(*) from information_schema.tables where table_schema = database() and table_name = 'fresh'"),
      "1");
  // No index at all: ix_a would have succeeded but comes after the failing one.
  EXPECT_EQ(
      Value(
          "select count(*) from information_schema.statistics where table_schema = database() and table_name = 'fresh'"),
      "0");
}
