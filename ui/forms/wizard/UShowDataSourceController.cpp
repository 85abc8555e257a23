/*
 * Puts a sample grid next to a source part of some other type. The factory builds that origin
 * package and origin controller from the type text, and this wrapper passes options, set type,
 * item name and refresh on to the origin controller. When the origin reports a change,
 * SourceDataChanged refills the grid from the model both controllers share and then reports the
 * change upward. The grid mapper gets its options in SetOptions and its grid in
 * InitUIForSubControllers, and it fills nothing until both are set.
 */
#include "ui/forms/wizard/UShowDataSourceController.h"

#include <algorithm>

#include "engine/UConvertSessionObjectFactory.h"
#include "engine/USourceOptions.h"
#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/UStringGrid.h"
#include "platform/rtl/Utf.h"

namespace {
// Runs once during static initialization, so the factory can resolve both names before any session
// asks for them; the constant itself is never read.
const bool kRegistered = [] {
  TConvertSessionObjectFactory::RegisterCreator(
      "TShowDataSourceUIPackage", [](const TCreatorArgs& a) { return new TShowDataSourceUIPackage(a.TypeText); });
  TConvertSessionObjectFactory::RegisterCreator(
      "TShowDataSourceController", [](const TCreatorArgs& a) { return new TShowDataSourceController(a.TypeText); });
  return true;
}();
}  // namespace

void TSourceDataGridMapper::Fill() {
  if (!FGrid || !FSourceOptions) return;
  TStringGrid* grid = FGrid;
  const int n = FSourceOptions->OriginColumnCount();
  // At most 10 sample rows are shown, even when the model holds more.
  const int r = static_cast<int>(std::min<size_t>(FSourceOptions->FSampleRows.size(), 10));
  // One extra column holds the row numbers and one extra row holds the names; with no columns or
  // no rows the grid still keeps 2. For example, 3 columns and 25 samples give 4 columns and 11
  // rows, while 0 columns give 2.
  grid->SetColCount(n == 0 ? 2 : n + 1);
  grid->SetRowCount(r == 0 ? 2 : r + 1);
  // What an earlier source showed goes first.
  for (int row = 0; row < grid->RowCount(); ++row)
    for (int col = 0; col < grid->ColCount(); ++col)
      if (row > 0 || col > 0) grid->SetCells(col, row, "");
  // Widths are the font size times the character count: at size 9 the name "Customer" (8
  // characters) gives 72.
  const int fontSize = grid->FontSize();
  for (int i = 0; i < n; ++i) {
    const std::string& name = FSourceOptions->FOriginColumnNames[i];
    grid->SetCells(i + 1, 0, name);
    if (!name.empty()) grid->SetColWidths(i + 1, fontSize * static_cast<int>(Utf8CharCount(name)));
  }
  for (int k = 1; k <= r; ++k) {
    grid->SetCells(0, k, std::to_string(k));
    const std::vector<std::string>& row = FSourceOptions->FSampleRows[size_t(k - 1)];
    // A sample row shorter than the column count fills only its first cells, and values beyond the
    // column count are ignored.
    for (int i = 0; i < n && i < static_cast<int>(row.size()); ++i) {
      const std::string& value = row[size_t(i)];
      grid->SetCells(i + 1, k, value);
      const int width = fontSize * static_cast<int>(Utf8CharCount(value));
      // A column already wider than 200 is set back to 200 and is not widened by this value;
      // otherwise it grows to the value's width, which may go past 200 until a later value in that
      // column is handled.
      if (grid->ColWidths(i + 1) > 200)
        grid->SetColWidths(i + 1, 200);
      else if (width > grid->ColWidths(i + 1))
        grid->SetColWidths(i + 1, width);
    }
  }
}

TShowDataSourceUIPackage::TShowDataSourceUIPackage(const std::string& originType)
    : FOriginPackage(CurrentFactory().NewSourceUIPackage<TSourceUIPackage>(originType)) {}
TShowDataSourceUIPackage::~TShowDataSourceUIPackage() = default;

void TShowDataSourceUIPackage::InitUI(QWidget* owner) {
  // The page's set type is handed over before the origin binds its controls, so the origin binds
  // with it.
  FOriginPackage->FSetType = FSetType;
  FOriginPackage->InitUI(owner);
  // Looked up after the origin's controls; when it is null, SourceDataChanged skips the grid and
  // only reports.
  grdData = FindControl<TStringGrid>(owner, "grdData");
}

TShowDataSourceController::TShowDataSourceController(const std::string& originType)
    : FOriginController(CurrentFactory().NewSourceController<TSourceController>(originType)) {
  // The origin's changes are routed through this controller, so the grid is refreshed before
  // anyone above hears of the change.
  FOriginController->FOnChange = [this](QObject* sender) { SourceDataChanged(sender); };
  AddSubController(FOriginController.get());
}

TShowDataSourceController::~TShowDataSourceController() = default;

void TShowDataSourceController::SetOptions(TDataConvertModel* options) {
  TSourceController::SetOptions(options);
  // Both controllers get the same model object, which is why the mapper can read what the origin
  // has just loaded.
  FOriginController->SetOptions(options);
  FMapper.FSourceOptions = CheckedCast<TSourceOptions>(options);
}

void TShowDataSourceController::InitUIForSubControllers() {
  auto* package = PartPackageAs<TShowDataSourceUIPackage>(FUIPackage);
  // The origin controller is bound to the origin package, not to this wrapper's package.
  FOriginController->Init(package->FOriginPackage.get());
  FMapper.FGrid = package->grdData;
}

void TShowDataSourceController::SetSetType(const std::string& setType) {
  TSourceController::SetSetType(setType);
  FOriginController->SetSetType(setType);
}

void TShowDataSourceController::SetItemName(const std::string& name) { FOriginController->SetItemName(name); }

void TShowDataSourceController::RefreshSource() { FOriginController->RefreshSource(); }

void TShowDataSourceController::SourceDataChanged(QObject* sender) {
  if (FMapper.FGrid) FMapper.Fill();
  // The origin has just read the source into the model both share: the
  // change is passed on as it is, not read a second time.
  if (FOnChange) FOnChange(sender);
}
