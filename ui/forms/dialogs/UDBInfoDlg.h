#pragma once
// "Database Information": the type and server version of the connected
// databases, and a button that copies the text.
#include <QDialog>

class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolBar;

class TDBInfoDlg : public QDialog {
  Q_OBJECT
public:
  explicit TDBInfoDlg(QWidget* parent = nullptr);
  // Fills the text: "[Source DB]", the source's information and an empty
  // line when it is connected; the same for the target with "[Target DB]".
  void FormShow();
  void btnCopyClick();
  void btnCloseClick();

  QTabWidget* pgcInfo;
  QPlainTextEdit* memInfo;
  QPlainTextEdit* memHide;
  QPushButton* btnClose;
  QPushButton* btnCopy;

protected:
  void showEvent(QShowEvent* event) override;
};
