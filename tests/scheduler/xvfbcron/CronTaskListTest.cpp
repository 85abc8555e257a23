// The task list on the crontab model, with real clicks and keys under Xvfb and
// a real cron daemon: busybox crond on a spool of this test, whose crontab the
// scheduler writes through "busybox crontab -c <spool>". A saved query
// session, whose logon names no database, is scheduled with the wizard's
// defaults for the next minute; crond starts the runner, which runs Kestrix,
// which runs the query in the session's database and exports its rows; Run
// does it again. A start that did not run (nobody logged on) and a run that
// failed (a wrong password) show their reason in the list, in Run's message
// and in the log.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimeEdit>
#include <QTreeWidget>

#include <cmath>
#include <optional>

#include "platform/rtl/StrUtils.h"
#include "platform/taskscheduler/TaskActivation.h"
#include "platform/taskscheduler/TaskRunner.h"
#include "platform/taskscheduler/TaskStore.h"
#include "platform/taskscheduler/TaskText.h"
#include "scheduler/forms/TaskList.h"
#include "tests/support/GuiTest.h"
#include "tests/support/TestEnv.h"
#include "tests/support/XvfbRig.h"

namespace {

std::string Quote(const std::string& s) { return "'" + ReplaceAll(s, "'", "'\\''") + "'"; }

std::string Mysql(const kxtest::MysqlServer& server, const std::string& sqlFile) {
  std::string output;
  EXPECT_EQ(0, kxtest::RunCommand("MYSQL_PWD=" + Quote(server.password) + " mariadb --no-defaults -h " +
                                      Quote(server.host) + " -P " + std::to_string(server.port) + " -u " +
                                      Quote(server.user) + " < " + Quote(sqlFile),
                                  &output))
      << output;
  return output;
}

class CronTaskListTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(kxtest::StartXvfb());
    kxtest::GuiApp();
  }
  void SetUp() override {
    ::mkdir(spool.c_str(), 0700);
    // The user's own line, which the block must leave as it is.
    std::string output;
    ASSERT_EQ(0, kxtest::RunCommand("printf '# my own line\\n' | busybox crontab -c " + Quote(spool) + " -", &output))
        << output;
    // The user's schedule: the store in this test's folder, the machine's own
    // commands (no user service manager runs in tests: the crontab model).
    env = std::make_shared<TTaskEnvironment>();
    env->System = std::make_shared<TTaskSystem>();
    env->Store = std::make_shared<TFileTaskStore>(dir + "/tasks");
    env->UnitFolder = dir + "/systemd/user";
    env->AutostartFolder = dir + "/autostart";
    env->RunnerPath = KX_TASKRUN_EXE;
    env->Crontab = {"busybox", "crontab", "-c", spool};
    TTaskEnvironment::SetDefault(env);
  }
  void TearDown() override { TTaskEnvironment::SetDefault(nullptr); }

  // The demo's customers table in a schema of this test, and a saved query
  // export of it as the query window saves one: the query names its table
  // alone and runs in the database the session keeps.
  void LoadCustomers(const kxtest::MysqlServer& server) {
    const std::string demo = kxtest::ReadFile(std::string(KX_SOURCE_DIR) + "/demo/demo.sql");
    const size_t from = demo.find("CREATE TABLE customers");
    const size_t to = demo.find("CREATE TABLE", from + 1);
    ASSERT_NE(std::string::npos, from);
    kxtest::WriteFile(dir + "/customers.sql",
                      "DROP DATABASE IF EXISTS kx_sched_cron;\n"
                      "CREATE DATABASE kx_sched_cron CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;\n"
                      "USE kx_sched_cron;\n" +
                          demo.substr(from, to - from));
    Mysql(server, dir + "/customers.sql");
    kxtest::WriteFile(session,
                      "[Unload]\n"
                      "ConvertType=QueryToSelectFile\n"
                      "SourceType=Query\n"
                      "DestType=Csv\n"
                      "SourceStoreType=\n"
                      "SourceSchema=kx_sched_cron\n"
                      "Sql=" +
                          std::string(kQuery) +
                          "\n"
                          "DestFile=export/customers.csv\n"
                          "Encoding=UTF-8\n"
                          "DestDelimiter=,\n"
                          "DestQuotedBy=\"\n"
                          "DestQuotedNumber=0\n"
                          "DestHeader=-1\n"
                          "DestTrailing=0\n"
                          "DestReplaceCRLF=0\n"
                          "LoadRowsType=All\n"
                          "LoadRows=0\n"
                          "SkipRows=0\n"
                          "ErrorsToAllow=50\n"
                          "LogFile=\n");
    // The rows the query gives, as `mariadb --batch` shows them.
    kxtest::WriteFile(dir + "/query.sql", "USE kx_sched_cron;\n" + std::string(kQuery) + ";\n");
    queryRows = Mysql(server, dir + "/query.sql");
  }
  // Kestrix's parameters for the session, logged on with the password given
  // and no database.
  std::string Parameters(const kxtest::MysqlServer& server, const std::string& password) {
    return "session=\"" + session + "\" logfile=\"" + dir + "/export.log\" mysql_server=" + server.host +
           " mysql_port=" + std::to_string(server.port) + " mysql_username=" + server.user +
           " mysql_password=" + password;
  }
  static QTreeWidgetItem* Row(QTreeWidget* view, const std::string& name) {
    for (int i = 0; i < view->topLevelItemCount(); ++i)
      if (view->topLevelItem(i)->text(0).toStdString() == name) return view->topLevelItem(i);
    return nullptr;
  }
  static void ClickRow(kxtest::TXRig& r, QTreeWidget* view, const std::string& name) {
    const QRect rect = r.OnGui([&] { return view->visualItemRect(Row(view, name)); });
    r.ClickAt("ListView", rect.center().x(), rect.center().y() + view->header()->height());
    r.WaitFor("the task " + name + " selected", [&] { return Row(view, name)->isSelected(); });
  }
  static std::string Cell(kxtest::TXRig& r, QTreeWidget* view, const std::string& name, int column) {
    return r.OnGui([&] {
      QTreeWidgetItem* row = Row(view, name);
      return row ? row->text(column).toStdString() : std::string("(no row)");
    });
  }
  TTaskRunState State(const std::string& name) {
    auto task = env->Store->Find(name);
    return task ? env->Store->ReadState(task->Id) : TTaskRunState();
  }
  std::string LogOf(const std::string& name) {
    auto task = env->Store->Find(name);
    return task ? kxtest::ReadFile(dir + "/tasks/" + task->Id + ".log") : "";
  }
  // What the customers export holds, read by Python's csv module: a line a
  // row, its values parted by tabs.
  std::string Exported() {
    std::string output;
    kxtest::RunCommand("/usr/bin/python3 -c " +
                           Quote("import csv,sys\n"
                                 "for row in csv.reader(open(sys.argv[1],encoding='utf-8-sig',newline='')):\n"
                                 "  print('\\t'.join(row))") +
                           " " + Quote(exported),
                       &output);
    return output;
  }

  // The active customers, by a query that names its table alone.
  static constexpr const char* kQuery = "select id, name, country from customers where active = 1 order by id";

  const std::string dir = kxtest::NewTempDir("cron");
  const std::string spool = dir + "/spool";
  const std::string session = dir + "/customers.ulq";
  const std::string exported = dir + "/export/customers.csv";
  std::string queryRows;
  std::shared_ptr<TTaskEnvironment> env;
};

TEST_F(CronTaskListTest, ASessionScheduledForTheNextMinuteRunsUnderCrondAndThroughRun) {
  KX_REQUIRE_MYSQL(server);
  if (kxtest::RunCommand("busybox crond --help") == 127) GTEST_SKIP() << "busybox has no crond";
  LoadCustomers(server);
  if (HasFatalFailure()) return;
  kxtest::TProcess crond(
      {"/bin/sh", "-c", "exec busybox crond -f -c " + Quote(spool) + " -L " + Quote(dir + "/crond.log") + " -l 8"}, {});

  const std::string name = "Customers next minute";
  TDateTime at = 0;
  bool ticked = false, listedScheduled = false;
  std::string loggedOffText, scheduledRow[3], demandRow[3];
  kxtest::TXRig rig;
  rig.Run([&] { ShowTaskList(); },
          [&](kxtest::TXRig& r) {
            QWidget* list = r.WaitForWidget("TaskListForm");
            if (!list) return;
            auto* view = list->findChild<QTreeWidget*>("ListView");
            r.Click("btnNew");
            QWidget* wizard = r.WaitForWidget("NewTaskWizard");
            if (!wizard) return;
            r.Click("edtApplicationName");
            r.Key("ctrl+a");
            r.Type(KX_KESTRIX_EXE);
            r.Click("edtParameters");
            r.Type(Parameters(server, server.password));
            r.Click("edtWorkDir");
            r.Type(dir);
            r.Shot("custom data");
            r.Click("btnNext");
            r.Click("edtTaskName");
            r.Type(name);
            r.Shot("task name, one time only");
            r.Click("btnNext");
            QWidget* time = r.WaitForWidget("dtStartTimeOnce");
            if (!time) return;
            // The next minute that leaves the wizard time to finish, on today's date
            // (the date's default).
            for (;;) {
              const TDateTime now = Now();
              at = (std::floor((now + 20.0 / 86400) * 1440) + 1) / 1440;
              if (std::floor(at) == std::floor(now)) break;
              Sleep(5000);
            }
            // The hour selected first: a time edit takes what is typed into one
            // section at a time, and the next minute may be in the next hour.
            r.Click("dtStartTimeOnce");
            r.Key("Home");
            r.Key("shift+Right");
            r.Key("shift+Right");
            r.Type(FormatDateTime("hh:nn", at));
            ticked = r.WaitFor("the start time typed", [&] {
              return static_cast<QTimeEdit*>(time)->time().toString("HH:mm").toStdString() ==
                     FormatDateTime("hh:nn", at);
            });
            r.Shot("trigger details");
            r.Click("btnNext");
            r.WaitForWidget("ckbRunLoggedOff");
            loggedOffText = r.OnGui([&] {
              auto* box = wizard->findChild<QCheckBox*>("ckbRunLoggedOff");
              return (box->isChecked() ? "[x] " : "[ ] ") +
                     wizard->findChild<QLabel*>("lblLoggedOff")->text().toStdString();
            });
            r.Shot("account info as it starts");
            r.Click("btnNext");
            r.WaitForWidget("lblTaskNextTime");
            r.Click("btnNext");  // "&Finish"

            r.WaitFor("the new task listed", [&] { return Row(view, name) != nullptr; });
            r.Shot("task listed");
            // crond starts the runner at the minute; the export takes a moment.
            listedScheduled = r.WaitFor(
                "the scheduled run", [&] { return State(name).Results >= 1 && State(name).Running.empty(); }, 150000);
            r.Click("btnRefresh");
            r.WaitFor("the run listed", [&] { return Cell(r, view, name, 3) != "Never"; });
            for (int i = 0; i < 3; ++i) scheduledRow[i] = Cell(r, view, name, 3 + (i == 2 ? 3 : i));
            r.Shot("after the scheduled run");

            // The same through Run: the row changes when the run ends. The list
            // shows the last run to the second, and a quick scheduled run can end
            // within the second it started: Run waits for the next second.
            while (LocaleDateTimeText(Now()) == scheduledRow[0]) Sleep(100);
            ::unlink(exported.c_str());
            ClickRow(r, view, name);
            r.Click("btnRun");
            r.WaitFor(
                "the run on demand listed",
                [&] { return Cell(r, view, name, 6) == "Succeeded (run on demand)." && kxtest::FileExists(exported); },
                90000);
            for (int i = 0; i < 3; ++i) demandRow[i] = Cell(r, view, name, 3 + (i == 2 ? 3 : i));
            r.Shot("after the run on demand");
            r.Click("btnClose");
          },
          300);
  crond.Kill();

  EXPECT_TRUE(ticked);
  EXPECT_EQ("[x] Tasks run from your crontab, which starts them whether you are logged on or not.", loggedOffText);
  ASSERT_TRUE(listedScheduled) << kxtest::ReadFile(dir + "/crond.log") << LogOf(name);
  const std::string when = FormatDateTime("yyyy-mm-dd hh:nn:ss", at);
  EXPECT_NE("Never", scheduledRow[0]);
  EXPECT_EQ("No more runs", scheduledRow[1]) << "a task that runs once";
  EXPECT_EQ("Succeeded (run of " + when + ").", scheduledRow[2]) << LogOf(name);
  EXPECT_EQ("Succeeded (run on demand).", demandRow[2]);
  EXPECT_NE(scheduledRow[0], demandRow[0]) << "the last run time moved on";

  // The export, the crontab and the task's log.
  EXPECT_TRUE(ContainsStr(queryRows, "\tAda Lovelace\t")) << queryRows;
  EXPECT_EQ(queryRows, Exported()) << kxtest::ReadFile(dir + "/export.log");
  auto task = env->Store->Find(name);
  ASSERT_TRUE(task);
  EXPECT_EQ(TASK_LOGON_PASSWORD, task->Definition->Principal.LogonType) << "runs whether logged on or not";
  std::string crontab;
  ASSERT_EQ(0, kxtest::RunCommand("busybox crontab -c " + Quote(spool) + " -l", &crontab));
  EXPECT_TRUE(StartsStr("# my own line\n" + std::string(kCrontabBegin) + "\n", crontab)) << crontab;
  EXPECT_TRUE(ContainsStr(crontab, "'" + std::string(KX_TASKRUN_EXE) + "' '--task' '" + task->Id + "'")) << crontab;
  const std::string log = LogOf(name);
  EXPECT_TRUE(ContainsStr(log, "Scheduled run of " + when + ".")) << log;
  EXPECT_TRUE(ContainsStr(log, "Run on demand.")) << log;
}

TEST_F(CronTaskListTest, AStartThatDidNotRunAndAFailedRunShowWhyInTheListAndTheLog) {
  KX_REQUIRE_MYSQL(server);
  LoadCustomers(server);
  if (HasFatalFailure()) return;
  // Two tasks of the crontab model: one that needs the user logged on, one
  // whose session logs on with a wrong password.
  const TDateTime tomorrow = std::floor(Now()) + 1;
  {
    TTaskScheduler scheduler(nullptr, env);
    scheduler.Open();
    TTaskItem* login = scheduler.CreateNewItem("Needs a login");
    login->SetApplicationName("/bin/true");
    TTrigger* trigger = login->Triggers()->Add(ttOnce);
    trigger->SetBeginDate(tomorrow);
    trigger->SetStartTime(tomorrow + 9.0 / 24);
    login->Triggers()->UpdateTriggers();
    TTaskFlags flags = login->Flags();
    flags.insert(tfRunOnlyIfLoggedOn);
    login->SetFlags(flags);
    login->Deactivate(true);
    TTaskItem* wrong = scheduler.CreateNewItem("Wrong password");
    wrong->SetApplicationName(KX_KESTRIX_EXE);
    wrong->SetParameters(Parameters(server, "not-the-password"));
    wrong->SetWorkingDirectory(dir);
    TTrigger* once = wrong->Triggers()->Add(ttOnce);
    once->SetBeginDate(tomorrow);
    once->SetStartTime(tomorrow + 9.0 / 24);
    wrong->Triggers()->UpdateTriggers();
    wrong->Deactivate(true);
  }
  // The tick at 09:00 tomorrow when nobody is logged on (the runner, with the
  // clock moved on and logind's answer given).
  {
    auto later = std::make_shared<TTaskEnvironment>(*env);
    auto clock = std::make_shared<TFakeTaskSystem>();
    clock->Clock = tomorrow + 9.0 / 24 + 20.0 / 86400;
    later->System = clock;
    TRunnerProbes probes;
    probes.UserLoggedOn = [] { return false; };
    TRunnerOptions tick;
    tick.TaskId = env->Store->Find("Needs a login")->Id;
    EXPECT_EQ(0, TTaskRunner(*later, probes).Run(tick));
  }

  const std::string skipped = "Did not start: the user is not logged on (run of " +
                              FormatDateTime("yyyy-mm-dd", tomorrow) + " 09:00:00).";
  // Kestrix's own last word on it follows.
  const std::string failed = "Failed: \"" + std::string(KX_KESTRIX_EXE) + "\" ended with exit code 1: ";
  std::string skippedCell, failedCell, message;
  kxtest::TXRig rig;
  rig.Run([&] { ShowTaskList(); },
          [&](kxtest::TXRig& r) {
            QWidget* list = r.WaitForWidget("TaskListForm");
            if (!list) return;
            auto* view = list->findChild<QTreeWidget*>("ListView");
            r.WaitFor("both tasks listed", [&] { return view->topLevelItemCount() == 2; });
            skippedCell = Cell(r, view, "Needs a login", 6);
            r.Shot("the start that did not run");
            ClickRow(r, view, "Wrong password");
            r.Click("btnRun");
            QWidget* box = r.WaitForWidget("MessageBox", 60000);
            if (!box) return;
            message = r.OnGui([&] { return static_cast<QMessageBox*>(box)->text().toStdString(); });
            r.Shot("why the run failed");
            r.Click("btnOK");
            r.WaitFor("the failure listed", [&] { return StartsStr(failed, Cell(r, view, "Wrong password", 6)); });
            failedCell = Cell(r, view, "Wrong password", 6);
            r.Shot("the failed run listed");
            r.Click("btnClose");
          },
          120);

  EXPECT_EQ(skipped, skippedCell);
  EXPECT_TRUE(StartsStr(failed, failedCell) && ContainsStr(failedCell, "Access denied")) << failedCell;
  EXPECT_EQ("The task \"Wrong password\": " + failedCell, message);
  EXPECT_TRUE(ContainsStr(LogOf("Needs a login"), "The task does not start: the user is not logged on."))
      << LogOf("Needs a login");
  // Kestrix's own error reaches the task's log, then the runner's word on it.
  const std::string log = LogOf("Wrong password");
  EXPECT_TRUE(ContainsStr(log, "Access denied")) << log;
  EXPECT_TRUE(ContainsStr(log, "\"" + std::string(KX_KESTRIX_EXE) + "\" ended with exit code 1.")) << log;
  EXPECT_FALSE(kxtest::FileExists(exported));
}

}  // namespace
