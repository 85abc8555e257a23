#pragma once
// The SQL dialect of one database family: identifier quoting, string escaping,
// upsert and row-limit statements, the string-to-date function, the connection
// check and the LOB type names. One subclass per family, created by the
// qualified class name "U<Family>DBHelper.T<Family>DBHelper".
#include <string>
#include <utility>
#include <vector>

#include "platform/db/DBAccessIntf.h"
#include "platform/db/FieldType.h"
#include "platform/rtl/SysUtils.h"

// Lines of column name = database type, changed in place by AdjustFieldTypes.
using TColumnTypeList = std::vector<std::pair<std::string, std::string>>;

class TDBHelper : public TObject {
public:
  virtual std::string QuoteName(const std::string& name) const;
  // The text as it stands between the quotes of a string literal.
  virtual std::string EscapeString(const std::string& text) const;
  // A text literal of the family can hold a NUL byte. Where it cannot,
  // EscapeString writes "?" in its place.
  virtual bool TextHoldsNul() const;
  // A text literal of the family's scripts carries bytes that are no UTF-8
  // as they are. Where it cannot (a UTF-8 database refuses the whole
  // script), the script writer writes "?" for each such byte.
  virtual bool TextHoldsMalformedUtf8() const;
  virtual bool UseTransaction() const;
  virtual int GetCommitCount() const;
  // One statement that inserts the row or updates the row with the same key
  // column. values are the value expressions of the columns, in column order.
  virtual std::string GetUpsertSql(const std::string& schema, const std::string& table, const std::string& keyColumn,
                                   const std::vector<std::string>& columns,
                                   const std::vector<std::string>& values) const;
  virtual std::string GetParamSql(const std::string& paramName, const std::string& dbType) const;
  virtual std::string GetLobParamSql(const std::string& paramName, const std::string& dbType) const;
  virtual std::string GetCurrentTimeKeyword() const;
  virtual bool HasStringToDateFunction() const;
  virtual std::string GetStringToDateFunction(TFieldType fieldType) const;
  // The conversion of the value (a parameter reference) read by the format:
  // GetStringToDateFunction + "(" + value + ",'" + the escaped format + "')".
  virtual std::string GetStringToDateSql(const std::string& value, const std::string& format,
                                         TFieldType fieldType) const;
  virtual std::string GetCheckConnectionSql() const;
  virtual std::string GetLimitSql(const std::string& sql, int rowCount) const;
  virtual std::string GetDateColumnSql(const std::string& column, const std::string& format) const;
  virtual std::string GetNumberColumnSql(const std::string& column, const std::string& format) const;
  virtual std::string GetBlobTypeName() const;
  virtual std::string GetClobTypeName() const;
  virtual bool UseDirectLoad(IDBConnection* connection) const;
  virtual bool CanGetRecordCount(IDBConnection* connection, const std::string& sql) const;
  virtual bool ReservedFlag1() const;
  virtual bool ReservedFlag2() const;
  virtual bool ReservedFlag3() const;
  virtual void AdjustFieldTypes(TColumnTypeList& columnTypes) const;
  // What stands before the quote of a text column's literal: "N" where a
  // literal without it holds only the database's code page (SQL Server);
  // empty in the base.
  virtual std::string GetTextLiteralPrefix() const;
  // A bare number literal keeps every digit of the number. SQLite reads one
  // that no 64-bit integer holds as a double (15 significant digits): false.
  virtual bool BareNumbersKeepDigits() const;
  // The literal of a binary value given as hexadecimal digits (two a byte):
  // X'C328FF' in the base, the form of MySQL, MariaDB, SQLite and DB2.
  virtual std::string GetBinaryLiteral(const std::string& hex) const;

  // The trimmed table name quoted, behind the quoted schema and "." when the
  // trimmed schema is not empty.
  std::string GetFullTableName(const std::string& schema, const std::string& table) const;
  // The same of the names as they are, blanks at their ends included: for
  // names known to be the server's own (a table " c" beside a table "c").
  std::string GetExactTableName(const std::string& schema, const std::string& table) const;
  // A name as the catalogue gives it: QuoteName, which encloses every name,
  // also one that merely looks quoted ("`t`").
  std::string QuoteCatalogName(const std::string& name) const;
  // Catalogue names of a table, untrimmed, each through QuoteCatalogName;
  // "schema.table", or the table alone when the schema is empty.
  std::string GetCatalogTableName(const std::string& schema, const std::string& table) const;
  // The names quoted and joined by ",".
  std::string QuoteNameList(const std::vector<std::string>& names) const;

protected:
  // Encloses the name in open/close, doubling every close character inside,
  // whatever the name holds: quoting is never skipped for a name that looks
  // quoted, so quoting a quoted name again quotes it again.
  static std::string QuoteWith(const std::string& name, char open, char close);
  // The text between the quotes of a literal: every quote doubled, a NUL
  // byte written as `nul` and a CR as `cr` (a CR stays itself when `cr` is
  // empty). A form that joins a function in closes the literal and opens it
  // again: "'||chr(0)||'".
  static std::string EscapeQuotes(const std::string& text, const std::string& nul, const std::string& cr = "");
  // Encloses the name in open/close, doubling every close character inside.
  static std::string EncloseName(const std::string& name, char open, char close);
  // The index of the key column among the columns (letter case ignored);
  // raises when the key is not one of them.
  static size_t KeyIndex(const std::string& keyColumn, const std::vector<std::string>& columns);
  // Raises unless columns and values have the same count.
  static void CheckColumnValues(const std::vector<std::string>& columns, const std::vector<std::string>& values);
  static std::string Join(const std::vector<std::string>& items, const std::string& separator);
};
