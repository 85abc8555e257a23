#pragma once
// Convert all rows, or a window of them.
#include <string>

#include "foundation/UDataConvertModel.h"

class TConvertRowsSelectOptions : public TDataConvertModel {
public:
  // "Part" (any letter case) selects the window; anything else converts every row.
  std::string FLoadRowsType;
  // Rows in the window.
  int FLoadRows = 0;
  // Rows skipped before the window.
  int FSkipRows = 0;

  // True when the type selects a window of rows.
  bool IsPart() const;

  // "LoadRowsType", "LoadRows", "SkipRows", whatever the type.
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool SameAs(TDataConvertModel* other) override;
};
