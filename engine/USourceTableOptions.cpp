/*
 * Keeps the table a database source reads, under the session key "SourceTable" of the given
 * section, and compares two sessions by that table name alone.
 */
#include "engine/USourceTableOptions.h"

#include "foundation/UMyIniFile.h"
#include "platform/rtl/IniFiles.h"

void TSourceTableOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TIniFile(fileName).WriteString(section, "SourceTable", FTable);
}

void TSourceTableOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(ExpandFileName(fileName));
  FTable = ini.ReadString(section, "SourceTable", "");
  // A session whose "SourceTable" is missing or empty falls back to the older "Table" key.
  if (FTable.empty()) FTable = ini.ReadString(section, "Table", "");
}

bool TSourceTableOptions::SameAs(TDataConvertModel* other) {
  return FTable == SameAsCast<TSourceTableOptions>(other).FTable;
}
