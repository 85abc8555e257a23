#pragma once
// When triggers fire. An occurrence is a moment of real time (TMoment: seconds
// since 1970-01-01 00:00 UTC), so that a time the clocks show twice is told
// apart. A trigger's base times are wall-clock times: its start time of day on
// the days its kind selects, from its start boundary on, in the zone its start
// boundary gives (local time without one). A base time happens when the clock
// first shows it: of a time shown twice (the clocks going back) the first; of a
// time the clocks skip going forward, the moment of the change, when cron runs
// what the skipped time holds. With a repetition interval the trigger fires
// again every interval of real time after each base time, for the
// repetition's duration, whose days are calendar days ("P1D" lasts until the
// same time the next day, 23 or 25 hours across a change) and whose hours,
// minutes and seconds are real time; an empty duration repeats until the next
// base time. Nothing fires after the end boundary. Weeks of a weekly trigger
// start on Sunday; the first week is the one holding the start boundary. The
// first to fourth week of a month are its days 1-7, 8-14, 15-21 and 22-28; the
// last week is its last seven days.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/taskscheduler/TaskDefinition.h"

// Once, daily, weekly and the two monthly kinds.
bool IsTimeTrigger(const ITrigger& trigger);
// A trigger that can start the task on this system: an enabled time trigger
// with a valid start boundary, or an enabled start-up or logon trigger. Idle,
// session-state, event and registration triggers never fire here.
bool CanFireHere(const ITrigger& trigger);

// The moment a boundary text names (see ReadBoundary); nothing when it names none.
std::optional<TMoment> BoundaryMoment(const std::string& text);

// The first occurrence after `after` (nothing when there is none within eight years).
std::optional<TMoment> NextOccurrence(const ITrigger& trigger, TMoment after);
// The last occurrence at or before `at`.
std::optional<TMoment> LatestOccurrence(const ITrigger& trigger, TMoment at);
// Up to `count` occurrences after `after`, in order.
std::vector<TMoment> NextOccurrences(const ITrigger& trigger, TMoment after, int count);

// The moment the local clock first shows the wall-clock time: of a time shown
// twice (the clocks going back) the first; of a time the clocks skip going
// forward, the moment of the change.
TMoment LocalMoment(TDateTime wall);
// The local wall-clock time of a moment.
TDateTime LocalTime(TMoment moment);
// A moment as the runner and the task list tell it: "yyyy-mm-dd hh:nn:ss" in
// local time, followed by the zone's abbreviation when the clock shows that
// time twice ("2027-10-31 02:10:00 CET").
std::string MomentText(TMoment moment);

// Over the enabled time triggers of a definition: the next occurrence after
// `after`, and the latest at or before `at` with the trigger it belongs to.
std::optional<TMoment> NextRunTime(const ITaskDefinition& definition, TMoment after);
std::optional<TMoment> LatestRunTime(const ITaskDefinition& definition, TMoment at, const ITrigger** trigger = nullptr);

// The 1.0 status (SCHED_S_TASK_...) and the 2.0 state (TASK_STATE_...) of a
// task from its definition, its run state and whether a runner now runs it or
// waits for it.
std::uint32_t LegacyTaskStatus(const ITaskDefinition& definition, const TTaskRunState& state, bool running,
                               TMoment now);
int TaskState(const ITaskDefinition& definition, bool running, bool queued);
