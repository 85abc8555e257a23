/*
 * Keeps a conversion's error limit and log file as two keys of one ini section, reads them back
 * with defaults, and tells whether two such option sets match.
 */
#include "engine/UConvertMiscOptions.h"

#include <cstdint>

#include "foundation/UMyIniFile.h"
#include "platform/rtl/IniFiles.h"

void TConvertMiscOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TIniFile ini(fileName);
  ini.WriteInteger(section, "ErrorsToAllow", FErrorsToAllow);
  ini.WriteString(section, "LogFile", FLogFile);
}

void TConvertMiscOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(ExpandFileName(fileName));
  // 0 or less: no limit.
  FErrorsToAllow = ReadIntegerInRange(ini, section, "ErrorsToAllow", 50, INT32_MIN, INT32_MAX);
  // A missing key gives an empty name, so a session file without it writes no log.
  FLogFile = ini.ReadString(section, "LogFile", "");
}

// Two sets match only when both values are equal; the log file names are compared byte for byte,
// so names that differ only in letter case do not match.
bool TConvertMiscOptions::SameAs(TDataConvertModel* other) {
  auto& o = SameAsCast<TConvertMiscOptions>(other);
  return FLogFile == o.FLogFile && FErrorsToAllow == o.FErrorsToAllow;
}
