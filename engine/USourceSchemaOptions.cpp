#include "engine/USourceSchemaOptions.h"

#include "database/UDBObjectFactory.h"
#include "engine/UConvertSessionObjectFactory.h"
#include "foundation/UApp.h"
#include "foundation/UMyIniFile.h"
#include "platform/rtl/IniFiles.h"

TSourceSchemaOptions::TSourceSchemaOptions() : FDBObjectFactory(SourceDBObjectFactory) {
  if (!FDBObjectFactory) return;
  TDBDictionary* dictionary = FDBObjectFactory->GetDBDictionary();
  FSchema = dictionary->GetCurrentSchema();
  if (FSchema.empty() && FDBObjectFactory->GetConnection()->Connected()) FSchema = dictionary->GetDefaultSchema();
  RefreshTableList();
}

void TSourceSchemaOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TIniFile ini(fileName);
  ini.WriteString(section, "SourceSchema", FSchema);
  ini.WriteBool(section, "ShowViews", FShowViews);
}

std::string TSourceSchemaOptions::ReadSchema(TIniFile& ini, const std::string& section) {
  const std::string schema = ini.ReadString(section, "SourceSchema", "");
  return schema.empty() ? ini.ReadString(section, "Schema", "") : schema;
}

void TSourceSchemaOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(ExpandFileName(fileName));
  FSchema = ReadSchema(ini, section);
  FShowViews = ini.ReadBool(section, "ShowViews", false);
  RefreshTableList();
}

bool TSourceSchemaOptions::SameAs(TDataConvertModel* other) {
  auto& o = SameAsCast<TSourceSchemaOptions>(other);
  return FSchema == o.FSchema && FShowViews == o.FShowViews;
}

void TSourceSchemaOptions::RefreshTableList() {
  FItems.Clear();
  // Without a connected source there is nothing to list (a session file can
  // be read and compared before any logon).
  if (!FDBObjectFactory || !FDBObjectFactory->GetConnection()->Connected()) return;
  // The list is what the windows offer to pick from; an unattended run reads
  // its tables from the session.
  if (TApp::IsUnattended()) return;
  TDBDictionary* dictionary = FDBObjectFactory->GetDBDictionary();
  FItems.AddStrings(*dictionary->GetTableNames(FSchema));
  if (FShowViews) FItems.AddStrings(*dictionary->GetViewNames(FSchema));
}
