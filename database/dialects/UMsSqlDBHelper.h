#pragma once
#include "database/UDBHelper.h"

class TMsSqlDBHelper : public TDBHelper {
public:
  std::string QuoteName(const std::string& name) const override;
  // Quotes doubled; a NUL byte joined in as +char(0)+.
  std::string EscapeString(const std::string& text) const override;
  std::string GetUpsertSql(const std::string& schema, const std::string& table, const std::string& keyColumn,
                           const std::vector<std::string>& columns,
                           const std::vector<std::string>& values) const override;
  std::string GetParamSql(const std::string& paramName, const std::string& dbType) const override;
  std::string GetLobParamSql(const std::string& paramName, const std::string& dbType) const override;
  bool HasStringToDateFunction() const override;
  std::string GetCheckConnectionSql() const override;
  std::string GetLimitSql(const std::string& sql, int rowCount) const override;
  std::string GetBlobTypeName() const override;
  std::string GetClobTypeName() const override;
  // 0x followed by the digits (0x alone for no bytes).
  std::string GetBinaryLiteral(const std::string& hex) const override;
};
