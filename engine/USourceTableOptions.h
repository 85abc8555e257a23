#pragma once
// The table of a database source.
#include <string>

#include "foundation/UDataConvertModel.h"

class TSourceTableOptions : public TDataConvertModel {
public:
  // "SourceTable".
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  // "SourceTable", old key "Table".
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool SameAs(TDataConvertModel* other) override;

  std::string FTable;
  // Copies of the schema options' values for the table page; not saved.
  std::string FSchema;
  bool FShowViews = false;
};
