/*
 * Builds the "Map Items" page: a grid whose columns are added in the order of TItemMapColumn, with
 * the result and rows columns hidden at first, and Select All and Select None under it. The object
 * names given here are the ones the item-map package looks up. The page registers with the session
 * object factory as "TItemMapDlg".
 */
#include "ui/forms/wizard/UItemMapDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>

#include "engine/UConvertSessionObjectFactory.h"
#include "engine/forms/UWizardPageUtil.h"
#include "foundation/forms/UGrid.h"
#include "ui/forms/wizard/UItemMapController.h"

namespace {
const bool kRegistered = [] {
  TConvertSessionObjectFactory::RegisterCreator("TItemMapDlg", [](const TCreatorArgs&) { return new TItemMapDlg; });
  return true;
}();
}  // namespace

TItemMapDlg::TItemMapDlg(QWidget* parent) : TWizardDlg(parent) {
  setObjectName("ItemMapDlg");
  QWidget* work = BuildPageFrame();
  auto* layout = new QGridLayout(work);
  auto* grid = new TGrid(work);
  grid->setObjectName("grdTables");
  // The column indexes come from this order, so it must stay in step with the enum's values.
  grid->AddColumn(TGridColumnKind::Check, "clmInclude", "Include");
  grid->AddColumn(TGridColumnKind::Button, "clmSourceItem", "Source Item");
  grid->SetColumnReadOnly(imcSource, true);
  grid->AddColumn(TGridColumnKind::Text, "clmDestItem", "Destination Item", true);
  grid->AddColumn(TGridColumnKind::Text, "clmFieldsConfig", "Fields", true);
  grid->AddColumn(TGridColumnKind::Text, "clmResult", "Result", true);
  grid->AddColumn(TGridColumnKind::Text, "clmRows", "Rows", true);
  // One width per column, by enum index.
  const int widths[] = {60, 240, 200, 80, 120, 80};
  for (int col = 0; col < grid->ColumnCount(); ++col) grid->SetColWidth(col, widths[col]);
  grid->SetColumnVisible(imcResult, false);
  grid->SetColumnVisible(imcRows, false);
  layout->addWidget(grid, 0, 0);
  layout->setRowStretch(0, 1);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  // The names are what TItemMapUIPackage::InitUI searches for.
  buttons->addWidget(NewButton(work, "btnSelectAll", "Select All"));
  buttons->addWidget(NewButton(work, "btnSelectNone", "Select None"));
  layout->addLayout(buttons, 1, 0);
}
