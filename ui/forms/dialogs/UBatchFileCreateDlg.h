#pragma once
// Base of the "Create Batch File" dialogs: the session, log and batch file
// edits of the subclass and the batch options they fill. A session file
// preset derives the log and batch file names from it.
#include <QDialog>

#include <string>

class QLabel;
class TBatchOptions;
class TFileNameEdit;

class TBatchFileCreateDlg : public QDialog {
  Q_OBJECT
public:
  explicit TBatchFileCreateDlg(QWidget* parent = nullptr) : QDialog(parent) {}

  // Shows the dialog modally; true when a batch file was written.
  virtual bool Execute() = 0;
  // The session file into its edit, then DeriveFileNames.
  void SetSessionFile(const std::string& fileName);
  // The log file and the batch file named after the session file: its
  // extension replaced by ".log" and by the batch files' extension.
  void DeriveFileNames();

protected:
  QLabel* FlblSessionFile = nullptr;
  TFileNameEdit* FedtSessionFile = nullptr;
  TFileNameEdit* FedtLogFile = nullptr;
  TFileNameEdit* FedtBatchFile = nullptr;
  TBatchOptions* FBatchOptions = nullptr;
};
