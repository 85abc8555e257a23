#pragma once
// The data dictionary of MySQL and MariaDB, answered from INFORMATION_SCHEMA.
#include "database/UDBDictionary.h"

class TMysqlDBDictionary : public TUniDBDictionary {
public:
  std::unique_ptr<TStringList> GetSchemaNames() override;
  // The connection's database.
  std::string GetDefaultSchema() override;
  // Base tables only (no views).
  std::unique_ptr<TStringList> GetTableNames(const std::string& schema) override;
  std::unique_ptr<TStringList> GetDBFieldTypes(const std::string& schema, const std::string& table) override;
  std::unique_ptr<TTableInfo> GetTableInfo(const std::string& schema, const std::string& table) override;
};

// A COLUMN_DEFAULT as the catalogue gives it, made plain: MariaDB quotes text
// defaults ('abc') and writes NULL for "no default"; both read as MySQL's
// (abc, and the empty text). Expressions such as current_timestamp() stay.
std::string NormalizeColumnDefault(const TField& columnDefault);
