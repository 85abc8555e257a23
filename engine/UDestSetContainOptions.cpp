/*
 * Replaces each slash and backslash in an item name with an underscore.
 */
#include "engine/UDestSetContainOptions.h"

std::string TDestSetContainOptions::MakeItemFileName(const std::string& itemName) {
  std::string result = itemName;
  for (char& c : result)
    if (c == '\\' || c == '/') c = '_';
  return result;
}
