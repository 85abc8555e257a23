/*
 * Adapts the generic helper to Oracle: double-quoted names, chr(0) for NUL bytes, MERGE upserts,
 * to_date or to_timestamp chosen by field type, ROWNUM limits, to_char column formatting and
 * hextoraw binary literals. UseDirectLoad relies on OracleLoaderExists to decide whether the bulk
 * loader found under ORACLE_HOME is used.
 */
#include "database/dialects/UOracleDBHelper.h"

#include "database/DBTextUtil.h"
#include "database/dialects/UOraUtil.h"
#include "platform/rtl/ClassRegistry.h"

using namespace dbtext;

KX_REGISTER_CLASS(UOracleDBHelper, TOracleDBHelper);

std::string TOracleDBHelper::QuoteName(const std::string& name) const { return QuoteWith(name, '"', '"'); }

std::string TOracleDBHelper::EscapeString(const std::string& text) const { return EscapeQuotes(text, "'||chr(0)||'"); }

std::string TOracleDBHelper::GetUpsertSql(const std::string& schema, const std::string& table,
                                          const std::string& keyColumn, const std::vector<std::string>& columns,
                                          const std::vector<std::string>& values) const {
  CheckColumnValues(columns, values);
  size_t key = KeyIndex(keyColumn, columns);
  std::vector<std::string> updates;
  // The key is left out of the update list and is only matched on.
  for (size_t i = 0; i < columns.size(); ++i)
    if (i != key) updates.push_back(QuoteName(columns[i]) + "=" + values[i]);
  // The key alone: a row the key finds stays as it is (no matched branch).
  return "MERGE INTO " + GetFullTableName(schema, table) + " USING dual ON (" + QuoteName(columns[key]) + "=" +
         values[key] + ")" +
         (updates.empty() ? std::string() : "\r\nWHEN MATCHED THEN UPDATE SET " + Join(updates, ",")) +
         "\r\nWHEN NOT MATCHED THEN INSERT (" + QuoteNameList(columns) + ")\r\nVALUES (" + Join(values, ",") + ")";
}

std::string TOracleDBHelper::GetCurrentTimeKeyword() const { return "sysdate"; }
bool TOracleDBHelper::HasStringToDateFunction() const { return true; }

std::string TOracleDBHelper::GetStringToDateFunction(TFieldType fieldType) const {
  // Date, time and datetime share to_date, since an Oracle DATE holds both parts. Other field
  // types get an empty name.
  switch (fieldType) {
    case ftDate:
    case ftTime:
    case ftDateTime: return "to_date";
    case ftTimeStamp: return "to_timestamp";
    case ftTimeStampOffset: return "to_timestamp_tz";
    default: return std::string();
  }
}

std::string TOracleDBHelper::GetCheckConnectionSql() const { return "select sysdate from dual"; }

std::string TOracleDBHelper::GetLimitSql(const std::string& sql, int rowCount) const {
  std::string n = std::to_string(rowCount);
  // A query with a where clause of its own is wrapped, so the row limit
  // never joins its conditions.
  if (Contains(Lower(sql), "where")) return "select * from (" + sql + ") where ROWNUM <= " + n;
  // For example, "select a from t" with 10 gives "select a from t where ROWNUM <= 10". The check
  // ignores case and matches "where" anywhere in the text.
  return sql + " where ROWNUM <= " + n;
}

std::string TOracleDBHelper::GetDateColumnSql(const std::string& column, const std::string& format) const {
  // An empty format, or "default" in any case, leaves the column as it is. Otherwise quotes in the
  // format are doubled and the column's name stays as alias, as in to_char("D",'YYYY-MM-DD') "D".
  if (format.empty() || SameText(format, "default")) return QuoteName(column);
  return "to_char(" + QuoteName(column) + ",'" + ReplaceAll(format, "'", "''") + "') " + QuoteName(column);
}

std::string TOracleDBHelper::GetNumberColumnSql(const std::string& column, const std::string& format) const {
  // Only an empty format skips formatting; ltrim strips the leading blank that to_char leaves for
  // the sign.
  if (format.empty()) return QuoteName(column);
  return "ltrim(to_char(" + QuoteName(column) + ",'" + ReplaceAll(format, "'", "''") + "')) " + QuoteName(column);
}

bool TOracleDBHelper::UseDirectLoad(IDBConnection* connection) const {
  if (!OracleLoaderExists()) return false;
  // A null connection or an unset option counts as direct; only "false", in any case, turns it
  // off.
  std::string direct = connection ? Lower(connection->GetSpecificOption("Direct")) : "";
  return direct != "false";
}

bool TOracleDBHelper::CanGetRecordCount(IDBConnection*, const std::string& sql) const {
  std::string s = Lower(sql);
  // Two checks are needed, since " unpivot" does not contain " pivot" with its blank.
  return !Contains(s, " pivot") && !Contains(s, " unpivot");
}

bool TOracleDBHelper::ReservedFlag1() const { return true; }
bool TOracleDBHelper::ReservedFlag2() const { return true; }
bool TOracleDBHelper::ReservedFlag3() const { return true; }

std::string TOracleDBHelper::GetBinaryLiteral(const std::string& hex) const { return "hextoraw('" + hex + "')"; }
