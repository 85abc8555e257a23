/*
 * Holds the XML format's three settings, keeps them in a section of an ini file and hands them to
 * an XML writer. CreateDataWriter makes the writer and ApplyToWriter then copies the settings and
 * the table structure into it, so ApplyToWriter needs CreateDataWriter first: GetXmlWriter casts
 * FDataWriter without a check. SetItemName proposes a plural root name and a singular record name
 * from a table name.
 */
#include "engine/UXmlExportOptions.h"

#include "engine/UXmlWriter.h"
#include "foundation/UMyIniFile.h"
#include "platform/rtl/ClassRegistry.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysUtils.h"

TXmlExportOptions::TXmlExportOptions() = default;

void TXmlExportOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TIniFile ini(fileName);
  ini.WriteString(section, "RootName", FRootName);
  ini.WriteString(section, "RecordName", FRecordName);
  ini.WriteString(section, "FieldNodeType", FFieldNodeType);
  ini.UpdateFile();
}

// A key that is missing loads as empty text; the writer's BeforeWork then falls back to "DataSet"
// for the root, the table name or "Record" for the record, and "Child Element".
void TXmlExportOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(ExpandFileName(fileName));
  FRootName = ini.ReadString(section, "RootName", "");
  FRecordName = ini.ReadString(section, "RecordName", "");
  FFieldNodeType = ini.ReadString(section, "FieldNodeType", "");
}

// Only the three XML settings are compared.
bool TXmlExportOptions::SameAs(TDataConvertModel* other) {
  auto& o = SameAsCast<TXmlExportOptions>(other);
  return FRootName == o.FRootName && FRecordName == o.FRecordName && FFieldNodeType == o.FFieldNodeType;
}

void TXmlExportOptions::Assign(TFileExportOptions* other) {
  auto& o = SameAsCast<TXmlExportOptions>(other);
  FRootName = o.FRootName;
  FRecordName = o.FRecordName;
  FFieldNodeType = o.FFieldNodeType;
}

void TXmlExportOptions::CreateDataWriter() { FDataWriter = std::make_unique<TXmlWriter>(); }

TXmlWriter* TXmlExportOptions::GetXmlWriter() const { return static_cast<TXmlWriter*>(FDataWriter.get()); }

void TXmlExportOptions::ApplyToWriter() {
  TXmlWriter* w = GetXmlWriter();
  w->FRootName = FRootName;
  w->FRecordName = FRecordName;
  w->FFieldNodeType = FFieldNodeType;
  w->SetTableStruct(FTableStruct.get());
}

void TXmlExportOptions::SetItemName(const std::string& itemName) {
  const std::string& name = itemName;
  // A name ending in "ies" keeps it as the root and gets a lowercased singular: "Categories" gives
  // the record "category".
  if (EndsText("ies", name)) {
    FRootName = name;
    FRecordName = LowerCase(name.substr(0, name.size() - 3)) + "y";
  } else if (EndsText("s", name)) {
    FRootName = name;
    FRecordName = name.substr(0, name.size() - 1);
  } else {
    std::string lower = LowerCase(name);
    bool consonantY = lower.size() >= 2 && lower.back() == 'y' &&
                      std::string("aeiou").find(lower[lower.size() - 2]) == std::string::npos;
    // "Category" gives "Categories", "Day" gives "Days".
    FRootName = consonantY ? name.substr(0, name.size() - 1) + "ies" : name + "s";
    // The plural is tested on the lowercased name, and an all-capital name keeps its root all
    // capital: "CATEGORY" gives "CATEGORIES".
    if (name == UpperCase(name)) FRootName = UpperCase(FRootName);
    FRecordName = name;
  }
}

std::string TXmlExportOptions::GetDefaultExt() { return "xml"; }

KX_REGISTER_CLASS(UXmlExportOptions, TXmlExportOptions);
