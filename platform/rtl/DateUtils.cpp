/*
 * Converts between calendar values and TDateTime, a double counting days from 1899-12-30 with the
 * time of day as its fraction; for negative values the fraction still runs forward from that day's
 * midnight, so -1.25 is 1899-12-29 06:00. Encoding goes through DaysFromCivil less kDateDelta, and
 * Compose joins date and time. Decoding goes through Split (whole days, rounded milliseconds) and
 * then CivilFromDays. The Inc and Between functions move through a linear millisecond line and
 * back. FormatDateTime walks a format string of letter tokens and quoted literals, and
 * TryIsoStrToDateTime parses a fixed-width ISO-like text.
 */
#include "platform/rtl/DateUtils.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include "platform/rtl/StrUtils.h"

const char* const ShortMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const LongMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
const char* const ShortDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const LongDayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

namespace {
// Days from 0001-01-01 (day 0) to 1899-12-30.
constexpr std::int64_t kDateDelta = 693593;

// Counts whole years before y with the Gregorian leap rule, then adds the days of the months
// before m and a leap day past February. For 1899-12-30 this gives 693230 + 334 + 29 = 693593,
// which is kDateDelta.
std::int64_t DaysFromCivil(int y, int m, int d) {  // days since 0001-01-01 (day 0)
  std::int64_t yy = y - 1;
  static const int cum[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  std::int64_t days = yy * 365 + yy / 4 - yy / 100 + yy / 400 + cum[m - 1] + d - 1;
  if (m > 2 && IsLeapYear(y)) ++days;
  return days;
}

// Peels off 400-year cycles (146097 days), centuries (36524), 4-year cycles (1461) and years
// (365), then walks the month lengths. The clamps at 4 keep the last day of a leap cycle in its
// own year instead of spilling into the next. For 693593: 4 cycles, 2 centuries, 24 four-year
// cycles and 2 years give 1899, and 363 days left give December 30.
void CivilFromDays(std::int64_t n, int& y, int& m, int& d) {  // n: days since 0001-01-01
  // Algorithm on 400-year cycles.
  std::int64_t n400 = n / 146097;
  n %= 146097;
  std::int64_t n100 = n / 36524;
  if (n100 == 4) n100 = 3;
  n -= n100 * 36524;
  std::int64_t n4 = n / 1461;
  n %= 1461;
  std::int64_t n1 = n / 365;
  if (n1 == 4) n1 = 3;
  n -= n1 * 365;
  y = static_cast<int>(n400 * 400 + n100 * 100 + n4 * 4 + n1 + 1);
  m = 1;
  while (true) {
    int dim = DaysInAMonth(y, m);
    if (n < dim) break;
    n -= dim;
    ++m;
  }
  d = static_cast<int>(n) + 1;
}

// Splits into whole days since 1899-12-30 and milliseconds of the day (rounded).
void Split(TDateTime dt, std::int64_t& days, std::int64_t& ms) {
  // The fraction is taken as a magnitude, so -1.25 splits into day -1 and 21600000 ms.
  double whole = std::trunc(dt);
  double frac = std::fabs(dt - whole);
  days = static_cast<std::int64_t>(whole);
  ms = static_cast<std::int64_t>(std::llround(frac * MSecsPerDay));
  // Rounding a fraction such as 0.9999999999 can reach a whole day, so the day carries over, away
  // from zero for negative values.
  if (ms >= 86400000) {
    ms -= 86400000;
    days += dt < 0 ? -1 : 1;
    if (dt < 0 && days == 0) {
      // -0.99999999 rounds to the next midnight, which is day 0.
    }
  }
}

// For a negative date the time is subtracted, so the fraction still adds time: Compose(-1, 0.25)
// is -1.25.
TDateTime Compose(double date, double time) { return date < 0 ? date - time : date + time; }
}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0) && (year % 100 != 0 || year % 400 == 0); }

// Returns 0 for a month outside 1..12.
int DaysInAMonth(int year, int month) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return (month == 2 && IsLeapYear(year)) ? 29 : days[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
  // Only years 1..9999 and days that exist in the month are accepted; 2023-02-29 fails because
  // DaysInAMonth gives 28.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInAMonth(year, month)) return false;
  // 1900-01-01 gives 693595 - 693593 = 2.
  result = static_cast<double>(DaysFromCivil(year, month, day) - kDateDelta);
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result) {
  if (hour < 0 || hour >= 24 || minute < 0 || minute >= 60 || second < 0 || second >= 60 || msec < 0 || msec >= 1000)
    return false;
  // 12:00:00.000 is 43200000 ms, half a day, so 0.5.
  result = (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / MSecsPerDay;
  return true;
}

bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec, TDateTime& result) {
  TDateTime d, t;
  if (!TryEncodeDate(year, month, day, d) || !TryEncodeTime(hour, minute, second, msec, t)) return false;
  result = Compose(d, t);
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime r;
  if (!TryEncodeDate(year, month, day, r)) throw EConvertError("Invalid argument to date encode");
  return r;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  TDateTime r;
  if (!TryEncodeTime(hour, minute, second, msec, r)) throw EConvertError("Invalid argument to time encode");
  return r;
}

// Unlike TryEncodeDateTime, this raises EConvertError on a bad part.
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
  return Compose(EncodeDate(year, month, day), EncodeTime(hour, minute, second, msec));
}

void DecodeDateTime(TDateTime dt, int& year, int& month, int& day, int& hour, int& minute, int& second, int& msec) {
  std::int64_t days, ms;
  Split(dt, days, ms);
  // Days before 0001-01-01 are clamped to it, so such values decode as that date with their time.
  std::int64_t n = days + kDateDelta;
  if (n < 0) n = 0;
  CivilFromDays(n, year, month, day);
  // Split keeps ms below one day, so hour stays in 0..23.
  hour = static_cast<int>(ms / 3600000);
  minute = static_cast<int>(ms / 60000 % 60);
  second = static_cast<int>(ms / 1000 % 60);
  msec = static_cast<int>(ms % 1000);
}

void DecodeDate(TDateTime dt, int& year, int& month, int& day) {
  int h, n, s, z;
  DecodeDateTime(dt, year, month, day, h, n, s, z);
}

void DecodeTime(TDateTime dt, int& hour, int& minute, int& second, int& msec) {
  int y, m, d;
  DecodeDateTime(dt, y, m, d, hour, minute, second, msec);
}

int DayOfWeek(TDateTime dt) {
  std::int64_t days, ms;
  Split(dt, days, ms);
  // 1899-12-30 was a Saturday (7).
  std::int64_t w = ((days % 7) + 7 + 6) % 7;  // 0 = Sunday
  return static_cast<int>(w) + 1;
}

TDateTime Now() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  // Before the epoch the count is negative, so the remainder is brought back into 0..999.
  auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  if (ms < 0) ms += 1000;
  std::tm tm{};
  localtime_r(&t, &tm);
  // A leap second (tm_sec 60) is clamped to 59, since EncodeTime rejects 60.
  return EncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                        tm.tm_sec > 59 ? 59 : tm.tm_sec, static_cast<int>(ms));
}

TDateTime Date() { return std::trunc(Now()); }

TDateTime Time() {
  TDateTime n = Now();
  return n - std::trunc(n);
}

// 25569.0 is the TDateTime of 1970-01-01, the Unix epoch.
TDateTime UnixToDateTime(std::int64_t unixSeconds) { return 25569.0 + static_cast<double>(unixSeconds) / SecsPerDay; }

// Rounds to the nearest second rather than truncating.
std::int64_t DateTimeToUnix(TDateTime dt) { return std::llround((dt - 25569.0) * SecsPerDay); }

namespace {
// Milliseconds on a continuous time line (handles the negative encoding).
std::int64_t ToLinearMs(TDateTime dt) {
  std::int64_t days, ms;
  Split(dt, days, ms);
  if (dt < 0 && days <= 0) {
    // days counts toward the past, the fraction forward from that midnight
    return days * 86400000 + ms;
  }
  return days * 86400000 + ms;
}
TDateTime FromLinearMs(std::int64_t total) {
  // Floor division for negative totals, so ms stays in 0..86399999. -64800000 gives day -1 and
  // 21600000 ms, which Compose turns back into -1.25.
  std::int64_t days = total >= 0 ? total / 86400000 : -((-total + 86399999) / 86400000);
  std::int64_t ms = total - days * 86400000;
  return Compose(static_cast<double>(days), static_cast<double>(ms) / MSecsPerDay);
}
}  // namespace

// Goes through linear milliseconds so that adding time to a negative value moves it forward
// correctly; adding raw doubles would not.
TDateTime IncDay(TDateTime dt, int days) {
  return FromLinearMs(ToLinearMs(dt) + static_cast<std::int64_t>(days) * 86400000);
}
TDateTime IncSecond(TDateTime dt, std::int64_t seconds) { return FromLinearMs(ToLinearMs(dt) + seconds * 1000); }
TDateTime IncMilliSecond(TDateTime dt, std::int64_t msecs) { return FromLinearMs(ToLinearMs(dt) + msecs); }
// The distance is absolute, so the order of a and b does not matter.
std::int64_t MilliSecondsBetween(TDateTime a, TDateTime b) {
  std::int64_t d = ToLinearMs(a) - ToLinearMs(b);
  return d < 0 ? -d : d;
}

namespace {
// Only pads, never cuts: Pad(7, 2) is "07" and Pad(2024, 2) stays "2024".
std::string Pad(int v, int width) {
  std::string s = std::to_string(v);
  if (static_cast<int>(s.size()) < width) s.insert(0, width - s.size(), '0');
  return s;
}

// Skips quoted literals, so a quoted "am/pm" does not switch hours to 12-hour form; an unclosed
// quote ends the search with false.
bool HasAmPm(std::string_view f) {
  for (std::size_t i = 0; i < f.size(); ++i) {
    char c = f[i];
    if (c == '"' || c == '\'') {
      auto e = f.find(c, i + 1);
      if (e == std::string_view::npos) return false;
      i = e;
      continue;
    }
    if ((c == 'a' || c == 'A') &&
        (StartsText("am/pm", f.substr(i)) || StartsText("a/p", f.substr(i)) || StartsText("ampm", f.substr(i))))
      return true;
  }
  return false;
}

// depth stops the c and t tokens from expanding again inside the formats they expand into.
// lastWasHour tells the m token whether it follows an hour token.
void FormatInto(std::string& out, std::string_view f, TDateTime dt, int depth) {
  int year, month, day, hour, minute, second, msec;
  DecodeDateTime(dt, year, month, day, hour, minute, second, msec);
  bool ampm = HasAmPm(f);
  bool lastWasHour = false;
  std::size_t i = 0;
  auto count = [&](char c) {
    std::size_t n = 0;
    while (i + n < f.size() && LoCase(f[i + n]) == c) ++n;
    return n;
  };
  // Does a seconds token follow (ignoring separators) from position p?
  auto secondsFollow = [&](std::size_t p) {
    while (p < f.size() && !IsAsciiLetter(f[p])) ++p;
    return p < f.size() && LoCase(f[p]) == 's';
  };
  while (i < f.size()) {
    char c = f[i];
    char lc = LoCase(c);
    if (c == '"' || c == '\'') {
      auto e = f.find(c, i + 1);
      if (e == std::string_view::npos) e = f.size();
      out.append(f.substr(i + 1, e - i - 1));
      i = e + 1;
      continue;
    }
    switch (lc) {
      case 'y': {
        std::size_t n = count('y');
        // One or two y give the last two digits (2024 gives "24"); three or more give four digits.
        out += n <= 2 ? Pad(year % 100, 2) : Pad(year, 4);
        i += n;
        lastWasHour = false;
        continue;
      }
      case 'm': {
        std::size_t n = count('m');
        // One or two m mean minutes right after an hour token or before a seconds token: "hh:mm"
        // and "mm:ss" give minutes, "m/d" gives the month.
        bool minutes = (lastWasHour || secondsFollow(i + n)) && n <= 2;
        if (minutes)
          out += n == 1 ? std::to_string(minute) : Pad(minute, 2);
        else if (n == 1)
          out += std::to_string(month);
        else if (n == 2)
          out += Pad(month, 2);
        else if (n == 3)
          out += ShortMonthNames[month - 1];
        else
          out += LongMonthNames[month - 1];
        i += n;
        lastWasHour = false;
        continue;
      }
      case 'd': {
        std::size_t n = count('d');
        // Five d give the short date m/d/yyyy and six or more give the long date with weekday and
        // month names.
        if (n == 1)
          out += std::to_string(day);
        else if (n == 2)
          out += Pad(day, 2);
        else if (n == 3)
          out += ShortDayNames[DayOfWeek(dt) - 1];
        else if (n == 4)
          out += LongDayNames[DayOfWeek(dt) - 1];
        else if (n == 5)
          out += Pad(month, 1) + "/" + std::to_string(day) + "/" + Pad(year, 4);
        else
          out += std::string(LongDayNames[DayOfWeek(dt) - 1]) + ", " + LongMonthNames[month - 1] + " " +
                 std::to_string(day) + ", " + Pad(year, 4);
        i += n;
        lastWasHour = false;
        continue;
      }
      case 'h': {
        std::size_t n = count('h');
        int h = hour;
        // Any am/pm token anywhere in the format switches every h to a 12-hour clock, where 0
        // becomes 12.
        if (ampm) {
          h = hour % 12;
          if (h == 0) h = 12;
        }
        out += n == 1 ? std::to_string(h) : Pad(h, 2);
        i += n;
        lastWasHour = true;
        continue;
      }
      case 'n': {
        std::size_t n = count('n');
        out += n == 1 ? std::to_string(minute) : Pad(minute, 2);
        i += n;
        lastWasHour = false;
        continue;
      }
      case 's': {
        std::size_t n = count('s');
        out += n == 1 ? std::to_string(second) : Pad(second, 2);
        i += n;
        lastWasHour = false;
        continue;
      }
      case 'z': {
        std::size_t n = count('z');
        // Three or more z pad the milliseconds to three digits; fewer leave them unpadded.
        out += n >= 3 ? Pad(msec, 3) : std::to_string(msec);
        i += n;
        lastWasHour = false;
        continue;
      }
      case 'a': {
        std::string_view rest = f.substr(i);
        if (StartsText("am/pm", rest)) {
          // The case of the token's first letter picks the case of the output; "ampm" always gives
          // upper case.
          bool upper = rest[0] == 'A';
          out += hour < 12 ? (upper ? "AM" : "am") : (upper ? "PM" : "pm");
          i += 5;
        } else if (StartsText("a/p", rest)) {
          bool upper = rest[0] == 'A';
          out += hour < 12 ? (upper ? "A" : "a") : (upper ? "P" : "p");
          i += 3;
        } else if (StartsText("ampm", rest)) {
          out += hour < 12 ? "AM" : "PM";
          i += 4;
        } else {
          out += c;
          ++i;
        }
        continue;
      }
      case 'c':
        if (depth == 0) {
          FormatInto(out, "m/d/yyyy", dt, 1);
          int h2, n2, s2, z2;
          DecodeTime(dt, h2, n2, s2, z2);
          // The time part is added only when the value has a time other than midnight.
          if (h2 || n2 || s2 || z2) {
            out += ' ';
            FormatInto(out, "h:nn:ss AMPM", dt, 1);
          }
        }
        ++i;
        continue;
      case 't':
        if (depth == 0) {
          std::size_t n = count('t');
          FormatInto(out, n >= 2 ? "h:nn:ss AMPM" : "h:nn AMPM", dt, 1);
          i += n;
        } else {
          out += c;
          ++i;
        }
        continue;
      default:
        out += c;
        ++i;
        // Only ':' and ' ' keep the hour context, so in "h:m" the m still means minutes.
        lastWasHour = lastWasHour && (c == ':' || c == ' ');
        continue;
    }
  }
}
}  // namespace

std::string FormatDateTime(std::string_view format, TDateTime dt) {
  std::string out;
  // An empty format acts as "c".
  if (format.empty()) format = "c";
  FormatInto(out, format, dt, 0);
  return out;
}

std::string DateToStr(TDateTime dt) { return FormatDateTime("m/d/yyyy", dt); }
std::string TimeToStr(TDateTime dt) { return FormatDateTime("h:nn:ss AMPM", dt); }
std::string DateTimeToStr(TDateTime dt) { return FormatDateTime("c", dt); }

// Accepts "yyyy-mm-dd" (or with '/'), that date followed by ' ' or 'T' and a time, or a time
// alone. A time is "hh:mm", optionally with ":ss" and a fraction. Every number has a fixed width,
// and nothing may follow.
bool TryIsoStrToDateTime(std::string_view text, TDateTime& result) {
  std::string s = Trim(text);
  std::size_t p = 0;
  auto num = [&](int digits, int& v) {
    if (p + digits > s.size()) return false;
    v = 0;
    for (int k = 0; k < digits; ++k) {
      if (!IsAsciiDigit(s[p + k])) return false;
      v = v * 10 + (s[p + k] - '0');
    }
    p += digits;
    return true;
  };
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, ms = 0;
  bool hasDate = false;
  // A date is recognised only when the fifth character is the separator and the text has at least
  // ten characters, which also keeps the s[p++] reads in range.
  if (s.size() >= 10 && (s[4] == '-' || s[4] == '/')) {
    char sep = s[4];
    if (!num(4, y) || s[p++] != sep || !num(2, mo) || p >= s.size() || s[p++] != sep || !num(2, d)) return false;
    hasDate = true;
    if (p == s.size()) return TryEncodeDate(y, mo, d, result);
    if (s[p] != ' ' && s[p] != 'T') return false;
    ++p;
  }
  // A time alone must start with exactly two hour digits, so "9:30" is rejected.
  if (!num(2, h) || p >= s.size() || s[p++] != ':' || !num(2, mi)) return false;
  if (p < s.size() && s[p] == ':') {
    ++p;
    if (!num(2, sec)) return false;
    if (p < s.size() && s[p] == '.') {
      ++p;
      std::size_t start = p;
      while (p < s.size() && IsAsciiDigit(s[p])) ++p;
      std::string frac = s.substr(start, p - start);
      if (frac.empty()) return false;
      // Only the first three digits of the fraction count, padded on the right: ".5" gives 500 and
      // ".12345" gives 123.
      frac = (frac + "000").substr(0, 3);
      ms = std::stoi(frac);
    }
  }
  if (p != s.size()) return false;
  TDateTime t;
  if (!TryEncodeTime(h, mi, sec, ms, t)) return false;
  if (!hasDate) {
    result = t;
    return true;
  }
  TDateTime dd;
  if (!TryEncodeDate(y, mo, d, dd)) return false;
  result = Compose(dd, t);
  return true;
}
