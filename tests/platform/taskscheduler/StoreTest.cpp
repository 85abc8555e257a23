// The task store: files, modes, ids and the escaping of values.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/rtl/StrUtils.h"
#include "platform/taskscheduler/TaskOccurrences.h"
#include "platform/taskscheduler/TaskStore.h"
#include "tests/support/TestEnv.h"

namespace {

unsigned Mode(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

TStoredTask Sample(const std::string& name) {
  TStoredTask task;
  task.Name = name;
  task.Created = EncodeDateTime(2024, 3, 1, 8, 0, 0, 0);
  auto& d = *task.Definition;
  d.RegistrationInfo.Description = " two\r\nlines, \"quoted\" and 'single' \\x41 \\\\ end ";
  d.RegistrationInfo.Author = "Åsa Ödegård";
  d.Data = std::string("\0\x01\xff binary", 10);
  d.Settings.ExecutionTimeLimit = "PT0S";
  d.Settings.MultipleInstances = TASK_INSTANCES_QUEUE;
  d.Principal.UserId = "tester";
  auto a = d.CreateAction(TASK_ACTION_EXEC);
  a->Path = "/opt/my tools/run.sh";
  a->Arguments = "\"a b\" 'c' ";
  auto m = d.CreateAction(TASK_ACTION_SEND_EMAIL);
  m->To = "a@example.org";
  m->Body = "=x=\n";
  auto t = d.CreateTrigger(TASK_TRIGGER_MONTHLYDOW);
  t->StartBoundary = "2024-03-05T09:05:00";
  t->WeeksOfMonth = 16;
  t->RunOnLastWeekOfMonth = true;
  t->DaysOfWeek = 0x22;
  t->MonthsOfYear = 0xFFF;
  t->Repetition = {"PT15M", "", true};
  return task;
}

TEST(TaskStore, FilesKeepEveryValueAndArePrivate) {
  const std::string dir = kxtest::NewTempDir() + "/tasks";
  TFileTaskStore store(dir);
  TStoredTask task = Sample("Nightly export");
  store.Save(task);
  ASSERT_TRUE(IsTaskId(task.Id));
  EXPECT_EQ(0700u, Mode(dir));
  EXPECT_EQ(0600u, Mode(store.TaskFile(task.Id)));
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    ++files;
    EXPECT_EQ(store.TaskFile(task.Id), e.path().string()) << "no temporary file is left";
  }
  EXPECT_EQ(1, files);

  auto read = store.FindById(task.Id);
  ASSERT_TRUE(read);
  EXPECT_EQ(TaskFileText(task), TaskFileText(*read));
  EXPECT_EQ(task.Definition->RegistrationInfo.Description, read->Definition->RegistrationInfo.Description);
  EXPECT_EQ(task.Definition->Data, read->Definition->Data);
  EXPECT_EQ("\"a b\" 'c' ", read->Definition->Actions[0]->Arguments);
  EXPECT_EQ("=x=\n", read->Definition->Actions[1]->Body);
  EXPECT_EQ("", read->Definition->Triggers[0]->Repetition.Duration);

  // The same name in other letter case is the same task: same id, same creation time.
  TStoredTask renamed = Sample("NIGHTLY EXPORT");
  renamed.Created = 0;
  store.Save(renamed);
  EXPECT_EQ(task.Id, renamed.Id);
  EXPECT_EQ(task.Created, renamed.Created);
  ASSERT_EQ(1u, store.List().size());
  EXPECT_EQ("NIGHTLY EXPORT", store.Find("nightly export")->Name);

  kxtest::WriteFile(dir + "/notes.txt", "x");
  kxtest::WriteFile(dir + "/0123456789abcdef.task", "[Task]\r\nModel=2\r\n");  // no name: not a task
  EXPECT_EQ(1u, store.List().size());

  store.UpdateState(task.Id, [](TTaskRunState& s) {
    s.HasRun = true;
    s.LastResult = 143;
    s.Running = {999999, static_cast<int>(::getpid())};
  });
  EXPECT_EQ(0600u, Mode(store.StateFile(task.Id)));
  TTaskRunState state = store.ReadState(task.Id);
  EXPECT_EQ(143, state.LastResult);
  EXPECT_TRUE(state.Running.empty()) << "neither a dead process nor one that is no runner of the task";

  // What the runner leaves beside the task goes with it.
  kxtest::WriteFile(store.LogFile(task.Id), "[2024-03-05 09:00:00:000] Run on demand.\n");
  kxtest::WriteFile(store.LockFile(task.Id), "");
  store.Remove(task.Id);
  for (const auto& e : std::filesystem::directory_iterator(dir))
    EXPECT_FALSE(StartsStr(task.Id, e.path().filename().string())) << e.path();
  EXPECT_THROW(store.Remove(task.Id), ETaskServiceError);
  EXPECT_THROW(store.Remove("../../etc/passwd"), ETaskServiceError);
  EXPECT_FALSE(store.FindById("../tasks/x"));
}

TEST(TaskStore, DurationsAndBoundaries) {
  const struct {
    const char* text;
    long long seconds;
  } durations[] = {{"PT0S", 0},      {"PT90S", 90}, {"PT1H30M", 5400}, {"P1DT2H", 93600},
                   {"P2W", 1209600}, {"PT1.5S", 1}, {"P1Y", 31536000}, {"P1M", 2592000}};
  for (const auto& d : durations) EXPECT_EQ(d.seconds, ParseIsoDuration(d.text).value_or(-1)) << d.text;
  for (const char* bad :
       {"", "P", "PT", "1H", "PT1H30", "PTXM", "PT1D", "P1H", "-PT5S", "garbage", "PT1.S", "PT1.5M", "P1.5D"})
    EXPECT_FALSE(ParseIsoDurationMs(bad)) << bad;
  // Fractions of seconds count to the millisecond.
  const struct {
    const char* text;
    long long ms;
  } fractions[] = {{"P0DT0H0M1.5S", 1500}, {"PT0.25S", 250},      {"PT1,5S", 1500},
                   {"PT2.0009S", 2000},    {"PT1M0.001S", 60001}, {"PT90S", 90000}};
  for (const auto& f : fractions) EXPECT_EQ(f.ms, ParseIsoDurationMs(f.text).value_or(-1)) << f.text;
  EXPECT_EQ(kMaxDurationSeconds * 1000, ParseIsoDurationMs("PT99999999999999999999.5S").value_or(-1));
  for (long long s : {0LL, 1LL, 59LL, 3600LL, 5400LL, 86400LL, 90061LL})
    EXPECT_EQ(s, ParseIsoDuration(IsoDurationText(s)).value_or(-1)) << IsoDurationText(s);
  // Longer durations count as the longest, however they are written: never
  // as a shorter one, none, or an overflow.
  for (const char* huge : {"P101Y", "PT99999999999999999999999999S", "P584942417Y",
                           "P99999999999Y99999999999Y99999999999Y99999999999W", "P36500DT1S"})
    EXPECT_EQ(kMaxDurationSeconds, ParseIsoDuration(huge).value_or(-1)) << huge;
  EXPECT_EQ(kMaxDurationSeconds, ParseIsoDuration("P36500D").value_or(-1));
  EXPECT_EQ(kMaxDurationSeconds - 1, ParseIsoDuration("P36499DT23H59M59S").value_or(-1));
  EXPECT_EQ("PT1H30M", IsoDurationText(5400));
  EXPECT_EQ("P1DT1H1M1S", IsoDurationText(90061));
  EXPECT_EQ(EncodeDateTime(2024, 2, 29, 23, 59, 59, 0), ParseBoundary("2024-02-29T23:59:59+02:00").value_or(0));
  EXPECT_FALSE(ParseBoundary("2023-02-29T00:00:00"));
  EXPECT_EQ("2024-03-05T09:05:00", BoundaryText(EncodeDateTime(2024, 3, 5, 9, 5, 0, 0)));
}

// Boundaries keep the zone they were given; the run state keeps the moment of
// the occurrence it handled, in UTC, so the two passes of 02:10 on the day the
// clocks go back are told apart; a run state of a local time without a zone
// reads as the first pass.
TEST(TaskStore, ZonesAndMomentsAreKept) {
  const kxtest::TimeZone berlin("Europe/Berlin");
  const std::string dir = kxtest::NewTempDir() + "/tasks";
  TFileTaskStore store(dir);
  TStoredTask task = Sample("Zoned");
  task.Definition->Triggers[0]->StartBoundary = "2026-12-01T02:30:00Z";
  task.Definition->Triggers[0]->EndBoundary = "2027-12-01T02:30:00.250-03:30";
  store.Save(task);
  auto read = store.FindById(task.Id);
  ASSERT_TRUE(read) << (store.Refused().empty() ? "" : store.Refused()[0].Reason);
  EXPECT_EQ("2026-12-01T02:30:00Z", read->Definition->Triggers[0]->StartBoundary);
  EXPECT_EQ("2027-12-01T02:30:00.250-03:30", read->Definition->Triggers[0]->EndBoundary);

  const TMoment secondPass = *BoundaryMoment("2027-10-31T01:10:00Z");
  store.UpdateState(task.Id, [&](TTaskRunState& s) { s.LastOccurrence = secondPass; });
  EXPECT_TRUE(ContainsStr(kxtest::ReadFile(store.StateFile(task.Id)), "LastOccurrence=2027-10-31T01:10:00Z"));
  EXPECT_EQ(secondPass, store.ReadState(task.Id).LastOccurrence);
  kxtest::WriteFile(store.StateFile(task.Id), "[State]\nLastOccurrence=2027-10-31 02:10:00.000\n");
  EXPECT_EQ(*BoundaryMoment("2027-10-31T00:10:00Z"), store.ReadState(task.Id).LastOccurrence);
}

}  // namespace
