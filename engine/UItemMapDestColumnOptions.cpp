/*
 * Decides the destination columns of a tables-to-files map with file destinations. With the
 * source's column map on, one "Fields" list, which TFileDestOptions writes and parses, is saved,
 * compared and loaded for all tables. With the map off, InitDestItems rebuilds the destination
 * items from each table's own columns. Each rebuilt item keeps the format, value and numeric flag
 * of an item that had the same name. Both set pointers must be attached before any method here
 * runs, since each one dereferences them.
 */
#include "engine/UItemMapDestColumnOptions.h"

#include "engine/UFileDestOptions.h"
#include "foundation/UFileUtil.h"
#include "foundation/UMyIniFile.h"
#include "foundation/URttiUtil.h"
#include "platform/rtl/IniFiles.h"

KX_REGISTER_CLASS(UFileItemMapDestColumnOptions, TFileItemMapDestColumnOptions);

bool TFileItemMapDestColumnOptions::MapsColumns() const { return FSourceSetOptions->FSourceOptions->FMapColumns; }

std::string TFileItemMapDestColumnOptions::MappedFields() const {
  if (!MapsColumns()) return {};
  return CheckedCast<TFileDestOptions>(FDestSetOptions->FDestOptions.get())->FieldsText();
}

void TFileItemMapDestColumnOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  // The key is written even when it is empty, so saving without the map overwrites a list stored
  // earlier.
  TIniFile(fileName).WriteString(section, "Fields", MappedFields());
}

bool TFileItemMapDestColumnOptions::SameAs(TDataConvertModel* other) {
  auto& o = SameAsCast<TFileItemMapDestColumnOptions>(other);
  return MapsColumns() == o.MapsColumns() && MappedFields() == o.MappedFields();
}

void TFileItemMapDestColumnOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  if (!MapsColumns()) return;
  const std::string fields = TMyIniFile(ExpandFileName(fileName)).ReadString(section, "Fields", "");
  // An empty or missing key returns before ClearItems, so the current destination columns stay as
  // they are.
  if (fields.empty()) return;
  const std::vector<TDestItemInfo> items = TFileDestOptions::ParseFields(fields);
  TDestOptions* dest = FDestSetOptions->FDestOptions.get();
  dest->ClearItems();
  for (const TDestItemInfo& item : items) dest->AddLoadedItem(item);
}

void TFileItemMapDestColumnOptions::InitDestItems(const std::string& sourceName) {
  (void)sourceName;
  TSourceOptions* source = FSourceSetOptions->FSourceOptions.get();
  if (source->FMapColumns) return;
  // The source's own columns, each keeping what an item of its name had.
  TDestOptions* dest = FDestSetOptions->FDestOptions.get();
  std::vector<TDestItemInfo> items;
  for (const std::string& name : source->FOriginColumnNames) {
    int had = -1;
    // The first item with the name wins: for items [a, b, a], "a" gets had = 0.
    for (int i = 0; i < dest->GetItemCount() && had < 0; ++i)
      if (dest->GetItemName(i) == name) had = i;
    items.push_back(
        had < 0 ? TDestItemInfo{name, "", "", false}
                : TDestItemInfo{name, dest->GetItemFormat(had), dest->GetItemValue(had), dest->IsNumericItem(had)});
  }
  // The old items are read into the new list before clearing, because the kept formats and values
  // come from them.
  dest->ClearItems();
  for (const TDestItemInfo& item : items) dest->AddLoadedItem(item);
}

std::string TFileItemMapDestColumnOptions::GetDefaultDestName(int index) {
  auto* set = CheckedCast<TNItemSourceSetOptions>(FSourceSetOptions);
  return set->GetDestItemName((*FItems)[static_cast<size_t>(index)]->SourceName);
}
