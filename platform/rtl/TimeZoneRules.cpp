/*
 * Maps an instant to the UTC offset in force by a binary search over changes kept in instant
 * order, and maps a local clock time back to the zero, one or two instants that show it by testing
 * each nearby offset. It also converts between seconds since 1970 and civil date-times with era
 * arithmetic over 400-year cycles, and reads and writes the fixed "yyyy-mm-dd hh:nn:ss" form.
 * OffsetAt, and so InstantsOf, give right answers only when AddChange was called in order of the
 * instants.
 */
#include "platform/rtl/TimeZoneRules.h"

#include <algorithm>

void TTimeZoneRules::AddChange(int64_t instant, int32_t offset) { FChanges.emplace_back(instant, offset); }

int32_t TTimeZoneRules::OffsetAt(int64_t instant) const {
  // upper_bound finds the first change strictly after the instant, so a change at exactly that
  // instant already applies. With FFirstOffset 0 and one change (100, 3600): OffsetAt(99) is 0 and
  // OffsetAt(100) is 3600.
  auto after = std::upper_bound(FChanges.begin(), FChanges.end(), instant,
                                [](int64_t t, const std::pair<int64_t, int32_t>& c) { return t < c.first; });
  return after == FChanges.begin() ? FFirstOffset : std::prev(after)->second;
}

std::vector<int64_t> TTimeZoneRules::InstantsOf(int64_t local) const {
  // Every offset in use within two days of the local time (no zone's offset
  // is a day or more from UTC): each gives an instant when the clocks show
  // that offset then.
  constexpr int64_t kReach = 2 * 86400;
  std::vector<int32_t> offsets = {OffsetAt(local - kReach)};
  auto from = std::lower_bound(FChanges.begin(), FChanges.end(), local - kReach,
                               [](const std::pair<int64_t, int32_t>& c, int64_t t) { return c.first < t; });
  for (auto it = from; it != FChanges.end() && it->first <= local + kReach; ++it) offsets.push_back(it->second);
  std::vector<int64_t> instants;
  // Each candidate offset yields the instant local - offset, kept only when that offset is really
  // in force then. With first offset 3600 and a change (1000, 0), local 4000 gives 400 and 4000
  // (shown twice). With first offset 0 and a change (1000, 3600), local 1500 gives none (a gap).
  // The find drops an instant reached by an offset listed twice.
  for (int32_t offset : offsets) {
    const int64_t instant = local - offset;
    if (OffsetAt(instant) == offset && std::find(instants.begin(), instants.end(), instant) == instants.end())
      instants.push_back(instant);
  }
  std::sort(instants.begin(), instants.end());
  return instants;
}

// Days since 1970-01-01 of a civil date, and back (H. Hinnant's algorithms).
namespace {

int64_t DaysOfCivil(int64_t y, int m, int d) {
  // Counts years from March, so a leap day falls at the end of the counted year. Trace of
  // 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 + 135080 -
  // 719468 = 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

}  // namespace

int64_t SecondsOfCivil(const TCivilTime& t) {
  return DaysOfCivil(t.Year, t.Month, t.Day) * 86400 + int64_t(t.Hour) * 3600 + int64_t(t.Minute) * 60 + t.Second;
}

TCivilTime CivilOfSeconds(int64_t seconds) {
  // Division truncates toward zero, so a negative rest is moved into 0..86399 with one day less.
  // For example, -1 gives 1969-12-31 23:59:59.
  int64_t days = seconds / 86400, rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  TCivilTime t;
  t.Hour = int(rest / 3600);
  t.Minute = int(rest / 60 % 60);
  t.Second = int(rest % 60);
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  t.Day = int(doy - (153 * mp + 2) / 5 + 1);
  t.Month = int(mp < 10 ? mp + 3 : mp - 9);
  t.Year = int(yoe + era * 400 + (t.Month <= 2));
  return t;
}

namespace {

bool ReadDigits(std::string_view text, size_t from, size_t count, int& value) {
  value = 0;
  for (size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

void AppendDigits(std::string& out, int value, int width) {
  char buffer[12];
  int n = 0;
  // Writes the digits in reverse into the buffer and pads with zeros up to the width. A wider
  // value keeps all its digits: 7 at width 2 gives "07", and 12345 at width 4 gives "12345".
  do {
    buffer[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 || n < width);
  while (n > 0) out += buffer[--n];
}

}  // namespace

bool ReadCivilTime(std::string_view text, TCivilTime& t) {
  if (text.size() < 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' || text[16] != ':')
    return false;
  // The size check above keeps every ReadDigits index inside the text.
  if (!ReadDigits(text, 0, 4, t.Year) || !ReadDigits(text, 5, 2, t.Month) || !ReadDigits(text, 8, 2, t.Day) ||
      !ReadDigits(text, 11, 2, t.Hour) || !ReadDigits(text, 14, 2, t.Minute) || !ReadDigits(text, 17, 2, t.Second))
    return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (t.Month < 1 || t.Month > 12 || t.Day < 1 || t.Hour > 23 || t.Minute > 59 || t.Second > 59) return false;
  // Gregorian leap rule: 29 February passes in 2000 but not in 1900.
  const bool leap = t.Year % 4 == 0 && (t.Year % 100 != 0 || t.Year % 400 == 0);
  return t.Day <= kDays[t.Month - 1] + (t.Month == 2 && leap ? 1 : 0);
}

void AppendCivilTime(std::string& out, const TCivilTime& t, char separator) {
  AppendDigits(out, t.Year, 4);
  out += '-';
  AppendDigits(out, t.Month, 2);
  out += '-';
  AppendDigits(out, t.Day, 2);
  out += separator;
  AppendDigits(out, t.Hour, 2);
  out += ':';
  AppendDigits(out, t.Minute, 2);
  out += ':';
  AppendDigits(out, t.Second, 2);
}
