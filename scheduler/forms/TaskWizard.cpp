/*
 * Builds the new-task wizard as a stack of five pages beside a side picture, and moves between
 * them with Back and Next, whose handlers do each page's work. Leaving Task Name makes or takes
 * over the task item with one trigger. Leaving Trigger Details writes the panels' schedule into
 * that trigger. Finish sets the account and the logged-on flags and saves, asking again when
 * another window or program changed the same task meanwhile. FTask is shared by all handlers:
 * Discard clears it and rereads the scheduler, so a later Next makes it again, and UpdateActions
 * decides page by page whether Next is enabled.
 */
#include "scheduler/forms/TaskWizard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/UPrompts.h"
#include "platform/rtl/StrUtils.h"
#include "platform/taskscheduler/TaskService.h"
#include "scheduler/forms/TriggerPanels.h"
#include "scheduler/forms/saDialogs.h"
#include "scheduler/forms/saFormUtil.h"

namespace {

// The kind list; the last five are left out on the crontab model.
const std::pair<const char*, TTriggerType> kKinds[] = {
    {"One time only", ttOnce},
    {"Daily", ttDaily},
    {"Weekly", ttWeekly},
    {"Monthly", ttMonthlyDate},
    {"Wen my computer starts", ttAtStartup},
    {"When I log on", ttAtLogon},
    {"Wnen Idle", ttOnIdle},
    {"On connection to user session", ttOnConnect},
    {"On disconnect from user session", ttOnDisconnect},
    {"On workstation lock", ttOnLock},
    {"On workstation unlock", ttOnUnlock},
};

// Makes a caption whose mnemonic moves the focus to the buddy widget.
QLabel* Caption(QWidget* parent, const char* text, QWidget* buddy) {
  auto* label = new QLabel(text, parent);
  label->setBuddy(buddy);
  return label;
}

QLineEdit* NewEdit(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  return edit;
}

// Radio buttons that share a parent are mutually exclusive, which is why the user choice and the
// connection choice each sit in their own group box.
QRadioButton* NewRadio(QWidget* parent, const char* name, const char* text, bool checked = false) {
  auto* radio = new QRadioButton(text, parent);
  radio->setObjectName(name);
  radio->setChecked(checked);
  return radio;
}

// The start proposed for a schedule at that moment: the whole minute after
// the next one, so that it still lies ahead while the wizard is finished (a
// task that runs once at a minute gone by never runs); at the end of an hour
// or a day it moves into the next one.
TDateTime ProposedStart(TDateTime now) {
  QDateTime at = ToQDateTime(now);
  // Seconds and milliseconds are dropped before the two minutes are added: at 10:58:30 the
  // proposal is 11:00, and at 23:59:10 it is 00:01 of the next day.
  at.setTime(QTime(at.time().hour(), at.time().minute()));
  return FromQDateTime(at.addSecs(120));
}

}  // namespace

TNewTaskWizard::TNewTaskWizard(TTaskScheduler* scheduler, QWidget* parent) : QDialog(parent), FScheduler(scheduler) {
  setObjectName("NewTaskWizard");
  setWindowTitle("Scheduled task wizard");
  // The current user's name presets both the creator and the account.
  const std::string user = scheduler->Environment()->System->UserName();

  auto* picture = new QLabel(this);
  picture->setObjectName("imgSide");
  picture->setPixmap(SchedulePicture(110, 260));
  picture->setAlignment(Qt::AlignTop);
  FPages = new QStackedWidget(this);
  FPages->setObjectName("PageControl1");

  // Custom Data.
  QWidget* page = NewPage("tsCustomData");
  edtApplicationName = NewEdit(page, "edtApplicationName");
  // The program field starts with this program's own file, and RunNewTaskWizard overwrites it when
  // it is given a program.
  edtApplicationName->setText(QStr(GetModuleFileName()));
  btnBrowse = new QPushButton("&Browse...", page);
  btnBrowse->setObjectName("btnBrowse");
  edtParameters = NewEdit(page, "edtParameters");
  edtWorkDir = NewEdit(page, "edtWorkDir");
  edtCreator = NewEdit(page, "edtCreator");
  edtCreator->setText(QStr(user));
  memComments = new QPlainTextEdit(page);
  memComments->setObjectName("memComments");
  memComments->setPlaceholderText("Type your comments here...");
  // Whether this box is visible and enabled is decided in UpdateButtons, on every page change.
  ckbVistaHighestPrivileges = new QCheckBox("Run with highest privileges", page);
  ckbVistaHighestPrivileges->setObjectName("ckbVistaHighestPrivileges");
  auto* custom = new QGridLayout(page);
  custom->addWidget(Caption(page, "&Application:", edtApplicationName), 0, 0);
  custom->addWidget(edtApplicationName, 0, 1);
  custom->addWidget(btnBrowse, 0, 2);
  custom->addWidget(Caption(page, "&Parameters:", edtParameters), 1, 0);
  custom->addWidget(edtParameters, 1, 1, 1, 2);
  custom->addWidget(Caption(page, "&Work Dir:", edtWorkDir), 2, 0);
  custom->addWidget(edtWorkDir, 2, 1, 1, 2);
  custom->addWidget(Caption(page, "&Creator:", edtCreator), 3, 0);
  custom->addWidget(edtCreator, 3, 1, 1, 2);
  custom->addWidget(Caption(page, "C&omments:", memComments), 4, 0, Qt::AlignTop);
  custom->addWidget(memComments, 4, 1, 1, 2);
  custom->addWidget(ckbVistaHighestPrivileges, 5, 1, 1, 2);

  // Task Name.
  page = NewPage("tsTaskName");
  edtTaskName = NewEdit(page, "edtTaskName");
  ComboBox1 = new QComboBox(page);
  ComboBox1->setObjectName("ComboBox1");
  // The items follow kKinds in order, so ChosenKind can map an index straight back to its kind.
  for (const auto& kind : kKinds) ComboBox1->addItem(kind.first);
  GroupBox1 = new QGroupBox(page);
  GroupBox1->setObjectName("GroupBox1");
  RadioButton7 = NewRadio(GroupBox1, "RadioButton7", "Any User", true);
  RadioButton8 = NewRadio(GroupBox1, "RadioButton8", "Specific User");
  edUser = NewEdit(GroupBox1, "edUser");
  auto* users = new QGridLayout(GroupBox1);
  users->addWidget(RadioButton7, 0, 0);
  users->addWidget(RadioButton8, 1, 0);
  users->addWidget(edUser, 1, 1);
  GroupBox2 = new QGroupBox(page);
  GroupBox2->setObjectName("GroupBox2");
  RadioButton9 = NewRadio(GroupBox2, "RadioButton9", "Connection from remote computer", true);
  RadioButton10 = NewRadio(GroupBox2, "RadioButton10", "Connection from local computer");
  auto* connections = new QVBoxLayout(GroupBox2);
  connections->addWidget(RadioButton9);
  connections->addWidget(RadioButton10);
  // Both groups start hidden, and ComboBox1Select shows them only for the kinds that use them.
  GroupBox1->hide();
  GroupBox2->hide();
  auto* name = new QVBoxLayout(page);
  auto* nameLabel = Caption(
      page, "&Type a name for this task.  The task name can be the same name as the program name.", edtTaskName);
  nameLabel->setWordWrap(true);
  name->addWidget(nameLabel);
  name->addWidget(edtTaskName);
  name->addWidget(Caption(page, "Perform this task:", ComboBox1));
  name->addWidget(ComboBox1);
  name->addWidget(GroupBox1);
  name->addWidget(GroupBox2);
  name->addStretch();

  // Trigger Details.
  page = NewPage("tsTriggerDetails");
  // One panel stack holds the schedule controls of every time-based kind, and ShowKind picks its
  // panel when Task Name is left.
  Panels = new TTriggerPanels(TTriggerPanels::psWizard, page);
  auto* details = new QVBoxLayout(page);
  details->addWidget(Panels);
  details->addStretch();

  // Account Info.
  page = NewPage("tsAccountInfo");
  edtAccount = NewEdit(page, "edtAccount");
  edtAccount->setText(QStr(user));
  // Read-only, so the account stays the current user's name, which Finish trims and passes with an
  // empty password.
  edtAccount->setReadOnly(true);
  ckbRunLoggedOff = new QCheckBox("&Run whether the user is logged on or not", page);
  ckbRunLoggedOff->setObjectName("ckbRunLoggedOff");
  lblLoggedOff = new QLabel(page);
  lblLoggedOff->setObjectName("lblLoggedOff");
  lblLoggedOff->setWordWrap(true);
  lblLoggedOff->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* account = new QVBoxLayout(page);
  auto* accountLabel = new QLabel(
      "The task runs as the user who schedules it.  It will run as if it was started by "
      "that user.",
      page);
  accountLabel->setWordWrap(true);
  account->addWidget(accountLabel);
  account->addWidget(Caption(page, "Enter the user n&ame:", edtAccount));
  account->addWidget(edtAccount);
  account->addWidget(ckbRunLoggedOff);
  account->addWidget(lblLoggedOff);
  account->addStretch();

  // Finish.
  page = NewPage("tsFinish");
  lblTaskResult = new QLabel(page);
  lblTaskResult->setObjectName("lblTaskResult");
  lblTaskNextTime = new QLabel(page);
  lblTaskNextTime->setObjectName("lblTaskNextTime");
  lblTaskNextTime->setWordWrap(true);
  // Shown when the task, saved, will not run yet (no cron daemon).
  lblNotRun = new QLabel(page);
  lblNotRun->setObjectName("lblNotRun");
  lblNotRun->setWordWrap(true);
  lblNotRun->setStyleSheet("color: #a00000");
  lblNotRun->hide();
  lblAdvanced = new QLabel("Click Advanced to set up additional properties for this task.", page);
  lblAdvanced->setObjectName("lblAdvanced");
  btnAdvanced = new QPushButton("&Advanced...", page);
  btnAdvanced->setObjectName("btnAdvanced");
  auto* finish = new QVBoxLayout(page);
  finish->addWidget(new QLabel("You have successfully scheduled the following task:", page));
  finish->addWidget(lblTaskResult);
  finish->addWidget(new QLabel("Kestrix will perform this task:", page));
  finish->addWidget(lblTaskNextTime);
  finish->addWidget(lblNotRun);
  finish->addStretch();
  auto* advanced = new QHBoxLayout();
  advanced->addWidget(lblAdvanced, 1);
  advanced->addWidget(btnAdvanced);
  finish->addLayout(advanced);
  finish->addWidget(new QLabel("Click Finish to add this task to your schedule.", page));

  btnBack = new QPushButton("< &Back", this);
  btnBack->setObjectName("btnBack");
  btnNext = new QPushButton("&Next >", this);
  btnNext->setObjectName("btnNext");
  // As the default button, Next is what Enter presses, and btnNextClick checks its enabled state
  // before doing anything.
  btnNext->setDefault(true);
  btnCancel = new QPushButton("Cancel", this);
  btnCancel->setObjectName("btnCancel");

  auto* body = new QHBoxLayout();
  body->addWidget(picture);
  body->addWidget(FPages, 1);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  buttons->addWidget(btnBack);
  buttons->addWidget(btnNext);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(body);
  layout->addLayout(buttons);

  connect(btnNext, &QPushButton::clicked, this, [this] { btnNextClick(); });
  connect(btnBack, &QPushButton::clicked, this, [this] { btnBackClick(); });
  connect(btnCancel, &QPushButton::clicked, this, &TNewTaskWizard::reject);
  connect(btnBrowse, &QPushButton::clicked, this, [this] { btnBrowseClick(); });
  connect(btnAdvanced, &QPushButton::clicked, this, [this] { btnAdvancedClick(); });
  // Each change of kind shows or hides the user and connection groups again and rechecks whether
  // Next may be pressed.
  connect(ComboBox1, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { ComboBox1Select(); });
  for (auto* radio : {RadioButton7, RadioButton8})
    connect(radio, &QRadioButton::toggled, this, [this] { edUser->setEnabled(RadioButton8->isChecked()); });
  for (auto* edit : {edtTaskName, edtAccount})
    connect(edit, &QLineEdit::textChanged, this, [this] { UpdateActions(); });
  connect(Panels, &TTriggerPanels::Changed, this, [this] { UpdateActions(); });
  // clicked fires only on the user's own click, unlike toggled, so the setChecked in
  // ShowLoggedOffRun does not count as the user's choice.
  connect(ckbRunLoggedOff, &QCheckBox::clicked, this, [this] { FLoggedOffChosen = true; });

  // The value is kept so that ProposeStart can later tell pickers the user left alone from ones
  // the user edited.
  FProposedStart = ProposedStart(SchedulerNow(FScheduler));
  Panels->SetDateTimes(FProposedStart);
  // Index 0 is set and the handler is called directly, because setCurrentIndex emits nothing when
  // the index is already 0 after the items were added.
  ComboBox1->setCurrentIndex(0);
  ComboBox1Select();
  edUser->setEnabled(false);
  // Going to Custom Data also runs UpdateButtons, and RunNewTaskWizard runs it again after it has
  // trimmed the kind list.
  GoTo(pgCustomData);
  resize(560, 360);
  CenterOnScreen(this);
}

QWidget* TNewTaskWizard::NewPage(const char* name) {
  auto* page = new QWidget(FPages);
  page->setObjectName(name);
  // Pages are added in TPage order, so a page's index in the stack equals its TPage value, which
  // CurrentPage and GoTo rely on.
  FPages->addWidget(page);
  return page;
}

void TNewTaskWizard::ProposeStart() {
  // The time proposed when the wizard opened may have passed while the first
  // pages were filled in: the pickers the user left as they were move on.
  const TDateTime next = ProposedStart(SchedulerNow(FScheduler));
  // Only pickers still showing the old proposal move. Opened at 10:58:30 they show 11:00; if
  // Trigger Details is reached at 11:03:10, the untouched ones move to 11:05 and an edited 14:30
  // stays.
  Panels->MoveDateTimes(FProposedStart, next);
  FProposedStart = next;
}

TNewTaskWizard::TPage TNewTaskWizard::CurrentPage() const { return static_cast<TPage>(FPages->currentIndex()); }

TTriggerType TNewTaskWizard::ChosenKind() const {
  const int index = ComboBox1->currentIndex();
  // With no selection (index -1) the result is ttUnknown instead of a read before the start of
  // kKinds.
  if (index < 0) return ttUnknown;
  const TTriggerType kind = kKinds[index].second;
  // The list has a single Monthly entry, and the panels' weekday radio decides between the date
  // kind and the weekday kind.
  return kind == ttMonthlyDate && Panels->MonthlyByWeekday() ? ttMonthlyDow : kind;
}

void TNewTaskWizard::GoTo(TPage page) {
  // Every arrival on Trigger Details refreshes the proposed start before the page is shown.
  if (page == pgTriggerDetails) ProposeStart();
  FPages->setCurrentIndex(page);
  UpdateButtons();
}

void TNewTaskWizard::UpdateButtons() {
  const bool vista = FScheduler->RunningVistaOrLater();
  ckbVistaHighestPrivileges->setVisible(vista);
  // The privileges box is offered only when RunningVistaOrLater holds and the user is an admin; a
  // disabled box is also unchecked, so a choice that cannot be seen is never kept.
  ckbVistaHighestPrivileges->setEnabled(vista && UserIsAdmin());
  if (!ckbVistaHighestPrivileges->isEnabled()) ckbVistaHighestPrivileges->setChecked(false);
  btnBack->setEnabled(CurrentPage() != pgCustomData);
  // On the last page Next reads Finish, and btnNextClick tells the two apart by the current page.
  btnNext->setText(CurrentPage() == pgFinish ? "&Finish" : "&Next >");
  UpdateActions();
}

void TNewTaskWizard::UpdateActions() {
  bool enabled = true;
  switch (CurrentPage()) {
    // Task Name needs a kind and a name, while Custom Data and Finish always let Next through.
    case pgTaskName: enabled = ComboBox1->currentIndex() >= 0 && !edtTaskName->text().isEmpty(); break;
    case pgTriggerDetails: enabled = Panels->Complete(); break;
    case pgAccountInfo: enabled = !edtAccount->text().isEmpty(); break;
    default: break;
  }
  btnNext->setEnabled(enabled);
}

void TNewTaskWizard::ComboBox1Select() {
  GroupBox1->hide();
  GroupBox2->hide();
  if (FScheduler->RunningVistaOrLater()) {
    const TTriggerType kind = ChosenKind();
    // The user group is shown for logon and for the kinds from ttOnConnect to ttOnUnlock, and the
    // connection group only for connect and disconnect. On the crontab model both stay hidden from
    // the lines above.
    GroupBox1->setVisible(kind == ttAtLogon || (kind >= ttOnConnect && kind <= ttOnUnlock));
    edUser->setEnabled(RadioButton8->isChecked());
    GroupBox2->setVisible(kind == ttOnConnect || kind == ttOnDisconnect);
  }
  UpdateActions();
}

void TNewTaskWizard::btnBrowseClick() {
  TFileDialogOptions options;
  options.Filter = kProgramFilter;
  options.FileName = StdStr(edtApplicationName->text());
  // The chosen file is written back only when the prompt returns true.
  if (PromptForOpenFile(options)) edtApplicationName->setText(QStr(options.FileName));
}

bool TNewTaskWizard::CreateTaskItem() {
  const std::string name = StdStr(edtTaskName->text());
  // The work runs inside TryTask, which returns false when it fails, and a failure drops any task
  // already made.
  bool ok = TryTask([&] {
    CheckTaskName(name);
    // An existing task with this name is found. Answering No returns from the lambda with FTask
    // still null, so the result is false and the wizard stays on Task Name.
    if (TTaskItem* existing = FScheduler->ActivateTask(name)) {
      if (MessageDlg(Format("A task with the name %s already exists.  Do you want to replace it?", {name}),
                     mtConfirmation, mbYes | mbNo) != mrYes)
        return;
      FTask = existing;
      FTask->Activate();
      // A replaced task keeps its other settings but loses all its triggers, so the wizard's
      // trigger is its only one.
      FTask->Triggers()->Clear();
    } else {
      FTask = FScheduler->CreateNewItem(name);
    }
    // The trigger added here is the one btnNextClick fills next as item 0.
    FTask->Triggers()->Add(FKind);
    if (FScheduler->RunningVistaOrLater()) {
      // A replaced task runs the new program alone.
      for (int i = FTask->ActionsCount(); i > 0; --i) FTask->RemoveAction(i);
      FTask->InsertAction(TASK_ACTION_EXEC);
      FTask->SetCurrentAction(1);
    }
    FTask->SetApplicationName(StdStr(edtApplicationName->text()));
    // The parameters as typed, also for this program itself: its command line
    // takes name=value parameters only, and a task name is none.
    FTask->SetParameters(StdStr(edtParameters->text()));
    FTask->SetWorkingDirectory(StdStr(edtWorkDir->text()));
    // Admin rights are checked again here, as well as the box, before the highest run level is
    // set.
    if (FScheduler->RunningVistaOrLater() && ckbVistaHighestPrivileges->isChecked() && UserIsAdmin())
      FTask->TaskDefinition()->Principal.RunLevel = TASK_RUNLEVEL_HIGHEST;
    FTask->SetComment(StdStr(memComments->toPlainText()));
    FTask->SetCreator(StdStr(edtCreator->text()));
  });
  // Dropping a failed item means the next Next starts over from a fresh name lookup.
  if (!ok) Discard();
  return ok && FTask;
}

void TNewTaskWizard::btnNextClick() {
  // Nothing happens while the current page is incomplete, as UpdateActions judged it.
  if (!btnNext->isEnabled()) return;
  switch (CurrentPage()) {
    case pgCustomData: GoTo(pgTaskName); return;
    case pgTaskName: {
      FKind = ChosenKind();
      // When the trigger step below failed earlier, FTask is still set and is reused rather than
      // made again.
      if (!FTask && !CreateTaskItem()) return;
      const bool ok = TryTask([this] {
        TTrigger* trigger = FTask->Triggers()->GetItem(0);
        trigger->SetTriggerType(FKind);
        trigger->SetBeginDate(SchedulerToday(FScheduler));
        Panels->ShowKind(FKind);
        // For time-based kinds the rest of the trigger waits for Trigger Details. An event trigger
        // starts now and begins today, and takes the user and connection choices made on this
        // page.
        if (!EventKind()) return;
        trigger->SetStartTime(SchedulerNow(FScheduler));
        trigger->SetBeginDate(SchedulerToday(FScheduler));
        trigger->SetUserName(RadioButton8->isChecked() ? StdStr(edUser->text()) : "");
        // A local connection is stored as 1 and a remote one, the default, as 2.
        trigger->SetConnectionType(RadioButton10->isChecked() ? 1 : 2);
        FTask->Triggers()->UpdateTriggers();
      });
      if (!ok) return;
      // Event kinds have no schedule details, so Trigger Details is skipped going forward here and
      // going back in btnBackClick.
      if (EventKind()) {
        ShowLoggedOffRun();
        GoTo(pgAccountInfo);
      } else {
        GoTo(pgTriggerDetails);
      }
      return;
    }
    case pgTriggerDetails: {
      const bool ok = TryTask([this] {
        // The kind is read again from the panels, because the monthly radio on this page can
        // switch between date and weekday.
        FKind = Panels->ShownKind();
        TTriggers* triggers = FTask->Triggers();
        if (FScheduler->RunningVistaOrLater()) {
          // When RunningVistaOrLater holds, the trigger is replaced by a fresh one of the final
          // kind; on the crontab model trigger 0 is given the new type.
          triggers->Clear();
          triggers->Add(FKind)->SetBeginDate(SchedulerToday(FScheduler));
        }
        TTrigger* trigger = triggers->GetItem(0);
        trigger->SetTriggerType(FKind);
        trigger->SetStartTime(Panels->StartTime());
        // Only Once and Daily have date pickers, and weekly and monthly-by-date begin today.
        // Monthly-by-weekday keeps the begin date the trigger already had, which was set to today
        // as well.
        if (FKind == ttOnce || FKind == ttDaily)
          trigger->SetBeginDate(Panels->StartDate());
        else if (FKind != ttMonthlyDow)
          trigger->SetBeginDate(SchedulerToday(FScheduler));
        trigger->SetDetails(Panels->Details());
        triggers->UpdateTriggers();
      });
      if (!ok) return;
      ShowLoggedOffRun();
      GoTo(pgAccountInfo);
      return;
    }
    case pgAccountInfo:
      // An account of spaces alone keeps the wizard here, since UpdateActions only checks for
      // empty text.
      if (Trim(StdStr(edtAccount->text())).empty()) return;
      FillFinishTexts();
      GoTo(pgFinish);
      return;
    case pgFinish:
      // The dialog closes as accepted only when the save succeeded, and otherwise stays on Finish.
      if (Finish()) accept();
      return;
  }
}

bool TNewTaskWizard::Finish() {
  // The task is saved only where this wizard found it (a name free, or the
  // task it was told to replace as it read it); a task made, changed or
  // deleted meanwhile is asked about first, as a name taken from the start is.
  while (true) {
    try {
      const std::string account = Trim(StdStr(edtAccount->text()));
      FTask->SetAccountInformation(account, "");
      const bool loggedOff = ckbRunLoggedOff->isChecked();
      if (FScheduler->RunningVistaOrLater()) {
        // When RunningVistaOrLater holds, the need-logon flag is only cleared when the box is
        // checked; an unchecked box leaves the flags as they are.
        if (loggedOff) {
          TTaskVistaFlags flags = FTask->VistaFlags();
          flags.erase(tfvNeedLogon);
          FTask->SetVistaFlags(flags);
        }
      } else {
        // On the crontab model the run-only-if-logged-on flag follows the box both ways.
        TTaskFlags flags = FTask->Flags();
        if (loggedOff)
          flags.erase(tfRunOnlyIfLoggedOn);
        else
          flags.insert(tfRunOnlyIfLoggedOn);
        FTask->SetFlags(flags);
      }
      // Deactivate(true) is the step that saves, and it is where ETaskChangedError arises.
      FTask->Deactivate(true);
      return true;
    } catch (const ETaskChangedError& e) {
      const std::string name = StdStr(edtTaskName->text());
      // The question names what happened to the task since the wizard read it: made, changed or
      // deleted.
      const std::string question =
          e.Kind == ETaskChangedError::Made
              ? Format(
                    "A task with the name %s was made by another window or program after this wizard began.  Do "
                    "you want to replace it?",
                    {name})
          : e.Kind == ETaskChangedError::Changed
              ? Format(
                    "The task %s was changed by another window or program after this wizard read it.  Do you "
                    "want to replace it?",
                    {name})
              : Format(
                    "The task %s was deleted by another window or program after this wizard read it.  Do you "
                    "want to make it again?",
                    {name});
      if (MessageDlg(question, mtConfirmation, mbYes | mbNo) != mrYes) return false;
      // After TakeOver the loop tries the save once more.
      if (!TryTask([this] { FTask->TakeOver(); })) return false;
    } catch (const std::exception& e) {
      // Any other error is shown and leaves the wizard on Finish.
      MessageDlg(e.what(), mtError, mbOK);
      return false;
    }
  }
}

void TNewTaskWizard::ShowLoggedOffRun() {
  const TLoggedOffRun run = LoggedOffRun(FScheduler);
  lblLoggedOff->setText(QStr(run.Text));
  // The box starts as the text says tasks run, until the user sets it.
  if (!FLoggedOffChosen) ckbRunLoggedOff->setChecked(run.RunsLoggedOff);
}

void TNewTaskWizard::btnBackClick() {
  switch (CurrentPage()) {
    case pgTriggerDetails:
      // Going back from Trigger Details drops the task, so that name and kind can change on Task
      // Name and the task is made again there.
      Discard();
      GoTo(pgTaskName);
      return;
    case pgAccountInfo:
      if (EventKind()) {
        // The name and kind may change on Task Name: the task is made again when it is left.
        Discard();
        GoTo(pgTaskName);
      } else {
        GoTo(pgTriggerDetails);
      }
      return;
    case pgCustomData: return;
    // Finish goes back to Account Info, and Task Name to Custom Data, by stepping one index down.
    default: GoTo(static_cast<TPage>(CurrentPage() - 1)); return;
  }
}

void TNewTaskWizard::FillFinishTexts() {
  lblTaskResult->setText(edtTaskName->text());
  // The trigger's description is read inside TryTask, and on failure the label keeps its earlier
  // text.
  TryTask([this] { lblTaskNextTime->setText(QStr(FTask->TriggerString())); });
  const std::string notRun = TasksNotRunText(FScheduler);
  lblNotRun->setText(QStr(notRun));
  // The warning is shown only when there is text.
  lblNotRun->setVisible(!notRun.empty());
}

void TNewTaskWizard::btnAdvancedClick() {
  if (!FTask) return;
  TryTask([this] {
    // Advanced opens the task's own schedule and settings pages, and the summary is refilled
    // afterwards because those pages can change the trigger.
    FTask->DisplayTaskPages(this, {ptSchedule, ptSettings}, Format("%s Properties", {FTask->Name()}));
  });
  FillFinishTexts();
}

void TNewTaskWizard::Discard() {
  if (!FTask) return;
  // FTask is cleared before the refresh, so a refresh that fails still leaves the wizard with no
  // task; the scheduler then reads its tasks again.
  FTask = nullptr;
  TryTask([this] { FScheduler->Refresh(); });
}

void TNewTaskWizard::reject() {
  Discard();
  QDialog::reject();
}

bool RunNewTaskWizard(TTaskScheduler* scheduler, TTaskItem*& item, const std::string& programFile, QWidget* parent) {
  // The task pages are installed before the wizard is built, since its Advanced button shows them.
  InstallTaskPages();
  item = nullptr;
  TNewTaskWizard wizard(scheduler, parent);
  if (!programFile.empty()) wizard.edtApplicationName->setText(QStr(programFile));
  if (scheduler->RunningVistaOrLater()) {
    wizard.btnAdvanced->hide();
    wizard.lblAdvanced->hide();
  } else {
    // The last five kinds are removed from the end, so the indices left still match kKinds for
    // ChosenKind.
    for (int i = 0; i < 5; ++i) wizard.ComboBox1->removeItem(wizard.ComboBox1->count() - 1);
  }
  // Run again because the kind list and the Advanced controls have changed since construction.
  wizard.UpdateButtons();
  if (ExecModal(wizard) != QDialog::Accepted) return false;
  // Task() is null when the task was dropped, so an accepted dialog alone does not mean a task
  // exists.
  item = wizard.Task();
  return item != nullptr;
}
