/*
 * Builds the frame that every wizard step shares: a step list on the left, a work panel, and a
 * bottom bar whose buttons are wired to OnBack, OnNext and close(). Closing runs through
 * OnWizardClose, which can veto it. Esc and the close itself take different routes for a page
 * embedded in another window and for a standalone dialog. On the first show, the page walks its
 * layouts to chain a tab order in reading order, then moves focus off a bar button into the first
 * usable control.
 */
#include "engine/forms/UWizardDlg.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/UStepList.h"

TWizardDlg::TWizardDlg(QWidget* parent) : QDialog(parent) { setWindowTitle("Wizard Dlg"); }

QWidget* TWizardDlg::BuildPageFrame() {
  // findChild below relies on these object names; BuildFrame makes the buttons children of the
  // dialog, not of the work panel.
  QWidget* work = BuildFrame({{"btnBack", "Back"}, {"btnNext", "Next"}, {"btnCancel", "Cancel"}});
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
    // With autoDefault off, only a button made default explicitly, btnNext in BuildPageFrame,
    // reacts to Enter.
    b->setAutoDefault(false);
    bar->addWidget(b);
  }
  right->addLayout(bar);
  outer->addLayout(right, 1);
  // The size is set before CenterOnScreen so that the centring uses the final size.
  resize(624, 442);
  CenterOnScreen(this);
  return work;
}

void TWizardDlg::SetSteps(const TStringList& titles, int index) {
  if (FStepImage) {
    FStepImage->Clear();
    for (int i = 0; i < titles.Count(); ++i) FStepImage->AddStep(titles.Names(i), titles.ValueFromIndex(i));
    FStepImage->SetCurrent(index);
  }
  // The caption changes only for an index inside the list, although the step list gets SetCurrent
  // with any index.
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
  // An embedded page has no dialog result to set, so Esc goes through close() and thus closeEvent
  // and OnWizardClose, the same path as Cancel.
  if (IsEmbedded())
    close();
  else
    QDialog::reject();
}

void TWizardDlg::closeEvent(QCloseEvent* event) {
  // caHide is the default, so with no OnWizardClose set the close proceeds; only a handler that
  // sets caNone vetoes it.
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

namespace {

// The bit test counts widgets with TabFocus or StrongFocus, but not those with ClickFocus or
// NoFocus.
bool TakesTab(const QWidget* w) { return w->focusPolicy() & Qt::TabFocus; }

void CollectInLayoutOrder(QLayout* layout, std::vector<QWidget*>& out);

// A widget that takes Tab is one stop; a container is visited through its
// layout, or else through its children in the order they were made.
void CollectWidget(QWidget* w, std::vector<QWidget*>& out) {
  // A focusable widget is one stop and its children are not visited, so a composite control keeps
  // its own internal order.
  if (TakesTab(w)) {
    out.push_back(w);
    return;
  }
  if (w->layout()) {
    CollectInLayoutOrder(w->layout(), out);
    return;
  }
  // Without a layout, direct children are visited in the order findChildren returns them.
  for (QWidget* child : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) CollectWidget(child, out);
}

// The items of a layout as they are read: a grid or form row by row and left
// to right, a box in its direction.
void CollectInLayoutOrder(QLayout* layout, std::vector<QWidget*>& out) {
  struct TItem {
    int Row, Column, Index;
    QLayoutItem* Item;
  };
  std::vector<TItem> items;
  for (int i = 0; i < layout->count(); ++i) {
    // The default key is row 0 with the item index as column, so a layout of any other kind keeps
    // insertion order.
    TItem item{0, i, i, layout->itemAt(i)};
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
      int rowSpan = 0, columnSpan = 0;
      grid->getItemPosition(i, &item.Row, &item.Column, &rowSpan, &columnSpan);
    } else if (auto* form = qobject_cast<QFormLayout*>(layout)) {
      QFormLayout::ItemRole role{};
      form->getItemPosition(i, &item.Row, &role);
      // In a form row the label role sorts before the field; a spanning item also gets column 0.
      item.Column = role == QFormLayout::FieldRole ? 1 : 0;
    } else if (auto* box = qobject_cast<QBoxLayout*>(layout)) {
      const bool reversed = box->direction() == QBoxLayout::RightToLeft || box->direction() == QBoxLayout::BottomToTop;
      // Negating the index makes a reversed box sort its last item first: indices 0, 1, 2 become
      // keys 0, -1, -2 and are read as 2, 1, 0.
      item.Column = reversed ? -i : i;
    }
    items.push_back(item);
  }
  // stable_sort keeps items with equal keys, such as two in one grid cell, in layout index order.
  std::stable_sort(items.begin(), items.end(),
                   [](const TItem& a, const TItem& b) { return a.Row != b.Row ? a.Row < b.Row : a.Column < b.Column; });
  for (const TItem& item : items) {
    if (QWidget* w = item.Item->widget())
      CollectWidget(w, out);
    else if (QLayout* inner = item.Item->layout())
      CollectInLayoutOrder(inner, out);
  }
}

}  // namespace

void TWizardDlg::ArrangeTabOrder() {
  if (!layout()) return;
  std::vector<QWidget*> order;
  CollectInLayoutOrder(layout(), order);
  // Chaining consecutive pairs makes Tab follow the collected order; in a frame from BuildFrame,
  // the bar layout comes after the work panel, so its buttons are last.
  for (size_t i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
  // A page starts with the keys in its first control, not on a button of the bar.
  QWidget* focus = focusWidget();
  // A bar button is recognised as a QPushButton whose parent is the dialog itself, which is how
  // BuildFrame creates them.
  const bool onBar = qobject_cast<QPushButton*>(focus) && focus->parentWidget() == this;
  // Focus already in a page control is left where it is.
  if (focus && !onBar) return;
  for (QWidget* w : order)
    if (!w->isHidden() && w->isEnabled() && !(qobject_cast<QPushButton*>(w) && w->parentWidget() == this)) {
      w->setFocus(Qt::TabFocusReason);
      return;
    }
}

void TWizardDlg::showEvent(QShowEvent* event) {
  // A dialog centres itself over its parent window when it shows; a page in
  // a wizard's window is placed by the window's layout instead.
  if (IsEmbedded())
    QWidget::showEvent(event);
  else
    QDialog::showEvent(event);
  // The order is arranged only once; later shows keep whatever order and focus the page has by
  // then.
  if (FTabOrderArranged) return;
  FTabOrderArranged = true;
  ArrangeTabOrder();
}
