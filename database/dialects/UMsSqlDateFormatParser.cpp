#include "database/dialects/UMsSqlDateFormatParser.h"

#include "database/DBTextUtil.h"
#include "database/dialects/DateFormatRules.h"
#include "platform/rtl/ClassRegistry.h"

using namespace dbtext;

KX_REGISTER_CLASS(UMsSqlDateFormatParser, TMsSqlDateFormatParser);

std::string TMsSqlDateFormatParser::TranslateFormat(const std::string& format) {
  return ReplaceAll(ReplaceAll(format, "hh24", "hh"), "f", "n");
}

void TMsSqlDateFormatParser::InitNormalizeFormats() {
  NormalizeFormats = dbdaterules::LiteralFormats(dbdaterules::TLiteralFamily::MsSql);
}

void TMsSqlDateFormatParser::NormalizeSpecialValue() {
  CurrentValue = dbdaterules::RewriteLiteral(dbdaterules::TLiteralFamily::MsSql, CurrentFormat,
                                             CurrentValue, ZoneHandled, WeekdayHandled);
}

void TMsSqlDateFormatParser::NormalizeValue() {
  TranslateLocaleMonths();
  ConvertMonthWords();
  TranslateLocaleAmPm();
  UnwrapISODate();
  RemoveZone();
  RemoveWeekday();
}
