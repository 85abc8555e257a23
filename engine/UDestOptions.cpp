#include "engine/UDestOptions.h"

TDestOptions::TDestOptions() : FDateFormatMatcher(std::make_unique<TDateFormatMatcher>()) {
  // Names are compared exactly in the name=value lists.
  FItemFormats.SetCaseSensitive(true);
  FItemValues.SetCaseSensitive(true);
  FNumericItems.SetCaseSensitive(true);
}

TDestOptions::~TDestOptions() = default;

bool TDestOptions::SameAs(TDataConvertModel* other) {
  auto& o = SameAsCast<TDestOptions>(other);
  return FItemNames.Text() == o.FItemNames.Text() && FItemFormats.Text() == o.FItemFormats.Text() &&
         FItemValues.Text() == o.FItemValues.Text();
}

void TDestOptions::ClearItems() {
  FItemNames.Clear();
  FItemFormats.Clear();
  FItemValues.Clear();
  FNumericItems.Clear();
}

void TDestOptions::Append(const TDestItemInfo& info, bool checkFormat) {
  FItemNames.Add(info.Name);
  if (!info.Name.empty() && !info.Format.empty() &&
      (!checkFormat || (FDateFormatMatcher && FDateFormatMatcher->AcceptsColumn(info.Name))))
    FItemFormats.SetValue(info.Name, info.Format);
  if (!info.Value.empty()) FItemValues.SetValue(info.Name, info.Value);
  if (info.IsNumeric) FNumericItems.Add(info.Name);
}

void TDestOptions::AddItem(const TDestItemInfo& info) { Append(info, true); }

void TDestOptions::AddLoadedItem(const TDestItemInfo& info) { Append(info, false); }

void TDestOptions::PrepareConvert() {
  Refresh();
  PrepareDataWriter();
}
