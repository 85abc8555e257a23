#include "platform/taskscheduler/TaskOccurrences.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <optional>

namespace {

constexpr int kHorizonDays = 366 * 8;
// How far back the repetitions of earlier base times are looked for.
constexpr std::int64_t kLookbackDays = 400;
// 1970-01-01 00:00 in seconds since 1899-12-30 00:00, where wall-clock times count from.
constexpr std::int64_t kEpoch = 25569LL * 86400;
constexpr TMoment kNever = INT64_MAX;

// Wall-clock times are whole seconds since 1899-12-30, so that sums of intervals never drift.
std::int64_t Secs(TDateTime t) { return static_cast<std::int64_t>(std::llround(t * 86400.0)); }
TDateTime FromSecs(std::int64_t s) { return static_cast<double>(s) / 86400.0; }
std::int64_t DayOf(std::int64_t secs) { return secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400); }

// The local zone's offset from UTC at a moment, in seconds.
long OffsetAt(TMoment moment) {
  const time_t t = static_cast<time_t>(moment);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm.tm_gmtoff;
}

std::int64_t LocalWallSecs(TMoment moment) { return moment + OffsetAt(moment) + kEpoch; }

// The moments the local clock shows a wall-clock time at, earliest first: one
// as a rule, two where the clocks go back, none where they skip it. No zone
// changes its offset by more than 26 hours, nor twice within two days.
std::vector<TMoment> LocalMomentsOf(std::int64_t wall) {
  const std::int64_t u = wall - kEpoch;
  std::vector<TMoment> found;
  for (const long offset : {OffsetAt(u - 93600), OffsetAt(u + 93600)}) {
    const TMoment m = u - offset;
    if (OffsetAt(m) == offset && std::find(found.begin(), found.end(), m) == found.end()) found.push_back(m);
  }
  std::sort(found.begin(), found.end());
  return found;
}

TMoment LocalMomentSecs(std::int64_t wall) {
  const auto shown = LocalMomentsOf(wall);
  if (!shown.empty()) return shown.front();
  // The clocks skip the time: the change lies between the moment the clock
  // would show it by the offset after the change and by the one before.
  const std::int64_t u = wall - kEpoch;
  const long before = OffsetAt(u - 93600), after = OffsetAt(u + 93600);
  TMoment lo = u - std::max(before, after), hi = u - std::min(before, after);
  while (lo < hi) {
    const TMoment mid = lo + (hi - lo) / 2;
    if (LocalWallSecs(mid) > wall)
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo;
}

// Where a trigger's wall-clock times are read: the zone its start boundary
// gives, or the local one.
struct TFrame {
  std::optional<int> Offset;
  TMoment Moment(std::int64_t wall) const { return Offset ? wall - kEpoch - *Offset : LocalMomentSecs(wall); }
  std::int64_t Wall(TMoment moment) const { return Offset ? moment + kEpoch + *Offset : LocalWallSecs(moment); }
};

std::optional<TMoment> MomentOfBoundary(const std::string& text) {
  auto b = ReadBoundary(text);
  if (!b) return std::nullopt;
  return TFrame{b->Offset}.Moment(Secs(b->Wall));
}

struct TPlan {
  TFrame Frame;
  std::int64_t StartDay = 0;   // of the start boundary, in its frame
  std::int64_t StartWall = 0;  // seconds
  std::int64_t TimeOfDay = 0;  // seconds after midnight
  std::optional<TMoment> End;
  std::int64_t Interval = 0;  // repetition, seconds (0: none)
  // The repetition's duration: calendar days, then seconds of real time; nothing: until the next base time.
  std::optional<std::pair<std::int64_t, std::int64_t>> Duration;
};

// A duration's calendar days (its date part: a year 365, a month 30, a week 7) and the seconds of its time part.
std::pair<std::int64_t, std::int64_t> DurationParts(const std::string& text, std::int64_t total) {
  const size_t t = text.find('T');
  std::int64_t seconds = t == std::string::npos ? 0 : ParseIsoDuration("P" + text.substr(t)).value_or(0);
  seconds = std::min(seconds, total);
  return {(total - seconds) / 86400, (total - seconds) % 86400 + seconds};
}

std::optional<TPlan> PlanOf(const ITrigger& t) {
  if (!IsTimeTrigger(t)) return std::nullopt;
  auto start = ReadBoundary(t.StartBoundary);
  if (!start) return std::nullopt;
  tzset();
  TPlan p;
  p.Frame.Offset = start->Offset;
  p.StartWall = Secs(start->Wall);
  p.StartDay = DayOf(p.StartWall);
  p.TimeOfDay = p.StartWall - p.StartDay * 86400;
  p.End = MomentOfBoundary(t.EndBoundary);
  if (auto interval = ParseIsoDuration(t.Repetition.Interval); interval && *interval > 0) {
    p.Interval = *interval;
    if (auto duration = ParseIsoDuration(t.Repetition.Duration))
      p.Duration = DurationParts(t.Repetition.Duration, *duration);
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

struct TBase {
  std::int64_t Wall;  // in the trigger's frame
  TMoment Moment;
};

std::optional<TBase> BaseOn(const ITrigger& t, const TPlan& p, std::int64_t day) {
  if (!FiresOn(t, p, day)) return std::nullopt;
  const std::int64_t wall = day * 86400 + p.TimeOfDay;
  if (wall < p.StartWall) return std::nullopt;
  return TBase{wall, p.Frame.Moment(wall)};
}

// The first base time after `after`.
std::optional<TBase> FirstBaseAfter(const ITrigger& t, const TPlan& p, TMoment after) {
  std::int64_t day = std::max(p.StartDay, DayOf(p.Frame.Wall(after)) - 1);
  const std::int64_t last = t.Type == TASK_TRIGGER_TIME ? p.StartDay : day + kHorizonDays;
  for (; day <= last; ++day)
    if (auto base = BaseOn(t, p, day); base && base->Moment > after) return base;
  return std::nullopt;
}

// Calls `each` for the base times at or before `at`, latest first, looking
// back at most `days` days, until it returns false. A wall-clock time on the
// day after `at` may come before it where the clocks go back.
template <typename F>
void EachBaseBack(const ITrigger& t, const TPlan& p, TMoment at, std::int64_t days, F each) {
  std::int64_t from = DayOf(p.Frame.Wall(at)) + 1;
  if (t.Type == TASK_TRIGGER_TIME) from = std::min(from, p.StartDay);  // its one base time, however long ago
  const std::int64_t first = t.Type == TASK_TRIGGER_TIME ? p.StartDay : std::max(p.StartDay, from - days);
  for (std::int64_t day = from; day >= first; --day)
    if (auto base = BaseOn(t, p, day); base && base->Moment <= at && !each(*base)) return;
}

std::optional<TBase> LastBaseAtOrBefore(const ITrigger& t, const TPlan& p, TMoment at) {
  std::optional<TBase> found;
  EachBaseBack(t, p, at, kHorizonDays, [&](const TBase& b) {
    found = b;
    return false;
  });
  return found;
}

// The end (exclusive) of the repetitions of a base time that has a duration;
// those of an earlier base time never end later.
TMoment RepeatEnd(const TPlan& p, const TBase& base) {
  const auto& [days, seconds] = *p.Duration;
  return std::max(p.Frame.Moment(base.Wall + days * 86400) + seconds, base.Moment + 1);
}

std::int64_t Lookback(const TPlan& p) {
  return std::min(p.Duration->first + p.Duration->second / 86400 + 2, kLookbackDays);
}

}  // namespace

bool IsTimeTrigger(const ITrigger& t) {
  return t.Type == TASK_TRIGGER_TIME || t.Type == TASK_TRIGGER_DAILY || t.Type == TASK_TRIGGER_WEEKLY ||
         t.Type == TASK_TRIGGER_MONTHLY || t.Type == TASK_TRIGGER_MONTHLYDOW;
}

bool CanFireHere(const ITrigger& t) {
  if (!t.Enabled) return false;
  if (IsTimeTrigger(t)) return ReadBoundary(t.StartBoundary).has_value();
  return t.Type == TASK_TRIGGER_BOOT || t.Type == TASK_TRIGGER_LOGON;
}

std::optional<TMoment> BoundaryMoment(const std::string& text) {
  tzset();
  return MomentOfBoundary(text);
}

std::optional<TMoment> NextOccurrence(const ITrigger& t, TMoment after) {
  auto plan = PlanOf(t);
  if (!plan) return std::nullopt;
  const TPlan& p = *plan;
  std::optional<TMoment> best;
  auto consider = [&](TMoment candidate) {
    if (p.End && candidate > *p.End) return;
    if (!best || candidate < *best) best = candidate;
  };
  const auto next = FirstBaseAfter(t, p, after);
  if (next) consider(next->Moment);
  if (!p.Interval) return best;
  // The repetitions of base times at or before `after`.
  auto repeat = [&](const TBase& b, TMoment end) {
    const TMoment candidate = b.Moment + ((after - b.Moment) / p.Interval + 1) * p.Interval;
    if (candidate < end) consider(candidate);
  };
  if (!p.Duration) {
    if (auto last = LastBaseAtOrBefore(t, p, after)) repeat(*last, next ? next->Moment : kNever);
  } else {
    EachBaseBack(t, p, after, Lookback(p), [&](const TBase& b) {
      const TMoment end = RepeatEnd(p, b);
      if (end <= after) return false;
      repeat(b, end);
      return true;
    });
  }
  return best;
}

std::optional<TMoment> LatestOccurrence(const ITrigger& t, TMoment at) {
  auto plan = PlanOf(t);
  if (!plan) return std::nullopt;
  const TPlan& p = *plan;
  if (p.End) at = std::min(at, *p.End);
  if (!p.Interval || !p.Duration) {
    // Repetitions without a duration go on until the next base time, which is after `at`.
    auto last = LastBaseAtOrBefore(t, p, at);
    if (!last) return std::nullopt;
    return p.Interval ? last->Moment + (at - last->Moment) / p.Interval * p.Interval : last->Moment;
  }
  std::optional<TMoment> best;
  EachBaseBack(t, p, at, Lookback(p), [&](const TBase& b) {
    const TMoment end = RepeatEnd(p, b);
    if (best && end <= *best) return false;
    const TMoment last = std::min(at, end - 1);
    const TMoment candidate = b.Moment + (last - b.Moment) / p.Interval * p.Interval;
    if (!best || candidate > *best) best = candidate;
    return true;
  });
  return best;
}

std::vector<TMoment> NextOccurrences(const ITrigger& t, TMoment after, int count) {
  std::vector<TMoment> result;
  while (static_cast<int>(result.size()) < count) {
    auto next = NextOccurrence(t, after);
    if (!next) break;
    result.push_back(*next);
    after = *next;
  }
  return result;
}

TMoment LocalMoment(TDateTime wall) {
  tzset();
  return LocalMomentSecs(Secs(wall));
}

TDateTime LocalTime(TMoment moment) {
  tzset();
  return FromSecs(LocalWallSecs(moment));
}

std::string MomentText(TMoment moment) {
  tzset();
  const std::int64_t wall = LocalWallSecs(moment);
  std::string text = FormatDateTime("yyyy-mm-dd hh:nn:ss", FromSecs(wall));
  if (LocalMomentsOf(wall).size() > 1) {
    const time_t t = static_cast<time_t>(moment);
    std::tm tm{};
    localtime_r(&t, &tm);
    if (tm.tm_zone && *tm.tm_zone) text += std::string(" ") + tm.tm_zone;
  }
  return text;
}

std::optional<TMoment> NextRunTime(const ITaskDefinition& definition, TMoment after) {
  std::optional<TMoment> best;
  for (const auto& t : definition.Triggers) {
    if (!t->Enabled) continue;
    auto next = NextOccurrence(*t, after);
    if (next && (!best || *next < *best)) best = next;
  }
  return best;
}

std::optional<TMoment> LatestRunTime(const ITaskDefinition& definition, TMoment at, const ITrigger** which) {
  std::optional<TMoment> best;
  if (which) *which = nullptr;
  for (const auto& t : definition.Triggers) {
    if (!t->Enabled) continue;
    auto latest = LatestOccurrence(*t, at);
    if (latest && (!best || *latest > *best)) {
      best = latest;
      if (which) *which = t.get();
    }
  }
  return best;
}

std::uint32_t LegacyTaskStatus(const ITaskDefinition& definition, const TTaskRunState& state, bool running,
                               TMoment now) {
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
  if (!events && !NextRunTime(definition, now)) return SCHED_S_TASK_NO_MORE_RUNS;
  return state.HasRun ? SCHED_S_TASK_READY : SCHED_S_TASK_HAS_NOT_RUN;
}

int TaskState(const ITaskDefinition& definition, bool running, bool queued) {
  if (running) return TASK_STATE_RUNNING;
  if (queued) return TASK_STATE_QUEUED;
  if (!definition.Settings.Enabled) return TASK_STATE_DISABLED;
  return TASK_STATE_READY;
}
