/*
 * Builds the run pages in code and registers TOutputDlg and TOutputAllDlg with the session object
 * factory. Both pages share one constructor and differ only in the batch rows at the top. Button
 * clicks go to the callbacks OnStop, OnCanClose, OnSaveSession and OnView; when a callback is
 * unset, its button falls back to a local action or does nothing. BeginConvert and EndConvert
 * switch the bottom bar between its running and idle states. The controls are addressed by object
 * name, so the names given here must stay as they are.
 */
#include "ui/forms/wizard/UOutputDlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include "engine/UConvertSessionObjectFactory.h"
#include "engine/forms/UWizardPageUtil.h"

namespace {
const bool kRegistered = [] {
  TConvertSessionObjectFactory::RegisterCreator("TOutputDlg", [](const TCreatorArgs&) { return new TOutputDlg; });
  TConvertSessionObjectFactory::RegisterCreator("TOutputAllDlg", [](const TCreatorArgs&) { return new TOutputAllDlg; });
  return true;
}();

QProgressBar* NewBar(QWidget* parent, const char* name) {
  auto* bar = new QProgressBar(parent);
  bar->setObjectName(name);
  bar->setTextVisible(false);
  // Each bar starts empty on a range of 0 to 100.
  bar->setMaximum(100);
  bar->setValue(0);
  return bar;
}
}  // namespace

TOutputDlg::TOutputDlg(QWidget* parent) : TOutputDlg(false, parent) {}

TOutputDlg::TOutputDlg(bool withBatch, QWidget* parent) : TConvertDlg(parent) {
  // The two pages get distinct object names, so each can be told apart by name.
  setObjectName(withBatch ? "OutputAllDlg" : "OutputDlg");
  BuildOutput(withBatch);
}

void TOutputDlg::BuildOutput(bool withBatch) {
  QWidget* work = BuildFrame({{"btnBack", "Back"},
                              {"btnStop", "Stop"},
                              {"btnClose", "Close"},
                              {"btnSaveConfig", "Save Session"},
                              {"btnView", "View"}});
  auto* layout = new QGridLayout(work);
  // Rows are counted as they are added. The single-run controls start at row 0, or at row 3 after
  // the three batch rows.
  int row = 0;
  if (withBatch) {
    layout->addWidget(NewLabel(work, "lblBatchNotify", ""), row++, 0, 1, 2);
    // The bar and its percentage label share one row, and row advances only after the percentage
    // label is placed.
    layout->addWidget(NewBar(work, "pbBatch"), row, 0);
    layout->addWidget(NewLabel(work, "lblBatchPercent", ""), row++, 1);
    layout->addWidget(NewLabel(work, "lblBatchMessage", ""), row++, 0, 1, 2);
  }
  layout->addWidget(NewLabel(work, "lblNotify", ""), row++, 0, 1, 2);
  layout->addWidget(NewBar(work, "pbConvert"), row, 0);
  auto* percent = NewLabel(work, "lblPercent", "");
  percent->setMinimumWidth(50);
  layout->addWidget(percent, row++, 1);
  auto* message = NewLabel(work, "lblMessage", "");
  message->setWordWrap(true);
  layout->addWidget(message, row++, 0, 1, 2);
  layout->addWidget(NewLabel(work, "lblOutput", "Output"), row++, 0, 1, 2);
  memOutput = new QPlainTextEdit(work);
  memOutput->setObjectName("memOutput");
  memOutput->setReadOnly(true);
  layout->addWidget(memOutput, row, 0, 1, 2);
  // The memo takes all spare height and column 0 takes all spare width; the percent column keeps
  // its 50-pixel minimum.
  layout->setRowStretch(row, 1);
  layout->setColumnStretch(0, 1);

  Button("btnStop")->setEnabled(false);
  Button("btnView")->setEnabled(false);
  Button("btnClose")->setToolTip("Close wizard and see import results");
  connect(Button("btnBack"), &QPushButton::clicked, this, [this] { FireBack(); });
  connect(Button("btnStop"), &QPushButton::clicked, this, [this] { btnStopClick(); });
  connect(Button("btnClose"), &QPushButton::clicked, this, [this] { btnCloseClick(); });
  connect(Button("btnSaveConfig"), &QPushButton::clicked, this, [this] {
    // Each callback is optional; when it is unset, the button does nothing.
    if (OnSaveSession) OnSaveSession(this);
  });
  connect(Button("btnView"), &QPushButton::clicked, this, [this] {
    if (OnView) OnView(this);
  });
}

void TOutputDlg::btnStopClick() {
  // The run writes "Stopped" into the output itself (once).
  if (OnStop)
    OnStop(this);
  else
    memOutput->appendPlainText("Stopped");
  // Close is enabled at once, so the user can leave even before EndConvert runs.
  Button("btnClose")->setEnabled(true);
}

void TOutputDlg::btnCloseClick() {
  bool canClose = true;
  // The handler may set canClose to false to keep the page open; with no handler, the page closes.
  if (OnCanClose) OnCanClose(this, canClose);
  if (canClose) close();
}

void TOutputDlg::BeginConvert() {
  // While a run is going, Stop is the only button on the bottom bar that can be pressed.
  for (const char* name : {"btnBack", "btnClose", "btnSaveConfig", "btnView"}) Button(name)->setEnabled(false);
  Button("btnStop")->setEnabled(true);
}

void TOutputDlg::EndConvert() {
  for (const char* name : {"btnBack", "btnClose", "btnSaveConfig", "btnView"}) Button(name)->setEnabled(true);
  Button("btnStop")->setEnabled(false);
  // The run is over: Close has the keys and Return presses it.
  QPushButton* close = Button("btnClose");
  close->setDefault(true);
  // Focus is set only when the page is shown.
  if (isVisible()) close->setFocus();
}

TOutputAllDlg::TOutputAllDlg(QWidget* parent) : TOutputDlg(true, parent) {}
