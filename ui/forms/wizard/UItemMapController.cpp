/*
 * Registers the item-map controllers with the session object factory while the program starts, and
 * gives the product factory its page-part creators. It then implements the map's columns: the
 * source column fills the grid from the source set and moves the include checks to and from the
 * options, and the destination column can hide its columns. TNToNItemMapController ties them
 * together. It makes its three column controllers from the current factory and passes each one the
 * same options and package. It copies the destination column's indexes into the package's column
 * config, and forwards source, destination and after-run changes to the columns concerned.
 */
#include "ui/forms/wizard/UItemMapController.h"

#include <QPushButton>

#include <algorithm>
#include <cmath>

#include "database/UDBObjectFactory.h"
#include "engine/UConvertSessionObjectFactory.h"
#include "engine/UNToNItemMapOptions.h"
#include "engine/USchemaChoiceOptions.h"
#include "engine/USourceSetOptions.h"
#include "foundation/UConvertTypeOptions.h"
#include "foundation/forms/UGrid.h"
#include "foundation/forms/UPrompts.h"
#include "ui/UPlexorinSessionObjectFactory.h"
#include "ui/forms/main/UViewDataForm.h"
#include "ui/forms/wizard/UConvertUIPackage.h"

namespace {
// Returns nullptr when no creator is registered under the name, so an unknown class yields null
// rather than a thrown error. Otherwise the created object is checked as a T and released to the
// caller, who then owns it.
template <class T>
T* MakeRegistered(const std::string& className) {
  if (!TConvertSessionObjectFactory::HasCreator(className)) return nullptr;
  return TConvertSessionObjectFactory::Checked<T>(TConvertSessionObjectFactory::CreateRegistered(className, {}))
      .release();
}

// Runs once during static initialization; the bool exists only so that the lambda runs.
const bool kRegistered = [] {
  using F = TConvertSessionObjectFactory;
  F::RegisterCreator("TNullItemMapController", [](const TCreatorArgs&) { return new TNullItemMapController; });
  // The conversion type comes from the creator arguments; the constructor throws when it is null.
  F::RegisterCreator("TNToNItemMapController",
                     [](const TCreatorArgs& a) { return new TNToNItemMapController(a.TypeOptions); });
  F::RegisterCreator("TTableItemMapSourceColumnController",
                     [](const TCreatorArgs&) { return new TTableItemMapSourceColumnController; });
  F::RegisterCreator("TNullItemMapFiledsConfigColumnController",
                     [](const TCreatorArgs&) { return new TNullItemMapFiledsConfigColumnController; });
  // The product factory makes its page-part controllers through these.
  TPlexorinPagePartProcs procs;
  // Both page-part creators return null for names with no registered creator.
  procs.NewController = [](const std::string& className) { return MakeRegistered<TDataConvertController>(className); };
  procs.NewUIPackage = [](const std::string& className) { return MakeRegistered<TPartUIPackage>(className); };
  // Bypasses the registry: the two hide flags go straight to the constructor.
  procs.NewFileItemMapDestColumnController = [](bool hideDest, bool hideFields) -> TDataConvertController* {
    return new TFileItemMapDestColumnController(hideDest, hideFields);
  };
  SetPlexorinPagePartProcs(std::move(procs));
  return true;
}();

// Every options object given to these controllers is expected to be a TNToNItemMapOptions.
TNToNItemMapOptions* MapOptions(TDataConvertModel* options) { return CheckedCast<TNToNItemMapOptions>(options); }
}  // namespace

// --- source column ---

TItemMapSourceColumnView::TItemMapSourceColumnView(TItemMapUIPackage* package) : FPackage(package) {
  // The button is the context object, so each connection ends when its button is destroyed.
  QObject::connect(package->btnSelectAll, &QPushButton::clicked, package->btnSelectAll,
                   [this] { FPackage->grdTables->SetAllChecked(imcInclude, true); });
  QObject::connect(package->btnSelectNone, &QPushButton::clicked, package->btnSelectNone,
                   [this] { FPackage->grdTables->SetAllChecked(imcInclude, false); });
}

// A warning with focus on the grid, and false, when no row is checked.
bool TItemMapSourceColumnView::Validate() {
  if (GetSelectedItems().empty()) {
    MessageDlg("please select items", mtWarning, mbOK);
    FPackage->grdTables->setFocus();
    return false;
  }
  return true;
}

// Rows follow the order of the names, and every row starts checked; an empty list leaves an empty
// grid, which Validate then rejects.
void TItemMapSourceColumnView::FillItems(const TStringList& names) {
  TGrid* grid = FPackage->grdTables;
  grid->ClearRows();
  grid->SetRowCount(names.Count());
  for (int i = 0; i < names.Count(); ++i) {
    grid->SetCell(imcSource, i, names[i]);
    grid->SetChecked(imcInclude, i, true);
  }
}

// The first load builds the rows from the saved names. After that only the checks change: names
// not in the grid are ignored and unlisted rows are unchecked. For example, rows A, B, C with
// names {C} leave only C checked.
void TItemMapSourceColumnView::SetSelectedItems(const TStringList& names) {
  TGrid* grid = FPackage->grdTables;
  if (grid->RowCount() == 0) {
    FillItems(names);
    return;
  }
  // Exact string comparison, one linear search per row.
  const std::vector<std::string> chosen = names.ToVector();
  for (int i = 0; i < grid->RowCount(); ++i)
    grid->SetChecked(imcInclude, i, std::find(chosen.begin(), chosen.end(), grid->Cell(imcSource, i)) != chosen.end());
}

std::vector<std::string> TItemMapSourceColumnView::GetSelectedItems() const {
  std::vector<std::string> names;
  TGrid* grid = FPackage->grdTables;
  for (int i = 0; i < grid->RowCount(); ++i)
    if (grid->Checked(imcInclude, i)) names.push_back(grid->Cell(imcSource, i));
  return names;
}

// Only the source column's "..." button opens the data; buttons in other columns are ignored.
void TTableItemMapSourceColumnView::InitControls() {
  QObject::connect(FPackage->grdTables, &TGrid::ButtonClick, FPackage->grdTables, [this](int col, int) {
    if (col == imcSource) ShowTableData();
  });
  HideSelection();
}

void TTableItemMapSourceColumnView::HideSelection() {
  FPackage->grdTables->SetColumnVisible(imcInclude, false);
  FPackage->btnSelectAll->hide();
  FPackage->btnSelectNone->hide();
}

void TTableItemMapSourceColumnView::ShowTableData() {
  TGrid* grid = FPackage->grdTables;
  const int row = grid->SelectedRow();
  // Nothing happens without a selected row or a statement maker.
  if (row < 0 || !FSelectAllSql) return;
  TViewDataForm form(grid->window());
  form.SetFactory(SourceDBObjectFactory);
  form.ShowData(FSelectAllSql(grid->Cell(imcSource, row)));
}

// The base keeps the options first. FSourceColumnOptions points into the map options and stays
// valid only while they live.
void TItemMapSourceColumnController::SetOptions(TDataConvertModel* options) {
  TDataConvertController::SetOptions(options);
  FItemMapOptions = MapOptions(options);
  FSourceColumnOptions = FItemMapOptions->FSourceColumnOptions.get();
}

// Refilling checks every row again, so an earlier selection is lost. Events stay off during the
// refill, so it does not fire the view's change handlers.
void TItemMapSourceColumnController::SourceChanged() {
  if (!View()) return;
  auto* set = CheckedCast<TNItemSourceSetOptions>(FSourceColumnOptions->FSourceSetOptions);
  View()->DisableEvents();
  View()->FillItems(*set->GetItems());
  View()->EnableEvents();
}

void TItemMapSourceColumnController::LoadOptions() {
  // The hook runs even when there is no view.
  AfterSetOptions();
  if (!View()) return;
  View()->DisableEvents();
  View()->SetSelectedItems(FSourceColumnOptions->GetSourceItemNames());
  View()->EnableEvents();
}

// Without a view the options keep their items. Otherwise the checked names replace the source
// items.
void TItemMapSourceColumnController::SaveOptions() {
  if (!View()) return;
  TStringList names;
  names.AddStrings(View()->GetSelectedItems());
  FSourceColumnOptions->SetSourceItems(names);
}

// The statement is built when the button is clicked, from the schema chosen at that moment. The
// lambda holds this controller, which owns the view through FView.
void TTableItemMapSourceColumnController::InitUI() {
  auto view = std::make_unique<TTableItemMapSourceColumnView>(PartPackageAs<TItemMapUIPackage>(FUIPackage));
  // The rows of the table in the schema chosen for the set, whatever
  // database the connection is on.
  view->FSelectAllSql = [this](const std::string& table) {
    auto* set = CheckedCast<TNItemSourceSetOptions>(FSourceColumnOptions->FSourceSetOptions);
    return CheckedCast<TSchemaChoiceOptions>(set->FChoiceOptions.get())->GetItemSelectAllSql(table);
  };
  view->InitControls();
  FView = std::move(view);
}

// --- destination column ---

void TItemMapDestColumnController::SetOptions(TDataConvertModel* options) {
  TDataConvertController::SetOptions(options);
  FItemMapOptions = MapOptions(options);
}

// A column that is already hidden is left alone, so a second call does not widen the neighbours
// again. Each neighbour gains the rounded half: a width of 80 gives 40 each, but 81 gives
// lround(40.5) = 41 each, 82 in all.
void TFileItemMapDestColumnView::HideColumn(int col, int left, int right) {
  TGrid* grid = FPackage->grdTables;
  if (!grid->ColumnVisible(col)) return;
  const int half = static_cast<int>(std::lround(grid->ColWidth(col) / 2.0));
  grid->SetColumnVisible(col, false);
  grid->SetColWidth(left, grid->ColWidth(left) + half);
  grid->SetColWidth(right, grid->ColWidth(right) + half);
}

// With the dialog's widths, hiding the destination (200) takes source from 240 to 340 and fields
// from 80 to 180. Hiding fields afterwards gives half of 180, so source goes to 430 and result to
// 210.
void TFileItemMapDestColumnView::HideDestColumn() { HideColumn(imcDest, imcSource, imcFields); }
void TFileItemMapDestColumnView::HideFieldsColumn() { HideColumn(imcFields, imcSource, imcResult); }

TFileItemMapDestColumnController::TFileItemMapDestColumnController(bool hideDestColumn, bool hideFieldsColumn) {
  FHideDestColumn = hideDestColumn;
  FHideFieldsColumn = hideFieldsColumn;
}

void TFileItemMapDestColumnController::InitUI() {
  auto view = std::make_unique<TFileItemMapDestColumnView>(PartPackageAs<TItemMapUIPackage>(FUIPackage));
  // The order matters: the fields column is hidden with whatever width the first call gave it.
  if (FHideDestColumn) view->HideDestColumn();
  if (FHideFieldsColumn) view->HideFieldsColumn();
  FView = std::move(view);
}

// --- the map ---

TNToNItemMapController::TNToNItemMapController(TConvertTypeOptions* type) {
  // The factory is fetched before the type is checked; the source column controller is the one
  // made for the source type.
  TConvertSessionObjectFactory& factory = CurrentFactory();
  if (!type) throw Exception("TNToNItemMapController: no conversion type");
  FSourceColumn.reset(
      CheckedCast<TItemMapSourceColumnController>(factory.NewItemMapSourceColumnController(type->SourceType)));
  FDestColumn.reset(CheckedCast<TItemMapDestColumnController>(factory.NewItemMapDestColumnController()));
  FFieldsColumn.reset(factory.NewItemMapFieldsConfigColumnController());
  // If this throws, the unique_ptr members already set free the controllers made so far.
  if (!FSourceColumn || !FDestColumn || !FFieldsColumn)
    throw Exception("TNToNItemMapController: the map's column controllers are missing");
  AddSubController(FSourceColumn.get());
  AddSubController(FDestColumn.get());
  AddSubController(FFieldsColumn.get());
}

TNToNItemMapController::~TNToNItemMapController() = default;

// The base keeps the options before the three columns get the same object.
void TNToNItemMapController::SetOptions(TDataConvertModel* options) {
  TItemMapController::SetOptions(options);
  FItemMapOptions = MapOptions(options);
  FSourceColumn->SetOptions(options);
  FDestColumn->SetOptions(options);
  FFieldsColumn->SetOptions(options);
}

void TNToNItemMapController::InitUIForSubControllers() {
  auto* package = PartPackageAs<TItemMapUIPackage>(FUIPackage);
  // Each column is initialised with the package before the indexes are read. The config takes the
  // destination column's indexes (by default the enum's); the fields index is not copied.
  FSourceColumn->Init(package);
  FDestColumn->Init(package);
  FFieldsColumn->Init(package);
  TItemMapColumnConfig* config = package->FColumnConfig.get();
  config->SourceItemColumn = FDestColumn->SourceColumn;
  config->ResultColumn = FDestColumn->ResultColumn;
  config->RowsColumn = FDestColumn->RowsColumn;
  config->DestColumn = FDestColumn->DestColumn;
}

// A source change reaches the source and destination columns; the other two notices reach only the
// destination column.
void TNToNItemMapController::SourceChanged() {
  FSourceColumn->SourceChanged();
  FDestColumn->SourceChanged();
}

void TNToNItemMapController::DestChanged() { FDestColumn->DestChanged(); }

void TNToNItemMapController::RefreshAfterConvert() { FDestColumn->RefreshAfterConvert(); }
