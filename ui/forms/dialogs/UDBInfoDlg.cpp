/*
 * Runs the "Database Information" dialog. Each time the dialog is shown, FormShow rebuilds the
 * read-only memo from the application's source and target information and skips a side with no
 * information. Copy converts the memo into CR LF-terminated lines. It puts that text on the
 * clipboard and also mirrors it, selected, into the hidden memHide memo.
 */
#include "ui/forms/dialogs/UDBInfoDlg.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "foundation/forms/UFormUtil.h"
#include "ui/UDBConvertApp.h"

namespace {
// The memo's text as its lines give it: each line followed by CR LF.
QString LinesText(const QPlainTextEdit* memo) {
  // An empty document returns an empty string; without this check, splitting "" would yield one
  // empty line and copy a lone CR LF.
  if (memo->document()->isEmpty()) return {};
  QString text;
  // For example, "a\nb" becomes "a\r\nb\r\n", so the last line is terminated too.
  for (const QString& line : memo->toPlainText().split('\n')) text += line + "\r\n";
  return text;
}
}  // namespace

TDBInfoDlg::TDBInfoDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("DBInfoDlg");
  setWindowTitle("Database Information");
  pgcInfo = new QTabWidget(this);
  pgcInfo->setObjectName("pgcInfo");
  auto* page = new QWidget(pgcInfo);
  page->setObjectName("tsInfo");
  memInfo = new QPlainTextEdit(page);
  memInfo->setObjectName("memInfo");
  memInfo->setReadOnly(true);
  memInfo->setLineWrapMode(QPlainTextEdit::NoWrap);
  memInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memHide = new QPlainTextEdit(page);
  memHide->setObjectName("memHide");
  memHide->hide();
  auto* pageLayout = new QVBoxLayout(page);
  pageLayout->addWidget(memInfo);
  pgcInfo->addTab(page, " Info");
  btnClose = new QPushButton("Close", this);
  btnClose->setObjectName("btnClose");
  btnCopy = new QPushButton("Copy", this);
  btnCopy->setObjectName("btnCopy");
  connect(btnClose, &QPushButton::clicked, this, &TDBInfoDlg::btnCloseClick);
  connect(btnCopy, &QPushButton::clicked, this, &TDBInfoDlg::btnCopyClick);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  buttons->addWidget(btnCopy);
  buttons->addWidget(btnClose);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pgcInfo);
  layout->addLayout(buttons);
  resize(420, 300);
  SetFixedDialogFrame(this);
}

void TDBInfoDlg::showEvent(QShowEvent* event) {
  // Filling the memo before the base showEvent means it is current on every showing, not only the
  // first.
  FormShow();
  QDialog::showEvent(event);
}

void TDBInfoDlg::FormShow() {
  // Clearing first stops repeated showings from appending the information twice.
  memInfo->clear();
  TDBConvertApp* app = GetDBConvertApp();
  if (!app) return;  // no application object: nothing is connected
  const std::pair<const char*, std::string> sides[] = {
      {"[Source DB]", app->GetSourceDBInfo()},
      {"[Target DB]", app->GetTargetDBInfo()},
  };
  for (const auto& [title, info] : sides) {
    // An empty information string means that side is not connected, so neither its title nor a
    // blank line is written for it.
    if (info.empty()) continue;
    memInfo->appendPlainText(title);
    // CR LF pairs become plain line breaks, so each information line is one memo line without
    // stray carriage returns.
    memInfo->appendPlainText(QStr(info).replace("\r\n", "\n"));
    memInfo->appendPlainText("");
  }
}

void TDBInfoDlg::btnCopyClick() {
  const QString text = LinesText(memInfo);
  memHide->setPlainText(text);
  memHide->selectAll();
  QApplication::clipboard()->setText(text);
}

void TDBInfoDlg::btnCloseClick() { accept(); }
