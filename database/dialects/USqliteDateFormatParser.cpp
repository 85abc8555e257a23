/*
 * Adapts the date-format parser to SQLite: formats pass through unchanged, special values are
 * rebuilt from their parsed parts as zero-padded YYYY-MM-DD HH:MM:SS.fraction text, and other
 * values are only trimmed.
 */
#include "database/dialects/USqliteDateFormatParser.h"

#include "database/DBDateUtil.h"
#include "database/DBTextUtil.h"
#include "platform/rtl/ClassRegistry.h"

using namespace dbtext;

KX_REGISTER_CLASS(USqliteDateFormatParser, TSqliteDateFormatParser);

std::string TSqliteDateFormatParser::TranslateFormat(const std::string& format) { return format; }

void TSqliteDateFormatParser::InitNormalizeFormats() {
  NormalizeFormats.clear();
  // Excel formats, in any case, and yyyymm are never offered for normalizing.
  for (const TDateFormatEntry& e : Detector->Formats())
    if (!Contains(Lower(e.Format), "excel") && e.Format != "yyyymm") NormalizeFormats.push_back(e.Format);
}

namespace {
// A number part zero-padded to the width SQLite's time strings need.
std::string Padded(const std::string& digits, size_t width) {
  return digits.size() >= width ? digits : std::string(width - digits.size(), '0') + digits;
}
}  // namespace

void TSqliteDateFormatParser::NormalizeSpecialValue() {
  if (CurrentFormat == "ISODate") return;
  TranslateLocaleAmPm();
  TranslateLocaleMonths();
  TDateParts p;
  if (!ReadParts(CurrentValue, CurrentFormat, p)) return;
  // 12-hour to 24-hour: 12 AM becomes 0, 3 PM becomes 15, and 12 PM stays 12.
  if (!p.Hour.empty() && (p.AmPm == "PM" || p.AmPm == "AM")) {
    int hour = std::stoi(p.Hour);
    if (p.AmPm == "PM" && hour < 12) hour += 12;
    if (p.AmPm == "AM" && hour == 12) hour = 0;
    p.Hour = std::to_string(hour);
  }
  std::string r;
  if (!p.Year.empty()) {
    r = Padded(p.Year, 4);
    if (!p.Month.empty()) r += "-" + Padded(p.Month, 2);
    if (!p.Day.empty()) r += "-" + Padded(p.Day, 2);
  }
  if (!p.Hour.empty()) {
    // For example, year 2024, month 3, day 7, hour 5 and minute 4 give 2024-03-07 05:04; each time
    // part is written only after the one before it.
    r += (r.empty() ? "" : " ") + Padded(p.Hour, 2);
    if (!p.Minute.empty()) {
      r += ":" + Padded(p.Minute, 2);
      if (!p.Second.empty()) {
        r += ":" + Padded(p.Second, 2);
        if (!p.Fraction.empty()) r += "." + p.Fraction;
      }
    }
  }
  CurrentValue = r;
}

void TSqliteDateFormatParser::NormalizeValue() { CurrentValue = Trim(CurrentValue); }
