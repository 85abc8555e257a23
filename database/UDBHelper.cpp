/*
 * Gives the base dialect, which each family subclass overrides in part. In the base, names stand
 * unquoted, string literals double their quotes, parameters are written ":name" and binary values
 * X'hex'. The base raises "Abstract Error" for upsert and for the string-to-date check. The
 * non-virtual table-name and list builders pass every name through the virtual QuoteName, so a
 * subclass that overrides only QuoteName changes all of them. The protected static helpers give
 * subclasses enclosing, escaping, key lookup and the column-count check.
 */
#include "database/UDBHelper.h"

#include "database/DBTextUtil.h"

using namespace dbtext;

std::string TDBHelper::QuoteName(const std::string& name) const { return name; }

// Only the quote is doubled here: "it's" becomes "it''s", while NUL and CR bytes stay as they are.
std::string TDBHelper::EscapeString(const std::string& text) const { return ReplaceAll(text, "'", "''"); }

bool TDBHelper::TextHoldsNul() const { return true; }
bool TDBHelper::TextHoldsMalformedUtf8() const { return true; }

bool TDBHelper::UseTransaction() const { return true; }
int TDBHelper::GetCommitCount() const { return 1000; }

std::string TDBHelper::GetUpsertSql(const std::string&, const std::string&, const std::string&,
                                    const std::vector<std::string>&, const std::vector<std::string>&) const {
  throw Exception("Abstract Error");
}

std::string TDBHelper::GetParamSql(const std::string& paramName, const std::string&) const { return ":" + paramName; }

std::string TDBHelper::GetLobParamSql(const std::string& paramName, const std::string&) const {
  return ":" + paramName;
}

std::string TDBHelper::GetBinaryLiteral(const std::string& hex) const { return "X'" + hex + "'"; }
std::string TDBHelper::GetTextLiteralPrefix() const { return std::string(); }
bool TDBHelper::BareNumbersKeepDigits() const { return true; }

std::string TDBHelper::GetCurrentTimeKeyword() const { return std::string(); }

bool TDBHelper::HasStringToDateFunction() const { throw Exception("Abstract Error"); }

std::string TDBHelper::GetStringToDateFunction(TFieldType) const {
  // A subclass that reports a function but keeps this body raises with its class name, and one
  // that reports none gets an empty name. In the base, HasStringToDateFunction itself raises
  // first.
  if (HasStringToDateFunction()) throw Exception("Class: " + ClassName() + " Should implement GetStringToDateFunction");
  return std::string();
}

std::string TDBHelper::GetStringToDateSql(const std::string& value, const std::string& format,
                                          TFieldType fieldType) const {
  // The format is escaped before it goes into its literal, so dd'T' becomes 'dd''T'''. The value
  // goes in untouched.
  return GetStringToDateFunction(fieldType) + "(" + value + ",'" + EscapeString(format) + "')";
}

std::string TDBHelper::GetCheckConnectionSql() const { return std::string(); }
std::string TDBHelper::GetLimitSql(const std::string& sql, int) const { return sql; }

std::string TDBHelper::GetDateColumnSql(const std::string& column, const std::string&) const {
  return QuoteName(column);
}

std::string TDBHelper::GetNumberColumnSql(const std::string& column, const std::string&) const {
  return QuoteName(column);
}

std::string TDBHelper::GetBlobTypeName() const { return "BLOB"; }
std::string TDBHelper::GetClobTypeName() const { return "CLOB"; }
bool TDBHelper::UseDirectLoad(IDBConnection*) const { return false; }
bool TDBHelper::CanGetRecordCount(IDBConnection*, const std::string&) const { return true; }
bool TDBHelper::ReservedFlag1() const { return false; }
bool TDBHelper::ReservedFlag2() const { return false; }
bool TDBHelper::ReservedFlag3() const { return false; }
void TDBHelper::AdjustFieldTypes(TColumnTypeList&) const {}

std::string TDBHelper::GetFullTableName(const std::string& schema, const std::string& table) const {
  // Trims both names first: " dbo " and " t " give "dbo.t" with the base QuoteName. A schema of
  // blanks only drops the prefix and the dot.
  return GetExactTableName(Trim(schema), Trim(table));
}

std::string TDBHelper::GetExactTableName(const std::string& schema, const std::string& table) const {
  std::string r = QuoteName(table);
  if (!schema.empty()) r = QuoteName(schema) + "." + r;
  return r;
}

std::string TDBHelper::QuoteCatalogName(const std::string& name) const { return QuoteName(name); }

std::string TDBHelper::GetCatalogTableName(const std::string& schema, const std::string& table) const {
  const std::string quoted = QuoteCatalogName(table);
  return schema.empty() ? quoted : QuoteCatalogName(schema) + "." + quoted;
}

std::string TDBHelper::QuoteNameList(const std::vector<std::string>& names) const {
  std::string r;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) r += ",";
    // With the base QuoteName, {"a","b"} gives "a,b" and an empty list gives "".
    r += QuoteName(names[i]);
  }
  return r;
}

std::string TDBHelper::QuoteWith(const std::string& name, char open, char close) {
  // Every name is enclosed, also one that looks quoted already: a table named
  // `t` is a name of its own, never the table t.
  return EncloseName(name, open, close);
}

std::string TDBHelper::EncloseName(const std::string& name, char open, char close) {
  std::string r(1, open);
  for (char c : name) {
    r += c;
    // Only the close character is doubled: enclosing a]b in [ and ] gives [a]]b]. With the same
    // character for both, a"b becomes "a""b".
    if (c == close) r += close;
  }
  r += close;
  return r;
}

std::string TDBHelper::EscapeQuotes(const std::string& text, const std::string& nul, const std::string& cr) {
  std::string r;
  r.reserve(text.size());
  for (char c : text) {
    // The quote is checked first, and a CR is replaced only when a substitute is given, so the
    // default keeps line ends as typed.
    if (c == '\'')
      r += "''";
    else if (c == '\0')
      r += nul;
    else if (c == '\r' && !cr.empty())
      r += cr;
    else
      r += c;
  }
  return r;
}

size_t TDBHelper::KeyIndex(const std::string& keyColumn, const std::vector<std::string>& columns) {
  // The comparison is by SameText, so "ID" matches "id". The first match wins when two columns
  // differ only in case.
  for (size_t i = 0; i < columns.size(); ++i)
    if (SameText(columns[i], keyColumn)) return i;
  throw EArgumentError("The update key \"" + keyColumn + "\" is not one of the columns");
}

void TDBHelper::CheckColumnValues(const std::vector<std::string>& columns, const std::vector<std::string>& values) {
  if (columns.size() != values.size())
    throw EArgumentError("The statement has " + std::to_string(columns.size()) + " columns but " +
                         std::to_string(values.size()) + " values");
}

std::string TDBHelper::Join(const std::vector<std::string>& items, const std::string& separator) {
  std::string r;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) r += separator;
    r += items[i];
  }
  return r;
}
