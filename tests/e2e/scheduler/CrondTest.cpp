// A task saved through the scheduler on the crontab model: busybox crond on a
// private spool fires its line of the managed block at the next minute, the
// runner starts the task's batch file, and Kestrix exports a table into a CSV file.
// Beside a sound task, task files edited by hand into ones that cannot be read
// as written are refused, listed as refused and given no crontab line.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <map>

#include "platform/rtl/StrUtils.h"
#include "platform/taskscheduler/TaskActivation.h"
#include "scheduler/saTask.h"
#include "tests/support/TestEnv.h"

namespace {

std::string Quote(const std::string& s) { return "'" + ReplaceAll(s, "'", "'\\''") + "'"; }

std::string Sql(const kxtest::MysqlServer& s, const std::string& statements) {
  std::string output;
  const std::string command = "MYSQL_PWD=" + Quote(s.password) + " mariadb --no-defaults -h " + Quote(s.host) + " -P " +
                              std::to_string(s.port) + " -u " + Quote(s.user) + " -e " + Quote(statements);
  EXPECT_EQ(0, kxtest::RunCommand(command, &output)) << output;
  return output;
}

// The next minute, unless it is about to begin.
TDateTime NextMinute() {
  const TDateTime at = Now() + 4.0 / 86400;
  int y, m, d, h, n, s, ms;
  DecodeDateTime(at, y, m, d, h, n, s, ms);
  return EncodeDateTime(y, m, d, h, n, 0, 0) + 1.0 / 1440;
}

// Runs busybox crond on the spool until the task's run has ended (or some
// time after the next minute), and gives the task's run state then.
TTaskRunState RunUnderCrond(const std::string& spool, const std::string& dir, TTaskStore& store,
                            const std::string& id) {
  std::string output;
  EXPECT_EQ(0, kxtest::RunCommand("busybox crond -f -c " + Quote(spool) + " -L " + Quote(dir + "/crond.log") +
                                      " -l 8 > /dev/null 2>&1 & echo $!",
                                  &output));
  const int crond = StrToIntDef(Trim(output), 0);
  TTaskRunState state;
  for (int i = 0; crond > 0 && i < 80 * 4; ++i) {  // the next minute and the run
    state = store.ReadState(id);
    if (state.HasRun && state.Running.empty() && state.LastRunEnd != 0) break;
    Sleep(250);
  }
  Sleep(2000);  // what else the minute's lines would start
  if (crond > 0) ::kill(crond, SIGTERM);
  return state;
}

TEST(ScheduledRun, CrondFiresTheBlockAndTheRunnerExports) {
  KX_REQUIRE_MYSQL(server);
  if (kxtest::RunCommand("busybox crond --help") == 127) GTEST_SKIP() << "busybox has no crond";
  Sql(server,
      "DROP DATABASE IF EXISTS kx_sched_e2e; CREATE DATABASE kx_sched_e2e; "
      "CREATE TABLE kx_sched_e2e.orders (id INT PRIMARY KEY, item VARCHAR(20)); "
      "INSERT INTO kx_sched_e2e.orders VALUES (1, 'tea'), (2, 'cake, small'), (3, 'jam');");

  const std::string dir = kxtest::NewTempDir("sched e2e");
  const std::string spool = dir + "/spool";
  ::mkdir(spool.c_str(), 0700);
  kxtest::WriteFile(
      dir + "/orders.uld",
      "[Unload]\r\nConvertType=TableToSelectFile\r\nSourceType=Table\r\nDestType=Csv\r\n"
      "SourceSchema=kx_sched_e2e\r\nSourceTable=orders\r\nDestFile=" +
          dir +
          "/orders.csv\r\n"
          "Encoding=UTF-8\r\nDestDelimiter=,\r\nDestQuotedBy=\"\r\nDestHeader=-1\r\nLoadRowsType=All\r\n");
  const std::string batch = dir + "/orders.sh";
  kxtest::WriteFile(batch, "#!/bin/sh\n" + Quote(KX_KESTRIX_EXE) + " session=" + Quote(dir + "/orders.uld") +
                               " logfile=" + Quote(dir + "/run.log") + " mysql_server=" + Quote(server.host) +
                               " mysql_port=" + std::to_string(server.port) + " mysql_username=" + Quote(server.user) +
                               " mysql_password=" + Quote(server.password) + "\n");
  ::chmod(batch.c_str(), 0700);

  // The user's own crontab line, which the block must leave as it is.
  const std::vector<std::string> crontab = {"busybox", "crontab", "-c", spool};
  std::string output;
  ASSERT_EQ(0, kxtest::RunCommand("printf '# my own line\\n' | busybox crontab -c " + Quote(spool) + " -", &output))
      << output;

  auto env = TTaskEnvironment::Linux();
  env->RunnerPath = KX_TASKRUN_EXE;
  env->Crontab = crontab;
  TTaskScheduler scheduler(nullptr, env);
  ASSERT_FALSE(scheduler.RunningVistaOrLater()) << "no user service manager in tests: the crontab model";
  scheduler.Open();
  TTaskItem* item = scheduler.CreateNewItem("Nightly orders");
  item->SetApplicationName(batch);
  TTrigger* trigger = item->Triggers()->Add(ttOnce);
  const TDateTime at = NextMinute();
  trigger->SetBeginDate(at);
  trigger->SetStartTime(at);
  item->Triggers()->UpdateTriggers();
  item->Deactivate(true);

  ASSERT_EQ(0, kxtest::RunCommand(Join(crontab, " ") + " -l", &output)) << output;
  EXPECT_TRUE(StartsStr("# my own line\n" + CrontabBeginLine(env->Store->Folder()) + "\n", output)) << output;
  const std::string id = env->Store->Find("Nightly orders")->Id;

  const TTaskRunState state = RunUnderCrond(spool, dir, *env->Store, id);
  ASSERT_TRUE(state.HasRun) << kxtest::ReadFile(dir + "/crond.log");
  EXPECT_EQ(0, state.LastResult) << kxtest::ReadFile(dir + "/run.log");
  EXPECT_EQ("\"id\",\"item\"\r\n\"1\",\"tea\"\r\n\"2\",\"cake, small\"\r\n\"3\",\"jam\"\r\n",
            kxtest::ReadFile(dir + "/orders.csv"));
  EXPECT_TRUE(ContainsStr(kxtest::ReadFile(env->Store->Folder() + "/" + id + ".log"), "Scheduled run of"));
  Sql(server, "DROP DATABASE kx_sched_e2e;");
}

// Tasks due at the next minute, all but one edited by hand into files that
// cannot be read as written: each is listed as refused, naming its file and
// the key, and loses its crontab line; crond runs the sound one alone.
TEST(ScheduledRun, CrondRunsTheSoundTaskAndNoneOfTheHandEditedOnes) {
  if (kxtest::RunCommand("busybox crond --help") == 127) GTEST_SKIP() << "busybox has no crond";
  const std::string dir = kxtest::NewTempDir("sched e2e refused");
  const std::string spool = dir + "/spool";
  ::mkdir(spool.c_str(), 0700);
  auto env = TTaskEnvironment::Linux();
  env->RunnerPath = KX_TASKRUN_EXE;
  env->Crontab = {"busybox", "crontab", "-c", spool};
  TTaskScheduler scheduler(nullptr, env);
  ASSERT_FALSE(scheduler.RunningVistaOrLater()) << "no user service manager in tests: the crontab model";
  scheduler.Open();
  const std::string nul(1, '\0');
  const struct {
    std::string name, from, to, fault;
  } edits[] = {
      {"sound", "", "", ""},
      {"nul", "\r\nPath=/bin/sh\r\n", "\r\nPath=/bin/sh" + nul + ".bak\r\n", "holds a NUL byte in Path in [Action1]"},
      {"twice", "\r\n[Trigger1]\r\n", "\r\n[Trigger1]\r\nType=1\r\n\r\n[Trigger1]\r\n",
       "holds the section [Trigger1] twice"},
      {"misspelt", "\r\nDaysInterval=1\r\n", "\r\nDaysIntervall=7\r\nDaysInterval=1\r\n",
       "holds an unknown key: DaysIntervall in [Trigger1]"},
      {"hexadecimal", "\r\nDaysInterval=1\r\n", "\r\nDaysInterval=0x7\r\n",
       "holds a value that cannot be read: DaysInterval=0x7 in [Trigger1]"},
      {"signed", "\r\nDaysInterval=1\r\n", "\r\nDaysInterval=+7\r\n",
       "holds a value that cannot be read: DaysInterval=+7 in [Trigger1]"},
  };
  const TDateTime at = NextMinute();
  for (const auto& e : edits) {
    TTaskItem* item = scheduler.CreateNewItem(e.name);
    item->SetApplicationName("/bin/sh");
    item->SetParameters("-c \"echo " + e.name + " >> ran.txt\"");
    item->SetWorkingDirectory(dir);
    TTrigger* trigger = item->Triggers()->Add(ttOnce);
    trigger->SetBeginDate(at);
    trigger->SetStartTime(at);
    item->Triggers()->UpdateTriggers();
    item->Deactivate(true);
  }
  std::string ids, sound;
  std::map<std::string, std::string> reasons;  // by id
  for (const auto& e : edits) {
    const std::string id = env->Store->Find(e.name)->Id;
    ids += id + " ";
    if (e.from.empty()) {
      sound = id;
      continue;
    }
    const std::string file = env->Store->Folder() + "/" + id + ".task";
    const std::string text = kxtest::ReadFile(file);
    ASSERT_NE(std::string::npos, text.find(e.from)) << e.name << "\n" << text;
    kxtest::WriteFile(file, ReplaceAll(text, e.from, e.to));
    reasons[id] = "the task file \"" + file + "\" " + e.fault;
  }
  SyncActivation(*env);
  std::string output;
  ASSERT_EQ(0, kxtest::RunCommand("busybox crontab -c " + Quote(spool) + " -l", &output)) << output;
  EXPECT_TRUE(ContainsStr(output, "'--task' '" + sound + "'")) << output;
  for (const auto& [id, reason] : reasons) EXPECT_FALSE(ContainsStr(output, id)) << output;
  // The list the task window shows: the sound task, and the others refused with the reason.
  scheduler.Refresh();
  ASSERT_EQ(1, scheduler.Count());
  EXPECT_EQ("sound", scheduler.GetItem(0)->Name());
  std::map<std::string, std::string> listed;
  for (const auto& refused : scheduler.RefusedFiles()) listed[refused.Id] = refused.Reason;
  EXPECT_EQ(reasons, listed);

  const TTaskRunState state = RunUnderCrond(spool, dir, *env->Store, sound);
  ASSERT_TRUE(state.HasRun) << kxtest::ReadFile(dir + "/crond.log");
  EXPECT_EQ("Succeeded (run of " + FormatDateTime("yyyy-mm-dd hh:nn:ss", at) + ").", state.LastResultText);
  EXPECT_EQ("sound\n", kxtest::ReadFile(dir + "/ran.txt"));
  for (const auto& [id, reason] : reasons) EXPECT_FALSE(env->Store->ReadState(id).HasRun) << reason;
}

}  // namespace
