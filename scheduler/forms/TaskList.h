#pragma once
// "Task Scheduler": the user's scheduled tasks with their schedule, next and
// last run time, status, creator and last result, and New Task, Run, Delete,
// Properties, Refresh and Close. Opened modally by the main window, and by the
// batch-file dialog after it has scheduled a new task for the batch file it wrote.
//
// On opening, tasks whose timers or crontab lines start another runner than
// this program's are registered again, and lblNotice says so (and says when
// the runner is missing). Run says why a task could not be started; the tasks
// it started are watched while the window is open: each row is refilled as
// its run starts and ends, and a run that failed or did not start is reported
// in a message with its reason.
//
// The setting "TaskSchedulerUseCrontab" under Software\Quorvell\Kestrix
// (a Boolean, "1" or "true") makes the window use the crontab (the 1.0 task
// model) even where systemd user timers are available.
#include <QDialog>

#include <memory>
#include <string>

#include "scheduler/saTask.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QStatusBar;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

class TTaskListForm : public QDialog {
  Q_OBJECT
public:
  // Opens the scheduler: ESchedulerError "Task Scheduler service is not
  // running." when neither model can be used. Without an environment the
  // default one (the user's own schedule).
  explicit TTaskListForm(QWidget* parent = nullptr, std::shared_ptr<TTaskEnvironment> environment = nullptr);
  ~TTaskListForm() override;

  // Runs the new-task wizard with the program preset; true when it saved a task.
  bool NewTaskForProgram(const std::string& programFile);
  void TaskSchedulerRefresh();
  // The task item of a row (null for none).
  TTaskItem* RowTask(QTreeWidgetItem* row) const;

  void acNewExecute();
  void acRunExecute();
  void acDeleteExecute();
  void acPropertiesExecute();
  void acRefreshExecute();
  void UpdateActions();
  // Pops up the menu that a right click at the point of the list shows.
  void ListViewContextMenu(const QPoint& pos);
  // Looks at the runs that Run started: refills their rows and reports the
  // runs that failed or did not start (a timer calls it while runs are watched).
  void WatchRuns();

  std::unique_ptr<TTaskScheduler> Scheduler;
  QToolBar* ToolBar1;
  QAction *acNew, *acRun, *acDelete, *acProperties, *acRefresh, *acClose;
  QLabel* pnlTarget;
  QLabel* lblNotice;
  QTreeWidget* ListView;
  QMenu *popSelected, *popView;
  QStatusBar* StatusBar1;

protected:
  bool event(QEvent* event) override;

private:
  // The row's texts; the caller fits the result columns once its rows are filled.
  void FillRow(QTreeWidgetItem* row, TTaskItem* task);
  // Status and Last Result as wide as their longest text (never narrower than at the start).
  void FitResultColumns();
  std::vector<QTreeWidgetItem*> SelectedRows() const;
  // Runs the wizard (with the program when one is given) and reads the rows
  // again; the row of a task it saved is then the one selected.
  bool NewTask(const std::string& programFile);
  QTreeWidgetItem* RowOfTask(const std::string& id) const;
  // A task started by Run: its id, name and what its run state was.
  struct TWatchedRun {
    std::string Id, Name;
    int Results = 0;
    size_t Running = 0;
  };
  std::vector<TWatchedRun> FWatched;
  class QTimer* FWatchTimer;
};

// The setting that forces the crontab model.
bool SchedulerUsesCrontabOnly();

// The main window's "Scheduled Tasks": the task list, modally. A scheduler
// that cannot be opened is reported in a message.
void ShowTaskList(QWidget* parent = nullptr);

// The batch-file dialog's "Create && Schedule Task", after it wrote the batch
// file: the new-task wizard with the batch file as the program, then the task
// list, modally. False (after a message) when the scheduler cannot be opened;
// true once the task list was shown, whatever the wizard did.
bool CreateAndScheduleTask(const std::string& batchFile, QWidget* parent = nullptr);
