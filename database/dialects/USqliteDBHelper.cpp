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

std::string TSqliteDBHelper::GetUpsertSql(const std::string& schema, const std::string& table,
                                          const std::string& keyColumn, const std::vector<std::string>& columns,
                                          const std::vector<std::string>& values) const {
  CheckColumnValues(columns, values);
  const size_t key = KeyIndex(keyColumn, columns);
  // The row of the key keeps the columns the statement does not write: each
  // written column takes the value the insert would have given it.
  std::vector<std::string> updates;
  for (size_t i = 0; i < columns.size(); ++i)
    if (i != key) updates.push_back(QuoteName(columns[i]) + "=excluded." + QuoteName(columns[i]));
  return "INSERT INTO " + GetFullTableName(schema, table) + " (" + QuoteNameList(columns) + ")\r\nVALUES (" +
         Join(values, ",") + ")\r\nON CONFLICT(" + QuoteName(columns[key]) + ") DO " +
         (updates.empty() ? std::string("NOTHING") : "UPDATE SET " + Join(updates, ","));
}

bool TSqliteDBHelper::HasStringToDateFunction() const { return false; }
bool TSqliteDBHelper::BareNumbersKeepDigits() const { return false; }

std::string TSqliteDBHelper::GetLimitSql(const std::string& sql, int rowCount) const {
  return sql + " limit " + std::to_string(rowCount);
}
