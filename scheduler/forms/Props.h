#pragma once
// "<task> Properties": shows and edits one task in the layout of its model.
// Crontab model (1.0): the program, parameters, folder and creator, the task
// flags, priority, idle minutes and binary data; the schedule is edited on the
// task's own pages ("&Edit..."). Systemd model (2.0): the action list with the
// panel of the selected action, the settings with their durations, and the
// schedule panel of the selected trigger. OK saves the task, Cancel leaves it.
#include <QDialog>

#include <memory>
#include <string>

#include "scheduler/forms/saDialogs.h"
#include "scheduler/saTask.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TStringGrid;
class TTriggerPanels;

class TPropsDlg : public QDialog {
  Q_OBJECT
public:
  explicit TPropsDlg(TTaskItem* task, QWidget* parent = nullptr);

  void LoadXP();
  void SaveXP();
  void LoadVista();
  void SaveVista();

  // The list position whose entry stands for the stored duration (as the
  // duration it gives, "90 days" for "P90D" or "PT2160H"); -1 for an empty
  // text or when no entry does.
  static int GetTimeIndex(QComboBox* list, const std::string& duration);
  void RefreshStates();
  void cbScheduleChange();
  void btnEditClick();
  void TaskPropertiesDialog1Apply();
  void StringGrid1SelectCell(int row);
  void btnBrowseClick();
  void Button1Click();
  void clbFlagsClickCheck();
  void btnAddActionClick();
  void btDeleteActionClick();

  // Task.
  QWidget *PanelXPTask, *PanelVistaTasks;
  QLineEdit *edtTaskName, *edtApplicationName, *edtParameters, *edtWorkDir, *edtCreator;
  QLabel* imgIcon;
  QPushButton *btnBrowse, *btnAddAction, *btDeleteAction;
  TStringGrid* StringGrid1;
  QWidget *pnlActionProgram, *pnlActionMail, *pnlActionMessage;
  QLineEdit *edtActionName, *edtActionParameters, *edtActionStartIn;
  QLineEdit *edtMailFrom, *edtMailTo, *edtMailSubject, *edtMailServer, *edtMessTitle;
  QPlainTextEdit *memMailMessage, *memMessText;
  QCheckBox* ckbVistaHighestPrivileges;
  // Schedule.
  QLabel *lblLastRunTimeValue, *lblNextRunTimeValue;
  QComboBox* cbSchedule;
  QPushButton* btnEdit;
  TTriggerPanels* Panels;
  // Settings.
  QWidget *PanelXPSettings, *PanelVistaSettings;
  QListWidget *clbFlags, *ListVistaFlags;
  QSpinBox *seIdleMinutes, *seIdleDeadline, *EditRestartCount;
  QComboBox *cbPriority, *EditIdle, *EditIdleWait, *EditRestartTime, *EditStopRuning, *EditDeleteAfter;
  QCheckBox *CheckTaskFails, *CheckStopRuning, *CheckDeleteAfter;
  // Custom.
  QPlainTextEdit *memComments, *memData;
  QPushButton *btnOK, *btnCancel;

  TTaskPropertiesDialog TaskPropertiesDialog1;
  // Whether OK saved the layout into the task.
  bool Saved = false;

private:
  QWidget* NewTaskTab();
  QWidget* NewScheduleTab();
  QWidget* NewSettingsTab();
  QWidget* NewCustomTab();
  void FillSchedule();
  void ShowTriggerPanel(int index);
  void SaveTriggerPanel();
  void ShowAction(int row);
  void SaveAction(int row);
  void SelectDuration(QComboBox* list, const std::string& duration, bool zeroIsNone);
  void CheckClick(QCheckBox* check, QComboBox* list);

  TTaskItem* FTask;
  bool FVista;
  bool FRefreshing = false;
  int FCurrentRow = -1;
  int FShownTrigger = -1;
  int FLoadedWhichWeek = 0;
  QTabWidget* FTabs;
};

// Shows the dialog for the task: true when OK saved it.
// A task changed, made or deleted by another window or program since it was
// read is not saved: the user is told, and `reload` says whether the user
// wants the task list read again.
bool ShowTaskProperties(TTaskItem* task, QWidget* parent = nullptr, bool* reload = nullptr);
