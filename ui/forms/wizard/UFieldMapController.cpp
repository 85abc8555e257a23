#include "ui/forms/wizard/UFieldMapController.h"

#include <tuple>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include <cmath>

#include "database/UDBType.h"
#include "database/UTableStruct.h"
#include "engine/UConvertItem.h"
#include "engine/UConvertSessionObjectFactory.h"
#include "engine/UDestOptions.h"
#include "engine/UFileDestOptions.h"
#include "engine/UFileSourceOptions.h"
#include "engine/USourceOptions.h"
#include "foundation/forms/UBackgroundWork.h"
#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/UGrid.h"
#include "foundation/forms/UPrompts.h"

namespace {
const bool kRegistered = [] {
  TConvertSessionObjectFactory::RegisterCreator("TFieldMapUIPackage",
                                                [](const TCreatorArgs&) { return new TFieldMapUIPackage; });
  TConvertSessionObjectFactory::RegisterCreator("TNullFieldMapController",
                                                [](const TCreatorArgs&) { return new TNullFieldMapController; });
  TConvertSessionObjectFactory::RegisterCreator("TFileColumnMapController",
                                                [](const TCreatorArgs&) { return new TFileColumnMapController; });
  return true;
}();

enum TFieldColumn { fcInclude = 0, fcSource = 1, fcDest = 2, fcDateFormat = 3, fcNullIf = 4, fcIsNumeric = 5 };
}  // namespace

void TFieldMapUIPackage::InitUI(QWidget* owner) {
  cbMapColumns = FindControl<QCheckBox>(owner, "cbMapColumns");
  grdFields = FindControlOrRaise<TGrid>(owner, "grdFields");
  btnSelectAll = FindControlOrRaise<QPushButton>(owner, "btnSelectAll");
  btnSelectNone = FindControlOrRaise<QPushButton>(owner, "btnSelectNone");
  lblColumnsMap = FindControl<QLabel>(owner, "lblColumnsMap");
  lblMissingColumn = FindControl<QLabel>(owner, "lblMissingColumn");
}

// --- view ---

TFieldMapView::TFieldMapView(TFieldMapUIPackage* package) : FPackage(package) {
  QObject::connect(package->btnSelectAll, &QPushButton::clicked, package->btnSelectAll, [this] {
    SetAllIncluded(true);
    DoChange(FPackage->btnSelectAll);
  });
  QObject::connect(package->btnSelectNone, &QPushButton::clicked, package->btnSelectNone, [this] {
    SetAllIncluded(false);
    DoChange(FPackage->btnSelectNone);
  });
  if (package->cbMapColumns) {
    MapColumnsClick();
    QObject::connect(package->cbMapColumns, &QCheckBox::toggled, package->cbMapColumns, [this] { MapColumnsClick(); });
  }
  if (CurrentSessionObjectFactory && !CurrentSessionObjectFactory->ShowNullIfColumn())
    package->grdFields->SetColumnVisible(fcNullIf, false);
}

void TFieldMapView::MapColumnsClick() {
  const bool shown = IsMapColumns();
  FPackage->grdFields->setVisible(shown);
  FPackage->btnSelectAll->setVisible(shown);
  FPackage->btnSelectNone->setVisible(shown);
  if (FPackage->lblColumnsMap) FPackage->lblColumnsMap->setVisible(shown);
}

bool TFieldMapView::GetIncluded(int row) const { return FPackage->grdFields->Checked(fcInclude, row); }
void TFieldMapView::SetIncluded(int row, bool value) { FPackage->grdFields->SetChecked(fcInclude, row, value); }
std::string TFieldMapView::GetSourceColumn(int row) const { return FPackage->grdFields->Cell(fcSource, row); }
void TFieldMapView::SetSourceColumn(int row, const std::string& name) {
  FPackage->grdFields->SetCell(fcSource, row, name);
}
std::string TFieldMapView::GetDateFormat(int row) const { return FPackage->grdFields->Cell(fcDateFormat, row); }
void TFieldMapView::SetDateFormat(int row, const std::string& format) {
  FPackage->grdFields->SetCell(fcDateFormat, row, format);
}
std::string TFieldMapView::GetNullIf(int row) const { return FPackage->grdFields->Cell(fcNullIf, row); }
void TFieldMapView::SetNullIf(int row, const std::string& text) { FPackage->grdFields->SetCell(fcNullIf, row, text); }
int TFieldMapView::GetRowCount() const { return FPackage->grdFields->RowCount(); }
void TFieldMapView::SetRowCount(int count) { FPackage->grdFields->SetRowCount(count); }
bool TFieldMapView::IsMapColumns() const { return !FPackage->cbMapColumns || FPackage->cbMapColumns->isChecked(); }

void TFieldMapView::SetMapColumns(bool value) {
  if (FPackage->cbMapColumns) FPackage->cbMapColumns->setChecked(value);
}

void TFieldMapView::SetAllIncluded(bool value) { FPackage->grdFields->SetAllChecked(fcInclude, value); }

std::vector<int> TFieldMapView::GetIncludedRows() const {
  std::vector<int> rows;
  for (int i = 0; i < GetRowCount(); ++i)
    if (GetIncluded(i)) rows.push_back(i);
  return rows;
}

void TFieldMapView::SetDateFormats(const std::vector<std::string>& formats) {
  TGrid* grid = FPackage->grdFields;
  if (formats.empty()) {
    if (grid->ColumnVisible(fcDateFormat)) {
      const int half = static_cast<int>(std::lround(grid->ColWidth(fcDateFormat) / 2.0));
      grid->SetColumnVisible(fcDateFormat, false);
      grid->SetColWidth(fcSource, grid->ColWidth(fcSource) + half);
      grid->SetColWidth(fcDest, grid->ColWidth(fcDest) + half);
    }
    return;
  }
  grid->SetColumnItems(fcDateFormat, formats);
  DateFormatsChanged();
}

void TFieldMapView::SetColumnsUnknown(bool unknown) {
  FColumnsUnknown = unknown;
  if (FPackage->lblColumnsMap) FPackage->lblColumnsMap->setText(unknown ? kColumnsAtRun : "Columns Map");
}

void TFieldMapView::SetMissingColumn(const std::string& text) {
  if (!FPackage->lblMissingColumn) return;
  FPackage->lblMissingColumn->setText(
      text.empty() ? QString() : QStr(text + " " + (FColumnsUnknown ? kAllColumnsTaken : kTicksTaken)));
  FPackage->lblMissingColumn->setVisible(!text.empty());
}

bool TFieldMapView::Validate() {
  if (!IsMapColumns() || FColumnsUnknown) return true;
  const std::vector<int> rows = GetIncludedRows();
  TGrid* grid = FPackage->grdFields;
  if (rows.empty()) {
    MessageDlg("please select table fields.", mtWarning, mbOK);
    grid->setFocus();
    return false;
  }
  if (!FAllowEmptyDestName)
    for (int row : rows)
      if (GetDestColumn(row).empty()) {
        MessageDlg("please config field #" + std::to_string(row + 1), mtWarning, mbOK);
        grid->SelectRow(row);
        return false;
      }
  // A name, date format or NullIf text that the session file can not keep
  // is refused here, not cut when the session is saved and opened again.
  for (int row : rows)
    for (const auto& [what, text, name] :
         {std::tuple<std::string, std::string, bool>{"The destination name", GetDestColumn(row), true},
          {"The date format", GetDateFormat(row), false},
          {"The NullIf text", GetNullIf(row), false}})
      if (const std::string why = TFileDestOptions::UnkeptInFieldsText(what, text, name); !why.empty()) {
        MessageDlg(why, mtWarning, mbOK);
        grid->SelectRow(row);
        return false;
      }
  for (int i : rows)
    for (int j : rows)
      if (i != j && GetDestColumn(i) == GetDestColumn(j)) {
        MessageDlg("field #" + std::to_string(j + 1) + " should not same as field #" + std::to_string(i + 1) +
                       " please change it.",
                   mtWarning, mbOK);
        grid->SelectRow(j);
        return false;
      }
  return true;
}

void TFileColumnMapView::DateFormatsChanged() {
  std::vector<std::string> items = FPackage->grdFields->ColumnItems(fcDateFormat);
  items.insert(items.begin(), "Not A Date");
  FPackage->grdFields->SetColumnItems(fcDateFormat, items);
}

std::string TFileColumnMapView::GetDestColumn(int row) const { return FPackage->grdFields->Cell(fcDest, row); }
void TFileColumnMapView::SetDestColumn(int row, const std::string& name) {
  FPackage->grdFields->SetCell(fcDest, row, name);
}

bool TFileColumnMapView::GetIsNumeric(int row) const {
  return FPackage->grdFields->ColumnCount() > fcIsNumeric && FPackage->grdFields->Checked(fcIsNumeric, row);
}

void TFileColumnMapView::SetIsNumeric(int row, bool value) {
  if (FPackage->grdFields->ColumnCount() > fcIsNumeric) FPackage->grdFields->SetChecked(fcIsNumeric, row, value);
}

// --- controllers ---

void TFieldMapController::SaveOptions() {
  TFieldMapView* view = View();
  if (!view || !FSourceOptions || !FDestOptions) return;
  FSourceOptions->FMapColumns = view->IsMapColumns();
  // Columns known only at the run can be neither chosen nor checked here:
  // once the user went on from the page, every column the statement returns
  // is taken, under its own name.
  if (!FSourceOptions->ColumnsKnown() && !FKeepReadSelection) {
    FSourceOptions->ClearSelectedColumns();
    FDestOptions->ClearItems();
  }
  if (!FSourceOptions->FMapColumns || !FSourceOptions->ColumnsKnown() || FKeepReadSelection) return;
  // The grid lists the columns in source order; the selection keeps its own
  // order as long as the ticks are its columns.
  const std::vector<int> rows = FSourceOptions->InSelectionOrder(view->GetIncludedRows());
  FSourceOptions->ClearSelectedColumns();
  FDestOptions->ClearItems();
  for (int row : rows) {
    FSourceOptions->AddSelectedColumn(row, view->GetSourceColumn(row));
    FDestOptions->AddItem(
        {view->GetDestColumn(row), view->GetDateFormat(row), view->GetNullIf(row), view->GetIsNumeric(row)});
  }
}

void TFieldMapController::EnsureSourceSample() {
  if (!FSourceOptions || FSourceOptions->SampleTaken()) return;
  TSourceOptions* source = FSourceOptions;
  RunInBackground([source] { source->EnsureSample(); }, false);
}

void TFieldMapController::TakeShownSelection() {
  FKeepReadSelection = false;
  if (View()) View()->SetMissingColumn("");
}

void TFieldMapController::LoadOptions() {
  TFieldMapView* view = View();
  if (!view || !FSourceOptions || !FDestOptions) return;
  view->DisableEvents();
  FKeepReadSelection = false;
  view->SetMissingColumn("");
  view->SetMapColumns(FSourceOptions->FMapColumns);
  // Whether the columns are known is the source's look to tell: where the
  // page shows them, or the session selects or names some, it is taken.
  if (view->IsMapColumns() || !FSourceOptions->FSelectedColumns.IsEmpty() ||
      !FSourceOptions->FSelectedColumnNames.IsEmpty() || FDestOptions->GetItemCount() > 0)
    EnsureSourceSample();
  if (!FSourceOptions->ColumnsKnown()) {
    // The session's selection or destination columns can not be held to
    // columns that are known only at the run: the page says so and keeps
    // them, until the user goes on from it.
    if (view->IsMapColumns())
      FillSourceColumns();
    else
      view->SetColumnsUnknown(true);
    std::string missing = TSourceOptions::MissingColumnText(FSourceOptions->FindMissingSelectedColumn());
    if (missing.empty()) missing = FSourceOptions->UncheckedFieldsText(FDestOptions->GetItemCount());
    FKeepReadSelection = !missing.empty();
    view->SetMissingColumn(missing);
    view->EnableEvents();
    return;
  }
  if (view->IsMapColumns()) {
    FillSourceColumns();
    FillDestColumns();
    // A selection naming a column the source lacks is the session's to be
    // refused, not the page's to mend: the page ticks the columns of it that
    // are there, and the models keep it as read until the user goes on from
    // the page (TakeShownSelection).
    std::string missing = TSourceOptions::MissingColumnText(FSourceOptions->FindMissingSelectedColumn());
    const TStringList readColumns = FSourceOptions->FSelectedColumns;
    FSourceOptions->ResolveSelectedColumnNames();
    const bool hasSelection = FSourceOptions->SelectedColumnCount() > 0;
    // The destination columns of the selected ones, in the selection's
    // order: a map of every column (an older session's) gives each selected
    // column its own entry, as a run does; one that can not be tied to the
    // columns is the session's to be refused, as a missing column is.
    std::vector<TDestItemInfo> mapped;
    for (int m = 0; m < FDestOptions->GetItemCount(); ++m)
      mapped.push_back({FDestOptions->GetItemName(m), FDestOptions->GetItemFormat(m), FDestOptions->GetItemValue(m),
                        FDestOptions->IsNumericItem(m)});
    if (missing.empty() && hasSelection) {
      try {
        TConvertItem::ItemsOfSelectedColumns(*FSourceOptions, *FDestOptions, mapped);
      } catch (const Exception& e) {
        missing = e.Message();
      }
    }
    FKeepReadSelection = !missing.empty();
    view->SetMissingColumn(missing);
    const int items = static_cast<int>(mapped.size());
    int k = 0;
    for (int j = 0; j < view->GetRowCount(); ++j) {
      if (hasSelection && !FSourceOptions->IsColumnSelected(j)) {
        // Left out, it keeps what a new export proposes for it (its source
        // name), so that ticking it again exports it under that name.
        view->SetIncluded(j, false);
        continue;
      }
      view->SetIncluded(j, true);
      if (items > 0) {
        // The items follow the selection, in its order (which may not be the
        // source's); without a selection they follow the rows.
        const int m = hasSelection ? FSourceOptions->IndexOfSelectedColumn(j) : k;
        if (m >= 0 && m < items) {
          const TDestItemInfo& item = mapped[static_cast<size_t>(m)];
          view->SetDestColumn(j, item.Name);
          view->SetDateFormat(j, item.Format);
          view->SetNullIf(j, item.Value);
          view->SetIsNumeric(j, item.IsNumeric);
        }
      }
      ++k;
    }
    if (FKeepReadSelection) FSourceOptions->FSelectedColumns = readColumns;
  }
  view->EnableEvents();
}

void TFileColumnMapController::InitUI() {
  FView = std::make_unique<TFileColumnMapView>(PartPackageAs<TFieldMapUIPackage>(FUIPackage));
  ApplyDestOptions();
}

void TFileColumnMapController::SetDestOptions(TDestOptions* destOptions) {
  TFieldMapController::SetDestOptions(destOptions);
  ApplyDestOptions();
}

void TFileColumnMapController::ApplyDestOptions() {
  if (!View() || !FDestOptions) return;
  View()->FAllowEmptyDestName = true;
  if (FDestOptions->FDateFormatMatcher && FDestOptions->FDateFormatMatcher->IsEnabled()) FillDateFormats();
}

void TFileColumnMapController::FillDateFormats() {
  View()->SetDateFormats(FDestOptions->FDateFormatMatcher->GetDateFormats()->ToVector());
}

void TFileColumnMapController::SourceChanged() {
  // The rows are proposed anew for the source: nothing is told of a column
  // the session's selection named, and the page's ticks are taken.
  FKeepReadSelection = false;
  if (View()) View()->SetMissingColumn("");
  FillSourceColumns();
  if (!FSourceOptions || FSourceOptions->ColumnsKnown() || !FDestOptions) return;
  FSourceOptions->ClearSelectedColumns();
  FDestOptions->ClearItems();
}

void TFileColumnMapController::DestChanged() {
  if (!View() || !FDestOptions || !FDestOptions->FDateFormatMatcher || !FDestOptions->FDateFormatMatcher->IsEnabled())
    return;
  FillDateFormats();
  for (int row = 0; row < View()->GetRowCount(); ++row) DetectDateFormat(View()->GetDestColumn(row), row);
}

std::string TFileColumnMapController::GetColumnDateFormat(const std::string& name, int index) {
  if (!FDestOptions || !FDestOptions->FDateFormatMatcher || !FSourceOptions) return "";
  // A column the source describes as no date is never proposed a format.
  const TFieldNamesAndTypes& fields = FSourceOptions->FSampleFields;
  if (index >= 0 && index < static_cast<int>(fields.size()) &&
      !TTableStruct::TakesDateFormat(fields[static_cast<size_t>(index)].second))
    return "";
  const std::string format = FDestOptions->FDateFormatMatcher->MatchColumnDateFormat(name, index,
                                                                                     FSourceOptions->FSampleRows);
  return format == "yyyymm" || format == "yymmdd" ? std::string() : format;
}

void TFileColumnMapController::FillSourceColumns() {
  TFieldMapView* view = View();
  if (!view || !FSourceOptions) return;
  EnsureSourceSample();
  view->SetColumnsUnknown(!FSourceOptions->ColumnsKnown());
  const int n = FSourceOptions->OriginColumnCount();
  view->SetRowCount(n);
  for (int i = 0; i < n; ++i) {
    const std::string& name = FSourceOptions->FOriginColumnNames[i];
    std::string dest = name;
    for (char& c : dest)
      if (c == '.' || c == ':' || c == '\\') c = '_';
    view->SetIncluded(i, true);
    view->SetSourceColumn(i, name);
    view->SetDestColumn(i, dest);
    // No null text is proposed: a text such as "NULL" stays the text it is
    // unless the user gives it as the column's null text.
    view->SetNullIf(i, "");
    DetectDateFormat(name, i);
    DetectIsNumeric(i);
  }
}

void TFileColumnMapController::DetectDateFormat(const std::string& name, int row) {
  View()->SetDateFormat(row, GetColumnDateFormat(name, row));
}

void TFileColumnMapController::DetectIsNumeric(int row) {
  if (!FSourceOptions) return View()->SetIsNumeric(row, false);
  const TSampleRows& sample = FSourceOptions->FSampleRows;
  const TFieldNamesAndTypes& fields = FSourceOptions->FSampleFields;
  if (sample.empty() && row < static_cast<int>(fields.size()))
    View()->SetIsNumeric(row, IsNumericFieldType(fields[static_cast<size_t>(row)].second));
  else
    View()->SetIsNumeric(row, TTableStruct::IsNumberColumn(sample, row));
}

bool TFileColumnMapController::ValidateOptions() {
  auto* fileSource = dynamic_cast<TFileSourceOptions*>(FSourceOptions);
  auto* fileDest = dynamic_cast<TFileDestOptions*>(FDestOptions);
  if (fileSource && fileDest && fileDest->GetDestFile() == fileSource->FSourceFile) {
    MessageDlg("Destination file can not same as source file.", mtWarning, mbOK);
    return false;
  }
  return true;
}
