#include <gtest/gtest.h>

#include "TestTableStruct.h"
#include "database/USqlCreator.h"

namespace {

// Columns id (number), name (text), born (date) of a target table.
TTestTableStruct People(const std::string& dbType = "Mysql") {
  TTestTableStruct s(dbType);
  s.Schema = "shop";
  s.TableName = "people";
  s.Columns = {"id", "name", "born"};
  s.NumberColumns = {"id"};
  s.DateFormats.SetValue("born", s.Parser->TranslateFormat("yyyy-mm-dd hh24:mi:ss"));
  s.UpdateKey = "id";
  return s;
}

std::string FillRow(TSqlCreator& c, const std::vector<std::string>& values) {
  std::string sql = c.GetWriteSql();
  for (size_t i = 0; i < values.size(); ++i) sql = c.SetParamValue(sql, static_cast<int>(i), values[i]);
  return sql;
}

}  // namespace

TEST(SqlCreator, StatementTemplates) {
  TTestTableStruct s = People();
  TSqlCreator c;
  c.SetTableStruct(&s);
  EXPECT_EQ(c.GetWriteSql(),
            "insert into `shop`.`people` (`id`,`name`,`born`) \r\n"
            "  values (:p_id_0,:p_name_0,str_to_date(:p_born_0,'%Y-%m-%d %H:%i:%s')) ");
  s.WriteMode = "UPDATE";
  EXPECT_EQ(c.GetWriteSql(),
            "update `shop`.`people` set `name`=:p_name_0,`born`=str_to_date(:p_born_0,"
            "'%Y-%m-%d %H:%i:%s')\r\nwhere `id`=:p_id_0 ");
  s.WriteMode = "uPsErT";
  EXPECT_EQ(c.GetWriteSql().substr(0, 40), "INSERT INTO `shop`.`people` (`id`,`name`");
  s.WriteMode = "Replace";
  EXPECT_EQ(c.GetWriteSql().substr(0, 11), "insert into");
  EXPECT_EQ(c.GetNamedInsertSql(), "insert into `shop`.`people` (`id`,`name`,`born`) \r\n  values (:id,:name,:born) ");
  EXPECT_EQ(c.GetTruncateSql(), "truncate table `shop`.`people`");
  EXPECT_EQ(c.GetDeleteSql(), "delete from `shop`.`people`");
  // An update key that is none of the columns is refused.
  s.WriteMode = "Update";
  s.UpdateKey = "zip";
  EXPECT_THROW(c.GetWriteSql(), EArgumentError);
}

TEST(SqlCreator, ParameterNames) {
  TTestTableStruct s;
  s.Columns = {"Order Date", "Order-Date", "a", "a/b", std::string(40, 'x') + "1", std::string(40, 'x') + "2"};
  TSqlCreator c;
  c.SetTableStruct(&s);
  c.Prepare();
  EXPECT_EQ(c.GetParamName(0), "p_Order_Date_0");
  EXPECT_EQ(c.GetParamName(1), "p_Order_Date_0_001");
  EXPECT_EQ(c.GetParamName(2), "p_a_0");
  EXPECT_EQ(c.GetParamName(3), "p_a_0_001");
  EXPECT_EQ(c.GetParamName(4), "p_" + std::string(26, 'x') + "_0");
  EXPECT_EQ(c.GetParamName(5), "p_" + std::string(24, 'x') + "_001");
  EXPECT_EQ(NextNumberedName("p_a_0", 30, 4), "p_a_0_001");
  EXPECT_EQ(NextNumberedName(std::string(26, 'y') + "_001", 30, 4), std::string(26, 'y') + "_002");
  TStringList list = {"a", "b", "a"};
  EXPECT_EQ(FindTextIndex("a", list), 2);
  EXPECT_EQ(FindTextIndex("A", list), -1);
}

TEST(SqlCreator, ValuesBecomeLiterals) {
  struct Row {
    const char* dbType;
    std::vector<std::string> values;
    const char* sql;
  };
  const Row rows[] = {
      {"Mysql",
       {"1", "O'Brien", "2021-03-04 05:06:07"},
       "insert into `shop`.`people` (`id`,`name`,`born`) \r\n  values (1,'O\\'Brien',"
       "str_to_date('2021-03-04 05:06:07','%Y-%m-%d %H:%i:%s')) "},
      {"MsSql",
       {"1", "O'Brien", "04/03/2021"},
       "insert into [shop].[people] ([id],[name],[born]) \r\n  values (1,N'O''Brien',"
       "'04/03/2021') "},
      // Numbers: wrappers, null words, odd forms; dates: the zero date of a
      // DATETIME(1) is its text. A text that reads "null" stays a text.
      {"Mysql",
       {"NumberInt(5)", "null", "0000-00-00 00:00:00.0"},
       "insert into `shop`.`people` (`id`,`name`,`born`) \r\n  values (5,'null','0000-00-00 00:00:00.0') "},
      {"Mysql", {"n/a", "", ""}, "insert into `shop`.`people` (`id`,`name`,`born`) \r\n  values (null,'',null) "},
      {"Mysql",
       {"1,234.50", "x", "-"},
       "insert into `shop`.`people` (`id`,`name`,`born`) \r\n  values (1234.50,'x',null) "},
      // A value that is no number stays text instead of breaking the statement.
      {"Mysql",
       {"12 OR 1=1", "x", "N/A"},
       "insert into `shop`.`people` (`id`,`name`,`born`) \r\n  values ('12 OR 1=1','x',null) "},
      {"Oracle",
       {"7", "a", "SYSDATE"},
       "insert into \"shop\".\"people\" (\"id\",\"name\",\"born\") \r\n  values (7,'a',sysdate) "},
      // Every character is written as it comes, a quote before "&" included.
      {"Mysql",
       {"'&12", "O'&Neil x'&&y '&", ""},
       "insert into `shop`.`people` (`id`,`name`,`born`) \r\n  values ('\\'&12','O\\'&Neil x\\'&&y \\'&',null) "},
      {"Postgres",
       {"'&12", "'&", ""},
       "insert into \"shop\".\"people\" (\"id\",\"name\",\"born\") \r\n  values ('''&12','''&',null) "},
      // A date no calendar has is never converted into another one: the
      // target gets the server's text; a real one is converted.
      {"Postgres",
       {"1", "a", "2024-02-00 00:00:00"},
       "insert into \"shop\".\"people\" (\"id\",\"name\",\"born\") \r\n  values (1,'a','2024-02-00 00:00:00') "},
      {"Postgres",
       {"2", "b", "2023-02-29"},
       "insert into \"shop\".\"people\" (\"id\",\"name\",\"born\") \r\n  values (2,'b','2023-02-29') "},
      {"Mysql",
       {"3", "c", "0000-00-00"},
       "insert into `shop`.`people` (`id`,`name`,`born`) \r\n  values (3,'c','0000-00-00') "},
      {"Postgres",
       {"4", "d", "2024-02-29 23:59:59"},
       "insert into \"shop\".\"people\" (\"id\",\"name\",\"born\") \r\n  values (4,'d',"
       "(to_timestamp('+00 ' || '2024-02-29 23:59:59','TZH YYYY-MM-DD HH24:MI:SS') AT TIME ZONE 'UTC')) "},
      {"Sqlite",
       {"'&12", "O'&Neil", "'&"},
       "insert into [shop].[people] ([id],[name],[born]) \r\n  values ('''&12','O''&Neil','''&') "},
  };
  for (const Row& r : rows) {
    TTestTableStruct s = People(r.dbType);
    TSqlCreator c;
    c.SetTableStruct(&s);
    EXPECT_EQ(FillRow(c, r.values), r.sql) << r.dbType;
  }
}

TEST(SqlCreator, SubstitutionNeverTouchesEarlierValues) {
  TTestTableStruct s;
  s.Columns = {"a", "a/x", "b"};  // parameters p_a_0, p_a_0_001, p_b_0
  TSqlCreator c;
  c.SetTableStruct(&s);
  std::string sql = c.GetWriteSql();
  sql = c.SetParamValue(sql, 0, "see :p_b_0 and :p_a_0_001");
  sql = c.SetParamValue(sql, 1, "second");
  sql = c.SetParamValue(sql, 2, "third");
  EXPECT_EQ(sql,
            "insert into `t` (`a`,`a/x`,`b`) \r\n  values ('see :p_b_0 and :p_a_0_001','second',"
            "'third') ");
  // A backslash before a quote in MySQL text, and a name holding a reference.
  TTestTableStruct q;
  q.Columns = {":p_v_0", "v"};
  TSqlCreator d;
  d.SetTableStruct(&q);
  sql = d.GetWriteSql();
  sql = d.SetParamValue(sql, 0, "\\'");
  sql = d.SetParamValue(sql, 1, ":p__p_v_0_0");
  EXPECT_EQ(sql, "insert into `t` (`:p_v_0`,`v`) \r\n  values ('\\\\\\'',':p__p_v_0_0') ");
}

TEST(SqlCreator, NullWordsBooleansAndKinds) {
  TTestTableStruct s = People();
  s.NullValues.SetValue("name", "NONE");
  s.NullValues.SetValue("id", "none");
  s.NullValues.SetValue("born", "never");
  TSqlCreator c;
  c.SetTableStruct(&s);
  EXPECT_EQ(FillRow(c, {"None", "none", "NEVER"}),
            "insert into `shop`.`people` (`id`,`name`,`born`) \r\n  values (null,null,null) ");

  TTestTableStruct b;
  b.Columns = {"flag"};
  b.FieldTypes["flag"] = ftBoolean;
  TSqlCreator bc;
  bc.SetTableStruct(&b);
  std::string sql = bc.GetWriteSql();
  EXPECT_EQ(bc.SetParamValue(sql, 0, "yes"), "insert into `t` (`flag`) \r\n  values (1) ");
  EXPECT_EQ(bc.SetParamValue(sql, 0, "no"), "insert into `t` (`flag`) \r\n  values (0) ");
  EXPECT_EQ(bc.SetParamValue(sql, 0, ""), "insert into `t` (`flag`) \r\n  values (null) ");
  TSqlCreator word;  // a first value that is no boolean word
  word.SetTableStruct(&b);
  EXPECT_THROW(word.SetParamValue(word.GetWriteSql(), 0, "maybe"), EConvertError);
  b.DBType = "Postgres";
  TSqlCreator pc;
  pc.SetTableStruct(&b);
  sql = pc.GetWriteSql();
  EXPECT_EQ(pc.SetParamValue(sql, 0, "true"), "insert into \"t\" (\"flag\") \r\n  values (True) ");

  // The first value fixes the number kind of a column until Prepare runs again.
  TTestTableStruct n;
  n.Columns = {"x"};
  n.NumberColumns = {"x"};
  TSqlCreator nc;
  nc.SetTableStruct(&n);
  sql = nc.GetWriteSql();
  EXPECT_EQ(nc.SetParamValue(sql, 0, "1,5"), "insert into `t` (`x`) \r\n  values (1.5) ");
  EXPECT_EQ(nc.SetParamValue(sql, 0, "2,25"), "insert into `t` (`x`) \r\n  values (2.25) ");
  EXPECT_EQ(nc.SetParamValue(sql, 0, "FF"), "insert into `t` (`x`) \r\n  values ('FF') ");
}

TEST(SqlCreator, NullsAndBinaryValues) {
  // A null is null in every kind of column; a date's whole conversion goes.
  TTestTableStruct s = People();
  TSqlCreator c;
  c.SetTableStruct(&s);
  std::string sql = c.GetWriteSql();
  for (int i = 0; i < 3; ++i) sql = c.SetParamNull(sql, i);
  EXPECT_EQ(sql, "insert into `shop`.`people` (`id`,`name`,`born`) \r\n  values (null,null,null) ");
  // Texts that look like null stay texts unless they are the column's null text.
  s.NullValues.SetValue("name", "(null)");
  for (const char* text : {"null", "NULL", "(NULL)"}) {
    sql = c.SetParamValue(c.GetWriteSql(), 1, text);
    const bool nullText = std::string(text) == "(NULL)";
    EXPECT_NE(sql.find(nullText ? "(:p_id_0,null," : std::string("(:p_id_0,'") + text + "',"), std::string::npos)
        << sql;
  }

  // Bytes come as hexadecimal digits and go in as each dialect's binary literal.
  struct Case {
    const char* dbType;
    const char* literal;  // of C328FF
    const char* empty;    // of no bytes
  } cases[] = {
      {"Mysql", "X'C328FF'", "X''"},
      {"Sqlite", "X'C328FF'", "X''"},
      {"MsSql", "0xC328FF", "0x"},
      {"Postgres", "decode('C328FF','hex')", "decode('','hex')"},
      {"Oracle", "hextoraw('C328FF')", "hextoraw('')"},
  };
  for (const auto& k : cases) {
    TTestTableStruct b(k.dbType);
    b.Columns = {"fixed", "var", "blob"};
    b.FieldTypes = {{"fixed", ftBytes}, {"var", ftVarBytes}, {"blob", ftBlob}};
    TSqlCreator bc;
    bc.SetTableStruct(&b);
    sql = bc.GetWriteSql();
    sql = bc.SetParamValue(sql, 0, "C328FF");
    sql = bc.SetParamValue(sql, 1, "");
    // A LOB unloaded to a file of its own comes as the file's path: a text.
    sql = bc.SetParamValue(sql, 2, "/out/00000000/00000001.blob.blob");
    EXPECT_NE(sql.find(std::string("(") + k.literal + "," + k.empty + ",'/out/00000000/00000001.blob.blob')"),
              std::string::npos)
        << k.dbType << ": " << sql;
  }
}

TEST(SqlCreator, DateExpressionsAndFormats) {
  // A format from a session file is escaped inside the conversion function.
  TTestTableStruct s;
  s.Columns = {"d"};
  s.DateFormats.SetValue("d", "%Y-%m-%d'x");
  TSqlCreator c;
  c.SetTableStruct(&s);
  EXPECT_EQ(c.GetWriteSql(), "insert into `t` (`d`) \r\n  values (str_to_date(:p_d_0,'%Y-%m-%d\\'x')) ");
  s.DateFormats.SetValue("d", "Auto Detect");
  EXPECT_EQ(c.GetWriteSql(), "insert into `t` (`d`) \r\n  values (:p_d_0) ");

  // Oracle templates carry the parameter inside.
  TTestTableStruct o("Oracle");
  o.Columns = {"d"};
  o.DateFormats.SetValue("d", "YYYY-MM-DD HH24:MI:SS.FF3");
  TSqlCreator oc;
  oc.SetTableStruct(&o);
  std::string sql = oc.GetWriteSql();
  EXPECT_EQ(sql,
            "insert into \"t\" (\"d\") \r\n  values (TO_DATE(to_char(TO_TIMESTAMP(:p_d_0,"
            "'YYYY-MM-DD HH24:MI:SS.FF3'),'YYYY-MM-DD HH24:MI:SS'),'YYYY-MM-DD HH24:MI:SS')) ");
  // The first day of 1900 is a date like any other.
  EXPECT_EQ(oc.SetParamValue(sql, 0, "1900-01-01 00:00:00.000"),
            "insert into \"t\" (\"d\") \r\n  values (TO_DATE(to_char(TO_TIMESTAMP('1900-01-01 00:00:00.000',"
            "'YYYY-MM-DD HH24:MI:SS.FF3'),'YYYY-MM-DD HH24:MI:SS'),'YYYY-MM-DD HH24:MI:SS')) ");

  // A date value is escaped after it is rewritten (a format of the user's
  // own takes every value).
  TTestTableStruct m;
  m.Columns = {"d"};
  m.DateFormats.SetValue("d", "%Y-%m-%d'%H");
  TSqlCreator mc;
  mc.SetTableStruct(&m);
  sql = mc.GetWriteSql();
  EXPECT_EQ(mc.SetParamValue(sql, 0, "2021-03-04'\\"),
            "insert into `t` (`d`) \r\n  values (str_to_date('2021-03-04\\'\\\\','%Y-%m-%d\\'%H')) ");

  // ParseDateValue detects a missing format and keeps it.
  TTestTableStruct p;
  p.Columns = {"d"};
  TSqlCreator pc;
  pc.SetTableStruct(&p);
  pc.Prepare();
  EXPECT_DOUBLE_EQ(pc.ParseDateValue(0, "2021-03-04"), 44259);
  EXPECT_EQ(p.DateFormats.Values("d"), "yyyy-mm-dd");
  EXPECT_TRUE(TSqlCreator::IsNullDate("0/0/0 0:0:0.0"));
  EXPECT_TRUE(TSqlCreator::IsNullDate("n/a"));
  EXPECT_FALSE(TSqlCreator::IsNullDate("2021-03-04"));
}

// A date goes into its column's conversion only where the column's format
// reads it. The server's text of a date that the format does not read goes
// in through the conversion of its own layout (so the target reads the date
// the server holds); any other value is refused, as a value of the row.
TEST(SqlCreator, DatesTheFormatCannotReadGoInTheirOwnLayoutOrAreRefused) {
  const struct {
    const char* dbType;
    const char* format;  // generic, translated by the family
    const char* value;
    const char* literal;  // empty: refused
  } rows[] = {
      {"Mysql", "dd/mm/yyyy", "02/01/2024", "str_to_date('02/01/2024','%d/%m/%Y')"},
      {"Mysql", "dd/mm/yyyy", " 2/1/2024 ", "str_to_date(' 2/1/2024 ','%d/%m/%Y')"},
      {"Mysql", "dd/mm/yyyy", "2024-01-02", "str_to_date('2024-01-02','%Y-%m-%d')"},
      {"Mysql", "mm-dd-yyyy", "2024-01-02 03:04:05", "str_to_date('2024-01-02 03:04:05','%Y-%m-%d %H:%i:%s')"},
      {"Mysql", "yyyy-mm-dd", "2024-01-02 03:04:05.5",
       "str_to_date('2024-01-02 03:04:05.500000','%Y-%m-%d %H:%i:%s.%f')"},
      {"Mysql", "yyyy-mm-dd hh24:mi:ss", "2024-01-02 03:04:05",
       "str_to_date('2024-01-02 03:04:05','%Y-%m-%d %H:%i:%s')"},
      {"Mysql", "dd/mm/yyyy", "2024/01/02", ""},
      {"Mysql", "dd/mm/yyyy", "31/02/2024", ""},
      {"Postgres", "dd/mm/yyyy", "2024-01-02",
       "(to_timestamp('+00 ' || '2024-01-02','TZH YYYY-MM-DD') AT TIME ZONE 'UTC')"},
      {"Postgres", "yyyy-mm-dd", "2024-01-02 03:04:05",
       "(to_timestamp('+00 ' || '2024-01-02 03:04:05','TZH YYYY-MM-DD HH24:MI:SS') AT TIME ZONE 'UTC')"},
      {"Postgres", "dd/mm/yyyy", "2.1.2024", ""},
      {"Oracle", "dd/mm/yyyy", "2024-01-02 03:04:05", "to_date('2024-01-02 03:04:05','YYYY-MM-DD HH24:MI:SS')"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.dbType) + " " + r.format + " " + r.value);
    TTestTableStruct s(r.dbType);
    s.Columns = {"d"};
    s.DateFormats.SetValue("d", s.Parser->TranslateFormat(r.format));
    TSqlCreator c;
    c.SetTableStruct(&s);
    const std::string sql = c.GetWriteSql();
    const std::string head = sql.substr(0, sql.find("values (") + 8);
    if (*r.literal)
      EXPECT_EQ(c.SetParamValue(sql, 0, r.value), head + r.literal + ") ");
    else
      EXPECT_THROW(c.SetParamValue(sql, 0, r.value), EConvertError);
  }
}

// A SQLite script writes a number that sqlite3 would read as a double and
// lose digits of as a text: every digit is kept. Other families and numbers
// a 64-bit integer or a double holds stay bare.
TEST(SqlCreator, SqliteNumbersKeepEveryDigit) {
  const std::string big = "12345678901234567890123456789012345.123456789012345678901234567890";
  const struct {
    const char* dbType;
    std::string value;
    bool quoted;
  } rows[] = {
      {"Sqlite", "42", false},
      {"Sqlite", "-9223372036854775808", false},
      {"Sqlite", "9223372036854775807", false},
      {"Sqlite", "9223372036854775808", true},
      {"Sqlite", "18446744073709551615", true},
      {"Sqlite", "100000000000000000000", true},
      {"Sqlite", "12345678901234.5", false},
      {"Sqlite", "1234567890123456.5", true},
      {"Sqlite", "1.500000000000000000000000000000", false},
      {"Sqlite", "0.000000000000000000000000000001", false},
      {"Sqlite", "-0.1234567890123456", true},
      {"Sqlite", "1e300", false},
      {"Sqlite", big, true},
      {"Mysql", big, false},
      {"Postgres", "18446744073709551615", false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.dbType) + " " + r.value);
    TTestTableStruct s = People(r.dbType);
    TSqlCreator c;
    c.SetTableStruct(&s);
    const std::string sql = FillRow(c, {r.value, "x", ""});
    const std::string values = sql.substr(sql.find("values (") + 8);
    EXPECT_EQ(values.substr(0, values.find(',')), r.quoted ? "'" + r.value + "'" : r.value);
  }
}
