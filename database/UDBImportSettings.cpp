/*
 * Fills the default column type once, while the program's static objects start.
 */
#include "database/UDBImportSettings.h"

#include "database/UDBReadSettings.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"

std::string TDBImportSettings::DefaultFieldType;

void TDBImportSettings::Load() {
  DefaultFieldType.clear();
  const std::string file = TDBReadSettings::ConfigFileName();
  if (!FileExists(file)) return;
  TIniFile ini(file);
  DefaultFieldType = ini.ReadString("DBImport", "DefaultFieldType", "");
}

namespace {
// Runs Load during static start-up; any exception leaves the type empty instead of stopping the
// program.
const bool kLoaded = [] {
  try {
    TDBImportSettings::Load();
  } catch (const std::exception&) {
    TDBImportSettings::DefaultFieldType.clear();
  }
  return true;
}();
}  // namespace
