/*
 * Turns scheduler data into display text. Masks of days, months and weeks become lists joined by
 * ", ", and dates and times are formatted with strftime_l in the time locale of the environment. A
 * fresh TUserLocale is made for each call and freed when the call ends, so a change to the
 * environment shows on the next call. TriggerText picks a sentence for each trigger type and fills
 * in these pieces.
 */
#include "platform/taskscheduler/TaskText.h"

#include <langinfo.h>
#include <locale.h>
#include <time.h>

#include "platform/rtl/StrUtils.h"

namespace {

// The user's time locale, taken afresh from the environment.
class TUserLocale {
public:
  // An empty name asks for the locale the environment names. If that locale cannot be made, "C" is
  // used instead; if both fail, FLocale stays null.
  TUserLocale() {
    FLocale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    if (!FLocale) FLocale = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
  }
  // A null FLocale is not freed, so an object whose two newlocale calls both failed is still
  // destroyed without error.
  ~TUserLocale() {
    if (FLocale) freelocale(FLocale);
  }
  // Copying is deleted so that no two objects own one locale_t and free it twice.
  TUserLocale(const TUserLocale&) = delete;
  TUserLocale& operator=(const TUserLocale&) = delete;
  locale_t Get() const { return FLocale; }

private:
  locale_t FLocale;
};

// Builds a struct tm from the TDateTime and formats it; milliseconds are decoded but dropped.
std::string Strftime(const char* format, TDateTime value) {
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(value, y, mo, d, h, mi, s, ms);
  struct tm tm {};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  // tm_wday counts from 0 for Sunday, so the value from DayOfWeek is lowered by one to match.
  tm.tm_wday = DayOfWeek(value) - 1;
  // A value of -1 lets the C library work out daylight saving itself.
  tm.tm_isdst = -1;
  TUserLocale locale;
  char buf[128];
  // strftime_l returns 0 when the result does not fit the 128 bytes, so an overlong text comes
  // back empty.
  size_t n = strftime_l(buf, sizeof buf, format, &tm, locale.Get());
  return std::string(buf, n);
}

// Bits 0 to 4 of WeeksOfMonth name the first to fourth and the last week. For example, mask
// 0b00101 gives "First, Third".
std::string WeekWords(const ITrigger& t) {
  static const char* const names[5] = {"First", "Second", "Third", "Fourth", "Last"};
  std::vector<std::string> words;
  for (int i = 0; i < 5; ++i)
    if (t.WeeksOfMonth & (1 << i)) words.push_back(names[i]);
  // RunOnLastWeekOfMonth adds "Last" only when bit 4 has not already added it, so the word never
  // appears twice.
  if (!(t.WeeksOfMonth & 16) && t.RunOnLastWeekOfMonth) words.push_back("Last");
  return Join(words, ", ");
}

// Bit i stands for day i + 1, so mask 0b101 gives "1, 3"; bit 31 is ignored.
std::string DayNumbersText(std::uint32_t mask) {
  std::vector<std::string> days;
  for (int i = 0; i < 31; ++i)
    if (mask & (1u << i)) days.push_back(std::to_string(i + 1));
  return Join(days, ", ");
}

// The locale's date format; the C and POSIX locales' "%m/%d/%y" (a year of
// two digits, a month first that most readers take for a day) becomes the
// year-month-day date the date fields of the task windows show.
std::string DateFormat() {
  TUserLocale locale;
  // D_FMT is the date layout of the locale as a strftime format.
  const char* format = nl_langinfo_l(D_FMT, locale.Get());
  // A null format or the C layout gives year-month-day; any other locale keeps its own "%x".
  return format && std::string(format) != "%m/%d/%y" ? "%x" : "%Y-%m-%d";
}

}  // namespace

// Bit i stands for month i + 1; bits 12 and above are ignored.
std::string MonthNumbersText(std::uint32_t mask) {
  std::vector<std::string> months;
  for (int i = 0; i < 12; ++i)
    if (mask & (1u << i)) months.push_back(std::to_string(i + 1));
  return Join(months, ", ");
}

std::string DayNamesText(std::uint32_t mask) {
  TUserLocale locale;
  std::vector<std::string> days;
  for (int i = 0; i < 7; ++i)
    if (mask & (1u << i)) days.push_back(nl_langinfo_l(static_cast<nl_item>(DAY_1 + i), locale.Get()));
  return Join(days, ", ");
}

std::string LocaleDateText(TDateTime value) { return Strftime(DateFormat().c_str(), value); }
std::string LocaleTimeText(TDateTime value) { return Strftime("%X", value); }
std::string LocaleDateTimeText(TDateTime value) { return Strftime((DateFormat() + " %X").c_str(), value); }

// ParseBoundary's empty result means the text did not parse, and that case throws. An empty text
// is not parsed at all and gives 0.
TDateTime BoundaryDateTime(const std::string& text) {
  if (text.empty()) return 0;
  auto value = ParseBoundary(text);
  if (!value) throw EConvertError("'" + text + "' is not a valid date and time");
  return *value;
}

std::string TriggerText(const ITrigger& t) {
  // The start boundary is parsed for every trigger type, so an invalid one throws even for types
  // whose text shows no time.
  const TDateTime x = BoundaryDateTime(t.StartBoundary);
  // The lambdas format on demand, so types without a time or date never call strftime.
  auto time = [&] { return LocaleTimeText(x); };
  auto date = [&] { return LocaleDateText(x); };
  switch (t.Type) {
    case TASK_TRIGGER_EVENT: return "At event";
    case TASK_TRIGGER_TIME: return Format("At %s on %s", {time(), date()});
    case TASK_TRIGGER_DAILY:
      // A DaysInterval of 0 or 1 both read as "every day"; 3 reads "every 3 days".
      return t.DaysInterval < 2 ? Format("At %s every day", {time()})
                                : Format("At %s every %d days", {time(), t.DaysInterval});
    case TASK_TRIGGER_WEEKLY:
      return t.WeeksInterval < 2
                 ? Format("At %s every %s of every week, starting %s", {time(), DayNamesText(t.DaysOfWeek), date()})
                 : Format("At %s every %s of every %d weeks, starting %s",
                          {time(), DayNamesText(t.DaysOfWeek), t.WeeksInterval, date()});
    case TASK_TRIGGER_MONTHLY:
      return Format("At %s on day %s of month %s, starting %s",
                    {time(), DayNumbersText(t.DaysOfMonth), MonthNumbersText(t.MonthsOfYear), date()});
    case TASK_TRIGGER_MONTHLYDOW:
      return Format("Runs at %s on the %s %s of month %s, starting %s",
                    {time(), WeekWords(t), DayNamesText(t.DaysOfWeek), MonthNumbersText(t.MonthsOfYear), date()});
    case TASK_TRIGGER_IDLE: return "When computer is idle";
    case TASK_TRIGGER_REGISTRATION: return "At task creation/modification";
    case TASK_TRIGGER_BOOT: return "On system startup";
    case TASK_TRIGGER_LOGON: return "At logon";
    case TASK_TRIGGER_SESSION_STATE_CHANGE:
      switch (t.StateChange) {
        case TASK_REMOTE_CONNECT: return "At connect to user session";
        case TASK_REMOTE_DISCONNECT: return "At disconnect from user session";
        case TASK_SESSION_LOCK: return "At session lock";
        // Any state other than connect, disconnect and lock, unlock included, reads as unlock.
        default: return "At session unlock";
      }
    // An unknown trigger type falls back to its number, for example "Trigger 42".
    default: return Format("Trigger %d", {t.Type});
  }
}
