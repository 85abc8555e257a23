#pragma once
// TDateTime: a double counting days since 1899-12-30 00:00; the fraction is the
// time of day. Before that date the integral part is negative and the fraction
// still counts forward from midnight (-1.25 is 1899-12-29 06:00).
// Formatting follows the fixed English settings and never reads the locale.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/SysUtils.h"

using TDateTime = double;

constexpr double MSecsPerDay = 86400000.0;
constexpr double SecsPerDay = 86400.0;

bool IsLeapYear(int year);
int DaysInAMonth(int year, int month);

// Raise EConvertError "Invalid argument to date encode" / "...time encode" on bad parts.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec);
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result);
bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec, TDateTime& result);

// Decoding rounds to the nearest millisecond.
void DecodeDate(TDateTime dt, int& year, int& month, int& day);
void DecodeTime(TDateTime dt, int& hour, int& minute, int& second, int& msec);
void DecodeDateTime(TDateTime dt, int& year, int& month, int& day, int& hour, int& minute, int& second, int& msec);
// 1 = Sunday ... 7 = Saturday.
int DayOfWeek(TDateTime dt);

// The current local date and time, date, time.
TDateTime Now();
TDateTime Date();
TDateTime Time();
// Unix seconds <-> TDateTime (UTC, no time zone applied).
TDateTime UnixToDateTime(std::int64_t unixSeconds);
std::int64_t DateTimeToUnix(TDateTime dt);

TDateTime IncDay(TDateTime dt, int days);
TDateTime IncSecond(TDateTime dt, std::int64_t seconds);
TDateTime IncMilliSecond(TDateTime dt, std::int64_t msecs);
std::int64_t MilliSecondsBetween(TDateTime a, TDateTime b);

// Formats with the classic pattern letters:
//   y yy yyyy  year          m mm  month (minutes right after h/hh or before s/ss)
//   mmm mmmm   "Jan"/"January"   d dd  day   ddd dddd  "Mon"/"Monday"
//   h hh       hour (12-hour when an am/pm marker is in the pattern)
//   n nn       minutes       s ss  seconds   z zzz  milliseconds
//   am/pm a/p ampm           c  "yyyy-mm-dd hh:nn:ss" style default ("m/d/yyyy h:nn:ss AM")
//   "..." '...'  literal text     / date separator "/"   : time separator ":"
// Any other character is copied. Example: "yyyy-mm-dd hh:mm:ss:zzz" gives
// "2024-03-05 07:08:09:010".
std::string FormatDateTime(std::string_view format, TDateTime dt);

// The fixed English default forms: "m/d/yyyy", "h:nn:ss AM" and both joined;
// DateTimeToStr omits the time when it is midnight.
std::string DateToStr(TDateTime dt);
std::string TimeToStr(TDateTime dt);
std::string DateTimeToStr(TDateTime dt);

// Parses "yyyy-mm-dd", "yyyy-mm-dd hh:nn[:ss[.zzz]]" (also with "T" between
// and "/" in the date) and "hh:nn[:ss[.zzz]]". False on anything else.
bool TryIsoStrToDateTime(std::string_view text, TDateTime& result);

extern const char* const ShortMonthNames[12];
extern const char* const LongMonthNames[12];
extern const char* const ShortDayNames[7];  // Sunday first
extern const char* const LongDayNames[7];
