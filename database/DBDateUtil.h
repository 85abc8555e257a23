#pragma once
// Date-time parts and texts used by the database units, over the run-time
// layer's date-time (days since 1899-12-30). Internal to this folder.
#include <cstdio>
#include <string>

#include "platform/rtl/DateUtils.h"

namespace dbdate {

inline TDateTime EncodeDateTime(int y, int mo, int d, int h, int mi, int s, int ms) {
  return ::EncodeDateTime(y, mo, d, h, mi, s, ms);
}

struct TParts {
  int Year = 1899, Month = 12, Day = 30, Hour = 0, Minute = 0, Second = 0, MSec = 0;
};

inline TParts Decode(TDateTime dt) {
  TParts p;
  DecodeDateTime(dt, p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second, p.MSec);
  return p;
}

// Valid range of a date-time: 0001-01-01 to 9999-12-31 23:59:59.999.
inline bool InRange(double x) { return x >= -693593.0 && x < 2958466.0; }

inline std::string Pad(int n, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*d", width, n);
  return buf;
}

inline std::string DateText(const TParts& p) { return Pad(p.Year, 4) + "-" + Pad(p.Month, 2) + "-" + Pad(p.Day, 2); }

inline std::string TimeText(const TParts& p) {
  return Pad(p.Hour, 2) + ":" + Pad(p.Minute, 2) + ":" + Pad(p.Second, 2);
}

}  // namespace dbdate
