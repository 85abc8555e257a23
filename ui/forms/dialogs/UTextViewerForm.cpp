/*
 * Builds a read-only text window whose editor fills the whole dialog; ShowText loads the text,
 * centres the window over its parent and runs it modally, returning only after it is closed.
 */
#include "ui/forms/dialogs/UTextViewerForm.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/UPrompts.h"

TTextViewerForm::TTextViewerForm(QWidget* parent) : QDialog(parent) {
  setObjectName("TextViewerForm");
  setWindowTitle("Text");
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  memLog = new QPlainTextEdit(this);
  memLog->setObjectName("memLog");
  memLog->setReadOnly(true);
  // Without wrapping, long lines stay whole and are reached with the horizontal bar.
  memLog->setLineWrapMode(QPlainTextEdit::NoWrap);
  memLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(memLog);
  CloseOnEscape(this, memLog);
  resize(640, 420);
}

void TTextViewerForm::ShowText(const std::string& text) {
  memLog->setPlainText(QStr(text));
  CenterOnWindow(this, parentWidget());
  ExecModal(*this);
}
