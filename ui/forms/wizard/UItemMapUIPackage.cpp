/*
 * Finds the grid and the two select buttons on the page by object name, and owns the column config
 * the map controller fills in.
 */
#include "ui/forms/wizard/UItemMapUIPackage.h"

#include <QPushButton>

#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/UGrid.h"

TItemMapUIPackage::TItemMapUIPackage() : FColumnConfig(std::make_unique<TItemMapColumnConfig>()) {}
TItemMapUIPackage::~TItemMapUIPackage() = default;

void TItemMapUIPackage::InitUI(QWidget* owner) {
  // Each control must exist under this name on the owner.
  grdTables = FindControlOrRaise<TGrid>(owner, "grdTables");
  btnSelectAll = FindControlOrRaise<QPushButton>(owner, "btnSelectAll");
  btnSelectNone = FindControlOrRaise<QPushButton>(owner, "btnSelectNone");
}
