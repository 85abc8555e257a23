#pragma once
// When triggers fire. Every time is local wall-clock time (TDateTime), as the
// boundaries are written. A trigger fires at its base times (its start time of
// day on the days its kind selects, from its start boundary on) and, with a
// repetition interval, again every interval for the repetition's duration (an
// empty duration repeats until the next base time). Nothing fires after the
// end boundary. Weeks of a weekly trigger start on Sunday; the first week is
// the one holding the start boundary. The first to fourth week of a month are
// its days 1-7, 8-14, 15-21 and 22-28; the last week is its last seven days.
#include <cstdint>
#include <vector>

#include "platform/taskscheduler/TaskDefinition.h"

// Once, daily, weekly and the two monthly kinds.
bool IsTimeTrigger(const ITrigger& trigger);
// A trigger that can start the task on this system: an enabled time trigger
// with a valid start boundary, or an enabled start-up or logon trigger. Idle,
// session-state, event and registration triggers never fire here.
bool CanFireHere(const ITrigger& trigger);

// The first occurrence after `after` (0 when there is none within eight years).
TDateTime NextOccurrence(const ITrigger& trigger, TDateTime after);
// The last occurrence at or before `at` (0 when there is none).
TDateTime LatestOccurrence(const ITrigger& trigger, TDateTime at);
// Up to `count` occurrences after `after`, in order.
std::vector<TDateTime> NextOccurrences(const ITrigger& trigger, TDateTime after, int count);

// The moment (seconds since 1970) the local clock first shows the wall-clock
// time: of a time shown twice (the clocks going back) the first; of a time the
// clocks skip going forward, the moment of the change, when cron runs what
// the skipped time holds.
std::int64_t LocalMoment(TDateTime wall);

// Over the enabled time triggers of a definition: the next occurrence after
// `after`, and the latest at or before `at` with the trigger it belongs to.
TDateTime NextRunTime(const ITaskDefinition& definition, TDateTime after);
TDateTime LatestRunTime(const ITaskDefinition& definition, TDateTime at, const ITrigger** trigger = nullptr);

// The 1.0 status (SCHED_S_TASK_...) and the 2.0 state (TASK_STATE_...) of a
// task from its definition, its run state and whether a runner now runs it or
// waits for it.
std::uint32_t LegacyTaskStatus(const ITaskDefinition& definition, const TTaskRunState& state, bool running,
                               TDateTime now);
int TaskState(const ITaskDefinition& definition, bool running, bool queued);
