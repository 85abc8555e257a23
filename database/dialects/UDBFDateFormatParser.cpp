#include "database/dialects/UDBFDateFormatParser.h"

#include "database/DBTextUtil.h"
#include "database/dialects/DateFormatRules.h"
#include "platform/rtl/ClassRegistry.h"

using namespace dbtext;

KX_REGISTER_CLASS(UDBFDateFormatParser, TDBFDateFormatParser);

std::string TDBFDateFormatParser::TranslateFormat(const std::string& format) {
  return ReplaceAll(ReplaceAll(format, "hh24", "hh"), "f", "n");
}

void TDBFDateFormatParser::InitNormalizeFormats() {
  NormalizeFormats = dbdaterules::LiteralFormats(dbdaterules::TLiteralFamily::DBF);
}

void TDBFDateFormatParser::NormalizeSpecialValue() {
  CurrentValue = dbdaterules::RewriteLiteral(dbdaterules::TLiteralFamily::DBF, CurrentFormat,
                                             CurrentValue, ZoneHandled, WeekdayHandled);
}

void TDBFDateFormatParser::NormalizeValue() {
  TranslateLocaleMonths();
  TranslateLocaleAmPm();
  UnwrapISODate();
  RemoveZone();
  RemoveTrailingZ();
  RemoveFraction();
  ReplaceTWithBlank();
  RemoveWeekday();
}
