// Installed in place of an earlier build, whose crontab lines tick a start in
// a day's last minute at the midnight before it: the first call of the real
// runner (under faketime, on a private busybox crontab) puts the task
// folder's block right and says so, and the occurrences then run when due.
#include <gtest/gtest.h>

#include <set>

#include "platform/rtl/StrUtils.h"
#include "platform/taskscheduler/TaskActivation.h"
#include "platform/taskscheduler/TaskOccurrences.h"
#include "tests/support/FakeClock.h"
#include "tests/support/TestEnv.h"

namespace {

std::string Quote(const std::string& s) { return "'" + ReplaceAll(s, "'", "'\\''") + "'"; }

TEST(Upgrade, TheRunnerPutsAnEarlierBuildsLinesRightAndTheOccurrencesRun) {
  if (kxtest::RunCommand("busybox crontab --help > /dev/null 2>&1") == 127) GTEST_SKIP() << "no busybox crontab";
  if (kxtest::FakeClock::Library().empty()) GTEST_SKIP() << "libfaketime is not installed";
  const std::string dir = kxtest::NewTempDir(), spool = dir + "/spool";
  kxtest::RunCommand("mkdir -p " + Quote(spool));
  TTaskEnvironment env;
  env.Store = std::make_shared<TFileTaskStore>(dir + "/tasks");
  env.RunnerPath = KX_TASKRUN_EXE;
  // Sunday 23:59:30 every week, and the 31st at 23:59:30 every month.
  std::map<std::string, std::string> ids;
  for (const std::string name : {"weekly", "monthly"}) {
    TStoredTask task;
    task.Name = name;
    task.Model = 1;
    task.Created = EncodeDate(2027, 1, 1);
    auto& d = *task.Definition;
    d.Principal.LogonType = TASK_LOGON_PASSWORD;
    auto a = d.CreateAction(TASK_ACTION_EXEC);
    a->Path = "/bin/sh";
    a->Arguments = "-c \"date +%s >> runs-" + name + ".txt\"";
    a->WorkingDirectory = dir;
    auto t = d.CreateTrigger(name == "weekly" ? TASK_TRIGGER_WEEKLY : TASK_TRIGGER_MONTHLY);
    t->StartBoundary = "2027-01-03T23:59:30";
    if (name == "weekly") {
      t->DaysOfWeek = 1;
    } else {
      t->DaysOfMonth = 1u << 30;
      t->MonthsOfYear = 0xFFF;
    }
    env.Store->Save(task);
    env.Store->UpdateState(task.Id,
                           [](TTaskRunState& s) { s.LastOccurrence = *BoundaryMoment("2027-01-30T00:00:00Z"); });
    ids[name] = task.Id;
  }
  // The earlier build's block, unmarked, its lines at the midnight before.
  const std::string folder = env.Store->Folder();
  auto command = [&](const std::string& id) {
    return Quote(KX_TASKRUN_EXE) + " '--task' '" + id + "' '--store' " + Quote(folder);
  };
  const std::string earlier = "# mine\n" + std::string(kCrontabBegin) + "\n0 0 * * 0 " + command(ids["weekly"]) +
                              "\n0 0 31 * * " + command(ids["monthly"]) + "\n" + kCrontabEnd + "\n";
  const std::string crontab = "busybox crontab -c " + Quote(spool);
  std::string output;
  ASSERT_EQ(0, kxtest::RunCommand("printf %s " + Quote(earlier) + " | " + crontab + " -", &output)) << output;
  const kxtest::FakeClock clock;
  auto tick = [&](const std::string& when, const std::string& name) {
    std::string out;
    const std::int64_t moment = kxtest::FakeClock::DateMoment(when, "UTC");
    const std::string run = "cd " + Quote(dir) + " && KESTRIX_CRONTAB=" + Quote("busybox crontab -c " + spool) +
                            " TZ=UTC " + clock.At(moment) + " " + Quote(KX_TASKRUN_EXE) + " --task " + ids[name] +
                            " --store " + Quote(folder);
    EXPECT_EQ(0, kxtest::RunCommand(run, &out)) << when << " " << name << "\n" << out;
  };

  // The earlier lines tick on Sunday 31 January at 00:00: nothing is due, and
  // the block is put right.
  tick("2027-01-31 00:00:05", "weekly");
  ASSERT_EQ(0, kxtest::RunCommand(crontab + " -l", &output)) << output;
  std::set<std::string> made;
  for (const auto& name : {"weekly", "monthly"})
    for (const auto& line : CrontabLines(env, *env.Store->FindById(ids[name]))) made.insert(line);
  EXPECT_EQ((std::set<std::string>{"0 0 * * 1 " + command(ids["weekly"]), "0 0 1 * * " + command(ids["monthly"])}),
            made);
  const auto lines = Split(output, "\n");
  ASSERT_GE(lines.size(), 5u) << output;
  EXPECT_EQ("# mine", lines[0]);
  EXPECT_EQ(CrontabBeginLine(folder), lines[1]);
  EXPECT_EQ(made, (std::set<std::string>{lines[2], lines[3]})) << output;
  EXPECT_EQ(CrontabEndLine(folder), lines[4]);
  const std::string log = kxtest::ReadFile(folder + "/" + ids["weekly"] + ".log");
  EXPECT_TRUE(ContainsStr(log,
                          "(the crontab held the lines of an earlier build); they were put right for: monthly, "
                          "weekly."))
      << log;
  EXPECT_FALSE(kxtest::FileExists(dir + "/runs-weekly.txt"));

  // The lines put right tick on Monday 1 February at 00:00: both run, once.
  for (int i = 0; i < 2; ++i)
    for (const auto& name : {"weekly", "monthly"}) tick(i ? "2027-02-01 00:00:40" : "2027-02-01 00:00:05", name);
  for (const std::string name : {"weekly", "monthly"}) {
    EXPECT_EQ(1u, Split(Trim(kxtest::ReadFile(dir + "/runs-" + name + ".txt")), "\n").size()) << name;
    EXPECT_TRUE(
        ContainsStr(kxtest::ReadFile(folder + "/" + ids[name] + ".log"), "Scheduled run of 2027-01-31 23:59:30."))
        << name;
  }
  ASSERT_EQ(0, kxtest::RunCommand(crontab + " -l", &output));
  EXPECT_EQ(5u, Split(Trim(output), "\n").size()) << "put right once: " << output;
}

}  // namespace
