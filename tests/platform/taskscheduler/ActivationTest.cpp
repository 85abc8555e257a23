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

// Each test gets a fresh temporary folder and an in-memory environment whose system is a fake that
// records every command; the clock is fixed at 2024-03-01 08:00, so Daily's default 09:05 start
// comes later that same day.
class Activation : public ::testing::Test {
protected:
  void SetUp() override {
    dir = kxtest::NewTempDir();
    env = TTaskEnvironment::InMemory(dir);
    // The runner path holds a space, so the tests also check quoting: unit files wrap each word in
    // double quotes, crontab lines in single quotes.
    env->RunnerPath = "/opt/kx tools/Kestrix-taskrun";
    // The cast relies on InMemory installing a TFakeTaskSystem; the pointer is borrowed, and env
    // keeps the object alive through its System pointer.
    fake = static_cast<TFakeTaskSystem*>(env->System.get());
    fake->Clock = EncodeDateTime(2024, 3, 1, 8, 0, 0, 0);
  }
  // Builds a definition with one exec action and one daily trigger on the clock's date; the
  // default time gives the StartBoundary "2024-03-01T09:05:00".
  ITaskDefinitionPtr Daily(const std::string& time = "09:05:00") {
    auto d = std::make_shared<ITaskDefinition>();
    d->CreateAction(TASK_ACTION_EXEC)->Path = "/bin/true";
    auto t = d->CreateTrigger(TASK_TRIGGER_DAILY);
    t->StartBoundary = "2024-03-01T" + time;
    return d;
  }
  std::string Unit(const std::string& name, const std::string& suffix) {
    // The task must already be stored under this name, because the file name comes from its Id.
    return dir + "/systemd/user/" + TaskUnitName(env->Store->Find(name)->Id) + suffix;
  }
  // The systemctl commands run (every change also reads the crontab for its block).
  std::vector<std::string> Systemctl() {
    std::vector<std::string> lines;
    // Only lines starting with "systemctl" are kept, so the crontab reads in the log cannot upset
    // the exact-order checks below.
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
  // StartWhenAvailable is what the check on the timer text expects to become Persistent=true.
  d->Settings.StartWhenAvailable = true;
  folder->RegisterTaskDefinition("Nightly", *d, TASK_CREATE_OR_UPDATE, "", "", TASK_LOGON_INTERACTIVE_TOKEN);
  const std::string id = env->Store->Find("Nightly")->Id;
  const std::string timer = "kestrix-task-" + id + ".timer";
  // On a first save, daemon-reload comes before enable so the manager sees the new unit files;
  // restart then puts the new schedule in force.
  EXPECT_EQ((std::vector<std::string>{"systemctl --user daemon-reload", "systemctl --user enable " + timer,
                                      "systemctl --user restart " + timer}),
            Systemctl());
  const std::string timerText = kxtest::ReadFile(Unit("Nightly", ".timer"));
  EXPECT_NE(std::string::npos, timerText.find("OnCalendar=*-*-* 09:05:00\nPersistent=true\n"));
  EXPECT_NE(std::string::npos,
            kxtest::ReadFile(Unit("Nightly", ".service"))
                .find("ExecStart=\"/opt/kx tools/Kestrix-taskrun\" \"--task\" \"" + id + "\" \"--detach\""));

  // Clearing the log between steps lets each step check only the commands it caused itself.
  fake->Calls.clear();
  folder->RegisterTaskDefinition("Nightly", *d, TASK_CREATE_OR_UPDATE, "", "", TASK_LOGON_INTERACTIVE_TOKEN);
  // A registration that changes nothing must issue no systemctl command at all.
  EXPECT_TRUE(Systemctl().empty()) << "nothing changed";

  fake->Calls.clear();
  // The boot trigger adds a -boot.service that is only enabled; the logon trigger adds an
  // autostart entry and no systemctl command, and the unchanged timer is not restarted.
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
  // Disabling runs in the reverse order of creation: both units are disabled first and the manager
  // is reloaded last, once the files are gone.
  EXPECT_EQ((std::vector<std::string>{"systemctl --user disable kestrix-task-" + id + "-boot.service",
                                      "systemctl --user disable --now " + timer, "systemctl --user daemon-reload"}),
            Systemctl());
  EXPECT_FALSE(kxtest::FileExists(Unit("Nightly", ".timer")));
  EXPECT_FALSE(kxtest::FileExists(dir + "/autostart/kestrix-task-" + id + ".desktop"));
}

TEST_F(Activation, TasksOfTheOldModelLiveInTheirBlockOfTheCrontab) {
  // The user's text mixes CRLF and LF, has trailing spaces and no final newline; the expected
  // crontab below is this text byte for byte, then one added newline, then the block.
  const std::string mine = "# my jobs\r\nMAILTO=me\r\n\r\n*/5 * * * * /usr/bin/backup --quiet   \n@reboot echo hi";
  fake->Crontab = mine;
  fake->HasCrontab = true;
  ITaskScheduler scheduler(env);
  // Tasks of the old model are work items of ITaskScheduler, and they are written to the crontab,
  // not to units.
  ITaskPtr task = scheduler.NewWorkItem("Cron job.job");
  task->SetApplicationName("/bin/true");
  int index;
  ITaskTriggerPtr trigger = task->CreateTrigger(index);
  TTaskTriggerRecord r = trigger->GetTrigger();
  r.TriggerType = TASK_TIME_TRIGGER_WEEKLY;
  r.wStartHour = 22, r.wStartMinute = 30;
  r.Type.Weekly.WeeksInterval = 1;
  // The expected line below shows which day field this mask must give.
  r.Type.Weekly.rgfDaysOfTheWeek = 0x3E;
  trigger->SetTrigger(r);
  task->Save();
  const std::string id = task->Stored().Id;
  // The fields run minute, then hour; each word of the command is single-quoted.
  const std::string line = "30 22 * * 1,2,3,4,5 '/opt/kx tools/Kestrix-taskrun' '--task' '" + id + "'";
  EXPECT_EQ(mine + "\n" + kCrontabBegin + "\n" + line + "\n" + kCrontabEnd + "\n", fake->Crontab);
  // An old-model save runs no systemctl command.
  EXPECT_FALSE(ContainsStr(Join(fake->CommandLines(), "\n"), "systemctl"));

  // A user's edit around the block stays; the block is rewritten in place.
  fake->Crontab = "# top\n" + fake->Crontab + "# after\n";
  // Delete takes the name without ".job". Removing the last task drops the whole block with its
  // marker lines, but the newline added before the block stays, as the expected text shows.
  scheduler.Delete("Cron job");
  EXPECT_EQ("# top\n" + mine + "\n# after\n", fake->Crontab);

  // A block whose end line was lost ends after its runner lines: the user's
  // lines after it stay, and the block is whole again.
  fake->Crontab = std::string(kCrontabBegin) + "\n* * * * * mine\n";
  ITaskPtr other = scheduler.NewWorkItem("Other");
  other->SetApplicationName("/bin/true");
  // The trigger left at its defaults gives the spec "0 0 1 3 *" checked below, which is midnight
  // on the fixture clock's date.
  other->CreateTrigger(index);
  other->Save();
  EXPECT_TRUE(
      StartsStr(std::string(kCrontabBegin) + "\n0 0 1 3 * '/opt/kx tools/Kestrix-taskrun' '--task' '", fake->Crontab))
      << fake->Crontab;
  // The end line is put back right after the runner lines, and the user's line that followed the
  // open block now comes after it.
  EXPECT_TRUE(EndsStr(std::string(kCrontabEnd) + "\n* * * * * mine\n", fake->Crontab)) << fake->Crontab;
}

// Each case feeds MergeCrontab a crontab and the runner lines, and gives the exact text expected
// back.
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
  // With no lines, the block and its marker lines vanish; CRLF endings and a missing final newline
  // outside the block are kept; a newline is added before a new block when the text lacks one.
  for (const auto& c : cases) EXPECT_EQ(c.merged, MergeCrontab(c.crontab, c.lines)) << c.crontab;
}

// Each task folder keeps its own block, marked with the folder; the block an
// earlier build wrote for every folder gives up a folder's lines to that
// folder's block and keeps the others'; a block that lost its end line ends
// after its runner lines. Lines of the user's stay byte for byte.
TEST_F(Activation, EachTaskFolderKeepsItsOwnBlock) {
  // The second folder holds a space, as a path that needs quoting.
  const std::string a = "/home/u/.local/share/Kestrix/tasks", b = "/tmp/other data/Kestrix/tasks";
  auto line = [](const std::string& spec, const std::string& id, const std::string& folder) {
    // Runner lines that name their store folder, so a line can be traced to its folder.
    return spec + " '/opt/kx/Kestrix-taskrun' '--task' '" + id + "' '--store' '" + folder + "'";
  };
  const std::string idA = "00000000000000a1", idA2 = "00000000000000a2", idB = "00000000000000b1";
  const std::string beginA = CrontabBeginLine(a) + "\n", endA = CrontabEndLine(a) + "\n";
  const std::string beginB = CrontabBeginLine(b) + "\n", endB = CrontabEndLine(b) + "\n";
  // The begin line names the folder, so the blocks of different folders can sit in one crontab.
  EXPECT_EQ("# BEGIN Kestrix scheduled tasks of " + a + " (written by Kestrix; changes here are lost)\n", beginA);
  EXPECT_EQ("# END Kestrix scheduled tasks of " + a + "\n", endA);
  // An unmarked block as an earlier build wrote it, with lines of both folders mixed: a, b, then a
  // again.
  const std::string earlier = std::string(kCrontabBegin) + "\n" + line("0 0 * * 0", idA, a) + "\n" +
                              line("*/10 * * * *", idB, b) + "\n" + line("0 0 31 * *", idA2, a) + "\n" + kCrontabEnd +
                              "\n";
  // Each case gives the folder saved, its new lines, the text expected and the findings expected
  // in Found.
  const struct {
    const char* name;
    std::string crontab, folder;
    std::vector<std::string> lines;
    std::string merged;
    std::vector<std::string> found;
  } cases[] = {
      {"a second folder's first save",
       "# mine\n" + beginA + line("20 9 * * *", idA, a) + "\n" + endA,
       b,
       {line("0 8 * * *", idB, b)},
       "# mine\n" + beginA + line("20 9 * * *", idA, a) + "\n" + endA + beginB + line("0 8 * * *", idB, b) + "\n" +
           endB,
       {}},
      {"a save in one folder keeps the other's",
       beginA + line("20 9 * * *", idA, a) + "\n" + endA + beginB + line("0 8 * * *", idB, b) + "\n" + endB,
       a,
       {line("30 9 * * *", idA, a)},
       beginA + line("30 9 * * *", idA, a) + "\n" + endA + beginB + line("0 8 * * *", idB, b) + "\n" + endB,
       {}},
      {"the last task of a folder goes",
       "x\n" + beginB + line("0 8 * * *", idB, b) + "\n" + endB + "y\n",
       b,
       {},
       "x\ny\n",
       {}},
      {"an earlier build's block",
       "# top\n" + earlier + "# after\n",
       a,
       {line("0 0 * * 1", idA, a), line("0 0 1 * *", idA2, a)},
       "# top\n" + std::string(kCrontabBegin) + "\n" + line("*/10 * * * *", idB, b) + "\n" + kCrontabEnd + "\n" +
           beginA + line("0 0 * * 1", idA, a) + "\n" + line("0 0 1 * *", idA2, a) + "\n" + endA + "# after\n",
       {"the crontab held the lines of an earlier build"}},
      {"an earlier build's block left with no lines",
       std::string(kCrontabBegin) + "\n" + line("0 0 * * 0", idA, a) + "\n" + kCrontabEnd + "\n",
       a,
       {line("0 0 * * 1", idA, a)},
       beginA + line("0 0 * * 1", idA, a) + "\n" + endA,
       {"the crontab held the lines of an earlier build"}},
      {"an end line lost",
       beginA + line("20 9 * * *", idA, a) + "\n20 9 * * * mine\n",
       a,
       {line("30 9 * * *", idA, a)},
       beginA + line("30 9 * * *", idA, a) + "\n" + endA + "20 9 * * * mine\n",
       {"the end line of the crontab's block was lost"}},
  };
  for (const auto& c : cases) {
    // Found lists what was repaired; a merge with nothing to repair leaves it empty.
    const TCrontabMerge merge = MergeFolderCrontab(c.crontab, c.lines, c.folder);
    EXPECT_EQ(c.merged, merge.Text) << c.name;
    EXPECT_EQ(c.found, merge.Found) << c.name;
    // Merging the result again must give the same text and report nothing, so a repair never
    // repeats and never grows the crontab.
    EXPECT_EQ(merge.Text, MergeFolderCrontab(merge.Text, c.lines, c.folder).Text) << c.name << ": merged again";
    EXPECT_TRUE(MergeFolderCrontab(merge.Text, c.lines, c.folder).Found.empty()) << c.name;
  }
}

TEST_F(Activation, PathsThatCronCannotCarryAreRefused) {
  // A percent sign in the runner path must be refused, because cron treats % in a command as a
  // line break.
  env->RunnerPath = "/opt/100%/Kestrix-taskrun";
  TStoredTask task;
  task.Id = "0123456789abcdef";
  task.Name = "x";
  // CrontabLines is called on a task that is in no store; the trigger alone decides the line.
  task.Definition->CreateTrigger(TASK_TRIGGER_DAILY)->StartBoundary = "2024-03-01T09:00:00";
  EXPECT_THROW(CrontabLines(*env, task), ETaskServiceError);
  env->RunnerPath = "/opt/it's/Kestrix-taskrun";
  // A single quote is written as close quote, escaped quote, reopen quote, the usual shell way.
  EXPECT_EQ("0 9 * * * '/opt/it'\\''s/Kestrix-taskrun' '--task' '0123456789abcdef'", CrontabLines(*env, task)[0]);
}

// A process of a cron daemon's name is taken as the daemon that runs the
// crontab; once it has ended, the answer is what it was before it started.
TEST_F(Activation, ACronDaemonIsSeenByItsProcess) {
  TTaskSystem system;
  // A real cron daemon may already run on this machine, so the result is compared with the state
  // before the spawn.
  const bool before = system.CronDaemonRunning();
  // The program is /bin/sleep but its first command word is "cron", so the check must go by the
  // process's command words.
  char name[] = "cron", seconds[] = "30";
  char* argv[] = {name, seconds, nullptr};
  pid_t pid = -1;
  ASSERT_EQ(0, posix_spawn(&pid, "/bin/sleep", nullptr, nullptr, argv, environ));
  // The spawn returns while the new program is still being set up, before
  // /proc shows its command words: a busy machine shows them a little later.
  bool seen = false;
  // Polls up to 500 times at 10 ms, about five seconds in all, stopping once it is seen.
  for (int i = 0; i < 500 && !(seen = system.CronDaemonRunning()); ++i) ::usleep(10000);
  EXPECT_TRUE(seen);
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // The child is reaped before this check, so its process entry is gone.
  EXPECT_EQ(before, system.CronDaemonRunning());
}

TEST_F(Activation, TheRealCommandsCannotReachTheUsersScheduleInTests) {
  // The test process has no user service manager and no session bus.
  auto real = std::make_shared<TTaskEnvironment>(*env);
  // A copy of the fixture's environment with the real system, and a crontab path that does not
  // exist.
  real->System = std::make_shared<TTaskSystem>();
  real->Crontab = {dir + "/no-such-crontab"};
  EXPECT_FALSE(real->System->UserManagerAvailable());
  ITaskService service(real);
  service.Connect();
  try {
    // The registration must fail, and the message must name the systemctl command that failed.
    service.GetFolder("")->RegisterTaskDefinition("Stray", *Daily(), TASK_CREATE_OR_UPDATE, "", "",
                                                  TASK_LOGON_PASSWORD);
    FAIL() << "systemctl --user answered";
  } catch (const ETaskServiceError& e) {
    EXPECT_TRUE(ContainsStr(e.Message(), "systemctl --user daemon-reload")) << e.Message();
  }
  // The task stays stored even though its activation failed.
  EXPECT_TRUE(real->Store->Find("Stray")) << "the task itself is kept";
}

TEST_F(Activation, AnotherComputersTasksAreKeptButNeverFire) {
  ITaskService service(env);
  // Connecting to another computer: its tasks are stored apart and no command is run for them.
  service.Connect("fileserver");
  EXPECT_EQ("fileserver", service.TargetServer());
  auto folder = service.GetFolder("");
  auto task = folder->RegisterTaskDefinition("Remote", *Daily(), TASK_CREATE_OR_UPDATE, "", "", TASK_LOGON_PASSWORD);
  EXPECT_TRUE(fake->Calls.empty());
  // A remote task has no known state and cannot be run from here.
  EXPECT_EQ(TASK_STATE_UNKNOWN, task->State());
  EXPECT_THROW(task->Run(), ETaskServiceError);
  EXPECT_EQ(1u, folder->GetTasks(0).size());
  // The task is listed by the folder but not found in this computer's store.
  EXPECT_FALSE(env->Store->Find("Remote")) << "not among this computer's tasks";
  service.Connect("");
  // An empty name connects to the local host, whose name comes from the fake system.
  EXPECT_EQ("testhost", service.TargetServer());
  EXPECT_TRUE(service.GetFolder("")->GetTasks(0).empty());
  // Only the root folder exists, so asking for a subfolder throws.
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
  // Run on demand starts the runner with "--now", not the "--detach" of scheduled starts; Started
  // records each command's words.
  EXPECT_EQ((std::vector<std::string>{"/opt/kx tools/Kestrix-taskrun", "--task", task->Id(), "--now"}),
            fake->Started[0]);
  // Once demand start is forbidden, Run throws and starts nothing more.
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
  // Right after the saves every task names the current runner, so none is listed.
  EXPECT_TRUE(TasksWithOtherRunner(*env).empty());

  // The program now runs from the build folder, where its runner is.
  env->RunnerPath = KX_TASKRUN_EXE;
  // Tasks of both models are listed by name.
  EXPECT_EQ((std::vector<std::string>{"Cron", "Timer"}), TasksWithOtherRunner(*env));
  fake->Calls.clear();
  // RegisterWithCurrentRunner rewrites units, autostart entries and crontab lines, and returns a
  // notice naming the runner and the tasks.
  EXPECT_EQ("Registered again to start the task runner \"" + std::string(KX_TASKRUN_EXE) + "\": Cron, Timer.",
            RegisterWithCurrentRunner(*env));
  const std::string id = env->Store->Find("Timer")->Id;
  EXPECT_TRUE(ContainsStr(kxtest::ReadFile(Unit("Timer", ".service")),
                          "ExecStart=\"" + std::string(KX_TASKRUN_EXE) + "\" \"--task\" \"" + id + "\""));
  EXPECT_TRUE(ContainsStr(kxtest::ReadFile(dir + "/autostart/kestrix-task-" + id + ".desktop"),
                          "Exec=\"" + std::string(KX_TASKRUN_EXE) + "\""));
  // The block is rewritten in its old place, right after the user's line.
  EXPECT_TRUE(StartsStr("# mine\n" + std::string(kCrontabBegin) + "\n", fake->Crontab));
  EXPECT_TRUE(ContainsStr(fake->Crontab,
                          "'" + std::string(KX_TASKRUN_EXE) + "' '--task' '" + env->Store->Find("Cron")->Id + "'"))
      << fake->Crontab;
  EXPECT_FALSE(ContainsStr(fake->Crontab, "/opt/kx tools"));
  const auto commands = fake->CommandLines();
  EXPECT_NE(commands.end(), std::find(commands.begin(), commands.end(), "systemctl --user daemon-reload"));
  // A second call finds nothing to rewrite and returns an empty notice.
  EXPECT_EQ("", RegisterWithCurrentRunner(*env)) << "nothing more to do";

  // A runner that is not there is said to be missing.
  env->RunnerPath = dir + "/gone/Kestrix-taskrun";
  // The tasks are registered again with the missing runner, and the notice adds that it cannot be
  // run.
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

// Each case gives loginctl's exit code and output and the linger state expected from them.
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
    // The fake gives the same answer to every call made.
    fake.Answer = [&](const TFakeTaskSystem::TCall&) { return TCommandResult{c.code, c.output}; };
    EXPECT_EQ(c.state, UserLingerState(fake)) << c.output;
    // The "--" ends the options, so a user name is never read as one.
    EXPECT_EQ((std::vector<std::string>{"loginctl show-user --property=Linger --value -- ann"}), fake.CommandLines());
  }
  EXPECT_EQ("loginctl enable-linger ann", EnableLingerCommand("ann"));
}

}  // namespace

namespace {

// Two task folders (another XDG_DATA_HOME) beside each other: their units and
// crontab blocks stay side by side, and whatever an earlier build left (its
// crontab block, its timers), a task file mended after it was refused and a
// block that lost its end line are put right when they are looked at.
TEST(ActivationFolders, EachFoldersScheduleIsPutRightAndNoneTakesAnothers) {
  // One fake system shared by both environments, so they share one crontab and one command log.
  const std::string dir = kxtest::NewTempDir();
  auto fake = std::make_shared<TFakeTaskSystem>();
  fake->Clock = EncodeDateTime(2027, 1, 4, 12, 0, 0, 0);
  fake->HasCrontab = true;
  fake->Crontab = "# mine\n";
  // Each environment has its own task store under its data folder, but both write to the same unit
  // and autostart folders.
  auto envOf = [&](const std::string& data) {
    auto env = std::make_shared<TTaskEnvironment>();
    env->Store = std::make_shared<TFileTaskStore>(dir + "/" + data + "/Kestrix/tasks");
    env->System = fake;
    env->UnitFolder = dir + "/systemd/user";
    env->AutostartFolder = dir + "/autostart";
    env->RunnerPath = "/opt/kx/Kestrix-taskrun";
    return env;
  };
  auto a = envOf("data"), b = envOf("other data");
  // Saves a task straight into the store, then syncs activation; model 1 tasks end up in the
  // crontab and model 2 tasks in timers, as the checks below show. Returns the Id that Save
  // assigned.
  auto save = [](TTaskEnvironment& env, const std::string& name, int model, int type, const std::string& start) {
    TStoredTask task;
    task.Name = name;
    task.Model = model;
    task.Created = EncodeDate(2027, 1, 1);
    task.Definition->CreateAction(TASK_ACTION_EXEC)->Path = "/bin/true";
    auto t = task.Definition->CreateTrigger(type);
    t->StartBoundary = start;
    if (type == TASK_TRIGGER_WEEKLY) t->DaysOfWeek = 1;  // Sunday
    env.Store->Save(task);
    SyncActivation(env);
    return task.Id;
  };
  // The weekly task starts at 23:59:30, within the last minute of its day.
  const std::string weekly = save(*a, "weekly", 1, TASK_TRIGGER_WEEKLY, "2027-01-03T23:59:30");
  const std::string timer = save(*a, "timer", 2, TASK_TRIGGER_DAILY, "2027-01-01T08:46:00");
  const std::string other = save(*b, "other", 1, TASK_TRIGGER_DAILY, "2027-01-01T09:20:00");
  const std::string otherTimer = save(*b, "other timer", 2, TASK_TRIGGER_DAILY, "2027-01-01T10:00:00");
  // Builds the block expected for one folder from its begin line, the task's crontab lines and its
  // end line.
  auto block = [&](TTaskEnvironment& env, const std::string& id) {
    std::string text = CrontabBeginLine(env.Store->Folder()) + "\n";
    for (const auto& line : CrontabLines(env, *env.Store->FindById(id))) text += line + "\n";
    return text + CrontabEndLine(env.Store->Folder()) + "\n";
  };
  const std::string blockA = block(*a, weekly), blockB = block(*b, other);
  // The blocks follow in save order, the first folder's before the second's.
  EXPECT_EQ("# mine\n" + blockA + blockB, fake->Crontab) << "the second folder's save keeps the first one's";
  const std::string units = dir + "/systemd/user/kestrix-task-";
  for (const auto& id : {timer, otherTimer}) EXPECT_TRUE(kxtest::FileExists(units + id + ".timer")) << id;
  // Right after syncing, neither folder finds any drift.
  EXPECT_TRUE(ScheduleDrift(*a).Ids.empty());
  EXPECT_TRUE(ScheduleDrift(*b).Ids.empty());

  // The earlier build's lines (a start in the day's last minute ticked at
  // the midnight before it) and its timer without the ticks of the clock changes.
  const std::string earlierLine = "0 0 * * 0 '/opt/kx/Kestrix-taskrun' '--task' '" + weekly + "' '--store' '" +
                                  a->Store->Folder() + "'";
  // The earlier build's unmarked block takes the place of a's block, and b's block is left as it
  // was.
  fake->Crontab = "# mine\n" + std::string(kCrontabBegin) + "\n" + earlierLine + "\n" + kCrontabEnd + "\n" + blockB;
  const std::string timerText = kxtest::ReadFile(units + timer + ".timer");
  // Dropping the AccuracySec line makes the timer differ from what would be written now.
  kxtest::WriteFile(units + timer + ".timer", ReplaceAll(timerText, "AccuracySec=1s\n", ""));
  const TScheduleDrift drift = ScheduleDrift(*a);
  // Drift lists the task names and, in Found, what it found.
  EXPECT_EQ((std::vector<std::string>{"timer", "weekly"}), drift.Tasks);
  EXPECT_EQ((std::vector<std::string>{"the crontab held the lines of an earlier build"}), drift.Found);
  EXPECT_TRUE(ScheduleDrift(*b).Ids.empty()) << "the other folder's block is as made";
  fake->Started.clear();
  // The notice gives the finding in parentheses and the tasks put right.
  EXPECT_EQ(
      "The timers and crontab lines were not the ones made for the tasks now (the crontab held the lines of an "
      "earlier build); they were put right for: timer, weekly.",
      PutScheduleRight(*a));
  // a's marked block replaces the unmarked one at its place, ahead of b's block.
  EXPECT_EQ("# mine\n" + blockA + blockB, fake->Crontab);
  EXPECT_EQ(timerText, kxtest::ReadFile(units + timer + ".timer"));
  EXPECT_TRUE(kxtest::FileExists(units + otherTimer + ".timer"));
  // Each task put right is handed to its runner, which runs or records an
  // occurrence missed meanwhile as the task's start-when-available says.
  std::set<std::string> started;
  // Each start is a scheduled start, with the task Id as the third word.
  for (const auto& words : fake->Started) {
    EXPECT_EQ("--detach", words.back());
    started.insert(words.at(2));
  }
  EXPECT_EQ((std::set<std::string>{timer, weekly}), started);
  EXPECT_EQ("", PutScheduleRight(*a)) << "nothing more to do";
  // A crontab that does not keep what is written starts no runner: each would
  // find it otherwise again and start the others.
  fake->Crontab = "# mine\n" + blockB;
  fake->Started.clear();
  // Writing the crontab from standard input reports success, and any other call gets a default
  // result, so what was written is not read back.
  fake->Answer = [](const TFakeTaskSystem::TCall& call) {
    return call.Argv.back() == "-" ? TCommandResult{0, ""} : TCommandResult{};
  };
  // Only weekly is repaired this time, since its timer no longer drifts; because the write did not
  // show, no runner is started.
  EXPECT_TRUE(ContainsStr(PutScheduleRight(*a), "put right for: weekly."));
  EXPECT_TRUE(fake->Started.empty());
  fake->Answer = nullptr;
  PutScheduleRight(*a);
  // With a real write, a's block is added after b's, since a has no block left to replace.
  EXPECT_EQ("# mine\n" + blockB + blockA, fake->Crontab);

  // A task file refused (others may write it) loses its line; mended, it gets it back.
  const std::string file = a->Store->Folder() + "/" + weekly + ".task";
  // A task file that others may write is refused, so its task loses its crontab line.
  ASSERT_EQ(0, ::chmod(file.c_str(), 0666));
  EXPECT_TRUE(ContainsStr(PutScheduleRight(*a), "put right for: the refused task file " + weekly + ".task."));
  // a's only crontab task is refused, so its whole block goes.
  EXPECT_EQ("# mine\n" + blockB, fake->Crontab);
  ASSERT_EQ(0, ::chmod(file.c_str(), 0600));
  // Mended, the task gets its line back, and a's block returns at the end.
  EXPECT_TRUE(ContainsStr(PutScheduleRight(*a), "put right for: weekly."));
  EXPECT_EQ("# mine\n" + blockB + blockA, fake->Crontab);

  // A block that lost its end line, and a removed task's timer left behind.
  fake->Crontab = "# mine\n" + ReplaceAll(blockA, CrontabEndLine(a->Store->Folder()) + "\n", "") + "20 9 * * * me\n";
  // Removing the task from the store leaves its timer unit behind for the repair to find.
  a->Store->Remove(timer);
  EXPECT_EQ(
      "The timers and crontab lines were not the ones made for the tasks now (the end line of the crontab's block "
      "was lost); they were put right for: a task no longer kept (" +
          timer + ").",
      PutScheduleRight(*a));
  // The end line returns right after the runner lines, ahead of the user's line.
  EXPECT_EQ("# mine\n" + blockA + "20 9 * * * me\n", fake->Crontab);
  EXPECT_FALSE(kxtest::FileExists(units + timer + ".timer"));
  // The other folder's timer is left alone when a's leftovers are removed.
  EXPECT_TRUE(kxtest::FileExists(units + otherTimer + ".timer"));
}

}  // namespace
