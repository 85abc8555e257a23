/*
 * Reads and sets the rows of a tables-to-files map by source name. The names are listed from the
 * shared row vector. Setting them replaces every row with a selected row that has no destination
 * name yet.
 */
#include "engine/UItemMapSourceColumnOptions.h"

#include "engine/USourceItemsOptions.h"
#include "foundation/UMyIniFile.h"
#include "foundation/URttiUtil.h"

KX_REGISTER_CLASS(UTableItemMapSourceColumnOptions, TTableItemMapSourceColumnOptions);

TStringList TItemMapSourceColumnOptions::GetSourceItemNames() const {
  TStringList result;
  for (const auto& item : *FItems) result.Add(item->SourceName);
  return result;
}

void TItemMapSourceColumnOptions::SetSourceItems(const TStringList& names) {
  // Clears first, so selections and destination names set earlier are lost.
  FItems->clear();
  for (const auto& name : names) FItems->push_back(std::make_unique<TItemMapItem>(true, name, ""));
}

void TTableItemMapSourceColumnOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(ExpandFileName(fileName));
  TStringList names;
  IniTextToItems(ini.ReadString(section, "SelectedItems", ""), names);
  // A fallback key is read only when the keys before it gave no name, so a key that is present and
  // not empty wins.
  if (names.IsEmpty()) IniTextToItems(ini.ReadString(section, "SelectedTables", ""), names);
  if (names.IsEmpty()) IniTextToItems(ini.ReadString(section, "Tables", ""), names);
  SetSourceItems(names);
}
