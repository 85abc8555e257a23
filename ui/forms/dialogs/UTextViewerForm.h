#pragma once
// The "Text" window: a long cell value of a result grid, read-only, with both
// scroll bars. It takes the keys when it opens; Escape closes it.
#include <QDialog>

#include <string>

class QPlainTextEdit;

class TTextViewerForm : public QDialog {
  Q_OBJECT
public:
  explicit TTextViewerForm(QWidget* parent = nullptr);

  // Puts the text into the window and shows it modally.
  void ShowText(const std::string& text);
  QPlainTextEdit* Memo() const { return memLog; }

private:
  QPlainTextEdit* memLog;
};
