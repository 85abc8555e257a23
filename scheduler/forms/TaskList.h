#pragma once
// "Task Scheduler": the user's scheduled tasks with their schedule, next and
// last run time, status and creator, and New Task, Run, Delete, Properties,
// Refresh and Close. Opened modally by the main window, and by the batch-file
// dialog after it has scheduled a new task for the batch file it wrote.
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

  std::unique_ptr<TTaskScheduler> Scheduler;
  QToolBar* ToolBar1;
  QAction *acNew, *acRun, *acDelete, *acProperties, *acRefresh, *acClose;
  QLabel* pnlTarget;
  QTreeWidget* ListView;
  QMenu *popSelected, *popView;
  QStatusBar* StatusBar1;

protected:
  bool event(QEvent* event) override;

private:
  void FillRow(QTreeWidgetItem* row, TTaskItem* task);
  std::vector<QTreeWidgetItem*> SelectedRows() const;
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
