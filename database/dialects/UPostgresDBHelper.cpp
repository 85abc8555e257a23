/*
 * Adapts the generic helper to PostgreSQL: double-quoted names, "?" for NUL bytes, no transaction,
 * a CTE-based upsert, to_timestamp read as UTC for formats without a zone, limit clauses and
 * decode(...,'hex') binary literals.
 */
#include "database/dialects/UPostgresDBHelper.h"

#include "platform/rtl/ClassRegistry.h"
#include "platform/rtl/StrUtils.h"

KX_REGISTER_CLASS(UPostgresDBHelper, TPostgresDBHelper);

std::string TPostgresDBHelper::QuoteName(const std::string& name) const { return QuoteWith(name, '"', '"'); }

std::string TPostgresDBHelper::EscapeString(const std::string& text) const { return EscapeQuotes(text, "?"); }

bool TPostgresDBHelper::TextHoldsNul() const { return false; }
bool TPostgresDBHelper::TextHoldsMalformedUtf8() const { return false; }

bool TPostgresDBHelper::UseTransaction() const { return false; }

std::string TPostgresDBHelper::GetUpsertSql(const std::string& schema, const std::string& table,
                                            const std::string& keyColumn, const std::vector<std::string>& columns,
                                            const std::vector<std::string>& values) const {
  CheckColumnValues(columns, values);
  size_t key = KeyIndex(keyColumn, columns);
  std::string t = GetFullTableName(schema, table);
  std::vector<std::string> updates;
  for (size_t i = 0; i < columns.size(); ++i)
    if (i != key) updates.push_back(QuoteName(columns[i]) + "=" + values[i]);
  // The key alone: a row the key finds stays as it is, found by a select.
  const std::string found = updates.empty() ? "SELECT * FROM " + t : "UPDATE " + t + " SET " + Join(updates, ",");
  // For columns a,b, key a and values 1,2 this gives WITH upsert AS (UPDATE t SET "b"=2 WHERE
  // "a"=1 RETURNING *) INSERT INTO t ("a","b") SELECT 1,2 WHERE NOT EXISTS (SELECT * FROM upsert).
  // The insert adds a row only when the CTE returned none.
  return "WITH upsert AS (" + found + " WHERE " + QuoteName(columns[key]) + "=" + values[key] +
         (updates.empty() ? ")" : " RETURNING *)") + "\r\nINSERT INTO " + t + " (" + QuoteNameList(columns) +
         ") SELECT " + Join(values, ",") + " WHERE NOT EXISTS (SELECT * FROM upsert)";
}

bool TPostgresDBHelper::HasStringToDateFunction() const { return true; }
std::string TPostgresDBHelper::GetStringToDateFunction(TFieldType) const { return "to_timestamp"; }
std::string TPostgresDBHelper::GetStringToDateSql(const std::string& value, const std::string& format,
                                                  TFieldType fieldType) const {
  const std::string upper = UpperCase(format);
  // TZ or OF anywhere in the format, in any case, keeps the generic call.
  if (upper.find("TZ") != std::string::npos || upper.find("OF") != std::string::npos)
    return TDBHelper::GetStringToDateSql(value, format, fieldType);
  // The zone comes first: a format that reads less than the whole value (a
  // date alone) leaves the rest unread, and no digit of it is taken for the
  // zone. FX, which must lead the format, stays in front.
  const bool fixed = upper.rfind("FX", 0) == 0;
  // FX is matched in any case but written as "FX"; the rest has its quotes doubled by
  // EscapeString.
  const std::string rest = EscapeString(fixed ? format.substr(2) : format);
  // For example, format "YYYY-MM-DD" and value :v give (to_timestamp('+00 ' || :v,'TZH
  // YYYY-MM-DD') AT TIME ZONE 'UTC'), and a format "FXYYYY" gives 'FXTZH YYYY'.
  return "(to_timestamp('+00 ' || " + value + ",'" + (fixed ? "FX" : "") + "TZH " + rest + "') AT TIME ZONE 'UTC')";
}

std::string TPostgresDBHelper::GetCheckConnectionSql() const { return "select now()"; }

std::string TPostgresDBHelper::GetLimitSql(const std::string& sql, int rowCount) const {
  // For example, "select a from t" with 10 gives "select a from t limit 10".
  return sql + " limit " + std::to_string(rowCount);
}

std::string TPostgresDBHelper::GetBlobTypeName() const { return "BYTEA"; }
std::string TPostgresDBHelper::GetClobTypeName() const { return "TEXT"; }

std::string TPostgresDBHelper::GetBinaryLiteral(const std::string& hex) const { return "decode('" + hex + "','hex')"; }
