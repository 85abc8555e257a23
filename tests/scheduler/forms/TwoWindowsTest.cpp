// Two task lists over one task folder, as two windows of the program (or a
// window and another program) see it: a save, a Finish and a delete act only
// on the task file the window read. A task changed, made or deleted meanwhile
// is said, with a choice to read the list again, and is never overwritten,
// brought back or deleted unseen; Finish over a name taken meanwhile asks.
// On both models, with the task files and the crontab compared at each step.
#include <QTreeWidget>

#include <functional>

#include "platform/rtl/StrUtils.h"
#include "platform/taskscheduler/TaskActivation.h"
#include "scheduler/forms/Props.h"
#include "scheduler/forms/TaskList.h"
#include "scheduler/forms/TaskWizard.h"
#include "tests/scheduler/forms/SchedulerForms.h"
#include "tests/support/TestEnv.h"

namespace {

class TwoWindowsTest : public SchedulerForms {
public:
  // A task folder of files, its units and crontab block written (the
  // crontab in the fake machine), on the model asked for.
  void Folder(bool vista) {
    dir = kxtest::NewTempDir();
    env = TTaskEnvironment::InMemory(dir);
    env->Store = std::make_shared<TFileTaskStore>(dir + "/tasks");
    fake = static_cast<TFakeTaskSystem*>(env->System.get());
    fake->Clock = EncodeDateTime(2024, 3, 1, 8, 0, 0, 0);
    fake->UserManager = vista;
    fake->HasCrontab = true;
    fake->Crontab = "# mine\n";
    TTaskEnvironment::SetDefault(env);
  }
  // A weekly task (Monday and Thursday 08:46) saved by another window.
  void Make(const std::string& name, const std::string& program = "/bin/true") {
    TTaskScheduler other(nullptr, env);
    other.Open();
    TTaskItem* task = other.CreateNewItem(name);
    if (other.RunningVistaOrLater()) {
      task->InsertAction(TASK_ACTION_EXEC);
      task->SetCurrentAction(1);
    }
    task->SetApplicationName(program);
    TTrigger* t = task->Triggers()->Add(ttWeekly);
    t->SetBeginDate(EncodeDate(2024, 3, 1));
    t->SetStartTime(EncodeTime(8, 46, 0, 0));
    TTriggerTypeUnion details{};
    details.Weekly.WeeksInterval = 1;
    details.Weekly.rgfDaysOfTheWeek = 2 | 16;
    t->SetDetails(details);
    task->Triggers()->UpdateTriggers();
    task->SetAccountInformation("tester", "");
    task->Deactivate(true);
  }
  // Another window's change of a task's working folder.
  void ChangeElsewhere(const std::string& name, const std::string& folder) {
    TTaskScheduler other(nullptr, env);
    other.Open();
    TTaskItem* task = other.ActivateTask(name);
    ASSERT_TRUE(task);
    task->Activate();
    if (other.RunningVistaOrLater()) task->SetCurrentAction(1);
    task->SetWorkingDirectory(folder);
    task->Deactivate(true);
  }
  // What the folder holds: each task file's text by name, and the crontab.
  std::string Files() {
    std::string all;
    for (const auto& task : env->Store->List())
      all += task.Name + ":\n" + kxtest::ReadFile(dir + "/tasks/" + task.Id + ".task");
    return all + "crontab:\n" + fake->Crontab;
  }
  void Select(TTaskListForm& form, const std::string& name) {
    form.ListView->clearSelection();
    for (int i = 0; i < form.ListView->topLevelItemCount(); ++i)
      if (form.ListView->topLevelItem(i)->text(0).toStdString() == name)
        form.ListView->topLevelItem(i)->setSelected(true);
  }
  // Properties of the task in the window: the working folder typed, and
  // while the dialog is open what another window does meanwhile; OK.
  void Properties(TTaskListForm& form, const std::string& name, const std::string& folder,
                  const std::function<void()>& meanwhile = {}) {
    Select(form, name);
    prompts.OnModal([&](QDialog& d) {
      SetText(&d, "edtWorkDir", folder);
      SetText(&d, "edtActionStartIn", folder);
      if (meanwhile) meanwhile();
      before = Files();
      Click(&d, "btnOK");
      return d.result();
    });
    form.acProperties->trigger();
  }
  std::string before;  // what the folder held when OK was pressed
  std::string LastMessage() {
    const auto messages = prompts.LogOf("MessageDlg: ");
    return messages.empty() ? "" : messages.back().substr(12);
  }
  std::string dir;
};

TEST_F(TwoWindowsTest, ASaveOrADeleteActsOnlyOnTheTaskFileTheWindowRead) {
  for (bool vista : {true, false}) {
    SCOPED_TRACE(vista ? "timers" : "crontab");
    Folder(vista);
    Make("weekly");
    Make("past");
    TTaskListForm a;

    // Another window changes the task A shows: A's Properties OK writes nothing.
    prompts.MessageAnswer = mrNo;
    Properties(a, "weekly", "/srv/a", [&] { ChangeElsewhere("weekly", "/srv/b"); });
    EXPECT_EQ(before, Files());
    EXPECT_EQ("/srv/b", Stored("weekly").Definition->Actions[0]->WorkingDirectory);
    EXPECT_EQ(
        "The task \"weekly\" was changed by another window or program after it was read here. Your changes were not "
        "saved. Read the task list again to show the task as it is now?",
        LastMessage());
    // Read again (Yes), the task as it is now takes A's change.
    prompts.MessageAnswer = mrYes;
    Properties(a, "weekly", "/srv/a", [&] { ChangeElsewhere("weekly", "/srv/c"); });
    EXPECT_EQ(before, Files());
    Properties(a, "weekly", "/srv/a");
    EXPECT_EQ("/srv/a", Stored("weekly").Definition->Actions[0]->WorkingDirectory);

    // Deleted by another window: A's OK does not bring it back.
    prompts.MessageAnswer = mrNo;
    Properties(a, "weekly", "/srv/again", [&] {
      TTaskScheduler other(nullptr, env);
      other.Open();
      other.DeleteTask("weekly");
    });
    EXPECT_EQ(before, Files());
    EXPECT_FALSE(env->Store->Find("weekly"));
    EXPECT_TRUE(StartsStr("The task \"weekly\" was deleted by another window or program", LastMessage()))
        << LastMessage();

    // B's list is older than A's delete and new "past": B's delete takes nothing.
    TTaskListForm b;
    prompts.MessageAnswer = mrYes;
    Select(a, "past");
    a.acDelete->trigger();
    Make("past", "/bin/new");
    const std::string remade = Files();
    Select(b, "past");
    b.acDelete->trigger();
    EXPECT_EQ(remade, Files());
    EXPECT_EQ("/bin/new", Stored("past").Definition->Actions[0]->Path);
    EXPECT_TRUE(
        StartsStr("The task \"past\" was changed by another window or program after it was read here.\r\nSo "
                  "it was not deleted. Read the task list again",
                  LastMessage()))
        << LastMessage();
    // Read again (Yes), B's list shows the new task, which its delete then takes.
    Select(b, "past");
    b.acDelete->trigger();
    EXPECT_FALSE(env->Store->Find("past"));
    EXPECT_FALSE(ContainsStr(fake->Crontab, "--task")) << fake->Crontab;
  }
}

TEST_F(TwoWindowsTest, FinishOverANameMadeMeanwhileAsksBeforeReplacingIt) {
  for (bool vista : {true, false}) {
    SCOPED_TRACE(vista ? "timers" : "crontab");
    Folder(vista);
    TTaskListForm a;
    std::string made;
    for (int answer : {mrNo, mrYes}) {
      if (auto dup = env->Store->Find("dup")) env->Store->Remove(dup->Id);
      a.acRefresh->trigger();
      prompts.OnModal([&](QDialog& d) {
        auto& w = static_cast<TNewTaskWizard&>(d);
        w.edtApplicationName->setText("/bin/mine");
        w.btnNextClick();
        w.edtTaskName->setText("dup");
        for (int page = 0; page < 3; ++page) w.btnNextClick();
        // Another window makes "dup" while this one is on its last page.
        Make("dup", "/bin/theirs");
        made = Files();
        prompts.MessageAnswer = answer;
        w.btnNextClick();
        if (d.result() != QDialog::Accepted) w.reject();
        return d.result();
      });
      a.acNew->trigger();
      EXPECT_EQ(
          "A task with the name dup was made by another window or program after this wizard began.  Do you "
          "want to replace it?",
          LastMessage());
      if (answer == mrNo) {
        EXPECT_EQ(made, Files()) << "not replaced";
        EXPECT_EQ("/bin/theirs", Stored("dup").Definition->Actions[0]->Path);
      } else {
        EXPECT_EQ("/bin/mine", Stored("dup").Definition->Actions[0]->Path);
        EXPECT_EQ(1u, env->Store->List().size());
      }
    }
  }
}

// A task whose crontab line is gone and cannot be written again is listed
// as not scheduled, not as ready with a next run time.
TEST_F(TwoWindowsTest, ATaskWithoutItsLineIsListedAsNotScheduled) {
  Folder(false);
  Make("weekly");
  fake->Crontab = "# mine\n";  // the block lost, as another program's save of an earlier build left it
  fake->Answer = [](const TFakeTaskSystem::TCall& call) {
    return call.Argv.back() == "-" ? TCommandResult{1, "crontab: cannot write"} : TCommandResult{};
  };
  TTaskListForm a;
  ASSERT_EQ(1, a.ListView->topLevelItemCount());
  EXPECT_EQ("Not scheduled", a.ListView->topLevelItem(0)->text(4).toStdString());
  EXPECT_EQ("", a.ListView->topLevelItem(0)->text(2).toStdString()) << "no next run time";
  EXPECT_TRUE(ContainsStr(a.lblNotice->text().toStdString(), "crontab: cannot write"))
      << a.lblNotice->text().toStdString();
  // Once the line can be written, opening the list puts it right, and the task waits for its run.
  fake->Answer = nullptr;
  TTaskListForm b;
  EXPECT_EQ("Has not run", b.ListView->topLevelItem(0)->text(4).toStdString());
  EXPECT_TRUE(ContainsStr(fake->Crontab, "--task")) << fake->Crontab;
  EXPECT_TRUE(ContainsStr(b.lblNotice->text().toStdString(), "put right for: weekly."))
      << b.lblNotice->text().toStdString();
}

}  // namespace
