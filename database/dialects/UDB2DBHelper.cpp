/*
 * Adapts the generic database helper to DB2: double-quoted names, NUL bytes joined in with chr(0),
 * TIMESTAMP_FORMAT for reading dates, a "fetch first n rows only" limit and a MERGE-based upsert.
 * Whether a record count can be taken depends on the server version, which is asked through a
 * TDB2RecordCounter.
 */
#include "database/dialects/UDB2DBHelper.h"

#include "database/dialects/UDB2RecordCounter.h"
#include "platform/rtl/ClassRegistry.h"

KX_REGISTER_CLASS(UDB2DBHelper, TDB2DBHelper);

std::string TDB2DBHelper::QuoteName(const std::string& name) const { return QuoteWith(name, '"', '"'); }

std::string TDB2DBHelper::EscapeString(const std::string& text) const { return EscapeQuotes(text, "'||chr(0)||'"); }

std::string TDB2DBHelper::GetUpsertSql(const std::string& schema, const std::string& table,
                                       const std::string& keyColumn, const std::vector<std::string>& columns,
                                       const std::vector<std::string>& values) const {
  CheckColumnValues(columns, values);
  std::string k = QuoteName(columns[KeyIndex(keyColumn, columns)]);
  std::vector<std::string> updates, merged;
  // Every column, the key included, is set from the merge row on a match and is listed in the
  // insert.
  for (const std::string& c : columns) {
    updates.push_back("tab." + QuoteName(c) + "=merge." + QuoteName(c));
    merged.push_back("merge." + QuoteName(c));
  }
  std::string list = QuoteNameList(columns);
  // The values form a one-row table named merge whose columns take the target's names. For columns
  // a,b, key a and values 1,2 this reads MERGE INTO t AS tab USING (VALUES (1,2)) AS merge
  // ("a","b") ON tab."a" = merge."a", followed by the two branches.
  return "MERGE INTO " + GetFullTableName(schema, table) + " AS tab\r\nUSING (VALUES\r\n\t(" + Join(values, ",") +
         ")\r\n) AS merge (" + list + ")\r\nON tab." + k + " = merge." + k + "\r\nWHEN MATCHED THEN\r\n\tUPDATE SET " +
         Join(updates, ",") + "\r\nWHEN NOT MATCHED THEN\r\n\tINSERT (" + list + ")\r\n\tVALUES (" + Join(merged, ",") +
         ")";
}

bool TDB2DBHelper::HasStringToDateFunction() const { return true; }
std::string TDB2DBHelper::GetStringToDateFunction(TFieldType) const { return "TIMESTAMP_FORMAT"; }

std::string TDB2DBHelper::GetCheckConnectionSql() const { return "select current time from (values 1) as test"; }

std::string TDB2DBHelper::GetLimitSql(const std::string& sql, int rowCount) const {
  return sql + " fetch first " + std::to_string(rowCount) + " rows only";
}

bool TDB2DBHelper::CanGetRecordCount(IDBConnection* connection, const std::string&) const {
  // A fresh counter is made on each call, so the version is read from the server every time.
  TDB2RecordCounter counter;
  counter.SetConnection(connection);
  return !counter.IsVersion6();
}
