// Scheduling saved sessions with real clicks and keys under Xvfb. A dialog
// standing in for the batch-file dialog writes the batch file of the demo's
// customer export and calls CreateAndScheduleTask; the user fills the
// new-task wizard, finishes, and runs the task from the task list, which
// starts the real runner, which runs the batch file, which exports the file.
// The task list opened on its own makes a task for a session file, shows its
// properties and deletes it.
// Timers are not really installed: the machine's systemctl, crontab and
// loginctl are a recording fake, the store and unit files live in the test's
// folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <map>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

#include "database/UDBObjectFactory.h"
#include "engine/ULogonBatchFileCreator.h"
#include "foundation/forms/UPrompts.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/StrUtils.h"
#include "platform/taskscheduler/TaskActivation.h"
#include "platform/taskscheduler/TaskStore.h"
#include "scheduler/forms/TaskList.h"
#include "tests/support/GuiTest.h"
#include "tests/support/TestEnv.h"
#include "tests/support/XvfbRig.h"

namespace {

std::string Quote(const std::string& s) { return "'" + ReplaceAll(s, "'", "'\\''") + "'"; }

// The machine as the scheduler sees it: commands recorded and answered by the
// fake, but tasks started on demand really start (the runner).
class TRunningFakeSystem : public TFakeTaskSystem {
public:
  void StartDetached(const std::vector<std::string>& argv) override {
    TFakeTaskSystem::StartDetached(argv);
    TTaskSystem::StartDetached(argv);
  }
};

// The demo's customers table in a schema of this test.
void LoadCustomers(const kxtest::MysqlServer& server, const std::string& dir) {
  const std::string demo = kxtest::ReadFile(std::string(KX_SOURCE_DIR) + "/demo/demo.sql");
  const size_t from = demo.find("CREATE TABLE customers");
  const size_t to = demo.find("CREATE TABLE", from + 1);
  ASSERT_NE(std::string::npos, from);
  kxtest::WriteFile(dir + "/customers.sql",
                    "DROP DATABASE IF EXISTS kx_sched_gui;\n"
                    "CREATE DATABASE kx_sched_gui CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;\n"
                    "USE kx_sched_gui;\n" +
                        demo.substr(from, to - from));
  std::string output;
  ASSERT_EQ(0, kxtest::RunCommand("MYSQL_PWD=" + Quote(server.password) + " mariadb --no-defaults -h " +
                                      Quote(server.host) + " -P " + std::to_string(server.port) + " -u " +
                                      Quote(server.user) + " < " + Quote(dir + "/customers.sql"),
                                  &output))
      << output;
}

class ScheduleRealInputTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(kxtest::StartXvfb());
    kxtest::GuiApp();
  }
  void TearDown() override { TTaskEnvironment::SetDefault(nullptr); }

  // The user's schedule as the windows open it: a task store and unit folders
  // in the test's folder, and the machine answered by the system given.
  std::shared_ptr<TTaskEnvironment> UseSchedule(const std::shared_ptr<TFakeTaskSystem>& system) {
    auto env = std::make_shared<TTaskEnvironment>();
    system->User = TTaskSystem().UserName();
    env->System = system;
    env->Store = std::make_shared<TFileTaskStore>(dir + "/tasks");
    env->UnitFolder = dir + "/systemd/user";
    env->AutostartFolder = dir + "/autostart";
    env->RunnerPath = KX_TASKRUN_EXE;
    TTaskEnvironment::SetDefault(env);
    return env;
  }
  // The demo's saved customer export, reading from the schema given.
  std::string DemoSession(const std::string& schema) {
    const std::string session = dir + "/customers_csv.uld";
    kxtest::WriteFile(session,
                      ReplaceAll(kxtest::ReadFile(std::string(KX_SOURCE_DIR) + "/demo/sessions/customers_csv.uld"),
                                 "SourceSchema=kestrix_demo", "SourceSchema=" + schema));
    return session;
  }
  // Selects the first row of the task list with a click.
  static void ClickFirstRow(kxtest::TXRig& r, QTreeWidget* view) {
    const QRect row = r.OnGui([&] { return view->visualItemRect(view->topLevelItem(0)); });
    r.ClickAt("ListView", row.center().x(), row.center().y() + view->header()->height());
    r.WaitFor("the task selected", [&] { return view->topLevelItem(0)->isSelected(); });
  }

  const std::string dir = kxtest::NewTempDir("scheduled demo");
};

TEST_F(ScheduleRealInputTest, BatchFileIsScheduledThroughTheWizardAndRunFromTheTaskList) {
  KX_REQUIRE_MYSQL(server);
  LoadCustomers(server, dir);
  if (HasFatalFailure()) return;
  const std::string session = DemoSession("kx_sched_gui");
  auto system = std::make_shared<TRunningFakeSystem>();
  auto env = UseSchedule(system);

  // The logon the batch file's session carries (the user chose to save the password).
  auto logon = TDBObjectFactory::CreateDBLogonOption("Mysql");
  TStringList params;
  params.Add("mysql_server=" + server.host);
  params.Add("mysql_port=" + std::to_string(server.port));
  params.Add("mysql_username=" + server.user);
  params.Add("mysql_password=" + server.password);
  logon->LoadFromCmdLine(params);
  logon->SavePassword = true;
  TLogonBatchFileCreator creator;
  creator.SetSourceLogonOption(logon.get());

  // Stands in for the batch-file dialog: its "Create && Schedule Task" button.
  QDialog batchDialog;
  batchDialog.setObjectName("LogonBatchFileCreateDlg");
  batchDialog.setWindowTitle("Create Batch File");
  auto* button = new QPushButton("Create && Schedule Task", &batchDialog);
  button->setObjectName("btnScheduleTask");
  (new QVBoxLayout(&batchDialog))->addWidget(button);
  batchDialog.setGeometry(40, 40, 300, 80);
  const std::string batchFile = dir + "/customers_csv.sh";
  bool created = false;
  QObject::connect(button, &QPushButton::clicked, [&] {
    auto options = creator.CreateBatchOptions();
    options->SessionFile = session;
    options->LogFile = dir + "/customers_csv.log";
    options->BatchFile = batchFile;
    options->ExeName = KX_KESTRIX_EXE;
    if (!options->Validate()) return ShowMessage(options->ErrorText);
    options->CreateBatchFile();
    if (CreateAndScheduleTask(batchFile, &batchDialog)) {
      created = true;
      batchDialog.accept();
    }
  });

  const std::string exported = dir + "/export/customers.csv";
  std::string program, finishSchedule, lastRun;
  kxtest::TXRig rig;
  rig.Run(
      [&] { ExecModal(batchDialog); },
      [&](kxtest::TXRig& r) {
        r.Click("btnScheduleTask");
        QWidget* wizard = r.WaitForWidget("NewTaskWizard");
        if (!wizard) return;
        program = r.OnGui([&] { return wizard->findChild<QLineEdit*>("edtApplicationName")->text().toStdString(); });
        r.Click("edtWorkDir");
        r.Type(dir);
        r.Shot("custom data");
        r.Click("btnNext");
        r.WaitForWidget("edtTaskName");
        r.Click("edtTaskName");
        r.Type("Demo customers");
        r.Key("Tab");
        r.Key("Down");  // "Daily"
        r.WaitFor("Daily chosen", [&] { return wizard->findChild<QComboBox*>("ComboBox1")->currentIndex() == 1; });
        r.Shot("task name");
        r.Click("btnNext");
        r.WaitForWidget("dtStartTimeDaily");
        r.Shot("trigger details");
        r.Click("btnNext");
        r.WaitForWidget("edtAccount");
        r.Shot("account info");
        r.Click("btnNext");
        r.WaitForWidget("lblTaskNextTime");
        finishSchedule = r.OnGui([&] { return wizard->findChild<QLabel*>("lblTaskNextTime")->text().toStdString(); });
        r.Shot("finish");
        r.Click("btnNext");  // "&Finish"

        QWidget* list = r.WaitForWidget("TaskListForm");
        if (!list) return;
        auto* view = list->findChild<QTreeWidget*>("ListView");
        r.WaitFor("the new task listed", [&] { return view->topLevelItemCount() == 1; });
        ClickFirstRow(r, view);
        r.Shot("task list");
        r.Click("btnRun");
        r.WaitFor(
            "the export written by the scheduled run",
            [&] {
              auto task = env->Store->Find("Demo customers");
              if (!task) return false;
              const TTaskRunState state = env->Store->ReadState(task->Id);
              return state.HasRun && state.Running.empty() && state.LastRunEnd != 0;
            },
            90000);
        r.Click("btnRefresh");
        r.WaitFor("the last run shown", [&] { return view->topLevelItem(0)->text(3) != "Never"; });
        lastRun = r.OnGui([&] { return view->topLevelItem(0)->text(3).toStdString(); });
        r.Shot("after the run");
        r.Click("btnClose");
      },
      150);

  EXPECT_TRUE(created);
  EXPECT_EQ(batchFile, program);
  EXPECT_TRUE(StartsStr("At ", finishSchedule) && ContainsStr(finishSchedule, "every day")) << finishSchedule;
  EXPECT_NE("Never", lastRun);

  // The store file.
  auto task = env->Store->Find("Demo customers");
  ASSERT_TRUE(task);
  const std::string taskFile = kxtest::ReadFile(dir + "/tasks/" + task->Id + ".task");
  EXPECT_TRUE(ContainsStr(taskFile, batchFile)) << taskFile;
  ASSERT_EQ(1u, task->Definition->Actions.size());
  EXPECT_EQ(batchFile, task->Definition->Actions[0]->Path);
  EXPECT_EQ(dir, task->Definition->Actions[0]->WorkingDirectory);
  ASSERT_EQ(1u, task->Definition->Triggers.size());
  EXPECT_EQ(TASK_TRIGGER_DAILY, task->Definition->Triggers[0]->Type);
  EXPECT_EQ(system->UserName(), task->Definition->Principal.UserId);

  // The systemd units, and the commands that would have installed them.
  const std::string unit = dir + "/systemd/user/" + TaskUnitName(task->Id);
  EXPECT_TRUE(ContainsStr(kxtest::ReadFile(unit + ".service"),
                          "ExecStart=\"" + std::string(KX_TASKRUN_EXE) + "\" \"--task\" \"" + task->Id + "\""));
  const std::string timer = kxtest::ReadFile(unit + ".timer");
  const std::string start = task->Definition->Triggers[0]->StartBoundary;
  EXPECT_TRUE(ContainsStr(timer, "OnCalendar=*-*-* " + start.substr(11, 5) + ":00\n")) << timer;
  // systemd's own checks: the units load and name a runner that is there and
  // executable, and every calendar line is one systemd reads.
  std::string verified;
  EXPECT_EQ(0, kxtest::RunCommand("cd " + Quote(dir + "/systemd/user") + " && systemd-analyze --user verify ./" +
                                      TaskUnitName(task->Id) + ".service ./" + TaskUnitName(task->Id) + ".timer",
                                  &verified))
      << verified;
  int calendars = 0;
  for (const auto& line : Split(timer, "\n")) {
    if (!StartsStr("OnCalendar=", line)) continue;
    ++calendars;
    std::string output;
    EXPECT_EQ(0, kxtest::RunCommand("systemd-analyze calendar " + Quote(line.substr(11)), &output)) << output;
  }
  EXPECT_EQ(1, calendars) << timer;
  const auto commands = system->CommandLines();
  EXPECT_NE(commands.end(), std::find(commands.begin(), commands.end(), "systemctl --user daemon-reload"));
  EXPECT_NE(commands.end(), std::find(commands.begin(), commands.end(),
                                      "systemctl --user enable " + TaskUnitName(task->Id) + ".timer"));
  ASSERT_EQ(1u, system->Started.size());
  EXPECT_EQ("--now", system->Started[0].back());

  // The run: the runner started the batch file, which exported the session.
  const TTaskRunState state = env->Store->ReadState(task->Id);
  EXPECT_EQ(0, state.LastResult) << kxtest::ReadFile(dir + "/tasks/" + task->Id + ".log")
                                 << kxtest::ReadFile(dir + "/customers_csv.log");
  ASSERT_TRUE(kxtest::FileExists(exported)) << kxtest::ReadFile(dir + "/customers_csv.log");
  std::string output;
  ASSERT_EQ(0, kxtest::RunCommand("/usr/bin/python3 -c " +
                                      Quote("import csv,sys\n"
                                            "rows=list(csv.reader(open(sys.argv[1],encoding='utf-8-sig',newline='')))\n"
                                            "print(len(rows)); print(rows[0][1]); print(rows[1][1])") +
                                      " " + Quote(exported),
                                  &output))
      << output;
  EXPECT_EQ("9\nname\nAda Lovelace\n", output);
}

// The scheduler opened on its own, as the main window opens it: a task for a
// saved session is made with New Task, shown in the list, changed in its
// properties and deleted, each step with the pointer and the keyboard.
TEST_F(ScheduleRealInputTest, TaskForASessionIsMadeChangedAndDeletedFromTheTaskList) {
  const std::string session = DemoSession("kestrix_demo");
  auto system = std::make_shared<TFakeTaskSystem>();
  auto env = UseSchedule(system);
  // The user's service manager does not linger.
  system->Answer = [user = system->User](const TFakeTaskSystem::TCall& call) {
    return Join(call.Argv, " ") == "loginctl show-user --property=Linger --value -- " + user ? TCommandResult{0, "no\n"}
                                                                                             : TCommandResult{};
  };

  std::string lingerText, accountLingerText, accountUser, target, shownProgram, shownParameters;
  int rowsAfterDelete = -1;
  bool deletedInStore = false;
  std::optional<TStoredTask> stored;
  kxtest::TXRig rig;
  rig.Run(
      [&] { ShowTaskList(); },
      [&](kxtest::TXRig& r) {
        QWidget* list = r.WaitForWidget("TaskListForm");
        if (!list) return;
        auto* view = list->findChild<QTreeWidget*>("ListView");
        target = r.OnGui([&] { return list->findChild<QLabel*>("pnlTarget")->text().toStdString(); });
        r.Shot("empty list");
        r.Click("btnNew");
        QWidget* wizard = r.WaitForWidget("NewTaskWizard");
        if (!wizard) return;
        r.Click("edtApplicationName");
        r.Key("ctrl+a");
        r.Type(KX_KESTRIX_EXE);
        r.Click("edtParameters");
        r.Type("session=" + session);
        r.Click("edtWorkDir");
        r.Type(dir);
        r.Shot("custom data");
        r.Click("btnNext");
        r.Click("edtTaskName");
        r.Type("Customers CSV");
        r.Key("Tab");
        r.Key("Down");  // "Daily"
        r.WaitFor("Daily chosen", [&] { return wizard->findChild<QComboBox*>("ComboBox1")->currentIndex() == 1; });
        r.Click("btnNext");
        r.WaitForWidget("dtStartTimeDaily");
        r.Click("btnNext");
        r.Click("ckbRunLoggedOff");
        r.WaitFor("running logged off chosen",
                  [&] { return wizard->findChild<QCheckBox*>("ckbRunLoggedOff")->isChecked(); });
        lingerText = r.OnGui([&] { return wizard->findChild<QLabel*>("lblLoggedOff")->text().toStdString(); });
        r.Shot("account info");
        r.Click("btnNext");
        r.WaitForWidget("lblTaskNextTime");
        r.Click("btnNext");  // "&Finish"

        r.WaitFor("the new task listed", [&] { return view->topLevelItemCount() == 1; });
        r.Shot("task listed");
        ClickFirstRow(r, view);
        r.Click("btnProperties");
        QPointer<QWidget> props = r.WaitForWidget("PropsDlg");
        if (!props) return;
        shownProgram = r.OnGui([&] { return props->findChild<QLineEdit*>("edtActionName")->text().toStdString(); });
        shownParameters = r.OnGui(
            [&] { return props->findChild<QLineEdit*>("edtActionParameters")->text().toStdString(); });
        r.Shot("properties");
        auto* tabs = props->findChild<QTabWidget*>("PageControl1");
        const QPoint customTab = r.OnGui([&] {
          const int index = tabs->indexOf(tabs->findChild<QWidget*>("tsCustom"));
          return tabs->tabBar()->mapTo(tabs, tabs->tabBar()->tabRect(index).center());
        });
        r.ClickAt("PageControl1", customTab.x(), customTab.y());
        r.Click("memComments");
        r.Type("Customers for the accounts team");
        r.Shot("comment typed");
        r.Click("btnOK");
        // The task runs logged off: OK shows the account it runs under.
        QWidget* account = r.WaitForWidget("frmTaskAccount");
        if (!account) return;
        accountUser = r.OnGui([&] { return account->findChild<QLineEdit*>("edUserName")->text().toStdString(); });
        accountLingerText = r.OnGui([&] { return account->findChild<QLabel*>("lblLoggedOff")->text().toStdString(); });
        r.Shot("account");
        r.Key("Return");
        r.WaitFor("the properties closed", [&] { return !props || !props->isVisible(); });
        stored = r.OnGui([&] { return env->Store->Find("Customers CSV"); });

        r.Click("btnDelete");
        r.WaitForWidget("MessageBox");
        r.Shot("delete asked");
        r.Click("btnYes");
        r.WaitFor("the task gone from the list", [&] { return view->topLevelItemCount() == 0; });
        deletedInStore = !env->Store->Find("Customers CSV");
        r.Click("btnRefresh");
        rowsAfterDelete = r.OnGui([&] { return view->topLevelItemCount(); });
        r.Shot("after delete");
        r.Click("btnClose");
      },
      120);

  EXPECT_EQ(" Scheduled tasks on " + system->HostName(), target);
  EXPECT_EQ(
      "Your service manager does not linger: tasks run only while you are logged on. To turn it on, run: "
      "loginctl enable-linger " +
          system->User,
      lingerText);
  EXPECT_EQ(lingerText, accountLingerText);
  EXPECT_EQ(system->User, accountUser);
  EXPECT_EQ(KX_KESTRIX_EXE, shownProgram);
  EXPECT_EQ("session=" + session, shownParameters);
  EXPECT_TRUE(deletedInStore);
  EXPECT_EQ(0, rowsAfterDelete);

  // What was stored before the delete: the program, the comment typed in the
  // properties, the account that runs logged off; then nothing of it is left.
  ASSERT_TRUE(stored);
  ASSERT_EQ(1u, stored->Definition->Actions.size());
  EXPECT_EQ(KX_KESTRIX_EXE, stored->Definition->Actions[0]->Path);
  EXPECT_EQ("session=" + session, stored->Definition->Actions[0]->Arguments);
  EXPECT_EQ(dir, stored->Definition->Actions[0]->WorkingDirectory);
  EXPECT_EQ("Customers for the accounts team", stored->Definition->RegistrationInfo.Description);
  EXPECT_EQ(TASK_LOGON_PASSWORD, stored->Definition->Principal.LogonType);
  EXPECT_EQ(system->User, stored->Definition->Principal.UserId);
  const auto commands = system->CommandLines();
  std::string enabled;
  for (const auto& line : commands)
    if (StartsStr("systemctl --user enable kestrix-task-", line)) enabled = line.substr(line.rfind(' ') + 1);
  ASSERT_FALSE(enabled.empty()) << Join(commands, "\n");
  const std::string unit = ReplaceAll(enabled, ".timer", "");
  EXPECT_NE(commands.end(), std::find(commands.begin(), commands.end(), "systemctl --user disable --now " + enabled))
      << Join(commands, "\n");
  EXPECT_FALSE(kxtest::FileExists(dir + "/systemd/user/" + unit + ".timer"));
  EXPECT_FALSE(kxtest::FileExists(dir + "/systemd/user/" + unit + ".service"));
  EXPECT_TRUE(env->Store->List().empty());
}

// On the crontab model: task files that the runner refuses (a link in the
// store, another user's file, a value that cannot be read, a file cut short
// at a line end) are listed as
// refused with the runner's reason and get no crontab line; the start time of
// a sound task, typed in Properties > Schedule > Edit, is kept as typed.
TEST_F(ScheduleRealInputTest, RefusedTaskFilesAreShownRefusedAndATypedStartTimeIsKept) {
  auto system = std::make_shared<TFakeTaskSystem>();
  system->UserManager = false;  // the crontab model
  auto env = UseSchedule(system);
  auto save = [&](const std::string& name) {
    TStoredTask task;
    task.Name = name;
    task.Model = 1;
    auto& d = *task.Definition;
    d.CreateAction(TASK_ACTION_EXEC)->Path = "/bin/true";
    d.CreateTrigger(TASK_TRIGGER_DAILY)->StartBoundary = "2027-07-01T09:00:00";
    env->Store->Save(task);
    return task.Id;
  };
  const std::string nightly = save("Nightly");
  const std::string folder = dir + "/tasks";
  const std::string linkedFirst = save("Linked"), namedFirst = save("Named day"), cut = save("Cut short");
  // Scheduled while sound; changed by hand afterwards.
  SyncActivation(*env);
  ASSERT_TRUE(ContainsStr(system->Crontab, linkedFirst) && ContainsStr(system->Crontab, namedFirst) &&
              ContainsStr(system->Crontab, cut));
  // A link to a task file kept elsewhere.
  const std::string linked = linkedFirst;
  ASSERT_EQ(0, ::rename((folder + "/" + linked + ".task").c_str(), (dir + "/elsewhere.task").c_str()));
  ASSERT_EQ(0, ::symlink((dir + "/elsewhere.task").c_str(), (folder + "/" + linked + ".task").c_str()));
  // A weekday by name.
  const std::string named = namedFirst;
  const std::string namedFile = folder + "/" + named + ".task";
  kxtest::WriteFile(namedFile, ReplaceAll(kxtest::ReadFile(namedFile), "DaysOfWeek=0", "DaysOfWeek=Mon"));
  // A file cut short just before its day interval.
  const std::string cutFile = folder + "/" + cut + ".task";
  const std::string cutText = kxtest::ReadFile(cutFile);
  kxtest::WriteFile(cutFile, cutText.substr(0, cutText.find("DaysInterval=")));
  // Another user's file (root can make one).
  std::string foreign;
  if (::geteuid() == 0) {
    foreign = save("Neighbour's");
    ASSERT_EQ(0, ::chown((folder + "/" + foreign + ".task").c_str(), 47312, 47312));
  }

  std::map<std::string, std::pair<std::string, std::string>> rows;  // name: status, last result
  std::string startBoundary, crontabAtOpening;
  kxtest::TXRig rig;
  rig.Run([&] { ShowTaskList(); },
          [&](kxtest::TXRig& r) {
            QWidget* list = r.WaitForWidget("TaskListForm");
            if (!list) return;
            auto* view = list->findChild<QTreeWidget*>("ListView");
            r.WaitFor("the tasks listed", [&] { return view->topLevelItemCount() >= 4; });
            r.Shot("refused files listed");
            crontabAtOpening = system->Crontab;
            r.OnGui([&] {
              for (int i = 0; i < view->topLevelItemCount(); ++i) {
                QTreeWidgetItem* row = view->topLevelItem(i);
                rows[row->text(0).toStdString()] = {row->text(4).toStdString(), row->text(6).toStdString()};
              }
              return 0;
            });
            // The refused link: nothing to show its properties of.
            const int linkRow = r.OnGui([&] {
              for (int i = 0; i < view->topLevelItemCount(); ++i)
                if (view->topLevelItem(i)->text(0).toStdString() == linked + ".task") return i;
              return -1;
            });
            if (linkRow < 0) return r.Fail("no row of the link");
            QRect rect = r.OnGui([&] { return view->visualItemRect(view->topLevelItem(linkRow)); });
            r.ClickAt("ListView", rect.center().x(), rect.center().y() + view->header()->height());
            r.WaitFor("the link selected, without Run or Properties", [&] {
              return view->topLevelItem(linkRow)->isSelected() &&
                     !list->findChild<QWidget*>("btnProperties")->isEnabled() &&
                     !list->findChild<QWidget*>("btnRun")->isEnabled();
            });
            // The sound task's start time, typed in its schedule.
            rect = r.OnGui([&] { return view->visualItemRect(view->topLevelItem(0)); });
            r.ClickAt("ListView", rect.center().x(), rect.center().y() + view->header()->height());
            r.WaitFor("Nightly selected", [&] { return view->topLevelItem(0)->isSelected(); });
            r.Click("btnProperties");
            QPointer<QWidget> props = r.WaitForWidget("PropsDlg");
            if (!props) return;
            auto* tabs = props->findChild<QTabWidget*>("PageControl1");
            const QPoint scheduleTab = r.OnGui([&] {
              const int index = tabs->indexOf(tabs->findChild<QWidget*>("tsSchedule"));
              return tabs->tabBar()->mapTo(tabs, tabs->tabBar()->tabRect(index).center());
            });
            r.ClickAt("PageControl1", scheduleTab.x(), scheduleTab.y());
            r.Click("btnEdit");
            QPointer<QWidget> sheet = r.WaitForWidget("TaskPropertySheet");
            if (!sheet) return;
            auto* time = sheet->findChild<QTimeEdit*>("dtStartTimeDaily");
            // The whole time selected, as a person selects it to type over it.
            r.Click("dtStartTimeDaily");
            r.Key("End");
            r.Key("shift+Home");
            r.Type("20:01");
            r.WaitFor("20:01 typed", [&] { return time->time() == QTime(20, 1); });
            r.Shot("start time typed");
            const QPoint ok = r.OnGui([&] {
              QWidget* button = sheet->findChild<QWidget*>("btnOK");
              return button->mapTo(sheet, button->rect().center());
            });
            r.ClickAt("TaskPropertySheet", ok.x(), ok.y());
            r.WaitFor("the schedule edited", [&] { return !sheet || !sheet->isVisible(); });
            r.Click("btnOK");
            r.WaitFor("the properties closed", [&] { return !props || !props->isVisible(); });
            startBoundary = r.OnGui([&] {
              auto task = env->Store->FindById(nightly);
              return task ? task->Definition->Triggers[0]->StartBoundary : std::string();
            });
            r.Click("btnClose");
          },
          120);

  EXPECT_EQ("2027-07-01T20:01:00", startBoundary);
  const std::string linkedFile = folder + "/" + linked + ".task";
  EXPECT_EQ((std::pair<std::string, std::string>{
                "Refused", "Refused: the task file \"" + linkedFile + "\" is a symbolic link, not a regular file."}),
            rows[linked + ".task"]);
  EXPECT_EQ((std::pair<std::string, std::string>{"Refused", "Refused: the task file \"" + namedFile +
                                                                "\" holds a value that cannot be read: DaysOfWeek=Mon "
                                                                "in [Trigger1]."}),
            rows[named + ".task"]);
  if (!foreign.empty()) {
    EXPECT_TRUE(
        StartsStr("Refused: the task file \"" + folder + "/" + foreign + ".task\" belongs to another user (uid 47312)",
                  rows[foreign + ".task"].second))
        << rows[foreign + ".task"].second;
  }
  EXPECT_EQ((std::pair<std::string, std::string>{"Refused", "Refused: the task file \"" + cutFile +
                                                                "\" lacks the key DaysInterval in [Trigger1], which "
                                                                "every task file the program writes holds."}),
            rows[cut + ".task"]);
  EXPECT_EQ(foreign.empty() ? 4u : 5u, rows.size());
  EXPECT_EQ(1u, rows.count("Nightly"));
  // Opening the list took the lines of the files refused since they were scheduled away.
  EXPECT_TRUE(ContainsStr(crontabAtOpening, nightly)) << crontabAtOpening;
  EXPECT_FALSE(ContainsStr(crontabAtOpening, linked) || ContainsStr(crontabAtOpening, named) ||
               ContainsStr(crontabAtOpening, cut))
      << crontabAtOpening;
  // The crontab has the sound task's line, at the time typed, and none of the refused files.
  EXPECT_TRUE(ContainsStr(system->Crontab, "1 20 * * * ")) << system->Crontab;
  EXPECT_TRUE(ContainsStr(system->Crontab, nightly)) << system->Crontab;
  for (const auto& id : {linked, named, cut, foreign})
    if (!id.empty()) {
      EXPECT_FALSE(ContainsStr(system->Crontab, id)) << system->Crontab;
    }
}

}  // namespace
