#include "database/dialects/UAccessDateFormatParser.h"

#include "database/DBTextUtil.h"
#include "database/dialects/DateFormatRules.h"
#include "platform/rtl/ClassRegistry.h"

using namespace dbtext;

KX_REGISTER_CLASS(UAccessDateFormatParser, TAccessDateFormatParser);

std::string TAccessDateFormatParser::TranslateFormat(const std::string& format) {
  return ReplaceAll(ReplaceAll(format, "hh24", "hh"), "f", "n");
}

void TAccessDateFormatParser::InitNormalizeFormats() {
  NormalizeFormats = dbdaterules::LiteralFormats(dbdaterules::TLiteralFamily::Access);
}

void TAccessDateFormatParser::NormalizeSpecialValue() {
  CurrentValue = dbdaterules::RewriteLiteral(dbdaterules::TLiteralFamily::Access, CurrentFormat,
                                             CurrentValue, ZoneHandled, WeekdayHandled);
}

void TAccessDateFormatParser::NormalizeValue() {
  TranslateLocaleMonths();
  TranslateLocaleAmPm();
  UnwrapISODate();
  RemoveZone();
  RemoveTrailingZ();
  RemoveFraction();
  ReplaceTWithBlank();
  RemoveWeekday();
}
