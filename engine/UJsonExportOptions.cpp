/*
 * Keeps the JSON layout and array name, stores them in an ini section, and passes them with the
 * table structure to a TJsonWriter that it creates. ApplyToWriter reaches the writer through
 * GetJsonWriter's static_cast, so CreateDataWriter must have run first.
 */
#include "engine/UJsonExportOptions.h"

#include "engine/UJsonWriter.h"
#include "foundation/UMyIniFile.h"
#include "platform/rtl/ClassRegistry.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"

TJsonExportOptions::TJsonExportOptions() = default;

void TJsonExportOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TIniFile ini(fileName);
  ini.WriteString(section, "JsonFormat", FJsonFormat);
  ini.WriteString(section, "ArrayName", FArrayName);
  ini.UpdateFile();
}

void TJsonExportOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(ExpandFileName(fileName));
  // A missing key gives "Array With Name", the same as the field's initial value.
  FJsonFormat = ini.ReadString(section, "JsonFormat", "Array With Name");
  FArrayName = ini.ReadString(section, "ArrayName", "");
}

bool TJsonExportOptions::SameAs(TDataConvertModel* other) {
  // Only the layout is compared, so two options that differ only in array name compare equal.
  return FJsonFormat == SameAsCast<TJsonExportOptions>(other).FJsonFormat;
}

void TJsonExportOptions::Assign(TFileExportOptions* other) {
  auto& o = SameAsCast<TJsonExportOptions>(other);
  FJsonFormat = o.FJsonFormat;
  FArrayName = o.FArrayName;
}

void TJsonExportOptions::CreateDataWriter() { FDataWriter = std::make_unique<TJsonWriter>(); }

TJsonWriter* TJsonExportOptions::GetJsonWriter() const { return static_cast<TJsonWriter*>(FDataWriter.get()); }

void TJsonExportOptions::ApplyToWriter() {
  TJsonWriter* w = GetJsonWriter();
  w->SetJsonFormat(FJsonFormat);
  w->SetArrayName(FArrayName);
  w->SetTableStruct(FTableStruct.get());
}

// The item name replaces the array name, including one that was loaded from file.
void TJsonExportOptions::SetItemName(const std::string& itemName) { FArrayName = itemName; }

std::string TJsonExportOptions::GetDefaultExt() { return "json"; }

KX_REGISTER_CLASS(UJsonExportOptions, TJsonExportOptions);
