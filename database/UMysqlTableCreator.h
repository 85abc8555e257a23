#pragma once
// MySQL's column types, name limits, clauses and lower-case names.
#include "database/UTableCreator.h"

class TMysqlTableCreator : public TTableCreator {
public:
  TMysqlTableCreator();

  // The table's character set and its general collation: utf8mb4 (every
  // character, emoji included), or utf8 on a server older than utf8mb4.
  std::string GetTableSuffix() override;
  // utf8mb4, unless the connected server (known from the logon, nothing is
  // asked) predates it; utf8mb4 while no server is connected.
  std::string GetTableCharset();
  int GetMaxTableNameLength() override { return 64; }
  int GetMaxFieldNameLength() override { return 64; }
  std::string ConvertNameCase(const std::string& name) override;
  bool SupportsAutoIncrement() override { return true; }

protected:
  std::unique_ptr<TDBHelper> CreateDBHelper() override;
  // timestamp: CURRENT_TIMESTAMP; date and datetime: NOW(); boolean and bit:
  // the number or TRUE/FALSE as it is; every other type: the value as an
  // escaped string literal.
  std::string GetDefaultClause() override;
  std::string GetAutoIncrementClause() override { return " AUTO_INCREMENT"; }
  void InitFieldTypes() override;
  void InitLobFieldTypes() override;
};
