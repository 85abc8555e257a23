#pragma once
// The texts the scheduler shows: day and month lists, dates and times in the
// user's locale (LC_TIME of the environment), and the description of a trigger.
#include <cstdint>
#include <string>

#include "platform/rtl/DateUtils.h"
#include "platform/taskscheduler/TaskDefinition.h"

// The numbers 1 to 12 of the set bits (bit 0 January), joined by ", ".
std::string MonthNumbersText(std::uint32_t mask);
// The locale's long day names of the set bits (bit 0 Sunday), Sunday first, joined by ", ".
std::string DayNamesText(std::uint32_t mask);
// A date and a time of day in the locale's formats; where the locale has no
// date of its own (C, POSIX: "03/05/24") the date is year-month-day ("2024-03-05").
std::string LocaleDateText(TDateTime value);
std::string LocaleTimeText(TDateTime value);
// A date and time as shown in lists: the locale's date and time.
std::string LocaleDateTimeText(TDateTime value);
// A start boundary as a date-time: 0 for an empty text; EConvertError when the
// text holds no valid date and time at its fixed positions.
TDateTime BoundaryDateTime(const std::string& text);
// The description of a trigger ("At 09:05:00 every day").
std::string TriggerText(const ITrigger& trigger);
