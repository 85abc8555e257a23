/*
 * Checks the free helpers declared in UDBType.h against fixed expected values. The helpers covered
 * are name conversions between dialect types, provider names and short names; field-type sets;
 * missing-value words; parameter names; connection texts; run-time texts; date macros; and date
 * and time texts. Two small fakes implement IDBConnection and IDBField by returning their public
 * fields. Each test sets those fields and then reads what the helper builds from them.
 */
#include <gtest/gtest.h>

#include "database/UDBType.h"

namespace {

// Getters return the matching public field. GetSpecificOption and QueryFirstValue always return an
// empty string. Open and Close only count their calls.
struct TFakeConnection : IDBConnection {
  std::string Provider, User, Server, Database;
  int Port = 0;
  // Both counters start at zero, so their sum shows whether ReopenConnection touched the
  // connection at all.
  int Opens = 0, Closes = 0;
  std::string GetProviderName() const override { return Provider; }
  std::string GetUsername() const override { return User; }
  std::string GetServer() const override { return Server; }
  int GetPort() const override { return Port; }
  std::string GetDatabase() const override { return Database; }
  std::string GetSpecificOption(const std::string&) const override { return ""; }
  void Open() override { ++Opens; }
  void Close() override { ++Closes; }
  std::string QueryFirstValue(const std::string&) override { return ""; }
};

}  // namespace

// Each row checks the type-to-provider and provider-to-type conversions. It also checks that
// ProviderNameToDBType passes a type name through unchanged, and that the short name, where there
// is one, maps back to the type.
TEST(DBTypeNames, ThreeSpellingsConvert) {
  struct Row {
    const char* type;
    const char* provider;
    const char* shortName;
  };
  const Row rows[] = {
      {"Mysql", "MySQL", "My"},
      {"Oracle", "Oracle", "Ora"},
      {"MsSql", "SQL Server", "Sql"},
      {"Postgres", "PostgreSQL", "PG"},
      {"Sqlite", "SQLite", ""},
      {"Access", "Access", "Mdb"},
      {"DB2", "DB2", ""},
      {"DBF", "DBF", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.type);
    EXPECT_EQ(DBTypeToProviderName(r.type), r.provider);
    EXPECT_EQ(ProviderNameToDBType(r.provider), r.type);
    EXPECT_EQ(ProviderNameToDBType(r.type), r.type);
    // Sqlite, DB2 and DBF have no short name, so their empty text skips the check.
    if (*r.shortName) {
      EXPECT_EQ(ShortNameToDBType(r.shortName), r.type);
    }
  }
  // An unknown spelling comes back as given, so a wrong letter case yields no match rather than a
  // different type.
  EXPECT_EQ(DBTypeToProviderName("mysql"), "mysql");  // exact comparison
  EXPECT_EQ(ShortNameToDBType("my"), "my");
  // A provider text that begins with a known provider name still maps to that name's type.
  EXPECT_EQ(ProviderNameToDBType("PostgreSQL 9"), "Postgres");
  // The provider name first becomes its type, and the result is then "U" + type + suffix, a dot,
  // and "T" + type + suffix. For example, "SQL Server" gives MsSql and so
  // UMsSqlDateFormatParser.TMsSqlDateFormatParser.
  EXPECT_EQ(GetDBClassName("MySQL", "DBHelper"), "UMysqlDBHelper.TMysqlDBHelper");
  EXPECT_EQ(GetDBClassName("SQL Server", "DateFormatParser"), "UMsSqlDateFormatParser.TMsSqlDateFormatParser");
}

TEST(DBTypeNames, FieldTypeSets) {
  EXPECT_TRUE(IsBinaryFieldType(ftVarBytes));
  EXPECT_FALSE(IsBinaryFieldType(ftBytes));
  EXPECT_TRUE(IsTextLobFieldType(ftWideMemo));
  EXPECT_TRUE(IsLobFieldType(ftOraClob));
  EXPECT_TRUE(IsLobFieldType(ftGraphic));
  EXPECT_TRUE(IsDateTimeFieldType(ftTimeStampOffset));
  EXPECT_FALSE(IsDateTimeFieldType(ftString));
  // Streaming t prints the enum value of the failing type.
  for (TFieldType t : {ftSmallint, ftInteger, ftWord, ftFloat, ftCurrency, ftBCD, ftAutoInc, ftLargeint, ftShortint})
    EXPECT_TRUE(IsNumericFieldType(t)) << t;
  for (TFieldType t : {ftFMTBcd, ftLongWord, ftByte, ftExtended, ftSingle, ftBoolean})
    EXPECT_FALSE(IsNumericFieldType(t)) << t;
}

// IsNullText is case-sensitive. IsBlankValue accepts empty text, one or two dashes and the three
// shown casings of n/a, but not a space, "na" or three dashes.
TEST(DBTypeNames, MissingValueWords) {
  EXPECT_TRUE(IsNullText("null"));
  EXPECT_TRUE(IsNullText("(null)"));
  EXPECT_FALSE(IsNullText("NULL"));
  for (const char* s : {"", "-", "--", "n/a", "N/A", "N/a"}) EXPECT_TRUE(IsBlankValue(s)) << s;
  for (const char* s : {" ", "na", "---"}) EXPECT_FALSE(IsBlankValue(s)) << s;
}

TEST(DBTypeNames, ParamNames) {
  // Spaces become underscores, and the body sits between "p_" and "_0".
  EXPECT_EQ(NameToParamName("Order Date"), "p_Order_Date_0");
  // The first slash ends the name, so everything after "a" is dropped.
  EXPECT_EQ(NameToParamName("a/b c"), "p_a_0");
  EXPECT_EQ(NameToParamName("a.b-c:d\"e\\f?g|h`i~j!k"), "p_a_b_c_d_e_f_g_h_i_j_k_0");
  // Each of the 14 symbols becomes its own underscore; runs are not merged.
  EXPECT_EQ(NameToParamName("x@#$%^&*()[]<>'y"), "p_x" + std::string(14, '_') + "y_0");
  // Carriage return and line feed are removed, not replaced.
  EXPECT_EQ(NameToParamName("li\r\nne"), "p_line_0");
  std::string forty(40, 'c');
  // The body is cut to 26 bytes: 40 letters keep 26.
  EXPECT_EQ(NameToParamName(forty), "p_" + std::string(26, 'c') + "_0");
  // A multi-byte character at the cut is never split.
  std::string name = std::string(25, 'a') + "\xC3\xA9" + "zz";
  // After 25 letters the two-byte sequence would end at byte 27, so it is dropped whole and the
  // body stays at 25.
  EXPECT_EQ(NameToParamName(name), "p_" + std::string(25, 'a') + "_0");
}

// The text has the shape user@server:port:database, with each part left out when empty, the port
// left out when zero, and nothing at all when every field is empty.
TEST(DBTypeNames, ConnectionText) {
  TFakeConnection c;
  c.Server = "db1";
  c.Port = 3306;
  EXPECT_EQ(GetConnectionText(c), "db1:3306");
  c.User = "me";
  c.Database = "shop";
  EXPECT_EQ(GetConnectionText(c), "me@db1:3306:shop");
  c.Port = 0;
  EXPECT_EQ(GetConnectionText(c), "me@db1:shop");
  TFakeConnection empty;
  EXPECT_EQ(GetConnectionText(empty), "");

  c.Provider = "MySQL";
  // For MySQL, ReopenConnection calls neither Close nor Open; for DBF it calls each once.
  ReopenConnection(c);
  EXPECT_EQ(c.Opens + c.Closes, 0);
  c.Provider = "DBF";
  ReopenConnection(c);
  EXPECT_EQ(c.Closes, 1);
  EXPECT_EQ(c.Opens, 1);
}

TEST(DBTypeNames, RunTimeTexts) {
  // 3725000 ms is 3725 s, which is 1 h 2 min 5 s.
  EXPECT_EQ(MillisecondsToTimeText(3725000), "01:02:05");
  EXPECT_EQ(MillisecondsToTimeText(0), "00:00:00");
  // Hours do not wrap at 24: 90000000 ms gives 25 hours.
  EXPECT_EQ(MillisecondsToTimeText(90000000), "25:00:00");
  EXPECT_EQ(MillisecondsToTimeText(2500), "00:00:02");  // halves to even
  EXPECT_EQ(MillisecondsToTimeText(3500), "00:00:04");
  // 25 of 100 done in 1000 ms leaves 75 at 40 ms each, so 3000 ms. Zero done or a zero total gives
  // 0 instead of dividing.
  EXPECT_DOUBLE_EQ(EstimateRemainingTime(25, 100, 1000), 3000);
  EXPECT_DOUBLE_EQ(EstimateRemainingTime(0, 100, 1000), 0);
  EXPECT_DOUBLE_EQ(EstimateRemainingTime(5, 0, 1000), 0);
}

TEST(DBTypeNames, DateMacros) {
  std::tm t{};
  // std::tm counts years from 1900 and months from zero, so 124 and 6 stand for 2024 and July.
  t.tm_year = 124;
  t.tm_mon = 6;
  t.tm_mday = 1;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 7;
  EXPECT_EQ(ExpandDateMacros("out_#YYYY##mm#.csv", t), "out_202407.csv");
  // Macro names match in either letter case, as #YYYY# and #yyyy# both give 2024.
  EXPECT_EQ(ExpandDateMacros("#dd#-#Hh#-#mi#-#SS#-#yyyy#", t), "01-09-05-07-2024");
  EXPECT_EQ(ExpandDateMacros("plain.csv"), "plain.csv");
  // An unknown macro is left in the text as written.
  EXPECT_EQ(ExpandDateMacros("#x#.csv", t), "#x#.csv");
}

namespace {
// GetAsString returns a fixed text, so a result equal to it shows that FieldValueToText took the
// string path.
struct TFakeField : IDBField {
  TFieldType Type = ftString;
  double DateTime = 0;
  TSQLTimeStamp Stamp;
  TSQLTimeStampOffset StampOffset;
  TFieldType GetDataType() const override { return Type; }
  std::string GetAsString() const override { return "as text"; }
  double GetAsDateTime() const override { return DateTime; }
  TSQLTimeStamp GetAsSQLTimeStamp() const override { return Stamp; }
  TSQLTimeStampOffset GetAsSQLTimeStampOffset() const override { return StampOffset; }
};
}  // namespace

TEST(DBTypeNames, DateAndTimeTexts) {
  const double instant = 44259 + (5 * 3600 + 6 * 60 + 7) / 86400.0;  // 2021-03-04 05:06:07
  EXPECT_EQ(DateToText(instant), "2021-03-04");
  EXPECT_EQ(TimeToText(instant), "05:06:07");
  EXPECT_EQ(DateTimeToText(instant), "2021-03-04 05:06:07");
  // The integer part picks the day (-1 gives 1899-12-29) and the fraction's size gives the time
  // (0.25 gives 06:00), not 1.25 days before the epoch.
  EXPECT_EQ(DateTimeToText(-1.25), "1899-12-29 06:00:00");

  TSQLTimeStamp t{2021, 3, 4, 5, 6, 7, 8};
  // Milliseconds with three digits: 8 ms is ".008", not ".8".
  EXPECT_EQ(TimeStampToText(t), "2021-03-04 05:06:07.008");
  // The last two fields are the zone hour and minute. A negative hour prints with a minus sign,
  // while a positive one prints with no sign.
  TSQLTimeStampOffset o{2021, 3, 4, 5, 6, 7, 120, -5, 0};
  EXPECT_EQ(TimeStampOffsetToText(o), "2021-03-04 05:06:07.120 -05:00");
  o.TimeZoneHour = 5;
  o.TimeZoneMinute = 30;
  EXPECT_EQ(TimeStampOffsetToText(o), "2021-03-04 05:06:07.120 05:30");

  TFakeField f;
  f.DateTime = instant;
  f.Stamp = t;
  f.StampOffset = o;
  // FieldValueToText picks the getter by data type. Date, time and datetime read the serial value,
  // the two timestamp types read their structs, and any other type reads the string. The offset
  // row expects 05:30 because o was changed above before being copied into f.
  const std::pair<TFieldType, const char*> rows[] = {
      {ftDate, "2021-03-04"},
      {ftTime, "05:06:07"},
      {ftDateTime, "2021-03-04 05:06:07"},
      {ftTimeStamp, "2021-03-04 05:06:07.008"},
      {ftTimeStampOffset, "2021-03-04 05:06:07.120 05:30"},
      {ftInteger, "as text"},
  };
  for (const auto& [type, text] : rows) {
    f.Type = type;
    EXPECT_EQ(FieldValueToText(f), text) << type;
  }
}
