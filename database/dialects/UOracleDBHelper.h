/*
 * Declares the Oracle helper, whose overrides supply the SQL pieces, type functions and load
 * choice that the generic TDBHelper asks of a dialect.
 */
#pragma once
#include "database/UDBHelper.h"

class TOracleDBHelper : public TDBHelper {
public:
  std::string QuoteName(const std::string& name) const override;
  // Quotes doubled; a NUL byte joined in as ||chr(0)||.
  std::string EscapeString(const std::string& text) const override;
  std::string GetUpsertSql(const std::string& schema, const std::string& table, const std::string& keyColumn,
                           const std::vector<std::string>& columns,
                           const std::vector<std::string>& values) const override;
  std::string GetCurrentTimeKeyword() const override;
  bool HasStringToDateFunction() const override;
  // Returns the function name for a field type, or an empty name when none fits.
  std::string GetStringToDateFunction(TFieldType fieldType) const override;
  std::string GetCheckConnectionSql() const override;
  // Queries that already hold "where" are wrapped, so the ROWNUM condition stands apart.
  std::string GetLimitSql(const std::string& sql, int rowCount) const override;
  std::string GetDateColumnSql(const std::string& column, const std::string& format) const override;
  std::string GetNumberColumnSql(const std::string& column, const std::string& format) const override;
  // True only when the bulk loader exists and the connection's "Direct" option is not "false".
  bool UseDirectLoad(IDBConnection* connection) const override;
  bool CanGetRecordCount(IDBConnection* connection, const std::string& sql) const override;
  bool ReservedFlag1() const override;
  bool ReservedFlag2() const override;
  bool ReservedFlag3() const override;
  // hextoraw('C328FF').
  std::string GetBinaryLiteral(const std::string& hex) const override;
};
