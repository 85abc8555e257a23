// The task store: files, modes, ids and the escaping of values.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>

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
    if (e.path().filename() == ".tasks.lock") continue;  // the lock of the folder's task files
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
  // A record of the earlier build, which kept the local time.
  std::string earlier = kxtest::ReadFile(store.StateFile(task.Id));
  earlier = ReplaceAll(earlier, "LastOccurrence=2027-10-31T01:10:00Z", "LastOccurrence=2027-10-31 02:10:00.000");
  kxtest::WriteFile(store.StateFile(task.Id), earlier);
  EXPECT_EQ(*BoundaryMoment("2027-10-31T00:10:00Z"), store.ReadState(task.Id).LastOccurrence);
}

// Every task file the program writes reads back as written: each trigger
// kind, each action kind with every field, every setting away from its
// default, and the numbers at the ends of their ranges.
TEST(TaskStore, EveryFileTheProgramWritesIsReadBackWhole) {
  std::vector<TStoredTask> tasks;
  const int kinds[] = {TASK_TRIGGER_EVENT,
                       TASK_TRIGGER_TIME,
                       TASK_TRIGGER_DAILY,
                       TASK_TRIGGER_WEEKLY,
                       TASK_TRIGGER_MONTHLY,
                       TASK_TRIGGER_MONTHLYDOW,
                       TASK_TRIGGER_IDLE,
                       TASK_TRIGGER_REGISTRATION,
                       TASK_TRIGGER_BOOT,
                       TASK_TRIGGER_LOGON,
                       TASK_TRIGGER_SESSION_STATE_CHANGE};
  for (int kind : kinds) {
    TStoredTask task = Sample("Kind " + std::to_string(kind));
    auto t = task.Definition->CreateTrigger(kind);
    t->StartBoundary = "2026-12-13T23:59:30";
    t->EndBoundary = "2027-01-01T00:00:00";
    t->Enabled = false;
    t->Repetition = {"PT10M", "P1D", true};
    t->DaysInterval = 0xFFFF;
    t->WeeksInterval = 0xFFFF;
    t->DaysOfWeek = 0x7F;
    t->DaysOfMonth = UINT32_MAX;
    t->MonthsOfYear = 0xFFF;
    t->WeeksOfMonth = 0x1F;
    t->RunOnLastWeekOfMonth = true;
    t->UserId = "someone";
    t->StateChange = TASK_SESSION_UNLOCK;
    tasks.push_back(std::move(task));
  }
  // Every setting away from its default, and every action kind with all its fields.
  for (int instances :
       {TASK_INSTANCES_PARALLEL, TASK_INSTANCES_QUEUE, TASK_INSTANCES_IGNORE_NEW, TASK_INSTANCES_STOP_EXISTING}) {
    TStoredTask task = Sample("Settings " + std::to_string(instances));
    task.Model = instances % 2 + 1;
    task.Legacy = {UINT32_MAX, 0};
    auto& s = task.Definition->Settings;
    s.AllowDemandStart = s.AllowHardTerminate = s.DisallowStartIfOnBatteries = s.StopIfGoingOnBatteries = s.Enabled =
        false;
    s.Hidden = s.RunOnlyIfIdle = s.RunOnlyIfNetworkAvailable = s.StartWhenAvailable = s.WakeToRun = true;
    s.MultipleInstances = instances;
    s.ExecutionTimeLimit = "";
    s.RestartInterval = "PT1M";
    s.RestartCount = INT32_MAX;
    s.DeleteExpiredTaskAfter = "P30D";
    s.IdleSettings = {"PT1S", "PT0S", false, true};
    task.Definition->Principal = {"System", TASK_LOGON_INTERACTIVE_TOKEN_OR_PASSWORD, TASK_RUNLEVEL_HIGHEST};
    for (int type : {TASK_ACTION_EXEC, TASK_ACTION_COM_HANDLER, TASK_ACTION_SEND_EMAIL, TASK_ACTION_SHOW_MESSAGE}) {
      auto a = task.Definition->CreateAction(type);
      for (std::string* field : {&a->Path, &a->Arguments, &a->WorkingDirectory, &a->ClassId, &a->Data, &a->Server,
                                 &a->Subject, &a->To, &a->From, &a->Body, &a->Title, &a->MessageBody})
        *field = " [Section]\r\nKey=value ; \"x\" \t\x01\x7f ";
    }
    tasks.push_back(std::move(task));
  }
  const std::string dir = kxtest::NewTempDir() + "/tasks";
  TFileTaskStore store(dir);
  for (auto& task : tasks) {
    const std::string text = TaskFileText(task);
    std::string fault = "none";
    auto read = TaskFromFileText(text, &fault);
    ASSERT_TRUE(read) << task.Name << ": " << fault;
    EXPECT_EQ("", fault) << task.Name;
    EXPECT_EQ(text, TaskFileText(*read)) << task.Name;
    // And so does the store, which keeps nothing its reader would refuse.
    store.Save(task);
    auto found = store.FindById(task.Id);
    ASSERT_TRUE(found) << task.Name;
    EXPECT_EQ(text, TaskFileText(*found)) << task.Name;
  }
  EXPECT_TRUE(store.Refused().empty());
  EXPECT_EQ(tasks.size(), store.List().size());
  // A value no task file can hold back is refused when the task is saved.
  TStoredTask cut = Sample("Cut");
  cut.Definition->Actions[0]->Path = std::string("/opt/mark.sh\0.bak", 17);
  try {
    store.Save(cut);
    ADD_FAILURE() << "saved a path holding a NUL";
  } catch (const ETaskServiceError& e) {
    EXPECT_EQ("The task \"Cut\" cannot be kept: its file holds a NUL byte in Path in [Action1].", e.Message());
  }
  EXPECT_FALSE(store.Find("Cut"));
}

// A hand-edited task file is taken only when every byte of it is read as
// written; anything else refuses it whole, naming the key or section.
TEST(TaskStore, AHandEditedFileIsReadWholeOrRefusedNamingTheKey) {
  TStoredTask task = Sample("Edited");
  task.Definition->Triggers[0]->Type = TASK_TRIGGER_DAILY;
  const std::string sound = TaskFileText(task);
  ASSERT_TRUE(TaskFromFileText(sound));
  // The text with the first line that starts with `line` replaced (or, with
  // `after`, a line put after it).
  auto edit = [&](const std::string& line, const std::string& by, bool after = false) {
    std::string text = sound;
    const size_t at = text.find("\r\n" + line) + 2;
    EXPECT_NE(std::string::npos + 2, at) << line;
    const size_t end = text.find("\r\n", at);
    if (after)
      text.insert(end + 2, by + "\r\n");
    else
      text.replace(at, end - at, by);
    return text;
  };
  const std::string nul(1, '\0');
  const struct {
    std::string text, fault;
  } refused[] = {
      {edit("Path=", "Path=/opt/mark.sh" + nul + ".bak"), "holds a NUL byte in Path in [Action1]"},
      {edit("Arguments=", "Arguments=nulargs" + nul + " evil"), "holds a NUL byte in Arguments in [Action1]"},
      {edit("Path=", "Path=/opt/mark.sh\\x00.bak"), "holds a NUL byte in Path in [Action1]"},
      {edit("Description=", "; a note" + nul), "holds a NUL byte in line 6"},
      {edit("StateChange=", "[Trigger1]\r\nType=3\r\nDaysOfWeek=2", true), "holds the section [Trigger1] twice"},
      {edit("StateChange=", "[trigger1]", true), "holds the section [trigger1] twice"},
      {edit("DaysInterval=", "DaysInterval=2", true), "holds the key DaysInterval twice in [Trigger1]"},
      {edit("DaysInterval=", "DaysIntervall=7", true), "holds an unknown key: DaysIntervall in [Trigger1]"},
      {edit("Hidden=", "Hiden=1"), "holds an unknown key: Hiden in [Settings]"},
      {edit("StateChange=", "[Trigger3]\r\nType=2", true), "holds the section [Trigger3] without [Trigger2]"},
      {edit("StateChange=", "[Triggers]", true), "holds an unknown section: [Triggers]"},
      {edit("DaysInterval=", "DaysInterval=0x7"), "holds a value that cannot be read: DaysInterval=0x7 in [Trigger1]"},
      {edit("DaysInterval=", "DaysInterval=+7"), "holds a value that cannot be read: DaysInterval=+7 in [Trigger1]"},
      {edit("DaysInterval=", "DaysInterval=$7"), "holds a value that cannot be read: DaysInterval=$7 in [Trigger1]"},
      {edit("DaysInterval=", "DaysInterval=7.0"), "holds a value that cannot be read: DaysInterval=7.0 in [Trigger1]"},
      {edit("DaysInterval=", "DaysInterval=- 7"), "holds a value that cannot be read: DaysInterval=- 7 in [Trigger1]"},
      {edit("StateChange=", "StateChange=-1"), "holds a value that cannot be read: StateChange=-1 in [Trigger1]"},
      {edit("Enabled=", "Enabled=true"), "holds a value that cannot be read: Enabled=true in [Settings]"},
      {edit("Model=", "Model=7"), "holds a value that cannot be read: Model=7 in [Task]"},
      {edit("ExecutionTimeLimit=", "ExecutionTimeLimit=-PT5S"),
       "holds a value that cannot be read: ExecutionTimeLimit=-PT5S in [Settings]"},
      {edit("DaysInterval=", "DaysInterval 7"),
       "holds line 57 \"DaysInterval 7\", which is no section, key or comment"},
      {edit("[Trigger1]", "[Trigger1] x"), "holds line 49 \"[Trigger1] x\", which is no section, key or comment"},
      {"Name=Loose\r\n" + sound, "holds the key Name outside any section"},
      {"\xEF\xBB\xBF" + sound,
       "holds line 1 beginning with a byte order mark (the bytes EF BB BF), which a task file does not have"},
      // A key or section every task file holds, taken out (as a file cut short loses it).
      {ReplaceAll(sound, "DaysInterval=1\r\n", ""),
       "lacks the key DaysInterval in [Trigger1], which every task file the program writes holds"},
      {ReplaceAll(sound, "Priority=32\r\n", ""),
       "lacks the key Priority in [Task], which every task file the program writes holds"},
      {sound.substr(0, sound.find("[Settings]")),
       "lacks the section [Settings], which every task file the program writes holds"},
      {"[Task]\r\n", "lacks the key Name in [Task], which every task file the program writes holds"},
      // Cut before a whole section: the file says how many it holds.
      {sound.substr(0, sound.find("[Trigger1]")),
       "lacks the section [Trigger1], which every task file the program writes holds"},
      {sound.substr(0, sound.find("[Action1]")),
       "lacks the section [Action1], which every task file the program writes holds"},
  };
  for (const auto& c : refused) {
    std::string fault;
    EXPECT_FALSE(TaskFromFileText(c.text, &fault)) << c.fault;
    EXPECT_EQ(c.fault, fault);
  }
  // Comments, blank lines, LF or CR line ends and names in other letter case
  // are read as an INI file is.
  std::string relaxed = "; edited by hand\n" + ReplaceAll(edit("DaysInterval=", "daysinterval = 3"), "\r\n", "\n");
  relaxed = ReplaceAll(relaxed, "[Settings]", "  # the settings\n\n[settings]");
  auto read = TaskFromFileText(relaxed);
  ASSERT_TRUE(read);
  EXPECT_EQ(3, read->Definition->Triggers[0]->DaysInterval);
  EXPECT_EQ(sound, TaskFileText(*TaskFromFileText(ReplaceAll(sound, "\r\n", "\r"))));
  // A file of an earlier build, which did not count its sections, is read as before.
  const std::string earlier = ReplaceAll(ReplaceAll(sound, "Actions=2\r\n", ""), "Triggers=1\r\n", "");
  ASSERT_NE(sound, earlier);
  ASSERT_TRUE(TaskFromFileText(earlier));
  EXPECT_EQ(sound, TaskFileText(*TaskFromFileText(earlier)));
}

// A run state that cannot be read as written reads as damaged, with the time
// its file was changed last (which no program sets back); it is never read
// through a link, nor from a FIFO.
TEST(TaskStore, ADamagedRunStateSaysSoAndWhenItWasChanged) {
  const std::string dir = kxtest::NewTempDir() + "/tasks";
  TFileTaskStore store(dir);
  TStoredTask task = Sample("Stateful");
  store.Save(task);
  EXPECT_EQ("", store.ReadState(task.Id).Damage) << "none recorded yet";
  store.UpdateState(task.Id, [](TTaskRunState& s) {
    s.HasRun = true;
    s.LastResult = TASK_RESULT_NOT_STARTED;
    s.LastOccurrence = *BoundaryMoment("2024-03-05T10:00:00Z");
  });
  const std::string file = store.StateFile(task.Id);
  const std::string sound = kxtest::ReadFile(file);
  EXPECT_EQ("", store.ReadState(task.Id).Damage);
  EXPECT_EQ(TASK_RESULT_NOT_STARTED, store.ReadState(task.Id).LastResult);
  std::mt19937 random(93);
  std::string bytes(512, '\0');
  for (char& b : bytes) b = static_cast<char>(random());
  const std::string what = "the run state \"" + file + "\" ";
  const std::string nul(1, '\0');
  const struct {
    const char* name;
    std::function<void()> damage;
    std::string reason;
    bool replaced;  // by the next record written
  } cases[] = {
      {"random bytes", [&] { kxtest::WriteFile(file, bytes); }, what + "holds no run state", true},
      {"a NUL in the record", [&] { kxtest::WriteFile(file, ReplaceAll(sound, "HasRun=1", "HasRun=1" + nul)); },
       what + "holds a NUL byte in HasRun in [State]", true},
      {"empty", [&] { kxtest::WriteFile(file, ""); }, what + "holds no run state", true},
      {"cut short", [&] { kxtest::WriteFile(file, sound.substr(0, sound.find("LastOccurrence=") + 20)); },
       what + "holds a value that cannot be read: LastOccurrence=2024- in [State]", true},
      {"a pid that is none", [&] { kxtest::WriteFile(file, ReplaceAll(sound, "Running=", "Running=12,x")); },
       what + "holds a value that cannot be read: Running=12,x in [State]", true},
      {"link",
       [&] {
         kxtest::WriteFile(dir + "/elsewhere", sound);
         ASSERT_EQ(0, ::symlink((dir + "/elsewhere").c_str(), file.c_str()));
       },
       what + "is a symbolic link, not a regular file", true},
      {"FIFO", [&] { ASSERT_EQ(0, ::mkfifo(file.c_str(), 0600)); }, what + "is a FIFO, not a regular file", false},
  };
  for (const auto& c : cases) {
    ::unlink(file.c_str());
    c.damage();
    // The time of its data set back, as "cp -p" or "touch" would: the time
    // of its last change is what counts.
    ASSERT_EQ(0, kxtest::RunCommand("touch -h -d '2024-03-05 10:01:00' " + file));
    const TTaskRunState state = store.ReadState(task.Id);
    EXPECT_EQ(c.reason, state.Damage) << c.name;
    EXPECT_FALSE(state.HasRun) << c.name;
    EXPECT_NEAR(static_cast<double>(::time(nullptr)), static_cast<double>(state.LastOccurrence), 10.0)
        << c.name << ": the moment its file was changed";
    // Written again, it is sound: in place of a link, never through it. A
    // FIFO is not replaced, and stays as unreadable as it was.
    if (!c.replaced) {
      EXPECT_THROW(store.UpdateState(task.Id, [](TTaskRunState&) {}), ETaskServiceError) << c.name;
      EXPECT_EQ(c.reason, store.ReadState(task.Id).Damage) << c.name;
      continue;
    }
    store.UpdateState(task.Id, [](TTaskRunState&) {});
    EXPECT_EQ("", store.ReadState(task.Id).Damage) << c.name;
    EXPECT_EQ(state.LastOccurrence, store.ReadState(task.Id).LastOccurrence) << c.name;
  }
  EXPECT_EQ(sound, kxtest::ReadFile(dir + "/elsewhere"));
}

}  // namespace

namespace {

// A save or a removal given the task file as it was read acts on that file
// alone: one changed (even to the same bytes by another writer, so another
// file), made or deleted since is refused saying so, and left as it is.
TEST(TaskStore, ASaveOrRemovalActsOnlyOnTheFileAsRead) {
  const std::string dir = kxtest::NewTempDir() + "/tasks";
  TFileTaskStore store(dir);
  const struct {
    const char* name;
    std::function<void(TStoredTask& read)> meanwhile;
    ETaskChangedError::TKind kind;
  } cases[] = {
      {"changed",
       [&](TStoredTask&) {
         auto other = *store.Find("Job");
         other.Definition->RegistrationInfo.Description = "theirs";
         store.Save(other);
       },
       ETaskChangedError::Changed},
      {"written again as it was",
       [&](TStoredTask& read) {
         const std::string file = store.TaskFile(read.Id);
         kxtest::WriteFile(file + ".new", kxtest::ReadFile(file));
         ::chmod((file + ".new").c_str(), 0600);
         ::rename((file + ".new").c_str(), file.c_str());
       },
       ETaskChangedError::Changed},
      {"deleted", [&](TStoredTask& read) { store.Remove(read.Id); }, ETaskChangedError::Deleted},
      {"deleted and made anew",
       [&](TStoredTask& read) {
         store.Remove(read.Id);
         TStoredTask again = Sample("Job");
         store.Save(again);
       },
       ETaskChangedError::Deleted},
  };
  auto files = [&] {
    std::string all;
    for (const auto& e : std::filesystem::directory_iterator(dir))
      if (e.path().extension() == ".task") all += e.path().string() + "\n" + kxtest::ReadFile(e.path().string());
    return all;
  };
  for (const auto& c : cases) {
    for (const auto& task : store.List()) store.Remove(task.Id);
    TStoredTask task = Sample("Job");
    store.Save(task);
    TStoredTask read = *store.Find("Job");
    EXPECT_EQ(task.ReadStamp, read.ReadStamp) << c.name << ": a save leaves the stamp of what it wrote";
    c.meanwhile(read);
    const std::string before = files();
    for (bool remove : {false, true}) {
      try {
        if (remove) {
          store.Remove(read.Id, read.ReadStamp);
        } else {
          TStoredTask mine = read.Clone();
          mine.Definition->RegistrationInfo.Description = "mine";
          store.Save(mine);
        }
        ADD_FAILURE() << c.name << (remove ? ": removed" : ": saved");
      } catch (const ETaskChangedError& e) {
        EXPECT_EQ(c.kind, e.Kind) << c.name;
        EXPECT_TRUE(ContainsStr(e.Message(), " by another window or program after it was read here.")) << e.Message();
      }
      EXPECT_EQ(before, files()) << c.name << ": left as it is";
    }
  }
  // A task begun where the name was free is not saved over one made since.
  for (const auto& task : store.List()) store.Remove(task.Id);
  TStoredTask begun = Sample("Job");
  begun.ReadStamp = kNoTaskFile;
  TStoredTask theirs = Sample("job");
  store.Save(theirs);
  try {
    store.Save(begun);
    ADD_FAILURE() << "saved over a task made meanwhile";
  } catch (const ETaskChangedError& e) {
    EXPECT_EQ(ETaskChangedError::Made, e.Kind);
  }
  EXPECT_EQ("job", store.Find("Job")->Name);
  // As read, both work; the save leaves the stamp of its own file.
  TStoredTask read = *store.Find("Job");
  read.Definition->RegistrationInfo.Description = "mine";
  store.Save(read);
  store.Save(read);
  store.Remove(read.Id, read.ReadStamp);
  EXPECT_TRUE(store.List().empty());
}

}  // namespace
