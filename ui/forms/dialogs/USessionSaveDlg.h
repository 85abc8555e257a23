#pragma once
// "Save Session": the name of the session file, checked before the save. A
// bare name (no folder) goes into the "Kestrix" folder of the documents
// folder with its blanks made "_"; a name without extension gets the session
// kind's default extension. "Save && Make Batch File" saves and asks for the
// batch file afterwards.
//
// The field's text (the name proposed: the session's file) is selected
// whenever the field takes the focus, so a typed name replaces it. A name
// typed on at the end of the proposal is taken as a new name in the
// proposal's folder (blanks made "_"), never as one glued to the old name.
#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class TFileNameEdit;

class TSessionSaveDlg : public QDialog {
  Q_OBJECT
public:
  explicit TSessionSaveDlg(QWidget* parent = nullptr);

  // Shows the dialog modally; true when it was closed by OK or by
  // "Save && Make Batch File" with a usable file name.
  bool Execute();
  // Completes the typed name (folder, blanks, extension) and puts it back;
  // true when the file exists or can be created. Otherwise shows why, puts
  // the focus into the edit and answers false. An existing file other than
  // the session's own (IsOwnFile) is replaced only when the user answers Yes
  // to the question naming it and its backup; the session's own file that
  // another program changed since the session read or saved it
  // (ChangedOnDisk) only when the user answers Yes (No the default) to the
  // question that says what changed.
  bool CheckSessionFile();

  void btnSaveClick();
  void btnBatchClick();
  void btnCancelClick();

  bool Accepted() const { return FAccepted; }
  // Whether an existing file is a session file of the kind saved (unset:
  // every existing file is taken as one).
  std::function<bool(const std::string&)> IsSessionFile;
  // Whether an existing file is the saved session's own (unset: every session
  // file of the kind is taken as its own).
  std::function<bool(const std::string&)> IsOwnFile;
  // Whether "<file>.bak" holds a file that an earlier save replaced, which a
  // save keeps (unset: none).
  std::function<bool(const std::string&)> KeepsBackupOf;
  // Whether the save would keep the file at the name as "<file>.bak" in
  // place of a backup that no save of the session made (unset: never).
  std::function<bool(const std::string&)> ReplacesOthersBackup;
  // What changed in the session's own file since the session read or saved
  // it, a line each (unset or empty: nothing).
  std::function<std::vector<std::string>(const std::string&)> ChangedOnDisk;
  bool MakeBatchFile() const { return FMakeBatchFile; }

  QLabel* lblSessionDesc;
  QLabel* lblSessionFile;
  TFileNameEdit* edtSessionFile;
  QPushButton* btnSave;
  QPushButton* btnBatch;
  QPushButton* btnCancel;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  bool FAccepted = false;
  std::string FProposal;  // the name the dialog opened with
  bool FMakeBatchFile = false;
};

// The folder that bare session names go to: "<documents>/Kestrix".
std::string SessionFolder();
