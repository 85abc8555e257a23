/*
 * Converts between the scheduler's texts and values: minutes and ISO-8601 durations, system time
 * records and date-times, and month and day masks through shared text helpers. Each name
 * comparison builds a TCollation, which takes its collating and character rules from the
 * environment, turns UTF-8 into wide text (lowercased on request) and collates it. The two system
 * questions go to the default task environment's system object.
 */
#include "scheduler/saUtils.h"

#include <locale.h>
#include <wctype.h>

#include <climits>

#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Utf.h"
#include "platform/taskscheduler/TaskSystem.h"
#include "platform/taskscheduler/TaskText.h"

namespace {

// The user's collation, taken from the environment.
class TCollation {
public:
  TCollation() {
    // An empty locale name takes the rules from the environment, and C.UTF-8 is tried when that
    // fails. If both fail, FLocale stays null and the methods below fall back to plain code-point
    // order without folding.
    FLocale = newlocale(LC_COLLATE_MASK | LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (!FLocale) FLocale = newlocale(LC_COLLATE_MASK | LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  }
  ~TCollation() {
    if (FLocale) freelocale(FLocale);
  }
  TCollation(const TCollation&) = delete;
  TCollation& operator=(const TCollation&) = delete;

  std::wstring Wide(const std::string& text, bool fold) const {
    std::wstring out;
    size_t pos = 0;
    while (pos < text.size()) {
      // The loop relies on NextCodePoint moving pos past the code point it reads.
      wchar_t c = static_cast<wchar_t>(NextCodePoint(text, pos));
      out += fold && FLocale ? static_cast<wchar_t>(towlower_l(static_cast<wint_t>(c), FLocale)) : c;
    }
    return out;
  }
  int Collate(const std::wstring& a, const std::wstring& b) const {
    int r = FLocale ? wcscoll_l(a.c_str(), b.c_str(), FLocale) : a.compare(b);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
  }

private:
  locale_t FLocale;
};

int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

}  // namespace

std::string MonthsToStr(std::uint32_t mask) { return MonthNumbersText(mask); }

std::string DaysOfWeekToStr(std::uint32_t mask) { return DayNamesText(mask); }

TDateTime VistaDateTimeToDateTime(const std::string& text) { return BoundaryDateTime(text); }

TDateTime SysTimeToDateTime(const TSystemTime& t) {
  // Counts the days of the whole years before wYear, with Gregorian leap days: for 2000, y = 1999
  // gives 729,635 + 499 - 19 + 4 = 730,119. The day of the month and a fixed offset are then
  // added.
  const std::int64_t y = t.wYear - 1;
  std::int64_t days = y * 365 + y / 4 - y / 100 + y / 400 + t.wDay - 693594;
  const bool leap = t.wYear % 4 == 0 && (t.wYear % 100 != 0 || t.wYear % 400 == 0);
  static const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Adds the months before wMonth, with February's leap day; month 0 adds none and a month above
  // 12 stops after December.
  for (int m = 1; m < t.wMonth && m <= 12; ++m) days += lengths[m - 1] + (m == 2 && leap ? 1 : 0);
  // Time of day as a share of 86,400,000 ms, so 12:00:00.000 gives 0.5.
  const double fraction = (t.wHour * 3600000.0 + t.wMinute * 60000.0 + t.wSecond * 1000.0 + t.wMilliseconds) /
                          86400000.0;
  return static_cast<double>(days) + fraction;
}

int TaskCompareText(const std::string& a, const std::string& b) {
  TCollation c;
  return c.Collate(c.Wide(a, true), c.Wide(b, true));
}

int TaskCompareStr(const std::string& a, const std::string& b) {
  TCollation c;
  // Letters first: names that differ only in letter case then compare with case.
  if (int r = c.Collate(c.Wide(a, true), c.Wide(b, true))) return r;
  if (int r = c.Collate(c.Wide(a, false), c.Wide(b, false))) return r;
  // Only byte-identical names compare equal, so names the locale ranks alike still get a fixed
  // order.
  return Sign(a.compare(b));
}

bool IsVistaOrLater() { return TTaskEnvironment::Default()->System->UserManagerAvailable(); }

bool UserIsAdmin() { return TTaskEnvironment::Default()->System->IsRoot(); }

std::string MinutesToDuration(std::uint32_t m) {
  // 61 gives "PT1H1M"; once there are days, the hours are written even when 0.
  const std::uint32_t days = m / 1440, hours = m % 1440 / 60, minutes = m % 60;
  if (days > 0) return Format("P%dDT%dH%dM", {days, hours, minutes});
  if (hours > 0) return Format("PT%dH%dM", {hours, minutes});
  return Format("PT%dM", {minutes});
}

std::uint32_t DurationToMinutes(const std::string& text) {
  std::string rest = StartsStr("P", text) ? text.substr(1) : text;
  const size_t t = rest.find('T');
  const std::string datePart = t == std::string::npos ? rest : rest.substr(0, t);
  const std::string timePart = t == std::string::npos ? "" : rest.substr(t + 1);
  std::uint64_t total = 0;
  // Starting at index 1 leaves room for a digit before each unit letter. "P1DT2H30M" splits into
  // "1D" and "2H30M", giving 1440 + 120 + 30 = 1590.
  for (size_t i = 1; i < datePart.size(); ++i)
    if (datePart[i] == 'D')
      total += 1440ull * static_cast<std::uint64_t>(TrailingNumber(datePart, static_cast<int>(i)));
  for (size_t i = 1; i < timePart.size(); ++i) {
    if (timePart[i] == 'H')
      total += 60ull * static_cast<std::uint64_t>(TrailingNumber(timePart, static_cast<int>(i)));
    else if (timePart[i] == 'M')
      total += static_cast<std::uint64_t>(TrailingNumber(timePart, static_cast<int>(i)));
  }
  // Summed in 64 bits and capped, so a huge day count gives UINT32_MAX instead of wrapping.
  return total > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(total);
}

std::string TextToDuration(const std::string& text) {
  if (text.empty()) return "";
  if (text == "Immediately") return "PT0S";
  const size_t blank = text.find(' ');
  if (blank == std::string::npos) return text;
  const std::string number = text.substr(0, blank);
  // Only the first letter after the blank picks the unit; a trailing blank gives ' ', so "5 "
  // becomes "PT5M".
  const char unit = blank + 1 < text.size() ? text[blank + 1] : ' ';
  if (unit == 'd') return "P" + number + "D";
  if (unit == 'h') return "PT" + number + "H";
  return "PT" + number + "M";
}

int TrailingNumber(const std::string& text, int position) {
  // For "PT12H" at 4 the scan stops at 2 and the value is 12. A negative position leaves both
  // loops empty and gives 0, and values past INT_MAX saturate.
  int start = std::min(position, static_cast<int>(text.size()));
  while (start > 0 && text[static_cast<size_t>(start - 1)] >= '0' && text[static_cast<size_t>(start - 1)] <= '9')
    --start;
  std::int64_t value = 0;
  for (int i = start; i < std::min(position, static_cast<int>(text.size())); ++i) {
    value = value * 10 + (text[static_cast<size_t>(i)] - '0');
    if (value > INT_MAX) return INT_MAX;
  }
  return static_cast<int>(value);
}
