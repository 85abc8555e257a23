#include "database/dialects/USqliteDBHelper.h"

#include "platform/rtl/ClassRegistry.h"

KX_REGISTER_CLASS(USqliteDBHelper, TSqliteDBHelper);

std::string TSqliteDBHelper::QuoteName(const std::string& name) const {
  // SQLite reads a bracketed name up to the first "]", with no way to double it.
  if (name.find(']') != std::string::npos) return QuoteWith(name, '"', '"');
  return QuoteWith(name, '[', ']');
}

std::string TSqliteDBHelper::EscapeString(const std::string& text) const {
  return EscapeQuotes(text, "'||char(0)||'", "'||char(13)||'");
}

std::string TSqliteDBHelper::GetUpsertSql(const std::string& schema, const std::string& table, const std::string&,
                                          const std::vector<std::string>& columns,
                                          const std::vector<std::string>& values) const {
  CheckColumnValues(columns, values);
  return "INSERT OR REPLACE INTO " + GetFullTableName(schema, table) + " (" + QuoteNameList(columns) + ")\r\nVALUES (" +
         Join(values, ",") + ")";
}

bool TSqliteDBHelper::HasStringToDateFunction() const { return false; }

std::string TSqliteDBHelper::GetLimitSql(const std::string& sql, int rowCount) const {
  return sql + " limit " + std::to_string(rowCount);
}
