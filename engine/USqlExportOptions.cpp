#include "engine/USqlExportOptions.h"

#include "database/UTableStruct.h"
#include "engine/USqlWriter.h"
#include "foundation/UMyIniFile.h"
#include "platform/rtl/ClassRegistry.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysUtils.h"

TSqlExportOptions::TSqlExportOptions() = default;

void TSqlExportOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TIniFile ini(fileName);
  ini.WriteString(section, "DestDBType", FDestDBType);
  ini.WriteString(section, "DestSchema", FDestSchema);
  ini.WriteString(section, "DestTable", FDestTable);
  ini.WriteString(section, "DestMode", FDestMode);
  ini.WriteString(section, "DestUpdateKey", FDestUpdateKey);
  ini.UpdateFile();
}

void TSqlExportOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(ExpandFileName(fileName));
  FDestDBType = ini.ReadString(section, "DestDBType", "");
  FDestSchema = ini.ReadString(section, "DestSchema", "");
  FDestTable = ini.ReadString(section, "DestTable", "");
  FDestMode = ini.ReadString(section, "DestMode", "");
  FDestUpdateKey = ini.ReadString(section, "DestUpdateKey", "");
}

bool TSqlExportOptions::SameAs(TDataConvertModel* other) {
  auto& o = SameAsCast<TSqlExportOptions>(other);
  return FDestDBType == o.FDestDBType && FDestSchema == o.FDestSchema && FDestTable == o.FDestTable &&
         FDestMode == o.FDestMode && FDestUpdateKey == o.FDestUpdateKey;
}

void TSqlExportOptions::Assign(TFileExportOptions* other) {
  auto& o = SameAsCast<TSqlExportOptions>(other);
  SetDestDBType(o.FDestDBType);
  FDestSchema = o.FDestSchema;
  FDestTable = o.FDestTable;
  FDestMode = o.FDestMode;
  FDestUpdateKey = o.FDestUpdateKey;
}

void TSqlExportOptions::CreateDataWriter() { FDataWriter = std::make_unique<TSqlWriter>(); }

TSqlWriter* TSqlExportOptions::GetSqlWriter() const { return static_cast<TSqlWriter*>(FDataWriter.get()); }

void TSqlExportOptions::SetDestDBType(const std::string& dbType) {
  FDestDBType = dbType;
  FTableStruct->SetDBType(dbType);
}

void TSqlExportOptions::ApplyToWriter() {
  TTableStruct* ts = FTableStruct.get();
  ts->SetDBType(FDestDBType);
  ts->Schema = FDestSchema;
  ts->TableName = FDestTable;
  std::string mode = LowerCase(FDestMode);
  ts->WriteMode = mode == "update" ? "Update" : mode == "insert" ? "Insert" : mode == "upsert" ? "Upsert" : "Replace";
  ts->UpdateKey = FDestUpdateKey;
  GetSqlWriter()->SetSqlTableStruct(ts);
}

void TSqlExportOptions::SetItemName(const std::string& itemName) { FDestTable = itemName; }

std::string TSqlExportOptions::GetDefaultExt() { return "sql"; }

KX_REGISTER_CLASS(USqlExportOptions, TSqlExportOptions);
