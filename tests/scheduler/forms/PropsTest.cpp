// The task properties dialog offscreen, in both layouts: every kind of
// trigger read and written back, the settings and their durations, the
// action list, the account asked for when a task may run logged off, and the
// crontab model's fields and task pages.
#include <QTabWidget>
#include <QTableWidget>

#include <functional>

#include "foundation/forms/UStringGrid.h"
#include "platform/rtl/StrUtils.h"
#include "scheduler/forms/AccountDetails.h"
#include "scheduler/forms/Props.h"
#include "scheduler/forms/TriggerPanels.h"
#include "scheduler/forms/saDialogs.h"
#include "tests/scheduler/forms/SchedulerForms.h"

namespace {

// Drives the task properties dialog offscreen against the fixture's in-memory environment. Each
// test stores a task with StoreTask, opens a scheduler on one layout, finds the task's item with
// Listed, and passes Show a script. The script acts as the user inside the modal dialog and ends
// it, usually with OK. The test then compares what was stored before and after, so each case
// checks both what the dialog reads and what it writes back. Handlers registered with
// prompts.OnModal inside a script answer the account and task-pages dialogs that the properties
// dialog opens in turn.
class PropsTest : public SchedulerForms {
public:
  // Stores a task of the model with one exec action; shape changes its definition first.
  void StoreTask(const std::string& name, int model, const std::function<void(ITaskDefinition&)>& shape = {}) {
    TStoredTask task;
    task.Name = name;
    task.Model = model;
    // Every task starts with one exec action, so the action list and the crontab fields always
    // have something to show. A shape callback may overwrite it through Actions[0], as the action
    // test does.
    task.Definition->CreateAction(TASK_ACTION_EXEC)->Path = "/bin/true";
    // This matches the fixture's user, so the account dialog and the linger query later expect the
    // name tester.
    task.Definition->Principal.UserId = "tester";
    if (shape) shape(*task.Definition);
    // Saved straight into the store, not through a scheduler, so an already opened scheduler only
    // sees it after Listed refreshes.
    env->Store->Save(task);
  }
  std::shared_ptr<ITrigger> AddTrigger(ITaskDefinition& d, int type, const std::string& start) {
    // Returns the trigger so callers can set the fields of its kind on the same line.
    auto t = d.CreateTrigger(type);
    t->StartBoundary = start;
    return t;
  }
  // The listed item of the task.
  TTaskItem* Listed(TTaskScheduler& s, const std::string& name) {
    // Refresh first, so a task saved after the scheduler was opened is found, as with the second
    // task of the settings test.
    s.Refresh();
    for (int i = 0; i < s.Count(); ++i)
      if (s.GetItem(i)->Name() == name) return s.GetItem(i);
    // Reports the failure without aborting, so the method can still return.
    ADD_FAILURE() << "not listed: " << name;
    return nullptr;
  }
  // Shows the dialog; the script plays the user and ends it.
  bool Show(TTaskItem* task, const std::function<void(TPropsDlg&)>& script) {
    // Registered before the dialog opens, because ShowTaskProperties runs it modally and only
    // returns once it has closed. Returning d.result() makes the button the script clicked decide
    // the outcome.
    prompts.OnModal([&](QDialog& d) {
      script(static_cast<TPropsDlg&>(d));
      return d.result();
    });
    // The tests assert this is true after the script clicks OK.
    return ShowTaskProperties(task);
  }
  void Select(TPropsDlg& d, int trigger) {
    d.cbSchedule->setCurrentIndex(trigger);
    // Called explicitly after the index changes. It swaps the panel and stores the edits of the
    // panel being left, as the second test relies on.
    d.cbScheduleChange();
  }
  // Compares the objectName of the panel stack's current page.
  bool Shown(TPropsDlg& d, const char* panel) { return d.Panels->currentWidget()->objectName() == panel; }
};

// Nine triggers, one of each kind the service keeps.
void NineKinds(PropsTest& t, ITaskDefinition& d) {
  // The triggers are added in this fixed order, so entry i of cbSchedule and Triggers[i] are the
  // same trigger in every test using this helper.
  t.AddTrigger(d, TASK_TRIGGER_TIME, "2024-03-05T09:05:00");
  t.AddTrigger(d, TASK_TRIGGER_DAILY, "2024-03-06T10:00:00")->DaysInterval = 3;
  auto weekly = t.AddTrigger(d, TASK_TRIGGER_WEEKLY, "2024-02-01T11:15:00");
  weekly->WeeksInterval = 2;
  // 2 shows as Monday and 32 as Friday; Sunday, left clear, is 1, as the second test's 1 | 32
  // confirms.
  weekly->DaysOfWeek = 2 | 32;
  auto monthly = t.AddTrigger(d, TASK_TRIGGER_MONTHLY, "2024-02-02T12:30:00");
  // Bits 0 and 14; the dialog's clbDays list must report exactly these bits back.
  monthly->DaysOfMonth = 1 | (1u << 14);
  // 32 shows as June in the dialog; the second test adds 2048 by checking December.
  monthly->MonthsOfYear = 1 | 32;
  auto dow = t.AddTrigger(d, TASK_TRIGGER_MONTHLYDOW, "2024-02-03T13:45:00");
  // Two weeks together with the last-week flag; the dialog shows only "Last" for them.
  dow->WeeksOfMonth = 2 | 16;
  dow->RunOnLastWeekOfMonth = true;
  dow->DaysOfWeek = 4;
  // All twelve month bits set.
  dow->MonthsOfYear = 0xFFF;
  t.AddTrigger(d, TASK_TRIGGER_IDLE, "2024-03-07T00:00:00");
  t.AddTrigger(d, TASK_TRIGGER_BOOT, "2024-03-08T00:00:00");
  t.AddTrigger(d, TASK_TRIGGER_LOGON, "2024-03-09T00:00:00")->UserId = "tester";
  t.AddTrigger(d, TASK_TRIGGER_SESSION_STATE_CHANGE, "2024-03-10T00:00:00")->StateChange = TASK_SESSION_LOCK;
}

TEST_F(PropsTest, EveryKindOfTriggerIsShownAndKeptByOK) {
  StoreTask("Kinds", 2, [&](ITaskDefinition& d) { NineKinds(*this, d); });
  const ITaskDefinitionPtr before = Stored("Kinds").Definition;
  auto s = Open(true);
  ASSERT_TRUE(Show(Listed(*s, "Kinds"), [&](TPropsDlg& d) {
    EXPECT_EQ("Kinds Properties", d.windowTitle().toStdString());
    // One numbered entry per trigger; the numbering is visible as "1." and "9." in the texts
    // below.
    ASSERT_EQ(9, d.cbSchedule->count());
    EXPECT_EQ("1. At 09:05:00 on 2024-03-05", d.cbSchedule->itemText(0).toStdString());
    EXPECT_EQ("9. At session lock", d.cbSchedule->itemText(8).toStdString());
    // The first trigger is selected on opening, so its panel is the one shown.
    EXPECT_TRUE(Shown(d, "pnlOnce"));
    EXPECT_EQ(QTime(9, 5), W<QTimeEdit>(&d, "dtStartTimeOnce")->time());
    EXPECT_EQ(QDate(2024, 3, 5), W<QDateEdit>(&d, "dtStartDateOnce")->date());
    Select(d, 1);
    EXPECT_TRUE(Shown(d, "pnlDaily"));
    EXPECT_TRUE(W<QRadioButton>(&d, "rbEvery")->isChecked());
    EXPECT_EQ(3, W<QSpinBox>(&d, "seIntervalDaily")->value());
    EXPECT_TRUE(W<QSpinBox>(&d, "seIntervalDaily")->isEnabled());
    Select(d, 2);
    EXPECT_TRUE(Shown(d, "pnlWeekly"));
    EXPECT_EQ(2, W<QSpinBox>(&d, "seWeekInterval")->value());
    EXPECT_TRUE(W<QCheckBox>(&d, "ckbMonday")->isChecked());
    EXPECT_TRUE(W<QCheckBox>(&d, "ckbFriday")->isChecked());
    EXPECT_FALSE(W<QCheckBox>(&d, "ckbSunday")->isChecked());
    Select(d, 3);
    EXPECT_TRUE(Shown(d, "pnlMonthly"));
    EXPECT_TRUE(W<QRadioButton>(&d, "rbDay")->isChecked());
    // On a day-of-month trigger the other mode cannot be chosen; the day-of-week trigger below has
    // the opposite state.
    EXPECT_FALSE(W<QRadioButton>(&d, "rbThe")->isEnabled());
    EXPECT_EQ(1u | (1u << 14), CheckedBitsOf(&d, "clbDays"));
    EXPECT_TRUE(W<QCheckBox>(&d, "ckbJun")->isChecked());
    Select(d, 4);
    EXPECT_TRUE(W<QRadioButton>(&d, "rbThe")->isChecked());
    EXPECT_FALSE(W<QRadioButton>(&d, "rbDay")->isEnabled());
    EXPECT_EQ("Last", Text(&d, "cbWhichWeek"));
    EXPECT_EQ(4u, CheckedBitsOf(&d, "clbDaysOfTheWeek"));
    // Idle, boot, logon and session triggers have no fields of their own, so all four share the
    // empty panel.
    for (int i = 5; i < 9; ++i) {
      Select(d, i);
      EXPECT_TRUE(Shown(d, "pnlNone")) << i;
    }
    // OK with nothing edited: every field must come back unchanged, except the start dates handled
    // below.
    d.btnOK->click();
  }));
  const ITaskDefinitionPtr after = Stored("Kinds").Definition;
  ASSERT_EQ(9u, after->Triggers.size());
  for (size_t i = 0; i < 9; ++i) {
    const ITrigger &a = *after->Triggers[i], &b = *before->Triggers[i];
    std::string start = b.StartBoundary;
    // A weekly or monthly trigger saved from the dialog begins today.
    if (b.Type == TASK_TRIGGER_WEEKLY || b.Type == TASK_TRIGGER_MONTHLY) start = "2024-03-01" + start.substr(10);
    EXPECT_EQ(start, a.StartBoundary) << i;
    EXPECT_EQ(b.Type, a.Type) << i;
    EXPECT_EQ(b.DaysInterval, a.DaysInterval) << i;
    EXPECT_EQ(b.WeeksInterval, a.WeeksInterval) << i;
    EXPECT_EQ(b.DaysOfWeek, a.DaysOfWeek) << i;
    EXPECT_EQ(b.DaysOfMonth, a.DaysOfMonth) << i;
    EXPECT_EQ(b.MonthsOfYear, a.MonthsOfYear) << i;
    EXPECT_EQ(b.WeeksOfMonth, a.WeeksOfMonth) << i;
    EXPECT_EQ(b.RunOnLastWeekOfMonth, a.RunOnLastWeekOfMonth) << i;
    EXPECT_EQ(b.UserId, a.UserId) << i;
    EXPECT_EQ(b.StateChange, a.StateChange) << i;
  }
}

TEST_F(PropsTest, ChangesOnEachTriggersPanelAreSavedWhenAnotherIsChosen) {
  StoreTask("Kinds", 2, [&](ITaskDefinition& d) { NineKinds(*this, d); });
  auto s = Open(true);
  ASSERT_TRUE(Show(Listed(*s, "Kinds"), [&](TPropsDlg& d) {
    // Edited before any Select, so these values reach trigger 0 only when another trigger is
    // chosen.
    W<QTimeEdit>(&d, "dtStartTimeOnce")->setTime(QTime(22, 10));
    W<QDateEdit>(&d, "dtStartDateOnce")->setDate(QDate(2024, 5, 6));
    Select(d, 1);
    // Every day instead of every 3 days is stored as an interval of 1.
    Check(&d, "rbEveryDay");
    W<QTimeEdit>(&d, "dtStartTimeDaily")->setTime(QTime(7, 30));
    Select(d, 2);
    // Monday (2) cleared and Sunday (1) checked, which turns 2 | 32 into 1 | 32.
    Check(&d, "ckbMonday", false);
    Check(&d, "ckbSunday");
    W<QSpinBox>(&d, "seWeekInterval")->setValue(4);
    Select(d, 3);
    // Replaces the read bits 0 and 14 with bits 1 and 30.
    SetCheckedBitsOf(&d, "clbDays", 2u | (1u << 30));
    // Adds December (2048) to the read 1 | 32.
    Check(&d, "ckbDec");
    Select(d, 4);
    // Index 2 is stored as WeeksOfMonth 4 and clears the last-week flag, rather than adding to the
    // read weeks.
    W<QComboBox>(&d, "cbWhichWeek")->setCurrentIndex(2);  // "Third"
    // The first entry's text was rebuilt when the once panel was left.
    EXPECT_EQ("1. At 22:10:00 on 2024-05-06", d.cbSchedule->itemText(0).toStdString());
    // The day-of-week panel is still shown here, so OK itself must store the current panel's
    // edits.
    d.btnOK->click();
  }));
  const ITaskDefinitionPtr after = Stored("Kinds").Definition;
  EXPECT_EQ("2024-05-06T22:10:00", after->Triggers[0]->StartBoundary);
  // The daily trigger's date was not touched, so only its time changes.
  EXPECT_EQ("2024-03-06T07:30:00", after->Triggers[1]->StartBoundary);
  EXPECT_EQ(1, after->Triggers[1]->DaysInterval);
  EXPECT_EQ(1 | 32, after->Triggers[2]->DaysOfWeek);
  EXPECT_EQ(4, after->Triggers[2]->WeeksInterval);
  EXPECT_EQ(2u | (1u << 30), after->Triggers[3]->DaysOfMonth);
  EXPECT_EQ(1 | 32 | 2048, after->Triggers[3]->MonthsOfYear);
  EXPECT_EQ(4, after->Triggers[4]->WeeksOfMonth) << "the week chosen replaces the weeks read";
  EXPECT_FALSE(after->Triggers[4]->RunOnLastWeekOfMonth);
}

TEST_F(PropsTest, SettingsAndTheirDurationsRoundTrip) {
  StoreTask("Settings", 2, [](ITaskDefinition& d) {
    ITaskSettings& s = d.Settings;
    s.ExecutionTimeLimit = "PT72H";      // "3 days"
    s.DeleteExpiredTaskAfter = "PT45M";  // offered by no entry: kept
    // A count with no restart interval: the box stays clear, but the count is still loaded into
    // its disabled field.
    s.RestartCount = 3;
    s.RunOnlyIfIdle = true;
    s.IdleSettings.IdleDuration = "PT10M";
    s.IdleSettings.WaitTimeout = "PT2H";
    s.WakeToRun = true;
    d.RegistrationInfo.Description = "the comment";
  });
  auto s = Open(true);
  ASSERT_TRUE(Show(Listed(*s, "Settings"), [&](TPropsDlg& d) {
    EXPECT_EQ("3 days", Text(&d, "EditStopRuning"));
    EXPECT_TRUE(d.CheckStopRuning->isChecked());
    EXPECT_FALSE(d.CheckTaskFails->isChecked());
    // Both restart fields follow CheckTaskFails, which is clear because no interval is set.
    EXPECT_FALSE(d.EditRestartTime->isEnabled());
    EXPECT_FALSE(d.EditRestartCount->isEnabled());
    EXPECT_EQ(3, d.EditRestartCount->value());
    // A duration that no entry offers is shown as its raw text.
    EXPECT_EQ("PT45M", Text(&d, "EditDeleteAfter"));
    EXPECT_TRUE(d.CheckDeleteAfter->isChecked());
    EXPECT_EQ("10 minutes", Text(&d, "EditIdle")) << "idle for: the idle duration";
    EXPECT_EQ("2 hours", Text(&d, "EditIdleWait")) << "wait: the wait timeout";
    EXPECT_TRUE(d.EditIdle->isEnabled());
    EXPECT_EQ("the comment", Text(&d, "memComments"));
    EXPECT_TRUE(IsChecked(d.ListVistaFlags, tfvWakeToRun));
    // Checked for a task whose principal was never set to a password logon.
    EXPECT_TRUE(IsChecked(d.ListVistaFlags, tfvNeedLogon));
    // The idle settings follow "Start if the computer is idle".
    SetChecked(d.ListVistaFlags, tfvRunOnlyIfIdle, false);
    EXPECT_FALSE(d.EditIdle->isEnabled());
    EXPECT_FALSE(d.ListVistaFlags->item(tfvStopOnIdleEnd)->flags() & Qt::ItemIsEnabled);
    // Checked again so that the saved idle settings still carry both durations.
    SetChecked(d.ListVistaFlags, tfvRunOnlyIfIdle, true);
    // Checking a box chooses its fourth entry, clearing it empties the list.
    d.CheckTaskFails->setChecked(true);
    // The fourth entry of the restart list is 15 minutes, saved below as PT15M.
    EXPECT_EQ("15 minutes", Text(&d, "EditRestartTime"));
    EXPECT_TRUE(d.EditRestartCount->isEnabled());
    d.EditRestartCount->setValue(5);
    d.CheckStopRuning->setChecked(false);
    // With the box cleared the list shows nothing, and the limit is saved as an empty string.
    EXPECT_EQ(-1, d.EditStopRuning->currentIndex());
    EXPECT_FALSE(d.EditStopRuning->isEnabled());
    d.CheckDeleteAfter->setChecked(false);
    // Clearing and checking again picks the fourth entry, 180 days (P180D), in place of the kept
    // PT45M.
    d.CheckDeleteAfter->setChecked(true);
    EXPECT_EQ("180 days", Text(&d, "EditDeleteAfter"));
    d.btnOK->click();
  }));
  const TStoredTask stored = Stored("Settings");
  const ITaskSettings& after = stored.Definition->Settings;
  EXPECT_EQ("", after.ExecutionTimeLimit);
  EXPECT_EQ("PT15M", after.RestartInterval);
  EXPECT_EQ(5, after.RestartCount);
  EXPECT_EQ("P180D", after.DeleteExpiredTaskAfter);
  EXPECT_EQ("PT10M", after.IdleSettings.IdleDuration);
  EXPECT_EQ("PT2H", after.IdleSettings.WaitTimeout);
  // A flag the script never touched is written back as read.
  EXPECT_TRUE(after.WakeToRun);

  // No limit ("PT0S") leaves "Stop the task..." clear; "Immediately" is PT0S.
  StoreTask("Unlimited", 2, [](ITaskDefinition& d) {
    d.Settings.ExecutionTimeLimit = "PT0S";
    d.Settings.DeleteExpiredTaskAfter = "PT0S";
  });
  // The same scheduler is reused; Listed refreshes it, so the newly stored task appears.
  ASSERT_TRUE(Show(Listed(*s, "Unlimited"), [&](TPropsDlg& d) {
    EXPECT_FALSE(d.CheckStopRuning->isChecked());
    // PT0S is shown as an entry when it is the delete delay, but it clears the stop box when it is
    // the time limit. After OK they are saved as PT0S and as an empty string.
    EXPECT_EQ("Immediately", Text(&d, "EditDeleteAfter"));
    EXPECT_TRUE(d.CheckDeleteAfter->isChecked());
    d.btnOK->click();
  }));
  EXPECT_EQ("", Stored("Unlimited").Definition->Settings.ExecutionTimeLimit);
  EXPECT_EQ("PT0S", Stored("Unlimited").Definition->Settings.DeleteExpiredTaskAfter);
}

TEST_F(PropsTest, ActionsAreShownRowByRowAndSavedInPlace) {
  StoreTask("Two", 2, [](ITaskDefinition& d) {
    // Changes the action StoreTask created rather than adding a third exec action.
    d.Actions[0]->Path = "/bin/first";
    d.Actions[0]->Arguments = "-1";
    auto second = d.CreateAction(TASK_ACTION_EXEC);
    second->Path = "/bin/second";
    second->Arguments = "-2";
    second->WorkingDirectory = "/tmp";
    auto mail = d.CreateAction(TASK_ACTION_SEND_EMAIL);
    mail->To = "ann@example.org";
    mail->Subject = "Done";
    mail->Server = "smtp.example.org";
  });
  auto s = Open(true);
  ASSERT_TRUE(Show(Listed(*s, "Two"), [&](TPropsDlg& d) {
    // A header row plus one row per action. Cells take the column first, then the row.
    ASSERT_EQ(4, d.StringGrid1->RowCount());
    EXPECT_EQ("Start a programm", d.StringGrid1->Cells(0, 1));
    EXPECT_EQ("/bin/second", d.StringGrid1->Cells(1, 2));
    EXPECT_EQ("Send e-mail", d.StringGrid1->Cells(0, 3));
    // A mail row's detail joins the recipient and the subject with a space.
    EXPECT_EQ("ann@example.org Done", d.StringGrid1->Cells(1, 3));
    // The first action is selected on opening, so the program panel shows its fields.
    EXPECT_FALSE(d.pnlActionProgram->isHidden());
    EXPECT_EQ("/bin/first", Text(&d, "edtActionName"));
    EXPECT_EQ("-1", Text(&d, "edtActionParameters"));
    // Selecting row 3 swaps to the mail panel and hides the program one.
    d.StringGrid1->setCurrentCell(3, 0);
    EXPECT_FALSE(d.pnlActionMail->isHidden());
    EXPECT_TRUE(d.pnlActionProgram->isHidden());
    EXPECT_EQ("smtp.example.org", Text(&d, "edtMailServer"));
    d.StringGrid1->setCurrentCell(2, 0);
    EXPECT_EQ("/tmp", Text(&d, "edtActionStartIn"));
    // An edit to the second row goes into Actions[1] in place; the count and the order stay the
    // same.
    SetText(&d, "edtActionParameters", "-2 --all");
    d.btnOK->click();
  }));
  const ITaskDefinitionPtr after = Stored("Two").Definition;
  ASSERT_EQ(3u, after->Actions.size());
  EXPECT_EQ("/bin/first", after->Actions[0]->Path);
  EXPECT_EQ("-1", after->Actions[0]->Arguments);
  EXPECT_EQ("/bin/second", after->Actions[1]->Path);
  EXPECT_EQ("-2 --all", after->Actions[1]->Arguments);
  EXPECT_EQ("ann@example.org", after->Actions[2]->To);
}

TEST_F(PropsTest, RunningLoggedOffShowsTheAccountAndWhetherTheUserManagerLingers) {
  StoreTask("Logged off", 2);
  // Only this exact query gets "no"; every other command gets a default result.
  fake->Answer = [](const TFakeTaskSystem::TCall& call) {
    return Join(call.Argv, " ") == "loginctl show-user --property=Linger --value -- tester" ? TCommandResult{0, "no\n"}
                                                                                            : TCommandResult{};
  };
  auto s = Open(true);
  std::string lingerText;
  // First pass cancels the account dialog, second accepts it; the assertions below hold for both.
  for (bool ok : {false, true}) {
    ASSERT_TRUE(Show(Listed(*s, "Logged off"), [&](TPropsDlg& d) {
      // Clearing this flag is what makes OK open the account dialog.
      SetChecked(d.ListVistaFlags, tfvNeedLogon, false);
      // Registered inside the script so it answers the dialog that OK opens, not the properties
      // dialog.
      prompts.OnModal([&](QDialog& account) {
        EXPECT_EQ("Task Account Details", account.windowTitle().toStdString());
        EXPECT_EQ("tester", Text(&account, "edUserName"));
        // The system-account box stays disabled because the fake user is not root; see the last
        // test.
        EXPECT_FALSE(W<QCheckBox>(&account, "ckbUseSystem")->isEnabled());
        EXPECT_FALSE(W<QCheckBox>(&account, "ckbUseSystem")->isChecked());
        lingerText = Text(&account, "lblLoggedOff");
        Click(&account, ok ? "btnOK" : "btnCancel");
        return account.result();
      });
      d.btnOK->click();
    }));
    EXPECT_EQ(TASK_LOGON_PASSWORD, Stored("Logged off").Definition->Principal.LogonType) << "saved either way";
    EXPECT_EQ("tester", Stored("Logged off").Definition->Principal.UserId);
  }
  // One account prompt per pass.
  EXPECT_EQ(2u, prompts.LogOf("Modal: frmTaskAccount").size());
  EXPECT_EQ(
      "Your service manager does not linger: tasks run only while you are logged on. To turn it on, run: "
      "loginctl enable-linger tester",
      lingerText);
  // The linger state appears only in the dialog's label, never as a message box.
  EXPECT_TRUE(prompts.LogOf("MessageDlg").empty());
}

TEST_F(PropsTest, CrontabLayoutKeepsItsFieldsAndEditsTheScheduleOnTheTaskPages) {
  StoreTask("Legacy", 1, [](ITaskDefinition& d) {
    d.Actions[0]->Arguments = "-x";
    d.Actions[0]->WorkingDirectory = "/srv";
    d.RegistrationInfo.Author = "ann";
    d.Settings.RunOnlyIfIdle = true;
    d.Settings.IdleSettings.IdleDuration = "PT5M";
    d.Settings.IdleSettings.WaitTimeout = "PT20M";
    // Built with an explicit length so the bytes after the embedded zero are kept.
    d.Data = std::string("\x01\xff\x00 raw", 7);  // not text
    auto t = d.CreateTrigger(TASK_TRIGGER_DAILY);
    t->StartBoundary = "2024-03-01T09:00:00";
  });
  auto s = Open(false);
  ASSERT_TRUE(Show(Listed(*s, "Legacy"), [&](TPropsDlg& d) {
    // Opened on the crontab scheduler, the dialog shows the single-task panel and hides the
    // multi-trigger controls.
    EXPECT_FALSE(d.PanelXPTask->isHidden());
    EXPECT_TRUE(d.PanelVistaTasks->isHidden());
    EXPECT_FALSE(d.btnEdit->isHidden());
    EXPECT_TRUE(d.ckbVistaHighestPrivileges->isHidden());
    EXPECT_EQ("Legacy", Text(&d, "edtTaskName"));
    EXPECT_EQ("/bin/true", Text(&d, "edtApplicationName"));
    EXPECT_EQ("-x", Text(&d, "edtParameters"));
    EXPECT_EQ("/srv", Text(&d, "edtWorkDir"));
    EXPECT_EQ("ann", Text(&d, "edtCreator"));
    EXPECT_TRUE(IsChecked(d.clbFlags, tfStartOnlyIfIdle));
    // IdleDuration PT5M shows as 5 and WaitTimeout PT20M as 20.
    EXPECT_EQ(5, d.seIdleMinutes->value());
    EXPECT_EQ(20, d.seIdleDeadline->value());
    EXPECT_TRUE(d.seIdleMinutes->isEnabled());
    EXPECT_EQ("Normal", Text(&d, "cbPriority"));
    EXPECT_EQ(1, d.cbSchedule->count());
    EXPECT_TRUE(Shown(d, "pnlNone")) << "the schedule is edited on the task's pages";
    SetChecked(d.clbFlags, tfStartOnlyIfIdle, false);
    EXPECT_FALSE(d.seIdleMinutes->isEnabled());
    SetChecked(d.clbFlags, tfHidden, true);
    // Index 2 is saved as the legacy priority 0x80 checked below.
    d.cbPriority->setCurrentIndex(2);
    // "&Edit..." shows the schedule and settings pages; a second trigger is added there.
    prompts.OnModal([&](QDialog& sheet) {
      EXPECT_EQ("Legacy Properties", sheet.windowTitle().toStdString());
      auto* tabs = W<QTabWidget>(&sheet, "PageControl");
      EXPECT_EQ(2, tabs->count());
      // substr(3) drops the entry's numbering prefix, such as "1. ".
      EXPECT_EQ("At 09:00:00 every day", Text(&sheet, "cbSheetTriggers").substr(3));
      Click(&sheet, "btnSheetNew");
      W<QComboBox>(&sheet, "cbSheetKind")->setCurrentIndex(1);  // "Weekly"
      Check(&sheet, "ckbSaturday");
      Click(&sheet, "btnOK");
      return sheet.result();
    });
    // Called directly; it opens the pages modally, answered by the handler above.
    d.btnEditClick();
    // The schedule list is refilled from the pages, now two entries.
    EXPECT_EQ(2, d.cbSchedule->count());
    d.btnOK->click();
  }));
  const TStoredTask task = Stored("Legacy");
  EXPECT_TRUE(task.Definition->Settings.Hidden);
  // Clearing the idle flag in the crontab layout reaches the definition's RunOnlyIfIdle.
  EXPECT_FALSE(task.Definition->Settings.RunOnlyIfIdle);
  EXPECT_EQ(0x80u, task.Legacy.Priority);
  EXPECT_EQ(std::string("\x01\xff\x00 raw", 7), task.Definition->Data) << "untouched data is kept byte for byte";
  ASSERT_EQ(2u, task.Definition->Triggers.size());
  EXPECT_EQ(TASK_TRIGGER_WEEKLY, task.Definition->Triggers[1]->Type);
  EXPECT_EQ(32 | 64, task.Definition->Triggers[1]->DaysOfWeek) << "the start's Friday and Saturday";
}

TEST_F(PropsTest, TaskPagesDialogRefusesWhatItCannotShow) {
  TTaskPropertiesDialog dialog;
  // Returns the exception's text, or an empty string when Execute returns without throwing.
  const auto message = [&] {
    try {
      dialog.Execute();
    } catch (const ETaskDialogError& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  // Thrown before any scheduler is set.
  EXPECT_EQ("Task Scheduler not found.", message());
  auto s = Open(true);
  dialog.SetTaskScheduler(s.get());
  dialog.TaskName = "missing";
  // The name is quoted in the message.
  EXPECT_EQ("Could not activate the task \"missing\".", message());
  StoreTask("Vista", 2);
  dialog.TaskName = "Vista";
  // Returns false and opens nothing for a task on that model.
  EXPECT_FALSE(dialog.Execute()) << "the systemd model has no such pages";
  EXPECT_TRUE(prompts.LogOf("Modal").empty());
  // An empty page set throws and leaves the pages as they were.
  EXPECT_THROW(dialog.SetPages({}), ETaskDialogError);
  EXPECT_EQ((TPageTypes{ptSchedule, ptSettings}), dialog.Pages());
}

TEST_F(PropsTest, AccountDialogOffersTheSystemAccountOnlyToRoot) {
  auto s = Open(true);
  // A non-root user starting from SYSTEM.
  std::string user = "SYSTEM", password;
  prompts.OnModal([&](QDialog& d) {
    EXPECT_FALSE(W<QCheckBox>(&d, "ckbUseSystem")->isChecked()) << "not for a user who cannot choose it";
    return int(QDialog::Accepted);
  });
  EXPECT_TRUE(EditTaskAccount(s.get(), user, password));
  // Accepting replaces SYSTEM with the current user, since the box could not be checked.
  EXPECT_EQ("tester", user);

  fake->Root = true;
  // Root may choose the system account; the dialog then shows the box checked and the name field
  // disabled.
  fake->User = "root";
  user = "SYSTEM";
  prompts.OnModal([&](QDialog& d) {
    EXPECT_TRUE(W<QCheckBox>(&d, "ckbUseSystem")->isEnabled());
    EXPECT_TRUE(W<QCheckBox>(&d, "ckbUseSystem")->isChecked());
    EXPECT_FALSE(W<QLineEdit>(&d, "edUserName")->isEnabled());
    return int(QDialog::Accepted);
  });
  EXPECT_TRUE(EditTaskAccount(s.get(), user, password));
  // Choosing the system account returns an empty user name.
  EXPECT_EQ("", user);
  user = "kept";
  // No handler is registered for this third call; it returns false and leaves the name untouched.
  EXPECT_FALSE(EditTaskAccount(s.get(), user, password)) << "Cancel";
  EXPECT_EQ("kept", user);
}

}  // namespace
