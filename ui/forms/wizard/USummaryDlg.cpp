/*
 * Builds the summary dialogs in code and registers both kinds under their class names with the
 * session object factory when the program starts. One constructor lays out the summary memo, the
 * row controls, the errors-to-allow box and the log file, and adds a preview grid when asked; the
 * public constructors only choose that flag. ShowSummary fills the memo from the session's
 * description.
 */
#include "ui/forms/wizard/USummaryDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSpinBox>

#include "engine/UConvertSession.h"
#include "engine/UConvertSessionObjectFactory.h"
#include "engine/forms/UWizardPageUtil.h"
#include "foundation/forms/UFileEdits.h"
#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/UStringGrid.h"
#include "platform/rtl/StrUtils.h"

namespace {
// Runs while statics are initialised, so the factory can create either dialog by name before any
// dialog exists.
const bool kRegistered = [] {
  TConvertSessionObjectFactory::RegisterCreator("TSimpleSummaryDlg",
                                                [](const TCreatorArgs&) { return new TSimpleSummaryDlg; });
  TConvertSessionObjectFactory::RegisterCreator("TPreviewSummaryDlg",
                                                [](const TCreatorArgs&) { return new TPreviewSummaryDlg; });
  return true;
}();

// A spin box that takes any value from zero to the largest int, named so it can be found by name.
QSpinBox* NewSpin(QWidget* parent, const char* name, int value) {
  auto* spin = new QSpinBox(parent);
  spin->setObjectName(name);
  spin->setRange(0, 2147483647);
  spin->setValue(value);
  return spin;
}
}  // namespace

TSimpleSummaryDlg::TSimpleSummaryDlg(QWidget* parent) : TSimpleSummaryDlg(false, parent) {}

TSimpleSummaryDlg::TSimpleSummaryDlg(bool withPreview, QWidget* parent) : TSummaryDlg(parent) {
  // The object name tells the preview variant apart from the simple one.
  setObjectName(withPreview ? "PreviewSummaryDlg" : "SimpleSummaryDlg");
  QWidget* work = BuildPageFrame();
  auto* layout = new QGridLayout(work);
  // Grid rows: 0 heading, 1 memo, 2 row counts, 3 errors, 4 log file, and 5 and 6 for the preview
  // heading and grid.
  layout->addWidget(NewLabel(work, "lbl1", "Summary"), 0, 0, 1, 4);
  memSummary = new QPlainTextEdit(work);
  memSummary->setObjectName("memSummary");
  memSummary->setReadOnly(true);
  layout->addWidget(memSummary, 1, 0, 1, 4);
  // The memo row takes the spare height; with a preview, the grid's stretch of 2 gives it twice
  // the memo's share.
  layout->setRowStretch(1, 1);

  auto* rows = new QHBoxLayout();
  rows->addWidget(NewLabel(work, "lblConvertRows", "Convert Rows "));
  rows->addWidget(NewCombo(work, "cbbConvertRows", {"All", "Part"}, "All"));
  rows->addWidget(NewSpin(work, "edtConvertRows", 0));
  rows->addWidget(NewLabel(work, "lblSkipRows", "Skip Rows"));
  rows->addWidget(NewSpin(work, "edtSkipRows", 0));
  rows->addStretch();
  layout->addLayout(rows, 2, 0, 1, 4);
  layout->addWidget(NewLabel(work, "lblErrorsToAllow", "Errors to allow"), 3, 0);
  // Fifty errors are allowed unless the user changes the value.
  layout->addWidget(NewSpin(work, "edtErrorsToAllow", 50), 3, 1);
  layout->addWidget(NewLabel(work, "lblLogFile", "Log File"), 4, 0);
  auto* log = new TFileNameEdit(work);
  log->setObjectName("edtLogFile");
  log->SetDialogKind(TFileNameEdit::dkSave);
  log->SetDefaultExt("log");
  // Pairs of description and pattern separated by "|": log files first, then all files.
  log->SetFilter("Log file (*.log)|*.log|All files (*.*)|*.*");
  layout->addWidget(log, 4, 1, 1, 3);
  if (withPreview) {
    layout->addWidget(NewLabel(work, "lblPreview", "Preview"), 5, 0, 1, 4);
    auto* grid = new TStringGrid(work);
    grid->setObjectName("grdPreview");
    layout->addWidget(grid, 6, 0, 1, 4);
    layout->setRowStretch(6, 2);
  }
  // The count box starts hidden while the combo shows "All".
  findChild<QWidget*>("edtConvertRows")->hide();
}

void TSimpleSummaryDlg::ShowSummary(TConvertSession* session) {
  // Windows line breaks become single newlines for the memo.
  memSummary->setPlainText(QStr(ReplaceAll(session->GetDescription(), "\r\n", "\n")));
}

TPreviewSummaryDlg::TPreviewSummaryDlg(QWidget* parent) : TSimpleSummaryDlg(true, parent) {}
