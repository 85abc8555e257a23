/*
 * Picks a date format for a destination column from sample rows. The base class asks the parser
 * for a database-notation format. The file matcher asks for a generic format, drops the ones it
 * cannot use and translates the rest. MatchColumnDateFormat gates both: the matcher must be
 * enabled, accept the column and have a parser.
 */
#include "engine/UDateFormatMatcher.h"

#include "database/UDateFormatParser.h"
#include "database/UTableStruct.h"
#include "platform/rtl/StrUtils.h"

std::string TDateFormatMatcher::DetectDateFormat(int columnIndex, const TSampleRows& rows) {
  TDateFormatParser* parser = GetDateFormatParser();
  // No parser gives an empty string, meaning no format.
  if (!parser) return {};
  return parser->DetectColumnDBFormat(rows, static_cast<size_t>(columnIndex));
}

std::string TDateFormatMatcher::MatchColumnDateFormat(const std::string& columnName, int columnIndex,
                                                      const TSampleRows& rows) {
  // The base IsEnabled returns false, so a plain TDateFormatMatcher always yields empty here.
  if (!IsEnabled() || !AcceptsColumn(columnName) || !GetDateFormatParser()) return {};
  return DetectDateFormat(columnIndex, rows);
}

std::unique_ptr<TStringList> TDateFormatMatcher::GetDateFormats() {
  auto result = std::make_unique<TStringList>();
  // Without a parser the list is empty, never null.
  if (TDateFormatParser* parser = GetDateFormatParser()) result->AddStrings(parser->GetFormatChoices());
  return result;
}

TDateFormatParser* TFileDateFormatMatcher::GetDateFormatParser() {
  return FTableStruct ? FTableStruct->DateFormatParser.get() : nullptr;
}

std::string TFileDateFormatMatcher::DetectDateFormat(int columnIndex, const TSampleRows& rows) {
  TDateFormatParser* parser = GetDateFormatParser();
  if (!parser) return {};
  const std::string format = parser->DetectColumnFormat(rows, static_cast<size_t>(columnIndex));
  const std::string upper = UpperCase(format);
  // The upper-cased compare catches "Cannot Detect" in any letter case, while "yyyymm" must match
  // exactly as written.
  if (upper == "CANNOT DETECT" || upper.find("EXCEL") != std::string::npos || format == "yyyymm") return {};
  return parser->TranslateFormat(format);
}
