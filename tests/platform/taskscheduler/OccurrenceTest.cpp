// When triggers fire: the next occurrences and the latest one of each kind.
#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "platform/taskscheduler/TaskOccurrences.h"
#include "tests/platform/taskscheduler/MakeTrigger.h"
#include "tests/support/TestEnv.h"

namespace {

// An empty optional prints as "never", so a time before a trigger's first occurrence can sit in
// the tables as text; seconds are dropped and the time is shown in the zone the test has set.
std::string Text(std::optional<TMoment> t) { return !t ? "never" : FormatDateTime("yyyy-mm-dd hh:nn", LocalTime(*t)); }

// Keeps the order of the moments, so a table compares the whole sequence, not just the set.
std::vector<std::string> Texts(const std::vector<TMoment>& times) {
  std::vector<std::string> out;
  for (auto t : times) out.push_back(Text(t));
  return out;
}

// Only texts that BoundaryMoment reads may be passed, since its result is dereferenced without a
// check.
TMoment At(const std::string& text) { return *BoundaryMoment(text); }

TEST(Occurrences, NextOfEachKind) {
  // Held for the whole test, so the local times in the tables are UTC times.
  const kxtest::TimeZone utc("UTC");
  const struct {
    const char* name;
    ITrigger trigger;
    const char* after;
    // The first four occurrences strictly after `after`; an empty list means the trigger never
    // fires.
    std::vector<std::string> next;
  } cases[] = {
      {"once", MakeTrigger(TASK_TRIGGER_TIME, "2024-03-05T09:05:00"), "2024-03-01T00:00:00", {"2024-03-05 09:05"}},
      {"every 3 days",
       MakeTrigger(TASK_TRIGGER_DAILY, "2024-03-01T09:00:00", [](ITrigger& t) { t.DaysInterval = 3; }),
       "2024-03-02T00:00:00",
       {"2024-03-04 09:00", "2024-03-07 09:00", "2024-03-10 09:00", "2024-03-13 09:00"}},
      {"Mon and Fri of every 2nd week",
       MakeTrigger(TASK_TRIGGER_WEEKLY, "2024-03-06T08:00:00",
                   [](ITrigger& t) {
                     // 0x22 sets bits 1 and 5, Monday and Friday. From Wednesday 03-06 the Monday
                     // 03-04 is before the start, and the week of 03-11 is skipped by the interval
                     // of two.
                     t.WeeksInterval = 2;
                     t.DaysOfWeek = 0x22;
                   }),
       "2024-03-01T00:00:00",
       {"2024-03-08 08:00", "2024-03-18 08:00", "2024-03-22 08:00", "2024-04-01 08:00"}},
      {"day 31 skips short months",
       MakeTrigger(TASK_TRIGGER_MONTHLY, "2024-01-01T12:00:00",
                   [](ITrigger& t) {
                     // Bit 30 is day 31. With all twelve months chosen, February, April and June
                     // have no 31st and give nothing, so 03-31 follows 01-31. 01-31 itself is
                     // excluded because it equals `after`.
                     t.DaysOfMonth = 1u << 30;
                     t.MonthsOfYear = 0xFFF;
                   }),
       "2024-01-31T12:00:00",
       {"2024-03-31 12:00", "2024-05-31 12:00", "2024-07-31 12:00", "2024-08-31 12:00"}},
      {"last Friday",
       MakeTrigger(TASK_TRIGGER_MONTHLYDOW, "2024-01-01T09:00:00",
                   [](ITrigger& t) {
                     // The last Friday need not be the fifth: 2024-02-23 is February's fourth and
                     // last, while 05-31 is May's fifth.
                     t.RunOnLastWeekOfMonth = true;
                     t.DaysOfWeek = 1 << 5;
                     t.MonthsOfYear = 0xFFF;
                   }),
       "2024-01-27T00:00:00",
       {"2024-02-23 09:00", "2024-03-29 09:00", "2024-04-26 09:00", "2024-05-31 09:00"}},
      {"first and third Monday of March",
       MakeTrigger(TASK_TRIGGER_MONTHLYDOW, "2024-01-01T09:00:00",
                   [](ITrigger& t) {
                     // Bits 0 and 2 choose the first and third weeks, and 1 << 2 chooses March
                     // alone, so the next pair falls a year later.
                     t.WeeksOfMonth = 0b101;
                     t.DaysOfWeek = 2;
                     t.MonthsOfYear = 1 << 2;
                   }),
       "2024-01-01T00:00:00",
       {"2024-03-04 09:00", "2024-03-18 09:00", "2025-03-03 09:00", "2025-03-17 09:00"}},
      {"every 20 minutes for an hour",
       MakeTrigger(TASK_TRIGGER_DAILY, "2024-03-01T23:30:00",
                   [](ITrigger& t) {
                     // 23:30 plus 20-minute steps gives 23:50 and 00:10. 00:30 ends the hour and
                     // is not an occurrence. The series crosses midnight and starts again at 23:30
                     // the next day.
                     t.Repetition = {"PT20M", "PT1H", false};
                   }),
       "2024-03-01T23:40:00",
       {"2024-03-01 23:50", "2024-03-02 00:10", "2024-03-02 23:30", "2024-03-02 23:50"}},
      {"every 6 hours indefinitely, once",
       MakeTrigger(TASK_TRIGGER_TIME, "2024-03-01T10:00:00",
                   [](ITrigger& t) {
                     // An empty duration repeats without end. From 10:00, 6-hour steps land on 04,
                     // 10, 16 and 22 o'clock, so the first after 11:00 on 03-03 is 16:00.
                     t.Repetition = {"PT6H", "", false};
                   }),
       "2024-03-03T11:00:00",
       {"2024-03-03 16:00", "2024-03-03 22:00", "2024-03-04 04:00", "2024-03-04 10:00"}},
      {"every 6 hours for ten years and more, once",
       MakeTrigger(TASK_TRIGGER_TIME, "2014-03-01T10:00:00",
                   [](ITrigger& t) {
                     // Same series, started ten years earlier. The expected times are unchanged,
                     // so the result does not depend on how many steps have passed since the
                     // start.
                     t.Repetition = {"PT6H", "", false};
                   }),
       "2024-03-03T11:00:00",
       {"2024-03-03 16:00", "2024-03-03 22:00", "2024-03-04 04:00", "2024-03-04 10:00"}},
      {"until the end boundary",
       MakeTrigger(TASK_TRIGGER_DAILY, "2024-03-01T09:00:00",
                   [](ITrigger& t) { t.EndBoundary = "2024-03-03T00:00:00"; }),
       "2024-02-01T00:00:00",
       {"2024-03-01 09:00", "2024-03-02 09:00"}},
      {"no weekday chosen", MakeTrigger(TASK_TRIGGER_WEEKLY, "2024-03-01T09:00:00"), "2024-03-01T00:00:00", {}},
      {"no start boundary", MakeTrigger(TASK_TRIGGER_DAILY, ""), "2024-03-01T00:00:00", {}},
      {"at logon is no time", MakeTrigger(TASK_TRIGGER_LOGON, "2024-03-01T09:00:00"), "2024-03-01T00:00:00", {}},
  };
  for (const auto& c : cases) {
    // Asking for four returns fewer when the trigger has fewer, as in the end-boundary and empty
    // cases.
    EXPECT_EQ(c.next, Texts(NextOccurrences(c.trigger, At(c.after), 4))) << c.name;
  }
}

TEST(Occurrences, LatestOfEachKind) {
  const kxtest::TimeZone utc("UTC");
  // Fires on 03-01, 03-04 and 03-07 at 09:00.
  const ITrigger everyThird = MakeTrigger(TASK_TRIGGER_DAILY, "2024-03-01T09:00:00",
                                          [](ITrigger& t) { t.DaysInterval = 3; });
  // Bit 4 of WeeksOfMonth without RunOnLastWeekOfMonth still gives the last Friday: 01-26 and
  // 02-23 are each the fourth and last Friday of their month.
  const ITrigger lastFriday = MakeTrigger(TASK_TRIGGER_MONTHLYDOW, "2024-01-01T09:00:00", [](ITrigger& t) {
    t.WeeksOfMonth = 16;
    t.DaysOfWeek = 1 << 5;
    t.MonthsOfYear = 0xFFF;
  });
  // Fires at 08:00, 08:15, 08:30 and 08:45 each day; 09:00 closes the hour.
  const ITrigger repeating = MakeTrigger(TASK_TRIGGER_DAILY, "2024-03-01T08:00:00", [](ITrigger& t) {
    t.Repetition = {"PT15M", "PT1H", false};
  });
  const struct {
    // A reference to the triggers above, which outlive the array.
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
  // The latest occurrence at or before `at`: 09:00:00 exactly gives 09:00, while 08:59:59 on the
  // first day gives "never".
  for (const auto& c : cases) EXPECT_EQ(c.latest, Text(LatestOccurrence(c.trigger, At(c.at)))) << c.at;

  ITaskDefinition d;
  *d.CreateTrigger(TASK_TRIGGER_DAILY) = everyThird;
  // A second trigger that is disabled: its 03-05 00:00 start must count for neither next nor
  // latest run time.
  auto off = d.CreateTrigger(TASK_TRIGGER_TIME);
  off->StartBoundary = "2024-03-05T00:00:00";
  off->Enabled = false;
  // After 03-04 10:00, everyThird's next is 03-07 09:00, and the disabled 03-05 start is passed
  // over.
  EXPECT_EQ("2024-03-07 09:00", Text(NextRunTime(d, At("2024-03-04T10:00:00"))));
  // LatestRunTime sets this to the trigger that gave the result.
  const ITrigger* which = nullptr;
  EXPECT_EQ("2024-03-04 09:00", Text(LatestRunTime(d, At("2024-03-06T00:00:00"), &which)));
  // Triggers[0] holds the copy of everyThird.
  EXPECT_EQ(d.Triggers[0].get(), which);
}

// Across the clock changes of Berlin and New York, a repetition fires every
// interval of real time through both passes of the hour shown twice, a
// duration of whole days lasts until the same time the next day (25 or 23
// hours) while one of hours is real time, and a start time the clocks skip
// fires at the change, one they show twice at its first pass.
TEST(Occurrences, ThroughTheClockChangesInRealTime) {
  const struct {
    const char* zone;
    const char* day;   // of the change
    const char* next;  // the day after
    int hours;         // in the day
    // The local time the change skips or shows twice, as the daily 02:30 trigger below must report
    // it.
    const char* skippedOrRepeated;
  } days[] = {
      {"Europe/Berlin", "2027-03-28", "2027-03-29", 23, "2027-03-28 03:00"},
      {"Europe/Berlin", "2027-10-31", "2027-11-01", 25, "2027-10-31 02:30"},
      {"America/New_York", "2027-03-14", "2027-03-15", 23, "2027-03-14 03:00"},
      {"America/New_York", "2027-11-07", "2027-11-08", 25, "2027-11-07 02:30"},
  };
  for (const auto& c : days) {
    const kxtest::TimeZone zone(c.zone);
    const std::string day = c.day;
    // One unit before local midnight, so an occurrence at midnight is included, since occurrences
    // are taken strictly after `from`.
    const TMoment from = At(day + "T00:00:00") - 1, to = At(std::string(c.next) + "T00:00:00");
    auto within = [&](const ITrigger& t) {
      std::vector<TMoment> times;
      // 400 is more than the largest expected count, 25 × 6 = 150.
      for (TMoment m : NextOccurrences(t, from, 400))
        if (m < to) times.push_back(m);
      return times;
    };
    // P1D runs until midnight local time, so a 25-hour day gives 150 ten-minute ticks and a
    // 23-hour day 138. PT24H is real time and is cut at 24 hours (144), or by `to` on a 23-hour
    // day.
    for (const auto& [interval, duration, count] : {std::tuple{"PT10M", "P1D", c.hours * 6},
                                                    {"PT1H", "P1D", c.hours},
                                                    {"PT10M", "PT24H", std::min(24, c.hours) * 6}}) {
      const auto times = within(MakeTrigger(TASK_TRIGGER_DAILY, "2027-01-01T00:00:00", [&](ITrigger& t) {
        t.Repetition = {interval, duration, false};
      }));
      const std::string name = std::string(c.zone) + " " + day + " every " + interval + " for " + duration;
      // ASSERT stops the case before front() is read from an empty list.
      ASSERT_EQ(static_cast<size_t>(count), times.size()) << name;
      EXPECT_EQ(At(day + "T00:00:00"), times.front()) << name;
      // Every gap must equal the interval in real time, also through both passes of the repeated
      // hour.
      const TMoment step = ParseIsoDuration(interval).value_or(0);
      for (size_t i = 1; i < times.size(); ++i)
        EXPECT_EQ(step, times[i] - times[i - 1]) << name << " " << MomentText(times[i]);
    }
    // A daily 02:30 occurs once on each change day: at 03:00 when it is skipped, and at the first
    // pass when it is shown twice.
    const auto daily = within(MakeTrigger(TASK_TRIGGER_DAILY, "2027-01-01T02:30:00"));
    ASSERT_EQ(1u, daily.size()) << c.zone << " " << day;
    EXPECT_EQ(c.skippedOrRepeated, Text(daily[0])) << c.zone;
    // LocalMoment resolves the same local text to the same moment, so both agree.
    EXPECT_EQ(LocalMoment(*ParseBoundary(day + "T02:30:00")), daily[0]) << "the first pass, or the change";
  }
  // The latest occurrence in the second pass is of the second pass.
  const kxtest::TimeZone berlin("Europe/Berlin");
  const ITrigger every10 = MakeTrigger(TASK_TRIGGER_DAILY, "2027-01-01T00:00:00", [](ITrigger& t) {
    t.Repetition = {"PT10M", "P1D", false};
  });
  // 01:15Z is in the second pass (02:15 CET). Its latest is 01:10Z in that pass, not the first
  // pass's 02:10 CEST at 00:10Z.
  EXPECT_EQ(At("2027-10-31T01:10:00Z"), LatestOccurrence(every10, At("2027-10-31T01:15:00Z")));
  EXPECT_EQ(At("2027-10-31T01:20:00Z"), NextOccurrence(every10, At("2027-10-31T01:10:00Z")));
  // Only moments in the repeated hour carry the zone's abbreviation; 03:10 after it carries none.
  EXPECT_EQ("2027-10-31 02:10:00 CET", MomentText(At("2027-10-31T01:10:00Z")));
  EXPECT_EQ("2027-10-31 02:10:00 CEST", MomentText(At("2027-10-31T00:10:00Z")));
  EXPECT_EQ("2027-10-31 03:10:00", MomentText(At("2027-10-31T02:10:00Z")));
}

// A zone in a boundary is honoured: "Z" and "+hh:mm" name their own moments,
// and the trigger's days and times are those of that zone. Any other
// trailing text is no boundary.
TEST(Occurrences, AZoneInTheBoundaryIsHonoured) {
  // In December Berlin is one hour ahead of UTC, so 02:30Z shows as 03:30.
  const kxtest::TimeZone berlin("Europe/Berlin");
  const struct {
    const char* start;
    const char* after;
    std::vector<std::string> next;  // local times
  } cases[] = {
      {"2026-12-01T02:30:00Z", "2026-12-01T00:00:00", {"2026-12-01 03:30", "2026-12-02 03:30"}},
      {"2027-03-27T02:30:00Z", "2027-03-27T00:00:00", {"2027-03-27 03:30", "2027-03-28 04:30"}},
      {"2026-12-01T02:30:00+05:00", "2026-11-01T00:00:00", {"2026-11-30 22:30", "2026-12-01 22:30"}},
      {"2026-12-01T02:30:00-03:30", "2026-11-01T00:00:00", {"2026-12-01 07:00", "2026-12-02 07:00"}},
      {"2026-12-01T02:30:00.5", "2026-11-01T00:00:00", {"2026-12-01 02:30", "2026-12-02 02:30"}},
  };
  for (const auto& c : cases) {
    // The second case shows the UTC time of day is kept: 02:30Z is 03:30 before the spring change
    // and 04:30 after it. "+05:00" gives 21:30Z, 22:30 local on the day before.
    const ITrigger t = MakeTrigger(TASK_TRIGGER_DAILY, c.start);
    // A start with a zone can still fire here; the bad texts below cannot.
    EXPECT_TRUE(CanFireHere(t)) << c.start;
    EXPECT_EQ(c.next, Texts(NextOccurrences(t, At(c.after), 2))) << c.start;
  }
  // A weekly Monday trigger at 02:30 in +05:00 fires on Sunday evenings here.
  const ITrigger monday = MakeTrigger(TASK_TRIGGER_WEEKLY, "2026-12-07T02:30:00+05:00",
                                      [](ITrigger& t) { t.DaysOfWeek = 2; });
  // 02:30 Monday at +05:00 is 21:30Z Sunday, so the weekday is taken in the boundary's zone.
  EXPECT_EQ((std::vector<std::string>{"2026-12-06 22:30", "2026-12-13 22:30"}),
            Texts(NextOccurrences(monday, At("2026-12-01T00:00:00"), 2)));
  // Any fraction of a second rounds up to the next whole second, even one microsecond.
  EXPECT_EQ(At("2026-12-01T02:30:01Z"), BoundaryMoment("2026-12-01T02:30:00.000001Z"));
  // A space may stand for the "T", and a zero fraction changes nothing.
  EXPECT_EQ(At("2026-12-01T02:30:00Z"), BoundaryMoment("2026-12-01 02:30:00.000Z"));
  // A 1.0 trigger record written back keeps the seconds and zone of the start
  // while it says its date, hour and minute; another time keeps the zone.
  ITrigger zoned = MakeTrigger(TASK_TRIGGER_DAILY, "2026-12-01T02:30:15.5Z");
  // Turned into a record and back unchanged, the text keeps its ".5" seconds and "Z" exactly.
  TTaskTriggerRecord record = TriggerToRecord(zoned);
  RecordToTrigger(record, zoned);
  EXPECT_EQ("2026-12-01T02:30:15.5Z", zoned.StartBoundary);
  // Changing the hour rewrites the text with zero seconds and keeps the zone.
  record.wStartHour = 4;
  RecordToTrigger(record, zoned);
  EXPECT_EQ("2026-12-01T04:30:00Z", zoned.StartBoundary);
  for (const char* bad : {"2026-12-01T02:30:00banana", "2026-12-01T02:30:00+5:00", "2026-12-01T02:30:00+05:00x",
                          "2026-12-01T02:30:00Z ", "2026-12-01T02:30:00+0500", "2026-12-01T02:30:00+24:00",
                          "2026-12-01T02:30:00.", "2026-12-01T02:30:00ZZ", "2026-12-01T02:30"}) {
    // A text ReadBoundary refuses also makes the trigger unable to fire here.
    EXPECT_FALSE(ReadBoundary(bad)) << bad;
    EXPECT_FALSE(CanFireHere(MakeTrigger(TASK_TRIGGER_DAILY, bad))) << bad;
  }
}

}  // namespace
