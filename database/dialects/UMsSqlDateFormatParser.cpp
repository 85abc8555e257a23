/*
 * Orders SQL Server's value steps so that locale months are translated before month words turn
 * into numbers.
 */
#include "database/dialects/UMsSqlDateFormatParser.h"

#include "platform/rtl/ClassRegistry.h"

KX_REGISTER_CLASS(UMsSqlDateFormatParser, TMsSqlDateFormatParser);

void TMsSqlDateFormatParser::NormalizeValue() {
  TranslateLocaleMonths();
  ConvertMonthWords();
  TranslateLocaleAmPm();
  UnwrapISODate();
  RemoveZone();
  RemoveWeekday();
}
