/*
 * Shows a list of names as rows with a check box each, and stores the checked names in
 * TSourceItemsOptions. The view is created in InitUI, and SaveOptions and LoadOptions do nothing
 * until then. SaveOptions writes the checked names in row order. LoadOptions checks the rows whose
 * names the options hold.
 */
#include "ui/forms/wizard/USourceItemsController.h"

#include <QPushButton>

#include <algorithm>

#include "engine/USourceItemsOptions.h"
#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/UGrid.h"
#include "foundation/forms/UPrompts.h"
#include "platform/rtl/Classes.h"

void TSourceItemsUIPackage::InitUI(QWidget* owner) {
  // A page may name its grid grdTableList or grdCollectionList; grdTableList is tried first.
  grdItems = FindControl<TGrid>(owner, "grdTableList");
  if (!grdItems) grdItems = FindControlOrRaise<TGrid>(owner, "grdCollectionList");
  btnSelectAll = FindControlOrRaise<QPushButton>(owner, "btnSelectAll");
  btnSelectNone = FindControlOrRaise<QPushButton>(owner, "btnSelectNone");
}

TSourceItemsView::TSourceItemsView(TSourceItemsUIPackage* package) : FPackage(package) {
  // Each button is also the connection's context object, so the handler goes away together with
  // the button.
  QObject::connect(package->btnSelectAll, &QPushButton::clicked, package->btnSelectAll, [this] { SelectAll(); });
  QObject::connect(package->btnSelectNone, &QPushButton::clicked, package->btnSelectNone, [this] { SelectNone(); });
}

bool TSourceItemsView::Validate() {
  // At least one row must be checked.
  if (GetSelection().empty()) {
    MessageDlg("Please select items.", mtWarning, mbOK);
    FPackage->grdItems->setFocus();
    return false;
  }
  return true;
}

void TSourceItemsView::ShowItems(const TStringList& names) {
  TGrid* grid = FPackage->grdItems;
  grid->ClearRows();
  grid->SetRowCount(names.Count());
  for (int i = 0; i < names.Count(); ++i) {
    // Every name shown starts checked.
    grid->SetChecked(0, i, true);
    grid->SetCell(1, i, names[i]);
  }
}

void TSourceItemsView::SetSelection(const TStringList& names) {
  const std::vector<std::string> chosen = names.ToVector();
  TGrid* grid = FPackage->grdItems;
  for (int i = 0; i < grid->RowCount(); ++i)
    grid->SetChecked(0, i, std::find(chosen.begin(), chosen.end(), grid->Cell(1, i)) != chosen.end());
}

std::vector<std::string> TSourceItemsView::GetSelection() const {
  std::vector<std::string> names;
  TGrid* grid = FPackage->grdItems;
  for (int i = 0; i < grid->RowCount(); ++i)
    if (grid->Checked(0, i)) names.push_back(grid->Cell(1, i));
  return names;
}

void TSourceItemsView::SelectAll() { FPackage->grdItems->SetAllChecked(0, true); }
void TSourceItemsView::SelectNone() { FPackage->grdItems->SetAllChecked(0, false); }

void TSourceItemsController::InitUI() {
  FView = std::make_unique<TSourceItemsView>(PartPackageAs<TSourceItemsUIPackage>(FUIPackage));
}

void TSourceItemsController::SetOptions(TDataConvertModel* options) {
  TDataConvertController::SetOptions(options);
  FItemsOptions = CheckedCast<TSourceItemsOptions>(options);
}

void TSourceItemsController::SaveOptions() {
  if (!View()) return;
  TStringList items;
  // The options receive the checked names in grid order, not in the order they were loaded.
  items.AddStrings(View()->GetSelection());
  FItemsOptions->SetSelectedItems(items);
}

void TSourceItemsController::LoadOptions() {
  if (!View()) return;
  // SetSelection runs between DisableEvents and EnableEvents, the same bracket
  // TSourceTableController::LoadOptions uses around its changes.
  View()->DisableEvents();
  View()->SetSelection(FItemsOptions->FItems);
  View()->EnableEvents();
}
