#pragma once
#include "database/UDBHelper.h"

class TSqliteDBHelper : public TDBHelper {
public:
  std::string QuoteName(const std::string& name) const override;
  std::string GetUpsertSql(const std::string& schema, const std::string& table, const std::string& keyColumn,
                           const std::vector<std::string>& columns,
                           const std::vector<std::string>& values) const override;
  bool HasStringToDateFunction() const override;
  std::string GetLimitSql(const std::string& sql, int rowCount) const override;
};
