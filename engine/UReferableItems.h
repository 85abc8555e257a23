#pragma once
#include <string>

// What a destination set is given for one item of a tables-to-files run.
struct TReferableItems {
  // The name the item's output is named after.
  std::string ItemName;
  // The source's default destination name, from which the per-format options
  // derive their default names.
  std::string DefaultDestName;
};
