/*
 * Keeps destination columns as a name list plus three vectors indexed by the same position. Append
 * grows all of them together, so a column's format, NullIf text and numeric flag stay aligned with
 * its name. SameAs compares the names in order, then each position's format and NullIf text.
 */
#include "engine/UDestOptions.h"

// The base matcher accepts no column, so AddItem keeps no date format unless the matcher is
// replaced.
TDestOptions::TDestOptions() : FDateFormatMatcher(std::make_unique<TDateFormatMatcher>()) {}

TDestOptions::~TDestOptions() = default;

bool TDestOptions::SameAs(TDataConvertModel* other) {
  auto& o = SameAsCast<TDestOptions>(other);
  // Equal name lists mean equal counts, so the loop's indices are valid for both objects.
  if (FItemNames.ToVector() != o.FItemNames.ToVector()) return false;
  for (int i = 0; i < GetItemCount(); ++i)
    if (GetItemFormat(i) != o.GetItemFormat(i) || GetItemValue(i) != o.GetItemValue(i)) return false;
  return true;
}

void TDestOptions::ClearItems() {
  FItemNames.Clear();
  FItemFormats.clear();
  FItemValues.clear();
  FNumericItems.clear();
}

void TDestOptions::Append(const TDestItemInfo& info, bool checkFormat) {
  // The settings stand at the item's position, so that a name holding "="
  // or another item's name keeps its own.
  const size_t at = static_cast<size_t>(FItemNames.Count());
  FItemNames.Add(info.Name);
  FItemFormats.resize(at + 1);
  FItemValues.resize(at + 1);
  FNumericItems.resize(at + 1);
  // An empty name or format leaves the format empty; AddLoadedItem skips the matcher check and
  // keeps any non-empty format.
  if (!info.Name.empty() && !info.Format.empty() &&
      (!checkFormat || (FDateFormatMatcher && FDateFormatMatcher->AcceptsColumn(info.Name))))
    FItemFormats[at] = info.Format;
  FItemValues[at] = info.Value;
  FNumericItems[at] = info.IsNumeric;
}

void TDestOptions::AddItem(const TDestItemInfo& info) { Append(info, true); }

void TDestOptions::AddLoadedItem(const TDestItemInfo& info) { Append(info, false); }

void TDestOptions::PrepareConvert() {
  Refresh();
  PrepareDataWriter();
}
