// The new-task wizard offscreen: what each kind of schedule stores, which
// pages are skipped, what Next waits for, replacing and dropping tasks, and
// the two task models.
#include <functional>

#include "platform/rtl/StrUtils.h"
#include "platform/taskscheduler/TaskText.h"
#include "scheduler/forms/TaskWizard.h"
#include "scheduler/forms/TriggerPanels.h"
#include "tests/scheduler/forms/SchedulerForms.h"

namespace {

// Fixture for driving the wizard offscreen: each test opens a scheduler on one of the two task
// models and hands a script to Run, which plays the user on the modal wizard and then reads back
// what was stored.
class WizardTest : public SchedulerForms {
public:
  // Runs the wizard on the scheduler; the script plays the user on the open wizard.
  bool Run(TTaskScheduler& s, const std::function<void(TNewTaskWizard&)>& script, const std::string& program = "") {
    // The hook fires when the wizard is shown modally. The script drives it with the same clicks a
    // user would make, and the hook then returns the dialog's result as the script left it,
    // accepted or rejected.
    prompts.OnModal([&](QDialog& d) {
      script(static_cast<TNewTaskWizard&>(d));
      return d.result();
    });
    // The item starts null and goes in only as an out-parameter. Run returns exactly what
    // RunNewTaskWizard returns, which the tests treat as "a task was saved".
    TTaskItem* item = nullptr;
    return RunNewTaskWizard(&s, item, program);
  }
  // From the first page to Trigger Details (or Account Info for an event kind).
  void ToDetails(TNewTaskWizard& w, const std::string& name, int kind) {
    // The first Next leaves the program page. Any program fields a script sets must therefore be
    // set before calling ToDetails.
    w.btnNextClick();
    EXPECT_EQ(TNewTaskWizard::pgTaskName, w.CurrentPage());
    w.edtTaskName->setText(QString::fromStdString(name));
    // The kind index is the position in ComboBox1. The list differs per model, so the same index
    // can mean different kinds on the two models.
    w.ComboBox1->setCurrentIndex(kind);
    w.btnNextClick();
  }
  void SetTime(QWidget* w, const std::string& name, int h, int m) { W<QTimeEdit>(w, name)->setTime(QTime(h, m)); }
  void SetDate(QWidget* w, const std::string& name, int y, int mo, int d) {
    W<QDateEdit>(w, name)->setDate(QDate(y, mo, d));
  }
};

TEST_F(WizardTest, EachKindOfScheduleIsStoredWithTheProgram) {
  // Each case sets one schedule kind's pickers and gives the trigger expected in the store. Unset
  // fields stay at ITrigger's defaults and are compared too, so a stray weekday or month bit fails
  // the case.
  const struct {
    const char* name;
    int kind;
    std::function<void(WizardTest&, QWidget*)> set;
    ITrigger expected;
  } cases[] = {
      {"Once", 0,
       [](WizardTest& t, QWidget* w) {
         t.SetTime(w, "dtStartTimeOnce", 21, 30);
         t.SetDate(w, "dtStartDateOnce", 2024, 4, 2);
       },
       [] {
         ITrigger e;
         e.Type = TASK_TRIGGER_TIME;
         e.StartBoundary = "2024-04-02T21:30:00";
         return e;
       }()},
      {"Daily", 1,
       [](WizardTest& t, QWidget* w) {
         t.SetTime(w, "dtStartTimeDaily", 6, 15);
         t.SetDate(w, "dtStartDateDaily", 2024, 3, 3);
         t.Check(w, "rbEvery");
         t.W<QSpinBox>(w, "seIntervalDaily")->setValue(3);
       },
       [] {
         ITrigger e;
         e.Type = TASK_TRIGGER_DAILY;
         e.StartBoundary = "2024-03-03T06:15:00";
         e.DaysInterval = 3;
         return e;
       }()},
      {"Weekly", 2,
       [](WizardTest& t, QWidget* w) {
         t.SetTime(w, "dtStartTimeWeekly", 7, 0);
         t.W<QSpinBox>(w, "seWeekInterval")->setValue(2);
         t.Check(w, "ckbMonday");
         t.Check(w, "ckbFriday");
       },
       [] {
         ITrigger e;
         e.Type = TASK_TRIGGER_WEEKLY;
         e.StartBoundary = "2024-03-01T07:00:00";  // today
         e.WeeksInterval = 2;
         // Weekday bits start at Sunday 1 and double per day. Monday is 2 and Friday is 32, so the
         // two ticked boxes make 2 | 32 = 34.
         e.DaysOfWeek = 2 | 32;
         return e;
       }()},
      {"Monthly", 3,
       [](WizardTest& t, QWidget* w) {
         t.SetTime(w, "dtStartTimeMonthly", 23, 0);
         // Day 15 of the month is stored at bit 14 (day n at bit n-1), which is why the expected
         // mask is 1u << 14.
         t.W<QSpinBox>(w, "seMonthDay")->setValue(15);
         // Month bits start at January 1, so July is 64 and the two ticked months make 65.
         t.Check(w, "ckbJan");
         t.Check(w, "ckbJul");
       },
       [] {
         ITrigger e;
         e.Type = TASK_TRIGGER_MONTHLY;
         e.StartBoundary = "2024-03-01T23:00:00";
         // No start date is set on the monthly page, so the boundary keeps the date the wizard
         // proposed and only the time, 23:00, comes from the case.
         e.DaysOfMonth = 1u << 14;
         e.MonthsOfYear = 1 | 64;
         return e;
       }()},
      {"Second Tuesday", 3,
       [](WizardTest& t, QWidget* w) {
         t.SetTime(w, "dtStartTimeMonthly", 5, 45);
         t.Check(w, "rbThe");
         // Index 1 of the week list is the second week, stored as 2. Index 2 of the weekday list
         // is Tuesday, stored as 4, after Sunday 1 and Monday 2. March, the third month bit, is 4.
         t.W<QComboBox>(w, "cbWhichWeek")->setCurrentIndex(1);
         t.W<QComboBox>(w, "cbDaysOfTheWeek")->setCurrentIndex(2);
         t.Check(w, "ckbMar");
       },
       [] {
         ITrigger e;
         e.Type = TASK_TRIGGER_MONTHLYDOW;
         e.StartBoundary = "2024-03-01T05:45:00";
         e.WeeksOfMonth = 2;
         e.DaysOfWeek = 4;
         e.MonthsOfYear = 4;
         return e;
       }()},
  };
  // Every case runs on the timers model (true), where the Once kind is index 0 and the monthly
  // kind is index 3.
  auto s = Open(true);
  for (const auto& c : cases) {
    std::string finishName, finishSchedule;
    ASSERT_TRUE(Run(
        *s,
        [&](TNewTaskWizard& w) {
          SetText(&w, "edtParameters", "-q");
          SetText(&w, "edtWorkDir", "/srv/exports");
          w.memComments->setPlainText("nightly export");
          // The program-page fields are filled first, since ToDetails moves past that page and
          // they cannot be reached later without going back.
          ToDetails(w, c.name, c.kind);
          ASSERT_EQ(TNewTaskWizard::pgTriggerDetails, w.CurrentPage()) << c.name;
          c.set(*this, &w);
          w.btnNextClick();
          ASSERT_EQ(TNewTaskWizard::pgAccountInfo, w.CurrentPage()) << c.name;
          // The account page proposes the current user, who is "tester" in this fixture.
          EXPECT_EQ("tester", Text(&w, "edtAccount"));
          w.btnNextClick();
          ASSERT_EQ(TNewTaskWizard::pgFinish, w.CurrentPage());
          EXPECT_EQ("&Finish", w.btnNext->text().toStdString());
          // The Finish page's labels are read before the last click. The summary line is later
          // compared with TriggerText of the stored trigger, so the wizard and the stored schedule
          // must describe the same thing.
          finishName = Text(&w, "lblTaskResult");
          finishSchedule = Text(&w, "lblTaskNextTime");
          w.btnNextClick();
        },
        "/home/tester/orders.sh"))
        << c.name;
    const TStoredTask task = Stored(c.name);
    const ITaskDefinition& d = *task.Definition;
    ASSERT_EQ(1u, d.Actions.size());
    EXPECT_EQ("/home/tester/orders.sh", d.Actions[0]->Path);
    EXPECT_EQ("-q", d.Actions[0]->Arguments) << "a program of its own keeps its parameters";
    EXPECT_EQ("/srv/exports", d.Actions[0]->WorkingDirectory);
    EXPECT_EQ("tester", d.RegistrationInfo.Author);
    EXPECT_EQ("nightly export", d.RegistrationInfo.Description);
    EXPECT_EQ("tester", d.Principal.UserId);
    EXPECT_EQ(TASK_LOGON_INTERACTIVE_TOKEN, d.Principal.LogonType);
    ASSERT_EQ(1u, d.Triggers.size()) << c.name;
    const ITrigger& t = *d.Triggers[0];
    const ITrigger& e = c.expected;
    EXPECT_EQ(e.Type, t.Type) << c.name;
    EXPECT_EQ(e.StartBoundary, t.StartBoundary) << c.name;
    // The daily and weekly intervals are compared only for the kind that sets them. The bit-mask
    // fields below are compared for every case.
    if (e.Type == TASK_TRIGGER_DAILY) {
      EXPECT_EQ(e.DaysInterval, t.DaysInterval);
    }
    if (e.Type == TASK_TRIGGER_WEEKLY) {
      EXPECT_EQ(e.WeeksInterval, t.WeeksInterval);
    }
    EXPECT_EQ(e.DaysOfWeek, t.DaysOfWeek) << c.name;
    EXPECT_EQ(e.DaysOfMonth, t.DaysOfMonth) << c.name;
    EXPECT_EQ(e.MonthsOfYear, t.MonthsOfYear) << c.name;
    EXPECT_EQ(e.WeeksOfMonth, t.WeeksOfMonth) << c.name;
    EXPECT_EQ(c.name, finishName);
    EXPECT_EQ(TriggerText(t), finishSchedule);
    // The summary's date reads as the date fields do (year-month-day), not "03/01/24".
    if (e.Type != TASK_TRIGGER_DAILY) {
      EXPECT_NE(finishSchedule.find(e.StartBoundary.substr(0, 10)), std::string::npos) << finishSchedule;
    }
  }
}

TEST_F(WizardTest, KindListAndPagesFollowTheTaskModel) {
  for (bool vista : {true, false}) {
    auto s = Open(vista);
    Run(*s, [&](TNewTaskWizard& w) {
      // The timers model offers 11 kinds and the crontab model 6. The last entry in each list
      // shows where the two lists end.
      EXPECT_EQ(vista ? 11 : 6, w.ComboBox1->count());
      EXPECT_EQ(vista ? "On workstation unlock" : "When I log on",
                w.ComboBox1->itemText(w.ComboBox1->count() - 1).toStdString());
      // "&Advanced..." shows only on the crontab model, and the highest-privileges box only on the
      // timers model.
      EXPECT_EQ(!vista, !w.btnAdvanced->isHidden());
      EXPECT_EQ(vista, !w.ckbVistaHighestPrivileges->isHidden());
      EXPECT_FALSE(w.ckbVistaHighestPrivileges->isEnabled()) << "only root may ask for it";
      EXPECT_FALSE(w.btnBack->isEnabled());
      EXPECT_EQ(GetModuleFileName(), Text(&w, "edtApplicationName"));
      EXPECT_EQ("tester", Text(&w, "edtCreator"));
      EXPECT_EQ("", Text(&w, "memComments"));
      // The user choice shows only for logon and session kinds, the connection for two of these.
      w.ComboBox1->setCurrentIndex(5);  // "When I log on"
      EXPECT_EQ(vista, !w.GroupBox1->isHidden());
      EXPECT_FALSE(!w.GroupBox2->isHidden());
      if (vista) {
        w.ComboBox1->setCurrentIndex(7);  // "On connection to user session"
        EXPECT_TRUE(!w.GroupBox2->isHidden());
        EXPECT_FALSE(w.edUser->isEnabled());
        // Choosing a specific user enables the name field, which starts disabled.
        w.RadioButton8->setChecked(true);
        EXPECT_TRUE(w.edUser->isEnabled());
      }
      w.reject();
    });
  }
  // As root, the highest-privileges box is enabled. Ticking it must reach the stored principal as
  // TASK_RUNLEVEL_HIGHEST.
  fake->Root = true;
  auto s = Open(true);
  Run(*s, [&](TNewTaskWizard& w) {
    EXPECT_TRUE(w.ckbVistaHighestPrivileges->isEnabled());
    w.ckbVistaHighestPrivileges->setChecked(true);
    ToDetails(w, "Elevated", 0);
    // From Trigger Details, three Nexts reach the account page, then Finish, then save.
    w.btnNextClick();
    w.btnNextClick();
    w.btnNextClick();
  });
  EXPECT_EQ(TASK_RUNLEVEL_HIGHEST, Stored("Elevated").Definition->Principal.RunLevel);
}

TEST_F(WizardTest, EventKindsSkipTheDetailsAndGoingBackDropsTheTask) {
  auto s = Open(true);
  ASSERT_TRUE(Run(*s, [&](TNewTaskWizard& w) {
    // Index 9 is an event kind with no details to ask. The first Next after the name therefore
    // lands on Account Info, and a task already exists.
    ToDetails(w, "Lock", 9);  // "On workstation lock"
    ASSERT_EQ(TNewTaskWizard::pgAccountInfo, w.CurrentPage()) << "Trigger Details skipped";
    ASSERT_NE(nullptr, w.Task());
    // Going back to the name page discards the task made for "Lock". Nothing named "Lock" is
    // stored, as checked after the run.
    w.btnBackClick();
    EXPECT_EQ(TNewTaskWizard::pgTaskName, w.CurrentPage());
    EXPECT_EQ(nullptr, w.Task()) << "the task is made again with the name and kind now chosen";
    w.edtTaskName->setText("At logon");
    w.ComboBox1->setCurrentIndex(5);  // "When I log on"
    w.RadioButton8->setChecked(true);
    w.edUser->setText("tester");
    w.btnNextClick();
    ASSERT_EQ(TNewTaskWizard::pgAccountInfo, w.CurrentPage());
    w.btnNextClick();
    // For an event kind the Finish summary is the trigger's description alone, here "At logon",
    // with no time.
    EXPECT_EQ("At logon", Text(&w, "lblTaskNextTime"));
    w.btnBackClick();
    // Back from Finish returns to the account page, not to the skipped details page.
    EXPECT_EQ(TNewTaskWizard::pgAccountInfo, w.CurrentPage());
    w.btnNextClick();
    w.btnNextClick();
  }));
  EXPECT_FALSE(env->Store->Find("Lock"));
  const TStoredTask task = Stored("At logon");
  ASSERT_EQ(1u, task.Definition->Triggers.size());
  EXPECT_EQ(TASK_TRIGGER_LOGON, task.Definition->Triggers[0]->Type);
  EXPECT_EQ("tester", task.Definition->Triggers[0]->UserId);
  // With no start picker for this kind, the logon trigger's boundary is the fake clock when the
  // wizard ran, 08:00 on 2024-03-01.
  EXPECT_EQ("2024-03-01T08:00:00", task.Definition->Triggers[0]->StartBoundary);
  EXPECT_TRUE(task.Definition->Settings.StartWhenAvailable);

  // Any User: a logon trigger without a user. Cancel on the last page stores nothing.
  Run(*s, [&](TNewTaskWizard& w) {
    ToDetails(w, "Anyone", 5);
    w.btnNextClick();
    ASSERT_EQ(TNewTaskWizard::pgFinish, w.CurrentPage());
    // Cancel on Finish must store nothing, even though every page was filled in.
    w.btnCancel->click();
  });
  EXPECT_FALSE(env->Store->Find("Anyone"));
  ASSERT_TRUE(Run(*s, [&](TNewTaskWizard& w) {
    ToDetails(w, "Anyone", 5);
    w.btnNextClick();
    w.btnNextClick();
  }));
  EXPECT_EQ("", Stored("Anyone").Definition->Triggers[0]->UserId);
}

TEST_F(WizardTest, NextWaitsForANameAWeekdayAndAMonth) {
  auto s = Open(true);
  Run(*s, [&](TNewTaskWizard& w) {
    w.btnNextClick();
    // Next stays disabled on the name page while the name is empty.
    EXPECT_FALSE(w.btnNext->isEnabled()) << "no name yet";
    w.edtTaskName->setText("Weekly");
    EXPECT_TRUE(w.btnNext->isEnabled());
    w.ComboBox1->setCurrentIndex(2);
    w.btnNextClick();
    ASSERT_EQ(TNewTaskWizard::pgTriggerDetails, w.CurrentPage());
    EXPECT_FALSE(w.btnNext->isEnabled()) << "no weekday";
    // A click while Next is disabled must leave the page unchanged, with no weekday ticked yet.
    w.btnNextClick();
    EXPECT_EQ(TNewTaskWizard::pgTriggerDetails, w.CurrentPage());
    Check(&w, "ckbSunday");
    EXPECT_TRUE(w.btnNext->isEnabled());
    // Back discards the weekly task, so switching to monthly builds a new trigger instead of
    // changing the old one.
    w.btnBackClick();
    EXPECT_EQ(nullptr, w.Task());
    w.ComboBox1->setCurrentIndex(3);
    w.btnNextClick();
    EXPECT_FALSE(w.btnNext->isEnabled()) << "no month";
    Check(&w, "ckbDec");
    EXPECT_TRUE(w.btnNext->isEnabled());
    // "T&he" without a week or a weekday: week 0 and no weekday.
    Check(&w, "rbThe");
    w.btnNextClick();
    ASSERT_NE(nullptr, w.Task());
    const TTriggerTypeUnion u = w.Task()->Triggers()->GetItem(0)->Details();
    EXPECT_EQ(0, u.MonthlyDOW.wWhichWeek);
    EXPECT_EQ(0, u.MonthlyDOW.rgfDaysOfTheWeek);
    w.reject();
  });
  EXPECT_TRUE(env->Store->List().empty()) << "Cancel leaves no task behind";
}

TEST_F(WizardTest, ReplacingATaskAsksAndKeepsOnlyTheNewProgram) {
  auto s = Open(true);
  // The existing task has two exec actions and a daily trigger. After replacing it, one action and
  // one time trigger must remain, with nothing carried over.
  TTaskItem* old = s->CreateNewItem("Orders");
  old->InsertAction(TASK_ACTION_EXEC);
  old->InsertAction(TASK_ACTION_EXEC);
  // The actions are addressed from 1, and each SetApplicationName call names the action that is
  // current at that moment.
  old->SetCurrentAction(2);
  old->SetApplicationName("/bin/second");
  old->SetCurrentAction(1);
  old->SetApplicationName("/bin/first");
  old->Triggers()->Add(ttDaily)->SetBeginDate(EncodeDate(2024, 1, 1));
  old->Triggers()->UpdateTriggers();
  old->Deactivate(true);
  s->Refresh();

  const std::string question = "MessageDlg: A task with the name Orders already exists.  Do you want to replace it?";
  prompts.MessageAnswer = mrNo;
  Run(
      *s,
      [&](TNewTaskWizard& w) {
        ToDetails(w, "Orders", 0);
        // Answering No keeps the wizard on the name page with no task made. The old task stays as
        // it was.
        EXPECT_EQ(TNewTaskWizard::pgTaskName, w.CurrentPage());
        EXPECT_EQ(nullptr, w.Task());
        w.reject();
      },
      "/home/tester/new.sh");
  // The question is asked exactly once. It comes on leaving the name page and not again on Finish.
  EXPECT_EQ((std::vector<std::string>{question}), prompts.LogOf("MessageDlg"));
  EXPECT_EQ(2u, Stored("Orders").Definition->Actions.size()) << "declined: unchanged";

  prompts.MessageAnswer = mrYes;
  ASSERT_TRUE(Run(
      *s,
      [&](TNewTaskWizard& w) {
        ToDetails(w, "Orders", 0);
        ASSERT_EQ(TNewTaskWizard::pgTriggerDetails, w.CurrentPage());
        w.btnNextClick();
        w.btnNextClick();
        w.btnNextClick();
      },
      "/home/tester/new.sh"));
  const TStoredTask task = Stored("Orders");
  ASSERT_EQ(1u, task.Definition->Actions.size());
  EXPECT_EQ("/home/tester/new.sh", task.Definition->Actions[0]->Path);
  ASSERT_EQ(1u, task.Definition->Triggers.size());
  EXPECT_EQ(TASK_TRIGGER_TIME, task.Definition->Triggers[0]->Type);
  // Replacing the task leaves a single task in the store, not a second one under the same name.
  EXPECT_EQ(1u, env->Store->List().size());
}

// The program proposed is this one, whose command line takes name=value
// parameters only: the task's name is not added to them.
TEST_F(WizardTest, ThisProgramAsTheProgramKeepsItsParametersAsTyped) {
  auto s = Open(true);
  ASSERT_TRUE(Run(*s, [&](TNewTaskWizard& w) {
    SetText(&w, "edtParameters", "session=a.uld logfile=task.log");
    // Index 6 is stored as an idle trigger, as checked below.
    ToDetails(w, "daily join", 6);  // "Wnen Idle"
    w.btnNextClick();
    w.btnNextClick();
  }));
  const TStoredTask task = Stored("daily join");
  EXPECT_EQ(GetModuleFileName(), task.Definition->Actions[0]->Path);
  // The parameters are stored exactly as typed, with nothing appended for the task's name.
  EXPECT_EQ("session=a.uld logfile=task.log", task.Definition->Actions[0]->Arguments);
  EXPECT_EQ(TASK_TRIGGER_IDLE, task.Definition->Triggers[0]->Type);
}

// The start proposed lies ahead: the whole minute after the next one, into
// the next hour or day. It is proposed again when the schedule's page opens,
// for the pickers the user left alone, since the first pages take time.
TEST_F(WizardTest, TheStartProposedLiesAheadWhenTheSchedulePageOpens) {
  // Worked example: opened at 08:00:00 with details at 08:09:59.999, the next minute is 08:10, so
  // 08:11 is proposed. At 23:59:30 on 31 December it rolls over to 00:01 on the next day and year.
  const struct {
    TDateTime opened, details;
    const char* once;  // the once trigger stored with the proposal
  } cases[] = {
      {EncodeDateTime(2024, 3, 1, 8, 0, 0, 0), EncodeDateTime(2024, 3, 1, 8, 0, 0, 0), "2024-03-01T08:02:00"},
      {EncodeDateTime(2024, 3, 1, 8, 0, 0, 0), EncodeDateTime(2024, 3, 1, 8, 9, 59, 999), "2024-03-01T08:11:00"},
      {EncodeDateTime(2024, 3, 1, 8, 58, 1, 0), EncodeDateTime(2024, 3, 1, 8, 58, 1, 0), "2024-03-01T09:00:00"},
      {EncodeDateTime(2024, 3, 1, 8, 0, 0, 0), EncodeDateTime(2024, 12, 31, 23, 59, 30, 0), "2025-01-01T00:01:00"},
  };
  auto s = Open(true);
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "Once " + std::to_string(++n);
    SCOPED_TRACE(c.once);
    fake->Clock = c.opened;
    std::string dailyTime, dailyDate;
    ASSERT_TRUE(Run(*s, [&](TNewTaskWizard& w) {
      // A time the user set stays.
      SetTime(&w, "dtStartTimeWeekly", 6, 15);
      // The clock jumps between opening the wizard and reaching the details page, so the test can
      // see whether the proposal is made again.
      fake->Clock = c.details;
      ToDetails(w, name, 0);
      ASSERT_EQ(TNewTaskWizard::pgTriggerDetails, w.CurrentPage());
      dailyTime = W<QTimeEdit>(&w, "dtStartTimeDaily")->time().toString("HH:mm").toStdString();
      dailyDate = W<QDateEdit>(&w, "dtStartDateDaily")->date().toString("yyyy-MM-dd").toStdString();
      EXPECT_EQ(QTime(6, 15), W<QTimeEdit>(&w, "dtStartTimeWeekly")->time());
      w.btnNextClick();
      w.btnNextClick();
      w.btnNextClick();
    }));
    const TStoredTask task = Stored(name);
    ASSERT_EQ(1u, task.Definition->Triggers.size());
    EXPECT_EQ(c.once, task.Definition->Triggers[0]->StartBoundary);
    // Characters 11 to 15 of the boundary are "HH:MM" and characters 0 to 9 are the date. The
    // untouched daily pickers must show the same proposal that the Once trigger stored.
    EXPECT_EQ(std::string(c.once).substr(11, 5), dailyTime);
    EXPECT_EQ(std::string(c.once).substr(0, 10), dailyDate);
  }
}

TEST_F(WizardTest, BadNamesAreRefusedOnTheNamePage) {
  auto s = Open(true);
  Run(*s, [&](TNewTaskWizard& w) {
    // A backslash in the name is refused, and Next stays on the name page with a single message.
    ToDetails(w, "a\\b", 0);
    EXPECT_EQ(TNewTaskWizard::pgTaskName, w.CurrentPage());
    w.reject();
  });
  EXPECT_EQ((std::vector<std::string>{"MessageDlg: The task name \"a\\b\" is not valid."}),
            prompts.LogOf("MessageDlg"));
}

TEST_F(WizardTest, TheLoggedOffBoxStartsAsTheAccountPageSays) {
  // The crontab, and systemd as loginctl tells about lingering.
  const struct {
    bool vista;
    const char* linger;
    bool ticked;
  } cases[] = {{false, "", true}, {true, "yes\n", true}, {true, "no\n", false}, {true, "", false}};
  int n = 0;
  for (const auto& c : cases) {
    fake->Answer = [&](const TFakeTaskSystem::TCall& call) {
      // The answer gives exit 0 and the text when the case has linger output, and exit 1 with
      // empty output otherwise. Every other command succeeds silently.
      return call.Argv[0] == "loginctl" ? TCommandResult{c.linger[0] ? 0 : 1, c.linger} : TCommandResult{};
    };
    auto s = Open(c.vista);
    const std::string name = "Task " + std::to_string(++n);
    std::string text;
    ASSERT_TRUE(Run(
        *s,
        [&](TNewTaskWizard& w) {
          ToDetails(w, name, 1);
          w.btnNextClick();
          text = Text(&w, "lblLoggedOff");
          EXPECT_EQ(c.ticked, w.ckbRunLoggedOff->isChecked()) << text;
          // Back and on again keeps what the user chose.
          w.ckbRunLoggedOff->click();
          w.btnBackClick();
          w.btnNextClick();
          EXPECT_EQ(!c.ticked, w.ckbRunLoggedOff->isChecked()) << text;
          w.ckbRunLoggedOff->click();
          w.btnNextClick();
          w.btnNextClick();
        },
        "/home/tester/orders.sh"));
    EXPECT_EQ(c.ticked, ContainsStr(text, "whether you are logged on or not")) << text;
    // A ticked box is stored as TASK_LOGON_PASSWORD, and an unticked one as
    // TASK_LOGON_INTERACTIVE_TOKEN.
    EXPECT_EQ(c.ticked ? TASK_LOGON_PASSWORD : TASK_LOGON_INTERACTIVE_TOKEN,
              Stored(name).Definition->Principal.LogonType)
        << text;
  }
  // The hook captures the loop's case by reference, so it is cleared before the case goes out of
  // scope.
  fake->Answer = nullptr;
}

TEST_F(WizardTest, CrontabModelStoresAWorkItemThatRunsOnlyWhileLoggedOnUnlessAsked) {
  auto s = Open(false);
  for (bool loggedOff : {false, true}) {
    const std::string name = loggedOff ? "Always" : "Logged on";
    ASSERT_TRUE(Run(
        *s,
        [&](TNewTaskWizard& w) {
          ToDetails(w, name, 1);
          w.btnNextClick();
          EXPECT_EQ("Tasks run from your crontab, which starts them whether you are logged on or not.",
                    Text(&w, "lblLoggedOff"));
          Check(&w, "ckbRunLoggedOff", loggedOff);
          w.btnNextClick();
          w.btnNextClick();
        },
        "/home/tester/orders.sh"));
    const TStoredTask task = Stored(name);
    // The task is stored with Model 1, the crontab model.
    EXPECT_EQ(1, task.Model);
    EXPECT_EQ(loggedOff ? TASK_LOGON_PASSWORD : TASK_LOGON_INTERACTIVE_TOKEN, task.Definition->Principal.LogonType);
    // Tasks made by the wizard on this model keep DisallowStartIfOnBatteries set.
    EXPECT_TRUE(task.Definition->Settings.DisallowStartIfOnBatteries);
  }
  // "&Advanced..." shows the task's schedule and settings pages.
  Run(*s, [&](TNewTaskWizard& w) {
    ToDetails(w, "Advanced", 0);
    w.btnNextClick();
    w.btnNextClick();
    // "&Advanced..." opens the task's property sheet modally, and the log records it once.
    // Rejecting the wizard afterwards stores nothing.
    w.btnAdvancedClick();
    w.reject();
  });
  EXPECT_EQ(1u, prompts.LogOf("Modal: TaskPropertySheet").size());
  EXPECT_FALSE(env->Store->Find("Advanced"));
}

// On the crontab model with no cron daemon running, the task is saved, and
// the wizard says that it will not run until the daemon runs (on the
// account page and under the summary on Finish); with the daemon, and on
// the systemd model, it says nothing of it.
TEST_F(WizardTest, WithoutACronDaemonTheWizardSaysTheTaskWillNotRunYet) {
  const std::string notice =
      "No cron daemon is running on this computer: the task is saved in your crontab, but it will not run until the "
      "cron daemon runs (on Debian: sudo service cron start).";
  struct TCase {
    bool Vista, Daemon;
    std::string Name;
  };
  // The warning cases: crontab with no daemon, crontab with a daemon, and the timers model with no
  // daemon, which must stay silent.
  for (const TCase& c :
       {TCase{false, false, "No daemon"}, TCase{false, true, "Daemon"}, TCase{true, false, "Timers"}}) {
    fake->CronDaemon = c.Daemon;
    auto s = Open(c.Vista);
    std::string account, finish;
    bool shown = false;
    ASSERT_TRUE(Run(
        *s,
        [&](TNewTaskWizard& w) {
          ToDetails(w, c.Name, 1);
          w.btnNextClick();
          account = Text(&w, "lblLoggedOff");
          w.btnNextClick();
          ASSERT_EQ(TNewTaskWizard::pgFinish, w.CurrentPage());
          finish = Text(&w, "lblNotRun");
          shown = !w.lblNotRun->isHidden();
          w.btnNextClick();
        },
        "/home/tester/orders.sh"))
        << c.Name;
    // Only the crontab model without a daemon warns. The notice then appears in both labels, and
    // the task is saved either way.
    const bool warned = !c.Vista && !c.Daemon;
    EXPECT_EQ(warned, shown) << c.Name;
    EXPECT_EQ(warned ? notice : "", finish) << c.Name;
    EXPECT_EQ(warned, ContainsStr(account, notice)) << account;
    EXPECT_TRUE(env->Store->Find(c.Name)) << c.Name;
  }
}

}  // namespace
