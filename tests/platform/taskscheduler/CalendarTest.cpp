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
#include "tests/support/TestEnv.h"

namespace {

const char* const kBase = "2024-03-01 00:00:00";

std::string Quote(const std::string& s) { return "'" + ReplaceAll(s, "'", "'\\''") + "'"; }

struct TCase {
  const char* name;
  std::function<void(ITrigger&)> set;
};

ITrigger Make(const TCase& c) {
  ITrigger t;
  t.StartBoundary = "2024-03-01T09:05:00";
  c.set(t);
  return t;
}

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
         t.DaysOfMonth = 1u | 1u << 14 | 1u << 30;
         t.MonthsOfYear = 1 | 4 | 2048;
       }},
      {"first and third Monday",
       [](ITrigger& t) {
         t.Type = TASK_TRIGGER_MONTHLYDOW;
         t.WeeksOfMonth = 0b101;
         t.DaysOfWeek = 2;
         t.MonthsOfYear = 0xFFF;
       }},
      {"last Friday of Feb and Mar",
       [](ITrigger& t) {
         t.Type = TASK_TRIGGER_MONTHLYDOW;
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
         t.Repetition = {"PT30M", "", false};
       }},
      {"at 09:05:30",
       [](ITrigger& t) {
         t.Type = TASK_TRIGGER_DAILY;
         t.StartBoundary = "2024-03-01T09:05:30";
       }},
  };
  return cases;
}

// Blocks of times after header lines; a new block starts where `header` matches.
std::vector<std::vector<TDateTime>> Blocks(const std::string& output, const std::regex& header) {
  static const std::regex time(R"((\d{4}-\d\d-\d\d \d\d:\d\d:\d\d))");
  std::vector<std::vector<TDateTime>> blocks;
  for (const auto& line : Split(output, "\n")) {
    std::smatch m;
    if (std::regex_search(line, header))
      blocks.emplace_back();
    else if (!blocks.empty() && std::regex_search(line, m, time)) {
      TDateTime t;
      if (TryIsoStrToDateTime(m[1].str(), t)) blocks.back().push_back(t);
    }
  }
  return blocks;
}

// Checks the ticks against the engine within the range every block covers
// (the blocks' times are UTC, as the tests run).
void Check(const TCase& c, const TCalendarPlan& plan, const std::vector<std::vector<TDateTime>>& blocks) {
  const ITrigger trigger = Make(c);
  TMoment horizon = INT64_MAX;
  std::set<TMoment> ticks;
  for (const auto& b : blocks) {
    if (b.size() == 20) horizon = std::min(horizon, LocalMoment(b.back()));
    for (auto t : b) ticks.insert(LocalMoment(t));
  }
  std::set<TMoment> engine;
  for (auto t : NextOccurrences(trigger, *BoundaryMoment("2024-03-01T00:00:00"), 2000))
    if (t <= horizon) engine.insert(t);
  std::erase_if(ticks, [&](TMoment t) { return t > horizon; });
  ASSERT_FALSE(engine.empty()) << c.name;
  for (TMoment t : engine) EXPECT_TRUE(ticks.count(t)) << c.name << ": no tick at " << MomentText(t);
  if (plan.Exact) {
    EXPECT_EQ(engine, ticks) << c.name << " is said to be exact";
  }
}

TEST(Calendar, SystemdTicksAgreeWithTheEngine) {
  const kxtest::TimeZone utc("UTC");
  int exact = 0;
  for (const auto& c : Cases()) {
    const TCalendarPlan plan = OnCalendarSpecs(Make(c));
    ASSERT_FALSE(plan.Specs.empty()) << c.name;
    std::string command = "TZ=UTC systemd-analyze calendar --iterations=20 --base-time=" + Quote(kBase);
    for (const auto& spec : plan.Specs) command += " " + Quote(spec);
    std::string output;
    ASSERT_EQ(0, kxtest::RunCommand(command, &output)) << c.name << "\n" << output;
    const auto blocks = Blocks(output, std::regex("Normalized form:"));
    ASSERT_EQ(plan.Specs.size(), blocks.size()) << output;
    Check(c, plan, blocks);
    exact += plan.Exact;
  }
  EXPECT_GE(exact, 7) << "the kinds systemd can say are said exactly";
}

TEST(Calendar, CrontabTicksAgreeWithCroniter) {
  const kxtest::TimeZone utc("UTC");
  // One croniter run for every case: the blocks come back in the order of the lines.
  std::vector<TCalendarPlan> plans;
  std::string command = "/usr/bin/python3 " + Quote(std::string(KX_TEST_DIR) + "/cron_times.py") + " " + Quote(kBase) +
                        " 20";
  for (const auto& c : Cases()) {
    plans.push_back(CronSpecs(Make(c)));
    ASSERT_FALSE(plans.back().Specs.empty()) << c.name;
    for (const auto& spec : plans.back().Specs) command += " " + Quote(spec);
  }
  std::string output;
  ASSERT_EQ(0, kxtest::RunCommand(command, &output)) << output;
  const auto blocks = Blocks(output, std::regex("^#"));
  size_t next = 0;
  for (size_t i = 0; i < Cases().size(); ++i) {
    const TCase& c = Cases()[i];
    const TCalendarPlan& plan = plans[i];
    ASSERT_LE(next + plan.Specs.size(), blocks.size()) << output;
    const std::vector<std::vector<TDateTime>> mine(blocks.begin() + static_cast<long>(next),
                                                   blocks.begin() + static_cast<long>(next + plan.Specs.size()));
    next += plan.Specs.size();
    if (c.name == std::string("at 09:05:30")) {
      // Cron ticks by the minute: the tick comes at 09:06, within the runner's tolerance.
      EXPECT_FALSE(plan.Exact);
      EXPECT_EQ("6 9 * * *", plan.Specs[0]);
      continue;
    }
    Check(c, plan, mine);
  }
  EXPECT_EQ(next, blocks.size());
}

TEST(Calendar, SystemdVerifiesTheUnits) {
  const std::string dir = kxtest::NewTempDir();
  TTaskEnvironment env;
  env.RunnerPath = KX_TASKRUN_EXE;
  env.Store = std::make_shared<TFileTaskStore>(dir + "/my tasks/$HOME/100%");
  TStoredTask task;
  task.Id = "0123456789abcdef";
  task.Name = "Nightly \"export\" 100% $HOME";
  for (const auto& c : Cases()) *task.Definition->CreateTrigger(0) = Make(c);
  task.Definition->CreateTrigger(TASK_TRIGGER_BOOT);
  task.Definition->Triggers.back()->StartBoundary = "2024-03-01T00:00:00";
  task.Definition->Settings.StartWhenAvailable = true;
  const std::string unit = dir + "/" + TaskUnitName(task.Id);
  kxtest::WriteFile(unit + ".service", ServiceUnitText(env, task));
  kxtest::WriteFile(unit + ".timer", TimerUnitText(env, task));
  kxtest::WriteFile(unit + "-boot.service", BootUnitText(env, task));
  EXPECT_NE(std::string::npos, TimerUnitText(env, task).find("Persistent=true"));
  std::string output;
  EXPECT_EQ(0, kxtest::RunCommand("cd " + Quote(dir) + " && systemd-analyze --user verify ./" + TaskUnitName(task.Id) +
                                      ".service ./" + TaskUnitName(task.Id) + ".timer ./" + TaskUnitName(task.Id) +
                                      "-boot.service",
                                  &output))
      << output;
  EXPECT_EQ("", output);
  // The runner's words come out of systemd's quoting unchanged.
  EXPECT_NE(std::string::npos, ServiceUnitText(env, task).find("\"--store\" \"" + dir + "/my tasks/$$HOME/100%%\""));
}

}  // namespace
