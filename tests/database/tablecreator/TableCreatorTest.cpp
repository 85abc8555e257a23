/*
 * Checks the MySQL table creator without a server, by the text it builds. Tests fill a TTableInfo
 * through AddColumn and AddIndex, hand it over with SetTableInfo and call BuildSql. They then
 * compare GetCreateSql, GetIndexSql and GetSqlText, or call the name formatting and checking
 * methods directly. The cases cover lookup by provider name, name cleaning and cutting, quoting of
 * names and defaults, refusal of types that could end the statement, and the default type taken
 * from TDBImportSettings.
 */
#include <gtest/gtest.h>

#include "database/UDBImportSettings.h"
#include "database/UDBObjectFactory.h"
#include "database/UMysqlTableCreator.h"
#include "platform/rtl/Regex.h"

namespace {

std::unique_ptr<TTableCreator> MysqlCreator() { return TDBObjectFactory::CreateTableCreator("mysql"); }

// Each attribute is written as a "name=value" line, with "-1" for a set flag. A default line is
// added only when the default is non-empty, and every column gets a NotNullFlags line.
void AddColumn(TTableInfo& info, const std::string& name, const std::string& type, const std::string& def = "",
               bool pk = false, bool autoInc = false, bool notNull = false) {
  info.ColumnNames.Add(name);
  info.ColumnTypes.Add(name + "=" + type);
  if (!def.empty()) info.DefaultValues.Add(name + "=" + def);
  info.PrimaryKeyFlags.Add(name + "=" + (pk ? "-1" : "0"));
  info.AutoIncrementFlags.Add(name + "=" + (autoInc ? "-1" : "0"));
  info.NotNullFlags.Add(name + "=" + (notNull ? "-1" : "0"));
}

void AddIndex(TTableInfo& info, const std::string& name, const std::string& columns, bool unique) {
  info.IndexColumns.Add(name + "=" + columns);
  info.IndexKinds.Add(name + "=" + (unique ? "UNIQUE" : "NON_UNIQUE"));
}

}  // namespace

// The factory finds the creator by provider name whatever its letter case, "MySQL" as well as
// "mysql".
TEST(TableCreator, MadeByNameWithMysqlTypesAndLimits) {
  EXPECT_EQ(TDBObjectFactory::CreateTableCreator("MySQL")->ClassName(), "TMysqlTableCreator");
  auto creator = MysqlCreator();
  EXPECT_EQ(creator->ClassName(), "TMysqlTableCreator");
  EXPECT_EQ(creator->GetFieldTypes().Count(), 32);
  EXPECT_EQ(creator->GetFieldTypes()[0], "bigint");
  EXPECT_EQ(creator->GetFieldTypes()[31], "year");
  EXPECT_EQ(creator->GetDefaultFieldType(), "varchar(255)");
  // Text() joins the entries with CRLF, including one after the last entry.
  EXPECT_EQ(creator->GetFieldTypeModes().Text(), "varchar(255)\r\ntext\r\n");
  EXPECT_GE(creator->GetLobFieldTypes().IndexOf("longtext"), 0);
  EXPECT_EQ(creator->GetMaxTableNameLength(), 64);
  EXPECT_TRUE(creator->SupportsAutoIncrement());
  EXPECT_TRUE(creator->SupportsIndexes());
}

// Each case gives the input, whether it is a field name, and the exact expected result. Table
// names are trimmed, lowercased, have separators and brackets turned into "_", and are cut to 64
// characters. Dotted field names are reduced as the expected values show, one case at a time.
TEST(TableCreator, NameRules) {
  auto c = MysqlCreator();
  // Seventy characters, past the 64 limit, show the table name being cut to exactly 64.
  const std::string seventy(70, 'x');
  struct {
    const char* text;
    bool field;
    std::string expected;
  } cases[] = {
      {" my-table.2023 (copy) ", false, "my_table_2023_copy"},
      {"\"Quoted\" [Name] #$'", false, "quoted_name_"},  // trimmed before the removals
      {"a|b/c,d;e:f+g\th", false, "a_b_c_d_e_f_g_h"},
      {"line<br>break", false, "line_break"},
      {"a<br/>b", false, "a<br_>b"},  // "/" goes first, in list order
      {"Größe（alt）", false, "größe_alt_"},
      {seventy.c_str(), false, std::string(64, 'x')},
      {"books.book.title", true, "book_title"},
      {"item-id.id", true, "item_id"},
      {"order.item.price", true, "order_item_price"},
      {"plain", true, "plain"},
  };
  // The field flag picks FormatFieldName or FormatTableName, and the input is printed on failure.
  for (const auto& k : cases)
    EXPECT_EQ(k.field ? c->FormatFieldName(k.text) : c->FormatTableName(k.text), k.expected) << k.text;
}

// Check methods only report: an empty string means the name passes, otherwise the message lists
// the offending characters between quotes.
TEST(TableCreator, NameChecks) {
  auto c = MysqlCreator();
  // 65 characters fail and 64 pass, so the limit includes 64.
  EXPECT_EQ(c->CheckTableName(std::string(65, 'a')), "Table Name length can not > 64.");
  EXPECT_EQ(c->CheckTableName(std::string(64, 'a')), "");
  // A blank or a tab is named in words: between quotes it could not be seen.
  EXPECT_EQ(c->CheckTableName("my table"), "Table Name can not contain a blank.");
  EXPECT_EQ(c->CheckTableName("my\ttable"), "Table Name can not contain a tab.");
  // The blank and the tab are named in words after the listed characters.
  EXPECT_EQ(c->CheckFieldName("a# b\tc"), "Field Name can not contain char \" #  \" or a blank or a tab.");
  EXPECT_EQ(c->CheckFieldName("a#b.c"), "Field Name can not contain char \" # .  \".");
  EXPECT_EQ(c->CheckIndexName("i(x)-y"), "Index Name can not contain char \" ( ) -  \".");
  // Quote characters and full-width parentheses are not reported.
  EXPECT_EQ(c->CheckFieldName("\"a\"（b）"), "");
}

// One table with a key, NOT NULL choices, several kinds of default and three indexes. Then a plain
// table goes through the same creator, showing that BuildSql starts over.
TEST(TableCreator, BuildsTableKeyIndexesAndDefaults) {
  auto c = MysqlCreator();
  TTableInfo info;
  info.Schema = "shop";
  info.TableName = "t1";
  AddColumn(info, "id", "int", "", true, true);
  AddColumn(info, "code", "varchar(20)", "", false, false, true);
  AddColumn(info, "name", "", "it's \\ ok");
  AddColumn(info, "amount", "decimal(18, 2)", "0", false, false, true);
  AddColumn(info, "created", "datetime", "yesterday");
  AddColumn(info, "stamp", "timestamp", "x");
  AddColumn(info, "flag", "bit", "1");
  AddIndex(info, "ix_code", "code", true);
  AddIndex(info, "ix_two", "code, name", false);
  AddIndex(info, "ix_key", "id,code", true);
  c->SetTableInfo(&info);
  c->BuildSql();

  // A primary key column gets "not null" and AUTO_INCREMENT, and the empty type becomes
  // varchar(255). Text defaults are quoted with the quote and backslash escaped. "yesterday" on
  // datetime became NOW() and "x" on timestamp became CURRENT_TIMESTAMP. The bit default stays
  // unquoted, and the key is a constraint named pk_ plus the table name.
  EXPECT_EQ(c->GetCreateSql(),
            "create table `shop`.`t1` (\r\n"
            "`id` int not null  AUTO_INCREMENT,\r\n"
            "`code` varchar(20) not null ,\r\n"
            "`name` varchar(255) DEFAULT 'it\\'s \\\\ ok' ,\r\n"
            "`amount` decimal(18, 2) DEFAULT '0'  not null ,\r\n"
            "`created` datetime DEFAULT NOW() ,\r\n"
            "`stamp` timestamp DEFAULT CURRENT_TIMESTAMP ,\r\n"
            "`flag` bit DEFAULT 1 ,\r\n"
            "CONSTRAINT `pk_t1` PRIMARY KEY(`id`)\r\n"
            ") default charset utf8mb4 COLLATE utf8mb4_general_ci");
  // NOT NULL as chosen, and key columns (the primary key, a one-column unique index) in any case.
  EXPECT_EQ(info.NotNullFlags.Text(), "code=-1\r\namount=-1\r\nid=-1\r\n");
  // Only two statements: the unique ix_key over id,code produces none.
  ASSERT_EQ(c->GetIndexSql().Count(), 2);
  EXPECT_EQ(c->GetIndexSql()[0], "create unique index `ix_code` on `shop`.`t1` (`code`)");
  EXPECT_EQ(c->GetIndexSql()[1], "create index `ix_two` on `shop`.`t1` (`code`,`name`)");
  // GetSqlText is the create statement followed by each index statement, every one ending in CRLF.
  EXPECT_EQ(c->GetSqlText(), c->GetCreateSql() + "\r\n" + c->GetIndexSql()[0] + "\r\n" + c->GetIndexSql()[1] + "\r\n");

  // Without a key the last column line ends without a comma.
  TTableInfo plain;
  plain.TableName = "t2";
  AddColumn(plain, "a", "int");
  c->SetTableInfo(&plain);
  c->BuildSql();
  EXPECT_EQ(c->GetCreateSql(),
            "create table `t2` (\r\n`a` int\r\n) default charset utf8mb4 COLLATE utf8mb4_general_ci");
  EXPECT_EQ(c->GetIndexSql().Count(), 0);
}

TEST(TableCreator, LongAndRepeatedColumnNamesKeepTheirDesign) {
  auto c = MysqlCreator();
  TTableInfo info;
  info.TableName = "t";
  // Both names run past 64 characters and agree in their first 64, so cutting alone would give one
  // name twice.
  const std::string longA = std::string(64, 'a') + "111111";
  const std::string longB = std::string(64, 'a') + "222222";
  AddColumn(info, longA, "int");
  AddColumn(info, longB, "date", "", true);
  AddIndex(info, "idx_a", "x", false);
  AddIndex(info, "idx_a", "y", false);
  c->SetTableInfo(&info);
  c->BuildSql();
  ASSERT_EQ(c->GetColumnNames().Count(), 2);
  // The first name is cut to 64. The second, which would collide, keeps 62 characters plus "_2",
  // again 64 in all.
  EXPECT_EQ(c->GetColumnNames()[0], std::string(64, 'a'));
  EXPECT_EQ(c->GetColumnNames()[1], std::string(62, 'a') + "_2");
  // The cut names keep the types and key of the columns they came from.
  EXPECT_NE(c->GetCreateSql().find("`" + std::string(64, 'a') + "` int,"), std::string::npos) << c->GetCreateSql();
  EXPECT_NE(c->GetCreateSql().find("`" + std::string(62, 'a') + "_2` date not null "), std::string::npos);
  EXPECT_NE(c->GetCreateSql().find("PRIMARY KEY(`" + std::string(62, 'a') + "_2`)"), std::string::npos);
  // A repeated index name gets a number in place of its last characters.
  ASSERT_EQ(c->GetIndexSql().Count(), 2);
  EXPECT_EQ(c->GetIndexSql()[0], "create index `idx_a` on `t` (`x`)");
  // The repeated name becomes "id_" and a number; the pattern allows one or two digits.
  EXPECT_TRUE(TRegex("^create index `id_[0-9]{1,2}` on `t` \\(`y`\\)$").IsMatch(c->GetIndexSql()[1]))
      << c->GetIndexSql()[1];
}

TEST(TableCreator, OutsideTextCanNotChangeTheStatement) {
  auto c = MysqlCreator();
  TTableInfo info;
  info.Schema = "s`x";
  info.TableName = "t`; drop table v; --";
  AddColumn(info, "a`b", "varchar(10)", "x'); drop table v; -- \\");
  AddColumn(info, "f", "boolean", "1; drop table v");
  AddColumn(info, "e", "enum('a;b','c''d')", "a;b");
  AddIndex(info, "ix`; drop table v; --", "a`b", false);
  c->SetTableInfo(&info);
  c->BuildSql();
  // Backticks in schema, table and column names are doubled, and a quote and a backslash in a
  // default are escaped. The boolean default that is not a plain number is quoted, and the enum
  // type keeps its own quoting.
  EXPECT_EQ(c->GetCreateSql(),
            "create table `s``x`.`t``; drop table v; --` (\r\n"
            "`a``b` varchar(10) DEFAULT 'x\\'); drop table v; -- \\\\' ,\r\n"
            "`f` boolean DEFAULT '1; drop table v' ,\r\n"
            "`e` enum('a;b','c''d') DEFAULT 'a;b' \r\n"
            ") default charset utf8mb4 COLLATE utf8mb4_general_ci");
  // The index name loses its blanks, as on the server, and its backtick is doubled.
  EXPECT_EQ(c->GetIndexSql()[0], "create index `ix``;droptablev;--` on `s``x`.`t``; drop table v; --` (`a``b`)");

  struct {
    const char* type;
    bool ok;
  } types[] = {{"int", true},
               {"decimal(18, 2)", true},
               {"int(11) unsigned zerofill", true},
               {"enum('x','y''z')", true},
               {"varchar(20) character set latin1", true},
               {"int); drop table v; --", false},
               {"int -- x", false},
               {"varchar(10)(3)", false},
               {"enum('a)", false},
               {"int /* */", false},
               {"`int`", false}};
  // An empty result from CheckFieldType means accepted. Sizes, modifiers, enum lists with doubled
  // quotes and a character set pass. A stray closing parenthesis, a comment, a second size, an
  // unclosed quote and backticks are refused.
  for (const auto& k : types) EXPECT_EQ(c->CheckFieldType(k.type).empty(), k.ok) << k.type;

  TTableInfo bad;
  bad.TableName = "t";
  AddColumn(bad, "a", "int); drop table v; --");
  c->SetTableInfo(&bad);
  // BuildSql throws EArgumentError naming the type and the field instead of returning a statement;
  // FAIL marks the test if it returns.
  try {
    c->BuildSql();
    FAIL() << "a statement was built from a hostile type";
  } catch (const EArgumentError& e) {
    EXPECT_EQ(e.Message(), "Invalid Data Type \"int); drop table v; --\" of Field \"a\"");
  }
}

TEST(TableCreator, DefaultFieldTypeFromConfig) {
  // The setting is changed only while the creator is made and restored at once, yet the creator
  // still answers "text". So the value is taken when the creator is built.
  const std::string saved = TDBImportSettings::DefaultFieldType;
  TDBImportSettings::DefaultFieldType = "text";
  auto c = MysqlCreator();
  TDBImportSettings::DefaultFieldType = saved;
  EXPECT_EQ(c->GetDefaultFieldType(), "text");
  // The list of modes stays fixed and does not follow the setting.
  EXPECT_EQ(c->GetFieldTypeModes().Text(), "varchar(255)\r\ntext\r\n");
  TTableInfo info;
  info.TableName = "t";
  AddColumn(info, "a", "");
  c->SetTableInfo(&info);
  c->BuildSql();
  // An empty column type falls back to the configured default.
  EXPECT_NE(c->GetCreateSql().find("`a` text"), std::string::npos);
}
