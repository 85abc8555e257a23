// The scheduler, its items and triggers over the task service with a store in
// memory and recorded commands, in both models.
#include <gtest/gtest.h>

#include <cstdlib>

#include "scheduler/saTask.h"

namespace {

// Fixture that keeps one in-memory task environment for a whole test, so every scheduler a test
// opens reads and writes the same store. A second Open therefore sees the tasks saved through the
// first, even when the two use different models. fake is a non-owning pointer into env's system
// and stays valid as long as env holds it.
class Facade : public ::testing::Test {
protected:
  // LC_ALL is set to C.UTF-8 before each test, overwriting any inherited value because the third
  // argument is 1. TearDown removes it again afterwards.
  void SetUp() override { setenv("LC_ALL", "C.UTF-8", 1); }
  void TearDown() override { unsetenv("LC_ALL"); }

  // A scheduler on the 2.0 model (vista) or the 1.0 model, opened.
  std::unique_ptr<TTaskScheduler> Open(bool vista) {
    // The environment is built only on the first Open of a test and reused after that. The clock
    // is pinned to 2024-03-01 08:00, so the next run times the tests expect are fixed dates.
    if (!env) {
      env = TTaskEnvironment::InMemory();
      // This cast relies on InMemory() putting a TFakeTaskSystem into System; the tests then steer
      // the fake through this pointer.
      fake = static_cast<TFakeTaskSystem*>(env->System.get());
      fake->Clock = EncodeDateTime(2024, 3, 1, 8, 0, 0, 0);
    }
    // The user-manager switch is set before the scheduler is built, so the scheduler created below
    // takes the model it selects. Setting it to false, together with CrontabCommand false, leaves
    // no service at all, which SchedulerStateAndErrors relies on.
    fake->UserManager = vista;
    auto s = std::make_unique<TTaskScheduler>(nullptr, env);
    s->Open();
    return s;
  }
  // Saves a task of one exec action through the scheduler.
  void Save(TTaskScheduler& s, const std::string& name, const std::string& program = "/bin/true") {
    // A task is saved by creating the item, giving it one program, and then calling
    // Deactivate(true), which writes it to the store. On the 1.0 model the task also gets an
    // at-logon trigger beginning on the fixture's date; a 2.0 task is saved with no trigger.
    TTaskItem* item = s.CreateNewItem(name);
    item->SetApplicationName(program);
    if (!s.RunningVistaOrLater()) item->Triggers()->Add(ttAtLogon)->SetBeginDate(EncodeDate(2024, 3, 1));
    item->Deactivate(true);
  }
  std::vector<std::string> Names(TTaskScheduler& s) {
    std::vector<std::string> names;
    // Names are collected in list order from index 0 to Count()-1, so the comparisons in the tests
    // also check the sort order.
    for (int i = 0; i < s.Count(); ++i) names.push_back(s.GetItem(i)->Name());
    return names;
  }
  std::shared_ptr<TTaskEnvironment> env;
  TFakeTaskSystem* fake = nullptr;
};

// The expected order "A", "b", "Backup" only holds if names are compared without regard to case; a
// plain ASCII order would put "Backup" before "b". Displayed names drop the extension, while
// FTaskName keeps ".job".
TEST_F(Facade, V1ListsWorkItemsByNameWithTheirExtension) {
  auto s = Open(false);
  Save(*s, "b");
  Save(*s, "A");
  Save(*s, "Backup.JOB");
  s->Refresh();
  ASSERT_EQ(3, s->Count());
  EXPECT_EQ((std::vector<std::string>{"A", "b", "Backup"}), Names(*s));
  EXPECT_EQ("A.job", s->GetItem(0)->FTaskName);
  TTaskItem* a = s->ActivateTask("A");
  // ActivateTask accepts the name with or without ".job" and returns the very item already in the
  // list. An unknown name yields nullptr rather than an exception.
  EXPECT_EQ(a, s->ActivateTask("A.job"));
  EXPECT_EQ(a, s->GetItem(0));
  EXPECT_EQ(nullptr, s->ActivateTask("missing"));
  // AddJobExt leaves an existing extension that matches in any case, such as ".JOB", and appends
  // ".job" to any other name, such as "x.txt".
  EXPECT_EQ("Backup.JOB", AddJobExt("Backup.JOB"));
  EXPECT_EQ("Backup", RemoveJobExt("Backup.JOB"));
  EXPECT_EQ("x.txt.job", AddJobExt("x.txt"));
}

// A task saved with tfvHidden is left out of the list until ShowHidden is set, and the names come
// out sorted ("Secret" before "Visible").
TEST_F(Facade, V2ListsHiddenTasksOnlyWhenAskedAndHonoursTheFilter) {
  auto s = Open(true);
  Save(*s, "Visible");
  TTaskItem* hidden = s->CreateNewItem("Secret");
  hidden->SetApplicationName("/bin/true");
  hidden->SetVistaFlags({tfvEnabled, tfvHidden});
  hidden->Deactivate(true);
  s->Refresh();
  EXPECT_EQ((std::vector<std::string>{"Visible"}), Names(*s));
  s->ShowHidden = true;
  s->Refresh();
  EXPECT_EQ((std::vector<std::string>{"Secret", "Visible"}), Names(*s));

  int offered = 0;
  // The hook is offered each candidate task: twice here, because ShowHidden is on. Setting canAdd
  // to false keeps each of them out, which leaves Count at 0.
  s->OnBeforeTaskAdded = [&](TTaskScheduler*, TTaskItem*, bool& canAdd) {
    ++offered;
    canAdd = false;
  };
  s->Refresh();
  EXPECT_EQ(2, offered);
  EXPECT_EQ(0, s->Count());
}

TEST_F(Facade, CreateNewItemOfAnExistingName) {
  auto v2 = Open(true);
  Save(*v2, "Nightly");
  v2->Refresh();
  // On 2.0 an existing name yields a fresh item with no actions, and saving that item replaces the
  // stored task.
  TTaskItem* again = v2->CreateNewItem("Nightly");  // 2.0 asks nothing: saving replaces
  ASSERT_NE(nullptr, again);
  EXPECT_EQ(0, again->ActionsCount());

  // The 1.0 scheduler uses the same environment, so it sees the "Nightly" task that the 2.0
  // scheduler saved.
  auto v1 = Open(false);
  v1->Duplicate = tdError;
  try {
    v1->CreateNewItem("Nightly");
    FAIL() << "no error";
  } catch (const ETaskError& e) {
    // tdError makes a duplicate name throw, and the message quotes the name without the ".job"
    // extension.
    EXPECT_STREQ("Task with the name \"Nightly\" already exists.", e.what());
  }
  v1->Duplicate = tdActivateFirst;
  // tdActivateFirst returns the stored task instead of a new one, so the program set by Save
  // ("/bin/true") is read back.
  TTaskItem* existing = v1->CreateNewItem("Nightly");
  EXPECT_EQ("/bin/true", existing->ApplicationName());

  TTaskItem* fresh = v1->CreateNewItem("Fresh");
  // A new 1.0 item starts with exactly these two battery flags set.
  EXPECT_EQ((TTaskFlags{tfDontStartIfOnBatteries, tfKillIfGoingOnBatteries}), fresh->Flags());
}

TEST_F(Facade, SchedulerStateAndErrors) {
  auto s = Open(true);
  Save(*s, "One");
  s->Refresh();
  try {
    // An index equal to Count is refused, and the message carries the index: 1 here, for a list of
    // one task.
    s->GetItem(s->Count());
    FAIL() << "no error";
  } catch (const ESchedulerError& e) {
    EXPECT_STREQ("Task index out of bounds (1)", e.what());
  }
  s->SetVersion("1.0");
  // SetVersion("1.0") leaves the reported version at "2.0.9", and the target computer is the host
  // name reported by the fake.
  EXPECT_EQ("2.0.9", s->Version());
  EXPECT_TRUE(s->Active());
  EXPECT_EQ("testhost", s->TargetComputer());

  // UseTaskScheduler1Only forces the 1.0 model even though a user manager is present. After
  // reopening, the same stored task is listed under its ".job" file name.
  s->UseTaskScheduler1Only = true;
  EXPECT_FALSE(s->RunningVistaOrLater());
  s->Open();
  s->Refresh();
  EXPECT_EQ("One.job", s->GetItem(0)->FTaskName);

  fake->UserManager = false;
  fake->CrontabCommand = false;
  TTaskScheduler none(nullptr, env);
  // With neither a user manager nor crontab, Refresh throws. Open throws a message that names both
  // remedies and the current user reported by the fake ("tester"), and the scheduler stays
  // inactive.
  EXPECT_THROW(none.Refresh(), ESchedulerError);
  try {
    none.Open();
    FAIL() << "no error";
  } catch (const ESchedulerError& e) {
    EXPECT_EQ(
        "Task Scheduler service is not running. Scheduled tasks need cron or a systemd user service manager, "
        "and neither is available. Install cron (on Debian: apt install cron), or use a login session with a "
        "systemd user manager (systemctl --user); for tasks to run while you are logged off, also run: "
        "loginctl enable-linger tester",
        std::string(e.what()));
  }
  EXPECT_FALSE(none.Active());
}

TEST_F(Facade, V2ActionsAndProperties) {
  auto s = Open(true);
  TTaskItem* item = s->CreateNewItem("Export");
  // A new 2.0 item with no actions reports "Empty". Setting the program adds an exec action and
  // selects it, and action indexes count from 1.
  EXPECT_EQ("Empty", item->ApplicationName());
  item->SetApplicationName("/usr/bin/Kestrix");
  EXPECT_EQ(1, item->CurrentAction());
  EXPECT_EQ(1, item->ActionsCount());
  // Index 0 stands for the whole task. With a single action it shows that action's path, but
  // per-action setters such as SetParameters throw.
  item->SetCurrentAction(0);
  EXPECT_EQ("/usr/bin/Kestrix", item->ApplicationName());
  EXPECT_THROW(item->SetParameters("x"), ETaskServiceError) << "action 0 of a task that has actions";
  item->SetCurrentAction(1);
  item->SetParameters("session=a.uld");
  item->InsertAction(TASK_ACTION_SHOW_MESSAGE);
  item->SetCurrentAction(2);
  item->SetMessTitle("Done");
  EXPECT_EQ("Display message", item->ApplicationName());
  item->SetCurrentAction(0);
  // At index 0 with two actions the name becomes "Multiple actions", and mail fields read empty.
  EXPECT_EQ("Multiple actions", item->ApplicationName());
  EXPECT_EQ("", item->MailServer()) << "no action selected";

  // Run time is given in milliseconds. Infinite is written as "PT0S", and 5400000 ms = 5400 s = 90
  // min, which is written as "PT1H30M". Reading it back through MaxRunTime is refused on 2.0.
  item->SetMaxRunTime(TASK_MAX_RUN_TIME_INFINITE);
  EXPECT_EQ("PT0S", item->TaskDefinition()->Settings.ExecutionTimeLimit);
  item->SetMaxRunTime(5400000);
  EXPECT_EQ("PT1H30M", item->TaskDefinition()->Settings.ExecutionTimeLimit);
  EXPECT_THROW(item->MaxRunTime(), ETaskServiceError) << "read on 1.0 only";

  // SetVistaFlags replaces the whole set. With only tfvAllowHardTerminate given, Enabled is false
  // and the logon type is password.
  item->SetVistaFlags({tfvAllowHardTerminate});
  EXPECT_EQ(TTaskVistaFlags{tfvAllowHardTerminate}, item->VistaFlags());
  EXPECT_FALSE(item->TaskDefinition()->Settings.Enabled);
  EXPECT_EQ(TASK_LOGON_PASSWORD, item->TaskDefinition()->Principal.LogonType);
  item->SetVistaFlags({tfvEnabled, tfvAllowDemandStart, tfvNeedLogon});

  item->SetTaskInstancesPolicy(tipQueue);
  EXPECT_EQ(tipQueue, item->TaskInstancesPolicy());
  // An item with no triggers reads "Task not scheduled". Status throws while the item is not
  // registered.
  EXPECT_EQ("Task not scheduled", item->TriggerString());
  try {
    item->Status();
    FAIL() << "an unregistered item has no status";
  } catch (const ETaskError& e) {
    EXPECT_STREQ("Task \"Export\" is not activated.", e.what());
  }

  item->Deactivate(true);
  TStrings paths, kinds;
  // Once the item is saved, each action gives one entry in each list. For a message action, the
  // path list holds the message title ("Done").
  item->GetTasksLists(paths, kinds);
  EXPECT_EQ((std::vector<std::string>{"Start a programm", "Display message"}), kinds.ToVector());
  EXPECT_EQ((std::vector<std::string>{"/usr/bin/Kestrix", "Done"}), paths.ToVector());

  TTaskTimeProperties times;
  item->GetTimeProperties(times);
  times.RestartCount = "3";
  times.RestartInterval = "PT15M";
  // Time properties travel as strings, so the RestartCount text "3" is stored in the definition as
  // the integer 3.
  item->SetTimeProperties(times);
  EXPECT_EQ(3, item->TaskDefinition()->Settings.RestartCount);
}

TEST_F(Facade, SavedTasksReadBackWithTheirState) {
  auto s = Open(true);
  TTaskItem* item = s->CreateNewItem("Report");
  item->SetApplicationName("/opt/report.sh");
  item->SetWorkingDirectory("/tmp");
  item->SetComment("Line one\r\nLine two \"quoted\"");
  item->SetCreator("ann");
  TTrigger* t = item->Triggers()->Add(ttDaily);
  t->SetBeginDate(EncodeDate(2024, 3, 5));
  t->SetStartTime(EncodeTime(9, 5, 0, 0));
  item->Triggers()->UpdateTriggers();
  item->Deactivate(true);

  // A second scheduler on the same environment reads the saved task back. The CR LF and the quotes
  // in the comment survive the round trip, and the account is the fake's current user, not the
  // creator.
  auto again = Open(true);
  again->Refresh();
  ASSERT_EQ(1, again->Count());
  TTaskItem* read = again->GetItem(0);
  read->Activate();
  EXPECT_EQ("/opt/report.sh", read->ApplicationName());
  EXPECT_EQ("", read->Parameters());
  // Reading Parameters selects the first action as a side effect, so CurrentAction becomes 1 after
  // that read.
  EXPECT_EQ(1, read->CurrentAction()) << "reading the parameters selects the first action";
  EXPECT_EQ("/tmp", read->WorkingDirectory());
  EXPECT_EQ("Line one\r\nLine two \"quoted\"", read->Comment());
  EXPECT_EQ("tester", read->AccountName());
  EXPECT_EQ("At 09:05:00 every day", read->TriggerString());
  EXPECT_EQ(ts2Ready, read->Status());
  EXPECT_LT(read->MostRecentRunTime(), 1.0) << "never ran";
  // The clock is 2024-03-01 08:00 and the daily trigger begins 2024-03-05 at 09:05, so the first
  // run is 2024-03-05 09:05. A task that never ran gives a run time below 1.0.
  EXPECT_DOUBLE_EQ(EncodeDateTime(2024, 3, 5, 9, 5, 0, 0), read->NextRunTime());

  const std::string id = read->RegisteredTask()->Id();
  // Status is read live from the store's run state on each call: a non-empty Queued list gives
  // queued, Running gives running, and LastRunTime becomes MostRecentRunTime.
  env->Store->UpdateState(id, [](TTaskRunState& st) { st.Queued = {4242}; });
  EXPECT_EQ(ts2Queued, read->Status());
  env->Store->UpdateState(id, [](TTaskRunState& st) {
    st.Running = {4242};
    st.HasRun = true;
    st.LastRunTime = EncodeDateTime(2024, 3, 1, 7, 0, 0, 0);
  });
  EXPECT_EQ(ts2Running, read->Status());
  EXPECT_DOUBLE_EQ(EncodeDateTime(2024, 3, 1, 7, 0, 0, 0), read->MostRecentRunTime());

  // Saving with an empty flag set, and with the run lists cleared, makes the reread task report
  // disabled.
  read->SetVistaFlags({});
  read->Deactivate(true);
  env->Store->UpdateState(id, [](TTaskRunState& st) {
    st.Running.clear();
    st.Queued.clear();
  });
  again->Refresh();
  EXPECT_EQ(ts2Disabled, again->GetItem(0)->Status());
}

TEST_F(Facade, V1StatusesFollowTheScheduleAndTheRuns) {
  auto s = Open(false);
  TTaskItem* item = s->CreateNewItem("Weekly");
  item->SetApplicationName("/bin/true");
  TTrigger* t = item->Triggers()->Add(ttWeekly);
  t->SetBeginDate(EncodeDate(2024, 3, 1));
  t->SetStartTime(EncodeTime(10, 0, 0, 0));
  TTriggerTypeUnion u{};
  u.Weekly.WeeksInterval = 1;
  // With the begin date on Friday 2024-03-01 at 10:00 and only Monday selected, the next run is
  // Monday 2024-03-04 10:00.
  u.Weekly.rgfDaysOfTheWeek = 2;  // Monday
  t->SetDetails(u);
  item->Triggers()->UpdateTriggers();
  item->Deactivate(true);

  TTaskItem* read = s->ActivateTask("Weekly");
  read->Activate();
  EXPECT_EQ(tsHasNotRun, read->Status());
  EXPECT_DOUBLE_EQ(EncodeDateTime(2024, 3, 4, 10, 0, 0, 0), read->NextRunTime());
  EXPECT_EQ(TASK_TIME_TRIGGER_WEEKLY, read->Triggers()->GetItem(0)->TaskTrigger().TriggerType);
  const std::string id = read->FInterface->Stored().Id;
  // The 1.0 status is derived step by step here. HasRun with Terminated gives terminated; clearing
  // Terminated gives ready; tfDisabled gives disabled; no triggers gives not scheduled; and a
  // single idle trigger gives no valid triggers.
  env->Store->UpdateState(id, [](TTaskRunState& st) {
    st.HasRun = true;
    st.Terminated = true;
  });
  EXPECT_EQ(tsTerminated, read->Status());
  env->Store->UpdateState(id, [](TTaskRunState& st) { st.Terminated = false; });
  EXPECT_EQ(tsReady, read->Status());
  read->SetFlags({tfDisabled});
  EXPECT_EQ(tsDisabled, read->Status());
  read->SetFlags({});
  read->Triggers()->Clear();
  EXPECT_EQ(tsNotScheduled, read->Status());
  read->Triggers()->Add(ttOnIdle);
  read->Triggers()->UpdateTriggers();
  EXPECT_EQ(tsNoValidTriggers, read->Status()) << "idle triggers never fire here";
  read->Deactivate(false);

  // Once the stored task is removed, Activate on the same item throws with the task's name.
  env->Store->Remove(id);
  try {
    read->Activate();
    FAIL() << "no error";
  } catch (const ESchedulerError& e) {
    EXPECT_STREQ("Could not activate \"Weekly\" task.", e.what());
  }
}

TEST_F(Facade, AccountsAreTheCurrentUserAndSystemOnlyForRoot) {
  auto s = Open(true);
  TTaskItem* item = s->CreateNewItem("Acct");
  item->SetApplicationName("/bin/true");
  // An empty account name means System, which is refused unless the fake reports root. A different
  // user is refused as well.
  EXPECT_THROW(item->SetAccountInformation("", ""), ETaskServiceError) << "System needs root";
  EXPECT_THROW(item->SetAccountInformation("bob", "pw"), ETaskServiceError) << "another user";
  // A domain prefix is dropped and "tester" is stored as the current user. The password is neither
  // kept on the item nor written into the task file text.
  item->SetAccountInformation("DOMAIN\\tester", "secret-password");
  EXPECT_EQ("", item->FTaskSched2Pw);
  // SetAccountInformation writes to the store right away, so Find succeeds without a Deactivate
  // call.
  auto stored = env->Store->Find("Acct");
  ASSERT_TRUE(stored);
  EXPECT_EQ("tester", stored->Definition->Principal.UserId);
  EXPECT_EQ(std::string::npos, TaskFileText(*stored).find("secret-password"));

  // With root set, the empty name stores System with the service-account logon type.
  fake->Root = true;
  item->SetAccountInformation("", "");
  stored = env->Store->Find("Acct");
  EXPECT_EQ("System", stored->Definition->Principal.UserId);
  EXPECT_EQ(TASK_LOGON_SERVICE_ACCOUNT, stored->Definition->Principal.LogonType);
}

TEST_F(Facade, BinaryDataIsKeptWholeOrRefused) {
  for (bool vista : {true, false}) {
    auto s = Open(vista);
    const std::string name = vista ? "Data2" : "Data1";
    TTaskItem* item = s->CreateNewItem(name);
    item->SetApplicationName("/bin/true");
    // 65535 bytes is the largest accepted size. The values i*7 wrap modulo 256, so the data
    // includes zero bytes.
    std::string bytes(65535, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    TStringStream in(bytes);
    item->SetBinaryData(in);
    TStringStream tooLong(std::string(65536, 'x'));
    try {
      // The 65536-byte stream is refused with both sizes in the message, and the earlier 65535
      // bytes stay, which the read-back below checks.
      item->SetBinaryData(tooLong);
      FAIL() << "no error";
    } catch (const ETaskError& e) {
      EXPECT_STREQ("The binary data of a task may hold at most 65535 bytes; 65536 bytes were given.", e.what());
    }
    item->Deactivate(true);
    TTaskItem* read = s->ActivateTask(name);
    // On 1.0 the item from ActivateTask must be activated before its data is read; on 2.0 it can
    // be read directly.
    if (!vista) read->Activate();
    TMemoryStream out;
    read->GetBinaryData(out);
    EXPECT_EQ(bytes, out.DataString()) << vista;
  }
}

TEST_F(Facade, DeleteRemovesFromTheServiceFirst) {
  auto s = Open(true);
  Save(*s, "Keep");
  Save(*s, "Stuck");
  Save(*s, "Gone");
  s->Refresh();
  static_cast<TMemoryTaskStore*>(env->Store.get())->FailingNames = {"Stuck"};
  // When the store fails to delete "Stuck", DeleteTask throws and the task remains both in the
  // list and in the store.
  EXPECT_THROW(s->DeleteTask("Stuck"), ETaskServiceError);
  EXPECT_EQ((std::vector<std::string>{"Gone", "Keep", "Stuck"}), Names(*s)) << "list and store agree";
  EXPECT_TRUE(env->Store->Find("Stuck"));
  // A successful delete removes the task from both the list and the store; deleting it a second
  // time throws.
  s->DeleteTask("Gone");
  EXPECT_EQ((std::vector<std::string>{"Keep", "Stuck"}), Names(*s));
  EXPECT_FALSE(env->Store->Find("Gone"));
  EXPECT_THROW(s->DeleteTask("Gone"), ETaskServiceError);
}

TEST_F(Facade, V2TriggersTranslate) {
  auto s = Open(true);
  TTaskItem* item = s->CreateNewItem("Triggers");
  TTriggers* triggers = item->Triggers();

  TTrigger* daily = triggers->Add(ttDaily);
  daily->SetBeginDate(EncodeDate(2024, 3, 5));
  daily->SetStartTime(EncodeTime(9, 5, 0, 0));
  daily->SetEndDate(EncodeDate(2024, 12, 31));
  triggers->UpdateTriggers();
  ITrigger& d = *daily->FInterfaceVista;
  // Begin date and start time are joined into a start boundary with no zone. The end date is
  // written only once HasEndDate is set.
  EXPECT_EQ(1, d.DaysInterval) << "0 in the record is written as 1";
  EXPECT_EQ("2024-03-05T09:05:00", d.StartBoundary);
  EXPECT_EQ("", d.EndBoundary) << "no end date flag";
  daily->SetHasEndDate(true);
  TTriggerTypeUnion u{};
  u.Daily.DaysInterval = 3;
  daily->SetDetails(u);
  triggers->UpdateTriggers();
  EXPECT_EQ("2024-12-31T00:00:00", d.EndBoundary);
  EXPECT_EQ("At 09:05:00 every 3 days", daily->AsString());

  TTrigger* last = triggers->Add(ttMonthlyDow);
  u = {};
  u.MonthlyDOW.wWhichWeek = 5;
  u.MonthlyDOW.rgfDaysOfTheWeek = 2;
  // wWhichWeek 5 is written as WeeksOfMonth 16, the fifth-week bit, and also sets
  // RunOnLastWeekOfMonth.
  u.MonthlyDOW.rgfMonths = 0xFFF;
  last->SetDetails(u);
  last->SetBeginDate(EncodeDate(2024, 3, 5));
  TTrigger* second = triggers->Add(ttMonthlyDow);
  u.MonthlyDOW.wWhichWeek = 2;
  second->SetDetails(u);
  second->SetBeginDate(EncodeDate(2024, 3, 5));
  triggers->Add(ttOnLock)->SetBeginDate(EncodeDate(2024, 3, 5));
  // Adding ttUnknown returns nullptr and adds nothing, so the list holds 4 triggers.
  EXPECT_EQ(nullptr, triggers->Add(ttUnknown));
  triggers->UpdateTriggers();
  EXPECT_EQ(16, last->FInterfaceVista->WeeksOfMonth);
  EXPECT_TRUE(last->FInterfaceVista->RunOnLastWeekOfMonth);
  EXPECT_EQ(4, triggers->Count());

  // InitTriggers rebuilds the list from the definition in order: daily, the last-week trigger, the
  // second-week trigger, then the lock trigger.
  triggers->InitTriggers();
  ASSERT_EQ(4, triggers->Count());
  TTrigger* readLast = triggers->GetItem(1);
  EXPECT_EQ(5, readLast->Details().MonthlyDOW.wWhichWeek);
  EXPECT_EQ(TVistaMDOWWeeks{tvmdowLast}, readLast->VistaMonthlyDOWWeeks());
  TTrigger* readSecond = triggers->GetItem(2);
  EXPECT_EQ(2, readSecond->Details().MonthlyDOW.wWhichWeek);
  EXPECT_EQ(TVistaMDOWWeeks{tvmdowSecond}, readSecond->VistaMonthlyDOWWeeks());
  u = readSecond->Details();
  u.MonthlyDOW.wWhichWeek = 4;
  // After a read, the week set taken from the definition is what gets written. Changing wWhichWeek
  // to 4 leaves WeeksOfMonth at 2, the second-week bit.
  readSecond->SetDetails(u);
  triggers->UpdateTriggers();
  EXPECT_EQ(2, readSecond->FInterfaceVista->WeeksOfMonth) << "the weeks read decide";

  TTrigger* lock = triggers->GetItem(3);
  EXPECT_EQ(ttUnknown, lock->TriggerType());
  EXPECT_EQ("At session lock", lock->AsString());
  // The session-lock trigger reads back as ttUnknown, keeps its text, and SetStartTime leaves its
  // start boundary unchanged.
  const ITrigger before = *lock->FInterfaceVista;
  lock->SetStartTime(EncodeTime(23, 0, 0, 0));
  triggers->UpdateTriggers();
  EXPECT_EQ(before.StartBoundary, lock->FInterfaceVista->StartBoundary);

  TStrings lines;
  // Trigger strings are numbered from 1. More than one trigger gives "Multiple schedule times".
  triggers->GetTriggerStrings(lines);
  ASSERT_EQ(4, lines.Count());
  EXPECT_EQ("1. At 09:05:00 every 3 days", lines[0]);
  EXPECT_EQ("4. At session lock", lines[3]);
  EXPECT_EQ("Multiple schedule times", item->TriggerString());
  // Clear also empties the definition's triggers. The strings then hold a single placeholder, and
  // GetItem(0) throws.
  triggers->Clear();
  EXPECT_TRUE(item->TaskDefinition()->Triggers.empty());
  triggers->GetTriggerStrings(lines);
  EXPECT_EQ((std::vector<std::string>{"<Task not scheduled>"}), lines.ToVector());
  try {
    triggers->GetItem(0);
    FAIL() << "no error";
  } catch (const ETriggerError& e) {
    EXPECT_STREQ("Trigger index out of bounds (0)", e.what());
  }

  TTrigger* logon = triggers->Add(ttAtLogon);
  logon->SetUserName("tester");
  logon->SetBeginDate(EncodeDate(2024, 3, 5));
  triggers->UpdateTriggers();
  // A logon trigger carries its user into UserId and turns on StartWhenAvailable.
  EXPECT_EQ("tester", logon->FInterfaceVista->UserId);
  EXPECT_TRUE(item->TaskDefinition()->Settings.StartWhenAvailable);
}

TEST_F(Facade, V2TriggersReadBackKeepTheirStartWhenTheListIsWrittenAgain) {
  // Writing the list after reading it (as saving one trigger does) must not
  // change the start of the others, whatever their kind.
  auto s = Open(true);
  TTaskItem* item = s->CreateNewItem("Kinds");
  item->SetApplicationName("/bin/true");
  const std::pair<TTriggerType, const char*> kinds[] = {
      {ttOnce, "2024-03-05T09:05:00"},        {ttDaily, "2024-03-06T10:00:00"},      {ttWeekly, "2024-03-07T11:15:00"},
      {ttMonthlyDate, "2024-03-08T12:30:00"}, {ttMonthlyDow, "2024-03-09T13:45:00"}, {ttOnIdle, "2024-03-10T14:00:00"},
      {ttAtStartup, "2024-03-11T15:00:00"},   {ttAtLogon, "2024-03-12T16:00:00"}};
  for (const auto& [kind, start] : kinds) {
    TTrigger* t = item->Triggers()->Add(kind);
    const TDateTime at = VistaDateTimeToDateTime(start);
    t->SetBeginDate(at);
    t->SetStartTime(at);
    TTriggerTypeUnion u{};
    // The union members share storage, so this one write sets the interval and week fields of
    // every kind. The monthly kinds then overwrite theirs.
    u.Weekly.WeeksInterval = 1;  // also DaysInterval 1 and wWhichWeek 1
    u.Weekly.rgfDaysOfTheWeek = 2;
    if (kind == ttMonthlyDate) u.MonthlyDate = {1, 0xFFF};
    if (kind == ttMonthlyDow) u.MonthlyDOW = {1, 2, 0xFFF};
    t->SetDetails(u);
  }
  item->Triggers()->UpdateTriggers();
  item->Deactivate(true);

  s->Refresh();
  TTaskItem* read = s->ActivateTask("Kinds");
  ASSERT_NE(nullptr, read);
  read->Activate();
  ASSERT_EQ(8, read->Triggers()->Count());
  // Writing the read-back list again must leave each start boundary as saved. The first trigger
  // still gives hour 9 and day 5.
  read->Triggers()->UpdateTriggers();
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(kinds[i].second, read->Triggers()->GetItem(i)->FInterfaceVista->StartBoundary) << i;
  EXPECT_EQ(9, read->Triggers()->GetItem(0)->TaskTrigger().wStartHour);
  EXPECT_EQ(5, read->Triggers()->GetItem(0)->TaskTrigger().wBeginDay);
}

// Writing a 2.0 trigger back keeps the seconds and the zone of its start while
// its date, hour and minute stay; a start time changed is saved as typed, in
// the zone the start gave.
TEST_F(Facade, V2StartsKeepTheirSecondsAndZone) {
  // When the typed hour and minute equal the saved ones, the boundary is kept verbatim, including
  // seconds, fraction and zone. When they differ, the seconds become :00 and the zone suffix
  // stays, so "02:30:15-03:30" typed as 4:30 is written as "04:30:00-03:30".
  auto s = Open(true);
  const struct {
    const char* start;
    int hour, minute;  // typed
    const char* written;
  } cases[] = {
      {"2026-12-13T23:59:30", 23, 59, "2026-12-13T23:59:30"},
      {"2026-12-01T02:30:00Z", 2, 30, "2026-12-01T02:30:00Z"},
      {"2026-12-01T02:30:00.5+05:00", 2, 30, "2026-12-01T02:30:00.5+05:00"},
      {"2026-12-01T02:30:15-03:30", 4, 30, "2026-12-01T04:30:00-03:30"},
      {"2026-12-01T02:30:45", 4, 30, "2026-12-01T04:30:00"},
  };
  for (const auto& c : cases) {
    TTaskItem* item = s->CreateNewItem("Zoned");
    item->SetApplicationName("/bin/true");
    item->Triggers()->Add(ttDaily);
    item->Triggers()->UpdateTriggers();
    // The raw zoned string is put straight into the definition after UpdateTriggers, so it is
    // saved unchanged.
    item->TaskDefinition()->Triggers[0]->StartBoundary = c.start;
    item->Deactivate(true);
    s->Refresh();
    TTaskItem* read = s->ActivateTask("Zoned");
    ASSERT_NE(nullptr, read);
    read->Activate();
    TTrigger* t = read->Triggers()->GetItem(0);
    t->SetStartTime(EncodeTime(c.hour, c.minute, 0, 0));
    read->Triggers()->UpdateTriggers();
    read->Deactivate(true);
    s->Refresh();
    EXPECT_EQ(c.written, env->Store->Find("Zoned")->Definition->Triggers[0]->StartBoundary) << c.start;
    // Each case deletes "Zoned", so the next CreateNewItem starts with no stored task of that
    // name.
    s->DeleteTask("Zoned");
  }
}

}  // namespace
