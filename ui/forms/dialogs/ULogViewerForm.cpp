#include "ui/forms/dialogs/ULogViewerForm.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "foundation/UDebugHelper.h"
#include "foundation/forms/UFormUtil.h"

TLogViewerForm::TLogViewerForm(QWidget* parent) : QDialog(parent) {
  setObjectName("LogViewerForm");
  setWindowTitle("Log");
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  memLog = new QPlainTextEdit(this);
  memLog->setObjectName("memLog");
  memLog->setReadOnly(true);
  memLog->setLineWrapMode(QPlainTextEdit::NoWrap);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(memLog);
  resize(760, 480);
}

// FillLog must be called before showing, because the constructor leaves the memo empty.
void TLogViewerForm::FillLog() {
  memLog->setPlainText(QStr(TDebugHelper::GetLog()));
  // The cursor moves to the end, so the newest log entries are in view.
  memLog->moveCursor(QTextCursor::End);
}
