#pragma once
// The source column of a tables-to-files map: the rows' source names.
#include <memory>
#include <string>
#include <vector>

#include "engine/UItemMapItem.h"
#include "engine/USourceSetOptions.h"

using TItemMapItems = std::vector<std::unique_ptr<TItemMapItem>>;

class TItemMapSourceColumnOptions : public TDataConvertModel {
public:
  void SaveToFile(const std::string&, const std::string&) override {}
  void LoadFromFile(const std::string&, const std::string&) override {}
  bool SameAs(TDataConvertModel*) override { return true; }
  // The source name of every row, selected or not.
  TStringList GetSourceItemNames() const;
  // One selected row per name, without a destination name.
  void SetSourceItems(const TStringList& names);

  // The map's rows (not owned) and the session's source set.
  TItemMapItems* FItems = nullptr;
  TSourceSetOptions* FSourceSetOptions = nullptr;
};

// The tables chosen for a tables-to-files run.
class TTableItemMapSourceColumnOptions : public TItemMapSourceColumnOptions {
public:
  // "SelectedItems", else the old "SelectedTables", else "Tables".
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
};
