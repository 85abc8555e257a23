/*
 * Persists the two export switches in one INI section, compares them with another model and copies
 * them. Saving writes through a plain TIniFile under the given name, while loading expands the
 * name first and reads through TMyIniFile.
 */
#include "foundation/ULobConvertOptions.h"

#include "foundation/UMyIniFile.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"

void TLobConvertOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TIniFile ini(fileName);
  ini.WriteBool(section, "ExportBlob", ExportBlob);
  ini.WriteBool(section, "ExportClob", ExportClob);
}

void TLobConvertOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(ExpandFileName(fileName));
  ExportBlob = ini.ReadBool(section, "ExportBlob", false);
  // A missing key loads as false, unlike the field's initial true.
  ExportClob = ini.ReadBool(section, "ExportClob", false);
}

bool TLobConvertOptions::SameAs(TDataConvertModel* other) {
  auto& o = SameAsCast<TLobConvertOptions>(other);
  return ExportBlob == o.ExportBlob && ExportClob == o.ExportClob;
}

void TLobConvertOptions::Assign(TLobConvertOptions* other) {
  ExportBlob = other->ExportBlob;
  ExportClob = other->ExportClob;
}
