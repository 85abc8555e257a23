#include "database/USqlCreator.h"

#include <algorithm>

#include "database/DBTextUtil.h"
#include "database/UDBType.h"
#include "foundation/ULog.h"
#include "foundation/ULogger.h"
#include "foundation/URttiUtil.h"
#include "foundation/UStringUtil.h"
#include "platform/rtl/Regex.h"

using namespace dbtext;

namespace {

std::string UnquoteAmpersands(const std::string& s) { return ReplaceAll(s, "'&", "&"); }

bool IsIdentChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         (static_cast<unsigned char>(c) & 0x80);
}

// The dialect's lexical rules that matter when looking for parameter references.
struct TSqlLexis {
  bool BackslashEscapes = false;  // inside string literals
  char NameOpen = '"', NameClose = '"';
};

TSqlLexis LexisOf(const TDBHelper& helper) {
  TSqlLexis l;
  l.BackslashEscapes = helper.EscapeString("\\") != "\\";
  std::string q = helper.QuoteName("x");
  if (q.size() == 3) {
    l.NameOpen = q.front();
    l.NameClose = q.back();
  }
  return l;
}

// Positions of the references ":" + name that stand outside string literals
// and quoted names and are not the start of a longer name.
std::vector<size_t> FindReferences(const std::string& sql, const std::string& ref,
                                   const TSqlLexis& lexis) {
  std::vector<size_t> found;
  size_t i = 0;
  auto skipQuoted = [&](char close, bool backslash) {
    ++i;
    while (i < sql.size()) {
      if (backslash && sql[i] == '\\') {
        i += 2;
        continue;
      }
      if (sql[i] == close) {
        if (i + 1 < sql.size() && sql[i + 1] == close) {
          i += 2;
          continue;
        }
        ++i;
        return;
      }
      ++i;
    }
  };
  while (i < sql.size()) {
    char c = sql[i];
    if (c == '\'') {
      skipQuoted('\'', lexis.BackslashEscapes);
    } else if (c == lexis.NameOpen) {
      skipQuoted(lexis.NameClose, false);
    } else if (c == ':' && sql.compare(i, ref.size(), ref) == 0 &&
               (i + ref.size() >= sql.size() || !IsIdentChar(sql[i + ref.size()]))) {
      found.push_back(i);
      i += ref.size();
    } else {
      ++i;
    }
  }
  return found;
}

bool IsSqlNumber(const std::string& text) {
  static const TRegex number("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?$");
  return number.IsMatch(text);
}

// An even number of hexadecimal digits (none included): the text of bytes.
bool IsHexDigits(const std::string& text) {
  if (text.size() % 2 != 0) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

bool Holds(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

std::string NextNumberedName(const std::string& name, int maxLength, int suffixWidth) {
  size_t headLength = static_cast<size_t>(std::max(0, maxLength - suffixWidth));
  std::string head = name.substr(0, headLength);
  int counter = 1;
  if (name.size() > head.size() && name[head.size()] == '_') {
    std::string rest = name.substr(head.size() + 1);
    int n = 0;
    if (!rest.empty() && std::all_of(rest.begin(), rest.end(), ::isdigit) && rest.size() < 9) {
      n = std::stoi(rest);
      counter = n + 1;
    }
  }
  std::string digits = std::to_string(counter);
  size_t width = static_cast<size_t>(std::max(0, suffixWidth - 1));
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return head + "_" + digits;
}

int FindTextIndex(const std::string& text, const TStringList& list) {
  for (int i = list.Count() - 1; i >= 0; --i)
    if (list[i] == text) return i;
  return -1;
}

void DequoteStrings(TStringList& list, char quote) {
  for (int i = 0; i < list.Count(); ++i) list.Put(i, DequoteText(list[i], quote));
}

TSqlCreator::TSqlCreator() : NumberParser(std::make_unique<TNumberFormatParser>()) {}
TSqlCreator::~TSqlCreator() = default;

void TSqlCreator::SetTableStruct(ITableStructForSql* tableStruct) {
  TableStruct = tableStruct;
  DBHelper.reset(CheckedCast<TDBHelper>(
      TRttiUtil::CreateObject(GetDBClassName(tableStruct->GetDBType(), "DBHelper"))));
  OwnDateParser.reset();
  if (!tableStruct->GetDateFormatParser())
    OwnDateParser.reset(CheckedCast<TDateFormatParser>(TRttiUtil::CreateObject(
        GetDBClassName(tableStruct->GetDBType(), "DateFormatParser"))));
}

TDateFormatParser* TSqlCreator::GetDateFormatParser() {
  TDateFormatParser* p = TableStruct ? TableStruct->GetDateFormatParser() : nullptr;
  return p ? p : OwnDateParser.get();
}

void TSqlCreator::ReadSourceSample(const TSampleRows& sample) {
  TableStruct->ReadSourceSampleForToFile(sample);
  DateColumns.clear();
  const TStringList& formats = TableStruct->GetDateFormats();
  for (int i = 0; i < formats.Count(); ++i) DateColumns.push_back(formats.Names(i));
}

void TSqlCreator::SetFieldTypes(const std::map<std::string, TFieldType>& fieldTypes) {
  TypedNumberColumns.clear();
  TypedDateColumns.clear();
  TypedBinaryColumns.clear();
  for (const auto& [column, type] : fieldTypes) {
    if (IsNumericFieldType(type)) TypedNumberColumns.push_back(column);
    if (IsDateTimeFieldType(type)) TypedDateColumns.push_back(column);
    if (IsBinaryDataFieldType(type)) TypedBinaryColumns.push_back(column);
  }
}

std::vector<std::string> TSqlCreator::Columns() const {
  return TableStruct->GetSourceColumnNames().ToVector();
}

void TSqlCreator::Prepare() {
  if (TDateFormatParser* parser = GetDateFormatParser()) parser->ClearFormatCaches();
  BuildParamNames();
  ClassifyColumns();
  ResetNumberFormats();
  BuildValueExpressions();
}

void TSqlCreator::BuildParamNames() {
  ParamNames.clear();
  for (const std::string& column : Columns()) {
    std::string name = NameToParamName(column);
    while (Holds(ParamNames, name)) name = NextNumberedName(name, 30, 4);
    ParamNames.push_back(name);
  }
}

void TSqlCreator::ClassifyColumns() {
  DateColumns.clear();
  NumberColumns.clear();
  LobColumns.clear();
  BinaryColumns.clear();
  HasBinaryLob = false;
  if (!TableStruct->HasFieldTypes()) {
    const TStringList& formats = TableStruct->GetDateFormats();
    for (int i = 0; i < formats.Count(); ++i) DateColumns.push_back(formats.Names(i));
    // A date/time column without a format is still a date: an empty value is
    // null, never the text ''.
    for (const std::string& column : TypedDateColumns)
      if (!Holds(DateColumns, column)) DateColumns.push_back(column);
    NumberColumns = !TypedNumberColumns.empty() ? TypedNumberColumns
                                                : TableStruct->GetNumberColumns().ToVector();
    BinaryColumns = TypedBinaryColumns;
    return;
  }
  for (const std::string& column : Columns()) {
    TFieldType type = TableStruct->GetFieldType(column);
    if (IsBinaryDataFieldType(type)) BinaryColumns.push_back(column);
    if (IsDateTimeFieldType(type)) {
      DateColumns.push_back(column);
    } else if (IsNumericFieldType(type)) {
      NumberColumns.push_back(column);
    } else if (IsLobFieldType(type)) {
      LobColumns.push_back(column);
      if (IsBinaryFieldType(type)) HasBinaryLob = true;
    }
  }
}

void TSqlCreator::ResetNumberFormats() {
  NumberFormats.assign(static_cast<size_t>(TableStruct->GetSourceColumnNames().Count()),
                       nfUndefined);
}

void TSqlCreator::BuildValueExpressions() {
  ValueExpressions.clear();
  for (int i = 0; i < TableStruct->GetSourceColumnNames().Count(); ++i)
    ValueExpressions.push_back(BuildValueExpression(i));
}

std::string TSqlCreator::PlainExpression(int index) const {
  std::string dbType = GetColumnDBType(index);
  const std::string& param = ParamNames[static_cast<size_t>(index)];
  return dbType.empty() ? ":" + param : DBHelper->GetParamSql(param, dbType);
}

std::string TSqlCreator::BuildValueExpression(int index) {
  std::string column = TableStruct->GetSourceColumnNames()[index];
  if (IsLobColumn(column)) {
    std::string dbType = GetColumnDBType(index);
    const std::string& param = ParamNames[static_cast<size_t>(index)];
    return dbType.empty() ? ":" + param : DBHelper->GetLobParamSql(param, dbType);
  }
  if (IsDateColumn(column)) return GetDateValueExpression(index);
  return PlainExpression(index);
}

std::string TSqlCreator::GetDateValueExpression(int index) {
  if (!DBHelper->HasStringToDateFunction()) return PlainExpression(index);
  std::string column = TableStruct->GetSourceColumnNames()[index];
  TFieldType type = TableStruct->HasFieldTypes() ? TableStruct->GetFieldType(column) : ftDateTime;
  std::string entry = TableStruct->GetDateFormats().Values(column);
  TDateFormatParser* parser = GetDateFormatParser();
  std::string format = parser ? parser->GetDBDateFormat(entry, type) : entry;
  if (Trim(format).empty() || Lower(format) == "auto detect") return PlainExpression(index);
  const std::string& param = ParamNames[static_cast<size_t>(index)];
  if (!Contains(format, "ParamName"))
    return DBHelper->GetStringToDateFunction(type) + "(:" + param + ",'" +
           DBHelper->EscapeString(format) + "')";
  return ReplaceFirst(format, "ParamName", ":" + param);
}

std::string TSqlCreator::FullTableName() const {
  return DBHelper->GetFullTableName(TableStruct->GetSchema(), TableStruct->GetTableName());
}

std::string TSqlCreator::GetWriteSql() {
  Prepare();
  std::string mode = Lower(TableStruct->GetWriteMode());
  if (mode == "update") return GetUpdateSql();
  if (mode == "upsert") return GetUpsertSql();
  return GetInsertSql();
}

std::string TSqlCreator::GetInsertSql() {
  CheckPrepared(0);
  std::string values;
  for (size_t i = 0; i < ValueExpressions.size(); ++i) values += (i ? "," : "") + ValueExpressions[i];
  return "insert into " + FullTableName() + " (" + DBHelper->QuoteNameList(Columns()) + ") \r\n" +
         "  values (" + values + ") ";
}

std::string TSqlCreator::GetNamedInsertSql() {
  Prepare();
  std::string values;
  std::vector<std::string> columns = Columns();
  for (size_t i = 0; i < columns.size(); ++i) values += (i ? ",:" : ":") + columns[i];
  return "insert into " + FullTableName() + " (" + DBHelper->QuoteNameList(columns) + ") \r\n" +
         "  values (" + values + ") ";
}

std::string TSqlCreator::GetUpdateSql() {
  CheckPrepared(0);
  std::vector<std::string> columns = Columns();
  std::string key = Upper(TableStruct->GetUpdateKey());
  std::string sets, where;
  for (size_t i = 0; i < columns.size(); ++i) {
    std::string assignment = DBHelper->QuoteName(columns[i]) + "=" + ValueExpressions[i];
    if (Upper(columns[i]) != key)
      sets += (sets.empty() ? "" : ",") + assignment;
    else
      where = "where " + assignment + " ";
  }
  // Without a key column the statement would change every row of the table.
  if (where.empty())
    throw EArgumentError("The update key \"" + TableStruct->GetUpdateKey() +
                         "\" is not one of the columns");
  return "update " + FullTableName() + " set " + sets + "\r\n" + where;
}

std::string TSqlCreator::GetUpsertSql() {
  CheckPrepared(0);
  return DBHelper->GetUpsertSql(TableStruct->GetSchema(), TableStruct->GetTableName(),
                                TableStruct->GetUpdateKey(), Columns(), ValueExpressions);
}

std::string TSqlCreator::GetTruncateSql() { return "truncate table " + FullTableName(); }
std::string TSqlCreator::GetDeleteSql() { return "delete from " + FullTableName(); }

void TSqlCreator::CheckPrepared(int index) const {
  if (!TableStruct || !DBHelper) throw Exception("TSqlCreator: no table structure set");
  if (ParamNames.size() != static_cast<size_t>(TableStruct->GetSourceColumnNames().Count()) ||
      (index >= 0 && static_cast<size_t>(index) > ParamNames.size()))
    throw Exception("TSqlCreator: Prepare must run before statements and values");
}

std::string TSqlCreator::SetParamValue(const std::string& statement, int index,
                                       const std::string& value) {
  CheckPrepared(index);
  if (index < 0 || static_cast<size_t>(index) >= ParamNames.size())
    throw EArgumentError("Column index " + std::to_string(index) + " out of range");
  const std::string& column = TableStruct->GetSourceColumnNames()[index];
  // Only the user's own null text of the column turns a value into null; a
  // text that reads "null" is a text like any other.
  const bool nullText = IsNullValue(column, value);
  std::string v = nullText ? "null" : value;
  std::string literal;
  std::string expression;  // replaced as a whole when not empty

  if (IsDateColumn(column)) {
    v = LineBreaksToSpaces(UnquoteAmpersands(v));
    std::string t = Lower(Trim(v));
    std::string keyword = DBHelper->GetCurrentTimeKeyword();
    if (IsNullDate(t)) {
      expression = GetDateValueExpression(index);
      literal = "null";
    } else if (!keyword.empty() && t == keyword) {
      expression = GetDateValueExpression(index);
      literal = t;
    } else {
      literal = "'" + DBHelper->EscapeString(ConvertDateText(column, v)) + "'";
    }
  } else if (GetFieldType(index) == ftBoolean) {
    if (value.empty()) {
      literal = "null";
    } else {
      std::string n = ParseNumber(index, value, "SQL");
      int64_t number = 0;
      if (!TryStrToInt64(n, number)) throw EConvertError("'" + n + "' is not a valid integer value");
      if (Contains(Lower(TableStruct->GetDBType()), "postgres"))
        literal = number != 0 ? "True" : "False";
      else
        literal = std::to_string(number);
    }
  } else if (IsNumberColumn(column)) {
    v = LineBreaksToSpaces(UnquoteAmpersands(v));
    std::string t = Lower(Trim(v));
    if (Contains(t, "(")) v = Before(After(t, "(") + ")", ")");
    if (t == "null" || t == "n/a" || t == "na" || t == "nan" || t == "-" || t == "--" || t.empty()) {
      literal = "null";
    } else {
      std::string n = ParseNumber(index, v, "SQL");
      // Only a valid number goes in bare; anything else stays text.
      literal = IsSqlNumber(n) ? n : "'" + DBHelper->EscapeString(UnquoteAmpersands(value)) + "'";
    }
  } else if (nullText) {
    literal = "null";
  } else if (IsBinaryColumn(column) && IsHexDigits(value)) {
    // Bytes come as hexadecimal digits and go in as the dialect's binary
    // literal. A LOB unloaded to a file of its own comes as the file's path
    // and stays a text.
    literal = DBHelper->GetBinaryLiteral(value);
  } else {
    literal = "'" + DBHelper->EscapeString(UnquoteAmpersands(v)) + "'";
  }
  return Substitute(statement, index, literal, expression);
}

std::string TSqlCreator::SetParamNull(const std::string& statement, int index) {
  CheckPrepared(index);
  if (index < 0 || static_cast<size_t>(index) >= ParamNames.size())
    throw EArgumentError("Column index " + std::to_string(index) + " out of range");
  // A date's whole conversion expression becomes null, not the conversion of null.
  const std::string& column = TableStruct->GetSourceColumnNames()[index];
  return Substitute(statement, index, "null", IsDateColumn(column) ? GetDateValueExpression(index) : std::string());
}

std::string TSqlCreator::Substitute(const std::string& statement, int index, const std::string& literal,
                                    const std::string& expression) {
  // Every reference of the template, by position, right to left.
  const std::string ref = ":" + ParamNames[static_cast<size_t>(index)];
  TSqlLexis lexis = LexisOf(*DBHelper);
  std::vector<size_t> refs = FindReferences(statement, ref, lexis);
  std::string result = statement;
  size_t prefix = expression.empty() ? 0 : expression.find(ref);
  for (auto it = refs.rbegin(); it != refs.rend(); ++it) {
    size_t pos = *it;
    if (!expression.empty() && prefix != std::string::npos && pos >= prefix &&
        result.compare(pos - prefix, expression.size(), expression) == 0) {
      result.replace(pos - prefix, expression.size(), literal);
    } else {
      result.replace(pos, ref.size(), literal);
    }
  }
  return result;
}

std::string TSqlCreator::ParseNumber(int index, const std::string& value,
                                     const std::string& target) {
  CheckPrepared(index);
  TNumberFormat& kind = NumberFormats.at(static_cast<size_t>(index));
  if (kind == nfUndefined) {
    kind = NumberParser->GetNumberKind(value);
    TLog::Global()->Debug("In TSqlCreator.ParseNumber, " +
                          TableStruct->GetSourceColumnNames()[index] + " => " +
                          NumberFormatName(kind));
  }
  return NumberParser->Normalize(value, kind, target);
}

TDateTime TSqlCreator::ParseDateValue(int index, const std::string& value) {
  std::string column = TableStruct->GetSourceColumnNames()[index];
  TStringList& formats = TableStruct->GetDateFormats();
  TDateFormatParser* parser = GetDateFormatParser();
  if (formats.Values(column).empty()) formats.SetValue(column, parser->DetectFormat(value));
  return parser->ParseDateTime(value, formats.Values(column));
}

std::string TSqlCreator::ConvertDateText(const std::string& column, const std::string& value) {
  TDateFormatParser* parser = GetDateFormatParser();
  if (!parser) return value;
  return parser->NormalizeDateText(value, TableStruct->GetDateFormats().Values(column));
}

bool TSqlCreator::IsNullValue(const std::string& column, const std::string& value) const {
  const TStringList& nulls = TableStruct->GetNullValues();
  if (nulls.IndexOfName(column) < 0) return false;
  return SameText(nulls.Values(column), value);
}

bool TSqlCreator::IsNullDate(const std::string& text) {
  static const char* const words[] = {"",           "-",          "--", "null",
                                      "1899-12-31", "1899-12-31 00:00:00",
                                      "1900-01-01", "1900-01-01 00:00:00",
                                      "0000-00-00 00:00:00.0", "00-00-0000", "0/0/0 0:0:0.0"};
  for (const char* w : words)
    if (text == w) return true;
  return Upper(text) == "N/A";
}

std::string TSqlCreator::GetWriteMode() const { return TableStruct->GetWriteMode(); }
std::string TSqlCreator::GetUpdateKey() const { return TableStruct->GetUpdateKey(); }
std::string TSqlCreator::GetDBType() const { return TableStruct->GetDBType(); }
std::string TSqlCreator::GetSchema() const { return TableStruct->GetSchema(); }
std::string TSqlCreator::GetTableName() const { return TableStruct->GetTableName(); }
const TStringList& TSqlCreator::GetColumnNames() const { return TableStruct->GetSourceColumnNames(); }
TStringList& TSqlCreator::GetDateFormats() { return TableStruct->GetDateFormats(); }
const TStringList& TSqlCreator::GetNullValues() const { return TableStruct->GetNullValues(); }
const TStringList& TSqlCreator::GetDBFieldTypes() const { return TableStruct->GetDBFieldTypes(); }

std::string TSqlCreator::GetColumnDBType(int index) const {
  return TableStruct->GetDBFieldTypes().Values(TableStruct->GetSourceColumnNames()[index]);
}

TFieldType TSqlCreator::GetFieldType(int index) const {
  return TableStruct->GetFieldType(TableStruct->GetSourceColumnNames()[index]);
}

std::string TSqlCreator::GetParamName(int index) const { return ParamNames.at(static_cast<size_t>(index)); }
std::string TSqlCreator::GetValueExpression(int index) const {
  return ValueExpressions.at(static_cast<size_t>(index));
}

bool TSqlCreator::IsDateColumn(const std::string& column) const { return Holds(DateColumns, column); }
bool TSqlCreator::IsNumberColumn(const std::string& column) const { return Holds(NumberColumns, column); }
bool TSqlCreator::IsLobColumn(const std::string& column) const { return Holds(LobColumns, column); }
bool TSqlCreator::IsBinaryColumn(const std::string& column) const { return Holds(BinaryColumns, column); }
void TSqlCreator::ClearDateFormats() { TableStruct->GetDateFormats().Clear(); }
