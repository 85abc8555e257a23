/*
 * Maps format requests for single columns onto the sheet's list of column ranges, which FindRange
 * searches in first-column order. GetItems positions the one shared TXLSColumn on a column and
 * loads its range and XF. Setting that column's XF calls back into SetColumnXF, which rebuilds the
 * range list with the column split into a range of its own. ReleaseXF and UseXF calls on the style
 * sheet's XF editor are paired with each range that drops or takes an XF.
 */
#include "excel/XLSColumn.h"

#include <algorithm>
#include <vector>

void TXLSColumn::Apply() { FOwner->SetColumnXF(this); }

TXLSColumns::TXLSColumns(TWbColumns* AColumns, TWbDataStyleSheet* AStyleSheet)
    : FColumns(AColumns), FStyleSheet(AStyleSheet), FColumn(std::make_unique<TXLSColumn>(this, AStyleSheet)) {}

TXLSColumns::~TXLSColumns() = default;

int TXLSColumns::FindRange(int ACol) const {
  int lo = 0, hi = FColumns->Count() - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    const TWbColumn* c = FColumns->GetItems(mid);
    if (ACol < c->FirstCol)
      hi = mid - 1;
    else if (ACol > c->LastCol)
      lo = mid + 1;
    else
      return mid;
  }
  return -1;
}

TXLSColumn* TXLSColumns::GetItems(int ACol) {
  // Every call returns the same object, so a column pointer from an earlier GetItems is moved by
  // this one.
  FColumn->FIndex = ACol;
  int at = FindRange(ACol);
  FColumn->FRange = at >= 0 ? FColumns->GetItems(at) : nullptr;
  FColumn->FXF = FColumn->FRange ? FColumn->FRange->XF : nullptr;
  // A default XF is reported as null, which XFIndex turns into 0.
  if (FColumn->FXF && FColumn->FXF->IsDefault()) FColumn->FXF = nullptr;
  return FColumn.get();
}

void TXLSColumns::SetColumnXF(TXLSColumn* AColumn) {
  TWbXF* newXF = AColumn->XF();
  const int col = AColumn->Index();
  int at = FindRange(col);
  TWbColumn* range = at >= 0 ? FColumns->GetItems(at) : nullptr;
  TWbXF* oldXF = range ? range->XF : nullptr;
  auto isDefault = [](TWbXF* xf) { return !xf || xf->IsDefault(); };
  // Nothing is rebuilt when the column's range already has this XF, or when no range holds the
  // column and the new XF is null or default.
  if (range ? oldXF == newXF : isDefault(newXF)) return;
  TWbXFEditor* editor = FStyleSheet ? &FStyleSheet->XFEditor() : nullptr;

  // The ranges are rebuilt in column order with the column split out.
  std::vector<TWbColumn> ranges;
  ranges.reserve(size_t(FColumns->Count()) + 2);
  for (int i = 0; i < FColumns->Count(); ++i) ranges.push_back(*FColumns->GetItems(i));
  TWbColumn own;
  if (range) {
    own = *range;
    // The old range's use of its XF is released once, then taken again for each remaining piece: a
    // range 3..7 split at 5 gives 3..4 and 6..7, two uses of the old XF.
    if (editor && oldXF) editor->ReleaseXF(oldXF);
    ranges.erase(ranges.begin() + at);
    if (range->FirstCol < col) {
      TWbColumn before = *range;
      before.LastCol = col - 1;
      if (editor && oldXF) editor->UseXF(oldXF);
      ranges.push_back(before);
    }
    if (range->LastCol > col) {
      TWbColumn after = *range;
      after.FirstCol = col + 1;
      if (editor && oldXF) editor->UseXF(oldXF);
      ranges.push_back(after);
    }
  } else {
    // A column that had no range gets this width for its own range.
    own.Width = 9.140625;
  }
  own.FirstCol = own.LastCol = col;
  own.XF = newXF;
  if (editor && newXF) editor->UseXF(newXF);
  ranges.push_back(own);
  // Sorting restores the first-column order that FindRange's binary search needs.
  std::sort(ranges.begin(), ranges.end(),
            [](const TWbColumn& a, const TWbColumn& b) { return a.FirstCol < b.FirstCol; });
  FColumns->Clear();
  for (const TWbColumn& r : ranges) *FColumns->Add(nullptr) = r;
  // The list was cleared and refilled, so the column's range pointer is looked up again in the new
  // list.
  AColumn->FRange = FColumns->GetItems(FindRange(col));
  if (OnChange) OnChange(col, col);
}
