/*
 * Holds the reader's rows per round trip and loads it once when the program starts. Any exception
 * during that load leaves the value at 50.
 */
#include "database/UDBReadSettings.h"

#include <memory>

#include "foundation/UFileUtil.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"

int TDBReadSettings::ReadBuffer = 50;

std::string TDBReadSettings::ConfigFileName() { return GetAppDataFolder() + "/Kestrix/config.ini"; }

void TDBReadSettings::Load() {
  ReadBuffer = 50;
  const std::string file = ConfigFileName();
  if (!FileExists(file)) return;
  TIniFile ini(file);
  ReadBuffer = ini.ReadInteger("DBRead", "ReadBuffer", 50);
  // An explicit 50 is treated like a missing entry, so [Unload] is read in that case too.
  if (ReadBuffer == 50) ReadBuffer = ini.ReadInteger("Unload", "ReadBuffer", 50);
}

namespace {
const bool kLoaded = [] {
  try {
    TDBReadSettings::Load();
  } catch (const std::exception&) {
    TDBReadSettings::ReadBuffer = 50;
  }
  return true;
}();
}  // namespace
