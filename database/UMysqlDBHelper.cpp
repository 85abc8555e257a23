/*
 * Supplies the MySQL dialect to the generic TDBHelper: backtick quoting, backslash escaping of
 * text literals, single-statement upserts through ON DUPLICATE KEY UPDATE, LIMIT clauses, a fixed
 * commit batch of 50 rows and a check query. CanGetRecordCount and AdjustFieldTypes inspect text
 * only. The first counts select keywords in a query. The second turns long varchar columns into
 * text once their declared lengths together pass a bound.
 */
#include "database/UMysqlDBHelper.h"

#include <charconv>

#include "database/DBTextUtil.h"
#include "platform/rtl/ClassRegistry.h"

using namespace dbtext;

KX_REGISTER_CLASS(UMysqlDBHelper, TMysqlDBHelper);

std::string TMysqlDBHelper::QuoteName(const std::string& name) const { return QuoteWith(name, '`', '`'); }

std::string TMysqlDBHelper::EscapeString(const std::string& text) const {
  // Backslashes doubled and quotes escaped; NUL, CR, LF and Ctrl-Z written as
  // escapes too, so a script keeps them whatever its reader does to line ends.
  std::string r;
  r.reserve(text.size() + 8);
  for (char c : text) {
    switch (c) {
      case '\\': r += "\\\\"; break;
      case '\'': r += "\\'"; break;
      case '\0': r += "\\0"; break;
      case '\r': r += "\\r"; break;
      case '\n': r += "\\n"; break;
      case '\x1A': r += "\\Z"; break;
      default: r += c;
    }
  }
  return r;
}

int TMysqlDBHelper::GetCommitCount() const { return 50; }

std::string TMysqlDBHelper::GetUpsertSql(const std::string& schema, const std::string& table,
                                         const std::string& keyColumn, const std::vector<std::string>& columns,
                                         const std::vector<std::string>& values) const {
  CheckColumnValues(columns, values);
  size_t key = KeyIndex(keyColumn, columns);
  std::vector<std::string> updates;
  // Every column but the key gets name=value. Example: key id, columns (id,name) and values
  // (1,'a') give INSERT INTO t (id,name) VALUES (1,'a') ON DUPLICATE KEY UPDATE name='a', with the
  // names quoted and the values pasted in as the SQL literals they already are.
  for (size_t i = 0; i < columns.size(); ++i)
    if (i != key) updates.push_back(QuoteName(columns[i]) + "=" + values[i]);
  // The key alone: a row the key finds stays as it is (the key set to itself).
  if (updates.empty()) updates.push_back(QuoteName(columns[key]) + "=" + QuoteName(columns[key]));
  return "INSERT INTO " + GetFullTableName(schema, table) + " (" + QuoteNameList(columns) + ")\r\nVALUES (" +
         Join(values, ",") + ")\r\nON DUPLICATE KEY UPDATE " + Join(updates, ",");
}

bool TMysqlDBHelper::HasStringToDateFunction() const { return true; }
std::string TMysqlDBHelper::GetStringToDateFunction(TFieldType) const { return "str_to_date"; }
std::string TMysqlDBHelper::GetCheckConnectionSql() const { return "select now()"; }

std::string TMysqlDBHelper::GetLimitSql(const std::string& sql, int rowCount) const {
  return sql + " limit " + std::to_string(rowCount);
}

std::string TMysqlDBHelper::GetClobTypeName() const { return "TEXT"; }

bool TMysqlDBHelper::CanGetRecordCount(IDBConnection*, const std::string& sql) const {
  std::string s = Lower(sql);
  int count = 0;
  // Counts each occurrence of select in the lower-cased text, inside longer words and string
  // literals too; the step of 6 moves past each match. SELECT a FROM (select b FROM t) x gives 2,
  // so no record count is taken.
  for (size_t p = s.find("select"); p != std::string::npos; p = s.find("select", p + 6)) ++count;
  return count < 2;
}

namespace {
long long VarcharLength(const std::string& type) {
  // The digits between varchar( and the next ), in any letter case: VARCHAR(255) gives 255. An
  // empty or non-numeric length raises EConvertError.
  std::string number = Before(After(Lower(type), "varchar("), ")");
  long long n = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), n);
  if (number.empty() || ec != std::errc() || end != number.data() + number.size())
    throw EConvertError("'" + number + "' is not a valid integer value");
  return n;
}
}  // namespace

void TMysqlDBHelper::AdjustFieldTypes(TColumnTypeList& columnTypes) const {
  long long sum = 0;
  for (const auto& line : columnTypes)
    if (Contains(Lower(line.second), "varchar")) sum += VarcharLength(line.second);
  // Example: three varchar(8000) columns sum to 24000, so all three become text while a
  // varchar(100) stays; a sum of exactly 20000 changes nothing.
  if (sum <= 20000) return;
  for (auto& line : columnTypes)
    if (Contains(Lower(line.second), "varchar") && VarcharLength(line.second) > 250) line.second = "text";
}
