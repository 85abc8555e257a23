/*
 * Declares the DB2 helper, whose overrides give the generic helper DB2's quoting, upsert,
 * date-reading function, connection check, row limit and record-count rule.
 */
#pragma once
#include "database/UDBHelper.h"

class TDB2DBHelper : public TDBHelper {
public:
  std::string QuoteName(const std::string& name) const override;
  // Quotes doubled; a NUL byte joined in as ||chr(0)||.
  std::string EscapeString(const std::string& text) const override;
  // Builds one MERGE statement, in which columns and values pair by position.
  std::string GetUpsertSql(const std::string& schema, const std::string& table, const std::string& keyColumn,
                           const std::vector<std::string>& columns,
                           const std::vector<std::string>& values) const override;
  bool HasStringToDateFunction() const override;
  std::string GetStringToDateFunction(TFieldType fieldType) const override;
  std::string GetCheckConnectionSql() const override;
  std::string GetLimitSql(const std::string& sql, int rowCount) const override;
  // False on a version 6 server.
  bool CanGetRecordCount(IDBConnection* connection, const std::string& sql) const override;
};
