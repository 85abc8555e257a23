/*
 * Reads a column's entry in a TTableInfo flag list as a Boolean.
 */
#include "database/UTableInfo.h"

bool TTableInfo::FlagOf(const TStringList& flags, const std::string& column) {
  bool value = false;
  return TryStrToBool(flags.Values(column), value) && value;
}
