#pragma once
// "Scheduled task wizard": creates (or replaces) one scheduled task with one
// trigger, page by page: the program with its parameters, folder, creator
// and comment ("Custom Data"), the task's name and kind of schedule ("Task
// Name"), the schedule's details ("Trigger Details", skipped for the event
// kinds), the account ("Account Info") and a summary ("Finish"). The task is
// made when Task Name is left and saved on Finish; Cancel, closing the window
// and going back to Task Name drop it.
#include <QDialog>

#include <string>

#include "scheduler/saTask.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class TTriggerPanels;

class TNewTaskWizard : public QDialog {
  Q_OBJECT
public:
  explicit TNewTaskWizard(TTaskScheduler* scheduler, QWidget* parent = nullptr);

  enum TPage { pgCustomData, pgTaskName, pgTriggerDetails, pgAccountInfo, pgFinish };
  TPage CurrentPage() const;
  // The task made on leaving Task Name (none before, and after it was dropped).
  TTaskItem* Task() const { return FTask; }
  // The kind of the selected item of the kind list (ttUnknown without one).
  TTriggerType ChosenKind() const;

  void btnNextClick();
  void btnBackClick();
  void ComboBox1Select();
  void btnBrowseClick();
  void btnAdvancedClick();
  void UpdateButtons();
  void UpdateActions();
  // Cancel and closing the window drop the task.
  void reject() override;

  QLineEdit *edtApplicationName, *edtParameters, *edtWorkDir, *edtCreator, *edtTaskName, *edUser, *edtAccount;
  QPlainTextEdit* memComments;
  QCheckBox *ckbVistaHighestPrivileges, *ckbRunLoggedOff;
  QComboBox* ComboBox1;
  QGroupBox *GroupBox1, *GroupBox2;
  QRadioButton *RadioButton7, *RadioButton8, *RadioButton9, *RadioButton10;
  TTriggerPanels* Panels;
  QLabel *lblTaskResult, *lblTaskNextTime, *lblAdvanced, *lblLoggedOff, *lblNotRun;
  QPushButton *btnBack, *btnNext, *btnCancel, *btnBrowse, *btnAdvanced;

private:
  QWidget* NewPage(const char* name);
  void GoTo(TPage page);
  // Moves the start proposed in the schedule's pickers to the present.
  void ProposeStart();
  bool CreateTaskItem();
  bool Finish();
  void Discard();
  void FillFinishTexts();
  // The account page's text on runs while logged off, and its box's default.
  void ShowLoggedOffRun();
  bool EventKind() const { return FKind >= ttOnIdle && FKind != ttUnknown; }

  TTaskScheduler* FScheduler;
  TTaskItem* FTask = nullptr;
  TTriggerType FKind = ttOnce;
  TDateTime FProposedStart = 0;   // the start the pickers were last given
  bool FLoggedOffChosen = false;  // the user set "Run whether the user is logged on or not"
  QStackedWidget* FPages;
};

// Runs the wizard on the scheduler, with the program preset when one is given.
// True when Finish saved the task, which item then names (else none).
bool RunNewTaskWizard(TTaskScheduler* scheduler, TTaskItem*& item, const std::string& programFile = "",
                      QWidget* parent = nullptr);
