// When triggers fire: the next occurrences and the latest one of each kind.
#include <gtest/gtest.h>

#include <functional>

#include "platform/taskscheduler/TaskOccurrences.h"

namespace {

std::string Text(TDateTime t) { return t == 0 ? "never" : FormatDateTime("yyyy-mm-dd hh:nn", t); }

std::vector<std::string> Texts(const std::vector<TDateTime>& times) {
  std::vector<std::string> out;
  for (auto t : times) out.push_back(Text(t));
  return out;
}

ITrigger Make(int type, const std::string& start, const std::function<void(ITrigger&)>& set = {}) {
  ITrigger t;
  t.Type = type;
  t.StartBoundary = start;
  if (set) set(t);
  return t;
}

TDateTime At(const std::string& text) { return *ParseBoundary(text); }

TEST(Occurrences, NextOfEachKind) {
  const struct {
    const char* name;
    ITrigger trigger;
    const char* after;
    std::vector<std::string> next;
  } cases[] = {
      {"once", Make(TASK_TRIGGER_TIME, "2024-03-05T09:05:00"), "2024-03-01T00:00:00", {"2024-03-05 09:05"}},
      {"every 3 days",
       Make(TASK_TRIGGER_DAILY, "2024-03-01T09:00:00", [](ITrigger& t) { t.DaysInterval = 3; }),
       "2024-03-02T00:00:00",
       {"2024-03-04 09:00", "2024-03-07 09:00", "2024-03-10 09:00", "2024-03-13 09:00"}},
      {"Mon and Fri of every 2nd week",
       Make(TASK_TRIGGER_WEEKLY, "2024-03-06T08:00:00",
            [](ITrigger& t) {
              t.WeeksInterval = 2;
              t.DaysOfWeek = 0x22;
            }),
       "2024-03-01T00:00:00",
       {"2024-03-08 08:00", "2024-03-18 08:00", "2024-03-22 08:00", "2024-04-01 08:00"}},
      {"day 31 skips short months",
       Make(TASK_TRIGGER_MONTHLY, "2024-01-01T12:00:00",
            [](ITrigger& t) {
              t.DaysOfMonth = 1u << 30;
              t.MonthsOfYear = 0xFFF;
            }),
       "2024-01-31T12:00:00",
       {"2024-03-31 12:00", "2024-05-31 12:00", "2024-07-31 12:00", "2024-08-31 12:00"}},
      {"last Friday",
       Make(TASK_TRIGGER_MONTHLYDOW, "2024-01-01T09:00:00",
            [](ITrigger& t) {
              t.RunOnLastWeekOfMonth = true;
              t.DaysOfWeek = 1 << 5;
              t.MonthsOfYear = 0xFFF;
            }),
       "2024-01-27T00:00:00",
       {"2024-02-23 09:00", "2024-03-29 09:00", "2024-04-26 09:00", "2024-05-31 09:00"}},
      {"first and third Monday of March",
       Make(TASK_TRIGGER_MONTHLYDOW, "2024-01-01T09:00:00",
            [](ITrigger& t) {
              t.WeeksOfMonth = 0b101;
              t.DaysOfWeek = 2;
              t.MonthsOfYear = 1 << 2;
            }),
       "2024-01-01T00:00:00",
       {"2024-03-04 09:00", "2024-03-18 09:00", "2025-03-03 09:00", "2025-03-17 09:00"}},
      {"every 20 minutes for an hour",
       Make(TASK_TRIGGER_DAILY, "2024-03-01T23:30:00",
            [](ITrigger& t) {
              t.Repetition = {"PT20M", "PT1H", false};
            }),
       "2024-03-01T23:40:00",
       {"2024-03-01 23:50", "2024-03-02 00:10", "2024-03-02 23:30", "2024-03-02 23:50"}},
      {"every 6 hours indefinitely, once",
       Make(TASK_TRIGGER_TIME, "2024-03-01T10:00:00",
            [](ITrigger& t) {
              t.Repetition = {"PT6H", "", false};
            }),
       "2024-03-03T11:00:00",
       {"2024-03-03 16:00", "2024-03-03 22:00", "2024-03-04 04:00", "2024-03-04 10:00"}},
      {"until the end boundary",
       Make(TASK_TRIGGER_DAILY, "2024-03-01T09:00:00", [](ITrigger& t) { t.EndBoundary = "2024-03-03T00:00:00"; }),
       "2024-02-01T00:00:00",
       {"2024-03-01 09:00", "2024-03-02 09:00"}},
      {"no weekday chosen", Make(TASK_TRIGGER_WEEKLY, "2024-03-01T09:00:00"), "2024-03-01T00:00:00", {}},
      {"no start boundary", Make(TASK_TRIGGER_DAILY, ""), "2024-03-01T00:00:00", {}},
      {"at logon is no time", Make(TASK_TRIGGER_LOGON, "2024-03-01T09:00:00"), "2024-03-01T00:00:00", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.next, Texts(NextOccurrences(c.trigger, At(c.after), 4))) << c.name;
  }
}

TEST(Occurrences, LatestOfEachKind) {
  const ITrigger everyThird = Make(TASK_TRIGGER_DAILY, "2024-03-01T09:00:00", [](ITrigger& t) { t.DaysInterval = 3; });
  const ITrigger lastFriday = Make(TASK_TRIGGER_MONTHLYDOW, "2024-01-01T09:00:00", [](ITrigger& t) {
    t.WeeksOfMonth = 16;
    t.DaysOfWeek = 1 << 5;
    t.MonthsOfYear = 0xFFF;
  });
  const ITrigger repeating = Make(TASK_TRIGGER_DAILY, "2024-03-01T08:00:00", [](ITrigger& t) {
    t.Repetition = {"PT15M", "PT1H", false};
  });
  const struct {
    const ITrigger& trigger;
    const char* at;
    const char* latest;
  } cases[] = {
      {everyThird, "2024-03-01T08:59:59", "never"},
      {everyThird, "2024-03-01T09:00:00", "2024-03-01 09:00"},
      {everyThird, "2024-03-06T23:00:00", "2024-03-04 09:00"},
      {lastFriday, "2024-02-22T12:00:00", "2024-01-26 09:00"},
      {lastFriday, "2024-02-23T09:00:30", "2024-02-23 09:00"},
      {repeating, "2024-03-02T08:50:00", "2024-03-02 08:45"},
      {repeating, "2024-03-02T10:00:00", "2024-03-02 08:45"},
      {repeating, "2024-03-02T07:59:00", "2024-03-01 08:45"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.latest, Text(LatestOccurrence(c.trigger, At(c.at)))) << c.at;

  ITaskDefinition d;
  *d.CreateTrigger(TASK_TRIGGER_DAILY) = everyThird;
  auto off = d.CreateTrigger(TASK_TRIGGER_TIME);
  off->StartBoundary = "2024-03-05T00:00:00";
  off->Enabled = false;
  EXPECT_EQ("2024-03-07 09:00", Text(NextRunTime(d, At("2024-03-04T10:00:00"))));
  const ITrigger* which = nullptr;
  EXPECT_EQ("2024-03-04 09:00", Text(LatestRunTime(d, At("2024-03-06T00:00:00"), &which)));
  EXPECT_EQ(d.Triggers[0].get(), which);
}

}  // namespace
