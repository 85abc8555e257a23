/*
 * Checks the MySQL dictionary against a live sandbox schema, and skips each test when no test
 * server is configured. The fixture builds a schema whose name and column names carry spaces and
 * backticks. Each test then reads names, types, defaults and indexes back through TDBDictionary.
 * Table info from the MySQL override is compared with the base class's catalogue path, so both
 * must agree.
 */
#include <gtest/gtest.h>

#include "database/UMysqlDBDictionary.h"
#include "tests/database/dblayer/DbLayerTestSupport.h"

namespace {

// The space and the backtick make every quoting path run; in SQL the backtick is doubled, as in
// `kx dict``s`.
const char* const kSchema = "kx dict`s";

class DictionaryTest : public ::testing::Test {
protected:
  void SetUp() override {
    auto s = kxtest::TestMysql();
    if (!s) GTEST_SKIP() << "KESTRIX_TEST_MYSQL_* not set: no test server";
    FFactory = std::make_unique<TDBObjectFactory>("Mysql");
    kxtest::PointAtSandbox(*FFactory->GetConnection(), *s);
    TUniConnection& c = *FFactory->GetConnection();
    c.Open();
    // The schema is dropped and made anew, then made current so the unqualified table names below
    // land in it.
    kxtest::FreshSchema(c, kSchema);
    c.ExecSQL("use `kx dict``s`");
    // The table mixes a quoted default, a null default, a function default, a primary key, two
    // unique keys (one of two columns) and a plain key.
    c.ExecSQL(
        "create table `order items` (id int not null auto_increment, code varchar(50) not null,"
        " `a b` int, `c``d` int, price decimal(10,2) default 1.50, kind enum('x','yy') default 'yy',"
        " note varchar(20) default 'it''s', nothing varchar(5) default null,"
        " created timestamp not null default current_timestamp, primary key (id),"
        " unique key uq_code (code), unique key uq_pair (`a b`, `c``d`), key ix_price (price))");
    c.ExecSQL("create table plain (x int)");
    // The view lets the table list and the view list be told apart.
    c.ExecSQL("create view v_items as select code from `order items`");
    FDict = FFactory->GetDBDictionary();
  }
  // FFactory is null when SetUp skipped before creating it, and then there is no schema to drop.
  void TearDown() override {
    if (FFactory) FFactory->GetConnection()->ExecSQL("drop database `kx dict``s`");
  }

  std::unique_ptr<TDBObjectFactory> FFactory;
  TDBDictionary* FDict = nullptr;
};

}  // namespace

TEST_F(DictionaryTest, SchemasTablesAndViews) {
  auto schemas = FDict->GetSchemaNames();
  EXPECT_GE(schemas->IndexOf(kSchema), 0);
  EXPECT_EQ(FDict->GetTableNames(kSchema)->ToVector(), (std::vector<std::string>{"order items", "plain"}));
  EXPECT_EQ(FDict->GetViewNames(kSchema)->ToVector(), std::vector<std::string>{"v_items"});
  // A name holding quotes must not be read as SQL: it matches no schema, so the list comes back
  // empty.
  EXPECT_TRUE(FDict->GetTableNames("x' or '1'='1")->IsEmpty());
  EXPECT_TRUE(FDict->IsServerDatabase());
  // Both parts are quoted, and the backtick inside the schema name is doubled.
  EXPECT_EQ(FDict->GetFullTableName(kSchema, "order items"), "`kx dict``s`.`order items`");
  // An empty schema leaves the table name unqualified.
  EXPECT_EQ(FDict->GetSelectAllSql("", "plain"), "select * from `plain`");
  EXPECT_EQ(FDict->GetDropTableSql(kSchema, "plain"), "drop table `kx dict``s`.`plain`");
}

TEST_F(DictionaryTest, ColumnsIndexesAndDefaults) {
  auto types = FDict->GetDBFieldTypes(kSchema, "order items");
  // The raw server types keep widths and enum members, one name=type pair per CRLF line.
  // TTableInfo below instead gives int with no width and enum(2), the member count.
  EXPECT_EQ(types->Text(),
            "id=int(11)\r\ncode=varchar(50)\r\na b=int(11)\r\nc`d=int(11)\r\nprice=decimal(10,2)\r\n"
            "kind=enum('x','yy')\r\nnote=varchar(20)\r\nnothing=varchar(5)\r\ncreated=timestamp\r\n");

  auto info = FDict->GetTableInfo(kSchema, "order items");
  EXPECT_EQ(info->Schema, kSchema);
  EXPECT_EQ(info->ColumnNames.ToVector(),
            (std::vector<std::string>{"id", "code", "a b", "c`d", "price", "kind", "note", "nothing", "created"}));
  EXPECT_EQ(info->ColumnTypes.Values("code"), "varchar(50)");
  EXPECT_EQ(info->ColumnTypes.Values("price"), "decimal(10,2)");
  EXPECT_EQ(info->ColumnTypes.Values("id"), "int");
  EXPECT_EQ(info->ColumnTypes.Values("kind"), "enum(2)");
  // Flags are stored as text: -1 for true and 0 for false.
  EXPECT_EQ(info->NotNullFlags.Values("code"), "-1");
  EXPECT_EQ(info->NotNullFlags.Values("a b"), "0");
  EXPECT_EQ(info->AutoIncrementFlags.Values("id"), "-1");
  EXPECT_EQ(info->AutoIncrementFlags.Values("code"), "0");
  EXPECT_EQ(info->PrimaryKeyFlags.Text(), "id=-1\r\n");
  EXPECT_TRUE(TTableInfo::FlagOf(info->PrimaryKeyFlags, "id"));
  EXPECT_FALSE(TTableInfo::FlagOf(info->PrimaryKeyFlags, "code"));
  // Defaults come back unquoted, so 'it''s' becomes it's. A null default and no default both read
  // as empty.
  EXPECT_EQ(info->DefaultValues.Values("price"), "1.50");
  EXPECT_EQ(info->DefaultValues.Values("kind"), "yy");
  EXPECT_EQ(info->DefaultValues.Values("note"), "it's");
  EXPECT_EQ(info->DefaultValues.Values("nothing"), "");
  EXPECT_EQ(info->DefaultValues.Values("code"), "");
  EXPECT_EQ(info->DefaultValues.Values("created"), "current_timestamp()");
  // Index columns are joined by commas in key order, and the primary key is not listed among the
  // indexes.
  EXPECT_EQ(info->IndexColumns.Values("uq_code"), "code");
  EXPECT_EQ(info->IndexColumns.Values("uq_pair"), "a b,c`d");
  EXPECT_EQ(info->IndexColumns.Values("ix_price"), "price");
  EXPECT_EQ(info->IndexKinds.Values("uq_code"), "UNIQUE");
  EXPECT_EQ(info->IndexKinds.Values("uq_pair"), "UNIQUE");
  EXPECT_EQ(info->IndexKinds.Values("ix_price"), "NON_UNIQUE");
  EXPECT_EQ(info->IndexKinds.IndexOfName("PRIMARY"), -1);

  // Only id and code count, because the two-column key uq_pair makes neither of its columns unique
  // on its own.
  auto unique = FDict->GetUniqueColumns(kSchema, "order items");
  EXPECT_EQ(unique->ToVector(), (std::vector<std::string>{"id", "code"}));

  // The catalogue data sets of the base class give the same picture.
  auto viaCatalogue = FDict->TDBDictionary::GetTableInfo(kSchema, "order items");
  // The qualified call above skips the MySQL override, so these lines compare the base class's
  // catalogue reading with the override's.
  EXPECT_EQ(viaCatalogue->ColumnNames.ToVector(), info->ColumnNames.ToVector());
  EXPECT_EQ(viaCatalogue->IndexColumns.Values("uq_pair"), "a b,c`d");
  EXPECT_EQ(viaCatalogue->NotNullFlags.Values("code"), "-1");

  // A missing table gives empty info rather than an exception.
  EXPECT_TRUE(FDict->GetTableInfo(kSchema, "nothing")->ColumnNames.IsEmpty());
}
