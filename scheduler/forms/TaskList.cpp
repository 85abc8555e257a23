/*
 * Shows the scheduler's tasks in a tree list and lets the user run, delete, edit or create them
 * through toolbar, context-menu and keyboard actions. Each task row keeps a pointer to the
 * scheduler's TTaskItem in its name column under Qt::UserRole, and the task id under kIdRole. Rows
 * for refused task files carry only the id, so RowTask gives null for them and the task actions
 * stay off. A refresh clears the rows before the scheduler reads its items again, because the rows
 * point into those items. Runs started here are polled every 250 ms against the run state read
 * before the run, and failed or terminated runs are reported.
 */
#include "scheduler/forms/TaskList.h"

#include <QAction>
#include <QApplication>
#include <QFileIconProvider>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "foundation/URegUtil.h"
#include "foundation/forms/UFormRegistry.h"
#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/UPrompts.h"
#include "platform/rtl/StrUtils.h"
#include "platform/taskscheduler/TaskActivation.h"
#include "platform/taskscheduler/TaskText.h"
#include "scheduler/forms/Props.h"
#include "scheduler/forms/TaskWizard.h"
#include "scheduler/forms/saDialogs.h"
#include "scheduler/forms/saFormUtil.h"

namespace {

// The enum values are the column indexes, in the header order set in the constructor; they also
// index kColumnWidths, so colLastResult (6) picks 300.
enum TColumn { colName, colSchedule, colNextRunTime, colLastRunTime, colStatus, colCreator, colLastResult };
// The columns' widths as the list opens; Status and Last Result grow to their texts.
constexpr int kColumnWidths[] = {148, 200, 123, 123, 80, 90, 300};

// The role of a row's task id.
constexpr int kIdRole = Qt::UserRole + 1;

// A value of 1.0 or less is shown as "Never"; larger values are shown in the locale's date and
// time format.
std::string RunTimeText(TDateTime value) { return value > 1.0 ? LocaleDateTimeText(value) : "Never"; }

}  // namespace

// The registry text is trimmed and then read as a boolean; a missing or unreadable value gives
// false.
bool SchedulerUsesCrontabOnly() {
  return StrToBoolDef(Trim(RegReadString("Software\\Quorvell\\Kestrix", "TaskSchedulerUseCrontab")), false);
}

// The scheduler is made and activated before any widget exists, and the list is filled only at the
// end, after the runner registration.
TTaskListForm::TTaskListForm(QWidget* parent, std::shared_ptr<TTaskEnvironment> environment) : QDialog(parent) {
  setObjectName("TaskListForm");
  setWindowTitle("Task Scheduler");
  Scheduler = std::make_unique<TTaskScheduler>(nullptr, std::move(environment));
  Scheduler->SetName("Scheduler");
  Scheduler->AutoRefresh = false;
  Scheduler->Duplicate = tdError;
  Scheduler->UseTaskScheduler1Only = SchedulerUsesCrontabOnly();
  Scheduler->SetActive(true);
  InstallTaskPages();

  // The hint splits at its first '|': "Run|Runs the task immediately" gives the tooltip "Run" and
  // the status tip "Runs the task immediately". With no '|', find gives npos and npos + 1 wraps to
  // 0, so both tips get the whole hint. Adding each action to the dialog lets its shortcut work
  // anywhere in the window.
  auto action = [this](const char* name, const char* caption, const std::string& hint, QStyle::StandardPixmap icon) {
    auto* a = new QAction(style()->standardIcon(icon), caption, this);
    a->setObjectName(name);
    const auto bar = hint.find('|');
    a->setToolTip(QStr(hint.substr(0, bar)));
    a->setStatusTip(QStr(hint.substr(bar + 1)));
    addAction(a);
    return a;
  };
  acNew = action("acNew", "New Task", "New|Creates a new task", QStyle::SP_FileIcon);
  acRun = action("acRun", "Run", "Run|Runs the task immediately", QStyle::SP_MediaPlay);
  acDelete = action("acDelete", "Delete", "Delete|Deletes the seleceted task(s)", QStyle::SP_TrashIcon);
  acProperties = action("acProperties", "Properties", "Properties|Displays Properties Dialog",
                        QStyle::SP_FileDialogDetailedView);
  acRefresh = action("acRefresh", "Refresh", "Refresh|Refreshes the task list", QStyle::SP_BrowserReload);
  acClose = action("acClose", "Close", "Close|Closes the application", QStyle::SP_DialogCloseButton);
  acDelete->setShortcut(QKeySequence::Delete);
  acRefresh->setShortcut(QKeySequence::Refresh);
  connect(acNew, &QAction::triggered, this, [this] { acNewExecute(); });
  connect(acRun, &QAction::triggered, this, [this] { acRunExecute(); });
  connect(acDelete, &QAction::triggered, this, [this] { acDeleteExecute(); });
  connect(acProperties, &QAction::triggered, this, [this] { acPropertiesExecute(); });
  connect(acRefresh, &QAction::triggered, this, [this] { acRefreshExecute(); });
  // Close accepts the dialog, which ends the modal run that ExecModal started.
  connect(acClose, &QAction::triggered, this, &QDialog::accept);

  ToolBar1 = new QToolBar(this);
  ToolBar1->setObjectName("ToolBar1");
  ToolBar1->setIconSize(QSize(24, 24));
  ToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  ToolBar1->addAction(acNew);
  ToolBar1->addSeparator();
  ToolBar1->addAction(acRun);
  ToolBar1->addSeparator();
  ToolBar1->addAction(acDelete);
  ToolBar1->addAction(acProperties);
  ToolBar1->addSeparator();
  ToolBar1->addAction(acRefresh);
  // The toolbar makes its own button for each action; these buttons get object names of their own
  // here.
  for (auto [a, name] : {std::pair{acNew, "btnNew"}, std::pair{acRun, "btnRun"}, std::pair{acDelete, "btnDelete"},
                         std::pair{acProperties, "btnProperties"}, std::pair{acRefresh, "btnRefresh"}})
    ToolBar1->widgetForAction(a)->setObjectName(name);

  pnlTarget = new QLabel(this);
  pnlTarget->setObjectName("pnlTarget");
  QFont bold = pnlTarget->font();
  bold.setBold(true);
  pnlTarget->setFont(bold);
  pnlTarget->setAutoFillBackground(true);
  pnlTarget->setBackgroundRole(QPalette::Mid);
  pnlTarget->setContentsMargins(4, 4, 4, 4);
  lblNotice = new QLabel(this);
  lblNotice->setObjectName("lblNotice");
  lblNotice->setWordWrap(true);
  lblNotice->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lblNotice->setContentsMargins(4, 4, 4, 4);
  lblNotice->hide();
  // The timer only runs while runs are watched: acRunExecute starts it and WatchRuns stops it once
  // nothing is left to watch.
  FWatchTimer = new QTimer(this);
  FWatchTimer->setInterval(250);
  connect(FWatchTimer, &QTimer::timeout, this, [this] { WatchRuns(); });

  ListView = new QTreeWidget(this);
  ListView->setObjectName("ListView");
  ListView->setRootIsDecorated(false);
  ListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListView->setContextMenuPolicy(Qt::CustomContextMenu);
  ListView->setHeaderLabels({"Name", "Schedule", "Next Run Time", "Last Run Time", "Status", "Creator", "Last Result"});
  for (int i = 0; i < 7; ++i) ListView->setColumnWidth(i, kColumnWidths[i]);
  connect(ListView, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
  // A double-click opens Properties only when the action is enabled, which means exactly one task
  // row is selected.
  connect(ListView, &QTreeWidget::itemDoubleClicked, this, [this] {
    if (acProperties->isEnabled()) acProperties->trigger();
  });
  connect(ListView, &QTreeWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { ListViewContextMenu(pos); });

  popSelected = new QMenu(this);
  popSelected->setObjectName("popSelected");
  popSelected->addAction(acRun);
  popSelected->addSeparator();
  popSelected->addAction(acDelete);
  popSelected->addAction(acProperties);
  popView = new QMenu(this);
  popView->setObjectName("popView");
  popView->addAction(acNew);
  popView->addSeparator();
  popView->addAction(acRefresh);

  auto* btnClose = new QPushButton("Close", this);
  btnClose->setObjectName("btnClose");
  btnClose->setToolTip(acClose->toolTip());
  btnClose->setStatusTip(acClose->statusTip());
  connect(btnClose, &QPushButton::clicked, acClose, &QAction::trigger);
  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName("StatusBar1");
  StatusBar1->setSizeGripEnabled(false);
  StatusBar1->addPermanentWidget(btnClose);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(ToolBar1);
  layout->addWidget(pnlTarget);
  layout->addWidget(lblNotice);
  layout->addWidget(ListView, 1);
  layout->addWidget(StatusBar1);
  // Wide enough for every column: the last result is what tells why a task did not run.
  resize(768 + kColumnWidths[colLastResult], 516);
  CenterOnScreen(this);

  // Timers and crontab lines written by a program elsewhere start its runner:
  // they are made to start this program's runner.
  std::string notice;
  // A registration failure becomes the notice text instead of ending construction; an empty notice
  // keeps the label hidden.
  try {
    notice = RegisterWithCurrentRunner(*Scheduler->Environment());
  } catch (const std::exception& e) {
    notice = std::string("The tasks could not be registered again with this program's task runner: ") + e.what();
  }
  lblNotice->setText(QStr(notice));
  lblNotice->setVisible(!notice.empty());

  acRefreshExecute();
}

TTaskListForm::~TTaskListForm() {
  // The rows point at the scheduler's items: they go first.
  ListView->clear();
}

// Status tips from hovered actions and widgets arrive as events on the dialog and go to the status
// bar; returning true stops further handling of them.
bool TTaskListForm::event(QEvent* e) {
  if (e->type() == QEvent::StatusTip) {
    StatusBar1->showMessage(static_cast<QStatusTipEvent*>(e)->tip());
    return true;
  }
  return QDialog::event(e);
}

// A row without the stored pointer, such as a refused file's row, yields an invalid variant, which
// converts to 0 and so to nullptr.
TTaskItem* TTaskListForm::RowTask(QTreeWidgetItem* row) const {
  return row ? reinterpret_cast<TTaskItem*>(row->data(colName, Qt::UserRole).value<quintptr>()) : nullptr;
}

// Rows are collected in list order, top to bottom, not in the order they were clicked;
// acDeleteExecute depends on this order.
std::vector<QTreeWidgetItem*> TTaskListForm::SelectedRows() const {
  std::vector<QTreeWidgetItem*> rows;
  for (int i = 0; i < ListView->topLevelItemCount(); ++i)
    if (ListView->topLevelItem(i)->isSelected()) rows.push_back(ListView->topLevelItem(i));
  return rows;
}

// Properties needs exactly one selected row that is a task. Run and Delete need at least one task
// among the selected rows. A selection of refused rows alone disables all three.
void TTaskListForm::UpdateActions() {
  const auto rows = SelectedRows();
  const size_t selected = rows.size();
  const bool tasks = std::any_of(rows.begin(), rows.end(), [this](QTreeWidgetItem* row) { return RowTask(row); });
  acProperties->setEnabled(selected == 1 && tasks);
  acRun->setEnabled(tasks);
  acDelete->setEnabled(tasks);
}

// The task stays activated only while it is read and is deactivated on both the normal and the
// throwing path before the error goes on. Schedule through Creator are blanked first, so a getter
// that throws leaves those columns empty rather than stale. The id stored under kIdRole is what
// RowOfTask matches.
void TTaskListForm::FillRow(QTreeWidgetItem* row, TTaskItem* task) {
  task->Activate();
  try {
    for (int col = colSchedule; col <= colCreator; ++col) row->setText(col, "");
    const QString program = QStr(task->ApplicationName());
    row->setIcon(colName, QFileIconProvider().icon(QFileInfo(program)));
    row->setText(colSchedule, QStr(task->TriggerString()));
    row->setText(colNextRunTime, QStr(RunTimeText(task->NextRunTime())));
    row->setText(colLastRunTime, QStr(RunTimeText(task->MostRecentRunTime())));
    row->setText(colStatus, QStr(TaskStatusName(task->Status())));
    row->setText(colCreator, QStr(task->Creator()));
    row->setText(colLastResult, QStr(task->ExitCodeText()));
    row->setToolTip(colLastResult, row->text(colLastResult));
    row->setData(colName, kIdRole, QStr(task->TaskId()));
  } catch (...) {
    task->Deactivate(false);
    throw;
  }
  task->Deactivate(false);
}

// Each column first fits its text, then is kept at least at its starting width. A status 60 px
// wide stays at 80; a result 450 px wide becomes 450.
void TTaskListForm::FitResultColumns() {
  // A status ("No valid triggers") or a result (a failure with the program's
  // path) is read whole, not cut at the column's edge.
  for (int col : {colStatus, colLastResult}) {
    ListView->resizeColumnToContents(col);
    ListView->setColumnWidth(col, std::max(kColumnWidths[col], ListView->columnWidth(col)));
  }
}

// Rows are added in this order: the tasks, then the refused files, then the "Not scheduled" marks
// on existing task rows.
void TTaskListForm::TaskSchedulerRefresh() {
  ListView->clear();
  Scheduler->Refresh();
  for (int i = 0; i < Scheduler->Count(); ++i) {
    TTaskItem* task = Scheduler->GetItem(i);
    auto* row = new QTreeWidgetItem(ListView, QStringList{QStr(task->Name())});
    row->setData(colName, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(task)));
    FillRow(row, task);
  }
  // A task file the runner refuses is shown with the reason, and nothing else
  // is done with it: it has no task, so neither Run nor Properties.
  for (const TRefusedTaskFile& refused : Scheduler->RefusedFiles()) {
    auto* row = new QTreeWidgetItem(ListView, QStringList{QStr(ExtractFileName(refused.File))});
    row->setText(colStatus, "Refused");
    row->setText(colLastResult, QStr("Refused: " + refused.Reason + "."));
    row->setToolTip(colLastResult, row->text(colLastResult));
    row->setData(colName, kIdRole, QStr(refused.Id));
  }
  // A task whose timer or crontab line is not there (or not the one made for
  // it) and could not be put right does not run: it is shown as such.
  const TScheduleDrift drift = ScheduleDrift(*Scheduler->Environment());
  for (const auto& id : drift.Ids)
    if (QTreeWidgetItem* row = RowOfTask(id); row && RowTask(row)) {
      row->setText(colStatus, "Not scheduled");
      row->setText(colNextRunTime, "");
      row->setText(
          colLastResult,
          "Not scheduled: its timer or crontab line is missing or not the one made for it, so it does not run.");
      row->setToolTip(colLastResult, row->text(colLastResult));
    }
  FitResultColumns();
  pnlTarget->setText(QStr(Format(" Scheduled tasks on %s", {Scheduler->TargetComputer()})));
  UpdateActions();
}

void TTaskListForm::acRefreshExecute() {
  TryTask([this] { TaskSchedulerRefresh(); });
}

void TTaskListForm::acNewExecute() { NewTask(""); }

// Entry point for callers that name a program file; acNewExecute passes an empty name instead.
bool TTaskListForm::NewTaskForProgram(const std::string& programFile) { return NewTask(programFile); }

bool TTaskListForm::NewTask(const std::string& programFile) {
  TTaskItem* task = nullptr;
  // The wizard sets task; saved says whether the task was stored.
  const bool saved = RunNewTaskWizard(Scheduler.get(), task, programFile, this);
  // The item goes with the refresh: its name is what finds its row again.
  const QString name = saved && task ? QStr(task->Name()) : QString();
  // The wizard refreshes the scheduler when it drops its task, so the rows are
  // always read again.
  acRefresh->trigger();
  // The new task is the one Run, Delete and Properties then act on.
  for (int i = 0; !name.isEmpty() && i < ListView->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = ListView->topLevelItem(i);
    if (row->text(colName) != name) continue;
    ListView->setCurrentItem(row);  // selects it alone
    ListView->scrollToItem(row);
    break;
  }
  return saved;
}

// Each selected task is run in turn. One failure does not stop the rest: the errors are collected
// and shown in a single message after the loop. Refused rows are skipped.
void TTaskListForm::acRunExecute() {
  TTaskStore& store = *Scheduler->Environment()->Store;
  std::vector<std::string> failed;
  for (QTreeWidgetItem* row : SelectedRows()) {
    TTaskItem* task = RowTask(row);
    if (!task) continue;
    try {
      task->Activate();
      try {
        const std::string id = task->TaskId();
        // The state read before Run is the baseline WatchRuns compares with, so the state read
        // must come before the run starts.
        const TTaskRunState before = store.ReadState(id);
        task->Run();
        // Running the same task again replaces its watch entry, so the newest baseline is used.
        std::erase_if(FWatched, [&](const TWatchedRun& w) { return w.Id == id; });
        FWatched.push_back({id, task->Name(), before.Results, before.Running.size()});
      } catch (...) {
        task->Deactivate(false);
        throw;
      }
      task->Deactivate(false);
    } catch (const std::exception& e) {
      failed.push_back(Format("The task \"%s\": %s", {task->Name(), std::string(e.what())}));
    }
    // A run that could not start has its result already.
    TryTask([&] { FillRow(row, task); });
  }
  FitResultColumns();
  if (!failed.empty()) MessageDlg(Join(failed, "\r\n"), mtError, mbOK);
  if (!FWatched.empty()) FWatchTimer->start();
}

// Linear search over the stored ids; the first match wins, null when none matches. Refused rows
// carry ids too, so they can match.
QTreeWidgetItem* TTaskListForm::RowOfTask(const std::string& id) const {
  for (int i = 0; i < ListView->topLevelItemCount(); ++i)
    if (StdStr(ListView->topLevelItem(i)->data(colName, kIdRole).toString()) == id) return ListView->topLevelItem(i);
  return nullptr;
}

// A run counts as ended when the stored Results differ in any way from the baseline. A change in
// the number of running instances also refreshes the row and becomes the new comparison value.
// Example: baseline 0 running; the run starts and the count is 1, so the row is refilled and the
// entry kept; later Results change, the row is refilled, and the run is reported if LastResult is
// nonzero.
void TTaskListForm::WatchRuns() {
  TTaskStore& store = *Scheduler->Environment()->Store;
  std::vector<std::string> reports;
  for (auto it = FWatched.begin(); it != FWatched.end();) {
    const TTaskRunState state = store.ReadState(it->Id);
    const bool ended = state.Results != it->Results;
    if (ended || state.Running.size() != it->Running) {
      // After a refresh the row may be gone; then only the stored count is updated.
      if (QTreeWidgetItem* row = RowOfTask(it->Id)) TryTask([&] { FillRow(row, RowTask(row)); });
      it->Running = state.Running.size();
    }
    if (!ended) {
      ++it;
      continue;
    }
    if (state.LastResult != 0 || state.Terminated)
      reports.push_back(Format("The task \"%s\": %s", {it->Name, state.LastResultText}));
    // Ended runs leave the watch list whether or not they were reported.
    it = FWatched.erase(it);
  }
  FitResultColumns();
  if (reports.empty()) {
    if (FWatched.empty()) FWatchTimer->stop();
    return;
  }
  // The message waits for the user: no second one meanwhile.
  FWatchTimer->stop();
  MessageDlg(Join(reports, "\r\n"), mtWarning, mbOK);
  if (!FWatched.empty()) FWatchTimer->start();
}

void TTaskListForm::acDeleteExecute() {
  if (SelectedRows().empty()) return;
  if (MessageDlg("Are you sure you want to delete the selected task(s)?", mtWarning, mbYes | mbNo) != mrYes) return;
  const auto rows = SelectedRows();
  std::vector<std::string> failed, changed;
  // Rows are walked bottom to top. Inserting each message at the front puts the messages back in
  // top-to-bottom order.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    TTaskItem* task = RowTask(*it);
    if (!task) continue;
    const std::string name = task->Name();
    try {
      // Only the task file this list read: one changed, deleted or made anew
      // since is not deleted unseen.
      Scheduler->DeleteTask(name, task->ReadStamp());
      // Deleting the item removes its row, and this happens only after a successful delete, so
      // tasks that failed stay listed.
      delete *it;
    } catch (const ETaskChangedError& e) {
      changed.insert(changed.begin(), e.what());
    } catch (const std::exception& e) {
      failed.insert(failed.begin(), name + ": " + e.what());
    }
  }
  // The removed rows change the selection, so the actions are updated again.
  UpdateActions();
  if (!failed.empty()) MessageDlg("These tasks could not be deleted:\r\n" + Join(failed, "\r\n"), mtError, mbOK);
  if (!changed.empty() &&
      MessageDlg(Join(changed, "\r\n") + "\r\nSo it was not deleted. Read the task list again to show the tasks as "
                                         "they are now?",
                 mtWarning, mbYes | mbNo) == mrYes)
    acRefreshExecute();
}

void TTaskListForm::acPropertiesExecute() {
  const auto rows = SelectedRows();
  if (rows.size() != 1 || !RowTask(rows[0])) return;
  TTaskItem* task = RowTask(rows[0]);
  // reload starts true. When the dialog did not save, a true value reads the list again.
  bool reload = true;
  if (ShowTaskProperties(task, this, &reload)) {
    // A saved task only has its row refilled; if that fails, the whole list is read again.
    if (TryTask([&] { FillRow(rows[0], task); }))
      FitResultColumns();
    else
      acRefreshExecute();
  } else if (reload) {
    acRefreshExecute();
  }
}

void TTaskListForm::ListViewContextMenu(const QPoint& pos) {
  // The actions are brought up to date before the menu shows. An empty selection gets New and
  // Refresh; otherwise Run, Delete and Properties.
  UpdateActions();
  QMenu* menu = SelectedRows().empty() ? popView : popSelected;
  menu->popup(ListView->viewport()->mapToGlobal(pos));
}

// ---------------------------------------------------------------------------

namespace {

// An exception thrown while the form is built leaves form null, so callers open nothing.
std::unique_ptr<TTaskListForm> OpenTaskList(QWidget* parent) {
  std::unique_ptr<TTaskListForm> form;
  TryTask([&] { form = std::make_unique<TTaskListForm>(parent); });
  return form;
}

}  // namespace

void ShowTaskList(QWidget* parent) {
  if (auto form = OpenTaskList(parent)) ExecModal(*form);
}

// The wizard runs before the list is shown modally. The result is true once the list opened,
// whether or not a task was saved.
bool CreateAndScheduleTask(const std::string& batchFile, QWidget* parent) {
  auto form = OpenTaskList(parent);
  if (!form) return false;
  form->NewTaskForProgram(batchFile);
  ExecModal(*form);
  return true;
}

// The main window's Tools > "Scheduled Tasks" opens the task list through its
// dialog factory; the batch-file dialog names its batch file, which gets a new
// task first.
static const bool kTaskListRegistered = [] {
  // The lambda runs once during static initialization; the bool only holds that registration. A
  // non-empty file name goes with its owner to CreateAndScheduleTask; otherwise ShowTaskList is
  // called without a parent.
  TFormRegistry::RegisterDialog(kTaskListFormClass, [](const TDialogArgs& args) {
    if (!args.FileName.empty()) return CreateAndScheduleTask(args.FileName, args.Owner);
    ShowTaskList();
    return true;
  });
  return true;
}();
