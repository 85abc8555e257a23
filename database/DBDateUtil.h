#pragma once
// Date-time encoding used by the database units (days since 1899-12-30, the
// fraction being the time of day). Internal to this folder.
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/rtl/SysUtils.h"

using TDateTime = double;

namespace dbdate {

inline bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

inline int DaysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : days[m - 1];
}

inline bool TryEncodeDateTime(int y, int mo, int d, int h, int mi, int s, int ms, TDateTime& r) {
  if (y < 1 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > DaysInMonth(y, mo)) return false;
  if (h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59 || ms < 0 || ms > 999) return false;
  // Days from 0001-01-01 to the date, then moved to the 1899-12-30 epoch.
  long long yy = y - 1;
  long long days = yy * 365 + yy / 4 - yy / 100 + yy / 400;
  for (int i = 1; i < mo; ++i) days += DaysInMonth(y, i);
  days += d - 1;
  days -= 693593;
  double time = (h * 3600000.0 + mi * 60000.0 + s * 1000.0 + ms) / 86400000.0;
  r = static_cast<double>(days) + (days < 0 ? -time : time);
  return true;
}

inline TDateTime EncodeDateTime(int y, int mo, int d, int h, int mi, int s, int ms) {
  TDateTime r = 0;
  if (!TryEncodeDateTime(y, mo, d, h, mi, s, ms, r))
    throw EConvertError("Invalid argument to date encode");
  return r;
}

struct TParts {
  int Year = 1899, Month = 12, Day = 30, Hour = 0, Minute = 0, Second = 0, MSec = 0;
};

inline TParts Decode(TDateTime dt) {
  TParts p;
  double days = std::trunc(dt);
  double msOfDay = std::round(std::fabs(dt - days) * 86400000.0);
  if (msOfDay >= 86400000.0) {
    msOfDay -= 86400000.0;
    days += dt < 0 ? -1 : 1;
  }
  long long n = static_cast<long long>(days) + 693593;  // days since 0001-01-01
  int y = static_cast<int>(n / 365.2425) + 1;
  auto daysBefore = [](int year) {
    long long yy = year - 1;
    return yy * 365 + yy / 4 - yy / 100 + yy / 400;
  };
  while (daysBefore(y) > n) --y;
  while (daysBefore(y + 1) <= n) ++y;
  long long rest = n - daysBefore(y);
  int m = 1;
  while (rest >= DaysInMonth(y, m)) rest -= DaysInMonth(y, m++);
  p.Year = y;
  p.Month = m;
  p.Day = static_cast<int>(rest) + 1;
  long long ms = static_cast<long long>(msOfDay);
  p.Hour = static_cast<int>(ms / 3600000);
  p.Minute = static_cast<int>(ms / 60000 % 60);
  p.Second = static_cast<int>(ms / 1000 % 60);
  p.MSec = static_cast<int>(ms % 1000);
  return p;
}

// Valid range of a date-time: 0001-01-01 to 9999-12-31 23:59:59.999.
inline bool InRange(double x) { return x >= -693593.0 && x < 2958466.0; }

inline std::string Pad(int n, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*d", width, n);
  return buf;
}

inline std::string DateText(const TParts& p) {
  return Pad(p.Year, 4) + "-" + Pad(p.Month, 2) + "-" + Pad(p.Day, 2);
}

inline std::string TimeText(const TParts& p) {
  return Pad(p.Hour, 2) + ":" + Pad(p.Minute, 2) + ":" + Pad(p.Second, 2);
}

}  // namespace dbdate
