// What saving and deleting tasks does to the units, the crontab block and the
// autostart entries; commands are recorded by the fake system.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/rtl/StrUtils.h"
#include "platform/taskscheduler/TaskActivation.h"
#include "platform/taskscheduler/TaskService.h"
#include "tests/support/TestEnv.h"

namespace {

class Activation : public ::testing::Test {
protected:
  void SetUp() override {
    dir = kxtest::NewTempDir();
    env = TTaskEnvironment::InMemory(dir);
    env->RunnerPath = "/opt/kx tools/Kestrix-taskrun";
    fake = static_cast<TFakeTaskSystem*>(env->System.get());
    fake->Clock = EncodeDateTime(2024, 3, 1, 8, 0, 0, 0);
  }
  ITaskDefinitionPtr Daily(const std::string& time = "09:05:00") {
    auto d = std::make_shared<ITaskDefinition>();
    d->CreateAction(TASK_ACTION_EXEC)->Path = "/bin/true";
    auto t = d->CreateTrigger(TASK_TRIGGER_DAILY);
    t->StartBoundary = "2024-03-01T" + time;
    return d;
  }
  std::string Unit(const std::string& name, const std::string& suffix) {
    return dir + "/systemd/user/" + TaskUnitName(env->Store->Find(name)->Id) + suffix;
  }
  // The systemctl commands run (every change also reads the crontab for its block).
  std::vector<std::string> Systemctl() {
    std::vector<std::string> lines;
    for (auto& line : fake->CommandLines())
      if (StartsStr("systemctl", line)) lines.push_back(line);
    return lines;
  }
  std::string dir;
  std::shared_ptr<TTaskEnvironment> env;
  TFakeTaskSystem* fake = nullptr;
};

TEST_F(Activation, TasksOfTheNewModelGetAServiceAndATimer) {
  ITaskService service(env);
  service.Connect();
  auto folder = service.GetFolder("\\");
  auto d = Daily();
  d->Settings.StartWhenAvailable = true;
  folder->RegisterTaskDefinition("Nightly", *d, TASK_CREATE_OR_UPDATE, "", "", TASK_LOGON_INTERACTIVE_TOKEN);
  const std::string id = env->Store->Find("Nightly")->Id;
  const std::string timer = "kestrix-task-" + id + ".timer";
  EXPECT_EQ((std::vector<std::string>{"systemctl --user daemon-reload", "systemctl --user enable " + timer,
                                      "systemctl --user restart " + timer}),
            Systemctl());
  const std::string timerText = kxtest::ReadFile(Unit("Nightly", ".timer"));
  EXPECT_NE(std::string::npos, timerText.find("OnCalendar=*-*-* 09:05:00\nPersistent=true\n"));
  EXPECT_NE(std::string::npos,
            kxtest::ReadFile(Unit("Nightly", ".service"))
                .find("ExecStart=\"/opt/kx tools/Kestrix-taskrun\" \"--task\" \"" + id + "\" \"--detach\""));

  fake->Calls.clear();
  folder->RegisterTaskDefinition("Nightly", *d, TASK_CREATE_OR_UPDATE, "", "", TASK_LOGON_INTERACTIVE_TOKEN);
  EXPECT_TRUE(Systemctl().empty()) << "nothing changed";

  fake->Calls.clear();
  d->CreateTrigger(TASK_TRIGGER_BOOT)->StartBoundary = "2024-03-01T00:00:00";
  d->CreateTrigger(TASK_TRIGGER_LOGON);
  folder->RegisterTaskDefinition("Nightly", *d, TASK_CREATE_OR_UPDATE, "", "", TASK_LOGON_INTERACTIVE_TOKEN);
  EXPECT_EQ((std::vector<std::string>{"systemctl --user daemon-reload",
                                      "systemctl --user enable kestrix-task-" + id + "-boot.service"}),
            Systemctl());
  const std::string entry = kxtest::ReadFile(dir + "/autostart/kestrix-task-" + id + ".desktop");
  EXPECT_NE(std::string::npos,
            entry.find("Exec=\"/opt/kx tools/Kestrix-taskrun\" \"--task\" \"" + id + "\" \"--event\" \"logon\"\n"));

  fake->Calls.clear();
  d->Settings.Enabled = false;
  folder->RegisterTaskDefinition("Nightly", *d, TASK_CREATE_OR_UPDATE, "", "", TASK_LOGON_INTERACTIVE_TOKEN);
  EXPECT_EQ((std::vector<std::string>{"systemctl --user disable kestrix-task-" + id + "-boot.service",
                                      "systemctl --user disable --now " + timer, "systemctl --user daemon-reload"}),
            Systemctl());
  EXPECT_FALSE(kxtest::FileExists(Unit("Nightly", ".timer")));
  EXPECT_FALSE(kxtest::FileExists(dir + "/autostart/kestrix-task-" + id + ".desktop"));
}

TEST_F(Activation, TasksOfTheOldModelLiveInTheirBlockOfTheCrontab) {
  const std::string mine = "# my jobs\r\nMAILTO=me\r\n\r\n*/5 * * * * /usr/bin/backup --quiet   \n@reboot echo hi";
  fake->Crontab = mine;
  fake->HasCrontab = true;
  ITaskScheduler scheduler(env);
  ITaskPtr task = scheduler.NewWorkItem("Cron job.job");
  task->SetApplicationName("/bin/true");
  int index;
  ITaskTriggerPtr trigger = task->CreateTrigger(index);
  TTaskTriggerRecord r = trigger->GetTrigger();
  r.TriggerType = TASK_TIME_TRIGGER_WEEKLY;
  r.wStartHour = 22, r.wStartMinute = 30;
  r.Type.Weekly.WeeksInterval = 1;
  r.Type.Weekly.rgfDaysOfTheWeek = 0x3E;
  trigger->SetTrigger(r);
  task->Save();
  const std::string id = task->Stored().Id;
  const std::string line = "30 22 * * 1,2,3,4,5 '/opt/kx tools/Kestrix-taskrun' '--task' '" + id + "'";
  EXPECT_EQ(mine + "\n" + kCrontabBegin + "\n" + line + "\n" + kCrontabEnd + "\n", fake->Crontab);
  EXPECT_FALSE(ContainsStr(Join(fake->CommandLines(), "\n"), "systemctl"));

  // A user's edit around the block stays; the block is rewritten in place.
  fake->Crontab = "# top\n" + fake->Crontab + "# after\n";
  scheduler.Delete("Cron job");
  EXPECT_EQ("# top\n" + mine + "\n# after\n", fake->Crontab);

  // Half a block is left alone and reported.
  fake->Crontab = std::string(kCrontabBegin) + "\n* * * * * mine\n";
  fake->Calls.clear();
  ITaskPtr other = scheduler.NewWorkItem("Other");
  other->SetApplicationName("/bin/true");
  other->CreateTrigger(index);
  EXPECT_THROW(other->Save(), ETaskServiceError);
  EXPECT_EQ(std::string(kCrontabBegin) + "\n* * * * * mine\n", fake->Crontab);
  EXPECT_EQ(1u, fake->Calls.size()) << "only crontab -l";
}

TEST_F(Activation, MergeKeepsEveryOtherLine) {
  const struct {
    std::string crontab;
    std::vector<std::string> lines;
    std::string merged;
  } cases[] = {
      {"", {}, ""},
      {"", {"1 2 * * * x"}, std::string(kCrontabBegin) + "\n1 2 * * * x\n" + kCrontabEnd + "\n"},
      {"a\nb", {"1 2 * * * x"}, "a\nb\n" + std::string(kCrontabBegin) + "\n1 2 * * * x\n" + kCrontabEnd + "\n"},
      {"a\r\n" + std::string(kCrontabBegin) + "\r\nold\r\n" + kCrontabEnd + "\r\nb\r\n", {}, "a\r\nb\r\n"},
      {"a\n" + std::string(kCrontabBegin) + "\nold\n" + kCrontabEnd + "\nb",
       {"new"},
       "a\n" + std::string(kCrontabBegin) + "\nnew\n" + kCrontabEnd + "\nb"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.merged, MergeCrontab(c.crontab, c.lines)) << c.crontab;
  EXPECT_THROW(MergeCrontab(std::string(kCrontabBegin) + "\n", {}), ETaskServiceError);
}

TEST_F(Activation, PathsThatCronCannotCarryAreRefused) {
  env->RunnerPath = "/opt/100%/Kestrix-taskrun";
  TStoredTask task;
  task.Id = "0123456789abcdef";
  task.Name = "x";
  task.Definition->CreateTrigger(TASK_TRIGGER_DAILY)->StartBoundary = "2024-03-01T09:00:00";
  EXPECT_THROW(CrontabLines(*env, task), ETaskServiceError);
  env->RunnerPath = "/opt/it's/Kestrix-taskrun";
  EXPECT_EQ("0 9 * * * '/opt/it'\\''s/Kestrix-taskrun' '--task' '0123456789abcdef'", CrontabLines(*env, task)[0]);
}

// A process of a cron daemon's name is taken as the daemon that runs the
// crontab; once it has ended, the answer is what it was before it started.
TEST_F(Activation, ACronDaemonIsSeenByItsProcess) {
  TTaskSystem system;
  const bool before = system.CronDaemonRunning();
  char name[] = "cron", seconds[] = "30";
  char* argv[] = {name, seconds, nullptr};
  pid_t pid = -1;
  ASSERT_EQ(0, posix_spawn(&pid, "/bin/sleep", nullptr, nullptr, argv, environ));
  // The spawn returns while the new program is still being set up, before
  // /proc shows its command words: a busy machine shows them a little later.
  bool seen = false;
  for (int i = 0; i < 500 && !(seen = system.CronDaemonRunning()); ++i) ::usleep(10000);
  EXPECT_TRUE(seen);
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_EQ(before, system.CronDaemonRunning());
}

TEST_F(Activation, TheRealCommandsCannotReachTheUsersScheduleInTests) {
  // The test process has no user service manager and no session bus.
  auto real = std::make_shared<TTaskEnvironment>(*env);
  real->System = std::make_shared<TTaskSystem>();
  real->Crontab = {dir + "/no-such-crontab"};
  EXPECT_FALSE(real->System->UserManagerAvailable());
  ITaskService service(real);
  service.Connect();
  try {
    service.GetFolder("")->RegisterTaskDefinition("Stray", *Daily(), TASK_CREATE_OR_UPDATE, "", "",
                                                  TASK_LOGON_PASSWORD);
    FAIL() << "systemctl --user answered";
  } catch (const ETaskServiceError& e) {
    EXPECT_TRUE(ContainsStr(e.Message(), "systemctl --user daemon-reload")) << e.Message();
  }
  EXPECT_TRUE(real->Store->Find("Stray")) << "the task itself is kept";
}

TEST_F(Activation, AnotherComputersTasksAreKeptButNeverFire) {
  ITaskService service(env);
  service.Connect("fileserver");
  EXPECT_EQ("fileserver", service.TargetServer());
  auto folder = service.GetFolder("");
  auto task = folder->RegisterTaskDefinition("Remote", *Daily(), TASK_CREATE_OR_UPDATE, "", "", TASK_LOGON_PASSWORD);
  EXPECT_TRUE(fake->Calls.empty());
  EXPECT_EQ(TASK_STATE_UNKNOWN, task->State());
  EXPECT_THROW(task->Run(), ETaskServiceError);
  EXPECT_EQ(1u, folder->GetTasks(0).size());
  EXPECT_FALSE(env->Store->Find("Remote")) << "not among this computer's tasks";
  service.Connect("");
  EXPECT_EQ("testhost", service.TargetServer());
  EXPECT_TRUE(service.GetFolder("")->GetTasks(0).empty());
  EXPECT_THROW(service.GetFolder("\\Sub"), ETaskServiceError);
}

TEST_F(Activation, RunOnDemandStartsTheRunnerDetached) {
  ITaskService service(env);
  service.Connect();
  auto d = Daily();
  auto task = service.GetFolder("")->RegisterTaskDefinition("Now", *d, TASK_CREATE_OR_UPDATE, "", "",
                                                            TASK_LOGON_PASSWORD);
  task->Run();
  ASSERT_EQ(1u, fake->Started.size());
  EXPECT_EQ((std::vector<std::string>{"/opt/kx tools/Kestrix-taskrun", "--task", task->Id(), "--now"}),
            fake->Started[0]);
  d->Settings.AllowDemandStart = false;
  task = service.GetFolder("")->RegisterTaskDefinition("Now", *d, TASK_CREATE_OR_UPDATE, "", "", TASK_LOGON_PASSWORD);
  EXPECT_THROW(task->Run(), ETaskServiceError);
  EXPECT_EQ(1u, fake->Started.size());
}

TEST_F(Activation, TasksOfAMovedProgramAreRegisteredAgainWithItsRunner) {
  // Tasks of both models, and one with a logon trigger, written by a build
  // in another folder.
  fake->HasCrontab = true;
  fake->Crontab = "# mine\n";
  ITaskService service(env);
  service.Connect();
  auto d = Daily();
  d->CreateTrigger(TASK_TRIGGER_LOGON);
  service.GetFolder("")->RegisterTaskDefinition("Timer", *d, TASK_CREATE_OR_UPDATE, "", "", TASK_LOGON_PASSWORD);
  ITaskScheduler scheduler(env);
  ITaskPtr job = scheduler.NewWorkItem("Cron");
  job->SetApplicationName("/bin/true");
  int index;
  job->CreateTrigger(index);
  job->Save();
  ASSERT_TRUE(ContainsStr(fake->Crontab, "'/opt/kx tools/Kestrix-taskrun' '--task'")) << fake->Crontab;
  EXPECT_TRUE(TasksWithOtherRunner(*env).empty());

  // The program now runs from the build folder, where its runner is.
  env->RunnerPath = KX_TASKRUN_EXE;
  EXPECT_EQ((std::vector<std::string>{"Cron", "Timer"}), TasksWithOtherRunner(*env));
  fake->Calls.clear();
  EXPECT_EQ("Registered again to start the task runner \"" + std::string(KX_TASKRUN_EXE) + "\": Cron, Timer.",
            RegisterWithCurrentRunner(*env));
  const std::string id = env->Store->Find("Timer")->Id;
  EXPECT_TRUE(ContainsStr(kxtest::ReadFile(Unit("Timer", ".service")),
                          "ExecStart=\"" + std::string(KX_TASKRUN_EXE) + "\" \"--task\" \"" + id + "\""));
  EXPECT_TRUE(ContainsStr(kxtest::ReadFile(dir + "/autostart/kestrix-task-" + id + ".desktop"),
                          "Exec=\"" + std::string(KX_TASKRUN_EXE) + "\""));
  EXPECT_TRUE(StartsStr("# mine\n" + std::string(kCrontabBegin) + "\n", fake->Crontab));
  EXPECT_TRUE(ContainsStr(fake->Crontab,
                          "'" + std::string(KX_TASKRUN_EXE) + "' '--task' '" + env->Store->Find("Cron")->Id + "'"))
      << fake->Crontab;
  EXPECT_FALSE(ContainsStr(fake->Crontab, "/opt/kx tools"));
  const auto commands = fake->CommandLines();
  EXPECT_NE(commands.end(), std::find(commands.begin(), commands.end(), "systemctl --user daemon-reload"));
  EXPECT_EQ("", RegisterWithCurrentRunner(*env)) << "nothing more to do";

  // A runner that is not there is said to be missing.
  env->RunnerPath = dir + "/gone/Kestrix-taskrun";
  const std::string notice = RegisterWithCurrentRunner(*env);
  EXPECT_TRUE(StartsStr("Registered again to start the task runner \"" + env->RunnerPath +
                            "\": Cron, Timer. "
                            "The task runner \"" +
                            env->RunnerPath + "\" does not exist or cannot be run",
                        notice))
      << notice;
}

}  // namespace

namespace {

TEST(Linger, TheUserManagerLingersAsLoginctlSays) {
  // loginctl's answers: the value, a user logind does not know (neither logged
  // on nor lingering), and no answer at all.
  const struct {
    int code;
    const char* output;
    TLingerState state;
  } cases[] = {
      {0, "yes\n", lsOn},
      {0, "no\n", lsOff},
      {1, "Failed to get user: User ID 1000 is not logged in or lingering\n", lsOff},
      {1, "Failed to connect to bus: No such file or directory\n", lsUnknown},
      {-1, "loginctl: No such file or directory", lsUnknown},
      {0, "", lsUnknown},
  };
  for (const auto& c : cases) {
    TFakeTaskSystem fake;
    fake.User = "ann";
    fake.Answer = [&](const TFakeTaskSystem::TCall&) { return TCommandResult{c.code, c.output}; };
    EXPECT_EQ(c.state, UserLingerState(fake)) << c.output;
    EXPECT_EQ((std::vector<std::string>{"loginctl show-user --property=Linger --value -- ann"}), fake.CommandLines());
  }
  EXPECT_EQ("loginctl enable-linger ann", EnableLingerCommand("ann"));
}

}  // namespace
