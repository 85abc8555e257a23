#pragma once
#include <string>

// One destination column as the field-map page hands it to the destination options.
struct TDestItemInfo {
  std::string Name;
  // Date format; empty for none.
  std::string Format;
  // NullIf text.
  std::string Value;
  bool IsNumeric = false;
};
