/*
 * Implements the "File" viewer. ShowFile parents a modal form to the active window and loads the
 * file, which sets the caption, picks the highlighter and loads the text. It then centers the form
 * on that window and runs it.
 */
#include "ui/forms/dialogs/UFileViewerForm.h"

#include <QApplication>
#include <QVBoxLayout>

#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/UPrompts.h"
#include "foundation/forms/USyntaxEdit.h"

TFileViewerForm::TFileViewerForm(QWidget* parent) : QDialog(parent) {
  setObjectName("FileViewerForm");
  setWindowTitle("File");
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  edtFileContent = new TSyntaxEdit(this);
  edtFileContent->setObjectName("edtFileContent");
  edtFileContent->setReadOnly(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(edtFileContent);
  // Escape is routed so it closes the form even while the editor has the keyboard focus.
  CloseOnEscape(this, edtFileContent);
  resize(800, 560);
}

void TFileViewerForm::ChooseHighlighter(const std::string& fileName) {
  edtFileContent->SetHighlighter(HighlighterForFile(fileName));
}

void TFileViewerForm::LoadFile(const std::string& fileName) {
  // The caption and highlighter are set before the text loads, so a failing read raises before
  // anything is shown.
  setWindowTitle(QStr(fileName));
  ChooseHighlighter(fileName);
  edtFileContent->LoadFromFile(fileName);
}

void TFileViewerForm::ShowFile(const std::string& fileName) {
  QWidget* main = QApplication::activeWindow();
  TFileViewerForm form(main);
  form.LoadFile(fileName);
  CenterOnWindow(&form, main);
  ExecModal(form);
}
