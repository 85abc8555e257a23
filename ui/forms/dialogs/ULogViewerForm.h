#pragma once
// The "Log" window: the debug memory log of this run (what the program
// logged at debug level and above, secrets masked where they were logged).
#include <QDialog>

class QPlainTextEdit;

class TLogViewerForm : public QDialog {
  Q_OBJECT
public:
  explicit TLogViewerForm(QWidget* parent = nullptr);

  // Puts the debug memory log into the window, scrolled to its end.
  void FillLog();
  QPlainTextEdit* Memo() const { return memLog; }

private:
  QPlainTextEdit* memLog;
};
