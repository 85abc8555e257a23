#pragma once
// Free routines of the scheduler: minutes and ISO-8601 durations, the dates of
// 2.0 triggers and system time records, month and weekday texts, the name
// comparisons that order the task list, and two questions about the system.
#include <cstdint>
#include <string>

#include "platform/rtl/DateUtils.h"
#include "platform/taskscheduler/TaskDefinition.h"

// "1, 3" for January and March (bit 0 January).
std::string MonthsToStr(std::uint32_t mask);
// The user locale's long day names of the set bits (bit 0 Sunday), Sunday first.
std::string DaysOfWeekToStr(std::uint32_t mask);
// "2024-03-05T09:05:00+01:00" as local 2024-03-05 09:05:00 (what follows the
// seconds is ignored); 0 for an empty text; EConvertError for a text without a
// valid date and time at the fixed positions.
TDateTime VistaDateTimeToDateTime(const std::string& text);
// A system time record as a date-time, without any validation (a record of
// zeros gives a value far below 1).
TDateTime SysTimeToDateTime(const TSystemTime& time);
// Locale-aware comparisons (-1, 0, 1) that rank letters before letter case:
// TaskCompareText ignores case, TaskCompareStr tells "a" from "A".
int TaskCompareText(const std::string& a, const std::string& b);
int TaskCompareStr(const std::string& a, const std::string& b);
// Whether the 2.0 model can be used: here, whether the user's systemd service
// manager answers (else scheduled tasks use the crontab, the 1.0 model).
bool IsVistaOrLater();
// Whether the user is an administrator: only root is.
bool UserIsAdmin();
// 0 "PT0M", 59 "PT59M", 60 "PT1H0M", 1500 "P1DT1H0M".
std::string MinutesToDuration(std::uint32_t minutes);
// Days, hours and minutes of an ISO-8601 duration ("PT1H30M" 90; seconds,
// weeks, months and years are not counted).
std::uint32_t DurationToMinutes(const std::string& text);
// A duration list entry as an ISO-8601 text: "" stays ""; "Immediately" is
// "PT0S"; a text without a blank (a plain count) stays as it is; otherwise the
// number before the blank with "d" after it gives "P<n>D", "h" "PT<n>H" and
// anything else "PT<n>M" ("15 minutes" "PT15M", "8 hours" "PT8H", "180 days" "P180D").
std::string TextToDuration(const std::string& text);
// The number whose digits end just before the 0-based position; 0 when none.
int TrailingNumber(const std::string& text, int position);
