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
  // A page made as a window of its own was placed on the screen: here it
  // stands at the window's origin, never at that screen position.
  page->move(0, 0);
  FStack->addWidget(page);
  connect(page, &QWidget::windowTitleChanged, this, [this, page](const QString& title) {
    if (CurrentPage() == page) setWindowTitle(title);
  });
}

void TWizardHost::ShowPage(TWizardDlg* page) {
  if (FStack->indexOf(page) < 0) AddPage(page);
  page->setVisible(true);
  FStack->setCurrentWidget(page);
  // The stack lays out only the page it shows, and not before the window
  // next handles its events: a run that starts right away would otherwise
  // be painted (and pictured by the error report) with the page where it
  // stood before.
  page->setGeometry(FStack->contentsRect());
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
