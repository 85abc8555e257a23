/*
 * Builds a tabbed property sheet for one scheduled task's work item, with a task page (program,
 * parameters, folder, comments, enabled), a schedule page and a settings page (completion, idle
 * and power flags, maximum run time, idle wait). Only the pages named in the page set are built,
 * and each section of ApplyPages first checks that its page's controls exist. The schedule page
 * edits copies of the trigger records in FRecords through TTriggerPanels, moving values between
 * the selected record and the panels with LoadTrigger and StoreTrigger. Nothing reaches the work
 * item until OK or Apply runs ApplyPages. InstallTaskPages plugs the sheet into TTaskItem's page
 * callback, and TTaskPropertiesDialog activates a named task and shows the same sheet modally.
 */
#include "scheduler/forms/saDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/UPrompts.h"
#include "platform/rtl/StrUtils.h"
#include "platform/taskscheduler/TaskText.h"
#include "scheduler/forms/TriggerPanels.h"
#include "scheduler/forms/saFormUtil.h"

namespace {

// The kinds of the schedule page, in the order of its list.
const std::pair<const char*, TTriggerType> kKinds[] = {
    {"Daily", ttDaily},
    {"Weekly", ttWeekly},
    {"Monthly", ttMonthlyDate},
    {"Once", ttOnce},
    {"At System Startup", ttAtStartup},
    {"At Logon", ttAtLogon},
    {"When idle", ttOnIdle},
};

// Both monthly kinds share the "Monthly" row, so ttMonthlyDow gives 2. A kind missing from kKinds
// gives -1, which clears the combo's selection. The bound 7 is the number of entries in kKinds.
int KindIndex(TTriggerType kind) {
  if (kind == ttMonthlyDow) kind = ttMonthlyDate;
  for (int i = 0; i < 7; ++i)
    if (kKinds[i].second == kind) return i;
  return -1;
}

// Both parts start at 0, so a record whose date is not set by TryEncodeDate adds up to only its
// time of day. Callers treat a result below 1 as "no date" and add today. For example, a 9:30
// start with no date gives about 0.396.
TDateTime RecordStart(const TTaskTriggerRecord& r) {
  TDateTime date = 0, time = 0;
  TryEncodeDate(r.wBeginYear, r.wBeginMonth, r.wBeginDay, date);
  TryEncodeTime(r.wStartHour, r.wStartMinute, 0, 0, time);
  return date + time;
}

// Only the three begin-date fields are written; the start time stays as it was.
void SetRecordDate(TTaskTriggerRecord& r, TDateTime date) {
  int y, m, d;
  DecodeDate(date, y, m, d);
  r.wBeginYear = static_cast<std::uint16_t>(y);
  r.wBeginMonth = static_cast<std::uint16_t>(m);
  r.wBeginDay = static_cast<std::uint16_t>(d);
}

// Only hour and minute are kept, so seconds and milliseconds of the picker are dropped.
void SetRecordTime(TTaskTriggerRecord& r, TDateTime time) {
  int h, n, s, ms;
  DecodeTime(time, h, n, s, ms);
  r.wStartHour = static_cast<std::uint16_t>(h);
  r.wStartMinute = static_cast<std::uint16_t>(n);
}

// Any std::exception from converting or describing the record gives "Trigger" plus the numeric
// type instead. A record the converter rejects still gets a line in the list.
std::string RecordText(const TTaskTriggerRecord& r) {
  try {
    ITrigger trigger;
    RecordToTrigger(r, trigger);
    return TriggerText(trigger);
  } catch (const std::exception&) {
    return Format("Trigger %d", {static_cast<int>(r.TriggerType)});
  }
}

// With a buddy set, the label's & mnemonic moves focus to that control.
QLabel* Caption(QWidget* parent, const char* text, QWidget* buddy = nullptr) {
  auto* label = new QLabel(text, parent);
  if (buddy) label->setBuddy(buddy);
  return label;
}

// Sets or clears only the given bits and leaves the other flags as they were.
void SetFlag(std::uint32_t& flags, std::uint32_t flag, bool on) {
  if (on)
    flags |= flag;
  else
    flags &= ~flag;
}

}  // namespace

// Throws before any widget is made when the task has no interface. Tabs always come in the order
// Task, Schedule, Settings, whatever the order of the set.
TTaskPropertySheet::TTaskPropertySheet(TTaskItem* task, const TPageTypes& pages, const std::string& caption,
                                       QWidget* parent)
    : QDialog(parent), FTask(task), FWorkItem(task->TaskInterface()), FPages(pages) {
  if (!FWorkItem) throw ETaskError(Format("Task \"%s\" is not activated.", {task->Name()}));
  setObjectName("TaskPropertySheet");
  setWindowTitle(QStr(caption));
  FTabs = new QTabWidget(this);
  FTabs->setObjectName("PageControl");
  if (pages.count(ptTask)) FTabs->addTab(NewTaskPage(), "Task");
  if (pages.count(ptSchedule)) FTabs->addTab(NewSchedulePage(), "Schedule");
  if (pages.count(ptSettings)) FTabs->addTab(NewSettingsPage(), "Settings");

  auto* btnOK = new QPushButton("OK", this);
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);
  auto* btnCancel = new QPushButton("Cancel", this);
  btnCancel->setObjectName("btnCancel");
  btnApply = new QPushButton("&Apply", this);
  btnApply->setObjectName("btnApply");
  // OK closes the dialog only when TryTask reports that ApplyPages succeeded; otherwise the sheet
  // stays open with the edits.
  connect(btnOK, &QPushButton::clicked, this, [this] {
    if (TryTask([this] { ApplyPages(); })) accept();
  });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // Apply leaves the sheet open and calls OnApply only after a successful apply.
  connect(btnApply, &QPushButton::clicked, this, [this] {
    if (TryTask([this] { ApplyPages(); }) && OnApply) OnApply();
  });
  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  buttons->addWidget(btnApply);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FTabs);
  layout->addLayout(buttons);
  resize(420, 440);
  CenterOnScreen(this);
}

QWidget* TTaskPropertySheet::NewTaskPage() {
  auto* page = new QWidget(FTabs);
  page->setObjectName("tsSheetTask");
  // Each control starts from the work item's current value.
  edtSheetRun = new QLineEdit(QStr(FWorkItem->GetApplicationName()), page);
  edtSheetRun->setObjectName("edtSheetRun");
  auto* browse = new QPushButton("B&rowse...", page);
  browse->setObjectName("btnSheetBrowse");
  // Browsing starts from the current text and changes it only when a file is accepted.
  connect(browse, &QPushButton::clicked, this, [this] {
    TFileDialogOptions options;
    options.Filter = kProgramFilter;
    options.FileName = StdStr(edtSheetRun->text());
    if (PromptForOpenFile(options)) edtSheetRun->setText(QStr(options.FileName));
  });
  edtSheetParameters = new QLineEdit(QStr(FWorkItem->GetParameters()), page);
  edtSheetParameters->setObjectName("edtSheetParameters");
  edtSheetStartIn = new QLineEdit(QStr(FWorkItem->GetWorkingDirectory()), page);
  edtSheetStartIn->setObjectName("edtSheetStartIn");
  memSheetComments = new QPlainTextEdit(QStr(FWorkItem->GetComment()), page);
  memSheetComments->setObjectName("memSheetComments");
  // The account is shown read-only, and ApplyPages never writes it back.
  edtSheetRunAs = new QLineEdit(QStr(FWorkItem->GetAccountInformation()), page);
  edtSheetRunAs->setObjectName("edtSheetRunAs");
  edtSheetRunAs->setReadOnly(true);
  ckbSheetEnabled = new QCheckBox("&Enabled (scheduled task runs at specified time)", page);
  ckbSheetEnabled->setObjectName("ckbSheetEnabled");
  // Checked means the task's disabled flag is clear.
  ckbSheetEnabled->setChecked(!(FWorkItem->GetFlags() & TASK_FLAG_DISABLED));

  auto* grid = new QGridLayout(page);
  grid->addWidget(Caption(page, "R&un:", edtSheetRun), 0, 0);
  grid->addWidget(edtSheetRun, 0, 1);
  grid->addWidget(browse, 0, 2);
  grid->addWidget(Caption(page, "&Parameters:", edtSheetParameters), 1, 0);
  grid->addWidget(edtSheetParameters, 1, 1, 1, 2);
  grid->addWidget(Caption(page, "Start &in:", edtSheetStartIn), 2, 0);
  grid->addWidget(edtSheetStartIn, 2, 1, 1, 2);
  grid->addWidget(Caption(page, "&Comments:", memSheetComments), 3, 0, Qt::AlignTop);
  grid->addWidget(memSheetComments, 3, 1, 1, 2);
  grid->addWidget(Caption(page, "Run as:", edtSheetRunAs), 4, 0);
  grid->addWidget(edtSheetRunAs, 4, 1, 1, 2);
  grid->addWidget(ckbSheetEnabled, 5, 0, 1, 3);
  return page;
}

QWidget* TTaskPropertySheet::NewSchedulePage() {
  auto* page = new QWidget(FTabs);
  page->setObjectName("tsSheetSchedule");
  // Every existing trigger is copied into FRecords, and edits change only these copies until
  // ApplyPages.
  for (int i = 0; i < FWorkItem->GetTriggerCount(); ++i) FRecords.push_back(FWorkItem->GetTrigger(i)->GetTrigger());
  cbSheetTriggers = new QComboBox(page);
  cbSheetTriggers->setObjectName("cbSheetTriggers");
  btnSheetNew = new QPushButton("&New", page);
  btnSheetNew->setObjectName("btnSheetNew");
  btnSheetDelete = new QPushButton("&Delete", page);
  btnSheetDelete->setObjectName("btnSheetDelete");
  cbSheetKind = new QComboBox(page);
  cbSheetKind->setObjectName("cbSheetKind");
  for (const auto& kind : kKinds) cbSheetKind->addItem(kind.first);
  FPanels = new TTriggerPanels(TTriggerPanels::psProperties, page);
  // Lets the monthly panel switch between by-date and by-weekday for any record.
  FPanels->SetMonthlyKindFixed(false);

  // activated fires only on a user choice. The panels are stored into the old record before the
  // new one loads, and the list is refilled so the old record's text shows those edits.
  connect(cbSheetTriggers, qOverload<int>(&QComboBox::activated), this, [this](int index) {
    StoreTrigger();
    LoadTrigger(index);
    FillTriggerList();
  });
  connect(cbSheetKind, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { KindChanged(); });
  // Keeps the current edits, then adds a daily trigger starting today at 9:00, every day, and
  // selects it.
  connect(btnSheetNew, &QPushButton::clicked, this, [this] {
    StoreTrigger();
    TTaskTriggerRecord r;
    SetRecordDate(r, std::floor(SchedulerNow(FTask->TaskScheduler())));
    r.wStartHour = 9;
    r.TriggerType = ttDaily;
    r.Type.Daily.DaysInterval = 1;
    FRecords.push_back(r);
    LoadTrigger(static_cast<int>(FRecords.size()) - 1);
    FillTriggerList();
  });
  // After erasing, the same index is kept, or the new last one if that was the end. For example,
  // deleting index 2 of three gives min(2, 1) = 1. Deleting the only record gives -1, which shows
  // the empty panel.
  connect(btnSheetDelete, &QPushButton::clicked, this, [this] {
    if (FCurrent < 0) return;
    FRecords.erase(FRecords.begin() + FCurrent);
    LoadTrigger(std::min(FCurrent, static_cast<int>(FRecords.size()) - 1));
    FillTriggerList();
  });

  auto* top = new QHBoxLayout();
  top->addWidget(cbSheetTriggers, 1);
  top->addWidget(btnSheetNew);
  top->addWidget(btnSheetDelete);
  auto* kind = new QHBoxLayout();
  kind->addWidget(Caption(page, "&Schedule Task:", cbSheetKind));
  kind->addWidget(cbSheetKind);
  kind->addStretch();
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(top);
  layout->addLayout(kind);
  layout->addWidget(FPanels);
  layout->addStretch();
  // Selects the first record, or none when the task has no triggers.
  LoadTrigger(FRecords.empty() ? -1 : 0);
  FillTriggerList();
  return page;
}

QWidget* TTaskPropertySheet::NewSettingsPage() {
  auto* page = new QWidget(FTabs);
  page->setObjectName("tsSheetSettings");
  const std::uint32_t flags = FWorkItem->GetFlags();
  auto check = [&](const char* name, const char* text, bool on) {
    auto* box = new QCheckBox(text, page);
    box->setObjectName(name);
    box->setChecked(on);
    return box;
  };
  auto spin = [&](const char* name, int max, int value) {
    auto* edit = new QSpinBox(page);
    edit->setObjectName(name);
    edit->setRange(0, max);
    edit->setValue(value);
    return edit;
  };
  ckbSheetDeleteWhenDone = check("ckbSheetDeleteWhenDone", "&Delete the task if it is not scheduled to run again.",
                                 flags & TASK_FLAG_DELETE_WHEN_DONE);
  // The run limit is in milliseconds; seconds are truncated. With no limit, 72 hours is shown but
  // left unchecked. For example, 5,400,000 ms gives 90 minutes, shown as 1 h 30 min.
  const std::uint32_t ms = FWorkItem->GetMaxRunTime();
  const bool limited = ms != TASK_MAX_RUN_TIME_INFINITE;
  const int minutes = limited ? static_cast<int>(ms / 60000) : 72 * 60;
  ckbSheetStopAfter = check("ckbSheetStopAfter", "&Stop the task if it runs for:", limited);
  seSheetHours = spin("seSheetHours", 999, minutes / 60);
  seSheetMinutes = spin("seSheetMinutes", 59, minutes % 60);
  std::uint16_t idle = 0, deadline = 0;
  // Fills idle and deadline in minutes; both start at 0 in case the call leaves them.
  FWorkItem->GetIdleWait(idle, deadline);
  ckbSheetIdle = check("ckbSheetIdle", "Only start the task if the computer has been idle for at least:",
                       flags & TASK_FLAG_START_ONLY_IF_IDLE);
  seSheetIdleMinutes = spin("seSheetIdleMinutes", 999, idle);
  seSheetIdleDeadline = spin("seSheetIdleDeadline", 999, deadline);
  ckbSheetKillOnIdleEnd = check("ckbSheetKillOnIdleEnd", "Stop the task if the computer ceases to be idle.",
                                flags & TASK_FLAG_KILL_ON_IDLE_END);
  ckbSheetNoBatteries = check("ckbSheetNoBatteries", "Don't start the task if the computer is running on batteries.",
                              flags & TASK_FLAG_DONT_START_IF_ON_BATTERIES);
  ckbSheetKillOnBatteries = check("ckbSheetKillOnBatteries", "Stop the task if battery mode begins.",
                                  flags & TASK_FLAG_KILL_IF_GOING_ON_BATTERIES);
  ckbSheetWake = check("ckbSheetWake", "&Wake the computer to run this task.", flags & TASK_FLAG_SYSTEM_REQUIRED);

  auto* done = new QGroupBox("Scheduled Task Completed", page);
  auto* doneLayout = new QGridLayout(done);
  doneLayout->addWidget(ckbSheetDeleteWhenDone, 0, 0, 1, 4);
  doneLayout->addWidget(ckbSheetStopAfter, 1, 0);
  doneLayout->addWidget(seSheetHours, 1, 1);
  doneLayout->addWidget(new QLabel("hour(s)", done), 1, 2);
  doneLayout->addWidget(seSheetMinutes, 1, 3);
  doneLayout->addWidget(new QLabel("minute(s)", done), 1, 4);
  auto* idleBox = new QGroupBox("Idle Time", page);
  auto* idleLayout = new QGridLayout(idleBox);
  idleLayout->addWidget(ckbSheetIdle, 0, 0);
  idleLayout->addWidget(seSheetIdleMinutes, 0, 1);
  idleLayout->addWidget(new QLabel("minute(s)", idleBox), 0, 2);
  idleLayout->addWidget(new QLabel("If the computer has not been idle that long, retry for up to:", idleBox), 1, 0);
  idleLayout->addWidget(seSheetIdleDeadline, 1, 1);
  idleLayout->addWidget(new QLabel("minute(s)", idleBox), 1, 2);
  idleLayout->addWidget(ckbSheetKillOnIdleEnd, 2, 0, 1, 3);
  auto* power = new QGroupBox("Power Management", page);
  auto* powerLayout = new QVBoxLayout(power);
  powerLayout->addWidget(ckbSheetNoBatteries);
  powerLayout->addWidget(ckbSheetKillOnBatteries);
  powerLayout->addWidget(ckbSheetWake);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(done);
  layout->addWidget(idleBox);
  layout->addWidget(power);
  layout->addStretch();
  return page;
}

// Signals are blocked so that clearing and refilling the list does not act as a selection. Entries
// are numbered from 1. Delete and the kind list are enabled only while a record is selected.
void TTaskPropertySheet::FillTriggerList() {
  const QSignalBlocker block(cbSheetTriggers);
  cbSheetTriggers->clear();
  for (size_t i = 0; i < FRecords.size(); ++i)
    cbSheetTriggers->addItem(QStr(Format("%d. %s", {static_cast<int>(i + 1), RecordText(FRecords[i])})));
  cbSheetTriggers->setCurrentIndex(FCurrent);
  btnSheetDelete->setEnabled(FCurrent >= 0);
  cbSheetKind->setEnabled(FCurrent >= 0);
}

// FLoading stays set while the kind combo is moved, so KindChanged ignores that change rather than
// resetting the record.
void TTaskPropertySheet::LoadTrigger(int index) {
  FCurrent = index;
  FLoading = true;
  if (index < 0) {
    FPanels->ShowKind(ttUnknown);
  } else {
    const TTaskTriggerRecord& r = FRecords[static_cast<size_t>(index)];
    const TTriggerType kind = static_cast<TTriggerType>(r.TriggerType);
    cbSheetKind->setCurrentIndex(KindIndex(kind));
    TDateTime start = RecordStart(r);
    // A record without a valid date is shown on today's date at its stored time.
    if (start < 1) start = std::floor(SchedulerNow(FTask->TaskScheduler())) + start;
    FPanels->Load(kind, start, r.Type);
  }
  FLoading = false;
}

void TTaskPropertySheet::StoreTrigger() {
  // Returns when the schedule page was not built or no record is selected.
  if (FCurrent < 0 || !cbSheetTriggers) return;
  TTaskTriggerRecord& r = FRecords[static_cast<size_t>(FCurrent)];
  const TTriggerType kind = FPanels->ShownKind();
  if (kind == ttUnknown) return;  // an event kind: nothing more than its type
  r.TriggerType = kind;
  SetRecordTime(r, FPanels->StartTime());
  // Only the once and daily panels show a date (the others return 0), so the other kinds keep
  // their own date, or get today when they have none.
  if (kind == ttOnce || kind == ttDaily)
    SetRecordDate(r, FPanels->StartDate());
  else if (RecordStart(r) < 1)
    SetRecordDate(r, std::floor(SchedulerNow(FTask->TaskScheduler())));
  r.Type = FPanels->Details();
}

// A kind chosen in the list replaces the record's kind-specific part with defaults, using the
// record's stored date, or today when it has none.
void TTaskPropertySheet::KindChanged() {
  if (FLoading || FCurrent < 0) return;
  TTaskTriggerRecord& r = FRecords[static_cast<size_t>(FCurrent)];
  const TTriggerType kind = kKinds[cbSheetKind->currentIndex()].second;
  // Choosing the kind the record already has keeps its settings.
  if (static_cast<TTriggerType>(r.TriggerType) == kind) return;
  // A new kind starts from its own defaults: every day, this weekday, this day of every month.
  TDateTime start = RecordStart(r);
  if (start < 1) start = std::floor(SchedulerNow(FTask->TaskScheduler())) + start;
  int y, m, d;
  DecodeDate(start, y, m, d);
  r.TriggerType = kind;
  r.Type = {};
  if (kind == ttDaily) r.Type.Daily.DaysInterval = 1;
  if (kind == ttWeekly) {
    r.Type.Weekly.WeeksInterval = 1;
    // DayOfWeek counts from 1, so a start on the fourth day of the week gives 1 << 3 = 8.
    r.Type.Weekly.rgfDaysOfTheWeek = static_cast<std::uint16_t>(1 << (DayOfWeek(start) - 1));
  }
  if (kind == ttMonthlyDate) {
    // The start's day of the month picks the bit; for example, the 15th gives 1 << 14. 0xFFF sets
    // all twelve months.
    r.Type.MonthlyDate.rgfDays = 1u << (d - 1);
    r.Type.MonthlyDate.rgfMonths = 0xFFF;
  }
  LoadTrigger(FCurrent);
  FillTriggerList();
}

// Each section runs only if its page was built, tested through that page's first control. Flags
// are changed in a local copy and written once at the end.
void TTaskPropertySheet::ApplyPages() {
  std::uint32_t flags = FWorkItem->GetFlags();
  if (edtSheetRun) {
    FWorkItem->SetApplicationName(StdStr(edtSheetRun->text()));
    FWorkItem->SetParameters(StdStr(edtSheetParameters->text()));
    FWorkItem->SetWorkingDirectory(StdStr(edtSheetStartIn->text()));
    FWorkItem->SetComment(StdStr(memSheetComments->toPlainText()));
    SetFlag(flags, TASK_FLAG_DISABLED, !ckbSheetEnabled->isChecked());
  }
  if (cbSheetTriggers) {
    StoreTrigger();
    // Check every record before the first is written, so a bad one changes nothing.
    for (const auto& r : FRecords) {
      ITrigger probe;
      RecordToTrigger(r, probe);
    }
    const int count = static_cast<int>(FRecords.size());
    // Surplus triggers are deleted from the highest index down, so the lower indices they leave
    // stay valid.
    for (int i = FWorkItem->GetTriggerCount() - 1; i >= count; --i) FWorkItem->DeleteTrigger(i);
    // Records overwrite existing triggers by position, and new triggers are created past the old
    // count.
    for (int i = 0; i < count; ++i) {
      int index = i;
      ITaskTriggerPtr trigger = i < FWorkItem->GetTriggerCount() ? FWorkItem->GetTrigger(i)
                                                                 : FWorkItem->CreateTrigger(index);
      trigger->SetTrigger(FRecords[static_cast<size_t>(i)]);
    }
    // Refreshes the entries from the records as written.
    FillTriggerList();
  }
  if (ckbSheetDeleteWhenDone) {
    SetFlag(flags, TASK_FLAG_DELETE_WHEN_DONE, ckbSheetDeleteWhenDone->isChecked());
    SetFlag(flags, TASK_FLAG_START_ONLY_IF_IDLE, ckbSheetIdle->isChecked());
    SetFlag(flags, TASK_FLAG_KILL_ON_IDLE_END, ckbSheetKillOnIdleEnd->isChecked());
    SetFlag(flags, TASK_FLAG_DONT_START_IF_ON_BATTERIES, ckbSheetNoBatteries->isChecked());
    SetFlag(flags, TASK_FLAG_KILL_IF_GOING_ON_BATTERIES, ckbSheetKillOnBatteries->isChecked());
    SetFlag(flags, TASK_FLAG_SYSTEM_REQUIRED, ckbSheetWake->isChecked());
    // For example, 1 hour and 30 minutes gives 90 minutes, written as 5,400,000 ms.
    const std::uint32_t minutes = static_cast<std::uint32_t>(seSheetHours->value() * 60 + seSheetMinutes->value());
    FWorkItem->SetMaxRunTime(ckbSheetStopAfter->isChecked() ? minutes * 60000 : TASK_MAX_RUN_TIME_INFINITE);
    FWorkItem->SetIdleWait(static_cast<std::uint16_t>(seSheetIdleMinutes->value()),
                           static_cast<std::uint16_t>(seSheetIdleDeadline->value()));
  }
  FWorkItem->SetFlags(flags);
  // Reached only when every write above returned, so a throw leaves Applied as it was.
  Applied = true;
}

// An existing callback is kept, so installing twice changes nothing. The callback returns whether
// any apply succeeded while the sheet was open.
void InstallTaskPages() {
  if (TTaskItem::DisplayTaskPagesProc) return;
  TTaskItem::DisplayTaskPagesProc = [](TTaskItem* task, void* parent, const TPageTypes& pages,
                                       const std::string& caption) {
    TTaskPropertySheet sheet(task, pages, caption, static_cast<QWidget*>(parent));
    ExecModal(sheet);
    return sheet.Applied;
  };
}

// ---------------------------------------------------------------------------

void TTaskPropertiesDialog::SetPages(const TPageTypes& value) {
  // An empty set is refused and the previous pages stay.
  if (value.empty()) throw ETaskDialogError("At least one page must be specified.");
  FPages = value;
}

// Checks come in order: a scheduler, then an activated task. On Vista or later it returns false
// without showing anything.
bool TTaskPropertiesDialog::Execute(QWidget* parent) {
  if (!FTaskScheduler) throw ETaskDialogError("Task Scheduler not found.");
  FTask = FTaskScheduler->ActivateTask(TaskName);
  if (!FTask) throw ETaskDialogError(Format("Could not activate the task \"%s\".", {TaskName}));
  if (FTaskScheduler->RunningVistaOrLater()) return false;
  // Activates the task when it has no interface yet, since the sheet's constructor throws without
  // one.
  if (!FTask->TaskInterface()) FTask->Activate();
  TTaskPropertySheet sheet(FTask, FPages, Caption.empty() ? Format("%s Properties", {FTask->Name()}) : Caption, parent);
  // otNoApplyNow hides Apply, so only OK writes.
  sheet.btnApply->setVisible(!Options.count(otNoApplyNow));
  if (Options.count(otDisplayIcon)) sheet.setWindowIcon(QApplication::windowIcon());
  TTaskItem* task = FTask;
  // After each Apply, the task's triggers are reloaded before the caller's OnApply sees the task.
  sheet.OnApply = [this, task] {
    task->Triggers()->InitTriggers();
    if (OnApply) OnApply(this, task);
  };
  ExecModal(sheet);
  // Reloads the triggers however the sheet closed, since an Apply may have written them even when
  // the dialog is then cancelled.
  FTask->Triggers()->InitTriggers();
  return sheet.Applied;
}
