#pragma once
// The property pages of a task of the crontab model (1.0): "Task" (program,
// folder, comments, account, enabled), "Schedule" (its triggers) and
// "Settings" (when to stop, idle time, power), shown together in a modal
// property sheet with OK, Cancel and Apply. The pages edit the task; whoever
// opened them saves it.
//
// TTaskPropertiesDialog shows the sheet for a task of a scheduler, by name;
// InstallTaskPages makes TTaskItem::DisplayTaskPages show it too.
#include <QDialog>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "scheduler/saTask.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TTriggerPanels;

class ETaskDialogError : public Exception {
  using Exception::Exception;
};

class TTaskPropertySheet : public QDialog {
  Q_OBJECT
public:
  // The task must be activated (its work item held).
  TTaskPropertySheet(TTaskItem* task, const TPageTypes& pages, const std::string& caption, QWidget* parent = nullptr);

  // Called after Apply has written the pages into the task.
  std::function<void()> OnApply;
  // Whether the pages were written into the task (OK or Apply).
  bool Applied = false;
  QPushButton* btnApply;

  // Writes every page into the task.
  void ApplyPages();

private:
  QWidget* NewTaskPage();
  QWidget* NewSchedulePage();
  QWidget* NewSettingsPage();
  void LoadTrigger(int index);
  void StoreTrigger();
  void FillTriggerList();
  void KindChanged();

  TTaskItem* FTask;
  ITaskPtr FWorkItem;
  TPageTypes FPages;
  QTabWidget* FTabs;
  // Task.
  QLineEdit *edtSheetRun = nullptr, *edtSheetParameters, *edtSheetStartIn, *edtSheetRunAs;
  QPlainTextEdit* memSheetComments;
  QCheckBox* ckbSheetEnabled;
  // Schedule: the triggers' records, edited here and written on Apply.
  std::vector<TTaskTriggerRecord> FRecords;
  int FCurrent = -1;
  bool FLoading = false;
  QComboBox *cbSheetTriggers = nullptr, *cbSheetKind;
  QPushButton *btnSheetNew, *btnSheetDelete;
  TTriggerPanels* FPanels;
  // Settings.
  QCheckBox *ckbSheetDeleteWhenDone = nullptr, *ckbSheetStopAfter, *ckbSheetIdle, *ckbSheetKillOnIdleEnd,
            *ckbSheetNoBatteries, *ckbSheetKillOnBatteries, *ckbSheetWake;
  QSpinBox *seSheetHours, *seSheetMinutes, *seSheetIdleMinutes, *seSheetIdleDeadline;
};

// Makes TTaskItem::DisplayTaskPages show the property sheet (once is enough).
void InstallTaskPages();

enum TTaskPropDlgOption { otNoApplyNow, otNoContextHelp, otDisplayIcon };
using TTaskPropDlgOptions = std::set<TTaskPropDlgOption>;

class TTaskCommonDialog : public TComponent {
public:
  using TComponent::TComponent;
  TTaskScheduler* TaskScheduler() const { return FTaskScheduler; }
  void SetTaskScheduler(TTaskScheduler* value) { FTaskScheduler = value; }

protected:
  TTaskScheduler* FTaskScheduler = nullptr;
};

class TTaskPropertiesDialog : public TTaskCommonDialog {
public:
  using TTaskApplyEvent = std::function<void(TTaskPropertiesDialog* sender, TTaskItem* task)>;
  using TTaskCommonDialog::TTaskCommonDialog;

  // Shows the pages of the task named TaskName; true when changes were
  // written into it (OK, or Apply before). On 2.0 nothing is shown (false).
  // The task's trigger list is read again afterwards.
  bool Execute(QWidget* parent = nullptr);

  std::string Caption;
  TTaskPropDlgOptions Options;
  const TPageTypes& Pages() const { return FPages; }
  // An empty set raises ETaskDialogError "At least one page must be specified.".
  void SetPages(const TPageTypes& value);
  std::string TaskName;
  TTaskApplyEvent OnApply;

private:
  TTaskItem* FTask = nullptr;
  TPageTypes FPages = {ptSchedule, ptSettings};
};
