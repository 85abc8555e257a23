#pragma once
// The chosen items (tables) of a many-item source, in order.
#include <string>

#include "foundation/UDataConvertModel.h"
#include "platform/rtl/Classes.h"

class TSourceItemsOptions : public TDataConvertModel {
public:
  // "SelectedItems" as comma-delimited text.
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  // "SelectedItems", else the old "Tables", else "Collections", else "TableMaps".
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  // The same names in the same order.
  bool SameAs(TDataConvertModel* other) override;
  void SetSelectedItems(const TStringList& items) { FItems = items; }
  // "<flag>#<name>|..." entries: the names flagged true. An entry without "#"
  // or with a flag that is no Boolean text fails.
  void ReadTableMaps(const std::string& text);

  TStringList FItems;
};

// Comma-delimited text of a list of names, as an INI value that reads back
// whole; and the list read from such a value.
std::string ItemsToIniText(const TStringList& items);
void IniTextToItems(const std::string& text, TStringList& items);
