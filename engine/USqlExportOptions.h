#pragma once
// Settings of the SQL-script format: target database type, schema, table,
// write mode and update key.
#include <string>

#include "engine/UFileExportOptions.h"

class TSqlWriter;

class TSqlExportOptions : public TFileExportOptions {
public:
  TSqlExportOptions();

  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool SameAs(TDataConvertModel* other) override;
  void Assign(TFileExportOptions* other) override;
  void CreateDataWriter() override;
  void ApplyToWriter() override;
  void SetItemName(const std::string& itemName) override;
  std::string GetDefaultExt() override;

  void SetDestDBType(const std::string& dbType);
  // The write mode of a "DestMode" value: Insert, Update, Upsert or Replace
  // in any letter case, Replace when empty; any other value raises, naming
  // the key and the values it takes.
  static std::string WriteModeOf(const std::string& destMode);
  TSqlWriter* GetSqlWriter() const;

  std::string FDestDBType;
  std::string FDestSchema;
  std::string FDestTable;
  std::string FDestMode;
  std::string FDestUpdateKey;
};
