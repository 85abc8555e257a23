#pragma once
// The ticks that wake the runner for a trigger: systemd calendar expressions
// (OnCalendar=) and crontab time fields. Every occurrence gets a tick at it or
// within the minute after it (cron ticks by the minute: a time in the last
// minute of a day is ticked at midnight, on the next day), on both passes of a
// time the clocks show twice and at the change for a time they skip. Where a
// trigger cannot be said exactly (every N days or weeks, the weeks of a month
// in cron, once in cron, repetitions that cross midnight or a clock change,
// a zone other than the local one in cron) the ticks are a superset of its
// occurrences and the runner starts the task only at a real occurrence.
#include <string>
#include <vector>

#include "platform/taskscheduler/TaskDefinition.h"

struct TCalendarPlan {
  std::vector<std::string> Specs;  // one expression (or time fields) per line; none: never fires
  bool Exact = true;               // the ticks are exactly the occurrences (from the start boundary on)
};

// OnCalendar= values ("Mon,Fri *-*-* 09:05:00"; a trigger whose start
// boundary gives a zone is said in that zone, "*-*-* 02:30:00 UTC").
TCalendarPlan OnCalendarSpecs(const ITrigger& trigger);
// Crontab time fields ("5 9 * * 1,5"), in local time.
TCalendarPlan CronSpecs(const ITrigger& trigger);
