/*
 * Builds a "..." button inside the line edit's right end and sends its click, F4 and Alt+Down to
 * the virtual Browse. The file and folder edits fill the prompt from their own settings and
 * current text, and write the answer back only on OK, through setText, so the edit's change fires
 * only then.
 */
#include "foundation/forms/UFileEdits.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QStyle>
#include <QToolButton>

#include "foundation/forms/UPrompts.h"
#include "platform/rtl/SysUtils.h"

TBrowseEdit::TBrowseEdit(QWidget* parent) : QLineEdit(parent) {
  FButton = new QToolButton(this);
  FButton->setText("...");
  FButton->setCursor(Qt::ArrowCursor);
  FButton->setFocusPolicy(Qt::NoFocus);  // the keys reach it from the edit: F4
  FButton->setToolTip("Browse (F4)");
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 1, 0);
  layout->addStretch();
  layout->addWidget(FButton);
  // The right text margin keeps typed text from running under the button: the button's width plus
  // a 2-pixel gap.
  setTextMargins(0, 0, FButton->sizeHint().width() + 2, 0);
  connect(FButton, &QToolButton::clicked, this, [this] { Browse(); });
  connect(this, &QObject::objectNameChanged, this,
          [this](const QString& name) { FButton->setObjectName(name + "Browse"); });
}

void TBrowseEdit::SetDirectInput(bool allowed) { setReadOnly(!allowed); }

void TBrowseEdit::keyPressEvent(QKeyEvent* event) {
  // Only bare F4 and Alt+Down browse; Shift+F4 or Ctrl+Down go on to the line edit.
  const bool f4 = event->key() == Qt::Key_F4 && event->modifiers() == Qt::NoModifier;
  const bool altDown = event->key() == Qt::Key_Down && event->modifiers() == Qt::AltModifier;
  if (f4 || altDown) {
    Browse();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

bool TFileNameEdit::Browse() {
  TFileDialogOptions options;
  options.Title = FTitle;
  options.Filter = FFilter;
  options.DefaultExt = FDefaultExt;
  options.FileName = FileName();
  // The dialog opens in the folder of the current text; with empty text InitialDir is left unset.
  if (!options.FileName.empty()) options.InitialDir = ExtractFileDir(options.FileName);
  const bool ok = FKind == dkOpen ? PromptForOpenFile(options) : PromptForSaveFile(options);
  if (ok) SetFileName(options.FileName);
  return ok;
}

bool TDirectoryEdit::Browse() {
  std::string folder = Directory();
  if (!PromptForFolder(FTitle, folder)) return false;
  SetDirectory(folder);
  return true;
}
