#pragma once
// The choice of database tables of a many-item source: a schema and the
// tables chosen in it.
#include <memory>
#include <string>

#include "engine/USourceItemsOptions.h"
#include "engine/USourceSchemaOptions.h"
#include "engine/USourceSetChoiceOptions.h"

class TSchemaChoiceOptions : public TSourceSetChoiceOptions {
public:
  TSchemaChoiceOptions();
  // The schema options' keys, then "SelectedItems".
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool SameAs(TDataConvertModel* other) override;
  // Item 0 (the list's index error when nothing is chosen).
  std::string GetFirstItem() override;
  int GetChoiceCount() override { return FItemsOptions->FItems.Count(); }
  // Sets the table source's schema and table to the choice's schema and item i.
  void ConfigSourceOptions(TSourceOptions* sourceOptions, int index) override;
  // Position of the name: the item spelt the same way, else (a server that
  // folds the letter case of table names) the first one that differs only in
  // letter case; -1 when absent. Tables "Mixed" and "mixed" are two items.
  int IndexOfItem(const std::string& name) override;
  TStringList* GetChoiceItems() override { return &FItemsOptions->FItems; }
  // The schema; when empty, the source connection's database.
  std::string GetChoiceDescription() override;
  // The statement that shows the rows of one chosen table: "select * from "
  // + the table qualified with the choice's schema (the connection's database
  // when none is chosen), every name quoted by the source dialect.
  std::string GetItemSelectAllSql(const std::string& item);

  std::unique_ptr<TSourceSchemaOptions> FSchemaOptions;
  std::unique_ptr<TSourceItemsOptions> FItemsOptions;
};
