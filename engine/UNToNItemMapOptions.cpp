/*
 * Registers the N-to-N item map with the session object factory and runs its items over the
 * selected rows of FItems. Item i names the i-th selected row, and GetOriginIndex maps it to the
 * row's position. Both column models are made from the factory, share FItems by pointer and follow
 * the set options passed in. ConfigItem configures the source first, then works out and stores the
 * destination name, configures the destination, and last fills the destination columns.
 */
#include "engine/UNToNItemMapOptions.h"

#include "engine/UConvertSessionObjectFactory.h"
#include "foundation/UConvertTypeOptions.h"
#include "foundation/ULog.h"
#include "platform/rtl/StrUtils.h"

namespace {
const bool kRegistered = [] {
  TConvertSessionObjectFactory::RegisterCreator(
      "TNToNItemMapOptions", [](const TCreatorArgs& a) { return new TNToNItemMapOptions(a.TypeOptions); });
  return true;
}();
}  // namespace

TNToNItemMapOptions::TNToNItemMapOptions(TConvertTypeOptions* typeOptions) {
  // Nothing is made without a factory, so the column models are never null afterwards.
  if (!CurrentSessionObjectFactory) throw Exception("No session object factory");
  FSourceColumnOptions.reset(CurrentSessionObjectFactory->NewItemMapSourceColumnOptions(typeOptions->SourceType));
  FDestColumnOptions.reset(CurrentSessionObjectFactory->NewItemMapDestColumnOptions());
  // FItems is declared before the column models and so is destroyed after them, which keeps this
  // pointer valid for their whole life.
  FSourceColumnOptions->FItems = &FItems;
  FDestColumnOptions->FItems = &FItems;
}

TNToNItemMapOptions::~TNToNItemMapOptions() = default;

void TNToNItemMapOptions::SetSourceSetOptions(TSourceSetOptions* set) {
  TItemMapOptions::SetSourceSetOptions(set);
  // The destination column model reads the source set as well, so it gets both sets.
  FSourceColumnOptions->FSourceSetOptions = set;
  FDestColumnOptions->FSourceSetOptions = set;
}

void TNToNItemMapOptions::SetDestSetOptions(TDestSetOptions* set) {
  TItemMapOptions::SetDestSetOptions(set);
  FDestColumnOptions->FDestSetOptions = set;
}

int TNToNItemMapOptions::GetItemCount() {
  int count = 0;
  for (const auto& item : FItems)
    if (item->Selected) ++count;
  return count;
}

int TNToNItemMapOptions::GetOriginIndex(int index) {
  int selected = -1;
  // Rows [not selected, selected, selected] with index 1: row 1 makes selected 0 and row 2 makes
  // it 1, so 2 is returned.
  for (size_t r = 0; r < FItems.size(); ++r)
    if (FItems[r]->Selected && ++selected == index) return static_cast<int>(r);
  throw Exception("TNToNItemMapOptions.GetOriginIndex(" + IntToStr(index) + ")");
}

std::string TNToNItemMapOptions::GetItemDestName(int index, bool logErrors) {
  const int r = GetOriginIndex(index);
  const std::string& sourceName = FItems[static_cast<size_t>(r)]->SourceName;
  // The default is looked up by row position, not by selected index.
  std::string destName = FDestColumnOptions->GetDefaultDestName(r);
  auto* sourceSet = CheckedCast<TNItemSourceSetOptions>(FSourceSetOptions);
  // The placeholder, matched without regard to case, is replaced by the name the source set
  // derives from the source name.
  if (SameText(destName, "To Be Created")) destName = sourceSet->GetDestItemName(sourceName);
  try {
    destName = FDestColumnOptions->TransformDestName(destName);
  } catch (const Exception& e) {
    // On failure destName keeps the name from before the transform.
    if (logErrors) TLog::Global()->Error(e.Message());
  }
  return destName;
}

void TNToNItemMapOptions::ConfigItem(int index) {
  const int r = GetOriginIndex(index);
  TItemMapItem* row = FItems[static_cast<size_t>(r)].get();
  const std::string sourceName = row->SourceName;
  auto* sourceSet = CheckedCast<TNItemSourceSetOptions>(FSourceSetOptions);
  // The source set is addressed by its own position of the row's name, not by the row position.
  sourceSet->ConfigItemSource(sourceSet->IndexOfItem(sourceName));
  const std::string destName = GetItemDestName(index, true);
  SetItemDestName(row, destName);
  FDestSetOptions->ConfigItemDest({destName, sourceSet->FSourceOptions->FDefaultDestName});
  // Runs after ConfigItemDest, once the destination for this source name is configured.
  FDestColumnOptions->InitDestItems(sourceName);
}

void TNToNItemMapOptions::ConfigItemSource(int index) {
  auto* sourceSet = CheckedCast<TNItemSourceSetOptions>(FSourceSetOptions);
  sourceSet->ConfigItemSource(sourceSet->IndexOfItem(FItems[static_cast<size_t>(GetOriginIndex(index))]->SourceName));
}

void TNToNItemMapOptions::AfterConvertItem(int) { FDestColumnOptions->AfterDestItemsChanged(); }

void TNToNItemMapOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  FSourceColumnOptions->SaveToFile(fileName, section);
  FDestColumnOptions->SaveToFile(fileName, section);
}

void TNToNItemMapOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  FSourceColumnOptions->LoadFromFile(fileName, section);
  FDestColumnOptions->LoadFromFile(fileName, section);
}

// Only the rows and the destination columns count; the source column model is not compared.
bool TNToNItemMapOptions::SameAs(TDataConvertModel* other) {
  auto& o = SameAsCast<TNToNItemMapOptions>(other);
  if (FItems.size() != o.FItems.size()) return false;
  for (size_t i = 0; i < FItems.size(); ++i)
    if (!(*FItems[i] == *o.FItems[i])) return false;
  return FDestColumnOptions->SameAs(o.FDestColumnOptions.get());
}
