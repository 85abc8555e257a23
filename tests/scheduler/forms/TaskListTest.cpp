// The task list offscreen: its rows, the actions a selection allows, Run,
// Delete with failures reported once, the entry the batch-file dialog calls,
// and the setting that forces the crontab model.
#include <QMenu>
#include <QTreeWidget>

#include <unistd.h>

#include <cerrno>

#include "foundation/URegUtil.h"
#include "foundation/forms/UFormRegistry.h"
#include "platform/rtl/StrUtils.h"
#include "platform/taskscheduler/TaskText.h"
#include "scheduler/forms/TaskList.h"
#include "scheduler/forms/TaskWizard.h"
#include "tests/scheduler/forms/SchedulerForms.h"
#include "tests/support/TestEnv.h"

namespace {

// Drives the task list form offscreen over the fixture's in-memory environment. Tasks and their
// run state are written straight into the store before a TTaskListForm is built, and the rows are
// already there once the form exists. Row, Selected and Names read the tree's texts back, so the
// tests compare what a user would see. Actions are triggered directly, modal dialogs are answered
// by prompts handlers queued in the order the code opens them, and the fake system records started
// tasks and the crontab text.
class TaskListTest : public SchedulerForms {
public:
  // Every task gets a daily 09:00 trigger and a script path built from its name, so rows differ
  // only by name, author and state.
  void StoreDaily(const std::string& name, const std::string& author = "tester") {
    TStoredTask task;
    task.Name = name;
    task.Definition->CreateAction(TASK_ACTION_EXEC)->Path = "/home/tester/" + name + ".sh";
    task.Definition->RegistrationInfo.Author = author;
    task.Definition->CreateTrigger(TASK_TRIGGER_DAILY)->StartBoundary = "2024-02-01T09:00:00";
    env->Store->Save(task);
  }
  std::vector<std::string> Row(TTaskListForm& form, int index) {
    std::vector<std::string> texts;
    QTreeWidgetItem* row = form.ListView->topLevelItem(index);
    // Reads the first six columns; an index with no row gives an empty vector. Last Result, column
    // 6, is read separately.
    for (int col = 0; row && col < 6; ++col) texts.push_back(row->text(col).toStdString());
    return texts;
  }
  std::vector<std::string> Selected(TTaskListForm& form) {
    std::vector<std::string> names;
    for (QTreeWidgetItem* row : form.ListView->selectedItems()) names.push_back(row->text(0).toStdString());
    return names;
  }
  std::vector<std::string> Names(TTaskListForm& form) {
    std::vector<std::string> names;
    for (int i = 0; i < form.ListView->topLevelItemCount(); ++i)
      names.push_back(form.ListView->topLevelItem(i)->text(0).toStdString());
    return names;
  }
};

TEST_F(TaskListTest, RowsShowScheduleRunTimesStatusAndCreator) {
  StoreDaily("backup", "ann");
  StoreDaily("Archive");
  // UpdateState is keyed by the store's Id, not by the task's name.
  const std::string archive = env->Store->Find("Archive")->Id;
  const TDateTime ran = EncodeDateTime(2024, 2, 29, 9, 0, 0, 0);
  env->Store->UpdateState(archive, [&](TTaskRunState& s) {
    s.HasRun = true;
    s.LastRunTime = ran;
    // With this process's id in Queued, the row's status reads Queued.
    s.Queued = {static_cast<int>(::getpid())};
  });
  TTaskListForm form;
  EXPECT_EQ("Task Scheduler", form.windowTitle().toStdString());
  EXPECT_EQ(" Scheduled tasks on testhost", form.pnlTarget->text().toStdString());
  // Archive is listed first although stored second: rows are in name order.
  ASSERT_EQ(2, form.ListView->topLevelItemCount());
  // The clock stands at 08:00, before the trigger's 09:00, so the next run is 09:00 on the clock's
  // own day for both tasks.
  const std::string next = LocaleDateTimeText(EncodeDateTime(2024, 3, 1, 9, 0, 0, 0));
  EXPECT_EQ(
      (std::vector<std::string>{"Archive", "At 09:00:00 every day", next, LocaleDateTimeText(ran), "Queued", "tester"}),
      Row(form, 0));
  // A task that never ran shows Never and Ready.
  EXPECT_EQ((std::vector<std::string>{"backup", "At 09:00:00 every day", next, "Never", "Ready", "ann"}), Row(form, 1));
  auto* header = form.ListView->headerItem();
  EXPECT_EQ("Next Run Time", header->text(2).toStdString());
  EXPECT_EQ(148, form.ListView->columnWidth(0));

  // The setting that forces the crontab model, where systemd could serve.
  RegWriteString("Software\\Quorvell\\Kestrix", "TaskSchedulerUseCrontab", "1");
  TTaskListForm crontab;
  RegWriteString("Software\\Quorvell\\Kestrix", "TaskSchedulerUseCrontab", "0");
  EXPECT_FALSE(crontab.Scheduler->RunningVistaOrLater());
  // The same store still lists both tasks through the crontab scheduler.
  EXPECT_EQ((std::vector<std::string>{"Archive", "backup"}), Names(crontab));
  EXPECT_EQ("Never", Row(crontab, 1)[3]);
}

TEST_F(TaskListTest, SelectionDecidesTheActionsAndTheMenuRunStartsTasksInListOrder) {
  // Stored as c, a, b, so the list's order (a, b, c) differs from the store's order.
  for (const char* name : {"c", "a", "b"}) StoreDaily(name);
  TTaskListForm form;
  form.show();
  EXPECT_FALSE(form.acRun->isEnabled());
  // y = 200 lies below the three rows, so the menu for no selection opens.
  form.ListViewContextMenu(QPoint(5, 200));
  EXPECT_TRUE(form.popView->isVisible()) << "nothing selected: New Task and Refresh";
  form.popView->hide();
  form.ListView->topLevelItem(2)->setSelected(true);
  // Rows 2 and 0 are c and a, selected in that order.
  form.ListView->topLevelItem(0)->setSelected(true);
  // Properties needs exactly one row; Run and Delete accept several.
  EXPECT_FALSE(form.acProperties->isEnabled());
  EXPECT_TRUE(form.acRun->isEnabled());
  EXPECT_TRUE(form.acDelete->isEnabled());
  form.ListViewContextMenu(QPoint(5, 5));
  EXPECT_TRUE(form.popSelected->isVisible());
  form.popSelected->hide();
  form.acRun->trigger();
  ASSERT_EQ(2u, fake->Started.size());
  // a starts first although c was selected first: runs follow list order, not selection order.
  EXPECT_EQ(env->Store->Find("a")->Id, fake->Started[0][2]);
  EXPECT_EQ(env->Store->Find("c")->Id, fake->Started[1][2]);
  EXPECT_EQ("--now", fake->Started[0].back());
  form.ListView->topLevelItem(2)->setSelected(false);
  // With one row left selected, Properties is enabled again.
  EXPECT_TRUE(form.acProperties->isEnabled());
}

TEST_F(TaskListTest, RunSaysWhyATaskDidNotRunAndTheLastResultShowsIt) {
  StoreDaily("backup");
  StoreDaily("orders");
  const std::string backup = env->Store->Find("backup")->Id, orders = env->Store->Find("orders")->Id;
  env->Store->UpdateState(backup, [](TTaskRunState& s) {
    s.LastResult = TASK_RESULT_NOT_STARTED;
    s.LastResultText = "Did not start: the user is not logged on (run of 2024-02-29 09:00:00).";
    s.Results = 1;
  });
  TTaskListForm form;
  EXPECT_EQ("Last Result", form.ListView->headerItem()->text(6).toStdString());
  EXPECT_EQ("Did not start: the user is not logged on (run of 2024-02-29 09:00:00).",
            form.ListView->topLevelItem(0)->text(6).toStdString());
  EXPECT_EQ("", form.ListView->topLevelItem(1)->text(6).toStdString());
  // The failure text stored in state shows as-is in Last Result; a task without a result shows an
  // empty cell.
  EXPECT_FALSE(form.lblNotice->isVisibleTo(&form)) << "tasks kept in memory have no timers to mend";

  // The runner cannot be started: the message says why, the row shows it.
  fake->StartError = ENOENT;
  form.ListView->topLevelItem(0)->setSelected(true);
  form.acRun->trigger();
  // Built with SysErrorMessage, so it matches the system's own text for ENOENT.
  const std::string cannot = "Did not start: the task runner \"/opt/kestrix/Kestrix-taskrun\" cannot be started: " +
                             SysErrorMessage(ENOENT) + " (run on demand).";
  EXPECT_EQ((std::vector<std::string>{"MessageDlg: The task \"backup\": " + cannot}), prompts.LogOf("MessageDlg"));
  EXPECT_EQ(cannot, form.ListView->topLevelItem(0)->text(6).toStdString());
  // A runner that cannot start is stored with result 127.
  EXPECT_EQ(127, env->Store->ReadState(backup).LastResult);
  // Status and Last Result are read whole, not cut at the column's edge.
  const QFontMetrics metrics(form.ListView->font());
  for (int col : {4, 6})
    for (int i = 0; i < form.ListView->topLevelItemCount(); ++i)
      EXPECT_GT(form.ListView->columnWidth(col), metrics.horizontalAdvance(form.ListView->topLevelItem(i)->text(col)))
          << form.ListView->topLevelItem(i)->text(col).toStdString();

  // A run that starts is watched until it ends: a failure is reported with its reason.
  fake->StartError = 0;
  form.ListView->topLevelItem(0)->setSelected(false);
  form.ListView->topLevelItem(1)->setSelected(true);
  form.acRun->trigger();
  ASSERT_EQ(1u, fake->Started.size());
  // Called by hand rather than waiting for a timer; the state is unchanged, so nothing is
  // reported.
  form.WatchRuns();
  EXPECT_EQ(1u, prompts.LogOf("MessageDlg").size()) << "still running";
  // The end of the run is written into the state as the runner would write it: time, code 2, its
  // text, and Results raised by one.
  env->Store->UpdateState(orders, [](TTaskRunState& s) {
    s.HasRun = true;
    s.LastRunTime = EncodeDateTime(2024, 3, 1, 8, 0, 0, 0);
    s.LastResult = 2;
    s.LastResultText = "Failed: \"/home/tester/orders.sh\" ended with exit code 2 (run on demand).";
    ++s.Results;
  });
  form.WatchRuns();
  const auto messages = prompts.LogOf("MessageDlg");
  ASSERT_EQ(2u, messages.size());
  EXPECT_EQ(
      "MessageDlg: The task \"orders\": Failed: \"/home/tester/orders.sh\" ended with exit code 2 (run on "
      "demand).",
      messages[1]);
  EXPECT_EQ("Failed: \"/home/tester/orders.sh\" ended with exit code 2 (run on demand).",
            form.ListView->topLevelItem(1)->text(6).toStdString());
  // Last Run Time is refreshed from the same state.
  EXPECT_EQ(LocaleDateTimeText(EncodeDateTime(2024, 3, 1, 8, 0, 0, 0)),
            form.ListView->topLevelItem(1)->text(3).toStdString());

  // A run that succeeds changes the row without a message.
  form.acRun->trigger();
  env->Store->UpdateState(orders, [](TTaskRunState& s) {
    s.LastResult = 0;
    s.LastResultText = "Succeeded (run on demand).";
    ++s.Results;
  });
  form.WatchRuns();
  EXPECT_EQ(2u, prompts.LogOf("MessageDlg").size());
  EXPECT_EQ("Succeeded (run on demand).", form.ListView->topLevelItem(1)->text(6).toStdString());
}

TEST_F(TaskListTest, TasksOfAnotherRunnerAreRegisteredAgainWhenTheListOpens) {
  const std::string dir = kxtest::NewTempDir();
  // A store kept in files under a temporary directory, with the crontab model and an old runner
  // path.
  auto files = TTaskEnvironment::InMemory(dir);
  auto* system = static_cast<TFakeTaskSystem*>(files->System.get());
  system->UserManager = false;
  system->HasCrontab = true;
  files->RunnerPath = "/old/build/app/Kestrix-taskrun";
  TTaskEnvironment::SetDefault(files);
  {
    auto s = std::make_unique<TTaskScheduler>(nullptr, files);
    s->Open();
    TTaskItem* item = s->CreateNewItem("Nightly");
    item->SetApplicationName("/home/tester/nightly.sh");
    TTrigger* once = item->Triggers()->Add(ttOnce);
    once->SetBeginDate(EncodeDate(2024, 3, 1));
    once->SetStartTime(EncodeTime(9, 0, 0, 0));
    item->Triggers()->UpdateTriggers();
    item->Deactivate(true);
  }
  ASSERT_TRUE(ContainsStr(system->Crontab, "'/old/build/app/Kestrix-taskrun'")) << system->Crontab;
  // The path changes between saving and opening the list, so the form finds a task registered with
  // another runner.
  files->RunnerPath = "/new/build/app/Kestrix-taskrun";
  TTaskListForm form;
  // The notice names the re-registered task and that the new runner does not exist on disk.
  EXPECT_TRUE(form.lblNotice->isVisibleTo(&form));
  EXPECT_TRUE(
      StartsStr("Registered again to start the task runner \"/new/build/app/Kestrix-taskrun\": Nightly. "
                "The task runner \"/new/build/app/Kestrix-taskrun\" does not exist",
                form.lblNotice->text().toStdString()))
      << form.lblNotice->text().toStdString();
  EXPECT_TRUE(ContainsStr(system->Crontab, "'/new/build/app/Kestrix-taskrun' '--task'")) << system->Crontab;
  EXPECT_FALSE(ContainsStr(system->Crontab, "/old/build"));
}

TEST_F(TaskListTest, DeletingSeveralTasksReportsOnceTheOnesNotDeleted) {
  for (const char* name : {"one", "two", "three", "four"}) StoreDaily(name);
  // The store refuses to delete these two names.
  static_cast<TMemoryTaskStore*>(env->Store.get())->FailingNames = {"two", "four"};
  TTaskListForm form;
  form.ListView->selectAll();
  // Answering No to the confirmation deletes nothing.
  prompts.MessageAnswer = mrNo;
  form.acDelete->trigger();
  EXPECT_EQ(4u, env->Store->List().size());
  prompts.MessageAnswer = mrYes;
  form.acDelete->trigger();
  // The two tasks that failed stay listed.
  EXPECT_EQ((std::vector<std::string>{"four", "two"}), Names(form));
  EXPECT_EQ(2u, env->Store->List().size());
  const auto messages = prompts.LogOf("MessageDlg");
  // Two confirmations and one summary. The summary lists the failures after "\r\n", four before
  // two.
  ASSERT_EQ(3u, messages.size());
  EXPECT_EQ("MessageDlg: Are you sure you want to delete the selected task(s)?", messages[0]);
  EXPECT_EQ(messages[0], messages[1]);
  EXPECT_TRUE(StartsStr("MessageDlg: These tasks could not be deleted:\r\nfour: ", messages[2])) << messages[2];
  EXPECT_NE(std::string::npos, messages[2].find("\r\ntwo: ")) << messages[2];
  // Refresh keeps them, since the store still holds them.
  form.acRefresh->trigger();
  EXPECT_EQ((std::vector<std::string>{"four", "two"}), Names(form));
}

TEST_F(TaskListTest, MainWindowsDialogFactoryOpensTheListOfTheUsersTasks) {
  StoreDaily("Nightly");
  ASSERT_TRUE(TFormRegistry::IsDialogRegistered(kTaskListFormClass));
  std::vector<std::string> listed;
  prompts.OnModal([&](QDialog& d) {
    EXPECT_EQ("Task Scheduler", d.windowTitle().toStdString());
    listed = Names(static_cast<TTaskListForm&>(d));
    return int(QDialog::Accepted);
  });
  // The registry shows the form modally; the handler checks its title and rows.
  EXPECT_TRUE(TFormRegistry::ExecuteDialog(kTaskListFormClass, TDialogArgs()));
  EXPECT_EQ((std::vector<std::string>{"Nightly"}), listed);
}

TEST_F(TaskListTest, CreateAndScheduleTaskRunsTheWizardForTheBatchFileThenShowsTheList) {
  // This handler answers the wizard and the next one the list, in the order the call opens them.
  prompts.OnModal([&](QDialog& d) {
    auto& w = static_cast<TNewTaskWizard&>(d);
    EXPECT_EQ("/home/tester/orders.sh", Text(&w, "edtApplicationName"));
    // The first Next leaves the page showing the path; four more reach the end.
    w.btnNextClick();
    w.edtTaskName->setText("Orders");
    for (int page = 0; page < 4; ++page) w.btnNextClick();
    return d.result();
  });
  std::vector<std::string> listed, selected;
  prompts.OnModal([&](QDialog& d) {
    listed = Names(static_cast<TTaskListForm&>(d));
    selected = Selected(static_cast<TTaskListForm&>(d));
    return int(QDialog::Accepted);
  });
  EXPECT_TRUE(CreateAndScheduleTask("/home/tester/orders.sh"));
  EXPECT_EQ((std::vector<std::string>{"Modal: NewTaskWizard", "Modal: TaskListForm"}), prompts.LogOf("Modal"));
  EXPECT_EQ((std::vector<std::string>{"Orders"}), listed);
  // The list opened after the wizard selects the task just created.
  EXPECT_EQ((std::vector<std::string>{"Orders"}), selected) << "the new task is the one selected";
  EXPECT_EQ("/home/tester/orders.sh", Stored("Orders").Definition->Actions[0]->Path);

  // Cancel in the wizard still shows the list; without any scheduler nothing opens.
  prompts.OnModal([](QDialog& d) { return d.result(); });
  // The wizard returns its result unfinished and the list is accepted: the call still returns
  // true, and no task is added.
  prompts.OnModal([](QDialog&) { return int(QDialog::Accepted); });
  EXPECT_TRUE(CreateAndScheduleTask("/home/tester/other.sh"));
  EXPECT_EQ(1u, env->Store->List().size());
  fake->UserManager = false;
  // With neither a user manager nor a crontab command there is no scheduler. The call returns
  // false after one message naming both ways to get one.
  fake->CrontabCommand = false;
  EXPECT_FALSE(CreateAndScheduleTask("/home/tester/other.sh"));
  const auto messages = prompts.LogOf("MessageDlg");
  ASSERT_EQ(1u, messages.size());
  EXPECT_TRUE(StartsStr("MessageDlg: Task Scheduler service is not running. ", messages[0]) &&
              ContainsStr(messages[0], "apt install cron") && ContainsStr(messages[0], "loginctl enable-linger tester"))
      << messages[0];
}

TEST_F(TaskListTest, PropertiesRefillTheRowAndNewTaskAddsOne) {
  StoreDaily("Nightly");
  TTaskListForm form;
  form.ListView->topLevelItem(0)->setSelected(true);
  prompts.OnModal([&](QDialog& d) {
    d.findChild<QLineEdit*>("edtActionName")->setText("/home/tester/changed.sh");
    kxtest::Click(&d, "btnOK");
    return d.result();
  });
  // Emitted by hand, the double-click opens the properties dialog answered above.
  emit form.ListView->itemDoubleClicked(form.ListView->topLevelItem(0), 0);
  EXPECT_EQ("/home/tester/changed.sh", Stored("Nightly").Definition->Actions[0]->Path);
  // The row is refilled in place; no second row appears.
  EXPECT_EQ(1, form.ListView->topLevelItemCount());

  prompts.OnModal([&](QDialog& d) {
    auto& w = static_cast<TNewTaskWizard&>(d);
    w.btnNextClick();
    w.edtTaskName->setText("Added");
    for (int page = 0; page < 4; ++page) w.btnNextClick();
    return d.result();
  });
  form.acNew->trigger();
  // The added task sorts before Nightly.
  EXPECT_EQ((std::vector<std::string>{"Added", "Nightly"}), Names(form));
  // The new task's row alone is selected, so Run, Delete and Properties act on it.
  EXPECT_EQ((std::vector<std::string>{"Added"}), Selected(form));
  EXPECT_EQ(form.ListView->topLevelItem(0), form.ListView->currentItem());
  EXPECT_TRUE(form.acRun->isEnabled() && form.acDelete->isEnabled() && form.acProperties->isEnabled());

  // Cancel selects nothing.
  prompts.OnModal([&](QDialog& d) {
    // Rejecting the wizard adds nothing and clears the selection, disabling all three actions.
    static_cast<TNewTaskWizard&>(d).reject();
    return d.result();
  });
  form.acNew->trigger();
  EXPECT_TRUE(Selected(form).empty());
  EXPECT_FALSE(form.acRun->isEnabled() || form.acDelete->isEnabled() || form.acProperties->isEnabled());
}

}  // namespace
