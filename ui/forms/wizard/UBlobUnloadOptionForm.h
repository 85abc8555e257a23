#pragma once
// "BLOB Unload Options": whether BLOB and CLOB columns are exported, and
// whether each value goes into a file of its own under a root folder, in
// numbered subfolders of a given number of files. The form reads and writes a
// TBlobUnloadOptions; the reader does the unloading.
#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class TBlobUnloadOptions;
class TDirectoryEdit;

class TBlobUnloadOptionForm : public QDialog {
  Q_OBJECT
public:
  explicit TBlobUnloadOptionForm(QWidget* parent = nullptr);

  // Shown modally; true only when OK closed it.
  bool Execute();
  // The options into the controls: an empty root shows the documents folder,
  // a file count of 0 shows 1000.
  void LoadFromOptions(const TBlobUnloadOptions& options);
  void SaveToOptions(TBlobUnloadOptions& options) const;
  // The folder and the file count are editable while "To Separate File" is ticked.
  void UpdateEnabled();

  QCheckBox* chkExportBlob = nullptr;
  QCheckBox* chkExportClob = nullptr;
  QCheckBox* chkToSeparateFile = nullptr;
  QLabel* lblBlobFolderRoot = nullptr;
  TDirectoryEdit* edtBlobFolderRoot = nullptr;
  QSpinBox* edtFileCount = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;

private:
  bool FResult = false;
};
