#pragma once
// "Create Batch File": the logon of each database side as the session file
// will hold it (a saved password masked, one that is not saved left out),
// the session, log and batch files. OK writes the batch file (and the logon
// into the session file), says so and opens the batch file with the
// desktop's default program for it; "Create && Schedule Task" writes it and
// hands it to the task list's new-task wizard, then shows the task list.
//
// lblRunDatabase names the database the batch file's run works in (the one
// the session file names, else the logon's) and warns when there is none.
//
// A logon whose password (the database's, its SSH tunnel's, or both) is not
// saved is named in lblPasswordNotice, and before anything is written the
// user is asked whether the passwords it names are to be saved with the logon
// in the session file (Yes), left out so that the run logs on without them
// (No), or nothing is written yet (Cancel).
#include <string>

#include "ui/forms/dialogs/UBatchFileCreateDlg.h"

class QFrame;
class QLabel;
class QPushButton;
class QWidget;
class TLogonBatchOptions;

class TLogonBatchFileCreateDlg : public TBatchFileCreateDlg {
  Q_OBJECT
public:
  // The options the dialog fills (not owned): logon options set for
  // TLogonBatchOptions, plain batch options otherwise.
  explicit TLogonBatchFileCreateDlg(TBatchOptions& options, QWidget* parent = nullptr);

  bool Execute() override;
  // The names from the edits into the options; when they validate, the
  // batch file written and true. Otherwise the options' message, false.
  bool WriteBatchFile();

  void btnOKClick();
  void btnCancelClick();
  void btnScheduleTaskClick();

  bool Created() const { return FCreated; }

  QFrame* Bevel1;
  QLabel *lblSessionFile, *lblBatchFile, *lblLogFile;
  TFileNameEdit *edtSessionFile, *edtLogFile, *edtBatchFile;
  QWidget *pnlSourceDB, *pnlDestDB;
  QPushButton *btnOK, *btnCancel, *btnScheduleTask;
  QLabel *lblSourceDBOptionString, *lblDestDBOptionString, *lblSourceDBType, *lblDestDBType;
  QLabel* lblPasswordNotice;
  QLabel* lblRunDatabase;

private:
  TLogonBatchOptions* LogonOptions() const;
  // The database types and logon parameters of the sides into their panels.
  void FillPanels();
  // The database of the run, from the session file in the edit, into lblRunDatabase.
  void ShowRunDatabase();
  // Whether an unsaved password goes into the session file; false: Cancel.
  bool AskForPassword();
  bool FCreated = false;
};

// The dialog over the options, the session file preset when given, shown
// modally (the batch-file creator's dialog procedure).
void ShowLogonBatchFileDialog(TBatchOptions& options, const std::string& sessionFile);
// Makes ShowLogonBatchFileDialog the batch-file creator's dialog.
void InstallBatchFileDialog();
