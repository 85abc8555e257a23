/*
 * Checks the SQL dialect helper of each database family, each created by name through
 * TClassRegistry. The tests cover the quoting of names, the escaping of literals, per-family
 * settings such as transactions, commit counts, row limits and LOB type names, and upsert
 * templates compared byte for byte. They also cover record-count rules, column type changes and
 * the bulk-load choice. TFakeConnection answers the few connection calls that the DB2 and Oracle
 * checks make.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "database/UDBHelper.h"
#include "database/UDBType.h"
#include "database/dialects/UDBFDBHelper.h"
#include "platform/rtl/ClassRegistry.h"

namespace {

// The class name is built from the type and the "DBHelper" suffix. An object that is no TDBHelper
// is deleted by the unique_ptr, and nullptr is returned, which also happens when Create yields
// nothing. Otherwise release hands ownership from the TObject pointer to the returned one.
std::unique_ptr<TDBHelper> Helper(const std::string& type) {
  std::unique_ptr<TObject> object(TClassRegistry::Create(GetDBClassName(type, "DBHelper")));
  auto* helper = dynamic_cast<TDBHelper*>(object.get());
  if (!helper) return nullptr;
  object.release();
  return std::unique_ptr<TDBHelper>(helper);
}

// GetSpecificOption returns Direct for "Direct" and empty text for any other name. QueryFirstValue
// checks that it is asked the DB2 version query and returns Version, or throws when Fail is set.
struct TFakeConnection : IDBConnection {
  std::string Direct, Version;
  bool Fail = false;
  std::string GetProviderName() const override { return "X"; }
  std::string GetUsername() const override { return ""; }
  std::string GetServer() const override { return ""; }
  int GetPort() const override { return 0; }
  std::string GetDatabase() const override { return ""; }
  std::string GetSpecificOption(const std::string& name) const override { return name == "Direct" ? Direct : ""; }
  void Open() override {}
  void Close() override {}
  std::string QueryFirstValue(const std::string& sql) override {
    if (Fail) throw Exception("no such table");
    EXPECT_EQ(sql, "select VERSIONNUMBER from sysibm.sysversions");
    return Version;
  }
};

// The eight family names. The registry test below expects each one to map to class
// "T<type>DBHelper".
const char* const kTypes[] = {"Mysql", "MsSql", "Oracle", "Postgres", "Sqlite", "DB2", "Access", "DBF"};

}  // namespace

TEST(DBHelper, EveryFamilyIsRegisteredByName) {
  for (const char* type : kTypes) {
    auto helper = Helper(type);
    ASSERT_NE(helper, nullptr) << type;
    EXPECT_EQ(helper->ClassName(), std::string("T") + type + "DBHelper");
  }
}

// One row of expected answers per family, where all three reserved flags share one expected value.
// MySQL escapes a quote with a backslash and every other family doubles it. Only MsSql wraps
// parameters in convert(type,:name).
TEST(DBHelper, DialectTable) {
  struct Row {
    const char* type;
    const char* quoted;  // QuoteName("ab")
    bool transaction;
    int commit;
    const char* keyword;
    bool strToDate;
    const char* dateFunction;  // for ftDateTime
    const char* check;
    const char* limit;  // "select * from t" limited to 10
    const char* blob;
    const char* clob;
    bool reserved;
  };
  // Oracle alone has a current-time keyword and the reserved flags. Postgres alone reports no
  // transaction, and MySQL commits every 50 rows where the others use 1000. DBF returns the query
  // without a limit.
  const Row rows[] = {
      {"Mysql", "`ab`", true, 50, "", true, "str_to_date", "select now()", "select * from t limit 10", "BLOB", "TEXT",
       false},
      {"MsSql", "[ab]", true, 1000, "", false, "", "select getdate()", "select top 10 * from t",
       "IMAGE, VARBINARY(MAX)", "[N]TEXT, [N]VARCHAR(MAX)", false},
      {"Oracle", "\"ab\"", true, 1000, "sysdate", true, "to_date", "select sysdate from dual",
       "select * from t where ROWNUM <= 10", "BLOB", "CLOB", true},
      {"Postgres", "\"ab\"", false, 1000, "", true, "to_timestamp", "select now()", "select * from t limit 10", "BYTEA",
       "TEXT", false},
      {"Sqlite", "[ab]", true, 1000, "", false, "", "", "select * from t limit 10", "BLOB", "CLOB", false},
      {"DB2", "\"ab\"", true, 1000, "", true, "TIMESTAMP_FORMAT", "select current time from (values 1) as test",
       "select * from t fetch first 10 rows only", "BLOB", "CLOB", false},
      {"Access", "[ab]", true, 1000, "", false, "", "", "select top 10 * from t", "OLE Object", "Memo", false},
      {"DBF", "[ab]", true, 1000, "", false, "", "", "select * from t", "General", "Memo", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.type);
    auto h = Helper(r.type);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->QuoteName("ab"), r.quoted);
    EXPECT_EQ(h->UseTransaction(), r.transaction);
    EXPECT_EQ(h->GetCommitCount(), r.commit);
    EXPECT_EQ(h->GetCurrentTimeKeyword(), r.keyword);
    EXPECT_EQ(h->HasStringToDateFunction(), r.strToDate);
    EXPECT_EQ(h->GetStringToDateFunction(ftDateTime), r.dateFunction);
    EXPECT_EQ(h->GetCheckConnectionSql(), r.check);
    EXPECT_EQ(h->GetLimitSql("select * from t", 10), r.limit);
    EXPECT_EQ(h->GetBlobTypeName(), r.blob);
    EXPECT_EQ(h->GetClobTypeName(), r.clob);
    EXPECT_EQ(h->ReservedFlag1(), r.reserved);
    EXPECT_EQ(h->ReservedFlag2(), r.reserved);
    EXPECT_EQ(h->ReservedFlag3(), r.reserved);
    EXPECT_EQ(h->EscapeString("O'Brien"), std::string(r.type) == "Mysql" ? "O\\'Brien" : "O''Brien");
    EXPECT_EQ(h->GetParamSql("p_a_0", "nvarchar(10)"),
              std::string(r.type) == "MsSql" ? "convert(nvarchar(10),:p_a_0)" : ":p_a_0");
    EXPECT_EQ(h->GetLobParamSql("p_a_0", "image"), std::string(r.type) == "MsSql" ? "convert(image,:p_a_0)" : ":p_a_0");
  }
}

TEST(DBHelper, QuotingEnclosesEveryNameAndDoublesTheClosingCharacter) {
  // A name that looks quoted is a name of its own: the table `canary` is not
  // the table canary.
  struct Row {
    const char* type;
    const char* name;
    const char* quoted;
  };
  // MySQL doubles every backtick inside a name and then encloses it, so an empty name gives two
  // backticks. MsSql doubles only "]". SQLite uses brackets unless the name holds "]", and then
  // uses double quotes with inner quotes doubled.
  const Row rows[] = {
      {"Mysql", "a`b", "`a``b`"},
      {"Mysql", "`canary`", "```canary```"},
      {"Mysql", "`a``b`", "```a````b```"},
      {"Mysql", "`ab", "```ab`"},
      {"Mysql", "", "``"},
      {"MsSql", "[x]", "[[x]]]"},
      {"MsSql", "x]y", "[x]]y]"},
      {"Sqlite", "a[b", "[a[b]"},
      // SQLite's brackets cannot hold "]": such a name goes in double quotes.
      {"Sqlite", "x]y", "\"x]y\""},
      {"Sqlite", "[a\"]", "\"[a\"\"]\""},
      {"Oracle", "say \"hi\"", "\"say \"\"hi\"\"\""},
      {"Postgres", "\"t\"", "\"\"\"t\"\"\""},
      {"DB2", "a\"", "\"a\"\"\""},
  };
  for (const Row& r : rows) {
    auto h = Helper(r.type);
    EXPECT_EQ(h->QuoteName(r.name), r.quoted) << r.type << " " << r.name;
    // For each name, QuoteCatalogName must give the same text as QuoteName.
    EXPECT_EQ(h->QuoteCatalogName(r.name), r.quoted) << r.type << " " << r.name;
  }
  // The schema and the table are quoted one by one and joined by a dot.
  EXPECT_EQ(Helper("Mysql")->GetFullTableName("s", "`canary`"), "`s`.```canary```");
}

// Names read from the catalogue are names, even when they look quoted: a table
// named `t` must never be taken for the table t.
TEST(DBHelper, CatalogueNamesAreAlwaysEnclosed) {
  struct Row {
    const char* type;
    const char* schema;
    const char* table;
    const char* full;
  };
  // Blanks and non-ASCII bytes are kept in catalogue names, and an empty schema leaves the bare
  // quoted table.
  const Row rows[] = {
      {"Mysql", "", "`t`", "```t```"},
      {"Mysql", "s", "a`b", "`s`.`a``b`"},
      {"Mysql", "my `shop`", " Tabelle \xC3\xA4", "`my ``shop```.` Tabelle \xC3\xA4`"},  // blanks kept
      {"MsSql", "[s]", "t", "[[s]]].[t]"},
      {"Postgres", "", "\"t\"", "\"\"\"t\"\"\""},
  };
  for (const Row& r : rows)
    EXPECT_EQ(Helper(r.type)->GetCatalogTableName(r.schema, r.table), r.full) << r.type << " " << r.table;
  // The base helper has no quote character, so it returns a catalogue name unchanged.
  TDBHelper base;  // a family without quotes
  EXPECT_EQ(base.QuoteCatalogName("x y"), "x y");
}

TEST(DBHelper, BaseOperations) {
  // The base helper doubles quotes and leaves names as they are. It throws from
  // HasStringToDateFunction, and GetUpsertSql throws "Abstract Error".
  TDBHelper base;
  EXPECT_EQ(base.EscapeString("it's"), "it''s");
  EXPECT_EQ(base.QuoteName("x"), "x");
  EXPECT_THROW(base.HasStringToDateFunction(), Exception);
  try {
    base.GetUpsertSql("", "t", "a", {"a"}, {":p"});
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Abstract Error");
  }
  auto mysql = Helper("Mysql");
  // Blanks around the schema and the table are trimmed, and a schema of blanks alone is dropped.
  EXPECT_EQ(mysql->GetFullTableName("  ", " t "), "`t`");
  EXPECT_EQ(mysql->GetFullTableName("s", " t "), "`s`.`t`");
  EXPECT_EQ(mysql->QuoteNameList({}), "");
  EXPECT_EQ(mysql->QuoteNameList({"a"}), "`a`");
  EXPECT_EQ(mysql->QuoteNameList({"a", "b c"}), "`a`,`b c`");
  // MySQL puts a backslash before both a backslash and a quote, so a\'b becomes a\\\'b.
  EXPECT_EQ(mysql->EscapeString("a\\'b"), "a\\\\\\'b");
  // The seven-byte string keeps its NUL, and CR, LF, NUL and 0x1A become \r, \n, \0 and \Z.
  EXPECT_EQ(mysql->EscapeString(std::string("a\r\nb\0c\x1A", 7)), "a\\r\\nb\\0c\\Z");
  // Access and DBF have no upsert statement and fall back to the base throw.
  for (const char* type : {"Access", "DBF"}) {
    try {
      Helper(type)->GetUpsertSql("", "t", "a", {"a"}, {":p"});
      FAIL() << type;
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Abstract Error");
    }
  }
}

// The arguments are schema, table, key column, columns and values, with values matched to columns
// by position. The MySQL, Oracle, Postgres and SQLite templates leave the key out of the update
// list, so a key of "city" updates id and name. The MsSql and DB2 templates set every column, the
// key included.
TEST(DBHelper, UpsertTemplatesByteForByte) {
  const std::vector<std::string> cols = {"id", "name", "city"};
  const std::vector<std::string> vals = {":p_id_0", ":p_name_0", ":p_city_0"};
  struct Row {
    const char* type;
    const char* key;
    const char* sql;
  };
  const Row rows[] = {
      {"Mysql", "id",
       "INSERT INTO `s`.`t` (`id`,`name`,`city`)\r\nVALUES (:p_id_0,:p_name_0,:p_city_0)\r\n"
       "ON DUPLICATE KEY UPDATE `name`=:p_name_0,`city`=:p_city_0"},
      {"Mysql", "city",
       "INSERT INTO `s`.`t` (`id`,`name`,`city`)\r\nVALUES (:p_id_0,:p_name_0,:p_city_0)\r\n"
       "ON DUPLICATE KEY UPDATE `id`=:p_id_0,`name`=:p_name_0"},
      {"MsSql", "id",
       "if not exists (select 1 from [s].[t] where [id]=:p_id_0)\r\n"
       "\tinsert into [s].[t] ([id],[name],[city]) values (:p_id_0,:p_name_0,:p_city_0)\r\n"
       "else\r\n"
       "\tupdate [s].[t] set [id]=:p_id_0,[name]=:p_name_0,[city]=:p_city_0 where [id]=:p_id_0"},
      {"Oracle", "id",
       "MERGE INTO \"s\".\"t\" USING dual ON (\"id\"=:p_id_0)\r\n"
       "WHEN MATCHED THEN UPDATE SET \"name\"=:p_name_0,\"city\"=:p_city_0\r\n"
       "WHEN NOT MATCHED THEN INSERT (\"id\",\"name\",\"city\")\r\n"
       "VALUES (:p_id_0,:p_name_0,:p_city_0)"},
      {"Postgres", "id",
       "WITH upsert AS (UPDATE \"s\".\"t\" SET \"name\"=:p_name_0,\"city\"=:p_city_0 WHERE "
       "\"id\"=:p_id_0 RETURNING *)\r\n"
       "INSERT INTO \"s\".\"t\" (\"id\",\"name\",\"city\") SELECT :p_id_0,:p_name_0,:p_city_0 "
       "WHERE NOT EXISTS (SELECT * FROM upsert)"},
      {"Sqlite", "id",
       "INSERT INTO [s].[t] ([id],[name],[city])\r\nVALUES (:p_id_0,:p_name_0,:p_city_0)\r\n"
       "ON CONFLICT([id]) DO UPDATE SET [name]=excluded.[name],[city]=excluded.[city]"},
      {"Sqlite", "city",
       "INSERT INTO [s].[t] ([id],[name],[city])\r\nVALUES (:p_id_0,:p_name_0,:p_city_0)\r\n"
       "ON CONFLICT([city]) DO UPDATE SET [id]=excluded.[id],[name]=excluded.[name]"},
      {"DB2", "id",
       "MERGE INTO \"s\".\"t\" AS tab\r\nUSING (VALUES\r\n\t(:p_id_0,:p_name_0,:p_city_0)\r\n"
       ") AS merge (\"id\",\"name\",\"city\")\r\nON tab.\"id\" = merge.\"id\"\r\n"
       "WHEN MATCHED THEN\r\n"
       "\tUPDATE SET tab.\"id\"=merge.\"id\",tab.\"name\"=merge.\"name\",tab.\"city\"=merge.\"city\"\r\n"
       "WHEN NOT MATCHED THEN\r\n\tINSERT (\"id\",\"name\",\"city\")\r\n"
       "\tVALUES (merge.\"id\",merge.\"name\",merge.\"city\")"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.type) + " key " + r.key);
    EXPECT_EQ(Helper(r.type)->GetUpsertSql("s", "t", r.key, cols, vals), r.sql);
  }
  // A key that names none of the columns is refused instead of writing a
  // statement that matches on nothing.
  EXPECT_THROW(Helper("Mysql")->GetUpsertSql("", "t", "zip", cols, vals), EArgumentError);
  // One value for three columns is refused in the same way.
  EXPECT_THROW(Helper("Mysql")->GetUpsertSql("", "t", "id", cols, {":a"}), EArgumentError);
  EXPECT_THROW(Helper("Sqlite")->GetUpsertSql("", "t", "zip", cols, vals), EArgumentError);
  // A statement of the key alone has nothing to update: it inserts a missing
  // row and leaves a found one as it is, in a form its shell runs.
  const Row keyAlone[] = {
      {"Sqlite", "id", "INSERT INTO [t] ([id])\r\nVALUES (:p_id_0)\r\nON CONFLICT([id]) DO NOTHING"},
      {"Mysql", "id", "INSERT INTO `t` (`id`)\r\nVALUES (:p_id_0)\r\nON DUPLICATE KEY UPDATE `id`=`id`"},
      {"Postgres", "id",
       "WITH upsert AS (SELECT * FROM \"t\" WHERE \"id\"=:p_id_0)\r\n"
       "INSERT INTO \"t\" (\"id\") SELECT :p_id_0 WHERE NOT EXISTS (SELECT * FROM upsert)"},
      {"Oracle", "id",
       "MERGE INTO \"t\" USING dual ON (\"id\"=:p_id_0)\r\nWHEN NOT MATCHED THEN INSERT (\"id\")\r\n"
       "VALUES (:p_id_0)"},
  };
  // With the key as the only column, each family gets a form that inserts a missing row and
  // changes nothing in a found one.
  for (const Row& r : keyAlone) {
    SCOPED_TRACE(std::string(r.type) + " key alone");
    EXPECT_EQ(Helper(r.type)->GetUpsertSql("", "t", r.key, {"id"}, {":p_id_0"}), r.sql);
  }
}

TEST(DBHelper, FamilyRules) {
  // MySQL gives no record count for a query that selects from a subquery, and gives one for a
  // plain table.
  auto mysql = Helper("Mysql");
  EXPECT_FALSE(mysql->CanGetRecordCount(nullptr, "select * from (SELECT 1) a"));
  EXPECT_TRUE(mysql->CanGetRecordCount(nullptr, "select * from t"));
  auto oracle = Helper("Oracle");
  // Oracle gives no count for PIVOT or UNPIVOT, whatever their case.
  EXPECT_FALSE(oracle->CanGetRecordCount(nullptr, "select * from t PIVOT (x)"));
  EXPECT_FALSE(oracle->CanGetRecordCount(nullptr, "select * from t unpivot (x)"));
  EXPECT_TRUE(oracle->CanGetRecordCount(nullptr, "select * from t"));
  // Date and time use to_date, a timestamp uses to_timestamp, one with an offset uses
  // to_timestamp_tz, and a string has no function.
  EXPECT_EQ(oracle->GetStringToDateFunction(ftDate), "to_date");
  EXPECT_EQ(oracle->GetStringToDateFunction(ftTime), "to_date");
  EXPECT_EQ(oracle->GetStringToDateFunction(ftTimeStamp), "to_timestamp");
  EXPECT_EQ(oracle->GetStringToDateFunction(ftTimeStampOffset), "to_timestamp_tz");
  EXPECT_EQ(oracle->GetStringToDateFunction(ftString), "");
  // An empty or DEFAULT format keeps the quoted column. Any other format wraps it in to_char with
  // the quotes of the format doubled and aliases it back to the column name.
  EXPECT_EQ(oracle->GetDateColumnSql("d", ""), "\"d\"");
  EXPECT_EQ(oracle->GetDateColumnSql("d", "DEFAULT"), "\"d\"");
  EXPECT_EQ(oracle->GetDateColumnSql("d", "YYYY"), "to_char(\"d\",'YYYY') \"d\"");
  EXPECT_EQ(oracle->GetDateColumnSql("d", "YY'YY"), "to_char(\"d\",'YY''YY') \"d\"");
  EXPECT_EQ(oracle->GetNumberColumnSql("n", ""), "\"n\"");
  EXPECT_EQ(oracle->GetNumberColumnSql("n", "999.99"), "ltrim(to_char(\"n\",'999.99')) \"n\"");
  // MySQL ignores the date format and returns the quoted name.
  EXPECT_EQ(mysql->GetDateColumnSql("d", "x"), "`d`");
  // A query with its own where clause is wrapped before the row limit.
  EXPECT_EQ(oracle->GetLimitSql("select * from t where a=1 or b=2", 5),
            "select * from (select * from t where a=1 or b=2) where ROWNUM <= 5");
  // The top rule searches the lower-case word as written.
  EXPECT_EQ(Helper("MsSql")->GetLimitSql("SELECT * FROM t", 3), "select top 3");

  // The bulk loader is used only when the Oracle home holds it and the
  // connection does not switch it off.
  TFakeConnection c;
  // With no Oracle home set, the Oracle helper decides against direct load. MySQL answers false
  // here too.
  unsetenv("ORACLE_HOME");
  EXPECT_FALSE(oracle->UseDirectLoad(&c));
  EXPECT_FALSE(mysql->UseDirectLoad(&c));
}

// The lower version number disables record counts and the higher one allows them. A failing
// version query also allows them.
TEST(DBHelper, DB2RecordCountByVersion) {
  auto db2 = Helper("DB2");
  TFakeConnection c;
  c.Version = "6010000";
  EXPECT_FALSE(db2->CanGetRecordCount(&c, "select 1"));
  c.Version = "11010000";
  EXPECT_TRUE(db2->CanGetRecordCount(&c, "select 1"));
  c.Fail = true;
  EXPECT_TRUE(db2->CanGetRecordCount(&c, "select 1"));
}

TEST(DBHelper, AdjustFieldTypes) {
  auto mysql = Helper("Mysql");
  // The same varchar(15000) becomes text in this list but stays in the next one, so the change
  // depends on the other columns and not on one length alone. varchar(200) and int stay, and the
  // type test ignores case.
  TColumnTypeList over = {{"a", "varchar(15000)"}, {"b", "VARCHAR(6000)"}, {"c", "varchar(200)"}, {"d", "int"}};
  mysql->AdjustFieldTypes(over);
  EXPECT_EQ(over[0].second, "text");
  EXPECT_EQ(over[1].second, "text");
  EXPECT_EQ(over[2].second, "varchar(200)");
  EXPECT_EQ(over[3].second, "int");
  TColumnTypeList at = {{"a", "varchar(15000)"}, {"b", "varchar(5000)"}};
  mysql->AdjustFieldTypes(at);
  EXPECT_EQ(at[0].second, "varchar(15000)");
  // A varchar with no length cannot be read and throws EConvertError.
  TColumnTypeList bad = {{"a", "varchar"}};
  EXPECT_THROW(mysql->AdjustFieldTypes(bad), EConvertError);

  auto dbf = Helper("DBF");
  TColumnTypeList types = {{"a", "varchar(255)"}, {"b", "varchar(40)"}, {"c", "datetime"},
                           {"d", "integer"},      {"e", "double"},      {"f", "bigint"}};
  TColumnTypeList same = types;
  dbf->AdjustFieldTypes(types);  // no target: Visual FoxPro, nothing changes
  EXPECT_EQ(types, same);
  // The format source is static, so it is set back to nullptr after use to keep other tests from
  // seeing it. With no source, or with dfAuto, the types stay as they were.
  TDBFDBHelper::SetFormatSource([] { return std::string("dfAuto"); });
  dbf->AdjustFieldTypes(types);
  EXPECT_EQ(types, same);
  TDBFDBHelper::SetFormatSource([] { return std::string("dfdBaseIII"); });
  dbf->AdjustFieldTypes(types);
  TDBFDBHelper::SetFormatSource(nullptr);
  // For dfdBaseIII: varchar(255) becomes char(254), a shorter varchar keeps its length as char,
  // datetime becomes date, integer and double become numeric, and bigint stays.
  TColumnTypeList expected = {{"a", "char(254)"}, {"b", "char(40)"}, {"c", "date"},
                              {"d", "numeric"},   {"e", "numeric"},  {"f", "bigint"}};
  EXPECT_EQ(types, expected);
}

// A NUL byte never stands raw in a literal: each family joins it in with its
// own function, or, where its text cannot hold one, writes "?". SQLite joins
// a CR in too (its shell drops a CR at the end of a line it reads).
TEST(DBHelper, LiteralsJoinInWhatTheirTextCannotHoldRaw) {
  // Built with an explicit length so that the NUL inside survives.
  const std::string text("it's\0\r\n", 7);
  // MySQL escapes with backslashes. SQLite joins char(0) and char(13) in with || and keeps the LF.
  // Oracle and DB2 join chr(0), and MsSql joins nchar(0) before reopening an N'' literal.
  // Postgres, Access and DBF write "?" and report that their text holds no NUL.
  const struct {
    const char* type;
    const char* escaped;
    bool holdsNul;
  } rows[] = {
      {"Mysql", "it\\'s\\0\\r\\n", true},     {"Sqlite", "it''s'||char(0)||''||char(13)||'\n", true},
      {"Postgres", "it''s?\r\n", false},      {"Oracle", "it''s'||chr(0)||'\r\n", true},
      {"DB2", "it''s'||chr(0)||'\r\n", true}, {"MsSql", "it''s'+nchar(0)+N'\r\n", true},
      {"Access", "it''s?\r\n", false},        {"DBF", "it''s?\r\n", false},
  };
  for (const auto& r : rows) {
    auto h = Helper(r.type);
    EXPECT_EQ(h->EscapeString(text), r.escaped) << r.type;
    EXPECT_EQ(h->TextHoldsNul(), r.holdsNul) << r.type;
  }
}
