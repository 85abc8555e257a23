#pragma once
// "Rename Tab Name": the new caption of a child window's tab. The caller sets
// lblCurrentName and edtNewName, clears Accepted and shows it modally; OK sets
// Accepted, Cancel (or closing the window) leaves it false.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TTabRenameDlg : public QDialog {
  Q_OBJECT
public:
  explicit TTabRenameDlg(QWidget* parent = nullptr);
  void OKBtnClick();
  void CancelBtnClick();

  QLabel* lblCurrentName;
  QLineEdit* edtNewName;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
  bool Accepted = false;
};
