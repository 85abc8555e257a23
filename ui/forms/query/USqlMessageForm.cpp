/*
 * Builds the "Sql Message" dialog: a selectable plain-text label above a read-only,
 * SQL-highlighted editor, with a default Close button that accepts the dialog. SetMessage keeps
 * the red flag that MessageIsRed reports and colours the label to match, and SetSql fills the
 * editor.
 */
#include "ui/forms/query/USqlMessageForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/USyntaxEdit.h"

TSqlMessageForm::TSqlMessageForm(QWidget* parent) : QDialog(parent) {
  setObjectName("SqlMessageForm");
  setWindowTitle("Sql Message");
  txtMessage = new QLabel(this);
  txtMessage->setObjectName("txtMessage");
  // Plain text, so a server message holding "<" or "&" shows as written.
  txtMessage->setTextFormat(Qt::PlainText);
  txtMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
  edtSql = new TSyntaxEdit(this);
  edtSql->setObjectName("edtSql");
  edtSql->SetHighlighter(THighlighter::SQL);
  edtSql->setReadOnly(true);
  btnClose = new QPushButton("Close", this);
  btnClose->setObjectName("btnClose");
  btnClose->setDefault(true);
  connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnClose);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(txtMessage);
  // Stretch factor 1 gives the editor the height the label and buttons leave.
  layout->addWidget(edtSql, 1);
  layout->addLayout(buttons);
  resize(640, 360);
}

void TSqlMessageForm::SetMessage(const std::string& text, bool red) {
  FRed = red;
  txtMessage->setText(QStr(text));
  txtMessage->setStyleSheet(red ? "color: red;" : "color: black;");
}

std::string TSqlMessageForm::Message() const { return StdStr(txtMessage->text()); }

void TSqlMessageForm::SetSql(const std::string& text) { edtSql->SetText(text); }
