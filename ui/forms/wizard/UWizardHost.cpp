#include "ui/forms/wizard/UWizardHost.h"

#include <QCloseEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "engine/forms/UWizardDlg.h"
#include "foundation/forms/UFormUtil.h"

TWizardHost::TWizardHost(QWidget* parent) : QDialog(parent) {
  setObjectName("WizardHost");
  setWindowTitle("Wizard Dlg");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FStack = new QStackedWidget(this);
  FStack->setObjectName("pgPages");
  layout->addWidget(FStack);
  resize(624, 442);
}

void TWizardHost::AddPage(TWizardDlg* page) {
  page->setParent(FStack, Qt::Widget);
  FStack->addWidget(page);
  connect(page, &QWidget::windowTitleChanged, this, [this, page](const QString& title) {
    if (CurrentPage() == page) setWindowTitle(title);
  });
}

void TWizardHost::ShowPage(TWizardDlg* page) {
  if (FStack->indexOf(page) < 0) AddPage(page);
  page->setVisible(true);
  FStack->setCurrentWidget(page);
  setWindowTitle(page->windowTitle());
  if (!isVisible()) CenterOnScreen(this);
  // The keys go to the page shown: its first control, or its default button.
  QWidget* focus = page->focusWidget();
  if (!focus || !focus->isVisible()) {
    focus = page->nextInFocusChain();
    auto takesKeys = [](QWidget* w) { return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus); };
    while (focus && focus != page && !takesKeys(focus)) focus = focus->nextInFocusChain();
  }
  if (focus && focus != page) focus->setFocus();
}

TWizardDlg* TWizardHost::CurrentPage() const { return qobject_cast<TWizardDlg*>(FStack->currentWidget()); }

void TWizardHost::Finish() {
  FFinishing = true;
  done(QDialog::Rejected);
}

void TWizardHost::closeEvent(QCloseEvent* event) {
  if (FFinishing) {
    event->accept();
    return;
  }
  event->ignore();
  if (OnCloseRequest) OnCloseRequest();
}

void TWizardHost::reject() {
  if (TWizardDlg* page = CurrentPage()) page->reject();
}
