/*
 * Adapts the generic helper to SQL Server: bracketed names, N-prefixed text literals with NUL
 * bytes joined in by nchar(0), parameters wrapped in convert, "select top n" limits, 0x binary
 * literals and an if-not-exists upsert. Dates go in as literals because no string-to-date function
 * is offered.
 */
#include "database/dialects/UMsSqlDBHelper.h"

#include "database/DBTextUtil.h"
#include "platform/rtl/ClassRegistry.h"

using namespace dbtext;

KX_REGISTER_CLASS(UMsSqlDBHelper, TMsSqlDBHelper);

std::string TMsSqlDBHelper::QuoteName(const std::string& name) const { return QuoteWith(name, '[', ']'); }

std::string TMsSqlDBHelper::EscapeString(const std::string& text) const { return EscapeQuotes(text, "'+nchar(0)+N'"); }

std::string TMsSqlDBHelper::GetTextLiteralPrefix() const { return "N"; }

std::string TMsSqlDBHelper::GetUpsertSql(const std::string& schema, const std::string& table,
                                         const std::string& keyColumn, const std::vector<std::string>& columns,
                                         const std::vector<std::string>& values) const {
  CheckColumnValues(columns, values);
  size_t key = KeyIndex(keyColumn, columns);
  std::string t = GetFullTableName(schema, table);
  // The key condition serves both the existence test and the update's where clause.
  std::string where = QuoteName(columns[key]) + "=" + values[key];
  std::vector<std::string> updates;
  // The update sets every column, the key included, to its value.
  for (size_t i = 0; i < columns.size(); ++i) updates.push_back(QuoteName(columns[i]) + "=" + values[i]);
  // For table t, columns a,b, key a and values 1,2 this gives: if not exists (select 1 from t
  // where [a]=1) insert into t ([a],[b]) values (1,2) else update t set [a]=1,[b]=2 where [a]=1,
  // with the parts split by CRLF and tabs.
  return "if not exists (select 1 from " + t + " where " + where + ")\r\n\tinsert into " + t + " (" +
         QuoteNameList(columns) + ") values (" + Join(values, ",") + ")\r\nelse\r\n\tupdate " + t + " set " +
         Join(updates, ",") + " where " + where;
}

std::string TMsSqlDBHelper::GetParamSql(const std::string& paramName, const std::string& dbType) const {
  // For example, name p and type int give convert(int,:p); LOB parameters are built the same way.
  return "convert(" + dbType + ",:" + paramName + ")";
}

std::string TMsSqlDBHelper::GetLobParamSql(const std::string& paramName, const std::string& dbType) const {
  return "convert(" + dbType + ",:" + paramName + ")";
}

bool TMsSqlDBHelper::HasStringToDateFunction() const { return false; }
std::string TMsSqlDBHelper::GetCheckConnectionSql() const { return "select getdate()"; }

std::string TMsSqlDBHelper::GetLimitSql(const std::string& sql, int rowCount) const {
  return "select top " + std::to_string(rowCount) + After(sql, "select");
}

std::string TMsSqlDBHelper::GetBlobTypeName() const { return "IMAGE, VARBINARY(MAX)"; }
std::string TMsSqlDBHelper::GetClobTypeName() const { return "[N]TEXT, [N]VARCHAR(MAX)"; }

std::string TMsSqlDBHelper::GetBinaryLiteral(const std::string& hex) const { return "0x" + hex; }
