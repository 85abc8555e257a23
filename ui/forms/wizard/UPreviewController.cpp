/*
 * Registers the preview controllers and their UI package, and fills grdPreview from the source and
 * destination options. Grid column 0 numbers the rows, so source column c is shown in grid column
 * c + 1. Row 0 holds the headers and the sample rows start at row 1. LoadOptions fills the
 * headers, then the rows, then hides columns; a source change refills only the rows, and a
 * field-map change redoes only the headers and the hiding. Each fill method returns early while
 * the grid or an options object it needs is unset.
 */
#include "ui/forms/wizard/UPreviewController.h"

#include <QScrollBar>

#include "engine/UConvertSessionObjectFactory.h"
#include "engine/UDestOptions.h"
#include "engine/USourceOptions.h"
#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/UStringGrid.h"
#include "platform/rtl/Utf.h"

namespace {
const bool kRegistered = [] {
  using F = TConvertSessionObjectFactory;
  F::RegisterCreator("TNullPreviewController", [](const TCreatorArgs&) { return new TNullPreviewController; });
  F::RegisterCreator("TGridPreviewController", [](const TCreatorArgs&) { return new TGridPreviewController; });
  F::RegisterCreator("TGridPreviewUIPackage", [](const TCreatorArgs&) { return new TGridPreviewUIPackage; });
  return true;
}();
}  // namespace

void TGridPreviewUIPackage::InitUI(QWidget* owner) {
  grdPreview = FindControlOrRaise<TStringGrid>(owner, "grdPreview");
}

void TGridPreviewController::InitUI() { FGrid = PartPackageAs<TGridPreviewUIPackage>(FUIPackage)->grdPreview; }

void TGridPreviewController::LoadOptions() {
  FillHeaders();
  FillRows();
  HideUnselectedColumns();
}

void TGridPreviewController::SourceChanged() { FillRows(); }

void TGridPreviewController::FieldMapChanged() {
  FillHeaders();
  HideUnselectedColumns();
}

void TGridPreviewController::FitColumn(int col, const std::string& text) {
  if (!FGrid || col >= FGrid->ColCount()) return;
  const int width = FGrid->ColWidths(col);
  // A column up to 200 pixels wide grows to fit the text at one font size per character and never
  // shrinks; a wider column is cut back to 200. For example, font 9 and 30 characters give 270
  // over a width of 64, so the width is set to 270; the next call then cuts it to 200.
  if (width <= 200) {
    const int wanted = FGrid->FontSize() * static_cast<int>(Utf8CharCount(text));
    if (wanted > width) FGrid->SetColWidths(col, wanted);
  } else {
    FGrid->SetColWidths(col, 200);
  }
}

void TGridPreviewController::ResetGrid() {
  // Resets the grid to one number column and one data column over two rows, all cleared; FillRows
  // grows it again from here.
  FGrid->SetColCount(2);
  FGrid->SetRowCount(2);
  FGrid->SetColWidths(1, 64);
  for (int row = 0; row < 2; ++row)
    for (int col = 0; col < 2; ++col) FGrid->SetCells(col, row, "");
}

void TGridPreviewController::FillRows() {
  if (!FGrid || !FSourceOptions) return;
  ResetGrid();
  const int n = FSourceOptions->OriginColumnCount();
  // With no source columns, the grid stays at its reset size of 2×2.
  if (n == 0) return;
  FGrid->SetColCount(n + 1);
  for (int c = 1; c <= n; ++c) {
    FitColumn(c, FGrid->Cells(c, 0));
    // Row 1 exists from the reset and is blanked, so a source with no sample rows shows one empty
    // row.
    FGrid->SetCells(c, 1, "");
  }
  int r = 0;
  for (const auto& row : FSourceOptions->FSampleRows) {
    ++r;
    // The row count grows one sample at a time; r is both the grid row and the 1-based number
    // shown in column 0.
    FGrid->SetRowCount(r + 1);
    FGrid->SetColWidths(0, 20);
    FGrid->SetCells(0, r, std::to_string(r));
    // A short row fills only its own values, and values past n are dropped.
    for (int c = 0; c < n && c < static_cast<int>(row.size()); ++c) {
      FGrid->SetCells(c + 1, r, row[size_t(c)]);
      FitColumn(c + 1, row[size_t(c)]);
    }
  }
}

void TGridPreviewController::FillHeaders() {
  if (!FGrid || !FSourceOptions || !FDestOptions) return;
  const int n = FSourceOptions->OriginColumnCount();
  const int items = FDestOptions->GetItemCount();
  auto header = [&](int c) {
    const int item = FSourceOptions->IndexOfSelectedColumn(c);
    // When the item index is outside the destination's range, the header is left as it is.
    if (item < 0 || item >= items) return;
    FGrid->SetCells(c + 1, 0, FDestOptions->GetItemName(item));
    FitColumn(c + 1, FDestOptions->GetItemName(item));
  };
  // When the counts are equal, every source column gets the name of its mapped item. Otherwise the
  // headers are blanked first and only selected columns get a name. When either count is 0, the
  // headers are not touched.
  if (items == n) {
    for (int c = 0; c < n; ++c) header(c);
  } else if (items > 0 && n > 0) {
    for (int c = 0; c < n; ++c) {
      FGrid->SetCells(c + 1, 0, "");
      if (FSourceOptions->IsColumnSelected(c)) header(c);
    }
  }
}

void TGridPreviewController::HideUnselectedColumns() {
  if (!FGrid || !FSourceOptions) return;
  for (int c = 0; c < FSourceOptions->OriginColumnCount(); ++c)
    if (c + 1 < FGrid->ColCount() && !FSourceOptions->IsColumnSelected(c)) FGrid->SetColWidths(c + 1, 0);
}

void TGridPreviewController::SelectColumn(int index) {
  if (!FGrid || index >= FGrid->ColCount()) return;
  FGrid->SelectColumn(index);
  int total = 0;
  for (int c = 0; c < FGrid->ColCount(); ++c) total += FGrid->ColWidths(c);
  // Scrolls only when the columns overflow the viewport. The scroll bar is set to the summed
  // widths of the non-fixed columns before index.
  if (FGrid->viewport()->width() < total) {
    int left = 0;
    for (int c = FGrid->FixedCols(); c < index; ++c) left += FGrid->ColWidths(c);
    FGrid->horizontalScrollBar()->setValue(left);
  }
}
