/*
 * Shared steps of the literal-date parsers. The family chosen at construction picks the formats to
 * rewrite and how dbdaterules rewrites values of them.
 */
#include "database/dialects/ULiteralDateFormatParser.h"

#include "database/DBTextUtil.h"

using namespace dbtext;

std::string TLiteralDateFormatParser::TranslateFormat(const std::string& format) {
  // Every lowercase "f" becomes "n", so "hh24:mi:ss.fff" becomes "hh:mi:ss.nnn".
  return ReplaceAll(ReplaceAll(format, "hh24", "hh"), "f", "n");
}

void TLiteralDateFormatParser::InitNormalizeFormats() { NormalizeFormats = dbdaterules::LiteralFormats(FFamily); }

void TLiteralDateFormatParser::NormalizeSpecialValue() {
  CurrentValue = dbdaterules::RewriteLiteral(FFamily, CurrentFormat, CurrentValue, ZoneHandled, WeekdayHandled);
}

void TLiteralDateFormatParser::NormalizeValue() {
  TranslateLocaleMonths();
  TranslateLocaleAmPm();
  UnwrapISODate();
  RemoveZone();
  RemoveTrailingZ();
  RemoveFraction();
  ReplaceTWithBlank();
  RemoveWeekday();
}
