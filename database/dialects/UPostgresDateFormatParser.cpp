/*
 * Rewrites date formats into PostgreSQL pattern text and normalizes values through the shared
 * parser's AM/PM, month, ISO and zone steps, run in a fixed order.
 */
#include "database/dialects/UPostgresDateFormatParser.h"

#include "database/DBTextUtil.h"
#include "database/dialects/DateFormatRules.h"
#include "platform/rtl/ClassRegistry.h"

using namespace dbtext;

KX_REGISTER_CLASS(UPostgresDateFormatParser, TPostgresDateFormatParser);

std::string TPostgresDateFormatParser::TranslateFormat(const std::string& format) {
  std::string r = dbdaterules::FractionRuns(format, true);
  r = ReplaceAll(r, "TZ", "tz");
  r = ReplaceAll(r, "Time", "time");
  // TZ and Time were lowered above so this quoting passes over their T; Upper then raises them
  // back, so TZ stays TZ rather than becoming "T"Z.
  if (format != "CANNOT DETECT") r = ReplaceAll(r, "T", "\"T\"");
  return Upper(r);
}

std::string TPostgresDateFormatParser::GetDBDateFormat(const std::string& dbFormat, TFieldType) {
  std::string f = dbFormat;
  if (!Contains(f, "EXCEL")) f = TranslateISODateFormat(f);
  // EXCEL DATETIME goes first: EXCEL DATE is its prefix and would leave TIME behind.
  f = ReplaceAll(f, "EXCEL DATETIME", "YYYY-MM-DD HH24:MI:SS");
  f = ReplaceAll(f, "EXCEL DATE", "YYYY-MM-DD");
  f = ReplaceAll(f, "EXCEL TIME", "HH24:MI:SS");
  f = ReplaceAll(f, " TZR", "");
  return ReplaceAll(f, "TZR", "");
}

void TPostgresDateFormatParser::NormalizeValue() {
  TranslateLocaleAmPm();
  TranslateLocaleMonths();
  UnwrapISODate();
  RemoveZone();
}
