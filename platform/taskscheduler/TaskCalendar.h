#pragma once
// The ticks that wake the runner for a trigger: systemd calendar expressions
// (OnCalendar=) and crontab time fields. Where a trigger cannot be said exactly
// (every N days or weeks, the weeks of a month in cron, once in cron,
// repetitions that cross midnight) the ticks are a superset of its occurrences
// and the runner starts the task only at a real occurrence.
#include <string>
#include <vector>

#include "platform/taskscheduler/TaskDefinition.h"

struct TCalendarPlan {
  std::vector<std::string> Specs;  // one expression (or time fields) per line; none: never fires
  bool Exact = true;               // the ticks are exactly the occurrences (from the start boundary on)
};

// OnCalendar= values ("Mon,Fri *-*-* 09:05:00").
TCalendarPlan OnCalendarSpecs(const ITrigger& trigger);
// Crontab time fields ("5 9 * * 1,5").
TCalendarPlan CronSpecs(const ITrigger& trigger);
