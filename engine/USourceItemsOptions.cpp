#include "engine/USourceItemsOptions.h"

#include "foundation/UMyIniFile.h"
#include "foundation/UStringUtil.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/StrUtils.h"

// The INI writer keeps a value that starts and ends with a quote (one quoted
// name) as it is, by another pair of quotes that the reader takes off.
std::string ItemsToIniText(const TStringList& items) { return items.CommaText(); }

void IniTextToItems(const std::string& text, TStringList& items) { items.SetCommaText(text); }

void TSourceItemsOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TIniFile(fileName).WriteString(section, "SelectedItems", ItemsToIniText(FItems));
}

void TSourceItemsOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(ExpandFileName(fileName));
  IniTextToItems(ini.ReadString(section, "SelectedItems", ""), FItems);
  if (FItems.IsEmpty()) IniTextToItems(ini.ReadString(section, "Tables", ""), FItems);
  if (FItems.IsEmpty()) IniTextToItems(ini.ReadString(section, "Collections", ""), FItems);
  if (!FItems.IsEmpty()) return;
  const std::string maps = ini.ReadString(section, "TableMaps", "");
  // A session that names no item is refused by the key that names them.
  if (Trim(maps).empty())
    throw EConvertError(
        "The key \"SelectedItems\" is empty or missing, and so are \"Tables\", \"Collections\" and "
        "\"TableMaps\": the session names no table.");
  ReadTableMaps(maps);
}

bool TSourceItemsOptions::SameAs(TDataConvertModel* other) {
  return FItems.ToVector() == SameAsCast<TSourceItemsOptions>(other).FItems.ToVector();
}

void TSourceItemsOptions::ReadTableMaps(const std::string& text) {
  FItems.Clear();
  TStringList entries;
  SplitToList(text, "|", entries);
  for (const auto& entry : entries) {
    TStringList pieces;
    SplitToList(Trim(entry), "#", pieces);
    if (pieces.Count() < 2)
      throw EConvertError("The key \"TableMaps\" holds the entry \"" + Trim(entry) +
                          "\", which is no flag#name entry.");
    bool flag = false;
    if (!TryStrToBool(pieces[0], flag))
      throw EConvertError("'" + pieces[0] + "' is not a valid boolean value (the key \"TableMaps\", the entry \"" +
                          Trim(entry) + "\").");
    const std::string& name = pieces[1];
    if (flag) FItems.Add(name);
  }
}
