#pragma once
#include "database/UDBHelper.h"

class TMsSqlDBHelper : public TDBHelper {
public:
  std::string QuoteName(const std::string& name) const override;
  // Quotes doubled; a NUL byte joined in as +nchar(0)+, the literal going on
  // as N'...'.
  std::string EscapeString(const std::string& text) const override;
  // "N": a text literal keeps every character, not only the code page's.
  std::string GetTextLiteralPrefix() const override;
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
