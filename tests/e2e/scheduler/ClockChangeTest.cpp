// The real runner, called every minute under faketime from the evening before
// to the early morning after each clock change of Berlin and New York in 2027, runs
// the occurrences of a table of triggers as they come in real time (the zone
// database's answer, occurrences.py): each once, none missed, none twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>

#include "platform/rtl/StrUtils.h"
#include "platform/taskscheduler/TaskOccurrences.h"
#include "platform/taskscheduler/TaskStore.h"
#include "tests/support/FakeClock.h"
#include "tests/support/TestEnv.h"

namespace {

std::string Quote(const std::string& s) { return "'" + ReplaceAll(s, "'", "'\\''") + "'"; }

// A trigger of the table, as the task file holds it and as occurrences.py reads it.
struct TCase {
  std::string Name;
  int Type;
  std::string Start;
  int Weekday = -1;           // weekly: 0 Sunday
  int MonthDay = 0;           // monthly
  std::int64_t Interval = 0;  // seconds; 0: no repetition
  std::string Duration;       // ISO text; "": until the next base time
  std::string DurationJson;   // the same as [days, seconds]

  ITrigger Trigger() const {
    ITrigger t;
    t.Type = Type;
    t.StartBoundary = Start;
    if (Weekday >= 0) t.DaysOfWeek = 1 << Weekday;
    if (MonthDay) {
      t.DaysOfMonth = 1u << (MonthDay - 1);
      t.MonthsOfYear = 0xFFF;
    }
    if (Interval) t.Repetition = {IsoDurationText(Interval), Duration, false};
    return t;
  }
  std::string Json() const {
    std::string json = "{\"type\":" + std::to_string(Type) + ",\"start\":\"" + Start + "\"";
    if (Weekday >= 0) json += ",\"weekdays\":[" + std::to_string(Weekday) + "]";
    if (MonthDay) json += ",\"days\":[" + std::to_string(MonthDay) + "]";
    if (Interval) json += ",\"interval\":" + std::to_string(Interval);
    if (Interval && !Duration.empty()) json += ",\"duration\":" + DurationJson;
    return json + "}";
  }
};

struct TChange {
  const char* Zone;
  const char* Day;       // of the change, a Sunday
  const char* Eve;       // the Saturday before
  const char* UtcStart;  // a start time in UTC within the hours looked at
};

void PrintTo(const TChange& c, std::ostream* os) { *os << c.Zone << " " << c.Day; }

struct TRunOfChange {
  TChange Change;
  std::string Dir;
  std::vector<TCase> Cases;
  std::vector<std::string> Ids;
  TMoment From = 0, To = 0;  // the first and the last tick
};

std::vector<TCase> CasesOf(const TChange& c) {
  const std::string day = c.Day, eve = c.Eve;
  const int dayOfMonth = std::stoi(day.substr(8)), eveOfMonth = std::stoi(eve.substr(8));
  auto make = [](const std::string& name, int type, const std::string& start, int weekday = -1, int monthDay = 0) {
    return TCase{name, type, start, weekday, monthDay, 0, "", ""};
  };
  auto repeating = [](const std::string& name, int type, const std::string& start, std::int64_t interval,
                      const std::string& duration, const std::string& durationJson) {
    return TCase{name, type, start, -1, 0, interval, duration, durationJson};
  };
  return {
      repeating("every 10 minutes all day", 2, "2027-01-01T00:00:00", 600, "P1D", "[1,0]"),
      repeating("hourly all day", 2, "2027-01-01T00:00:00", 3600, "P1D", "[1,0]"),
      repeating("every 10 minutes from 01:05:30 for 3 hours", 2, "2027-01-01T01:05:30", 600, "PT3H", "[0,10800]"),
      repeating("hourly at :20:30 from the eve on", 1, eve + "T00:20:30", 3600, "", ""),
      make("daily 02:30", 2, "2027-01-01T02:30:00"),
      make("daily 02:30:30", 2, "2027-01-01T02:30:30"),
      make("Sundays 02:30", 3, "2027-01-03T02:30:00", 0),
      make("monthly on the day of the change 02:30", 4, "2027-01-01T02:30:00", -1, dayOfMonth),
      make("once at 02:30 that day", 1, day + "T02:30:00"),
      make("daily 23:59:30", 2, "2027-01-01T23:59:30"),
      make("Saturdays 23:59:30", 3, "2027-01-02T23:59:30", 6),
      make("monthly on the eve 23:59:30", 4, "2027-01-01T23:59:30", -1, eveOfMonth),
      make("once on the eve 23:59:30", 1, eve + "T23:59:30"),
      make("daily in UTC", 2, "2027-01-01T" + std::string(c.UtcStart)),
  };
}

TRunOfChange Prepare(const TChange& c, const kxtest::FakeClock& clock) {
  const kxtest::TimeZone zone(c.Zone);
  TRunOfChange run{c, kxtest::NewTempDir(std::string(c.Zone).substr(0, 6) + c.Day), CasesOf(c), {}, 0, 0};
  TFileTaskStore store(run.Dir + "/tasks");
  for (size_t i = 0; i < run.Cases.size(); ++i) {
    TStoredTask task;
    task.Name = run.Cases[i].Name;
    task.Model = 1;
    task.Created = EncodeDate(2027, 1, 1);
    auto& d = *task.Definition;
    d.Principal.LogonType = TASK_LOGON_PASSWORD;
    auto a = d.CreateAction(TASK_ACTION_EXEC);
    a->Path = "/bin/sh";
    a->Arguments = "-c \"date +%s >> runs-" + std::to_string(i) + ".txt\"";
    a->WorkingDirectory = run.Dir;
    *d.CreateTrigger(0) = run.Cases[i].Trigger();
    store.Save(task);
    run.Ids.push_back(task.Id);
  }
  // Every minute, one second past it, from 23:50 on the eve to 04:10; what
  // came before is done.
  run.From = *BoundaryMoment(std::string(c.Eve) + "T23:50:00") + 1;
  run.To = *BoundaryMoment(std::string(c.Day) + "T04:10:00") + 1;
  for (const auto& id : run.Ids) store.UpdateState(id, [&](TTaskRunState& s) { s.LastOccurrence = run.From - 1; });
  // Each runner starts at its tick: the tick's seconds from the real clock.
  std::string script = "cd " + Quote(run.Dir) + "\nexport TZ=" + c.Zone + " " + clock.Environment() +
                       "\nt=" + std::to_string(run.From) + "\nwhile [ $t -le " + std::to_string(run.To) +
                       " ]; do\n  for id in " + Join(run.Ids, " ") +
                       "; do\n    printf -v offset %+d $((t - EPOCHSECONDS))\n    FAKETIME=$offset " +
                       Quote(KX_TASKRUN_EXE) + " --task $id --store " + Quote(run.Dir + "/tasks") +
                       " > /dev/null 2>> errors.txt || echo \"$t $id $?\" >> errors.txt\n  done\n"
                       "  t=$((t + 60))\ndone\n";
  kxtest::WriteFile(run.Dir + "/ticks.sh", script);
  return run;
}

std::vector<TMoment> Numbers(const std::string& text) {
  std::vector<TMoment> numbers;
  for (const auto& word : Split(ReplaceAll(text, "\n", " "), " "))
    if (!word.empty()) numbers.push_back(std::stoll(word));
  return numbers;
}

void Judge(const TRunOfChange& run) {
  const kxtest::TimeZone zone(run.Change.Zone);
  const std::string where = std::string(run.Change.Zone) + " " + run.Change.Day;
  EXPECT_EQ("", kxtest::FileExists(run.Dir + "/errors.txt") ? kxtest::ReadFile(run.Dir + "/errors.txt") : "") << where;
  std::vector<std::string> models;
  for (const auto& c : run.Cases) models.push_back(c.Json());
  const std::string spec = "{\"zone\":\"" + std::string(run.Change.Zone) + "\",\"from\":" + std::to_string(run.From) +
                           ",\"to\":" + std::to_string(run.To) + ",\"triggers\":[" + Join(models, ",") + "]}";
  std::string output;
  ASSERT_EQ(0,
            kxtest::RunCommand(
                "/usr/bin/python3 " + Quote(std::string(KX_TEST_DIR) + "/occurrences.py") + " " + Quote(spec), &output))
      << output;
  const auto lines = Split(output, "\n");
  ASSERT_GE(lines.size(), run.Cases.size()) << output;
  // The tick at which an occurrence is due, and the tick a run came at.
  auto tickOf = [&](TMoment at) { return run.From + (at - run.From + 59) / 60 * 60; };
  auto text = [](const std::vector<TMoment>& moments) {
    std::vector<std::string> texts;
    for (TMoment m : moments) texts.push_back(MomentText(m));
    return Join(texts, ", ");
  };
  for (size_t i = 0; i < run.Cases.size(); ++i) {
    const std::string name = where + " " + run.Cases[i].Name;
    std::vector<TMoment> due;
    for (TMoment o : Numbers(lines[i])) due.push_back(tickOf(o));
    std::vector<TMoment> ran;
    const std::string runs = run.Dir + "/runs-" + std::to_string(i) + ".txt";
    for (TMoment r : Numbers(kxtest::FileExists(runs) ? kxtest::ReadFile(runs) : "")) ran.push_back(tickOf(r - 59));
    std::sort(ran.begin(), ran.end());
    EXPECT_FALSE(due.empty()) << name;
    EXPECT_EQ(text(due), text(ran)) << name << ": the ticks of the occurrences, and of the runs";
    const std::string log = kxtest::ReadFile(run.Dir + "/tasks/" + run.Ids[i] + ".log");
    EXPECT_FALSE(ContainsStr(log, "missed")) << name << "\n" << log;
  }
}

// Each change a test of its own: its thousands of runs take a while, and the
// changes run side by side as the tests do.
class ClockChanges : public ::testing::TestWithParam<TChange> {};

TEST_P(ClockChanges, TheRunnerRunsEveryOccurrenceOnceInRealTime) {
  if (kxtest::FakeClock::Library().empty()) GTEST_SKIP() << "libfaketime is not installed";
  const kxtest::FakeClock clock;
  const TRunOfChange run = Prepare(GetParam(), clock);
  std::string output;
  ASSERT_EQ(0, kxtest::RunCommand("bash " + Quote(run.Dir + "/ticks.sh"), &output)) << output;
  Judge(run);
}

INSTANTIATE_TEST_SUITE_P(BerlinAndNewYork, ClockChanges,
                         ::testing::Values(TChange{"Europe/Berlin", "2027-03-28", "2027-03-27", "01:30:00Z"},
                                           TChange{"Europe/Berlin", "2027-10-31", "2027-10-30", "01:30:00Z"},
                                           TChange{"America/New_York", "2027-03-14", "2027-03-13", "06:30:00Z"},
                                           TChange{"America/New_York", "2027-11-07", "2027-11-06", "06:30:00Z"}),
                         [](const ::testing::TestParamInfo<TChange>& info) {
                           std::string name = std::string(info.param.Zone) + "_" + info.param.Day;
                           for (char& ch : name)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

}  // namespace
