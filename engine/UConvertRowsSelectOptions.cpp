/*
 * Chooses between converting every row and converting a window of them, set by a type, a count and
 * a skip. It saves and loads these three keys in one ini section and compares two sets.
 */
#include "engine/UConvertRowsSelectOptions.h"

#include <cstdint>

#include "foundation/UMyIniFile.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/StrUtils.h"

// "PART" or "part" selects the window; "Parts" or an empty type converts every row.
bool TConvertRowsSelectOptions::IsPart() const { return SameText(FLoadRowsType, "Part"); }

void TConvertRowsSelectOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TIniFile ini(fileName);
  ini.WriteString(section, "LoadRowsType", FLoadRowsType);
  ini.WriteInteger(section, "LoadRows", FLoadRows);
  ini.WriteInteger(section, "SkipRows", FSkipRows);
}

void TConvertRowsSelectOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TIniFile ini(ExpandFileName(fileName));
  // A missing type reads as empty, which IsPart takes as every row.
  FLoadRowsType = ini.ReadString(section, "LoadRowsType", "");
  // A value that is no count fails the load: it never turns silently into another window.
  FLoadRows = ReadIntegerInRange(ini, section, "LoadRows", 0, 0, INT32_MAX);
  // A file that holds only LoadRowsType=Part loads a window of 0 rows with none skipped.
  FSkipRows = ReadIntegerInRange(ini, section, "SkipRows", 0, 0, INT32_MAX);
}

bool TConvertRowsSelectOptions::SameAs(TDataConvertModel* other) {
  auto& o = SameAsCast<TConvertRowsSelectOptions>(other);
  // The type is compared with its letter case, so "Part" and "part" do not match even though
  // IsPart is true for both.
  return FLoadRowsType == o.FLoadRowsType && FLoadRows == o.FLoadRows && FSkipRows == o.FSkipRows;
}
