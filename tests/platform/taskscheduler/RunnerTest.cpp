// The runner: when a task is due, its guards, its actions and their failures
// (in this process), and the real Kestrix-taskrun under faketime: missed runs,
// every N days, the last week of a month, instance policies and the time limit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <paths.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmpx.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <random>

#include "platform/rtl/StopSignals.h"
#include "platform/rtl/StrUtils.h"
#include "platform/taskscheduler/TaskActivation.h"
#include "platform/taskscheduler/TaskOccurrences.h"
#include "platform/taskscheduler/TaskRunner.h"
#include "platform/taskscheduler/TaskService.h"
#include "tests/support/FakeClock.h"
#include "tests/support/TestEnv.h"

namespace {

std::string Quote(const std::string& s) { return "'" + ReplaceAll(s, "'", "'\\''") + "'"; }

// The moment a boundary text names ("...Z" for the faked runs, which run in UTC).
TMoment At(const std::string& text) { return *BoundaryMoment(text); }

class Runner : public ::testing::Test {
protected:
  void SetUp() override {
    dir = kxtest::NewTempDir();
    env = std::make_shared<TTaskEnvironment>();
    env->Store = std::make_shared<TFileTaskStore>(dir + "/tasks");
    fake = std::make_shared<TFakeTaskSystem>();
    fake->Clock = EncodeDateTime(2024, 3, 5, 9, 0, 30, 0);
    env->System = fake;
    env->Activation = false;
  }
  // A task that appends a line to out.txt (the date and time as the action sees them).
  TStoredTask& Task(const std::function<void(ITaskDefinition&)>& set = {}, const std::string& arguments = "") {
    task = TStoredTask();
    task.Name = "Job";
    task.Created = EncodeDate(2024, 1, 1);
    auto& d = *task.Definition;
    d.Principal.LogonType = TASK_LOGON_PASSWORD;
    auto a = d.CreateAction(TASK_ACTION_EXEC);
    a->Path = "/bin/sh";
    a->Arguments = arguments.empty() ? "-c \"date '+%F %T' >> out.txt\"" : arguments;
    a->WorkingDirectory = dir;
    auto t = d.CreateTrigger(TASK_TRIGGER_DAILY);
    t->StartBoundary = "2024-03-01T09:00:00";
    if (set) set(d);
    env->Store->Save(task);
    env->Store->UpdateState(task.Id, [](TTaskRunState& s) { s = TTaskRunState(); });
    return task;
  }
  int RunHere(TRunnerOptions options = {}, TRunnerProbes probes = {}) {
    options.TaskId = task.Id;
    TTaskRunner runner(*env, probes);
    runner.Log = [&](const std::string& line) { log.push_back(line); };
    return runner.Run(options);
  }
  // The real runner at a faked time (as "date -d" reads it in the zone);
  // extra shell words after its arguments.
  int RunAt(const std::string& when, const std::string& extra = "", std::string* output = nullptr) {
    if (!clock) clock.emplace();
    const std::int64_t moment = kxtest::FakeClock::DateMoment(when, zone);
    const std::string command = "cd " + Quote(dir) + " && " + runnerEnv + "TZ=" + zone + " " + clock->At(moment) + " " +
                                Quote(KX_TASKRUN_EXE) + " --task " + task.Id + " --store " + Quote(dir + "/tasks") +
                                " " + extra;
    return kxtest::RunCommand(command, output);
  }
  std::vector<std::string> Out() {
    auto lines = Split(kxtest::ReadFile(dir + "/out.txt"), "\n");
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
  }
  // The lines without their seconds (the faked clock goes on running).
  std::vector<std::string> Minutes() {
    auto lines = Out();
    for (auto& line : lines) line = line.substr(0, 16);
    return lines;
  }
  TTaskRunState State() { return env->Store->ReadState(task.Id); }
  // Sets a key of a section in the task file's text, as an editor would.
  static std::function<void(const std::string&)> SetKey(const std::string& section, const std::string& key,
                                                        const std::string& value) {
    return [=](const std::string& file) {
      std::string text = kxtest::ReadFile(file);
      const size_t at = text.find("[" + section + "]");
      const size_t line = text.find("\n" + key + "=", at);
      ASSERT_NE(std::string::npos, line) << key;
      const size_t end = text.find('\n', line + 1);
      text.replace(line + 1, end - line - 1, key + "=" + value);
      kxtest::WriteFile(file, text);
    };
  }
  // Puts lines after the header of a section.
  static std::function<void(const std::string&)> AddLines(const std::string& section, const std::string& lines) {
    return [=](const std::string& file) {
      std::string text = kxtest::ReadFile(file);
      const size_t at = text.find("[" + section + "]\r\n");
      ASSERT_NE(std::string::npos, at) << section;
      text.insert(at + section.size() + 4, lines);
      kxtest::WriteFile(file, text);
    };
  }
  std::string TaskFile() const { return dir + "/tasks/" + task.Id + ".task"; }
  // Makes the test's folder a home of another user (uid) that the user can
  // reach, with the task (Task()) in its task folder, all the user's own, and
  // asUser the words that run a command as the user; false where acting as
  // another user is not possible (not root, no setpriv).
  bool UserHome(unsigned uid) {
    asUser = "setpriv --reuid=" + std::to_string(uid) + " --regid=" + std::to_string(uid) + " --clear-groups ";
    if (::geteuid() != 0 || kxtest::RunCommand(asUser + "test -x " + Quote(KX_TASKRUN_EXE)) != 0) return false;
    // A test's folder is root's alone.
    std::string home = "/tmp/kestrix-home-XXXXXX";
    if (!::mkdtemp(home.data())) return false;
    ::chmod(home.c_str(), 0755);
    dir = home;
    env->Store = std::make_shared<TFileTaskStore>(home + "/tasks");
    Task();
    return kxtest::RunCommand("chown -R " + std::to_string(uid) + ":" + std::to_string(uid) + " " + Quote(home)) == 0;
  }
  std::string asUser;
  bool WaitFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 100; ++i) {
      if (condition()) return true;
      Sleep(50);
    }
    return false;
  }

  // Tasks get crontab lines in a private busybox spool, which RunAt's runner
  // puts right too.
  void UseCrontabSpool() {
    const std::string spool = dir + "/spool";
    ASSERT_EQ(0, kxtest::RunCommand("mkdir -p " + Quote(spool)));
    env->Activation = true;
    env->RunnerPath = KX_TASKRUN_EXE;
    env->System = std::make_shared<TTaskSystem>();
    env->Crontab = {"busybox", "crontab", "-c", spool};
    runnerEnv = "KESTRIX_CRONTAB=" + Quote(Join(env->Crontab, " ")) + " ";
  }
  std::string Crontab() {
    std::string text;
    kxtest::RunCommand(Join(env->Crontab, " ") + " -l", &text);
    return text;
  }

  std::string dir;
  std::string zone = "UTC";                // the time zone of RunAt
  std::string runnerEnv;                   // environment words of RunAt's runner ("NAME=value ")
  std::optional<kxtest::FakeClock> clock;  // of RunAt
  std::shared_ptr<TTaskEnvironment> env;
  std::shared_ptr<TFakeTaskSystem> fake;
  TStoredTask task;
  std::vector<std::string> log;
};

TEST(RunnerArguments, SplitLikeAShellWithoutExpanding) {
  const struct {
    const char* text;
    std::vector<std::string> words;
  } cases[] = {
      {"", {}},
      {"  a  b\tc ", {"a", "b", "c"}},
      {"\"a b\" 'c d' e\"f g\"h", {"a b", "c d", "ef gh"}},
      {"\"say \\\"hi\\\" \\\\ \\n\"", {"say \"hi\" \\ \\n"}},
      {"$HOME `id` *.txt ;rm", {"$HOME", "`id`", "*.txt", ";rm"}},
      {"''", {""}},
      {"session=\"/home/me/my sessions/a.uld\" logfile=run.log",
       {"session=/home/me/my sessions/a.uld", "logfile=run.log"}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.words, SplitArguments(c.text)) << c.text;
}

TEST_F(Runner, GuardsHoldScheduledStartsBack) {
  const struct {
    const char* name;
    std::function<void(ITaskDefinition&)> set;
    TRunnerProbes probes;
    const char* reason;
  } cases[] = {
      {"battery", [](ITaskDefinition&) {}, {[] { return true; }, {}, {}, {}}, "battery power"},
      {"network",
       [](ITaskDefinition& d) { d.Settings.RunOnlyIfNetworkAvailable = true; },
       {{}, [] { return false; }, {}, {}},
       "no network"},
      {"idle", [](ITaskDefinition& d) { d.Settings.RunOnlyIfIdle = true; }, {}, "idle"},
      {"logged on",
       [](ITaskDefinition& d) { d.Principal.LogonType = TASK_LOGON_INTERACTIVE_TOKEN; },
       {{}, {}, [] { return false; }, {}},
       "not logged on"},
  };
  for (const auto& c : cases) {
    Task(c.set);
    log.clear();
    EXPECT_EQ(0, RunHere({}, c.probes)) << c.name;
    EXPECT_FALSE(kxtest::FileExists(dir + "/out.txt")) << c.name;
    ASSERT_FALSE(log.empty()) << c.name;
    EXPECT_TRUE(ContainsStr(log.back(), c.reason)) << log.back();
    EXPECT_EQ(At("2024-03-05T09:00:00"), State().LastOccurrence) << "handled, not run later";
    // The list shows why it did not start.
    EXPECT_EQ(TASK_RESULT_NOT_STARTED, State().LastResult);
    EXPECT_TRUE(StartsStr("Did not start: ", State().LastResultText) &&
                EndsStr(" (run of 2024-03-05 09:00:00).", State().LastResultText) &&
                ContainsStr(State().LastResultText, c.reason))
        << State().LastResultText;
    EXPECT_FALSE(State().HasRun);
    TRunnerOptions now;
    now.Now = true;
    EXPECT_EQ(0, RunHere(now, c.probes)) << "a run on demand has no guards";
    EXPECT_EQ(1u, Out().size());
    EXPECT_EQ(0, State().LastResult);
    EXPECT_EQ("Succeeded (run on demand).", State().LastResultText);
    EXPECT_EQ(2, State().Results);
    ::unlink((dir + "/out.txt").c_str());
  }
  Task([](ITaskDefinition& d) { d.Settings.Enabled = false; });
  EXPECT_EQ(2, RunHere());
  Task([](ITaskDefinition& d) { d.Settings.AllowDemandStart = false; });
  TRunnerOptions now;
  now.Now = true;
  EXPECT_EQ(2, RunHere(now));
  task.Id = "0000000000000000";
  EXPECT_EQ(2, RunHere());
}

TEST_F(Runner, DueOnlyOnceAndOnlyFromCreation) {
  Task();
  EXPECT_EQ(0, RunHere());
  EXPECT_EQ(1u, Out().size());
  EXPECT_EQ(0, RunHere()) << "the same occurrence runs once";
  EXPECT_EQ(1u, Out().size());
  task.Created = EncodeDateTime(2024, 3, 5, 9, 0, 10, 0);
  env->Store->Save(task);
  fake->Clock = EncodeDateTime(2024, 3, 6, 9, 0, 5, 0);
  env->Store->UpdateState(task.Id, [](TTaskRunState& s) { s = TTaskRunState(); });
  EXPECT_EQ(0, RunHere());
  EXPECT_EQ(2u, Out().size());
  fake->Clock = EncodeDateTime(2024, 3, 5, 9, 0, 30, 0);
  env->Store->UpdateState(task.Id, [](TTaskRunState& s) { s = TTaskRunState(); });
  EXPECT_EQ(0, RunHere()) << "created after the 09:00 occurrence";
  EXPECT_EQ(2u, Out().size());
}

TEST_F(Runner, EventsAndBoots) {
  Task([](ITaskDefinition& d) {
    d.Triggers.clear();
    d.CreateTrigger(TASK_TRIGGER_LOGON)->UserId = "someone-else";
    d.CreateTrigger(TASK_TRIGGER_BOOT);
  });
  TRunnerOptions logon;
  logon.Event = "logon";
  EXPECT_EQ(0, RunHere(logon));
  EXPECT_FALSE(kxtest::FileExists(dir + "/out.txt")) << "another user's logon";
  TRunnerOptions boot;
  boot.Event = "boot";
  TRunnerProbes probes;
  probes.BootId = [] { return std::string("boot-1"); };
  EXPECT_EQ(0, RunHere(boot, probes));
  EXPECT_EQ(0, RunHere(boot, probes));
  EXPECT_EQ(1u, Out().size()) << "once per boot";
  probes.BootId = [] { return std::string("boot-2"); };
  EXPECT_EQ(0, RunHere(boot, probes));
  EXPECT_EQ(2u, Out().size());
}

TEST_F(Runner, FailuresAreRecordedAndRetried) {
  Task([&](ITaskDefinition& d) {
    d.CreateAction(TASK_ACTION_SEND_EMAIL)->To = "a@example.org";
    d.CreateAction(TASK_ACTION_EXEC)->Path = dir + "/missing-program";
  });
  TRunnerOptions now;
  now.Now = true;
  EXPECT_EQ(1, RunHere(now));
  EXPECT_EQ(1u, Out().size()) << "the first action ran";
  EXPECT_EQ(1, State().LastResult);
  EXPECT_EQ("Failed: E-mail actions are not available on this system (run on demand).", State().LastResultText);
  EXPECT_TRUE(ContainsStr(Join(log, "\n"), "E-mail actions are not available on this system."));
  EXPECT_TRUE(ContainsStr(Join(log, "\n"), "Cannot start \"" + dir + "/missing-program\""));

  ::unlink((dir + "/out.txt").c_str());
  Task(
      [](ITaskDefinition& d) {
        d.Settings.RestartInterval = "PT1S";
        d.Settings.RestartCount = 2;
      },
      "-c \"echo try >> out.txt; echo; echo 'Table \\\"orders\\\" does not exist' >&2; echo >&2; exit 3\"");
  log.clear();
  EXPECT_EQ(1, RunHere(now));
  EXPECT_EQ(3u, Out().size()) << "the run and two restarts";
  EXPECT_EQ(3, State().LastResult);
  // The program's last line of output says why.
  EXPECT_EQ("Failed: \"/bin/sh\" ended with exit code 3: Table \"orders\" does not exist (run on demand).",
            State().LastResultText);
  EXPECT_FALSE(State().Terminated);
  EXPECT_TRUE(State().Running.empty());
  // Its stderr is in the log as well.
  EXPECT_TRUE(ContainsStr(kxtest::ReadFile(dir + "/tasks/" + task.Id + ".log"), "Table \"orders\" does not exist"));

  // The last line is the program's own stderr, never a line of the runner or
  // of its stdout; a program that wrote none on stderr is said to.
  const struct {
    const char* arguments;
    const char* text;
  } quiet[] = {
      {"-c \"exit 4\"", "Failed: \"/bin/sh\" ended with exit code 4 and wrote nothing on stderr (run on demand)."},
      {"-c \"echo 'all fine' ; exit 4\"",
       "Failed: \"/bin/sh\" ended with exit code 4 and wrote nothing on stderr (run on demand)."},
      {"-c \"echo 'disk full' >&2; echo 'rows written: 0'; sleep 0.2; exit 5\"",
       "Failed: \"/bin/sh\" ended with exit code 5: disk full (run on demand)."},
  };
  for (const auto& c : quiet) {
    Task({}, c.arguments);
    EXPECT_EQ(1, RunHere(now)) << c.arguments;
    EXPECT_EQ(c.text, State().LastResultText) << c.arguments;
  }
}

// As cron does with a crontab: a task file of another user, or one its group
// or others may write, never runs, however often the runner is started, nor
// does a task file in a task folder of that kind (where a neighbour could
// swap it); the task list says why. The store makes its folder 0700.
TEST_F(Runner, ForeignOrWritableTaskFilesNeverRun) {
  constexpr unsigned kNeighbour = 47312;
  const struct {
    const char* name;
    bool folder;  // the task folder, else the task file
    unsigned mode;
    bool foreign;
    const char* reason;
  } cases[] = {
      {"foreign and world-writable", false, 0666, true,
       "belongs to another user (uid 47312), not to the user running it (uid 0) and may be written by its group and "
       "others (mode 0666)"},
      {"foreign", false, 0600, true, "belongs to another user (uid 47312)"},
      {"world-writable", false, 0602, false, "may be written by others (mode 0602)"},
      {"group-writable", false, 0620, false, "may be written by its group (mode 0620)"},
      {"world-writable folder", true, 0777, false, "may be written by its group and others (mode 0777)"},
      {"shared folder", true, 01777, false, "may be written by its group and others (mode 1777)"},
      {"group-writable folder", true, 0770, false, "may be written by its group (mode 0770)"},
      {"foreign folder", true, 0700, true, "belongs to another user (uid 47312)"},
  };
  for (const auto& c : cases) {
    if (c.foreign && ::geteuid() != 0) {
      std::printf("skipped \"%s\": giving a file to another user needs root\n", c.name);
      continue;
    }
    ::unlink((dir + "/out.txt").c_str());
    Task();
    const std::string folder = dir + "/tasks";
    struct stat st {};
    ASSERT_EQ(0, ::stat(folder.c_str(), &st));
    EXPECT_EQ(0700u, st.st_mode & 07777);
    const std::string file = folder + "/" + task.Id + ".task";
    const std::string before = kxtest::ReadFile(file);
    const std::string log = folder + "/" + task.Id + ".log";
    const std::string logBefore = kxtest::FileExists(log) ? kxtest::ReadFile(log) : "";
    const auto entriesBefore = kxtest::FolderEntries(folder);
    const std::string changed = c.folder ? folder : file;
    ASSERT_EQ(0, ::chmod(changed.c_str(), c.mode));
    if (c.foreign) {
      ASSERT_EQ(0, ::chown(changed.c_str(), kNeighbour, kNeighbour));
    }
    std::string output;
    const std::string runner = Quote(KX_TASKRUN_EXE) + " --task " + task.Id + " --store " + Quote(dir + "/tasks") +
                               " --now";
    // Thirty starts, on demand and as ticks of a due occurrence.
    EXPECT_EQ(0, kxtest::RunCommand("cd " + Quote(dir) + " && for i in $(seq 15); do " + runner +
                                        " && exit 1; [ $? = 2 ] || exit 1; " + runner.substr(0, runner.size() - 6) +
                                        " && exit 1; [ $? = 2 ] || exit 1; done; exit 0",
                                    &output))
        << c.name << "\n"
        << output;
    EXPECT_FALSE(kxtest::FileExists(dir + "/out.txt")) << c.name;
    const TTaskRunState state = State();
    EXPECT_FALSE(state.HasRun) << c.name;
    if (c.folder && c.foreign) {
      // Another user's folder gets nothing written into it: the reason goes to stderr.
      EXPECT_EQ(0, state.Results) << c.name;
      EXPECT_EQ(2, kxtest::RunCommand(runner, &output));
      EXPECT_TRUE(ContainsStr(output, "the task folder \"" + folder + "\" " + c.reason)) << output;
      EXPECT_EQ(logBefore, kxtest::FileExists(log) ? kxtest::ReadFile(log) : "") << c.name;
      EXPECT_EQ(entriesBefore, kxtest::FolderEntries(folder)) << c.name;
      ::chown(folder.c_str(), ::geteuid(), ::getegid());
      continue;
    }
    EXPECT_EQ(TASK_RESULT_NOT_STARTED, state.LastResult) << c.name;
    EXPECT_EQ(30, state.Results) << c.name;
    const std::string what = c.folder ? "the task folder \"" + folder + "\" " : "the task file \"" + file + "\" ";
    EXPECT_TRUE(StartsStr("Did not start: " + what, state.LastResultText) &&
                ContainsStr(state.LastResultText, c.reason) && EndsStr(" (scheduled run).", state.LastResultText))
        << c.name << ": " << state.LastResultText;
    EXPECT_TRUE(ContainsStr(kxtest::ReadFile(dir + "/tasks/" + task.Id + ".log"), c.reason)) << c.name;
    EXPECT_EQ(before, kxtest::ReadFile(file)) << c.name;
    // The next case starts from the store's own folder.
    ::chown(folder.c_str(), ::geteuid(), ::getegid());
    ::chmod(folder.c_str(), 0700);
  }
  // The user's own file, mode 0600 as the store writes it, runs.
  Task();
  TRunnerOptions now;
  now.Now = true;
  EXPECT_EQ(0, RunHere(now));
  EXPECT_EQ(1u, Out().size());
}

// Each option of the runner is given once: one given twice (two task ids,
// two stores) would leave a value unused, so the start is refused with 2 and
// the usage, and the task does not run.
TEST_F(Runner, AnOptionGivenTwiceIsRefusedAndNothingRuns) {
  Task();
  const std::string runner = "cd " + Quote(dir) + " && " + Quote(KX_TASKRUN_EXE) + " ";
  const std::string store = " --store " + Quote(dir + "/tasks");
  const struct {
    std::string arguments, message;
  } cases[] = {
      {"--task " + task.Id + " --task " + task.Id + store + " --now", "--task is given more than once."},
      {"--task " + task.Id + store + " --store " + Quote(dir + "/other") + " --now",
       "--store is given more than once."},
      {"--task " + task.Id + store + " --event boot --event logon", "--event is given more than once."},
  };
  for (const auto& c : cases) {
    std::string output;
    EXPECT_EQ(2, kxtest::RunCommand(runner + c.arguments, &output)) << c.arguments << "\n" << output;
    EXPECT_TRUE(StartsStr("Kestrix-taskrun: " + c.message + "\nUsage: Kestrix-taskrun --task <id>", output)) << output;
  }
  EXPECT_FALSE(kxtest::FileExists(dir + "/out.txt"));
  EXPECT_EQ(0, State().Results);
  // Given once, the same task runs.
  std::string output;
  EXPECT_EQ(0, kxtest::RunCommand(runner + "--task " + task.Id + store + " --now", &output)) << output;
  EXPECT_EQ(1u, Out().size());
}

// --detach leaves the caller only once the task is found, can be read and
// may start this way: a start refused before ends with 2 and the reason on
// stderr, as it does without --detach (the task's log and the task list say
// it too), and the task does not run. --help answers the usage with 0.
TEST_F(Runner, ADetachedStartIsCheckedBeforeItLeavesTheCaller) {
  const std::string runner = "cd " + Quote(dir) + " && " + Quote(KX_TASKRUN_EXE) + " ";
  const std::string store = " --store " + Quote(dir + "/tasks");
  const std::function<void(ITaskDefinition&)> asIs;
  const struct {
    std::string name;
    std::function<void(ITaskDefinition&)> set;
    std::string arguments;  // after the runner; "<id>" is the task's id
    unsigned fileMode;      // of the task file, 0: as the store writes it
    int code;
    std::string message;  // how the output begins; "<file>" is the task file
  } cases[] = {
      {"help", asIs, "--help", 0, 0, "Usage: Kestrix-taskrun --task <id> [--now | --event logon|boot]"},
      {"no such task", asIs, "--detach --task 0123456789abcdef" + store, 0, 2,
       "Kestrix-taskrun: there is no task \"0123456789abcdef\" in the task folder \"" + dir + "/tasks\".\n"},
      {"no such task on demand", asIs, "--now --detach --task 0123456789abcdef" + store, 0, 2,
       "Kestrix-taskrun: there is no task \"0123456789abcdef\" in the task folder \"" + dir + "/tasks\".\n"},
      {"task file others may write", asIs, "--detach --task <id> --now" + store, 0602, 2,
       "Kestrix-taskrun: The task does not start: the task file \"<file>\" may be written by others (mode 0602).\n"},
      {"disabled", [](ITaskDefinition& d) { d.Settings.Enabled = false; }, "--detach --task <id>" + store, 0, 2,
       "Kestrix-taskrun: The task \"Job\" is disabled; it does not run.\n"},
      {"no run on demand", [](ITaskDefinition& d) { d.Settings.AllowDemandStart = false; },
       "--task <id> --now --detach" + store, 0, 2,
       "Kestrix-taskrun: The task \"Job\" does not allow to be run on demand.\n"},
      {"unknown argument", asIs, "--task <id> --detached" + store, 0, 2,
       "Kestrix-taskrun: unknown argument \"--detached\".\nUsage: Kestrix-taskrun"},
  };
  for (const auto& c : cases) {
    Task(c.set);
    const std::string file = dir + "/tasks/" + task.Id + ".task";
    if (c.fileMode != 0) {
      ASSERT_EQ(0, ::chmod(file.c_str(), c.fileMode));
    }
    std::string output;
    EXPECT_EQ(c.code, kxtest::RunCommand(runner + ReplaceAll(c.arguments, "<id>", task.Id), &output)) << c.name << "\n"
                                                                                                      << output;
    EXPECT_TRUE(StartsStr(ReplaceAll(c.message, "<file>", file), output)) << c.name << "\n" << output;
    EXPECT_FALSE(kxtest::FileExists(dir + "/out.txt")) << c.name;
    EXPECT_FALSE(State().HasRun) << c.name;
    ::chmod(file.c_str(), 0600);
  }
  // The task that may start goes on in the background: the caller is told 0
  // at once, and the run follows.
  Task();
  std::string output;
  EXPECT_EQ(0, kxtest::RunCommand(runner + "--task " + task.Id + " --now --detach" + store, &output)) << output;
  EXPECT_EQ("", output);
  EXPECT_TRUE(WaitFor([&] { return State().HasRun && State().LastRunEnd != 0; }));
  EXPECT_EQ(1u, Out().size());
}

// Started as nohup starts it (SIGHUP ignored), the runner takes SIGHUP for
// nothing, and the task's program starts with SIGHUP ignored as well and no
// signal blocked; a runner started without it ignored leaves it to the
// program's default.
TEST_F(Runner, ASignalIgnoredAtTheStartStaysIgnoredForTheTasksProgram) {
  Task({}, "-c \"grep -E '^Sig(Ign|Blk)' /proc/self/status > sig.txt; sleep 1; echo done >> out.txt\"");
  const std::string runner = Quote(KX_TASKRUN_EXE) + " --task " + task.Id + " --store " + Quote(dir + "/tasks") +
                             " --now";
  // The masks of the program's signals, by name ("SigIgn", "SigBlk").
  auto masks = [&] {
    std::map<std::string, unsigned long long> found;
    for (const auto& line : Split(kxtest::ReadFile(dir + "/sig.txt"), "\n"))
      if (line.find(':') != std::string::npos)
        found[line.substr(0, line.find(':'))] = std::stoull(Trim(line.substr(line.find(':') + 1)), nullptr, 16);
    return found;
  };
  const unsigned long long hup = 1ULL << (SIGHUP - 1);
  std::string output;
  EXPECT_EQ(0, kxtest::RunCommand("cd " + Quote(dir) + " && trap '' HUP && { " + runner +
                                      " & pid=$!; sleep 0.3; kill -HUP $pid; wait $pid; }",
                                  &output))
      << output;
  EXPECT_EQ(std::vector<std::string>{"done"}, Out()) << "the runner took SIGHUP";
  auto found = masks();
  EXPECT_EQ(hup, found["SigIgn"] & hup) << kxtest::ReadFile(dir + "/sig.txt");
  EXPECT_EQ(0u, found["SigBlk"]) << kxtest::ReadFile(dir + "/sig.txt");
  if (!IgnoredAtStart(SIGHUP)) {
    ::unlink((dir + "/sig.txt").c_str());
    EXPECT_EQ(0, kxtest::RunCommand("cd " + Quote(dir) + " && " + runner, &output)) << output;
    found = masks();
    EXPECT_EQ(0u, found["SigIgn"] & hup) << kxtest::ReadFile(dir + "/sig.txt");
    EXPECT_EQ(0u, found["SigBlk"]) << kxtest::ReadFile(dir + "/sig.txt");
  }
}

// The task's log is never opened through a link nor created through one: a
// link planted in its place (to a file only root may read, or to nothing) or
// a FIFO is refused, the file it names stays as it was, and the task list
// says why.
TEST_F(Runner, ALinkOrFifoAsTheTaskLogIsRefused) {
  const std::string secret = dir + "/secret.txt";
  kxtest::WriteFile(secret, "only root\n");
  ::chmod(secret.c_str(), 0600);
  const std::string nowhere = dir + "/created-through-the-link.log";
  const struct {
    const char* name;
    std::function<void(const std::string&)> plant;
    const char* kind;
  } cases[] = {
      {"link to a private file", [&](const std::string& log) { ASSERT_EQ(0, ::symlink(secret.c_str(), log.c_str())); },
       "a symbolic link"},
      {"dangling link", [&](const std::string& log) { ASSERT_EQ(0, ::symlink(nowhere.c_str(), log.c_str())); },
       "a symbolic link"},
      {"FIFO", [&](const std::string& log) { ASSERT_EQ(0, ::mkfifo(log.c_str(), 0600)); }, "a FIFO"},
  };
  for (const auto& c : cases) {
    ::unlink((dir + "/out.txt").c_str());
    Task();
    const std::string log = dir + "/tasks/" + task.Id + ".log";
    ::unlink(log.c_str());
    c.plant(log);
    std::string output;
    EXPECT_EQ(2, RunAt("2024-03-05 09:00:10", "--now", &output)) << c.name << "\n" << output;
    EXPECT_FALSE(kxtest::FileExists(dir + "/out.txt")) << c.name;
    const std::string reason = "the task's log \"" + log + "\" is " + c.kind + ", not a regular file";
    EXPECT_EQ("Did not start: " + reason + " (run on demand).", State().LastResultText) << c.name;
    EXPECT_TRUE(ContainsStr(output, reason)) << output;
    EXPECT_EQ("only root\n", kxtest::ReadFile(secret)) << c.name;
    EXPECT_FALSE(kxtest::FileExists(nowhere)) << c.name;
    struct stat st {};
    ASSERT_EQ(0, ::lstat(log.c_str(), &st)) << c.name;
    EXPECT_FALSE(S_ISREG(st.st_mode)) << c.name << ": left in place";
    ::unlink(log.c_str());
  }
}

// A duration is read to the millisecond, and one that cannot be read is
// refused: the service does not save it, and the runner does not take a task
// file holding one as a task without a limit.
TEST_F(Runner, DurationsCountFractionsAndUnreadableOnesAreRefused) {
  TRunnerOptions now;
  now.Now = true;
  // 1.9 s: the program is still running after 1.2 s, and is stopped.
  Task([](ITaskDefinition& d) { d.Settings.ExecutionTimeLimit = "P0DT0H0M1.9S"; },
       "-c \"sleep 1.2; echo survived >> out.txt; sleep 30\"");
  EXPECT_EQ(1, RunHere(now));
  EXPECT_EQ((std::vector<std::string>{"survived"}), Out());
  EXPECT_TRUE(State().Terminated);
  EXPECT_EQ("Stopped: the execution time limit was reached (run on demand).", State().LastResultText);

  const struct {
    const char* section;
    const char* key;
    const char* text;
    std::function<void(ITaskDefinition&, const char*)> set;
  } cases[] = {
      {"Settings", "ExecutionTimeLimit", "-PT5S",
       [](ITaskDefinition& d, const char* t) { d.Settings.ExecutionTimeLimit = t; }},
      {"Settings", "ExecutionTimeLimit", "garbage",
       [](ITaskDefinition& d, const char* t) { d.Settings.ExecutionTimeLimit = t; }},
      {"Settings", "RestartInterval", "PT1H30",
       [](ITaskDefinition& d, const char* t) { d.Settings.RestartInterval = t; }},
  };
  ITaskService service(env);
  service.Connect();
  for (const auto& c : cases) {
    ::unlink((dir + "/out.txt").c_str());
    // Written into the task file by hand: the file is refused, naming the key.
    Task();
    SetKey(c.section, c.key, c.text)(TaskFile());
    EXPECT_EQ(2, RunHere(now)) << c.text;
    EXPECT_FALSE(kxtest::FileExists(dir + "/out.txt")) << c.text;
    EXPECT_EQ("Did not start: the task file \"" + TaskFile() + "\" holds a value that cannot be read: " + c.key + "=" +
                  c.text + " in [" + c.section + "] (run on demand).",
              State().LastResultText);
    EXPECT_FALSE(State().HasRun);
    // Saved through the service: refused with the key and the text.
    auto definition = task.Definition->Clone();
    c.set(*definition, c.text);
    try {
      service.GetFolder("")->RegisterTaskDefinition("Other", *definition, TASK_CREATE_OR_UPDATE, "", "",
                                                    TASK_LOGON_PASSWORD);
      ADD_FAILURE() << "saved with " << c.text;
    } catch (const ETaskServiceError& e) {
      EXPECT_EQ(std::string(c.key) + " \"" + c.text + "\" cannot be read as a duration (such as \"PT1H30M\").",
                e.Message());
      EXPECT_EQ(EINVAL, e.ErrorCode);
    }
    EXPECT_FALSE(env->Store->Find("Other")) << c.text;
  }
  // A store that holds such a task all the same (one in memory) does not run it.
  env->Store = std::make_shared<TMemoryTaskStore>();
  Task([](ITaskDefinition& d) { d.Settings.ExecutionTimeLimit = "-PT5S"; });
  EXPECT_EQ(2, RunHere(now));
  EXPECT_EQ("Did not start: its ExecutionTimeLimit \"-PT5S\" cannot be read as a duration (run on demand).",
            State().LastResultText);
  EXPECT_FALSE(kxtest::FileExists(dir + "/out.txt"));
}

TEST_F(Runner, UnderFaketimeMissedRunsStartOnlyWhenAvailable) {
  Task();
  EXPECT_EQ(0, RunAt("2024-03-05 11:00:00"));
  EXPECT_FALSE(kxtest::FileExists(dir + "/out.txt"));
  EXPECT_EQ(At("2024-03-05T09:00:00Z"), State().LastOccurrence);
  EXPECT_TRUE(
      ContainsStr(kxtest::ReadFile(dir + "/tasks/" + task.Id + ".log"), "The run of 2024-03-05 09:00:00 was missed"));
  EXPECT_EQ("Missed: the task does not start when available (run of 2024-03-05 09:00:00).", State().LastResultText);

  Task([](ITaskDefinition& d) { d.Settings.StartWhenAvailable = true; });
  EXPECT_EQ(0, RunAt("2024-03-05 11:00:00"));
  ASSERT_EQ(1u, Out().size());
  EXPECT_TRUE(StartsStr("2024-03-05 11:00:0", Out()[0])) << Out()[0];
  EXPECT_EQ(At("2024-03-05T09:00:00Z"), State().LastOccurrence);
}

TEST_F(Runner, UnderFaketimeEveryThreeDaysAndTheLastWeek) {
  Task([](ITaskDefinition& d) { d.Triggers[0]->DaysInterval = 3; });
  env->Store->UpdateState(task.Id, [](TTaskRunState& s) { s.LastOccurrence = At("2024-03-01T09:00:00Z"); });
  EXPECT_EQ(0, RunAt("2024-03-03 09:00:20"));
  EXPECT_EQ(0, RunAt("2024-03-04 09:00:20"));
  EXPECT_EQ(0, RunAt("2024-03-05 09:00:20"));
  EXPECT_EQ((std::vector<std::string>{"2024-03-04 09:00"}), Minutes());

  ::unlink((dir + "/out.txt").c_str());
  Task([](ITaskDefinition& d) {
    auto& t = *d.Triggers[0];
    t.Type = TASK_TRIGGER_MONTHLYDOW;
    t.StartBoundary = "2024-01-01T09:00:00";
    t.WeeksOfMonth = 16;
    t.RunOnLastWeekOfMonth = true;
    t.DaysOfWeek = 1 << 5;  // Friday
    t.MonthsOfYear = 0xFFF;
  });
  env->Store->UpdateState(task.Id, [](TTaskRunState& s) {
    s = TTaskRunState();
    s.LastOccurrence = At("2024-02-01T00:00:00Z");
  });
  EXPECT_EQ(0, RunAt("2024-02-16 09:00:20"));
  EXPECT_EQ(0, RunAt("2024-02-23 09:00:20"));
  EXPECT_EQ((std::vector<std::string>{"2024-02-23 09:00"}), Minutes());
}

// As cron runs a job whose time the clocks skip going forward at the moment
// of the change, a daily start at 02:30 runs at 03:00 on that day; on the day
// they go back, 02:30 comes twice and the task runs once.
TEST_F(Runner, UnderFaketimeAStartTheClocksSkipRunsAtTheChangeAndARepeatedOneOnce) {
  zone = "Europe/Berlin";
  const struct {
    const char* name;
    std::vector<std::string> ticks;  // as "date -d" reads them
    std::vector<std::string> runs;   // the minutes the action saw, local time
  } cases[] = {
      {"spring forward",
       {"2027-03-27 02:30:10", "2027-03-28 03:00:10", "2027-03-28 03:01:10", "2027-03-29 02:30:10"},
       {"2027-03-27 02:30", "2027-03-28 03:00", "2027-03-29 02:30"}},
      {"fall back",
       {"2027-10-31 00:30:10 UTC", "2027-10-31 00:31:10 UTC", "2027-10-31 01:30:10 UTC", "2027-11-01 02:30:10"},
       {"2027-10-31 02:30", "2027-11-01 02:30"}},
  };
  for (const auto& c : cases) {
    ::unlink((dir + "/out.txt").c_str());
    Task([](ITaskDefinition& d) { d.Triggers[0]->StartBoundary = "2027-03-01T02:30:00"; });
    for (const auto& tick : c.ticks) EXPECT_EQ(0, RunAt(tick)) << c.name << " " << tick;
    EXPECT_EQ(c.runs, Minutes()) << c.name;
    EXPECT_TRUE(StartsStr("Succeeded", State().LastResultText)) << c.name << ": " << State().LastResultText;
  }
}

// A task file whose values cannot be read as written, or that is larger than
// any task, is refused whole: never run on a schedule guessed from the rest,
// not listed as a task but as refused with the file and the key, and without a
// crontab line; the runner records the same reason.
TEST_F(Runner, UnreadableOrOversizedTaskFilesAreRefusedNamingTheFileAndTheKey) {
  env->Activation = true;
  env->RunnerPath = KX_TASKRUN_EXE;
  env->UnitFolder = dir + "/units";
  env->AutostartFolder = dir + "/autostart";
  // A program the action may name, which shows when it ran.
  kxtest::WriteFile(dir + "/mark.sh", "#!/bin/sh\necho mark >> out.txt\n");
  ::chmod((dir + "/mark.sh").c_str(), 0700);
  const std::string nul(1, '\0');
  const struct {
    const char* name;
    int trigger;
    std::function<void(const std::string&)> damage;
    std::string reason;
  } cases[] = {
      {"unknown trigger kind", TASK_TRIGGER_WEEKLY, SetKey("Trigger1", "Type", "banana"),
       "holds a value that cannot be read: Type=banana in [Trigger1]"},
      {"day interval with letters", TASK_TRIGGER_DAILY, SetKey("Trigger1", "DaysInterval", "7x"),
       "holds a value that cannot be read: DaysInterval=7x in [Trigger1]"},
      {"weekday by name", TASK_TRIGGER_WEEKLY, SetKey("Trigger1", "DaysOfWeek", "Mon"),
       "holds a value that cannot be read: DaysOfWeek=Mon in [Trigger1]"},
      {"no such date", TASK_TRIGGER_WEEKLY, SetKey("Trigger1", "StartBoundary", "2027-13-45T09:00:00"),
       "holds a value that cannot be read: StartBoundary=2027-13-45T09:00:00 in [Trigger1]"},
      {"text after the start time", TASK_TRIGGER_WEEKLY,
       SetKey("Trigger1", "StartBoundary", "2024-03-01T09:00:00banana"),
       "holds a value that cannot be read: StartBoundary=2024-03-01T09:00:00banana in [Trigger1]"},
      {"a zone that is none", TASK_TRIGGER_DAILY, SetKey("Trigger1", "StartBoundary", "2024-03-01T09:00:00+5:00"),
       "holds a value that cannot be read: StartBoundary=2024-03-01T09:00:00+5:00 in [Trigger1]"},
      {"text after the end", TASK_TRIGGER_DAILY, SetKey("Trigger1", "EndBoundary", "2025-03-01T09:00:00Z+01:00"),
       "holds a value that cannot be read: EndBoundary=2025-03-01T09:00:00Z+01:00 in [Trigger1]"},
      {"unknown action kind", TASK_TRIGGER_DAILY, SetKey("Action1", "Type", "3"),
       "holds a value that cannot be read: Type=3 in [Action1]"},
      {"NUL in the path", TASK_TRIGGER_DAILY, SetKey("Action1", "Path", dir + "/mark.sh" + nul + ".bak"),
       "holds a NUL byte in Path in [Action1]"},
      {"NUL in the arguments", TASK_TRIGGER_DAILY, SetKey("Action1", "Arguments", "nulargs" + nul + " evil"),
       "holds a NUL byte in Arguments in [Action1]"},
      {"a second first trigger", TASK_TRIGGER_DAILY,
       [&](const std::string& file) { kxtest::WriteFile(file, kxtest::ReadFile(file) + "[Trigger1]\r\nType=1\r\n"); },
       "holds the section [Trigger1] twice"},
      {"misspelt key", TASK_TRIGGER_DAILY, AddLines("Trigger1", "DaysIntervall=7\r\n"),
       "holds an unknown key: DaysIntervall in [Trigger1]"},
      {"day interval in hexadecimal", TASK_TRIGGER_DAILY, SetKey("Trigger1", "DaysInterval", "0x7"),
       "holds a value that cannot be read: DaysInterval=0x7 in [Trigger1]"},
      {"day interval with a sign", TASK_TRIGGER_DAILY, SetKey("Trigger1", "DaysInterval", "+7"),
       "holds a value that cannot be read: DaysInterval=+7 in [Trigger1]"},
      {"unknown model", TASK_TRIGGER_DAILY, SetKey("Task", "Model", "7"),
       "holds a value that cannot be read: Model=7 in [Task]"},
      {"empty", TASK_TRIGGER_DAILY, [](const std::string& file) { kxtest::WriteFile(file, ""); }, "holds no task"},
      {"random bytes", TASK_TRIGGER_DAILY,
       [](const std::string& file) {
         std::mt19937 random(86);
         std::string bytes(4096, '\0');
         for (char& b : bytes) b = static_cast<char>(random());
         kxtest::WriteFile(file, bytes);
       },
       "holds no task"},
      {"300 MB", TASK_TRIGGER_DAILY, [](const std::string& file) { ASSERT_EQ(0, ::truncate(file.c_str(), 300 << 20)); },
       "is 314572800 bytes long, more than a task file can be (4194304 bytes)"},
  };
  for (const auto& c : cases) {
    ::unlink((dir + "/out.txt").c_str());
    Task([&](ITaskDefinition& d) {
      d.Triggers[0]->Type = c.trigger;
      d.Triggers[0]->DaysOfWeek = 1 << 2;  // Tuesday, as the day of the ticks
    });
    task.Model = 1;
    env->Store->Save(task);
    SyncActivation(*env);
    ASSERT_TRUE(ContainsStr(fake->Crontab, task.Id)) << c.name << ": the sound task has its line";
    const std::string file = dir + "/tasks/" + task.Id + ".task";
    c.damage(file);

    EXPECT_TRUE(env->Store->List().empty()) << c.name;
    const auto refused = env->Store->Refused();
    ASSERT_EQ(1u, refused.size()) << c.name;
    EXPECT_EQ(task.Id, refused[0].Id);
    EXPECT_EQ("the task file \"" + file + "\" " + c.reason, refused[0].Reason) << c.name;
    SyncActivation(*env);
    EXPECT_FALSE(ContainsStr(fake->Crontab, task.Id)) << c.name << ": no line for it";

    std::string output;
    EXPECT_EQ(2, RunAt("2024-03-05 09:00:20", "", &output)) << c.name << "\n" << output;
    EXPECT_EQ(2, RunAt("2024-03-05 09:00:30", "--now", &output)) << c.name << "\n" << output;
    EXPECT_FALSE(kxtest::FileExists(dir + "/out.txt")) << c.name;
    EXPECT_EQ("Did not start: the task file \"" + file + "\" " + c.reason + " (run on demand).", State().LastResultText)
        << c.name;
    EXPECT_FALSE(State().HasRun) << c.name;
    ::unlink(file.c_str());
  }
}

// A task file cut at any line end (copied or synced short) runs no occurrence
// the whole file would not. "Every 7 days at 02:30" runs on the 1st and the
// 8th, and its tick on the 2nd runs nothing; cut before "DaysInterval=7" it
// would run that day. A cut file that lacks a key every task file holds is
// refused naming the file and the key, runs nothing, is listed as refused and
// loses its crontab line; the others are cut before their trigger's section.
TEST_F(Runner, UnderFaketimeATaskFileCutAtALineEndRunsNoOccurrenceTheWholeFileWouldNot) {
  if (kxtest::RunCommand("busybox crontab --help > /dev/null 2>&1") == 127) GTEST_SKIP() << "no busybox crontab";
  ASSERT_NO_FATAL_FAILURE(UseCrontabSpool());
  const auto crontab = [&] { return Crontab(); };
  Task([](ITaskDefinition& d) {
    d.Triggers[0]->StartBoundary = "2027-03-01T02:30:00";
    d.Triggers[0]->DaysInterval = 7;
  });
  task.Model = 1;
  env->Store->Save(task);
  SyncActivation(*env);
  ASSERT_TRUE(ContainsStr(crontab(), task.Id));
  const std::string file = TaskFile(), whole = kxtest::ReadFile(file);
  for (const std::string tick : {"2027-03-01 02:30:20", "2027-03-02 02:30:20", "2027-03-08 02:30:20"})
    EXPECT_EQ(0, RunAt(tick)) << tick;
  EXPECT_EQ((std::vector<std::string>{"2027-03-01 02:30", "2027-03-08 02:30"}), Minutes());
  size_t cuts = 0;
  for (size_t end = whole.find('\n') + 1; end < whole.size(); end = whole.find('\n', end) + 1, ++cuts) {
    const std::string text = whole.substr(0, end);
    const std::string where = "cut after \"" + text.substr(text.rfind('\n', text.size() - 2) + 1) + "\"";
    kxtest::WriteFile(file, text);
    env->Store->UpdateState(task.Id, [](TTaskRunState& st) { st = TTaskRunState(); });
    ::unlink((dir + "/out.txt").c_str());
    std::string output;
    const int code = RunAt("2027-03-02 02:30:20", "", &output);
    EXPECT_FALSE(kxtest::FileExists(dir + "/out.txt")) << where << " ran " << kxtest::ReadFile(dir + "/out.txt");
    std::string fault;
    if (TaskFromFileText(text, &fault)) {
      ADD_FAILURE() << where << ": taken though cut short";
    } else {
      EXPECT_TRUE(StartsStr("lacks the ", fault)) << where << ": " << fault;
      EXPECT_EQ(2, code) << where << "\n" << output;
      EXPECT_TRUE(ContainsStr(output, "The task does not start: the task file \"" + file + "\" " + fault + "."))
          << where << "\n"
          << output;
      EXPECT_FALSE(ContainsStr(crontab(), task.Id)) << where << ": the refused file keeps its line";
      EXPECT_TRUE(env->Store->List().empty()) << where;
      ASSERT_EQ(1u, env->Store->Refused().size()) << where;
      EXPECT_EQ("the task file \"" + file + "\" " + fault, env->Store->Refused()[0].Reason);
    }
    // The whole file back, with its line.
    kxtest::WriteFile(file, whole);
    SyncActivation(*env);
  }
  EXPECT_GT(cuts, 50u);
}

// A task deleted by hand: the first call of its runner takes its crontab line
// (or its timer) away and still ends 2, and a task file put into the folder by
// hand is given its line by the same call, as by the call of any task's runner.
TEST_F(Runner, UnderFaketimeTheRunnerOfADeletedTaskTakesItsLineAway) {
  if (kxtest::RunCommand("busybox crontab --help > /dev/null 2>&1") == 127) GTEST_SKIP() << "no busybox crontab";
  ASSERT_NO_FATAL_FAILURE(UseCrontabSpool());
  const auto crontab = [&] { return Crontab(); };
  ASSERT_EQ(0, kxtest::RunCommand("printf '# my own line\\n' | " + Join(env->Crontab, " ") + " -"));
  // A task that is never due before 2030, whose runner (started by the call
  // that gives it its line) ends at once.
  Task([](ITaskDefinition& d) { d.Triggers[0]->StartBoundary = "2030-01-01T09:00:00"; });
  task.Model = 1;
  task.Name = "Added";
  const std::string added = NewTaskId(), addedText = TaskFileText(task);
  env->Store->Remove(task.Id);
  Task();
  task.Model = 1;
  env->Store->Save(task);
  SyncActivation(*env);
  ASSERT_TRUE(ContainsStr(crontab(), task.Id));

  ASSERT_EQ(0, ::unlink(TaskFile().c_str()));
  const std::string addedFile = dir + "/tasks/" + added + ".task";
  kxtest::WriteFile(addedFile, addedText);
  ASSERT_EQ(0, ::chmod(addedFile.c_str(), 0600));
  std::string output;
  EXPECT_EQ(2, RunAt("2024-03-05 09:00:20", "", &output)) << output;
  EXPECT_TRUE(ContainsStr(output, "there is no task \"" + task.Id + "\"")) << output;
  EXPECT_TRUE(ContainsStr(output, "they were put right for: Added, a task no longer kept (" + task.Id + ")."))
      << output;
  const std::string lines = crontab();
  EXPECT_TRUE(StartsStr("# my own line\n", lines)) << lines;
  EXPECT_FALSE(ContainsStr(lines, task.Id)) << lines;
  EXPECT_TRUE(ContainsStr(lines, "'--task' '" + added + "'")) << lines;
  EXPECT_FALSE(kxtest::FileExists(dir + "/tasks/" + task.Id + ".log")) << "nothing of the deleted task comes back";
  // The added task's runner, started at once, finds nothing due.
  EXPECT_TRUE(WaitFor([&] { return kxtest::FileExists(dir + "/tasks/" + added + ".log"); }));
  // Called again, it says no more than that there is no such task.
  EXPECT_EQ(2, RunAt("2024-03-06 09:00:20", "", &output)) << output;
  EXPECT_FALSE(ContainsStr(output, "put right")) << output;

  // A task of the newer model loses its timer the same way.
  env->System = fake;
  env->UnitFolder = dir + "/units";
  env->AutostartFolder = dir + "/autostart";
  Task();
  SyncActivation(*env);
  const std::string timer = TaskUnitName(task.Id) + ".timer";
  ASSERT_TRUE(kxtest::FileExists(env->UnitFolder + "/" + timer));
  ASSERT_EQ(0, ::unlink(TaskFile().c_str()));
  EXPECT_EQ(2, RunHere());
  EXPECT_FALSE(kxtest::FileExists(env->UnitFolder + "/" + timer));
  const auto commands = fake->CommandLines();
  EXPECT_NE(commands.end(), std::find(commands.begin(), commands.end(), "systemctl --user disable --now " + timer))
      << Join(commands, "\n");
}

// A run state that cannot be read never makes the task run an occurrence it
// had: after the 10:00 run its record is damaged; the ticks at 10:03 and 10:04
// run nothing and the log says why; the next day's 10:00 runs. A FIFO in its
// place, which no record can replace, refuses every start instead.
TEST_F(Runner, UnderFaketimeADamagedRunStateRunsNoOccurrenceTwice) {
  std::mt19937 random(93);
  std::string bytes(2048, '\0');
  for (char& b : bytes) b = static_cast<char>(random());
  struct TCase {
    std::string name;
    std::function<void(const std::string&)> damage;
    std::string reason;
    bool replaced;
  };
  std::vector<TCase> cases = {
      {"random bytes", [&](const std::string& file) { kxtest::WriteFile(file, bytes); }, "holds no run state", true},
      {"empty", [](const std::string& file) { kxtest::WriteFile(file, ""); }, "holds no run state", true},
      {"cut short",
       [](const std::string& file) {
         const std::string text = kxtest::ReadFile(file);
         kxtest::WriteFile(file, text.substr(0, text.find("LastOccurrence=") + 20));
       },
       "holds a value that cannot be read: LastOccurrence=2024- in [State]", true},
      {"FIFO",
       [](const std::string& file) {
         ::unlink(file.c_str());
         ASSERT_EQ(0, ::mkfifo(file.c_str(), 0600));
       },
       "is a FIFO, not a regular file", false},
  };
  // Cut at the end of each of its lines but the last: "[State]" alone reads
  // as a record without any run unless what it lacks is taken as damage.
  for (int lines = 1; lines <= 10; ++lines)
    cases.push_back({"cut after line " + std::to_string(lines),
                     [lines](const std::string& file) {
                       const std::string text = kxtest::ReadFile(file);
                       size_t end = 0;
                       for (int i = 0; i < lines; ++i) end = text.find('\n', end) + 1;
                       ASSERT_LT(end, text.size());
                       kxtest::WriteFile(file, text.substr(0, end));
                     },
                     "lacks the key ", true});
  for (const auto& c : cases) {
    ::unlink((dir + "/out.txt").c_str());
    Task([](ITaskDefinition& d) { d.Triggers[0]->StartBoundary = "2024-03-01T10:00:00"; });
    const std::string stateFile = dir + "/tasks/" + task.Id + ".state";
    const std::string logFile = dir + "/tasks/" + task.Id + ".log";
    ::unlink(logFile.c_str());
    EXPECT_EQ(0, RunAt("2024-03-05 10:00:10")) << c.name;
    // Damaged at 10:01 for the tick at 10:03; at a time the clock has not
    // reached for the tick at 10:04.
    const std::string sound = kxtest::ReadFile(stateFile);
    for (const std::string tick : {"2024-03-05 10:03:10", "2024-03-05 10:04:10"}) {
      ::unlink(stateFile.c_str());
      kxtest::WriteFile(stateFile, sound);
      c.damage(stateFile);
      std::string output;
      EXPECT_EQ(c.replaced ? 0 : 2, RunAt(tick, "", &output)) << c.name << " " << tick << "\n" << output;
      if (!c.replaced) {
        EXPECT_TRUE(
            StartsStr("Kestrix-taskrun: The task does not start: the record of its runs cannot be read (the "
                      "run state \"" +
                          stateFile + "\" " + c.reason + ") nor written again (",
                      output))
            << output;
      }
    }
    EXPECT_EQ((std::vector<std::string>{"2024-03-05 10:00"}), Minutes()) << c.name;
    const std::string log = kxtest::ReadFile(logFile);
    if (!c.replaced) {
      EXPECT_EQ(2, RunAt("2024-03-06 10:00:10", "--now")) << "a run on demand does not start either";
      EXPECT_EQ(1u, Out().size()) << c.name;
      ::unlink(stateFile.c_str());
      continue;
    }
    EXPECT_TRUE(ContainsStr(
        log, "The record of the task's runs cannot be read (the run state \"" + stateFile + "\" " + c.reason))
        << log;
    EXPECT_TRUE(ContainsStr(log, "what was due up to 2024-03-05 10:03:")) << log;
    EXPECT_TRUE(ContainsStr(log, "what was due up to 2024-03-05 10:04:")) << log;
    EXPECT_TRUE(ContainsStr(log, " counts as run, and only what is due after it runs.")) << log;
    EXPECT_EQ("", State().Damage) << c.name << ": written again";
    EXPECT_EQ(0, RunAt("2024-03-06 10:00:10")) << c.name;
    EXPECT_EQ((std::vector<std::string>{"2024-03-05 10:00", "2024-03-06 10:00"}), Minutes()) << c.name;
    EXPECT_EQ("Succeeded (run of 2024-03-06 10:00:00).", State().LastResultText) << c.name;
  }
}

// A record later than now means the clock was set back: the log says so once,
// and what falls due from then on runs, each once, as cron goes on at once.
TEST_F(Runner, UnderFaketimeAClockSetBackRunsWhatFallsDueFromThenOn) {
  Task([](ITaskDefinition& d) {
    auto& t = *d.Triggers[0];
    t.StartBoundary = "2027-01-01T00:00:00";
    t.Repetition = {"PT10M", "P1D", false};
  });
  const std::string logFile = dir + "/tasks/" + task.Id + ".log";
  EXPECT_EQ(0, RunAt("2027-06-02 10:00:10"));
  EXPECT_EQ(At("2027-06-02T10:00:00Z"), State().LastOccurrence);
  for (const std::string tick : {"2027-06-01 10:00:10", "2027-06-01 10:01:10", "2027-06-01 10:10:10",
                                 "2027-06-01 10:10:40", "2027-06-01 16:00:10", "2027-06-02 10:00:10"})
    EXPECT_EQ(0, RunAt(tick)) << tick;
  EXPECT_EQ((std::vector<std::string>{"2027-06-02 10:00", "2027-06-01 10:00", "2027-06-01 10:10", "2027-06-01 16:00",
                                      "2027-06-02 10:00"}),
            Minutes());
  const std::string log = kxtest::ReadFile(logFile);
  EXPECT_EQ(1u, Split(log, "The clock was set back").size() - 1) << log;
  EXPECT_TRUE(ContainsStr(log,
                          "The clock was set back: the record of the task's runs holds the run of 2027-06-02 "
                          "10:00:00, later than now (2027-06-01 10:00:1"))
      << log;
}

// A record damaged before an occurrence does not hold that occurrence back:
// what counts as run is what was due up to the damage (the time its file was
// changed), on the real clock. Damaged after the run, it runs nothing again.
TEST_F(Runner, ARunStateDamagedBeforeAnOccurrenceLetsItRun) {
  const TDateTime damaged = Now();
  const TDateTime at = std::ceil(damaged * 86400 + 2) / 86400;  // two to three seconds later
  Task([&](ITaskDefinition& d) { d.Triggers[0]->StartBoundary = BoundaryText(at); });
  const std::string stateFile = dir + "/tasks/" + task.Id + ".state";
  kxtest::WriteFile(stateFile, "[State]\r\nHasRun=1\r\nLastOccurrence=garbage\r\n");
  const std::string runner = "cd " + Quote(dir) + " && " + Quote(KX_TASKRUN_EXE) + " --task " + task.Id + " --store " +
                             Quote(dir + "/tasks");
  while (Now() < at + 0.5 / 86400) Sleep(50);
  std::string output;
  EXPECT_EQ(0, kxtest::RunCommand(runner, &output)) << output;
  EXPECT_EQ(1u, Out().size()) << "the occurrence after the damage runs";
  EXPECT_EQ("Succeeded (run of " + FormatDateTime("yyyy-mm-dd hh:nn:ss", at) + ").", State().LastResultText);
  kxtest::WriteFile(stateFile, "");
  EXPECT_EQ(0, kxtest::RunCommand(runner, &output)) << output;
  EXPECT_EQ(1u, Out().size()) << "the occurrence before the damage does not run again";
  EXPECT_TRUE(ContainsStr(kxtest::ReadFile(dir + "/tasks/" + task.Id + ".log"),
                          "what was due up to " + FormatDateTime("yyyy-mm-dd hh:nn:ss", damaged).substr(0, 16)))
      << kxtest::ReadFile(dir + "/tasks/" + task.Id + ".log");
}

// Every start the runner refuses ends with 2 and says why on stderr, detached
// or not (and in the task's log, where it has one); every misuse of its
// options ends with 2 and a message that names it, followed by the usage.
// Nothing runs.
TEST_F(Runner, EveryRefusalIsToldOnStderrDetachedOrNot) {
  constexpr unsigned kNeighbour = 47312;
  const std::string store = " --store " + Quote(dir + "/tasks");
  const std::function<void(ITaskDefinition&)> asIs;
  const struct {
    std::string name;
    std::function<void(ITaskDefinition&)> set;     // before the task is saved
    std::function<void(const std::string&)> edit;  // of the task file, once saved
    std::string arguments;                         // "<id>" is the task's id
    std::string message;                           // "<file>" is the task file, "<dir>" the test's folder
    bool usage;                                    // followed by the usage
    bool root;                                     // needs root
  } cases[] = {
      {"disabled",
       [](ITaskDefinition& d) { d.Settings.Enabled = false; },
       {},
       "--task <id>" + store,
       "The task \"Job\" is disabled; it does not run.",
       false,
       false},
      {"no run on demand",
       [](ITaskDefinition& d) { d.Settings.AllowDemandStart = false; },
       {},
       "--task <id> --now" + store,
       "The task \"Job\" does not allow to be run on demand.",
       false,
       false},
      {"task file is a folder", asIs, [](const std::string& f) { ::unlink(f.c_str()), ::mkdir(f.c_str(), 0700); },
       "--task <id> --now" + store,
       "The task does not start: the task file \"<file>\" is a folder, not a regular file.", false, false},
      {"task file is a FIFO", asIs, [](const std::string& f) { ::unlink(f.c_str()), ::mkfifo(f.c_str(), 0600); },
       "--task <id> --now" + store, "The task does not start: the task file \"<file>\" is a FIFO, not a regular file.",
       false, false},
      {"task file is a link", asIs,
       [&](const std::string& f) {
         ::rename(f.c_str(), (dir + "/elsewhere.task").c_str());
         ::symlink((dir + "/elsewhere.task").c_str(), f.c_str());
       },
       "--task <id> --now" + store,
       "The task does not start: the task file \"<file>\" is a symbolic link, not a regular file.", false, false},
      {"another user's", asIs, [&](const std::string& f) { ::chown(f.c_str(), kNeighbour, kNeighbour); },
       "--task <id> --now" + store,
       "The task does not start: the task file \"<file>\" belongs to another user (uid 47312), not to the user "
       "running it (uid 0).",
       false, true},
      {"Model=7", asIs, SetKey("Task", "Model", "7"), "--task <id> --now" + store,
       "The task does not start: the task file \"<file>\" holds a value that cannot be read: Model=7 in [Task].", false,
       false},
      {"empty", asIs, [](const std::string& f) { kxtest::WriteFile(f, ""); }, "--task <id> --now" + store,
       "The task does not start: the task file \"<file>\" holds no task.", false, false},
      {"Type=banana", asIs, SetKey("Trigger1", "Type", "banana"), "--task <id>" + store,
       "The task does not start: the task file \"<file>\" holds a value that cannot be read: Type=banana in "
       "[Trigger1].",
       false, false},
      {"--now twice", asIs, {}, "--task <id> --now --now" + store, "--now is given more than once.", true, false},
      {"--detach twice",
       asIs,
       {},
       "--detach --task <id> --now --detach" + store,
       "--detach is given more than once.",
       true,
       false},
      {"--now and --event",
       asIs,
       {},
       "--task <id> --now --event boot" + store,
       "--now and --event are alternatives; give one of them.",
       true,
       false},
      {"upper-case id",
       asIs,
       {},
       "--task 00000000000000AA --now" + store,
       "\"00000000000000AA\" is no task id: a task id is 16 lower-case hexadecimal digits (0-9, a-f).",
       true,
       false},
      {"no id", asIs, {}, "--now" + store, "--task is missing.", true, false},
      {"unknown event",
       asIs,
       {},
       "--task <id> --event shutdown" + store,
       "--event takes logon or boot, not \"shutdown\".",
       true,
       false},
      {"empty store", asIs, {}, "--task <id> --now --store ''", "--store needs a folder.", true, false},
      {"no such store",
       asIs,
       {},
       "--task <id> --now --store " + Quote(dir + "/nonexistent"),
       "there is no task \"<id>\": the task folder \"<dir>/nonexistent\" does not exist.",
       false,
       false},
  };
  for (const auto& c : cases) {
    if (c.root && ::geteuid() != 0) {
      std::printf("skipped \"%s\": giving a file to another user needs root\n", c.name.c_str());
      continue;
    }
    for (const std::string detach : {"", " --detach"}) {
      if (c.usage && !detach.empty()) continue;  // as given
      ::unlink((dir + "/out.txt").c_str());
      ::unlink((dir + "/elsewhere.task").c_str());
      if (kxtest::FileExists(dir + "/tasks")) {
        ASSERT_EQ(0, kxtest::RunCommand("rm -rf " + Quote(dir + "/tasks")));
      }
      Task(c.set);
      if (c.edit) c.edit(TaskFile());
      const std::string expected = ReplaceAll(ReplaceAll(ReplaceAll(c.message, "<file>", TaskFile()), "<id>", task.Id),
                                              "<dir>", dir);
      EXPECT_EQ(
          2, kxtest::RunCommand("cd " + Quote(dir) + " && { " + Quote(KX_TASKRUN_EXE) + " " +
                                ReplaceAll(c.arguments, "<id>", task.Id) + detach + " 2> stderr.txt > stdout.txt; }"))
          << c.name << detach;
      const std::string errors = kxtest::ReadFile(dir + "/stderr.txt");
      if (c.usage)
        EXPECT_TRUE(StartsStr("Kestrix-taskrun: " + expected + "\nUsage: Kestrix-taskrun --task <id>", errors))
            << c.name << "\n"
            << errors;
      else
        EXPECT_EQ("Kestrix-taskrun: " + expected + "\n", errors) << c.name << detach;
      EXPECT_EQ("", kxtest::ReadFile(dir + "/stdout.txt")) << c.name << detach;
      EXPECT_FALSE(kxtest::FileExists(dir + "/out.txt")) << c.name << detach;
      EXPECT_FALSE(State().HasRun) << c.name << detach;
      // The task's log says it too.
      const std::string log = dir + "/tasks/" + task.Id + ".log";
      if (!c.usage && c.name != "no such store") {
        EXPECT_TRUE(ContainsStr(kxtest::ReadFile(log), expected)) << c.name << detach;
      }
    }
  }
}

// The same for a user who cannot read the task file or the task folder.
TEST_F(Runner, AnUnreadableTaskOrFolderIsToldOnStderr) {
  if (!UserHome(47314)) GTEST_SKIP() << "acting as another user needs root, setpriv and a runner the user can reach";
  const std::string home = dir;
  ::chmod(TaskFile().c_str(), 0200);
  const std::string closed = home + "/closed";
  ::mkdir(closed.c_str(), 0700);  // root's own
  const struct {
    std::string arguments, message;
  } cases[] = {
      {"--store " + Quote(home + "/tasks"), "The task does not start: the task file \"" + TaskFile() +
                                                "\" cannot be read: " + SysErrorMessage(EACCES) + "."},
      {"--store " + Quote(closed + "/tasks"), "there is no task \"" + task.Id + "\": the task folder \"" + closed +
                                                  "/tasks\" cannot be read: " + SysErrorMessage(EACCES) + "."},
  };
  for (const auto& c : cases)
    for (const std::string detach : {"", " --detach"}) {
      EXPECT_EQ(2, kxtest::RunCommand("cd " + Quote(home) + " && { " + asUser + Quote(KX_TASKRUN_EXE) + " --task " +
                                      task.Id + " --now " + c.arguments + detach + " 2> stderr.txt > stdout.txt; }"))
          << c.arguments << detach;
      EXPECT_EQ("Kestrix-taskrun: " + c.message + "\n", kxtest::ReadFile(home + "/stderr.txt"))
          << c.arguments << detach;
      EXPECT_FALSE(kxtest::FileExists(home + "/out.txt"));
    }
  kxtest::RunCommand("rm -rf " + Quote(home));
}

// Root starting a user's task is refused as a start of another user's file,
// and leaves the user's folder as it was: no log, run state or lock of root's
// keeps the user's own runner from its run at the task's minute.
TEST_F(Runner, ARefusedStartInAnotherUsersFolderLeavesItAsItWas) {
  constexpr unsigned kUser = 47313;
  if (!UserHome(kUser)) GTEST_SKIP() << "acting as another user needs root, setpriv and a runner the user can reach";
  const std::string home = dir;
  auto listing = [&] {
    std::string output;
    kxtest::RunCommand("cd " + Quote(home) + " && find . -printf '%p %u %m %s %T@\\n' | sort", &output);
    return output;
  };
  const std::string before = listing();
  const std::string runner = Quote(KX_TASKRUN_EXE) + " --task " + task.Id + " --store " + Quote(home + "/tasks");
  const std::int64_t at = kxtest::FakeClock::DateMoment("2024-03-05 09:00:20", "UTC");
  kxtest::FakeClock rootClock, userClock(kUser);
  for (const char* extra : {" --now", ""}) {
    std::string output;
    EXPECT_EQ(2, kxtest::RunCommand("cd / && TZ=UTC " + rootClock.At(at) + " " + runner + extra, &output)) << output;
    EXPECT_TRUE(ContainsStr(
        output, "the task folder \"" + home + "/tasks\" belongs to another user (uid " + std::to_string(kUser) + ")"))
        << output;
  }
  EXPECT_EQ(before, listing());
  // The user's runner at the task's minute.
  std::string output;
  EXPECT_EQ(0, kxtest::RunCommand(
                   "cd " + Quote(home) + " && TZ=UTC " + asUser + "env " + userClock.At(at) + " " + runner, &output))
      << output;
  EXPECT_EQ((std::vector<std::string>{"2024-03-05 09:00"}), Minutes());
  EXPECT_EQ("Succeeded (run of 2024-03-05 09:00:00).", State().LastResultText);
  kxtest::RunCommand("rm -rf " + Quote(home));
}

TEST_F(Runner, UnderFaketimeInstancePolicies) {
  for (int policy : {TASK_INSTANCES_QUEUE, TASK_INSTANCES_IGNORE_NEW}) {
    ::unlink((dir + "/out.txt").c_str());
    Task([&](ITaskDefinition& d) { d.Settings.MultipleInstances = policy; },
         "-c \"echo start >> out.txt; sleep 1.5; echo end >> out.txt\"");
    ASSERT_EQ(0, RunAt("2024-03-05 11:00:00", "--now > /dev/null 2>&1 &"));
    ASSERT_TRUE(WaitFor([&] { return !State().Running.empty(); })) << policy;
    EXPECT_EQ(0, RunAt("2024-03-05 11:00:00", "--now")) << policy;
    ASSERT_TRUE(WaitFor([&] { return State().Running.empty() && Out().size() >= 2; }));
    if (policy == TASK_INSTANCES_QUEUE) {
      EXPECT_EQ((std::vector<std::string>{"start", "end", "start", "end"}), Out());
      EXPECT_TRUE(ContainsStr(kxtest::ReadFile(dir + "/tasks/" + task.Id + ".log"), "this one waits for it"));
    } else {
      EXPECT_EQ((std::vector<std::string>{"start", "end"}), Out());
      EXPECT_TRUE(ContainsStr(kxtest::ReadFile(dir + "/tasks/" + task.Id + ".log"), "this start is ignored"));
    }
  }
}

TEST_F(Runner, UnderFaketimeTheTimeLimitStopsTheRun) {
  Task(
      [](ITaskDefinition& d) {
        d.Settings.ExecutionTimeLimit = "PT1S";
        d.Actions[0]->Path = "/bin/sleep";
      },
      "30");
  const std::uint64_t start = GetTickCount64();
  EXPECT_EQ(1, RunAt("2024-03-05 09:00:10"));
  EXPECT_LT(GetTickCount64() - start, 10000u);
  const TTaskRunState state = State();
  EXPECT_TRUE(state.Terminated);
  EXPECT_EQ(128 + 15, state.LastResult);
  EXPECT_EQ("Stopped: the execution time limit was reached (run of 2024-03-05 09:00:00).", state.LastResultText);
  EXPECT_NEAR(EncodeDateTime(2024, 3, 5, 9, 0, 10, 0), state.LastRunTime, 5.0 / 86400) << "the faked time";
  EXPECT_TRUE(
      ContainsStr(kxtest::ReadFile(dir + "/tasks/" + task.Id + ".log"), "the execution time limit was reached"));
  // The 1.0 view reads it as terminated.
  env->System = std::make_shared<TFakeTaskSystem>();
  ITaskScheduler scheduler(env);
  EXPECT_EQ(SCHED_S_TASK_TERMINATED, scheduler.Activate("Job")->GetStatus());
}

// Leftovers of other programs in /dev/shm (what the faked clock's library,
// left to itself, keeps there under a program's pid: root's and another
// user's, for every pid a program may get) stop no run under the faked clock,
// and the runs, one whose action is killed at its time limit included, leave
// nothing there. In a child process with a /dev/shm and pids of its own, so
// that no other program meets the leftovers.
TEST_F(Runner, UnderFaketimeLeftoversInDevShmStopNoRunAndTheRunsLeaveNone) {
  if (::geteuid() != 0) GTEST_SKIP() << "a /dev/shm and pids of the test's own need root";
  constexpr int kCannot = 77;
  std::fflush(stdout);
  const pid_t child = ::fork();
  ASSERT_NE(-1, child);
  if (child == 0) {
    if (::unshare(CLONE_NEWNS | CLONE_NEWPID) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("kestrix-test-shm", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") != 0)
      ::_exit(kCannot);
    // The first process of the new pids (pid 1), while the test runs.
    const pid_t first = ::fork();
    if (first == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      for (;;) ::pause();
    }
    // Whatever the work raises ends the child, which runs no other test.
    try {
      // Every pid's shared memory, every other pid's semaphore beside it.
      for (int pid = 1; pid <= 4096; ++pid)
        for (const std::string name : {"faketime_shm_", "sem.faketime_sem_"}) {
          if (name[0] == 's' && pid % 2 == 0) continue;
          const int fd = ::open(("/dev/shm/" + name + std::to_string(pid)).c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
          const uid_t owner = pid % 4 < 2 ? 0 : 65534;
          EXPECT_TRUE(fd >= 0 && ::fchown(fd, owner, owner) == 0) << name << pid;
          ::close(fd);
        }
      std::string output;
      kxtest::RunCommand(
          "for i in 1 2 3 4; do LD_PRELOAD=" + Quote(kxtest::FakeClock::Library()) + " FAKETIME=+0 /bin/true; done",
          &output);
      EXPECT_TRUE(ContainsStr(output, "File exists")) << "the library by itself does not start beside them: " << output;
      const std::vector<std::string> before = kxtest::FolderEntries("/dev/shm");

      Task();
      EXPECT_EQ(0, RunAt("2024-03-05 09:00:20"));
      EXPECT_EQ((std::vector<std::string>{"2024-03-05 09:00"}), Minutes());
      Task(
          [](ITaskDefinition& d) {
            d.Settings.ExecutionTimeLimit = "PT1S";
            d.Actions[0]->Path = "/bin/sleep";
          },
          "30");
      EXPECT_EQ(1, RunAt("2024-03-05 09:00:10"));
      EXPECT_TRUE(State().Terminated);
      clock.reset();
      const std::vector<std::string> after = kxtest::FolderEntries("/dev/shm");
      std::vector<std::string> added, gone;
      std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
      std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(gone));
      EXPECT_EQ(std::vector<std::string>(), added);
      EXPECT_EQ(std::vector<std::string>(), gone);
    } catch (...) {
      ADD_FAILURE() << "the work raised an exception";
    }
    std::fflush(stdout);
    ::_exit(HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(child, ::waitpid(child, &status, 0));
  if (WIFEXITED(status) && WEXITSTATUS(status) == kCannot) GTEST_SKIP() << "no /dev/shm and pids of the test's own";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the runs beside the leftovers (failures above)";
}

TEST_F(Runner, AHugeTimeLimitIsALongOne) {
  // 584942417 years and 11197552 seconds: in milliseconds a 64-bit count
  // wraps that to 384. A limit of more digits than any count holds, and one
  // whose parts add up past any count, are long ones too.
  for (const char* limit :
       {"P584942417YT11197552S", "PT99999999999999999999999S", "P99999999999Y99999999999Y99999999999Y99999999999Y"}) {
    ::unlink((dir + "/out.txt").c_str());
    Task([&](ITaskDefinition& d) { d.Settings.ExecutionTimeLimit = limit; }, "-c \"sleep 1; echo done >> out.txt\"");
    TRunnerOptions now;
    now.Now = true;
    EXPECT_EQ(0, RunHere(now)) << limit << "\n" << Join(log, "\n");
    EXPECT_FALSE(State().Terminated) << limit;
    EXPECT_EQ(1u, Out().size()) << limit;
  }
}

// Two ticks of one due task at the same moment, thirty times for each policy:
// whatever the policy, the occurrence runs once.
TEST_F(Runner, SimultaneousTicksRunAnOccurrenceOnce) {
  for (int policy :
       {TASK_INSTANCES_PARALLEL, TASK_INSTANCES_QUEUE, TASK_INSTANCES_IGNORE_NEW, TASK_INSTANCES_STOP_EXISTING}) {
    // A daily occurrence that is always due (a missed one that starts when
    // available) once the record of the last is gone. Without actions each
    // run is quick; its log says when one ran.
    Task([&](ITaskDefinition& d) {
      d.Settings.MultipleInstances = policy;
      d.Settings.StartWhenAvailable = true;
      d.Actions.clear();
    });
    const std::string logFile = "tasks/" + task.Id + ".log";
    ::unlink((dir + "/" + logFile).c_str());
    const std::string tick = Quote(KX_TASKRUN_EXE) + " --task " + task.Id + " --store " + Quote(dir + "/tasks");
    std::string output;
    ASSERT_EQ(0, kxtest::RunCommand("cd " + Quote(dir) + " && for i in $(seq 30); do rm -f " +
                                        Quote("tasks/" + task.Id + ".state") + "; " + tick + " & " + tick +
                                        " & wait; echo pair >> " + Quote(logFile) + "; done",
                                    &output))
        << output;
    std::vector<int> runs(1, 0);
    for (const auto& line : Split(kxtest::ReadFile(dir + "/" + logFile), "\n"))
      if (line == "pair")
        runs.push_back(0);
      else if (ContainsStr(line, "The run ended with result 0."))
        ++runs.back();
    runs.pop_back();
    EXPECT_EQ(std::vector<int>(30, 1), runs) << "policy " << policy;
  }
}

TEST_F(Runner, RunOnDemandSaysWhenTheRunnerCannotStart) {
  env->System = std::make_shared<TTaskSystem>();
  Task();
  ITaskService service(env);
  service.Connect();
  kxtest::WriteFile(dir + "/Kestrix-taskrun", "#!/bin/sh\n");  // not executable
  const struct {
    std::string runner, reason;
  } cases[] = {{dir + "/gone/Kestrix-taskrun", SysErrorMessage(ENOENT)},
               {dir + "/Kestrix-taskrun", SysErrorMessage(EACCES)}};
  int results = 0;
  for (const auto& c : cases) {
    env->RunnerPath = c.runner;
    const std::string text = "Did not start: the task runner \"" + c.runner + "\" cannot be started: " + c.reason +
                             " (run on demand).";
    try {
      service.GetFolder("")->GetTask("Job")->Run();
      ADD_FAILURE() << "no error for " << c.runner;
    } catch (const ETaskServiceError& e) {
      EXPECT_EQ(text, e.Message());
    }
    EXPECT_EQ(127, State().LastResult);
    EXPECT_EQ(text, State().LastResultText);
    EXPECT_EQ(++results, State().Results);
  }
}

}  // namespace

namespace {

TEST(RunnerSession, LogindOrALiveLoginInUtmpCounts) {
  const std::string dir = kxtest::NewTempDir();
  const std::string users = dir + "/users", utmp = dir + "/utmp";
  ::mkdir(users.c_str(), 0700);
  kxtest::WriteFile(utmp, "");
  const uid_t uid = 4242;
  // utmp entries of the user "kx-ann": by a live process (this one), a dead
  // one, and one that ended.
  pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ::waitpid(dead, nullptr, 0);
  auto login = [&](short type, pid_t pid, const char* user) {
    utmpx u{};
    u.ut_type = type;
    u.ut_pid = pid;
    std::snprintf(u.ut_user, sizeof u.ut_user, "%s", user);
    static int logins = 0;
    ++logins;
    std::snprintf(u.ut_line, sizeof u.ut_line, "pts/%d", logins);
    u.ut_id[0] = 'k';
    u.ut_id[1] = static_cast<char>('0' + logins % 10);
    ASSERT_EQ(0, utmpxname(utmp.c_str()));
    setutxent();
    ASSERT_TRUE(pututxline(&u));
    endutxent();
    utmpxname(_PATH_UTMPX);
  };
  EXPECT_FALSE(UserHasSession(uid, "kx-ann", users, utmp)) << "nothing known";
  login(USER_PROCESS, dead, "kx-ann");
  login(DEAD_PROCESS, ::getpid(), "kx-ann");
  login(USER_PROCESS, ::getpid(), "kx-bob");
  EXPECT_FALSE(UserHasSession(uid, "kx-ann", users, utmp)) << "a dead login, an ended one, another user's";
  EXPECT_TRUE(UserHasSession(uid, "kx-bob", users, utmp));
  // logind's states of the user.
  const struct {
    const char* state;
    bool session;
  } states[] = {{"active", true}, {"online", true}, {"lingering", false}, {"closing", false}, {"offline", false}};
  for (const auto& c : states) {
    kxtest::WriteFile(users + "/4242", "# This is private data. Do not parse.\nNAME=kx-ann\nSTATE=" +
                                           std::string(c.state) + "\nRUNTIME=/run/user/4242\n");
    EXPECT_EQ(c.session, UserHasSession(uid, "kx-ann", users, utmp)) << c.state;
  }
}

}  // namespace

namespace {

TEST_F(Runner, RunOnDemandStartsTheRealRunnerDetached) {
  env->System = std::make_shared<TTaskSystem>();
  env->RunnerPath = KX_TASKRUN_EXE;
  Task();
  ITaskService service(env);
  service.Connect();
  service.GetFolder("")->GetTask("Job")->Run();
  ASSERT_TRUE(WaitFor([&] { return State().HasRun && State().Running.empty() && State().LastRunEnd != 0; }));
  EXPECT_EQ(1u, Out().size());
  EXPECT_TRUE(ContainsStr(kxtest::ReadFile(dir + "/tasks/" + task.Id + ".log"), "Run on demand."));
}

}  // namespace
