/*
 * Builds a framed set of radio buttons from a list of item texts and keeps them in an exclusive
 * QButtonGroup whose ids are the item indexes, so the checked id is the chosen index. A change of
 * items, columns or object name deletes and rebuilds every button, and the old choice is put back
 * when its index still exists. OnChange is emitted only when the checked index differs from
 * FLastIndex, the index last reported.
 */
#include "foundation/forms/URadioGroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

TRadioGroup::TRadioGroup(QWidget* parent) : QGroupBox(parent) {
  FGroup = new QButtonGroup(this);
  FGroup->setExclusive(true);
  FLayout = new QGridLayout(this);
  // idClicked comes from clicks and not from setChecked, so OnClick does not fire when
  // SetItemIndex chooses an item.
  connect(FGroup, &QButtonGroup::idClicked, this, [this](int) { emit OnClick(); });
  connect(FGroup, &QButtonGroup::idToggled, this, [this](int, bool checked) {
    // A switch in an exclusive group toggles two buttons, one off and one on; only the one turned
    // on is looked at, so each switch reports once.
    if (!checked) return;
    const int now = ItemIndex();
    if (now != FLastIndex) {
      FLastIndex = now;
      emit OnChange();
    }
  });
  // The buttons' names are built from the group's name, so a rename rebuilds them.
  connect(this, &QObject::objectNameChanged, this, [this](const QString&) { Rebuild(); });
}

void TRadioGroup::Rebuild() {
  const int keep = ItemIndex();
  for (QAbstractButton* b : FGroup->buttons()) {
    FGroup->removeButton(b);
    delete b;
  }
  // Columns below 1 count as 1; with 3 columns, item 4 goes to row 1, column 1.
  const int columns = FColumns < 1 ? 1 : FColumns;
  for (int i = 0; i < static_cast<int>(FItems.size()); ++i) {
    auto* b = new QRadioButton(QString::fromStdString(FItems[i]), this);
    b->setObjectName(objectName() + "_" + QString::number(i));
    FGroup->addButton(b, i);
    FLayout->addWidget(b, i / columns, i % columns);
  }
  // The new buttons start unchecked, so putting the kept index back emits OnChange once.
  FLastIndex = -1;
  if (keep >= 0 && keep < static_cast<int>(FItems.size())) SetItemIndex(keep);
}

void TRadioGroup::SetItems(const std::vector<std::string>& items) {
  FItems = items;
  Rebuild();
}

void TRadioGroup::SetColumns(int columns) {
  FColumns = columns;
  Rebuild();
}

int TRadioGroup::ItemIndex() const { return FGroup->checkedId(); }

void TRadioGroup::SetItemIndex(int index) {
  if (index < 0 || index >= static_cast<int>(FItems.size())) {
    if (QAbstractButton* checked = FGroup->checkedButton()) {
      // An exclusive group will not uncheck its checked button, so exclusivity is switched off
      // just for this.
      FGroup->setExclusive(false);
      checked->setChecked(false);
      FGroup->setExclusive(true);
    }
    if (FLastIndex != -1) {
      FLastIndex = -1;
      emit OnChange();
    }
    return;
  }
  // The idToggled handler updates FLastIndex and emits OnChange when the index is new.
  FGroup->button(index)->setChecked(true);
}

std::string TRadioGroup::ItemText() const {
  const int i = ItemIndex();
  return i >= 0 ? FItems[i] : std::string();
}

QRadioButton* TRadioGroup::Button(int index) const { return qobject_cast<QRadioButton*>(FGroup->button(index)); }
