#include "platform/taskscheduler/TaskCalendar.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>
#include <numeric>
#include <set>

#include "platform/rtl/StrUtils.h"
#include "platform/taskscheduler/TaskOccurrences.h"

namespace {

constexpr int kDay = 86400;

std::string Two(int v) { return v < 10 ? "0" + std::to_string(v) : std::to_string(v); }

// ---------------------------------------------------------------------------
// The clock changes of the local zone.

struct TChange {
  int Wall;  // the time of day the clock shows at the change, by the offset before it
  // The offset after the change less the one before: going forward the clocks
  // skip [Wall, Wall + Shift), going back they show [Wall + Shift, Wall) twice.
  int Shift;
  long OffsetAfter;
  bool operator==(const TChange&) const = default;
};

struct TZoneRules {
  std::set<long> Offsets;  // seconds east of UTC
  std::vector<TChange> Changes;
  // The days the clocks go back on: months (0 January) and weekdays (0
  // Sunday) of the local date and of the UTC dates of the time shown twice.
  std::set<int> BackMonths, BackWeekdays, BackUtcMonths, BackUtcWeekdays;
  // The change that shows a time of day twice, if any.
  const TChange* RepeatOf(int time) const {
    for (const auto& c : Changes)
      if (c.Shift < 0 && time >= c.Wall + c.Shift && time < c.Wall) return &c;
    return nullptr;
  }
};

long OffsetAt(time_t moment) {
  std::tm tm{};
  localtime_r(&moment, &tm);
  return tm.tm_gmtoff;
}

// The changes of the local zone from a year ago to three years ahead, as its
// rules stand (found once a day for each TZ).
TZoneRules LocalZoneRules() {
  static std::mutex lock;
  static std::string key;
  static TZoneRules rules;
  tzset();
  const time_t now = ::time(nullptr);
  const char* tz = std::getenv("TZ");
  const std::string k = (tz ? "TZ=" + std::string(tz) : std::string("local")) + " " + std::to_string(now / kDay);
  const std::lock_guard<std::mutex> guard(lock);
  if (k == key) return rules;
  rules = TZoneRules();
  constexpr time_t step = 6 * 3600;  // no zone changes twice within six hours
  time_t t = now - 366 * kDay;
  long before = OffsetAt(t);
  rules.Offsets.insert(before);
  for (const time_t last = now + 3 * 366 * kDay; t < last; t += step) {
    const long after = OffsetAt(t + step);
    if (after == before) continue;
    time_t lo = t + 1, hi = t + step;  // the first moment of the new offset
    while (lo < hi) {
      const time_t mid = lo + (hi - lo) / 2;
      if (OffsetAt(mid) == after)
        hi = mid;
      else
        lo = mid + 1;
    }
    const TChange change{static_cast<int>(((lo + before) % kDay + kDay) % kDay), static_cast<int>(after - before),
                         after};
    if (std::find(rules.Changes.begin(), rules.Changes.end(), change) == rules.Changes.end())
      rules.Changes.push_back(change);
    if (change.Shift < 0) {
      std::tm tm{};
      const time_t last = lo - 1;
      localtime_r(&last, &tm);
      rules.BackMonths.insert(tm.tm_mon);
      // A time shown twice that begins the day before: any day.
      rules.BackWeekdays.insert(change.Wall + change.Shift < 0 ? -1 : tm.tm_wday);
      for (const time_t at : {lo, static_cast<time_t>(lo - change.Shift - 1)}) {
        gmtime_r(&at, &tm);
        rules.BackUtcMonths.insert(tm.tm_mon);
        rules.BackUtcWeekdays.insert(tm.tm_wday);
      }
    }
    rules.Offsets.insert(after);
    before = after;
  }
  key = k;
  return rules;
}

// ---------------------------------------------------------------------------
// The times of day a trigger needs ticks at.

struct TTimes {
  std::set<int> Seconds;     // seconds after midnight
  std::set<int> SecondPass;  // of those, the ones that come again where the clocks show a time twice
  bool EveryDay = false;     // some come on days the trigger's kind does not give: tick every day
  bool Exact = true;         // Seconds are exactly the times of day of its occurrences
};

void Add(TTimes& times, std::int64_t time, const TZoneRules& rules, bool secondPass = false) {
  if (time < 0 || time >= kDay) times.EveryDay = true;
  const int t = static_cast<int>((time % kDay + kDay) % kDay);
  times.Seconds.insert(t);
  if (secondPass && rules.RepeatOf(t)) times.SecondPass.insert(t);
}

int TimeOfDay(TDateTime wall) {
  const std::int64_t secs = std::llround(wall * 86400.0);
  return static_cast<int>((secs % kDay + kDay) % kDay);
}

// The times of day, in the trigger's own zone (whose changes `rules` holds),
// its occurrences come at: the start time (and, where the clocks skip it, the
// change), and its repetitions every interval of real time, which a change
// within their window shifts.
TTimes TimesOf(const ITrigger& t, int first, const TZoneRules& rules) {
  TTimes times;
  std::set<std::int64_t> bases = {first};
  for (const auto& c : rules.Changes)
    if (c.Shift > 0 && first >= c.Wall && first < c.Wall + c.Shift) bases.insert(c.Wall + c.Shift);
  for (const auto b : bases) Add(times, b, rules);
  times.Exact = bases.size() == 1;
  auto interval = ParseIsoDuration(t.Repetition.Interval);
  if (!interval || *interval <= 0) return times;
  const std::int64_t step = *interval;
  auto duration = ParseIsoDuration(t.Repetition.Duration);
  if (duration && first + *duration <= kDay) {
    // A duration of hours ends later by the clock when the clocks go forward
    // within it; one of days ends at the same time of day.
    const bool realTime = StartsStr("PT", t.Repetition.Duration);
    for (const auto b : bases) {
      const std::int64_t end = b + std::max<std::int64_t>(*duration, 1);
      for (std::int64_t at = b; at < end; at += step) Add(times, at, rules);
      for (const auto& c : rules.Changes) {
        if (c.Wall <= b || c.Wall >= end) continue;
        times.Exact = false;
        const std::int64_t shiftedEnd = end + (realTime ? std::max(0, c.Shift) : 0);
        for (std::int64_t at = b; at < end || at + c.Shift < shiftedEnd; at += step)
          if (at >= c.Wall && at + c.Shift < shiftedEnd) Add(times, at + c.Shift, rules, c.Shift < 0);
      }
    }
    return times;
  }
  // The repetitions run past midnight: every time of day on the grid they
  // keep whatever the day and the clock changes.
  std::int64_t grid = std::gcd(step, std::int64_t{kDay});
  for (const auto& c : rules.Changes) grid = std::gcd(grid, std::int64_t{std::abs(c.Shift)});
  for (const auto b : bases) grid = std::gcd(grid, b - first);
  times.Seconds.clear();
  for (std::int64_t at = first % grid; at < kDay; at += grid) Add(times, at, rules, true);
  times.EveryDay = true;
  times.Exact = false;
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

// The times as few clocks as say them: the hours whose minutes and seconds
// are alike share one.
std::vector<TClock> ClocksOf(const std::set<int>& times) {
  std::map<int, std::set<int>> byHour;  // seconds within the hour
  for (int t : times) byHour[t / 3600].insert(t % 3600);
  std::map<std::set<int>, std::set<int>> hoursOf;
  for (const auto& [hour, within] : byHour) hoursOf[within].insert(hour);
  std::vector<TClock> clocks;
  for (const auto& [within, hours] : hoursOf) {
    std::set<int> group;
    for (int h : hours)
      for (int w : within) group.insert(h * 3600 + w);
    clocks.push_back(ClockOf(group));
  }
  std::sort(clocks.begin(), clocks.end(),
            [](const TClock& a, const TClock& b) { return *a.Hours.begin() < *b.Hours.begin(); });
  return clocks;
}

bool AllExact(const std::vector<TClock>& clocks) {
  return std::all_of(clocks.begin(), clocks.end(), [](const TClock& c) { return c.Exact; });
}

std::string TimeSpec(const TClock& clock) {
  return List(clock.Hours, 24, true) + ":" + List(clock.Minutes, 60, true) + ":" + List(clock.Seconds, 60, true);
}

// Weekdays for a day list: "" for any (-1 among them, or all seven).
std::set<int> Weekdays(const std::set<int>& days) { return days.count(-1) ? std::set<int>{} : days; }

std::set<int> Bits(std::uint32_t mask, int count) {
  std::set<int> bits;
  for (int i = 0; i < count; ++i)
    if (mask & (1u << i)) bits.insert(i);
  return bits;
}

// The values moved on by one (weekdays, months), round.
std::set<int> Next(const std::set<int>& values, int count) {
  std::set<int> next;
  for (int v : values) next.insert((v + 1) % count);
  return next;
}

const char* const kDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

std::string SystemdDays(int mask) {
  if ((mask & 0x7F) == 0x7F || (mask & 0x7F) == 0) return "";
  std::vector<std::string> days;
  for (int i = 0; i < 7; ++i)
    if (mask & (1 << i)) days.push_back(kDayNames[i]);
  return Join(days, ",") + " ";
}

// The zone systemd says a fixed offset in: UTC, or Etc/GMT-h for whole hours
// east (those names count the other way); "" when it has no name.
std::string EtcZone(int offset) {
  if (offset == 0) return "UTC";
  if (offset % 3600 || offset > 14 * 3600 || offset < -12 * 3600) return "";
  const int hours = offset / 3600;
  return std::string("Etc/GMT") + (hours > 0 ? "-" : "+") + std::to_string(std::abs(hours));
}

// The crontab day fields ("dom month dow") of the days a trigger fires on, or
// (`next`) of the days after them; `exact` cleared where they say more days.
std::vector<std::string> CronDays(const ITrigger& t, TDateTime start, bool next, bool& exact) {
  int y, m, d;
  DecodeDate(start + (next ? 1 : 0), y, m, d);
  switch (t.Type) {
    case TASK_TRIGGER_TIME:  // yearly ticks: the runner lets only the first one start the task
      exact = false;
      return {std::to_string(d) + " " + std::to_string(m) + " *"};
    case TASK_TRIGGER_DAILY: exact = exact && t.DaysInterval <= 1; return {"* * *"};
    case TASK_TRIGGER_WEEKLY: {
      auto days = Bits(t.DaysOfWeek, 7);
      if (days.empty()) return {};
      exact = exact && t.WeeksInterval <= 1;
      return {"* * " + List(next ? Next(days, 7) : days, 7, false)};
    }
    case TASK_TRIGGER_MONTHLY: {
      auto days = Bits(t.DaysOfMonth, 31), months = Bits(t.MonthsOfYear, 12);
      if (days.empty() || months.empty()) return {};
      if (!next) return {List(days, 31, false, 1) + " " + List(months, 12, false, 1) + " *"};
      // The day after: the next day of the month, or the 1st of the next month after a month's last day.
      exact = false;
      std::vector<std::string> lines;
      std::set<int> after;
      for (int day : days)
        if (day < 30) after.insert(day + 1);
      if (!after.empty()) lines.push_back(List(after, 31, false, 1) + " " + List(months, 12, false, 1) + " *");
      if (*days.rbegin() >= 27) lines.push_back("1 " + List(Next(months, 12), 12, false, 1) + " *");
      return lines;
    }
    case TASK_TRIGGER_MONTHLYDOW: {  // cron cannot join a day range and weekdays: every chosen weekday
      auto months = Bits(t.MonthsOfYear, 12), days = Bits(t.DaysOfWeek, 7);
      if (months.empty() || days.empty()) return {};
      exact = false;
      if (next) {
        days = Next(days, 7);
        for (int month : Next(months, 12)) months.insert(month);
      }
      return {"* " + List(months, 12, false, 1) + " " + List(days, 7, false)};
    }
    default: return {};
  }
}

}  // namespace

TCalendarPlan OnCalendarSpecs(const ITrigger& t) {
  TCalendarPlan plan;
  auto start = ReadBoundary(t.StartBoundary);
  if (!IsTimeTrigger(t) || !start) return plan;
  const TZoneRules rules = start->Offset ? TZoneRules() : LocalZoneRules();
  TTimes times = TimesOf(t, TimeOfDay(start->Wall), rules);
  // A trigger in a zone of its own is said in that zone, or else in UTC,
  // where its times may fall on other days.
  std::string zone;
  if (start->Offset) {
    zone = EtcZone(*start->Offset);
    if (zone.empty()) {
      TTimes utc;
      utc.Exact = times.Exact;
      utc.EveryDay = times.EveryDay;
      for (int s : times.Seconds) Add(utc, s - *start->Offset, rules);
      times = utc;
      zone = "UTC";
    }
  }
  const auto clocks = ClocksOf(times.Seconds);
  plan.Exact = AllExact(clocks) && times.Exact && !times.EveryDay;
  // The days, as the parts before the time.
  std::vector<std::string> days;
  int y, m, d;
  DecodeDate(start->Wall, y, m, d);
  if (times.EveryDay) {
    days.push_back("*-*-*");
  } else {
    switch (t.Type) {
      case TASK_TRIGGER_TIME: days.push_back(std::to_string(y) + "-" + Two(m) + "-" + Two(d)); break;
      case TASK_TRIGGER_DAILY:
        plan.Exact = plan.Exact && t.DaysInterval <= 1;
        days.push_back("*-*-*");
        break;
      case TASK_TRIGGER_WEEKLY:
        if ((t.DaysOfWeek & 0x7F) == 0) break;
        plan.Exact = plan.Exact && t.WeeksInterval <= 1;
        days.push_back(SystemdDays(t.DaysOfWeek) + "*-*-*");
        break;
      case TASK_TRIGGER_MONTHLY: {
        auto monthDays = Bits(t.DaysOfMonth, 31), months = Bits(t.MonthsOfYear, 12);
        if (monthDays.empty() || months.empty()) break;
        days.push_back("*-" + List(months, 12, true, 1) + "-" + List(monthDays, 31, true, 1));
        break;
      }
      case TASK_TRIGGER_MONTHLYDOW: {
        auto months = Bits(t.MonthsOfYear, 12);
        if (months.empty() || (t.DaysOfWeek & 0x7F) == 0) break;
        const std::string prefix = SystemdDays(t.DaysOfWeek) + "*-" + List(months, 12, true, 1);
        std::vector<std::string> ranges;
        for (int w = 0; w < 4; ++w)
          if (t.WeeksOfMonth & (1 << w)) ranges.push_back(Two(w * 7 + 1) + ".." + Two(w * 7 + 7));
        if (!ranges.empty()) days.push_back(prefix + "-" + Join(ranges, ","));
        if ((t.WeeksOfMonth & 16) || t.RunOnLastWeekOfMonth) days.push_back(prefix + "~07/1");
        break;
      }
      default: break;
    }
  }
  for (const auto& day : days)
    for (const auto& clock : clocks)
      plan.Specs.push_back(day + " " + TimeSpec(clock) + (zone.empty() ? "" : " " + zone));
  // A calendar expression in local time ticks only the first pass of a time
  // the clocks show twice: the second is said in UTC, on the days the clocks go back.
  std::set<int> second;
  for (int s : times.SecondPass)
    second.insert(static_cast<int>(((s - rules.RepeatOf(s)->OffsetAfter) % kDay + kDay) % kDay));
  if (!plan.Specs.empty() && !second.empty()) {
    int weekdays = 0;
    for (int w : rules.BackUtcWeekdays) weekdays |= 1 << w;
    for (const auto& clock : ClocksOf(second))
      plan.Specs.push_back(SystemdDays(weekdays) + "*-" + List(rules.BackUtcMonths, 12, true, 1) + "-* " +
                           TimeSpec(clock) + " UTC");
    plan.Exact = false;
  }
  return plan;
}

TCalendarPlan CronSpecs(const ITrigger& t) {
  TCalendarPlan plan;
  auto start = ReadBoundary(t.StartBoundary);
  if (!IsTimeTrigger(t) || !start) return plan;
  const TZoneRules rules = LocalZoneRules();
  const int first = TimeOfDay(start->Wall);
  TTimes times;
  if (!start->Offset) {
    times = TimesOf(t, first, rules);
  } else {
    // Cron reads local time: the trigger's times by every offset the local zone has.
    const TTimes own = TimesOf(t, first, TZoneRules());
    times.EveryDay = own.EveryDay;
    times.Exact = own.Exact && rules.Offsets == std::set<long>{*start->Offset};
    for (int s : own.Seconds)
      for (long offset : rules.Offsets) Add(times, s - *start->Offset + offset, rules, true);
  }
  // Cron ticks once a minute: a time with seconds is ticked at the next
  // minute, one in the last minute of a day at midnight, on the next day.
  std::set<int> today, again;
  bool tomorrow = false, onMinutes = true;
  for (int s : times.Seconds) {
    if (s % 60) onMinutes = false;
    const int minute = (s + 59) / 60;
    if (minute == 1440)
      tomorrow = true;
    else
      today.insert(minute * 60);
  }
  for (int s : times.SecondPass) again.insert((s + 59) / 60 % 1440 * 60);
  const auto clocks = ClocksOf(today);
  plan.Exact = times.Exact && !times.EveryDay && AllExact(clocks) && onMinutes && !tomorrow;
  auto add = [&](const std::string& time, bool next) {
    bool exact = true;
    const auto days = times.EveryDay ? std::vector<std::string>{"* * *"} : CronDays(t, start->Wall, next, exact);
    plan.Exact = plan.Exact && exact;
    for (const auto& d : days) plan.Specs.push_back(time + " " + d);
  };
  bool wild = false;  // a line with "*" for its minutes or hours
  for (const auto& clock : clocks) {
    add(List(clock.Minutes, 60, false) + " " + List(clock.Hours, 24, false), false);
    wild = wild || clock.Hours.size() == 24 || clock.Minutes.size() == 60;
  }
  if (tomorrow) add("0 0", true);
  // Cron runs a line in the second pass of a time the clocks show twice only
  // when its minute or hour field is "*": one for the days the clocks go back.
  if (!again.empty() && !wild) {
    plan.Specs.push_back(List(ClockOf(again).Minutes, 60, false) + " * * " + List(rules.BackMonths, 12, false, 1) +
                         " " + List(Weekdays(rules.BackWeekdays), 0, false));
    plan.Exact = false;
  }
  return plan;
}
