// The ticks of every kind of trigger agree with the occurrence engine: systemd
// calendar expressions checked by systemd-analyze, crontab fields by croniter,
// both over 20 iterations; exact ones give the same times, the others a
// superset. systemd-analyze verify accepts the units.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <regex>
#include <set>

#include "platform/rtl/StrUtils.h"
#include "platform/taskscheduler/TaskActivation.h"
#include "platform/taskscheduler/TaskCalendar.h"
#include "platform/taskscheduler/TaskOccurrences.h"
#include "tests/platform/taskscheduler/MakeTrigger.h"
#include "tests/support/TestEnv.h"

namespace {

const char* const kBase = "2024-03-01 00:00:00";

// Wraps a string in single quotes for the shell and turns each embedded quote into '\'' (close,
// escaped quote, reopen), so it's becomes 'it'\''s'.
std::string Quote(const std::string& s) { return "'" + ReplaceAll(s, "'", "'\\''") + "'"; }

// A named case whose set lambda adjusts a trigger that already holds the default start.
struct TCase {
  const char* name;
  std::function<void(ITrigger&)> set;
};

// The default start is set before c.set runs, so a case overrides only the fields it needs. A case
// that sets StartBoundary replaces this one.
ITrigger Make(const TCase& c) {
  ITrigger t;
  t.StartBoundary = "2024-03-01T09:05:00";
  c.set(t);
  return t;
}

// Built once and returned by reference, so the croniter test can index plans and cases by the same
// position.
const std::vector<TCase>& Cases() {
  static const std::vector<TCase> cases = {
      {"once",
       [](ITrigger& t) {
         t.Type = TASK_TRIGGER_TIME;
         t.StartBoundary = "2024-03-05T09:05:00";
       }},
      {"daily", [](ITrigger& t) { t.Type = TASK_TRIGGER_DAILY; }},
      {"every 3 days",
       [](ITrigger& t) {
         t.Type = TASK_TRIGGER_DAILY;
         t.DaysInterval = 3;
       }},
      {"Mon and Fri",
       [](ITrigger& t) {
         t.Type = TASK_TRIGGER_WEEKLY;
         // 0x22 is 2|32, bits 1 and 5. With bit 0 meaning Sunday, as the next case uses, these are
         // Monday and Friday.
         t.DaysOfWeek = 0x22;
       }},
      {"Sundays of every 2nd week",
       [](ITrigger& t) {
         t.Type = TASK_TRIGGER_WEEKLY;
         t.WeeksInterval = 2;
         t.DaysOfWeek = 1;
       }},
      {"days 1, 15, 31 of Jan, Mar, Dec",
       [](ITrigger& t) {
         t.Type = TASK_TRIGGER_MONTHLY;
         // Bit n stands for day n+1, so bits 0, 14 and 30 are days 1, 15 and 31. For months,
         // 1|4|2048 are bits 0, 2 and 11: January, March and December.
         t.DaysOfMonth = 1u | 1u << 14 | 1u << 30;
         t.MonthsOfYear = 1 | 4 | 2048;
       }},
      {"first and third Monday",
       [](ITrigger& t) {
         t.Type = TASK_TRIGGER_MONTHLYDOW;
         // 0b101 sets bits 0 and 2, the first and third week. DaysOfWeek 2 is Monday and 0xFFF
         // sets all twelve months.
         t.WeeksOfMonth = 0b101;
         t.DaysOfWeek = 2;
         t.MonthsOfYear = 0xFFF;
       }},
      {"last Friday of Feb and Mar",
       [](ITrigger& t) {
         t.Type = TASK_TRIGGER_MONTHLYDOW;
         // Bit 4 together with RunOnLastWeekOfMonth selects the last week. DaysOfWeek 32 is
         // Friday, and months 6 are bits 1 and 2: February and March.
         t.WeeksOfMonth = 16;
         t.RunOnLastWeekOfMonth = true;
         t.DaysOfWeek = 32;
         t.MonthsOfYear = 6;
       }},
      {"fourth and last Sunday",
       [](ITrigger& t) {
         t.Type = TASK_TRIGGER_MONTHLYDOW;
         t.WeeksOfMonth = 8 | 16;
         t.DaysOfWeek = 1;
         t.MonthsOfYear = 0xFFF;
       }},
      {"every 15 minutes for 2 hours",
       [](ITrigger& t) {
         t.Type = TASK_TRIGGER_DAILY;
         // The first two fields are the interval and the duration as ISO 8601 durations. Here the
         // trigger repeats every 15 minutes for 2 hours after each day's 09:05.
         t.Repetition = {"PT15M", "PT2H", false};
       }},
      {"every 7 minutes for an hour",
       [](ITrigger& t) {
         t.Type = TASK_TRIGGER_WEEKLY;
         t.DaysOfWeek = 8;
         t.Repetition = {"PT7M", "PT1H", false};
       }},
      {"every 30 minutes indefinitely",
       [](ITrigger& t) {
         t.Type = TASK_TRIGGER_TIME;
         // An empty duration is the case named as repeating indefinitely.
         t.Repetition = {"PT30M", "", false};
       }},
      {"at 09:05:30",
       [](ITrigger& t) {
         t.Type = TASK_TRIGGER_DAILY;
         // The nonzero seconds cannot be written in a crontab line, so the croniter test checks
         // this case on its own.
         t.StartBoundary = "2024-03-01T09:05:30";
       }},
      {"daily at 09:05 UTC",
       [](ITrigger& t) {
         t.Type = TASK_TRIGGER_DAILY;
         // A Z or numeric offset places the start in another zone from the UTC the tests run in.
         t.StartBoundary = "2024-03-01T09:05:00Z";
       }},
      {"Mondays at 22:05 -03:30",
       [](ITrigger& t) {
         t.Type = TASK_TRIGGER_WEEKLY;
         t.StartBoundary = "2024-03-01T22:05:00-03:30";
         t.DaysOfWeek = 2;
       }},
      {"Fridays at 09:05 +05:00",
       [](ITrigger& t) {
         t.Type = TASK_TRIGGER_WEEKLY;
         t.StartBoundary = "2024-03-01T09:05:00+05:00";
         t.DaysOfWeek = 1 << 5;
       }},
  };
  return cases;
}

// Blocks of times after header lines; a new block starts where `header` matches.
std::vector<std::vector<TDateTime>> Blocks(const std::string& output, const std::regex& header) {
  // Captures the first timestamp on a line. Header lines are tested first, so they never count as
  // times.
  static const std::regex time(R"((\d{4}-\d\d-\d\d \d\d:\d\d:\d\d))");
  std::vector<std::vector<TDateTime>> blocks;
  for (const auto& line : Split(output, "\n")) {
    std::smatch m;
    // A header opens a new block. Timestamps before the first header are ignored because no block
    // exists yet.
    if (std::regex_search(line, header))
      blocks.emplace_back();
    else if (!blocks.empty() && std::regex_search(line, m, time)) {
      TDateTime t;
      // A timestamp that does not parse is dropped without failing.
      if (TryIsoStrToDateTime(m[1].str(), t)) blocks.back().push_back(t);
    }
  }
  return blocks;
}

// Checks the ticks against the engine within the range every block covers
// (the blocks' times are UTC, as the tests run).
void Check(const TCase& c, const TCalendarPlan& plan, const std::vector<std::vector<TDateTime>>& blocks) {
  const ITrigger trigger = Make(c);
  // A block with exactly 20 times may have been cut off by the iteration limit. Beyond its last
  // time it can miss ticks, so the horizon is the earliest such cut-off. Shorter blocks ran out of
  // ticks and do not limit it. With no full block, the horizon stays INT64_MAX.
  TMoment horizon = INT64_MAX;
  std::set<TMoment> ticks;
  for (const auto& b : blocks) {
    if (b.size() == 20) horizon = std::min(horizon, LocalMoment(b.back()));
    for (auto t : b) ticks.insert(LocalMoment(t));
  }
  std::set<TMoment> engine;
  // Takes up to 2000 engine occurrences from the same midnight as kBase and keeps those not past
  // the horizon.
  for (auto t : NextOccurrences(trigger, *BoundaryMoment("2024-03-01T00:00:00"), 2000))
    if (t <= horizon) engine.insert(t);
  // Ticks past the horizon are dropped, so the equality check compares the same range on both
  // sides.
  std::erase_if(ticks, [&](TMoment t) { return t > horizon; });
  ASSERT_FALSE(engine.empty()) << c.name;
  // Every occurrence needs a tick, which allows a superset. Only an exact plan must match tick for
  // tick.
  for (TMoment t : engine) EXPECT_TRUE(ticks.count(t)) << c.name << ": no tick at " << MomentText(t);
  if (plan.Exact) {
    EXPECT_EQ(engine, ticks) << c.name << " is said to be exact";
  }
}

TEST(Calendar, SystemdTicksAgreeWithTheEngine) {
  // Held for the whole test, so LocalMoment reads the printed times as UTC, matching the TZ=UTC in
  // the command.
  const kxtest::TimeZone utc("UTC");
  int exact = 0;
  for (const auto& c : Cases()) {
    const TCalendarPlan plan = OnCalendarSpecs(Make(c));
    ASSERT_FALSE(plan.Specs.empty()) << c.name;
    // All of a plan's specs go in one command. systemd-analyze prints one block per expression,
    // each headed "Normalized form:".
    std::string command = "TZ=UTC systemd-analyze calendar --iterations=20 --base-time=" + Quote(kBase);
    for (const auto& spec : plan.Specs) command += " " + Quote(spec);
    std::string output;
    ASSERT_EQ(0, kxtest::RunCommand(command, &output)) << c.name << "\n" << output;
    const auto blocks = Blocks(output, std::regex("Normalized form:"));
    // One block per spec. Otherwise the blocks could not be matched to expressions.
    ASSERT_EQ(plan.Specs.size(), blocks.size()) << output;
    Check(c, plan, blocks);
    exact += plan.Exact;
  }
  // Counts the cases whose plan is exact, and requires at least seven.
  EXPECT_GE(exact, 7) << "the kinds systemd can say are said exactly";
}

TEST(Calendar, CrontabTicksAgreeWithCroniter) {
  const kxtest::TimeZone utc("UTC");
  // One croniter run for every case: the blocks come back in the order of the lines.
  std::vector<TCalendarPlan> plans;
  // The arguments are the base time, 20 ticks, then every spec of every case in case order.
  std::string command = "/usr/bin/python3 " + Quote(std::string(KX_TEST_DIR) + "/cron_times.py") + " " + Quote(kBase) +
                        " 20";
  for (const auto& c : Cases()) {
    plans.push_back(CronSpecs(Make(c)));
    ASSERT_FALSE(plans.back().Specs.empty()) << c.name;
    for (const auto& spec : plans.back().Specs) command += " " + Quote(spec);
  }
  std::string output;
  ASSERT_EQ(0, kxtest::RunCommand(command, &output)) << output;
  // The script marks each spec's block with a line starting with "#".
  const auto blocks = Blocks(output, std::regex("^#"));
  size_t next = 0;
  for (size_t i = 0; i < Cases().size(); ++i) {
    const TCase& c = Cases()[i];
    const TCalendarPlan& plan = plans[i];
    // next is the index of this case's first block, and the case takes plan.Specs.size() blocks
    // from there. For example, if case 0 has one spec and case 1 has two, case 1 gets blocks 1 and
    // 2.
    ASSERT_LE(next + plan.Specs.size(), blocks.size()) << output;
    const std::vector<std::vector<TDateTime>> mine(blocks.begin() + static_cast<long>(next),
                                                   blocks.begin() + static_cast<long>(next + plan.Specs.size()));
    next += plan.Specs.size();
    // next is already advanced before the continue, so later cases still get their own blocks.
    // Check is skipped here because a minute-based cron cannot tick at :30, so the spec itself is
    // checked instead.
    if (c.name == std::string("at 09:05:30")) {
      // Cron ticks by the minute: the tick comes at 09:06, within the runner's tolerance.
      EXPECT_FALSE(plan.Exact);
      EXPECT_EQ("6 9 * * *", plan.Specs[0]);
      continue;
    }
    Check(c, plan, mine);
  }
  // Every block the script printed must belong to some case.
  EXPECT_EQ(next, blocks.size());
}

TEST(Calendar, SystemdVerifiesTheUnits) {
  const std::string dir = kxtest::NewTempDir();
  TTaskEnvironment env;
  env.RunnerPath = KX_TASKRUN_EXE;
  // The space, $ and % in the path exercise systemd's escaping, which turns $ into $$ and % into
  // %%. The check at the end looks for that.
  env.Store = std::make_shared<TFileTaskStore>(dir + "/my tasks/$HOME/100%");
  TStoredTask task;
  task.Id = "0123456789abcdef";
  task.Name = "Nightly \"export\" 100% $HOME";
  // Each case's trigger is copied over a newly created one, so the one timer unit carries every
  // case.
  for (const auto& c : Cases()) *task.Definition->CreateTrigger(0) = Make(c);
  // The boot trigger is what makes the separate -boot.service unit written below.
  task.Definition->CreateTrigger(TASK_TRIGGER_BOOT);
  task.Definition->Triggers.back()->StartBoundary = "2024-03-01T00:00:00";
  // StartWhenAvailable is what the Persistent=true check below looks for in the timer.
  task.Definition->Settings.StartWhenAvailable = true;
  const std::string unit = dir + "/" + TaskUnitName(task.Id);
  kxtest::WriteFile(unit + ".service", ServiceUnitText(env, task));
  kxtest::WriteFile(unit + ".timer", TimerUnitText(env, task));
  kxtest::WriteFile(unit + "-boot.service", BootUnitText(env, task));
  EXPECT_NE(std::string::npos, TimerUnitText(env, task).find("Persistent=true"));
  std::string output;
  // Runs from the directory with relative paths, so verify finds the unit files by their names.
  EXPECT_EQ(0, kxtest::RunCommand("cd " + Quote(dir) + " && systemd-analyze --user verify ./" + TaskUnitName(task.Id) +
                                      ".service ./" + TaskUnitName(task.Id) + ".timer ./" + TaskUnitName(task.Id) +
                                      "-boot.service",
                                  &output))
      << output;
  // Empty output means verify printed no warnings either.
  EXPECT_EQ("", output);
  // The runner's words come out of systemd's quoting unchanged.
  EXPECT_NE(std::string::npos, ServiceUnitText(env, task).find("\"--store\" \"" + dir + "/my tasks/$$HOME/100%%\""));
}

// A start in the last minute of a day is ticked by cron at midnight, on the
// next day (the next weekday, the 1st after a month's last day, the next
// year's 1 January); a start with seconds in the next minute. Every
// occurrence has a croniter tick at it or within the minute after it.
TEST(Calendar, CrontabTicksComeAtOrAfterEveryOccurrence) {
  const kxtest::TimeZone utc("UTC");
  // Each case pairs a trigger with the exact crontab lines expected for it.
  const struct {
    const char* name;
    ITrigger trigger;
    std::vector<std::string> specs;
  } cases[] = {
      {"weekly Sunday 23:59:30",
       MakeTrigger(TASK_TRIGGER_WEEKLY, "2026-12-13T23:59:30", [](ITrigger& t) { t.DaysOfWeek = 1; }),
       {"0 0 * * 1"}},
      {"monthly 31st 23:59:30",
       MakeTrigger(TASK_TRIGGER_MONTHLY, "2026-12-01T23:59:30",
                   [](ITrigger& t) {
                     t.DaysOfMonth = 1u << 30;
                     t.MonthsOfYear = 0xFFF;
                   }),
       {"0 0 1 * *"}},
      {"monthly 15th and 28th of June 23:59:30",
       MakeTrigger(TASK_TRIGGER_MONTHLY, "2026-12-01T23:59:30",
                   [](ITrigger& t) {
                     // Bits 14 and 27 are days 15 and 28, and bit 5 is June. Their 23:59:30 rounds
                     // to midnight of days 16 and 29.
                     t.DaysOfMonth = 1u << 14 | 1u << 27;
                     t.MonthsOfYear = 1 << 5;
                   }),
       {"0 0 16,29 6 *", "0 0 1 7 *"}},
      {"once 2026-12-31 23:59:30", MakeTrigger(TASK_TRIGGER_TIME, "2026-12-31T23:59:30"), {"0 0 1 1 *"}},
      {"last Saturday of March 23:59:30",
       MakeTrigger(TASK_TRIGGER_MONTHLYDOW, "2026-12-01T23:59:30",
                   [](ITrigger& t) {
                     t.RunOnLastWeekOfMonth = true;
                     t.DaysOfWeek = 1 << 6;
                     // The day after the last Saturday of March is a Sunday (weekday 0), and it
                     // can fall on 1 April, so the line allows months 3 and 4.
                     t.MonthsOfYear = 1 << 2;
                   }),
       {"0 0 * 3,4 0"}},
      {"daily 23:59:00", MakeTrigger(TASK_TRIGGER_DAILY, "2026-12-01T23:59:00"), {"59 23 * * *"}},
      {"Saturdays 23:51:30 every 4 minutes to the day's end",
       MakeTrigger(TASK_TRIGGER_WEEKLY, "2026-12-01T23:51:30",
                   [](ITrigger& t) {
                     t.DaysOfWeek = 1 << 6;
                     // From 23:51:30, every 4 minutes within 8m30s gives 23:51:30, 23:55:30 and
                     // 23:59:30. Cron ticks these at 23:52, 23:56 and Sunday 00:00.
                     t.Repetition = {"PT4M", "PT8M30S", false};
                   }),
       {"52,56 23 * * 6", "0 0 * * 0"}},
  };
  // Ticks asked per spec. A block this long may be cut off and so sets the horizon.
  const int count = 60;
  for (const auto& c : cases) {
    const TCalendarPlan plan = CronSpecs(c.trigger);
    EXPECT_EQ(c.specs, plan.Specs) << c.name;
    std::string command = "/usr/bin/python3 " + Quote(std::string(KX_TEST_DIR) + "/cron_times.py") +
                          " '2026-12-01 00:00:00' " + std::to_string(count);
    for (const auto& spec : plan.Specs) command += " " + Quote(spec);
    std::string output;
    ASSERT_EQ(0, kxtest::RunCommand(command, &output)) << output;
    TMoment horizon = INT64_MAX;
    std::set<TMoment> ticks;
    for (const auto& block : Blocks(output, std::regex("^#"))) {
      if (block.size() == count) horizon = std::min(horizon, LocalMoment(block.back()));
      for (auto t : block) ticks.insert(LocalMoment(t));
    }
    const auto occurrences = NextOccurrences(c.trigger, *BoundaryMoment("2026-12-01T00:00:00"), 20);
    ASSERT_FALSE(occurrences.empty()) << c.name;
    for (TMoment o : occurrences) {
      // An occurrence whose minute reaches past the horizon cannot be judged. Occurrences ascend,
      // so the loop stops there.
      if (o + 60 > horizon) break;
      // The first tick at or after o must fall before o+60. For o at 23:59:30, a tick at 00:00:00
      // is 30 seconds later and passes.
      auto tick = ticks.lower_bound(o);
      EXPECT_TRUE(tick != ticks.end() && *tick < o + 60) << c.name << ": no tick for " << MomentText(o);
    }
  }
}

// The moments after "(in UTC):" in systemd-analyze's output, in blocks of one expression each.
std::vector<std::vector<TMoment>> UtcBlocks(const std::string& output) {
  // The second pattern captures the time after the weekday on the "(in UTC):" line. Appending Z
  // makes BoundaryMoment read it as UTC.
  static const std::regex header("Normalized form:"), utc(R"(\(in UTC\): \w+ (\d{4}-\d\d-\d\d \d\d:\d\d:\d\d) UTC)");
  std::vector<std::vector<TMoment>> blocks;
  for (const auto& line : Split(output, "\n")) {
    std::smatch m;
    if (std::regex_search(line, header))
      blocks.emplace_back();
    else if (!blocks.empty() && std::regex_search(line, m, utc))
      blocks.back().push_back(*BoundaryMoment(m[1].str() + "Z"));
  }
  return blocks;
}

// Across the clock changes of Berlin and New York, the timer ticks every
// occurrence at its moment (systemd says when), and the crontab lines within
// the minute after it, under a cron that runs only lines with a "*" in their
// minute or hour field in the second pass of the hour shown twice, and none in
// the hour skipped.
TEST(Calendar, TicksComeThroughTheClockChanges) {
  const struct {
    const char* zone;
    const char* day;      // of a change
    // Both starts fall near the change in local time, so the conversion into the zone is tested
    // across it.
    const char* utcTime;  // start times in UTC and at +05:30 near the change
    const char* indiaTime;
  } changes[] = {
      {"Europe/Berlin", "2027-03-28", "01:30:00Z", "07:40:00+05:30"},
      {"Europe/Berlin", "2027-10-31", "01:30:00Z", "07:40:00+05:30"},
      {"America/New_York", "2027-03-14", "06:30:00Z", "12:40:00+05:30"},
      {"America/New_York", "2027-11-07", "06:30:00Z", "12:40:00+05:30"},
  };
  for (const auto& change : changes) {
    const kxtest::TimeZone zone(change.zone);
    const std::string day = change.day;
    auto make = [](int type, const std::string& start, IRepetitionPattern repetition = {}, int days = 0) {
      return MakeTrigger(type, start, [&](ITrigger& t) {
        t.Repetition = repetition;
        t.DaysOfWeek = days;
      });
    };
    const std::vector<std::pair<std::string, ITrigger>> triggers = {
        {"every 10 minutes all day", make(TASK_TRIGGER_DAILY, "2027-01-01T00:00:00", {"PT10M", "P1D", false})},
        {"hourly all day", make(TASK_TRIGGER_DAILY, "2027-01-01T00:00:00", {"PT1H", "P1D", false})},
        {"every 10 minutes from 01:00 for 3 hours",
         make(TASK_TRIGGER_DAILY, "2027-01-01T01:00:00", {"PT10M", "PT3H", false})},
        {"hourly at :20:30 indefinitely", make(TASK_TRIGGER_TIME, "2027-01-01T00:20:30", {"PT1H", "", false})},
        {"every 25 minutes indefinitely", make(TASK_TRIGGER_DAILY, "2027-01-01T00:05:00", {"PT25M", "", false})},
        {"daily 02:30", make(TASK_TRIGGER_DAILY, "2027-01-01T02:30:00")},
        {"Sundays 02:30:30", make(TASK_TRIGGER_WEEKLY, "2027-01-01T02:30:30", {}, 1)},
        {"once at 02:30 that day", make(TASK_TRIGGER_TIME, day + "T02:30:00")},
        {"daily in UTC", make(TASK_TRIGGER_DAILY, "2027-01-01T" + std::string(change.utcTime))},
        {"Sundays at +05:30", make(TASK_TRIGGER_WEEKLY, "2027-01-03T" + std::string(change.indiaTime), {}, 1)},
    };
    // The window runs from one hour before the day's 00:00 to 06:00, around the hours that change.
    const TMoment from = *BoundaryMoment(day + "T00:00:00") - 3600, to = *BoundaryMoment(day + "T06:00:00");
    // The base is one second before the window start, so a tick exactly at the start is still
    // listed. The 150 iterations are checked below to reach past to.
    std::string systemd = "systemd-analyze calendar --iterations=150 --base-time=" +
                          Quote("@" + std::to_string(from - 1));
    // The end is to+60, so a tick in the minute after an occurrence at to is still reported.
    std::string cron = "/usr/bin/python3 " + Quote(std::string(KX_TEST_DIR) + "/cron_ticks.py") + " " + change.zone +
                       " " + std::to_string(from) + " " + std::to_string(to + 60);
    std::vector<size_t> timers;
    for (size_t i = 0; i < triggers.size(); ++i) {
      const auto specs = OnCalendarSpecs(triggers[i].second).Specs;
      timers.push_back(specs.size());
      for (const auto& spec : specs) systemd += " " + Quote(spec);
      // " --" separates one trigger's crontab lines from the previous trigger's. None comes before
      // the first trigger.
      cron += std::string(i ? " --" : "");
      for (const auto& spec : CronSpecs(triggers[i].second).Specs) cron += " " + Quote(spec);
    }
    std::string output;
    // The TZ prefix makes systemd read the expressions in the zone under test.
    ASSERT_EQ(0, kxtest::RunCommand("TZ=" + std::string(change.zone) + " " + systemd, &output)) << output;
    const auto timerBlocks = UtcBlocks(output);
    ASSERT_EQ(0, kxtest::RunCommand(cron, &output)) << output;
    std::vector<std::set<TMoment>> cronTicks;
    // Each "#" line opens a new trigger's set. The other non-empty lines are epoch seconds.
    for (const auto& line : Split(output, "\n"))
      if (line == "#")
        cronTicks.emplace_back();
      else if (!line.empty() && !cronTicks.empty())
        cronTicks.back().insert(std::stoll(line));
    ASSERT_EQ(triggers.size(), cronTicks.size()) << output;
    size_t block = 0;
    for (size_t i = 0; i < triggers.size(); ++i) {
      const std::string name = std::string(change.zone) + " " + day + " " + triggers[i].first;
      std::set<TMoment> timerTicks;
      // block keeps running across triggers. timers[i] is how many expression blocks belong to
      // trigger i.
      for (size_t k = 0; k < timers[i]; ++k, ++block) {
        ASSERT_LT(block, timerBlocks.size()) << name;
        // A block that hit 150 iterations must already be past to. Otherwise ticks inside the
        // window could be missing.
        ASSERT_TRUE(timerBlocks[block].size() < 150 || timerBlocks[block].back() > to)
            << name << ": too few iterations";
        timerTicks.insert(timerBlocks[block].begin(), timerBlocks[block].end());
      }
      int seen = 0;
      // Occurrences ascend, so the first one past to ends the loop.
      for (TMoment o : NextOccurrences(triggers[i].second, from, 400)) {
        if (o > to) break;
        ++seen;
        EXPECT_TRUE(timerTicks.count(o)) << name << ": no timer tick at " << MomentText(o);
        auto tick = cronTicks[i].lower_bound(o);
        EXPECT_TRUE(tick != cronTicks[i].end() && *tick < o + 60) << name << ": no cron tick for " << MomentText(o);
      }
      // Each trigger must occur in the window, so its checks are not vacuous.
      EXPECT_GT(seen, 0) << name;
    }
  }
}

}  // namespace
