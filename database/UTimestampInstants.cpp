#include "database/UTimestampInstants.h"

#include <algorithm>

#include "platform/rtl/SysUtils.h"

namespace {

constexpr int64_t kDay = 86400;
// The local times of instants every three hours, from a day before a local
// day to two days after it: every instant of that day lies among them.
constexpr int64_t kSampleStep = 10800;
constexpr int kSamples = 3 * kDay / kSampleStep + 1;

bool Digits(std::string_view t, size_t from, size_t count, int& value) {
  value = 0;
  for (size_t i = from; i < from + count; ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    value = value * 10 + (t[i] - '0');
  }
  return true;
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

// "YYYY-MM-DD HH:MM:SS" (what follows it is left to the caller) as seconds
// since 1970-01-01 00:00:00 of a clock without zone; false for a text that
// is no such time of the calendar (a zero date, a zero month or day).
bool ReadLocal(std::string_view t, int64_t& seconds) {
  if (t.size() < 19 || t[4] != '-' || t[7] != '-' || t[10] != ' ' || t[13] != ':' || t[16] != ':') return false;
  int y, mo, d, h, mi, s;
  if (!Digits(t, 0, 4, y) || !Digits(t, 5, 2, mo) || !Digits(t, 8, 2, d) || !Digits(t, 11, 2, h) ||
      !Digits(t, 14, 2, mi) || !Digits(t, 17, 2, s))
    return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || s > 59) return false;
  const bool leap = y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
  if (d > kDays[mo - 1] + (mo == 2 && leap ? 1 : 0)) return false;
  seconds = DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * kDay + h * 3600 + mi * 60 + s;
  return true;
}

void PutDigits(std::string& out, int64_t value, int width) {
  char buffer[24];
  int n = 0;
  do {
    buffer[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 || n < width);
  while (n > 0) out += buffer[--n];
}

void AppendLocal(std::string& out, int64_t seconds) {
  const int64_t days = seconds >= 0 ? seconds / kDay : (seconds - kDay + 1) / kDay;
  const int64_t rest = seconds - days * kDay;
  int64_t y;
  unsigned m, d;
  CivilFromDays(days, y, m, d);
  PutDigits(out, y, 4);
  out += '-';
  PutDigits(out, m, 2);
  out += '-';
  PutDigits(out, d, 2);
  out += ' ';
  PutDigits(out, rest / 3600, 2);
  out += ':';
  PutDigits(out, rest / 60 % 60, 2);
  out += ':';
  PutDigits(out, rest % 60, 2);
}

int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : (a - b + 1) / b; }

}  // namespace

bool TTimestampInstants::ParseOffset(std::string_view zone, int64_t& seconds) {
  // "+5:30" as well as "+05:30"; the hours of an offset the server takes.
  if (zone.size() < 5 || (zone[0] != '+' && zone[0] != '-')) return false;
  const size_t colon = zone.find(':');
  if (colon != 2 && colon != 3) return false;
  if (zone.size() != colon + 3) return false;
  int h, m;
  if (!Digits(zone, 1, colon - 1, h) || !Digits(zone, colon + 1, 2, m) || m > 59 || h > 14) return false;
  seconds = (zone[0] == '-' ? -1 : 1) * (h * 3600 + m * 60);
  return true;
}

TTimestampInstants::TTimestampInstants(const std::string& sessionZone, const std::string& targetZone, TLookup lookup)
    : FLookup(std::move(lookup)) {
  if (!ParseOffset(targetZone, FTargetOffset))
    throw Exception("TIMESTAMP values can be restated only in a zone of a fixed offset, not \"" + targetZone + "\".");
  FFixed = ParseOffset(sessionZone, FSessionOffset);
}

const TTimestampInstants::TDay& TTimestampInstants::DayOf(int64_t day) {
  auto found = FDays.find(day);
  if (found != FDays.end()) return found->second;
  const int64_t first = day * kDay - kDay;
  std::string sql = "SELECT ";
  for (int k = 0; k < kSamples; ++k)
    sql += (k ? ",IFNULL(FROM_UNIXTIME(" : "IFNULL(FROM_UNIXTIME(") + std::to_string(first + k * kSampleStep) + "),'')";
  const std::vector<std::string> row = FLookup(sql);
  TDay result;
  bool all = row.size() == static_cast<size_t>(kSamples);
  for (size_t k = 0; k < row.size(); ++k) {
    int64_t local = 0;
    // Instants outside the TIMESTAMP range have no local time.
    if (!ReadLocal(row[k], local)) {
      all = false;
      continue;
    }
    const int64_t offset = local - (first + static_cast<int64_t>(k) * kSampleStep);
    if (std::find(result.Offsets.begin(), result.Offsets.end(), offset) == result.Offsets.end())
      result.Offsets.push_back(offset);
  }
  if (all && result.Offsets.size() == 1) {
    result.OneOffset = true;
    result.Offset = result.Offsets.front();
  }
  return FDays.emplace(day, std::move(result)).first->second;
}

const TTimestampInstants::TInstant& TTimestampInstants::InstantOf(int64_t local, const TDay& day) {
  auto found = FInstants.find(local);
  if (found != FInstants.end()) return found->second;
  // Each offset seen around the day gives a candidate; those whose local
  // time is the text are the instants it names.
  std::string text;
  AppendLocal(text, local);
  std::string sql = "SELECT ";
  for (int64_t offset : day.Offsets) sql += "IFNULL(FROM_UNIXTIME(" + std::to_string(local - offset) + "),''),";
  sql += "IFNULL(UNIX_TIMESTAMP('" + text + "'),'')";
  const std::vector<std::string> row = FLookup(sql);
  TInstant result;
  int matches = 0;
  for (size_t j = 0; j < day.Offsets.size() && j < row.size(); ++j) {
    int64_t back = 0;
    if (ReadLocal(row[j], back) && back == local) {
      ++matches;
      result.Utc = local - day.Offsets[j];
    }
  }
  result.Exact = matches == 1;
  if (!result.Exact) {
    // The instant the server reads the text as.
    int64_t server = 0;
    const std::string& read = row.empty() ? std::string() : row.back();
    bool digits = !read.empty();
    for (char c : read) digits = digits && c >= '0' && c <= '9';
    if (digits) {
      for (char c : read) server = server * 10 + (c - '0');
      result.Utc = server;
    } else if (matches == 0) {
      result.Utc = local - (day.Offsets.empty() ? 0 : day.Offsets.front());
    }
  }
  return FInstants.emplace(local, result).first->second;
}

bool TTimestampInstants::Restate(std::string_view local, std::string& out) {
  int64_t seconds = 0;
  if (!ReadLocal(local, seconds)) {
    out.assign(local);
    return true;
  }
  int64_t utc = 0;
  bool exact = true;
  if (FFixed) {
    utc = seconds - FSessionOffset;
  } else {
    const TDay& day = DayOf(FloorDiv(seconds, kDay));
    if (day.OneOffset) {
      utc = seconds - day.Offset;
    } else {
      const TInstant& instant = InstantOf(seconds, day);
      utc = instant.Utc;
      exact = instant.Exact;
    }
  }
  out.clear();
  AppendLocal(out, utc + FTargetOffset);
  // The fraction of the second (and anything after it) as it came.
  out.append(local.substr(19));
  return exact;
}
