// The task list on the crontab model, with real clicks and keys under Xvfb and
// a real cron daemon: busybox crond on a spool of this test, whose crontab the
// scheduler writes through "busybox crontab -c <spool>". A saved query
// session, whose logon names no database, is scheduled with the wizard's
// defaults, its start the one proposed; the new task's row is selected, so
// Run runs it at once: the runner runs Kestrix, which runs the query in the
// session's database and exports its rows; at the start proposed crond does
// it again. A start that did not run (nobody logged on) and a run that
// failed (a wrong password) show their reason in the list, in Run's message
// and in the log.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimeEdit>
#include <QTreeWidget>

#include <cmath>
#include <functional>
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

TEST_F(CronTaskListTest, ASessionScheduledAtTheProposedStartRunsThroughRunAndUnderCrond) {
  KX_REQUIRE_MYSQL(server);
  if (kxtest::RunCommand("busybox crond --help") == 127) GTEST_SKIP() << "busybox has no crond";
  LoadCustomers(server);
  if (HasFatalFailure()) return;
  kxtest::TProcess crond(
      {"/bin/sh", "-c", "exec busybox crond -f -c " + Quote(spool) + " -L " + Quote(dir + "/crond.log") + " -l 8"}, {});

  const std::string name = "Customers next minute";
  TDateTime at = 0, proposedAt = 0;
  bool listedScheduled = false, newRowSelected = false;
  std::string loggedOffText, demandExport, scheduledRow[3], demandRow[3];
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
            // The start as the wizard proposes it, on the date it proposes: it
            // lies ahead, a minute or two from now.
            at = r.OnGui([&] {
              const QTime t = static_cast<QTimeEdit*>(time)->time();
              const QDate d = wizard->findChild<QDateEdit*>("dtStartDateOnce")->date();
              return EncodeDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), 0, 0);
            });
            proposedAt = Now();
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

            // The new task's row is selected: Run needs no click on it first.
            r.WaitFor("the new task listed", [&] { return Row(view, name) != nullptr; });
            newRowSelected = r.WaitFor("the new task selected", [&] {
              return Row(view, name)->isSelected() && list->findChild<QWidget*>("btnRun")->isEnabled();
            });
            r.Shot("task listed");
            r.Click("btnRun");
            r.WaitFor(
                "the run on demand listed",
                [&] { return Cell(r, view, name, 6) == "Succeeded (run on demand)." && kxtest::FileExists(exported); },
                90000);
            for (int i = 0; i < 3; ++i) demandRow[i] = Cell(r, view, name, 3 + (i == 2 ? 3 : i));
            demandExport = Exported();
            ::unlink(exported.c_str());
            r.Shot("after the run on demand");

            // crond starts the runner at the minute; the export takes a moment.
            listedScheduled = r.WaitFor(
                "the scheduled run", [&] { return State(name).Results >= 2 && State(name).Running.empty(); }, 180000);
            r.Click("btnRefresh");
            r.WaitFor("the scheduled run listed", [&] { return Cell(r, view, name, 3) != demandRow[0]; });
            for (int i = 0; i < 3; ++i) scheduledRow[i] = Cell(r, view, name, 3 + (i == 2 ? 3 : i));
            r.Shot("after the scheduled run");
            r.Click("btnClose");
          },
          300);
  crond.Kill();

  EXPECT_GT(at, proposedAt) << "the start proposed lies ahead";
  EXPECT_LE(at - proposedAt, 2.0 / 1440) << FormatDateTime("yyyy-mm-dd hh:nn:ss", at);
  EXPECT_TRUE(newRowSelected);
  EXPECT_EQ("[x] Tasks run from your crontab, which starts them whether you are logged on or not.", loggedOffText);
  EXPECT_EQ("Succeeded (run on demand).", demandRow[2]);
  EXPECT_EQ(queryRows, demandExport) << kxtest::ReadFile(dir + "/export.log");
  ASSERT_TRUE(listedScheduled) << kxtest::ReadFile(dir + "/crond.log") << LogOf(name);
  const std::string when = FormatDateTime("yyyy-mm-dd hh:nn:ss", at);
  EXPECT_NE("Never", scheduledRow[0]);
  EXPECT_NE(demandRow[0], scheduledRow[0]) << "the last run time moved on";
  EXPECT_EQ("No more runs", scheduledRow[1]) << "a task that runs once";
  EXPECT_EQ("Succeeded (run of " + when + ").", scheduledRow[2]) << LogOf(name);

  // The export, the crontab and the task's log.
  EXPECT_TRUE(ContainsStr(queryRows, "\tAda Lovelace\t")) << queryRows;
  EXPECT_EQ(queryRows, Exported()) << kxtest::ReadFile(dir + "/export.log");
  auto task = env->Store->Find(name);
  ASSERT_TRUE(task);
  EXPECT_EQ(Parameters(server, server.password), task->Definition->Actions[0]->Arguments);
  EXPECT_EQ(TASK_LOGON_PASSWORD, task->Definition->Principal.LogonType) << "runs whether logged on or not";
  std::string crontab;
  ASSERT_EQ(0, kxtest::RunCommand("busybox crontab -c " + Quote(spool) + " -l", &crontab));
  EXPECT_TRUE(StartsStr("# my own line\n" + CrontabBeginLine(env->Store->Folder()) + "\n", crontab)) << crontab;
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

// Two program instances on one task folder: A's properties are open while B
// (a second instance's scheduler on the same folder and crontab) saves the
// task or deletes it. A's OK over its Work Dir then says so and offers to read
// the list again; B's task file and crontab line stay, and a task B deleted
// does not come back.
TEST_F(CronTaskListTest, PropertiesSavedOverASecondInstancesChangeOrDeleteSayItAndKeepTheirs) {
  const TDateTime tomorrow = std::floor(Now()) + 1;
  {
    TTaskScheduler scheduler(nullptr, env);
    scheduler.Open();
    TTaskItem* item = scheduler.CreateNewItem("weekly");
    item->SetApplicationName("/bin/true");
    TTrigger* trigger = item->Triggers()->Add(ttOnce);
    trigger->SetBeginDate(tomorrow);
    trigger->SetStartTime(tomorrow + (8 * 60 + 46) / 1440.0);
    item->Triggers()->UpdateTriggers();
    item->Deactivate(true);
  }
  // The second instance: its own scheduler over the same folder and crontab.
  auto other = std::make_shared<TTaskEnvironment>(*env);
  auto crontab = [&] {
    std::string text;
    kxtest::RunCommand("busybox crontab -c " + Quote(spool) + " -l", &text);
    return text;
  };
  auto taskFile = [&] {
    auto task = env->Store->Find("weekly");
    return task ? kxtest::ReadFile(dir + "/tasks/" + task->Id + ".task") : std::string("(no task)");
  };
  struct TStep {
    std::string label;
    std::function<void()> otherDoes;
    std::string said;
    std::string fileAfter, crontabAfter;  // once B is done
    std::string fileEnd, crontabEnd;      // once A's OK is answered
  };
  std::vector<TStep> steps = {
      {"changed",
       [&] {
         TTaskScheduler scheduler(nullptr, other);
         scheduler.Open();
         TTaskItem* item = scheduler.ActivateTask("weekly");
         item->Activate();
         item->Triggers()->GetItem(0)->SetStartTime(tomorrow + (9 * 60 + 30) / 1440.0);
         item->Triggers()->UpdateTriggers();
         item->Deactivate(true);
       },
       {},
       {},
       {},
       {},
       {}},
      {"deleted",
       [&] {
         TTaskScheduler scheduler(nullptr, other);
         scheduler.Open();
         scheduler.DeleteTask("weekly");
       },
       {},
       {},
       {},
       {},
       {}},
  };
  kxtest::TXRig rig;
  rig.Run([&] { ShowTaskList(); },
          [&](kxtest::TXRig& r) {
            QWidget* list = r.WaitForWidget("TaskListForm");
            if (!list) return;
            auto* view = list->findChild<QTreeWidget*>("ListView");
            for (auto& step : steps) {
              r.WaitFor("the task listed", [&] { return Row(view, "weekly") != nullptr; });
              ClickRow(r, view, "weekly");
              r.Click("btnProperties");
              QPointer<QWidget> props = r.WaitForWidget("PropsDlg");
              if (!props) return;
              step.otherDoes();
              step.fileAfter = taskFile();
              step.crontabAfter = crontab();
              r.Click("edtWorkDir");
              r.Type(dir);
              r.Shot("work dir typed, the task " + step.label + " meanwhile");
              r.Click("btnOK");
              QWidget* box = r.WaitForWidget("MessageBox");
              if (!box) return;
              step.said = r.OnGui([&] {
                std::string text;
                for (auto* label : box->findChildren<QLabel*>()) text += label->text().toStdString();
                return text;
              });
              r.Shot("the task " + step.label + " meanwhile, said");
              r.Click("btnYes");
              r.WaitFor("the properties closed", [&] { return !props || !props->isVisible(); });
              step.fileEnd = taskFile();
              step.crontabEnd = crontab();
              r.Shot("the list read again after the task was " + step.label);
              if (step.label == "changed") continue;
              r.WaitFor("the deleted task gone from the list", [&] { return Row(view, "weekly") == nullptr; });
            }
            r.Click("btnClose");
          },
          120);

  for (const auto& step : steps) {
    EXPECT_TRUE(ContainsStr(step.said, "The task \"weekly\" was " + step.label)) << step.said;
    EXPECT_TRUE(ContainsStr(step.said, "Your changes were not saved.")) << step.said;
    EXPECT_TRUE(ContainsStr(step.said, "Read the task list again")) << step.said;
    // B's task file and crontab stay byte for byte: A's Work Dir is not saved over them.
    EXPECT_EQ(step.fileAfter, step.fileEnd) << step.label;
    EXPECT_EQ(step.crontabAfter, step.crontabEnd) << step.label;
  }
  EXPECT_TRUE(ContainsStr(steps[0].crontabAfter, "30 9 ")) << steps[0].crontabAfter;
  EXPECT_FALSE(ContainsStr(steps[0].fileEnd, "=" + dir + "\n")) << "no Work Dir of A's: " << steps[0].fileEnd;
  EXPECT_EQ("(no task)", steps[1].fileEnd) << "the deleted task did not come back";
  EXPECT_FALSE(ContainsStr(crontab(), "'--task'")) << crontab();
  EXPECT_TRUE(StartsStr("# my own line\n", crontab())) << crontab();
}
