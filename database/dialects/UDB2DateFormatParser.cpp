/*
 * Date parser for DB2. Formats become the DB2 spelling, with fraction runs written as FFn in
 * capitals. Values lose their locale words, the ISODate wrapper, the zone, the "T" and a trailing
 * "Z".
 */
#include "database/dialects/UDB2DateFormatParser.h"

#include "database/DBTextUtil.h"
#include "database/dialects/DateFormatRules.h"
#include "platform/rtl/ClassRegistry.h"

using namespace dbtext;

KX_REGISTER_CLASS(UDB2DateFormatParser, TDB2DateFormatParser);

std::string TDB2DateFormatParser::TranslateFormat(const std::string& format) {
  return Upper(dbdaterules::FractionRuns(format, false));
}

std::string TDB2DateFormatParser::GetDBDateFormat(const std::string& dbFormat, TFieldType) {
  std::string f = TranslateISODateFormat(dbFormat);
  // EXCEL DATETIME goes first because EXCEL DATE is its prefix and would otherwise leave "TIME"
  // behind.
  f = ReplaceAll(f, "EXCEL DATETIME", "YYYY-MM-DD HH24:MI:SS");
  f = ReplaceAll(f, "EXCEL DATE", "YYYY-MM-DD");
  f = ReplaceAll(f, "EXCEL TIME", "HH24:MI:SS");
  f = ReplaceAll(f, " TZR", "");
  f = ReplaceAll(f, "TZR", "");
  f = ReplaceFirst(f, "T", " ");
  if (EndsWith(f, "Z")) f.pop_back();
  return f;
}

void TDB2DateFormatParser::NormalizeValue() {
  TranslateLocaleAmPm();
  TranslateLocaleMonths();
  UnwrapISODate();
  RemoveZone();
  ReplaceTWithBlank();
  RemoveTrailingZ();
}
