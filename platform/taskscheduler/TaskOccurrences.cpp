#include "platform/taskscheduler/TaskOccurrences.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <optional>

namespace {

constexpr int kHorizonDays = 366 * 8;
constexpr double kSecond = 1.0 / 86400.0;

// Times are compared in whole seconds so that sums of intervals never drift.
std::int64_t Secs(TDateTime t) { return static_cast<std::int64_t>(std::llround(t * 86400.0)); }
TDateTime FromSecs(std::int64_t s) { return static_cast<double>(s) / 86400.0; }
std::int64_t DayOf(std::int64_t secs) { return secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400); }

struct TPlan {
  std::int64_t Start = 0;      // start boundary, seconds
  std::int64_t StartDay = 0;   // its day
  std::int64_t TimeOfDay = 0;  // seconds after midnight
  std::optional<std::int64_t> End;
  std::int64_t Interval = 0;             // repetition, seconds (0: none)
  std::optional<std::int64_t> Duration;  // nothing: until the next base time
};

std::optional<TPlan> PlanOf(const ITrigger& t) {
  if (!IsTimeTrigger(t)) return std::nullopt;
  auto start = ParseBoundary(t.StartBoundary);
  if (!start) return std::nullopt;
  TPlan p;
  p.Start = Secs(*start);
  p.StartDay = DayOf(p.Start);
  p.TimeOfDay = p.Start - p.StartDay * 86400;
  if (auto end = ParseBoundary(t.EndBoundary)) p.End = Secs(*end);
  if (auto interval = ParseIsoDuration(t.Repetition.Interval); interval && *interval > 0) {
    p.Interval = *interval;
    if (auto duration = ParseIsoDuration(t.Repetition.Duration)) p.Duration = *duration;
  }
  return p;
}

int DaysInMonthOf(std::int64_t day) {
  int y, m, d;
  DecodeDate(static_cast<double>(day), y, m, d);
  return DaysInAMonth(y, m);
}

// Whether the trigger has a base time on the day (days since 1899-12-30).
bool FiresOn(const ITrigger& t, const TPlan& p, std::int64_t day) {
  if (day < p.StartDay) return false;
  const TDateTime date = static_cast<double>(day);
  switch (t.Type) {
    case TASK_TRIGGER_TIME: return day == p.StartDay;
    case TASK_TRIGGER_DAILY: return (day - p.StartDay) % std::max(1, t.DaysInterval) == 0;
    case TASK_TRIGGER_WEEKLY: {
      const int dow = DayOfWeek(date) - 1;  // 0 Sunday
      if (!(t.DaysOfWeek & (1 << dow))) return false;
      const std::int64_t week = (day - dow - (p.StartDay - (DayOfWeek(static_cast<double>(p.StartDay)) - 1))) / 7;
      return week % std::max(1, t.WeeksInterval) == 0;
    }
    case TASK_TRIGGER_MONTHLY: {
      int y, m, d;
      DecodeDate(date, y, m, d);
      return (t.MonthsOfYear & (1 << (m - 1))) && (t.DaysOfMonth & (1u << (d - 1)));
    }
    case TASK_TRIGGER_MONTHLYDOW: {
      int y, m, d;
      DecodeDate(date, y, m, d);
      if (!(t.MonthsOfYear & (1 << (m - 1)))) return false;
      if (!(t.DaysOfWeek & (1 << (DayOfWeek(date) - 1)))) return false;
      const int week = (d - 1) / 7;  // 0 first ... 4 the days after the 28th
      if (week < 4 && (t.WeeksOfMonth & (1 << week))) return true;
      const bool last = (t.WeeksOfMonth & 16) || t.RunOnLastWeekOfMonth;
      return last && d + 7 > DaysInMonthOf(day);
    }
    default: return false;
  }
}

std::optional<std::int64_t> BaseOn(const ITrigger& t, const TPlan& p, std::int64_t day) {
  if (!FiresOn(t, p, day)) return std::nullopt;
  const std::int64_t base = day * 86400 + p.TimeOfDay;
  if (base < p.Start) return std::nullopt;
  return base;
}

std::optional<std::int64_t> NextBaseAfterDay(const ITrigger& t, const TPlan& p, std::int64_t day,
                                             std::int64_t lastDay) {
  for (std::int64_t d = day + 1; d <= lastDay; ++d)
    if (auto b = BaseOn(t, p, d)) return b;
  return std::nullopt;
}

// The end (exclusive) of the repetitions of a base time.
std::int64_t RepeatLimit(const ITrigger& t, const TPlan& p, std::int64_t base, std::int64_t lastDay) {
  if (!p.Interval) return base + 1;
  if (p.Duration) return base + std::max<std::int64_t>(*p.Duration, 1);
  if (t.Type == TASK_TRIGGER_TIME) return INT64_MAX;
  auto next = NextBaseAfterDay(t, p, DayOf(base), lastDay + 400);
  return next ? *next : INT64_MAX;
}

std::int64_t Lookback(const TPlan& p) {
  if (!p.Interval) return 0;
  if (p.Duration) return *p.Duration / 86400 + 1;
  return 400;
}

}  // namespace

bool IsTimeTrigger(const ITrigger& t) {
  return t.Type == TASK_TRIGGER_TIME || t.Type == TASK_TRIGGER_DAILY || t.Type == TASK_TRIGGER_WEEKLY ||
         t.Type == TASK_TRIGGER_MONTHLY || t.Type == TASK_TRIGGER_MONTHLYDOW;
}

bool CanFireHere(const ITrigger& t) {
  if (!t.Enabled) return false;
  if (IsTimeTrigger(t)) return ParseBoundary(t.StartBoundary).has_value();
  return t.Type == TASK_TRIGGER_BOOT || t.Type == TASK_TRIGGER_LOGON;
}

TDateTime NextOccurrence(const ITrigger& t, TDateTime afterTime) {
  auto plan = PlanOf(t);
  if (!plan) return 0;
  const TPlan& p = *plan;
  const std::int64_t after = Secs(afterTime);
  const std::int64_t afterDay = DayOf(after);
  const std::int64_t lastDay = afterDay + kHorizonDays;
  std::optional<std::int64_t> best;
  std::int64_t day = std::max(p.StartDay, afterDay - Lookback(p));
  if (t.Type == TASK_TRIGGER_TIME) day = p.StartDay;
  for (; day <= lastDay; ++day) {
    auto base = BaseOn(t, p, day);
    if (!base) continue;
    if (best && *base > *best) break;
    if (p.End && *base > *p.End) break;
    std::int64_t candidate = *base;
    if (candidate <= after) {
      if (!p.Interval) continue;
      candidate = *base + ((after - *base) / p.Interval + 1) * p.Interval;
      if (candidate >= RepeatLimit(t, p, *base, lastDay)) continue;
    }
    if (p.End && candidate > *p.End) continue;
    if (!best || candidate < *best) best = candidate;
    if (t.Type == TASK_TRIGGER_TIME) break;
  }
  return best ? FromSecs(*best) : 0;
}

TDateTime LatestOccurrence(const ITrigger& t, TDateTime atTime) {
  auto plan = PlanOf(t);
  if (!plan) return 0;
  const TPlan& p = *plan;
  std::int64_t at = Secs(atTime);
  if (p.End) at = std::min(at, *p.End);
  if (at < p.Start) return 0;
  const std::int64_t atDay = DayOf(at);
  const std::int64_t firstDay = std::max(p.StartDay, atDay - kHorizonDays);
  std::optional<std::int64_t> best;
  std::optional<std::int64_t> laterBase;  // the base after the one looked at
  for (std::int64_t day = atDay; day >= firstDay; --day) {
    auto base = BaseOn(t, p, day);
    if (!base || *base > at) {
      if (base) laterBase = base;
      continue;
    }
    std::int64_t candidate = *base;
    if (p.Interval) {
      std::int64_t limit;
      if (p.Duration)
        limit = *base + std::max<std::int64_t>(*p.Duration, 1);
      else
        limit = t.Type == TASK_TRIGGER_TIME || !laterBase ? INT64_MAX : *laterBase;
      const std::int64_t last = std::min(at, limit - 1);
      candidate = *base + (last - *base) / p.Interval * p.Interval;
    }
    if (!best || candidate > *best) best = candidate;
    laterBase = base;
    // An earlier base can only win through repetitions that reach this far.
    if (!p.Interval || atDay - day > Lookback(p)) break;
  }
  return best ? FromSecs(*best) : 0;
}

std::vector<TDateTime> NextOccurrences(const ITrigger& t, TDateTime after, int count) {
  std::vector<TDateTime> result;
  TDateTime at = after;
  while (static_cast<int>(result.size()) < count) {
    TDateTime next = NextOccurrence(t, at);
    if (next == 0) break;
    result.push_back(next);
    at = next + kSecond / 2;
  }
  return result;
}

TDateTime NextRunTime(const ITaskDefinition& definition, TDateTime after) {
  TDateTime best = 0;
  for (const auto& t : definition.Triggers) {
    if (!t->Enabled) continue;
    TDateTime next = NextOccurrence(*t, after);
    if (next != 0 && (best == 0 || next < best)) best = next;
  }
  return best;
}

TDateTime LatestRunTime(const ITaskDefinition& definition, TDateTime at, const ITrigger** which) {
  TDateTime best = 0;
  if (which) *which = nullptr;
  for (const auto& t : definition.Triggers) {
    if (!t->Enabled) continue;
    TDateTime latest = LatestOccurrence(*t, at);
    if (latest != 0 && latest > best) {
      best = latest;
      if (which) *which = t.get();
    }
  }
  return best;
}

std::uint32_t LegacyTaskStatus(const ITaskDefinition& definition, const TTaskRunState& state, bool running,
                               TDateTime now) {
  if (running) return SCHED_S_TASK_RUNNING;
  if (!definition.Settings.Enabled) return SCHED_S_TASK_DISABLED;
  if (definition.Triggers.empty()) return SCHED_S_TASK_NOT_SCHEDULED;
  bool valid = false, events = false;
  for (const auto& t : definition.Triggers) {
    if (!CanFireHere(*t)) continue;
    valid = true;
    if (!IsTimeTrigger(*t)) events = true;
  }
  if (!valid) return SCHED_S_TASK_NO_VALID_TRIGGERS;
  if (state.HasRun && state.Terminated) return SCHED_S_TASK_TERMINATED;
  if (!events && NextRunTime(definition, now) == 0) return SCHED_S_TASK_NO_MORE_RUNS;
  return state.HasRun ? SCHED_S_TASK_READY : SCHED_S_TASK_HAS_NOT_RUN;
}

int TaskState(const ITaskDefinition& definition, bool running, bool queued) {
  if (running) return TASK_STATE_RUNNING;
  if (queued) return TASK_STATE_QUEUED;
  if (!definition.Settings.Enabled) return TASK_STATE_DISABLED;
  return TASK_STATE_READY;
}

namespace {

// The local wall-clock time of a moment, in whole seconds (as Secs counts).
std::int64_t WallSecsOf(std::int64_t moment) {
  const time_t t = static_cast<time_t>(moment);
  std::tm tm{};
  localtime_r(&t, &tm);
  return Secs(EncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 0));
}

}  // namespace

std::int64_t LocalMoment(TDateTime wall) {
  const std::int64_t target = Secs(wall);
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(FromSecs(target), y, mo, d, h, mi, s, ms);
  auto make = [&](int isDst) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    tm.tm_isdst = isDst;
    return static_cast<std::int64_t>(std::mktime(&tm));
  };
  const std::int64_t candidates[] = {make(1), make(0), make(-1)};
  std::optional<std::int64_t> shown;
  for (const std::int64_t c : candidates)
    if (WallSecsOf(c) == target && (!shown || c < *shown)) shown = c;
  if (shown) return *shown;
  // The clock skips the time: the first moment after it is the change itself,
  // which lies between the readings of the time before and after the change.
  std::int64_t lo = *std::min_element(std::begin(candidates), std::end(candidates));
  std::int64_t hi = *std::max_element(std::begin(candidates), std::end(candidates));
  if (WallSecsOf(hi) < target) return candidates[2];
  while (lo < hi) {
    const std::int64_t mid = lo + (hi - lo) / 2;
    if (WallSecsOf(mid) > target)
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo;
}
