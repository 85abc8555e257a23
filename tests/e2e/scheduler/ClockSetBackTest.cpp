// The real runner called every minute under faketime while the clock is set
// back an hour, a day, and across the autumn clock change: what falls due from
// the set-back on runs once (the zone database's answer, occurrences.py), none
// is missing and none runs twice, and a task's log says it once.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/rtl/StrUtils.h"
#include "platform/taskscheduler/TaskOccurrences.h"
#include "platform/taskscheduler/TaskStore.h"
#include "tests/support/FakeClock.h"
#include "tests/support/TestEnv.h"

namespace {

std::string Quote(const std::string& s) { return "'" + ReplaceAll(s, "'", "'\\''") + "'"; }

struct TSetBack {
  const char* Name;
  const char* From1;  // the ticks before the clock is set back (UTC, one second past the minute)
  const char* To1;
  const char* From2;  // and after
  const char* To2;
};

std::vector<TMoment> Numbers(const std::string& text) {
  std::vector<TMoment> numbers;
  for (const auto& word : Split(ReplaceAll(text, "\n", " "), " "))
    if (!word.empty()) numbers.push_back(std::stoll(word));
  return numbers;
}

TEST(ClockSetBack, WhatFallsDueFromTheSetBackOnRunsOnce) {
  if (kxtest::FakeClock::Library().empty()) GTEST_SKIP() << "libfaketime is not installed";
  const char* const zone = "Europe/Berlin";
  const TSetBack cases[] = {
      {"an hour", "2027-06-01T09:50:01Z", "2027-06-01T11:05:01Z", "2027-06-01T10:05:01Z", "2027-06-01T11:30:01Z"},
      {"a day", "2027-06-02T09:50:01Z", "2027-06-02T10:05:01Z", "2027-06-01T09:55:01Z", "2027-06-01T10:35:01Z"},
      {"across the change", "2027-10-31T00:20:01Z", "2027-10-31T01:40:01Z", "2027-10-30T23:50:01Z",
       "2027-10-31T01:10:01Z"},
  };
  // Every 10 minutes, hourly at :20:30, daily at 02:30 (local time), all day long.
  const struct {
    int Type;
    const char* Start;
    std::int64_t Interval;
    const char* Json;
  } triggers[] = {
      {2, "2027-01-01T00:00:00", 600, R"({"type":2,"start":"2027-01-01T00:00:00","interval":600,"duration":[1,0]})"},
      {2, "2027-01-01T00:20:30", 3600, R"({"type":2,"start":"2027-01-01T00:20:30","interval":3600,"duration":[1,0]})"},
      {2, "2027-01-01T02:30:00", 0, R"({"type":2,"start":"2027-01-01T02:30:00"})"},
  };
  const kxtest::TimeZone local(zone);
  const kxtest::FakeClock clock;
  std::vector<std::string> dirs;
  std::vector<std::vector<std::string>> ids(std::size(cases));
  std::string command;
  for (size_t c = 0; c < std::size(cases); ++c) {
    const std::string dir = kxtest::NewTempDir();
    dirs.push_back(dir);
    TFileTaskStore store(dir + "/tasks");
    for (size_t i = 0; i < std::size(triggers); ++i) {
      TStoredTask task;
      task.Name = "trigger " + std::to_string(i);
      task.Model = 1;
      task.Created = EncodeDate(2027, 1, 1);
      auto& d = *task.Definition;
      d.Principal.LogonType = TASK_LOGON_PASSWORD;
      auto a = d.CreateAction(TASK_ACTION_EXEC);
      a->Path = "/bin/sh";
      a->Arguments = "-c \"date +%s >> runs-" + std::to_string(i) + ".txt\"";
      a->WorkingDirectory = dir;
      auto t = d.CreateTrigger(triggers[i].Type);
      t->StartBoundary = triggers[i].Start;
      if (triggers[i].Interval) t->Repetition = {IsoDurationText(triggers[i].Interval), "P1D", false};
      store.Save(task);
      const TMoment from = *BoundaryMoment(cases[c].From1);
      store.UpdateState(task.Id, [&](TTaskRunState& s) { s.LastOccurrence = from - 1; });
      ids[c].push_back(task.Id);
    }
    // Each runner starts at its tick: the tick's seconds from the real clock.
    std::string script = "cd " + Quote(dir) + "\nexport TZ=" + zone + " " + clock.Environment() + "\n";
    for (const auto& [from, to] : {std::pair{cases[c].From1, cases[c].To1}, std::pair{cases[c].From2, cases[c].To2}})
      script += "t=" + std::to_string(*BoundaryMoment(from)) + "\nwhile [ $t -le " +
                std::to_string(*BoundaryMoment(to)) + " ]; do\n  for id in " + Join(ids[c], " ") +
                "; do\n    printf -v offset %+d $((t - EPOCHSECONDS))\n    FAKETIME=$offset " + Quote(KX_TASKRUN_EXE) +
                " --task $id --store " + Quote(dir + "/tasks") +
                " > /dev/null 2>> errors.txt || echo \"$t $id $?\" >> errors.txt\n  done\n  t=$((t + 60))\ndone\n";
    kxtest::WriteFile(dir + "/ticks.sh", script);
    command += "bash " + Quote(dir + "/ticks.sh") + " & ";
  }
  std::string output;
  ASSERT_EQ(0, kxtest::RunCommand(command + "wait", &output)) << output;

  for (size_t c = 0; c < std::size(cases); ++c) {
    const std::string& dir = dirs[c];
    const TMoment from1 = *BoundaryMoment(cases[c].From1), to1 = *BoundaryMoment(cases[c].To1);
    const TMoment from2 = *BoundaryMoment(cases[c].From2), to2 = *BoundaryMoment(cases[c].To2);
    EXPECT_EQ("", kxtest::FileExists(dir + "/errors.txt") ? kxtest::ReadFile(dir + "/errors.txt") : "")
        << cases[c].Name;
    // Before: from the first tick on; after: what the ticks from the set-back
    // on are for (an occurrence is ticked within the minute after it).
    auto model = [&](TMoment from, TMoment to) {
      std::vector<std::string> specs;
      for (const auto& t : triggers) specs.push_back(t.Json);
      const std::string spec = std::string("{\"zone\":\"") + zone + "\",\"from\":" + std::to_string(from) +
                               ",\"to\":" + std::to_string(to) + ",\"triggers\":[" + Join(specs, ",") + "]}";
      std::string out;
      EXPECT_EQ(
          0, kxtest::RunCommand(
                 "/usr/bin/python3 " + Quote(std::string(KX_TEST_DIR) + "/occurrences.py") + " " + Quote(spec), &out))
          << out;
      return Split(out, "\n");
    };
    const auto before = model(from1, to1), after = model(from2 - 59, to2);
    // The tick at or after a moment (the ticks before and after the set-back
    // share their second).
    auto tickOf = [&](TMoment at) {
      const TMoment d = at - from1;
      return from1 + (d >= 0 ? (d + 59) / 60 : -(-d / 60)) * 60;
    };
    for (size_t i = 0; i < std::size(triggers); ++i) {
      const std::string name = std::string(cases[c].Name) + ", trigger " + std::to_string(i);
      std::vector<std::string> due, ran;
      for (const auto* lines : {&before, &after})
        for (TMoment o : Numbers(i < lines->size() ? (*lines)[i] : "")) due.push_back(MomentText(tickOf(o)));
      const std::string runs = dir + "/runs-" + std::to_string(i) + ".txt";
      for (TMoment r : Numbers(kxtest::FileExists(runs) ? kxtest::ReadFile(runs) : ""))
        ran.push_back(MomentText(tickOf(r - 59)));
      std::sort(due.begin(), due.end());
      std::sort(ran.begin(), ran.end());
      EXPECT_EQ(Join(due, ", "), Join(ran, ", ")) << name << ": the ticks of the occurrences, and of the runs";
      const std::string log = kxtest::ReadFile(dir + "/tasks/" + ids[c][i] + ".log");
      // Said once where the record was later than the clock set back (always
      // for the 10 minutes, which ran just before).
      const size_t said = Split(log, "The clock was set back").size() - 1;
      EXPECT_TRUE(i == 0 ? said == 1 : said <= 1) << name << "\n" << log;
      EXPECT_FALSE(ContainsStr(log, "missed")) << name << "\n" << log;
    }
  }
}

}  // namespace
