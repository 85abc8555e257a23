#pragma once
#include "database/UDBHelper.h"

class TPostgresDBHelper : public TDBHelper {
public:
  std::string QuoteName(const std::string& name) const override;
  // Quotes doubled; a NUL byte, which no PostgreSQL text holds, as "?".
  std::string EscapeString(const std::string& text) const override;
  bool TextHoldsNul() const override;
  bool TextHoldsMalformedUtf8() const override;
  bool UseTransaction() const override;
  std::string GetUpsertSql(const std::string& schema, const std::string& table, const std::string& keyColumn,
                           const std::vector<std::string>& columns,
                           const std::vector<std::string>& values) const override;
  bool HasStringToDateFunction() const override;
  std::string GetStringToDateFunction(TFieldType fieldType) const override;
  // A value without a zone keeps its own digits whatever psql's TimeZone:
  // to_timestamp reads it as a time of UTC ("+00 " with a TZH before the
  // format)
  // and AT TIME ZONE 'UTC' gives those digits back as a timestamp without
  // zone. A format that reads a zone of the value keeps to_timestamp alone.
  std::string GetStringToDateSql(const std::string& value, const std::string& format,
                                 TFieldType fieldType) const override;
  std::string GetCheckConnectionSql() const override;
  std::string GetLimitSql(const std::string& sql, int rowCount) const override;
  std::string GetBlobTypeName() const override;
  std::string GetClobTypeName() const override;
  // decode('C328FF','hex'), whatever standard_conforming_strings says.
  std::string GetBinaryLiteral(const std::string& hex) const override;
};
