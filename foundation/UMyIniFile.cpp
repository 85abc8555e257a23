#include "foundation/UMyIniFile.h"

std::string TMyIniFile::ReadString(const std::string& section, const std::string& ident,
                                   const std::string& defaultValue) {
  // The engine has no length limit: the value comes back whole.
  return TIniFile::ReadString(section, ident, defaultValue);
}
