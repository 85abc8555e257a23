#pragma once
#include "database/UDBHelper.h"

class TMysqlDBHelper : public TDBHelper {
public:
  std::string QuoteName(const std::string& name) const override;
  // Backslashes doubled, quotes escaped with a backslash; NUL, CR, LF and
  // Ctrl-Z as their backslash escapes.
  std::string EscapeString(const std::string& text) const override;
  int GetCommitCount() const override;
  std::string GetUpsertSql(const std::string& schema, const std::string& table, const std::string& keyColumn,
                           const std::vector<std::string>& columns,
                           const std::vector<std::string>& values) const override;
  bool HasStringToDateFunction() const override;
  std::string GetStringToDateFunction(TFieldType fieldType) const override;
  std::string GetCheckConnectionSql() const override;
  std::string GetLimitSql(const std::string& sql, int rowCount) const override;
  std::string GetClobTypeName() const override;
  // False for a text that holds "select" twice or more (a sub-query).
  bool CanGetRecordCount(IDBConnection* connection, const std::string& sql) const override;
  // When the varchar lengths add up to more than 20000, varchars longer than
  // 250 become "text".
  void AdjustFieldTypes(TColumnTypeList& columnTypes) const override;
};
