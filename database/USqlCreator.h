#pragma once
// SQL for one target table and one database family: the statement template
// of a row (insert, update or upsert, one parameter per column), truncate and
// delete, and the SQL literal of every value.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "database/UDBHelper.h"
#include "database/UDateFormatParser.h"
#include "database/UNumberFormatParser.h"
#include "database/UTableStructIntf.h"
#include "platform/rtl/SysUtils.h"

class TSqlCreator : public TObject {
public:
  TSqlCreator();
  ~TSqlCreator() override;

  // Keeps the structure (not owned) and creates the helper of its family.
  void SetTableStruct(ITableStructForSql* tableStruct);
  void ReadSourceSample(const TSampleRows& sample);
  // The source's field type of each column, by its position (ftUnknown where
  // the source gave none): they mark the numeric, date/time and binary
  // columns of a structure that has no field types of its own, whatever
  // names the columns have there.
  void SetFieldTypes(const std::vector<TFieldType>& fieldTypes);
  void Prepare();
  // The columns (by position) that the statements leave out: the server
  // generates their values (a generated column), and a script that wrote one
  // would be refused. Such a column takes values as the others do, and they
  // go nowhere. None by default.
  void SetLeftOutColumns(const std::vector<bool>& leftOut) { LeftOut = leftOut; }
  bool IsLeftOut(int index) const {
    return index >= 0 && static_cast<size_t>(index) < LeftOut.size() && LeftOut[static_cast<size_t>(index)];
  }

  std::string GetWriteSql();
  std::string GetInsertSql();
  std::string GetNamedInsertSql();
  std::string GetUpdateSql();
  std::string GetUpsertSql();
  std::string GetTruncateSql();
  std::string GetDeleteSql();

  // The statement with the column's parameter references replaced by the
  // value's literal. Only references outside literals and quoted names count,
  // so values put in earlier never change.
  virtual std::string SetParamValue(const std::string& statement, int index, const std::string& value);
  // The statement with the column's value set to null: a value that holds no
  // value (SQL NULL), whatever its column's type and null texts.
  std::string SetParamNull(const std::string& statement, int index);

  // Many rows of one statement: the statement is compiled once into fixed
  // text and the places of its values, and every column's rules are taken
  // from the structure once. A row then gets its values (BeginRow, then
  // SetRowValue or SetRowNull per column) and is appended to a buffer. The
  // text is the same as SetParamValue and SetParamNull give on the statement;
  // a column left unset keeps its parameter reference.
  void CompileRowStatement(const std::string& statement);
  void BeginRow();
  void SetRowValue(int index, std::string_view value);
  void SetRowNull(int index);
  // The column's value of the row is null (SQL NULL, or a null text).
  bool RowValueIsNull(int index) const;
  void AppendRow(std::string& out) const;
  // The row's size, npos when it is filled one value after the other (an odd
  // statement): AppendRow then. PutRow writes the row's RowSize bytes at `to`.
  size_t RowSize() const;
  void PutRow(char* to) const;
  std::string ParseNumber(int index, const std::string& value, const std::string& target);
  TDateTime ParseDateValue(int index, const std::string& value);
  std::string ConvertDateText(const std::string& column, const std::string& value);
  bool IsNullValue(const std::string& column, const std::string& value) const;
  static bool IsNullDate(const std::string& text);

  std::string GetWriteMode() const;
  std::string GetUpdateKey() const;
  std::string GetDBType() const;
  std::string GetSchema() const;
  std::string GetTableName() const;
  const TStringList& GetColumnNames() const;
  TStringList& GetDateFormats();
  const TStringList& GetNullValues() const;
  const TStringList& GetDBFieldTypes() const;
  TDateFormatParser* GetDateFormatParser();
  std::string GetColumnDBType(int index) const;
  TFieldType GetFieldType(int index) const;
  std::string GetParamName(int index) const;
  std::string GetValueExpression(int index) const;
  bool HasLobColumns() const { return !LobColumns.empty(); }
  bool GetHasBinaryLob() const { return HasBinaryLob; }
  bool IsDateColumn(const std::string& column) const;
  bool IsNumberColumn(const std::string& column) const;
  bool IsLobColumn(const std::string& column) const;
  // Columns whose values are bytes, given as hexadecimal digits.
  bool IsBinaryColumn(const std::string& column) const;
  void ClearDateFormats();
  TDBHelper* GetDBHelper() const { return DBHelper.get(); }

private:
  void BuildParamNames();
  void ClassifyColumns();
  void ResetNumberFormats();
  void BuildValueExpressions();
  std::string BuildValueExpression(int index);
  std::string GetDateValueExpression(int index);
  // The value expression of a date column read with the format (an entry of DateFormats).
  std::string DateConversion(int index, const std::string& entry);
  std::string PlainExpression(int index) const;
  std::string FullTableName() const;
  struct TValueRules;
  struct TDateRead;
  struct TRowStatement;
  struct TDialect;
  // How the column's values become literals, as the structure says now.
  TValueRules RulesOf(int index);
  // Appends the literal of the value; true when it stands for the whole
  // value expression of a date column (null, the current-time keyword).
  bool AppendLiteral(int index, const TValueRules& rules, std::string_view value, std::string& out);
  void AppendDateLiteral(const TValueRules& rules, std::string_view value, std::string& out, bool& whole);
  void TakeReadRules(int index, TDateFormatParser& parser, TValueRules& rules);
  // Whether the column's format reads the trimmed date text; where it does
  // not and the text is the server's own, its conversion is appended and
  // whole set.
  bool ReadsDate(const TDateRead& read, std::string_view t, std::string& out, bool& whole);
  void AppendNumberLiteral(int index, std::string_view value, bool nullText, std::string& out);
  void AppendBooleanLiteral(int index, std::string_view value, std::string& out);
  // The text quoted and escaped, every character kept.
  void AppendQuoted(std::string_view text, std::string& out) const;
  void CheckIndex(int index) const;
  std::vector<std::string> Columns() const;
  // The columns the statements write, and their value expressions (every
  // column but those left out); raises when none is left.
  void WrittenColumns(std::vector<std::string>& columns, std::vector<std::string>& values) const;
  void CheckPrepared(int index) const;
  // The statement with every reference of the column replaced by the
  // literal; when expression is set, an occurrence of the whole expression
  // around a reference is replaced instead.
  std::string Substitute(const std::string& statement, int index, const std::string& literal,
                         const std::string& expression) const;

  // What ClassifyColumns found per column position.
  static constexpr unsigned char kDate = 1, kNumber = 2, kLob = 4, kBinary = 8;
  bool KindAt(int index, unsigned char kind) const;
  // The column's field type: the structure's own, else the source's at its position.
  TFieldType TypeAt(int index) const;

  bool HasBinaryLob = false;
  std::vector<unsigned char> Kinds;
  std::vector<bool> LeftOut;
  std::vector<std::string> ParamNames;
  std::vector<std::string> DateColumns, NumberColumns, LobColumns, BinaryColumns;
  std::vector<std::string> ValueExpressions;
  std::unique_ptr<TNumberFormatParser> NumberParser;
  std::vector<TNumberFormat> NumberFormats;
  std::vector<TFieldType> TypedFieldTypes;  // by column position
  ITableStructForSql* TableStruct = nullptr;
  std::unique_ptr<TDBHelper> DBHelper;
  std::unique_ptr<TDateFormatParser> OwnDateParser;  // when the structure has none
  std::unique_ptr<TDialect> Dialect;                 // the helper's literals, taken once
  std::unique_ptr<TRowStatement> Row;                // the compiled statement
  std::string DateScratch;
};

// "p_a_0" -> "p_a_0_001"; a name ending in "_001" -> the same head with "_002".
std::string NextNumberedName(const std::string& name, int maxLength, int suffixWidth);
// Index of the last item equal to the text (case-sensitive), -1 when none.
int FindTextIndex(const std::string& text, const TStringList& list);
// Every item dequoted with the quote character.
void DequoteStrings(TStringList& list, char quote);
