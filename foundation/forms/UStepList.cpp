/*
 * Shows a wizard's steps as a column of labels on a dark panel, with the current step in bold and
 * its comment in a word-wrapped label at the bottom. Clear, AddStep and SetCurrent each end in
 * Refresh, which redraws the bold text and the comment from FSteps and FCurrent.
 */
#include "foundation/forms/UStepList.h"

#include <QLabel>
#include <QVBoxLayout>

TStepList::TStepList(QWidget* parent) : QFrame(parent) {
  setFixedWidth(137);
  // Disabled, so it takes no clicks or focus; the same colours are set for the Disabled group so
  // it is not drawn greyed.
  setEnabled(false);
  setAutoFillBackground(true);
  QPalette p = palette();
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    p.setColor(group, QPalette::Window, QColor(0x1f, 0x3a, 0x68));
    p.setColor(group, QPalette::WindowText, Qt::white);
  }
  setPalette(p);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(12, 16, 8, 16);
  FList = new QVBoxLayout();
  FList->setSpacing(10);
  outer->addLayout(FList);
  // The stretch between the list and the comment keeps the comment at the bottom.
  outer->addStretch();
  FComment = new QLabel(this);
  FComment->setObjectName(QStringLiteral("StepComment"));
  FComment->setWordWrap(true);
  outer->addWidget(FComment);
}

void TStepList::Clear() {
  for (auto& step : FSteps) delete step.Label;
  FSteps.clear();
  FCurrent = -1;
  Refresh();
}

void TStepList::AddStep(const std::string& caption, const std::string& comment) {
  TStep step{caption, comment, new QLabel(QString::fromStdString(caption), this)};
  // Named by position before the push: Step0, Step1 and so on.
  step.Label->setObjectName(QStringLiteral("Step%1").arg(FSteps.size()));
  FList->addWidget(step.Label);
  FSteps.push_back(step);
  Refresh();
}

void TStepList::SetCurrent(int index) {
  // An index outside the steps, -1 included, leaves no step current.
  FCurrent = index >= 0 && index < StepCount() ? index : -1;
  Refresh();
}

void TStepList::Refresh() {
  for (int i = 0; i < StepCount(); ++i) {
    QFont f = font();
    f.setBold(i == FCurrent);
    FSteps[i].Label->setFont(f);
  }
  FComment->setText(FCurrent >= 0 ? QString::fromStdString(FSteps[FCurrent].Comment) : QString());
}
