#include "platform/taskscheduler/TaskCalendar.h"

#include <set>

#include "platform/rtl/StrUtils.h"
#include "platform/taskscheduler/TaskOccurrences.h"

namespace {

std::string Two(int v) { return v < 10 ? "0" + std::to_string(v) : std::to_string(v); }

// The times of day a trigger fires at, and whether its repetitions stay
// within the day of their base time.
struct TTimes {
  std::set<int> Seconds;  // seconds after midnight
  bool SameDay = true;
};

TTimes TimesOf(const ITrigger& t, TDateTime start) {
  TTimes times;
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(start, y, mo, d, h, mi, s, ms);
  const int first = h * 3600 + mi * 60 + s;
  times.Seconds.insert(first);
  auto interval = ParseIsoDuration(t.Repetition.Interval);
  if (!interval || *interval <= 0) return times;
  auto duration = ParseIsoDuration(t.Repetition.Duration);
  if (duration && first + *duration <= 86400) {
    for (std::int64_t at = first + *interval; at < first + *duration; at += *interval)
      times.Seconds.insert(static_cast<int>(at));
    return times;
  }
  // Repetitions run past midnight: every time of day on the interval's grid.
  times.SameDay = false;
  const std::int64_t step = *interval;
  for (std::int64_t at = first % step; at < 86400; at += step) times.Seconds.insert(static_cast<int>(at));
  return times;
}

// The hours, minutes and seconds of a set of times; exact when their product is the set.
struct TClock {
  std::set<int> Hours, Minutes, Seconds;
  bool Exact = true;
};

TClock ClockOf(const std::set<int>& times) {
  TClock c;
  for (int t : times) {
    c.Hours.insert(t / 3600);
    c.Minutes.insert(t / 60 % 60);
    c.Seconds.insert(t % 60);
  }
  c.Exact = c.Hours.size() * c.Minutes.size() * c.Seconds.size() == times.size();
  return c;
}

std::string List(const std::set<int>& values, int all, bool twoDigits, int offset = 0) {
  if (static_cast<int>(values.size()) == all) return "*";
  std::vector<std::string> parts;
  for (int v : values) parts.push_back(twoDigits ? Two(v + offset) : std::to_string(v + offset));
  return Join(parts, ",");
}

std::set<int> Bits(std::uint32_t mask, int count) {
  std::set<int> bits;
  for (int i = 0; i < count; ++i)
    if (mask & (1u << i)) bits.insert(i);
  return bits;
}

const char* const kDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

std::string SystemdDays(int mask) {
  if ((mask & 0x7F) == 0x7F) return "";
  std::vector<std::string> days;
  for (int i = 0; i < 7; ++i)
    if (mask & (1 << i)) days.push_back(kDayNames[i]);
  return Join(days, ",") + " ";
}

}  // namespace

TCalendarPlan OnCalendarSpecs(const ITrigger& t) {
  TCalendarPlan plan;
  auto start = ParseBoundary(t.StartBoundary);
  if (!IsTimeTrigger(t) || !start) return plan;
  const TTimes times = TimesOf(t, *start);
  const TClock clock = ClockOf(times.Seconds);
  plan.Exact = clock.Exact && times.SameDay;
  const std::string time = List(clock.Hours, 24, true) + ":" + List(clock.Minutes, 60, true) + ":" +
                           List(clock.Seconds, 60, true);
  if (!times.SameDay) {  // repetitions cross midnight: every day
    plan.Specs.push_back("*-*-* " + time);
    return plan;
  }
  int y, m, d;
  DecodeDate(*start, y, m, d);
  switch (t.Type) {
    case TASK_TRIGGER_TIME: plan.Specs.push_back(std::to_string(y) + "-" + Two(m) + "-" + Two(d) + " " + time); break;
    case TASK_TRIGGER_DAILY:
      plan.Exact = plan.Exact && t.DaysInterval <= 1;
      plan.Specs.push_back("*-*-* " + time);
      break;
    case TASK_TRIGGER_WEEKLY:
      if ((t.DaysOfWeek & 0x7F) == 0) break;
      plan.Exact = plan.Exact && t.WeeksInterval <= 1;
      plan.Specs.push_back(SystemdDays(t.DaysOfWeek) + "*-*-* " + time);
      break;
    case TASK_TRIGGER_MONTHLY: {
      auto days = Bits(t.DaysOfMonth, 31), months = Bits(t.MonthsOfYear, 12);
      if (days.empty() || months.empty()) break;
      plan.Specs.push_back("*-" + List(months, 12, true, 1) + "-" + List(days, 31, true, 1) + " " + time);
      break;
    }
    case TASK_TRIGGER_MONTHLYDOW: {
      auto months = Bits(t.MonthsOfYear, 12);
      if (months.empty() || (t.DaysOfWeek & 0x7F) == 0) break;
      const std::string prefix = SystemdDays(t.DaysOfWeek) + "*-" + List(months, 12, true, 1);
      std::vector<std::string> ranges;
      for (int w = 0; w < 4; ++w)
        if (t.WeeksOfMonth & (1 << w)) ranges.push_back(Two(w * 7 + 1) + ".." + Two(w * 7 + 7));
      if (!ranges.empty()) plan.Specs.push_back(prefix + "-" + Join(ranges, ",") + " " + time);
      if ((t.WeeksOfMonth & 16) || t.RunOnLastWeekOfMonth) plan.Specs.push_back(prefix + "~07/1 " + time);
      break;
    }
    default: break;
  }
  return plan;
}

TCalendarPlan CronSpecs(const ITrigger& t) {
  TCalendarPlan plan;
  auto start = ParseBoundary(t.StartBoundary);
  if (!IsTimeTrigger(t) || !start) return plan;
  const TTimes times = TimesOf(t, *start);
  // Cron ticks once a minute: a time with seconds is ticked at the next minute.
  std::set<int> minutes;
  bool onMinutes = true;
  for (int s : times.Seconds) {
    if (s % 60) onMinutes = false;
    minutes.insert((s + 59) / 60 % 1440 * 60);
  }
  const TClock clock = ClockOf(minutes);
  plan.Exact = clock.Exact && times.SameDay && onMinutes;
  const std::string time = List(clock.Minutes, 60, false) + " " + List(clock.Hours, 24, false);
  if (!times.SameDay) {  // repetitions cross midnight: every day
    plan.Specs.push_back(time + " * * *");
    return plan;
  }
  int y, m, d;
  DecodeDate(*start, y, m, d);
  switch (t.Type) {
    case TASK_TRIGGER_TIME:  // yearly ticks: the runner lets only the first one start the task
      plan.Exact = false;
      plan.Specs.push_back(time + " " + std::to_string(d) + " " + std::to_string(m) + " *");
      break;
    case TASK_TRIGGER_DAILY:
      plan.Exact = plan.Exact && t.DaysInterval <= 1;
      plan.Specs.push_back(time + " * * *");
      break;
    case TASK_TRIGGER_WEEKLY:
      if ((t.DaysOfWeek & 0x7F) == 0) break;
      plan.Exact = plan.Exact && t.WeeksInterval <= 1;
      plan.Specs.push_back(time + " * * " + List(Bits(t.DaysOfWeek, 7), 7, false));
      break;
    case TASK_TRIGGER_MONTHLY: {
      auto days = Bits(t.DaysOfMonth, 31), months = Bits(t.MonthsOfYear, 12);
      if (days.empty() || months.empty()) break;
      plan.Specs.push_back(time + " " + List(days, 31, false, 1) + " " + List(months, 12, false, 1) + " *");
      break;
    }
    case TASK_TRIGGER_MONTHLYDOW: {  // cron cannot join a day range and weekdays: every chosen weekday
      auto months = Bits(t.MonthsOfYear, 12);
      if (months.empty() || (t.DaysOfWeek & 0x7F) == 0) break;
      plan.Exact = false;
      plan.Specs.push_back(time + " * " + List(months, 12, false, 1) + " " + List(Bits(t.DaysOfWeek, 7), 7, false));
      break;
    }
    default: break;
  }
  return plan;
}
