/*
 * Lays out the frame shared by wizard pages and routes its buttons and its closing to the page's
 * callbacks. BuildPageFrame asks BuildFrame for three named buttons and then finds them again by
 * those object names, so the names in both places must match. Back and Next call OnBack and OnNext
 * only when they are set. Closing, whether by Cancel or Escape, passes through OnWizardClose,
 * which can veto it. Embedded pages skip QDialog's result handling.
 */
#include "ui/forms/UWizardDlg.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/UStepList.h"

TWizardDlg::TWizardDlg(QWidget* parent) : QDialog(parent) { setWindowTitle("Wizard Dlg"); }

QWidget* TWizardDlg::BuildPageFrame() {
  QWidget* work = BuildFrame({{"btnBack", "Back"}, {"btnNext", "Next"}, {"btnCancel", "Cancel"}});
  // The lookups depend on BuildFrame having set these exact object names.
  auto* next = findChild<QPushButton*>("btnNext");
  next->setDefault(true);
  connect(findChild<QPushButton*>("btnBack"), &QPushButton::clicked, this, [this] { FireBack(); });
  connect(next, &QPushButton::clicked, this, [this] { FireNext(); });
  connect(findChild<QPushButton*>("btnCancel"), &QPushButton::clicked, this, [this] { close(); });
  return work;
}

QWidget* TWizardDlg::BuildFrame(std::initializer_list<std::pair<const char*, const char*>> buttons) {
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  FStepImage = new TStepList(this);
  FStepImage->setObjectName("wimg1");
  outer->addWidget(FStepImage);
  auto* right = new QVBoxLayout();
  auto* work = new QFrame(this);
  work->setObjectName("pnlWork");
  work->setFrameShape(QFrame::StyledPanel);
  right->addWidget(work, 1);
  auto* bar = new QHBoxLayout();
  bar->setContentsMargins(8, 8, 8, 8);
  bar->addStretch();
  for (auto [name, caption] : buttons) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    b->setMinimumSize(75, 25);
    // With autoDefault off, only btnNext, made default by BuildPageFrame, answers the Enter key.
    b->setAutoDefault(false);
    bar->addWidget(b);
  }
  right->addLayout(bar);
  outer->addLayout(right, 1);
  resize(624, 442);
  // Centering comes after the resize, so the 624 x 442 size is what gets centered.
  CenterOnScreen(this);
  return work;
}

void TWizardDlg::SetSteps(const TStringList& titles, int index) {
  // The step list exists only after BuildFrame ran. The caption is still set for a valid index, so
  // for "src=Source" and "dst=Target" with index 1 the caption becomes "dst".
  if (FStepImage) {
    FStepImage->Clear();
    for (int i = 0; i < titles.Count(); ++i) FStepImage->AddStep(titles.Names(i), titles.ValueFromIndex(i));
    FStepImage->SetCurrent(index);
  }
  if (index >= 0 && index < titles.Count()) setWindowTitle(QStr(titles.Names(index)));
}

void TWizardDlg::HideBackButton() { FindControlOrRaise<QWidget>(this, "btnBack")->hide(); }

void TWizardDlg::FireBack() {
  if (OnBack) OnBack(this);
}

void TWizardDlg::FireNext() {
  if (OnNext) OnNext(this);
}

void TWizardDlg::reject() {
  // Escape on an embedded page goes through close(), so OnWizardClose is asked there as well.
  if (IsEmbedded())
    close();
  else
    QDialog::reject();
}

void TWizardDlg::closeEvent(QCloseEvent* event) {
  // Closing is allowed by default; only a handler that sets caNone keeps the page open.
  TCloseAction action = caHide;
  if (OnWizardClose) OnWizardClose(this, action);
  if (action == caNone)
    event->ignore();
  else if (IsEmbedded())
    event->accept();  // a page in a wizard's window: no dialog result to set
  else
    QDialog::closeEvent(event);
}

QPushButton* TWizardDlg::Button(const char* name) const { return findChild<QPushButton*>(name); }
