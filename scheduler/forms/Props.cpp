/*
 * Edits a task's properties in one of two layouts, the 1.0 panels or the 2.0 panels, chosen by
 * RunningVistaOrLater. ShowTaskProperties activates the task, shows one set of panels, calls
 * LoadXP or LoadVista, and runs the dialog. OK calls SaveXP or SaveVista, and Deactivate then
 * commits the task when it was saved. In the 2.0 layout the actions grid and the trigger panels
 * each show one item at a time, tracked by FCurrentRow and FShownTrigger. That item is written
 * back before another is shown and again on save. FRefreshing stops the signal handlers from
 * reacting while the code itself changes check boxes and list items.
 */
#include "scheduler/forms/Props.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileIconProvider>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextDocument>
#include <QVBoxLayout>

#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/UPrompts.h"
#include "foundation/forms/UStringGrid.h"
#include "platform/rtl/StrUtils.h"
#include "platform/taskscheduler/TaskText.h"
#include "scheduler/forms/AccountDetails.h"
#include "scheduler/forms/TriggerPanels.h"
#include "scheduler/forms/saFormUtil.h"

namespace {

// The order matches TTaskFlag from 0 to tfRunIfConnectedToInternet, because LoadXP and SaveXP use
// an item's index as the flag's value.
const std::vector<std::string> kFlagItems = {"Interactive",
                                             "Delete When Done",
                                             "Disabled",
                                             "Hidden",
                                             "Run Only If Logged On",
                                             "Start Only If Idle",
                                             "System Required",
                                             "Kill On Idle End",
                                             "Restart On Idle Resume",
                                             "Dont Start If On Batteries",
                                             "Kill If Going On Batteries",
                                             "Run If Connected To Internet"};
// The order matches TTaskVistaFlag from 0 to tfvNeedLogon; item indexes are used as flag values,
// for example in RefreshStates.
const std::vector<std::string> kVistaFlagItems = {"Allow task to be run on demand",
                                                  "Force stop runing task",
                                                  "Start if the computer is on AC power",
                                                  "Stop if switches to battery power",
                                                  "Enabled",
                                                  "Hiden",
                                                  "Start if the computer is idle",
                                                  "Stop on idle end",
                                                  "Restart if the idle resume",
                                                  "Start if the connection Avaible",
                                                  "Start as soon as possible",
                                                  "Wake the computer to run task",
                                                  "Start Only when user logged on"};
// Offered by both EditIdle and EditRestartTime, so index 3 is "15 minutes" in each.
const char* const kMinuteEntries[] = {"1 minute", "5 minutes", "10 minutes", "15 minutes", "30 minutes", "1 hour"};

// These texts also fill column 0 of the actions grid, and ShowAction and SaveAction pick the
// action's panel by comparing that column with them.
const char* const kStartProgram = "Start a programm";
const char* const kSendMail = "Send e-mail";
const char* const kShowMessage = "Display message";

QLabel* Caption(QWidget* parent, const char* text, QWidget* buddy = nullptr) {
  auto* label = new QLabel(text, parent);
  if (buddy) label->setBuddy(buddy);
  return label;
}

QLineEdit* NewEdit(QWidget* parent, const char* name, bool readOnly = false) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setReadOnly(readOnly);
  return edit;
}

QPlainTextEdit* NewMemo(QWidget* parent, const char* name) {
  auto* memo = new QPlainTextEdit(parent);
  memo->setObjectName(name);
  return memo;
}

QComboBox* NewList(QWidget* parent, const char* name, std::initializer_list<const char*> items) {
  auto* list = new QComboBox(parent);
  list->setObjectName(name);
  for (const char* item : items) list->addItem(item);
  return list;
}

QSpinBox* NewSpin(QWidget* parent, const char* name, int max) {
  auto* spin = new QSpinBox(parent);
  spin->setObjectName(name);
  spin->setRange(0, max);
  return spin;
}

QCheckBox* NewCheck(QWidget* parent, const char* name, const char* text) {
  auto* check = new QCheckBox(text, parent);
  check->setObjectName(name);
  return check;
}

// Values of 1.0 or less, the TDateTime of the zero date included, read as "Never".
std::string RunTimeText(TDateTime value) {
  return value > 1.0 ? LocaleTimeText(value) + ", " + LocaleDateText(value) : "Never";
}

// No selection gives an empty duration. Otherwise the item text, such as "1 hour", is turned into
// a duration string.
std::string ListDuration(QComboBox* list) {
  return list->currentIndex() < 0 ? "" : TextToDuration(StdStr(list->currentText()));
}

}  // namespace

// FVista is read once, here, and chooses the load, save and trigger-panel paths for the life of
// the dialog.
TPropsDlg::TPropsDlg(TTaskItem* task, QWidget* parent)
    : QDialog(parent), FTask(task), FVista(task->TaskScheduler()->RunningVistaOrLater()) {
  setObjectName("PropsDlg");
  FTabs = new QTabWidget(this);
  FTabs->setObjectName("PageControl1");
  // The tabs must be built first, because they create every widget that the rest of the
  // constructor and the load methods use.
  FTabs->addTab(NewTaskTab(), "Task");
  FTabs->addTab(NewScheduleTab(), "Schedule");
  FTabs->addTab(NewSettingsTab(), "Settings");
  FTabs->addTab(NewCustomTab(), "Custom");
  btnOK = new QPushButton("OK", this);
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);
  btnCancel = new QPushButton("Cancel", this);
  btnCancel->setObjectName("btnCancel");
  connect(btnOK, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FTabs);
  layout->addLayout(buttons);

  TaskPropertiesDialog1.SetName("TaskPropertiesDialog1");
  // Only the schedule and settings pages are shown when the Edit button opens the task's own
  // properties dialog.
  TaskPropertiesDialog1.SetPages({ptSchedule, ptSettings});
  TaskPropertiesDialog1.Options = {otDisplayIcon};
  // Apply in that dialog reloads the schedule list so that this dialog shows the triggers it
  // changed.
  TaskPropertiesDialog1.OnApply = [this](TTaskPropertiesDialog*, TTaskItem*) { TaskPropertiesDialog1Apply(); };

  // These are the selections before loading: 15 minutes idle, 10 minutes idle wait, restart every
  // 15 minutes, stop after 12 hours and delete after 90 days. LoadVista replaces them all.
  EditIdle->setCurrentIndex(3);
  EditIdleWait->setCurrentIndex(4);
  EditRestartTime->setCurrentIndex(3);
  EditStopRuning->setCurrentIndex(4);
  EditDeleteAfter->setCurrentIndex(2);
  FTabs->setCurrentIndex(0);
  resize(416, 442);
  CenterOnScreen(this);
}

QWidget* TPropsDlg::NewTaskTab() {
  auto* tab = new QWidget(FTabs);
  tab->setObjectName("tsTask");
  // 1.0.
  PanelXPTask = new QWidget(tab);
  PanelXPTask->setObjectName("PanelXPTask");
  edtTaskName = NewEdit(PanelXPTask, "edtTaskName", true);
  imgIcon = new QLabel(PanelXPTask);
  imgIcon->setObjectName("imgIcon");
  edtApplicationName = NewEdit(PanelXPTask, "edtApplicationName", true);
  btnBrowse = new QPushButton("&Browse...", PanelXPTask);
  btnBrowse->setObjectName("btnBrowse");
  edtParameters = NewEdit(PanelXPTask, "edtParameters");
  edtWorkDir = NewEdit(PanelXPTask, "edtWorkDir");
  edtCreator = NewEdit(PanelXPTask, "edtCreator");
  auto* xp = new QGridLayout(PanelXPTask);
  xp->addWidget(imgIcon, 0, 0);
  xp->addWidget(edtTaskName, 0, 1, 1, 2);
  xp->addWidget(Caption(PanelXPTask, "&Application:", edtApplicationName), 1, 0);
  xp->addWidget(edtApplicationName, 1, 1);
  xp->addWidget(btnBrowse, 1, 2);
  xp->addWidget(Caption(PanelXPTask, "&Parameters:", edtParameters), 2, 0);
  xp->addWidget(edtParameters, 2, 1, 1, 2);
  xp->addWidget(Caption(PanelXPTask, "&Work Dir:", edtWorkDir), 3, 0);
  xp->addWidget(edtWorkDir, 3, 1, 1, 2);
  xp->addWidget(Caption(PanelXPTask, "&Creator:", edtCreator), 4, 0);
  xp->addWidget(edtCreator, 4, 1, 1, 2);
  xp->setRowStretch(5, 1);
  connect(btnBrowse, &QPushButton::clicked, this, [this] { btnBrowseClick(); });

  // 2.0.
  PanelVistaTasks = new QWidget(tab);
  PanelVistaTasks->setObjectName("PanelVistaTasks");
  StringGrid1 = new TStringGrid(PanelVistaTasks);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->SetFixedCols(0);
  StringGrid1->SetColCount(2);
  StringGrid1->SetRowCount(1);
  StringGrid1->SetCells(0, 0, "Action");
  StringGrid1->SetCells(1, 0, "Details");
  StringGrid1->SetColWidths(0, 130);
  StringGrid1->SetColWidths(1, 180);
  StringGrid1->horizontalHeader()->setStretchLastSection(true);
  StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid1->setMaximumHeight(110);
  // Row 0 is the header, so only action rows count. Re-selecting the row already on the panels
  // does nothing, which lets code set FCurrentRow before moving the current cell without a second
  // save.
  connect(StringGrid1, &QTableWidget::currentCellChanged, this, [this](int row) {
    if (row >= 1 && row != FCurrentRow) StringGrid1SelectCell(row);
  });
  btnAddAction = new QPushButton("&Add", PanelVistaTasks);
  btnAddAction->setObjectName("btnAddAction");
  btnAddAction->hide();
  btDeleteAction = new QPushButton("&Delete", PanelVistaTasks);
  btDeleteAction->setObjectName("btDeleteAction");
  btDeleteAction->hide();
  connect(btnAddAction, &QPushButton::clicked, this, [this] { btnAddActionClick(); });
  connect(btDeleteAction, &QPushButton::clicked, this, [this] { btDeleteActionClick(); });

  pnlActionProgram = new QWidget(PanelVistaTasks);
  pnlActionProgram->setObjectName("pnlActionProgram");
  edtActionName = NewEdit(pnlActionProgram, "edtActionName");
  auto* actionBrowse = new QPushButton("Browse...", pnlActionProgram);
  actionBrowse->setObjectName("btnActionBrowse");
  // Browsing fills only the action's program name; the task itself changes in SaveAction.
  connect(actionBrowse, &QPushButton::clicked, this, [this] {
    TFileDialogOptions options;
    options.Filter = kProgramFilter;
    options.FileName = StdStr(edtActionName->text());
    if (PromptForOpenFile(options)) edtActionName->setText(QStr(options.FileName));
  });
  edtActionParameters = NewEdit(pnlActionProgram, "edtActionParameters");
  edtActionStartIn = NewEdit(pnlActionProgram, "edtActionStartIn");
  auto* program = new QGridLayout(pnlActionProgram);
  program->setContentsMargins(0, 0, 0, 0);
  program->addWidget(Caption(pnlActionProgram, "&Name:", edtActionName), 0, 0);
  program->addWidget(edtActionName, 0, 1);
  program->addWidget(actionBrowse, 0, 2);
  program->addWidget(Caption(pnlActionProgram, "&Parameters:", edtActionParameters), 1, 0);
  program->addWidget(edtActionParameters, 1, 1, 1, 2);
  program->addWidget(Caption(pnlActionProgram, "&Start in:", edtActionStartIn), 2, 0);
  program->addWidget(edtActionStartIn, 2, 1, 1, 2);

  pnlActionMail = new QWidget(PanelVistaTasks);
  pnlActionMail->setObjectName("pnlActionMail");
  edtMailFrom = NewEdit(pnlActionMail, "edtMailFrom");
  edtMailTo = NewEdit(pnlActionMail, "edtMailTo");
  edtMailSubject = NewEdit(pnlActionMail, "edtMailSubject");
  memMailMessage = NewMemo(pnlActionMail, "memMailMessage");
  edtMailServer = NewEdit(pnlActionMail, "edtMailServer");
  auto* mail = new QGridLayout(pnlActionMail);
  mail->setContentsMargins(0, 0, 0, 0);
  mail->addWidget(Caption(pnlActionMail, "&From:", edtMailFrom), 0, 0);
  mail->addWidget(edtMailFrom, 0, 1);
  mail->addWidget(Caption(pnlActionMail, "&To:", edtMailTo), 1, 0);
  mail->addWidget(edtMailTo, 1, 1);
  mail->addWidget(Caption(pnlActionMail, "&Subject:", edtMailSubject), 2, 0);
  mail->addWidget(edtMailSubject, 2, 1);
  mail->addWidget(Caption(pnlActionMail, "&Message:", memMailMessage), 3, 0, Qt::AlignTop);
  mail->addWidget(memMailMessage, 3, 1);
  mail->addWidget(Caption(pnlActionMail, "SMT&P Server:", edtMailServer), 4, 0);
  mail->addWidget(edtMailServer, 4, 1);

  pnlActionMessage = new QWidget(PanelVistaTasks);
  pnlActionMessage->setObjectName("pnlActionMessage");
  edtMessTitle = NewEdit(pnlActionMessage, "edtMessTitle");
  memMessText = NewMemo(pnlActionMessage, "memMessText");
  auto* message = new QGridLayout(pnlActionMessage);
  message->setContentsMargins(0, 0, 0, 0);
  message->addWidget(Caption(pnlActionMessage, "&Title:", edtMessTitle), 0, 0);
  message->addWidget(edtMessTitle, 0, 1);
  message->addWidget(Caption(pnlActionMessage, "&Message:", memMessText), 1, 0, Qt::AlignTop);
  message->addWidget(memMessText, 1, 1);

  ckbVistaHighestPrivileges = NewCheck(PanelVistaTasks, "ckbVistaHighestPrivileges", "Run with highest privileges");
  auto* vista = new QVBoxLayout(PanelVistaTasks);
  vista->setContentsMargins(0, 0, 0, 0);
  vista->addWidget(StringGrid1);
  auto* gridButtons = new QHBoxLayout();
  gridButtons->addStretch();
  gridButtons->addWidget(btnAddAction);
  gridButtons->addWidget(btDeleteAction);
  vista->addLayout(gridButtons);
  // The three action panels start hidden; ShowAction shows at most one of them.
  for (QWidget* panel : {pnlActionProgram, pnlActionMail, pnlActionMessage}) {
    panel->hide();
    vista->addWidget(panel);
  }
  vista->addStretch();
  vista->addWidget(ckbVistaHighestPrivileges);

  auto* layout = new QVBoxLayout(tab);
  layout->addWidget(PanelXPTask);
  layout->addWidget(PanelVistaTasks);
  return tab;
}

QWidget* TPropsDlg::NewScheduleTab() {
  auto* tab = new QWidget(FTabs);
  tab->setObjectName("tsSchedule");
  lblLastRunTimeValue = new QLabel(tab);
  lblLastRunTimeValue->setObjectName("lblLastRunTimeValue");
  lblNextRunTimeValue = new QLabel(tab);
  lblNextRunTimeValue->setObjectName("lblNextRunTimeValue");
  cbSchedule = new QComboBox(tab);
  cbSchedule->setObjectName("cbSchedule");
  btnEdit = new QPushButton("&Edit...", tab);
  btnEdit->setObjectName("btnEdit");
  // In the properties mode the trigger panels edit the trigger chosen in cbSchedule.
  Panels = new TTriggerPanels(TTriggerPanels::psProperties, tab);
  // activated fires only on a choice by the user, not when code sets the index.
  connect(cbSchedule, qOverload<int>(&QComboBox::activated), this, [this] { cbScheduleChange(); });
  connect(btnEdit, &QPushButton::clicked, this, [this] { btnEditClick(); });
  auto* grid = new QGridLayout();
  grid->addWidget(new QLabel("Last Run Time:", tab), 0, 0);
  grid->addWidget(lblLastRunTimeValue, 0, 1);
  grid->addWidget(new QLabel("Next Run Time:", tab), 1, 0);
  grid->addWidget(lblNextRunTimeValue, 1, 1);
  grid->addWidget(Caption(tab, "&Schedule:", cbSchedule), 2, 0);
  grid->addWidget(cbSchedule, 2, 1);
  grid->addWidget(btnEdit, 2, 2);
  grid->setColumnStretch(1, 1);
  auto* layout = new QVBoxLayout(tab);
  layout->addLayout(grid);
  layout->addWidget(Panels);
  layout->addStretch();
  return tab;
}

QWidget* TPropsDlg::NewSettingsTab() {
  auto* tab = new QWidget(FTabs);
  tab->setObjectName("tsSettings");
  // 1.0.
  PanelXPSettings = new QWidget(tab);
  PanelXPSettings->setObjectName("PanelXPSettings");
  // Both check lists are laid out in two columns.
  clbFlags = NewCheckList(PanelXPSettings, "clbFlags", kFlagItems, 2);
  auto* idle = new QGroupBox(" Idle Time: ", PanelXPSettings);
  idle->setObjectName("GroupIdleTime");
  seIdleMinutes = NewSpin(idle, "seIdleMinutes", 10000);
  seIdleDeadline = NewSpin(idle, "seIdleDeadline", 10000);
  auto* idleGrid = new QGridLayout(idle);
  idleGrid->addWidget(Caption(idle, "Minimum idle time:", seIdleMinutes), 0, 0);
  idleGrid->addWidget(seIdleMinutes, 0, 1);
  idleGrid->addWidget(new QLabel("minute(s)", idle), 0, 2);
  idleGrid->addWidget(Caption(idle, "Wait for idle-time:", seIdleDeadline), 1, 0);
  idleGrid->addWidget(seIdleDeadline, 1, 1);
  idleGrid->addWidget(new QLabel("minute(s)", idle), 1, 2);
  cbPriority = NewList(PanelXPSettings, "cbPriority", {"Idle", "Normal", "High", "Real Time"});
  auto* xp = new QVBoxLayout(PanelXPSettings);
  xp->setContentsMargins(0, 0, 0, 0);
  xp->addWidget(Caption(PanelXPSettings, "&Flags:", clbFlags));
  xp->addWidget(clbFlags);
  xp->addWidget(idle);
  auto* priority = new QHBoxLayout();
  priority->addWidget(Caption(PanelXPSettings, "P&riority:", cbPriority));
  priority->addWidget(cbPriority);
  priority->addStretch();
  xp->addLayout(priority);
  // The 1.0 and 2.0 check lists share one handler, which branches on FVista.
  connect(clbFlags, &QListWidget::itemChanged, this, [this] { clbFlagsClickCheck(); });

  // 2.0.
  PanelVistaSettings = new QWidget(tab);
  PanelVistaSettings->setObjectName("PanelVistaSettings");
  ListVistaFlags = NewCheckList(PanelVistaSettings, "ListVistaFlags", kVistaFlagItems, 2);
  auto* vistaIdle = new QGroupBox(" Idle ", PanelVistaSettings);
  vistaIdle->setObjectName("GroupIdle");
  EditIdle = NewList(vistaIdle, "EditIdle", {});
  EditRestartTime = NewList(PanelVistaSettings, "EditRestartTime", {});
  for (const char* entry : kMinuteEntries) {
    EditIdle->addItem(entry);
    EditRestartTime->addItem(entry);
  }
  EditIdleWait = NewList(
      vistaIdle, "EditIdleWait",
      {"0 minutes", "1 minute", "5 minutes", "10 minutes", "15 minutes", "30 minutes", "1 hour", "2 hours"});
  auto* idleBox = new QGridLayout(vistaIdle);
  idleBox->addWidget(Caption(vistaIdle, "Start if the computer is idle for", EditIdle), 0, 0);
  idleBox->addWidget(EditIdle, 0, 1);
  idleBox->addWidget(Caption(vistaIdle, "Wait idle for", EditIdleWait), 1, 0);
  idleBox->addWidget(EditIdleWait, 1, 1);
  CheckTaskFails = NewCheck(PanelVistaSettings, "CheckTaskFails", "If task fails, restart every");
  EditRestartCount = NewSpin(PanelVistaSettings, "EditRestartCount", 1000);
  CheckStopRuning = NewCheck(PanelVistaSettings, "CheckStopRuning", "Stop the task, if it runs longer than");
  EditStopRuning = NewList(PanelVistaSettings, "EditStopRuning",
                           {"1 hour", "2 hours", "4 hours", "8 hours", "12 hours", "1 day", "3 days"});
  CheckDeleteAfter = NewCheck(PanelVistaSettings, "CheckDeleteAfter",
                              "If the task not scheduled to run again, delete after");
  EditDeleteAfter = NewList(PanelVistaSettings, "EditDeleteAfter",
                            {"Immediately", "30 days", "90 days", "180 days", "365 days"});
  auto* durations = new QGridLayout();
  durations->addWidget(CheckTaskFails, 0, 0);
  durations->addWidget(EditRestartTime, 0, 1);
  durations->addWidget(Caption(PanelVistaSettings, "Attempt to restart up to", EditRestartCount), 1, 0);
  durations->addWidget(EditRestartCount, 1, 1);
  durations->addWidget(CheckStopRuning, 2, 0);
  durations->addWidget(EditStopRuning, 2, 1);
  durations->addWidget(CheckDeleteAfter, 3, 0);
  durations->addWidget(EditDeleteAfter, 3, 1);
  auto* vista = new QVBoxLayout(PanelVistaSettings);
  vista->setContentsMargins(0, 0, 0, 0);
  vista->addWidget(Caption(PanelVistaSettings, "Flags", ListVistaFlags));
  vista->addWidget(ListVistaFlags);
  vista->addWidget(vistaIdle);
  vista->addLayout(durations);
  connect(ListVistaFlags, &QListWidget::itemChanged, this, [this] { clbFlagsClickCheck(); });
  // Each check box picks or clears a duration in its list; see CheckClick.
  connect(CheckTaskFails, &QCheckBox::toggled, this, [this] { CheckClick(CheckTaskFails, EditRestartTime); });
  connect(CheckStopRuning, &QCheckBox::toggled, this, [this] { CheckClick(CheckStopRuning, EditStopRuning); });
  connect(CheckDeleteAfter, &QCheckBox::toggled, this, [this] { CheckClick(CheckDeleteAfter, EditDeleteAfter); });

  auto* layout = new QVBoxLayout(tab);
  layout->addWidget(PanelXPSettings);
  layout->addWidget(PanelVistaSettings);
  return tab;
}

QWidget* TPropsDlg::NewCustomTab() {
  auto* tab = new QWidget(FTabs);
  tab->setObjectName("tsCustom");
  memComments = NewMemo(tab, "memComments");
  memData = NewMemo(tab, "memData");
  // A fixed-width font keeps the raw task data, shown as text, aligned.
  memData->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  auto* layout = new QVBoxLayout(tab);
  layout->addWidget(Caption(tab, "&Comments:", memComments));
  layout->addWidget(memComments);
  layout->addWidget(Caption(tab, "&Binary Data:", memData));
  layout->addWidget(memData);
  return tab;
}

// ---------------------------------------------------------------------------

int TPropsDlg::GetTimeIndex(QComboBox* list, const std::string& duration) {
  // An empty or unparsable duration matches no item and gives -1.
  if (duration.empty()) return -1;
  const auto stored = ParseIsoDuration(duration);
  if (!stored) return -1;
  for (int i = 0; i < list->count(); ++i)
    if (ParseIsoDuration(TextToDuration(StdStr(list->itemText(i)))) == stored) return i;
  return -1;
}

void TPropsDlg::SelectDuration(QComboBox* list, const std::string& duration, bool zeroIsNone) {
  int index = GetTimeIndex(list, duration);
  // An empty duration means none. With zeroIsNone, a zero or unparsable duration also means none.
  // For example "PT0S" as an execution limit clears the list, and RefreshStates then unchecks its
  // box.
  const bool none = duration.empty() || (zeroIsNone && ParseIsoDuration(duration).value_or(0) == 0);
  if (index < 0 && !none) {
    // A duration the list does not offer is kept as it is.
    list->addItem(QStr(duration));
    index = list->count() - 1;
  }
  // Index -1 leaves the list without a selection, which RefreshStates reads as unchecked and
  // greyed out.
  list->setCurrentIndex(none ? -1 : index);
}

void TPropsDlg::LoadXP() {
  setWindowTitle(QStr(Format("%s Properties", {FTask->Name()})));
  edtTaskName->setText(QStr(FTask->Name()));
  const std::string program = FTask->ApplicationName();
  edtApplicationName->setText(QStr(program));
  // The icon comes from the file icon of the program path, at 32 by 32 pixels.
  imgIcon->setPixmap(QFileIconProvider().icon(QFileInfo(QStr(program))).pixmap(32, 32));
  edtParameters->setText(QStr(FTask->Parameters()));
  edtWorkDir->setText(QStr(FTask->WorkingDirectory()));
  edtCreator->setText(QStr(FTask->Creator()));
  memComments->setPlainText(QStr(FTask->Comment()));
  const TTaskFlags flags = FTask->Flags();
  // Each check item at index i mirrors whether flag i is set.
  for (int i = 0; i <= tfRunIfConnectedToInternet; ++i) SetChecked(clbFlags, i, flags.count(static_cast<TTaskFlag>(i)));
  TMemoryStream data;
  FTask->GetBinaryData(data);
  // The task's binary data is shown as its bytes read as text.
  memData->setPlainText(QStr(data.DataString()));
  cbPriority->setCurrentIndex(FTask->Priority());
  const TIdleTime idle = FTask->IdleTime();
  seIdleMinutes->setValue(idle.wIdleMinutes);
  seIdleDeadline->setValue(idle.wDeadlineMinutes);
  // Called by hand, because setting check items programmatically must also update the idle spin
  // boxes.
  clbFlagsClickCheck();
  FillSchedule();
}

void TPropsDlg::SaveXP() {
  FTask->SetApplicationName(StdStr(edtApplicationName->text()));
  FTask->SetParameters(StdStr(edtParameters->text()));
  FTask->SetWorkingDirectory(StdStr(edtWorkDir->text()));
  FTask->SetCreator(StdStr(edtCreator->text()));
  FTask->SetComment(StdStr(memComments->toPlainText()));
  TTaskFlags flags;
  for (int i = 0; i <= tfRunIfConnectedToInternet; ++i)
    if (IsChecked(clbFlags, i)) flags.insert(static_cast<TTaskFlag>(i));
  FTask->SetFlags(flags);
  // No priority selected, index -1, is saved as the first priority.
  FTask->SetPriority(static_cast<TTaskPriority>(std::max(0, cbPriority->currentIndex())));
  // Data the user did not touch is kept byte for byte (it need not be text).
  if (memData->document()->isModified()) {
    TMemoryStream stream;
    stream.WriteBytes(StdStr(memData->toPlainText()));
    stream.SetPosition(0);
    FTask->SetBinaryData(stream);
  }
  // Both spin boxes stop at 10000, so the casts to 16 bits never wrap.
  FTask->SetIdleTime(
      {static_cast<std::uint16_t>(seIdleMinutes->value()), static_cast<std::uint16_t>(seIdleDeadline->value())});
}

void TPropsDlg::LoadVista() {
  setWindowTitle(QStr(Format("%s Properties", {FTask->Name()})));
  const TTaskVistaFlags flags = FTask->VistaFlags();
  // FRefreshing stops the itemChanged signals of SetChecked from running the handler on each item;
  // RefreshStates runs once at the end.
  FRefreshing = true;
  for (int i = 0; i <= tfvNeedLogon; ++i) SetChecked(ListVistaFlags, i, flags.count(static_cast<TTaskVistaFlag>(i)));
  FRefreshing = false;
  TStringList details, kinds;
  // A task that is not registered yet shows an empty actions grid.
  if (FTask->RegisteredTask()) FTask->GetTasksLists(details, kinds);
  StringGrid1->SetRowCount(1 + kinds.Count());
  for (int i = 0; i < kinds.Count(); ++i) {
    StringGrid1->SetCells(0, i + 1, kinds[i]);
    StringGrid1->SetCells(1, i + 1, details[i]);
  }
  if (kinds.Count() > 0) {
    // FCurrentRow is set before the cell moves, so the grid's change handler sees the same row and
    // does not save over the loaded values.
    FCurrentRow = 1;
    StringGrid1->setCurrentCell(1, 0);
    ShowAction(1);
  }
  TTaskTimeProperties times;
  FTask->GetTimeProperties(times);
  SelectDuration(EditStopRuning, times.ExecutionTimeLimit, true);
  SelectDuration(EditRestartTime, times.RestartInterval, true);
  SelectDuration(EditDeleteAfter, times.DeleteExpiredTaskAfter, false);
  SelectDuration(EditIdle, times.IdleDuration, false);
  SelectDuration(EditIdleWait, times.IdleWaitTimeout, false);
  // An empty restart count leaves the spin box as it was.
  if (!times.RestartCount.empty()) EditRestartCount->setValue(StrToIntDef(times.RestartCount, 0));
  FillSchedule();
  memComments->setPlainText(QStr(FTask->Comment()));
  // The box is enabled only for administrators, as set before loading, so for anyone else it never
  // starts checked.
  ckbVistaHighestPrivileges->setChecked(FTask->TaskDefinition()->Principal.RunLevel == TASK_RUNLEVEL_HIGHEST &&
                                        ckbVistaHighestPrivileges->isEnabled());
  RefreshStates();
}

void TPropsDlg::SaveVista() {
  FTask->SetComment(StdStr(memComments->toPlainText()));
  // Without the enabled box, the run level of the task stays as it was.
  if (ckbVistaHighestPrivileges->isEnabled())
    FTask->TaskDefinition()->Principal.RunLevel = ckbVistaHighestPrivileges->isChecked() ? TASK_RUNLEVEL_HIGHEST
                                                                                         : TASK_RUNLEVEL_LUA;
  TTaskTimeProperties times;
  times.ExecutionTimeLimit = ListDuration(EditStopRuning);
  times.RestartInterval = ListDuration(EditRestartTime);
  // The restart count is always written, 0 included, even when no restart interval is chosen.
  times.RestartCount = std::to_string(EditRestartCount->value());
  times.DeleteExpiredTaskAfter = ListDuration(EditDeleteAfter);
  times.IdleDuration = ListDuration(EditIdle);
  times.IdleWaitTimeout = ListDuration(EditIdleWait);
  FTask->SetTimeProperties(times);
  // SaveAction moves the task's current action to each row, but it writes edits only for
  // FCurrentRow.
  for (int row = 1; row < StringGrid1->RowCount(); ++row) SaveAction(row);
  TTaskVistaFlags flags;
  for (int i = 0; i <= tfvNeedLogon; ++i)
    if (IsChecked(ListVistaFlags, i)) flags.insert(static_cast<TTaskVistaFlag>(i));
  // When the task may run without a logged-on user, the account dialog is shown. Cancelling it
  // keeps the account that was there.
  if (!flags.count(tfvNeedLogon)) {
    std::string user = FTask->AccountName(), password;
    if (EditTaskAccount(FTask->TaskScheduler(), user, password)) FTask->SetAccountInformation(user, password);
  }
  FTask->SetVistaFlags(flags);
  // SaveAction has left the last row current, so the first action is made current again.
  FTask->SetCurrentAction(1);
  SaveTriggerPanel();
}

// ---------------------------------------------------------------------------

void TPropsDlg::FillSchedule() {
  lblLastRunTimeValue->setText("Never");
  lblNextRunTimeValue->setText("Never");
  // Run times exist only for a task that the scheduler already holds: registered in 2.0, with an
  // interface in 1.0.
  if (FVista ? FTask->RegisteredTask() != nullptr : FTask->TaskInterface() != nullptr) {
    lblLastRunTimeValue->setText(QStr(RunTimeText(FTask->MostRecentRunTime())));
    lblNextRunTimeValue->setText(QStr(RunTimeText(FTask->NextRunTime())));
  }
  TStringList lines;
  FTask->Triggers()->GetTriggerStrings(lines);
  cbSchedule->clear();
  for (const auto& line : lines) cbSchedule->addItem(QStr(line));
  cbSchedule->setCurrentIndex(0);
  // Clearing FShownTrigger first means the panels never save into a trigger from before this
  // refill.
  FShownTrigger = -1;
  // Only the 2.0 layout edits triggers in the panels; the 1.0 layout edits them through the Edit
  // button.
  if (FVista && FTask->Triggers()->Count() > 0)
    ShowTriggerPanel(0);
  else
    Panels->ShowKind(ttUnknown);
}

void TPropsDlg::ShowTriggerPanel(int index) {
  FShownTrigger = index;
  TTrigger* trigger = FTask->Triggers()->GetItem(index);
  const TTriggerType kind = trigger->TriggerType();
  // The record of the trigger is replaced by the getter for its type in the four typed cases;
  // other types keep the plain record.
  TTaskTriggerRecord record = trigger->TaskTrigger();
  switch (kind) {
    case ttDaily: record = trigger->GetDailyTrigger(); break;
    case ttWeekly: record = trigger->GetWeeklyTrigger(); break;
    case ttMonthlyDate: record = trigger->GetMonthlyTrigger(); break;
    case ttMonthlyDow: record = trigger->GetMonthlyDOWTrigger(); break;
    default: break;
  }
  // The week loaded here lets SaveTriggerPanel tell whether the user changed it.
  FLoadedWhichWeek = record.Type.MonthlyDOW.wWhichWeek;
  Panels->Load(kind, trigger->GetStartVistaDateTime(), record.Type);
}

void TPropsDlg::SaveTriggerPanel() {
  // Nothing is saved when no valid trigger is on the panels.
  if (!FVista || FShownTrigger < 0 || FShownTrigger >= FTask->Triggers()->Count()) return;
  TTrigger* trigger = FTask->Triggers()->GetItem(FShownTrigger);
  const TTriggerType kind = trigger->TriggerType();
  // Only trigger kinds up to ttMonthlyDow in the enum order are edited here; later kinds are left
  // alone.
  if (kind > ttMonthlyDow) return;
  const TDateTime today = SchedulerToday(FTask->TaskScheduler());
  trigger->SetStartTime(Panels->StartTime());
  // One-time and daily triggers take the date from the panels. Weekly and monthly-by-date triggers
  // begin today, and monthly-by-weekday triggers keep their begin date.
  if (kind == ttOnce || kind == ttDaily)
    trigger->SetBeginDate(Panels->StartDate());
  else if (kind != ttMonthlyDow)
    trigger->SetBeginDate(today);
  const TTriggerTypeUnion details = Panels->Details();
  trigger->SetDetails(details);
  // The weeks of a monthly trigger follow the week chosen here once it changed.
  if (kind == ttMonthlyDow && details.MonthlyDOW.wWhichWeek != FLoadedWhichWeek) {
    TVistaMDOWWeeks weeks;
    // wWhichWeek counts from 1, so week 2 becomes week index 1. A value of 0 leaves the set of
    // weeks empty.
    if (details.MonthlyDOW.wWhichWeek >= 1)
      weeks.insert(static_cast<TVistaMDOWWeek>(details.MonthlyDOW.wWhichWeek - 1));
    trigger->SetVistaMonthlyDOWWeeks(weeks);
    FLoadedWhichWeek = details.MonthlyDOW.wWhichWeek;
  }
  // Writes all edited triggers back to the task.
  FTask->Triggers()->UpdateTriggers();
}

void TPropsDlg::cbScheduleChange() {
  if (!FVista) return;
  const int index = cbSchedule->currentIndex();
  if (index == FShownTrigger || index < 0 || index >= FTask->Triggers()->Count()) return;
  // The trigger shown so far keeps its changes.
  if (!TryTask([this] { SaveTriggerPanel(); })) {
    cbSchedule->setCurrentIndex(FShownTrigger);
    return;
  }
  TStringList lines;
  FTask->Triggers()->GetTriggerStrings(lines);
  // The saved trigger's text may have changed, so the item texts are refreshed in place without
  // moving the selection.
  for (int i = 0; i < lines.Count() && i < cbSchedule->count(); ++i) cbSchedule->setItemText(i, QStr(lines[i]));
  TryTask([this, index] { ShowTriggerPanel(index); });
}

void TPropsDlg::btnEditClick() {
  TaskPropertiesDialog1.SetTaskScheduler(FTask->TaskScheduler());
  TaskPropertiesDialog1.TaskName = FTask->Name();
  bool changed = false;
  // An exception inside Execute leaves changed false, so the schedule is not reloaded.
  TryTask([&] { changed = TaskPropertiesDialog1.Execute(this); });
  if (changed) FillSchedule();
}

void TPropsDlg::TaskPropertiesDialog1Apply() { FillSchedule(); }

// ---------------------------------------------------------------------------

void TPropsDlg::ShowAction(int row) {
  // The task's program, mail and message getters read the current action, so it has to be set
  // first.
  FTask->SetCurrentAction(row);
  for (QWidget* panel : {pnlActionProgram, pnlActionMail, pnlActionMessage}) panel->hide();
  // A row whose kind is none of the three texts leaves all panels hidden.
  const std::string kind = StringGrid1->Cells(0, row);
  if (kind == kStartProgram) {
    edtActionName->setText(QStr(FTask->ApplicationName()));
    edtActionParameters->setText(QStr(FTask->Parameters()));
    edtActionStartIn->setText(QStr(FTask->WorkingDirectory()));
    pnlActionProgram->show();
  } else if (kind == kSendMail) {
    edtMailFrom->setText(QStr(FTask->MailSendFrom()));
    edtMailTo->setText(QStr(FTask->MailSendTo()));
    edtMailSubject->setText(QStr(FTask->MailSubject()));
    memMailMessage->setPlainText(QStr(FTask->MailContent()));
    edtMailServer->setText(QStr(FTask->MailServer()));
    pnlActionMail->show();
  } else if (kind == kShowMessage) {
    edtMessTitle->setText(QStr(FTask->MessTitle()));
    memMessText->setPlainText(QStr(FTask->MessText()));
    pnlActionMessage->show();
  }
}

void TPropsDlg::SaveAction(int row) {
  FTask->SetCurrentAction(row);
  const std::string kind = StringGrid1->Cells(0, row);
  // The current action is still moved to this row before returning, so SaveVista's loop ends with
  // the last row current.
  if (row != FCurrentRow) return;  // only the row on the panels holds edits
  if (kind == kStartProgram) {
    FTask->SetApplicationName(StdStr(edtActionName->text()));
    FTask->SetParameters(StdStr(edtActionParameters->text()));
    FTask->SetWorkingDirectory(StdStr(edtActionStartIn->text()));
    // The details column follows the program name that was edited.
    StringGrid1->SetCells(1, row, StdStr(edtActionName->text()));
  } else if (kind == kSendMail) {
    FTask->SetMailSendFrom(StdStr(edtMailFrom->text()));
    FTask->SetMailSendTo(StdStr(edtMailTo->text()));
    FTask->SetMailSubject(StdStr(edtMailSubject->text()));
    FTask->SetMailContent(StdStr(memMailMessage->toPlainText()));
    FTask->SetMailServer(StdStr(edtMailServer->text()));
  } else if (kind == kShowMessage) {
    FTask->SetMessTitle(StdStr(edtMessTitle->text()));
    FTask->SetMessText(StdStr(memMessText->toPlainText()));
  }
}

void TPropsDlg::StringGrid1SelectCell(int row) {
  TryTask([this, row] {
    // The row that was on the panels is saved before the new one is shown, so switching rows loses
    // no edits.
    if (FCurrentRow >= 1) SaveAction(FCurrentRow);
    FCurrentRow = row;
    ShowAction(row);
  });
}

void TPropsDlg::btnAddActionClick() {
  static const std::pair<const char*, int> kinds[] = {
      {kStartProgram, TASK_ACTION_EXEC}, {kSendMail, TASK_ACTION_SEND_EMAIL}, {kShowMessage, TASK_ACTION_SHOW_MESSAGE}};
  std::string choice = kStartProgram;
  if (!InputQuery("Add Action", "Start a programm, Send e-mail or Display message:", choice)) return;
  for (const auto& [text, type] : kinds) {
    // The answer has to match one of the three texts exactly; any other answer adds nothing.
    if (choice != text) continue;
    // text and type are copied into the capture, because C++17 lambdas cannot capture structured
    // bindings.
    TryTask([&, text = text, type = type] {
      if (FCurrentRow >= 1) SaveAction(FCurrentRow);
      FTask->InsertAction(type);
      const int row = StringGrid1->RowCount();
      StringGrid1->SetRowCount(row + 1);
      StringGrid1->SetCells(0, row, text);
      // FCurrentRow is set before the cell moves, so the grid's change handler does not save
      // again.
      FCurrentRow = row;
      StringGrid1->setCurrentCell(row, 0);
      ShowAction(row);
    });
  }
}

void TPropsDlg::btDeleteActionClick() {
  if (StringGrid1->RowCount() <= 1 || FCurrentRow < 1) return;
  TryTask([this] {
    FTask->RemoveAction(FCurrentRow);
    // The rows below the deleted one move up one place, keeping both columns.
    for (int row = FCurrentRow; row + 1 < StringGrid1->RowCount(); ++row)
      for (int col = 0; col < 2; ++col) StringGrid1->SetCells(col, row, StringGrid1->Cells(col, row + 1));
    StringGrid1->SetRowCount(StringGrid1->RowCount() - 1);
    // Deleting the last row selects the one above it. For example, with 3 actions, deleting row 3
    // leaves FCurrentRow at 2; with none left it becomes 0 and no panel shows.
    if (FCurrentRow >= StringGrid1->RowCount()) FCurrentRow = StringGrid1->RowCount() - 1;
    for (QWidget* panel : {pnlActionProgram, pnlActionMail, pnlActionMessage}) panel->hide();
    if (FCurrentRow >= 1) ShowAction(FCurrentRow);
  });
}

// ---------------------------------------------------------------------------

void TPropsDlg::RefreshStates() {
  // FRefreshing makes the toggled and itemChanged signals raised below return without acting.
  FRefreshing = true;
  for (auto [check, list] : {std::pair{CheckTaskFails, EditRestartTime}, std::pair{CheckStopRuning, EditStopRuning},
                             std::pair{CheckDeleteAfter, EditDeleteAfter}}) {
    // A duration list is checked and enabled exactly when it has a selection.
    const bool on = list->currentIndex() >= 0;
    list->setEnabled(on);
    check->setChecked(on);
  }
  // The restart count is usable only when a restart interval is chosen.
  EditRestartCount->setEnabled(EditRestartTime->isEnabled());
  const bool idle = IsChecked(ListVistaFlags, tfvRunOnlyIfIdle);
  EditIdle->setEnabled(idle);
  EditIdleWait->setEnabled(idle);
  // Stop-on-idle-end and restart-on-idle items can be changed only while the run-only-if-idle item
  // is checked.
  for (int i : {tfvStopOnIdleEnd, tfvRestartOnIdle}) {
    QListWidgetItem* item = ListVistaFlags->item(i);
    item->setFlags(idle ? item->flags() | Qt::ItemIsEnabled : item->flags() & ~Qt::ItemIsEnabled);
  }
  FRefreshing = false;
}

void TPropsDlg::CheckClick(QCheckBox* check, QComboBox* list) {
  if (FRefreshing) return;
  // Checking the box picks the fourth item: 15 minutes for restart, 8 hours for stop and 180 days
  // for delete. Unchecking clears the selection.
  list->setCurrentIndex(check->isChecked() ? 3 : -1);
  RefreshStates();
}

void TPropsDlg::clbFlagsClickCheck() {
  if (FRefreshing) return;
  if (FVista) {
    RefreshStates();
    // Repaints the list so items just enabled or disabled redraw at once.
    ListVistaFlags->viewport()->update();
    return;
  }
  const bool idle = IsChecked(clbFlags, tfStartOnlyIfIdle);
  // The idle spin boxes are usable only while start-only-if-idle is checked.
  for (QSpinBox* spin : {seIdleMinutes, seIdleDeadline}) spin->setEnabled(idle);
}

void TPropsDlg::btnBrowseClick() {
  TFileDialogOptions options;
  options.Filter = kProgramFilter;
  options.FileName = StdStr(edtApplicationName->text());
  if (!PromptForOpenFile(options)) return;
  edtApplicationName->setText(QStr(options.FileName));
  // The icon follows the newly chosen program.
  imgIcon->setPixmap(QFileIconProvider().icon(QFileInfo(QStr(options.FileName))).pixmap(32, 32));
}

void TPropsDlg::Button1Click() {
  // A failed save leaves the dialog open with Saved false.
  if (!TryTask([this] { FVista ? SaveVista() : SaveXP(); })) return;
  Saved = true;
  accept();
}

bool ShowTaskProperties(TTaskItem* task, QWidget* parent, bool* reload) {
  // Called before each dialog is shown.
  InstallTaskPages();
  TPropsDlg dialog(task, parent);
  const bool vista = task->TaskScheduler()->RunningVistaOrLater();
  // Activation and loading run under TryTask; if either fails, the dialog is never shown and the
  // answer is false.
  bool loaded = TryTask([&] {
    task->Activate();
    dialog.PanelXPTask->setVisible(!vista);
    dialog.PanelXPSettings->setVisible(!vista);
    dialog.PanelVistaTasks->setVisible(vista);
    dialog.PanelVistaSettings->setVisible(vista);
    dialog.ckbVistaHighestPrivileges->setVisible(vista);
    // Highest privileges can be chosen only by an administrator, and only in the 2.0 layout.
    dialog.ckbVistaHighestPrivileges->setEnabled(vista && UserIsAdmin());
    dialog.btnEdit->setVisible(!vista);
    if (vista)
      dialog.LoadVista();
    else
      dialog.LoadXP();
  });
  if (!loaded) return false;
  ExecModal(dialog);
  const bool saved = dialog.Saved;
  try {
    // Deactivate receives whether OK saved the task, so Cancel passes false.
    task->Deactivate(saved);
  } catch (const ETaskChangedError& e) {
    const bool yes = MessageDlg(std::string(e.what()) +
                                    " Your changes were not saved. Read the task list again to show the task as it "
                                    "is now?",
                                mtWarning, mbYes | mbNo) == mrYes;
    if (reload) *reload = yes;
    return false;
  } catch (const std::exception& e) {
    MessageDlg(e.what(), mtError, mbOK);
    return false;
  }
  return saved;
}
