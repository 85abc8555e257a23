#include <gtest/gtest.h>

#include <memory>

#include "DateSamples.h"
#include "MysqlClient.h"
#include "database/UDBHelper.h"
#include "database/UMysqlDBHelper.h"
#include "database/UMysqlDateFormatParser.h"

// Every detectable layout: a sample that Detect recognises, rewritten by the
// MySQL parser, converted by the server with str_to_date in the format the
// MySQL dialect gives, yields the expected instant.
TEST(MysqlDateFormats, ServerReadsEveryRewrittenSample) {
  KX_REQUIRE_MYSQL(srv);
  TMysqlDateFormatParser parser;
  parser.SetLocale(TDateLocale::English());
  TMysqlDBHelper helper;
  std::string sql = "SET sql_mode='STRICT_ALL_TABLES';\n";
  for (const TDateSample& s : kDateSamples) {
    ASSERT_EQ(parser.DetectFormat(s.Value), s.Format);
    std::string dbFormat = parser.TranslateFormat(s.Format);
    std::string value = parser.NormalizeDateText(s.Value, dbFormat);
    std::string format = parser.GetDBDateFormat(dbFormat, ftDateTime);
    sql += "SELECT IFNULL(CAST(" + helper.GetStringToDateFunction(ftDateTime) + "('" + helper.EscapeString(value) +
           "','" + helper.EscapeString(format) + "') AS CHAR),'NULL');\n";
  }
  auto lines = kxtest::Lines(kxtest::RunMysqlScript(srv, sql));
  ASSERT_EQ(lines.size(), std::size(kDateSamples));
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(lines[i], kDateSamples[i].Expected) << kDateSamples[i].Format << ": " << kDateSamples[i].Value;
}
