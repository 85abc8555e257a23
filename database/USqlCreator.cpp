#include "database/USqlCreator.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "database/DBTextUtil.h"
#include "database/UDBType.h"
#include "foundation/ULog.h"
#include "foundation/ULogger.h"
#include "foundation/URttiUtil.h"
#include "foundation/UStringUtil.h"
#include "platform/rtl/Regex.h"

using namespace dbtext;

namespace {

bool IsIdentChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         (static_cast<unsigned char>(c) & 0x80);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The dialect's lexical rules that matter when looking for parameter references.
struct TSqlLexis {
  bool BackslashEscapes = false;  // inside string literals
  char NameOpen = '"', NameClose = '"';
  // The quotes of a name that the usual ones cannot hold (SQLite's "a]b").
  char OtherOpen = 0, OtherClose = 0;
};

TSqlLexis LexisOf(const TDBHelper& helper) {
  TSqlLexis l;
  l.BackslashEscapes = helper.EscapeString("\\") != "\\";
  std::string q = helper.QuoteName("x");
  if (q.size() == 3) {
    l.NameOpen = q.front();
    l.NameClose = q.back();
  }
  q = helper.QuoteName("]");
  if (q.size() >= 3 && q.front() != l.NameOpen) {
    l.OtherOpen = q.front();
    l.OtherClose = q.back();
  }
  return l;
}

// The position behind the quoted text or name that opens at sql[i]; npos
// when it does not end.
size_t SkipQuoted(std::string_view sql, size_t i, char close, bool backslash) {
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
      return i + 1;
    }
    ++i;
  }
  return std::string_view::npos;
}

// The position behind the literal or quoted name that opens at sql[i], i
// itself when none opens there.
size_t SkipLiteral(std::string_view sql, size_t i, const TSqlLexis& lexis) {
  if (sql[i] == '\'') return SkipQuoted(sql, i, '\'', lexis.BackslashEscapes);
  if (sql[i] == lexis.NameOpen) return SkipQuoted(sql, i, lexis.NameClose, false);
  if (lexis.OtherOpen && sql[i] == lexis.OtherOpen) return SkipQuoted(sql, i, lexis.OtherClose, false);
  return i;
}

// Positions of the references ":" + name that stand outside string literals
// and quoted names and are not the start of a longer name.
std::vector<size_t> FindReferences(const std::string& sql, const std::string& ref, const TSqlLexis& lexis) {
  std::vector<size_t> found;
  size_t i = 0;
  while (i < sql.size()) {
    size_t behind = SkipLiteral(sql, i, lexis);
    if (behind != i) {
      i = behind;  // npos ends the search
    } else if (sql[i] == ':' && sql.compare(i, ref.size(), ref) == 0 &&
               (i + ref.size() >= sql.size() || !IsIdentChar(sql[i + ref.size()]))) {
      found.push_back(i);
      i += ref.size();
    } else {
      ++i;
    }
  }
  return found;
}

// A number as SQL reads it bare: [+-] digits [. digits] or [+-] . digits,
// then an optional exponent; nothing else.
bool IsSqlNumber(std::string_view text) {
  size_t i = 0, n = text.size();
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = i;
  while (i < n && IsDigit(text[i])) ++i;
  if (i > digits) {
    if (i < n && text[i] == '.')
      for (++i; i < n && IsDigit(text[i]);) ++i;
  } else {
    if (i + 1 >= n || text[i] != '.' || !IsDigit(text[i + 1])) return false;
    for (++i; i < n && IsDigit(text[i]);) ++i;
  }
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    size_t exponent = i;
    while (i < n && IsDigit(text[i])) ++i;
    if (i == exponent) return false;
  }
  return i == n;
}

// An even number of hexadecimal digits (none included): the text of bytes.
bool IsHexDigits(std::string_view text) {
  if (text.size() % 2 != 0) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

bool Holds(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// The text equals the word once its letters are lower case.
bool EqualsLowered(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (LoCase(text[i]) != word[i]) return false;
  return true;
}

std::string_view TrimmedView(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

// Date texts that stand for no date, in lower case. Every real date, the
// first days of 1900 included, is a date.
constexpr std::string_view kNullDates[] = {
    "", "-", "--", "null", "0000-00-00 00:00:00.0", "00-00-0000", "0/0/0 0:0:0.0", "n/a"};

constexpr size_t kLongestNullDate = [] {
  size_t n = 0;
  for (std::string_view word : kNullDates) n = std::max(n, word.size());
  return n;
}();

bool IsNullDateLowered(std::string_view text) {
  if (text.size() > kLongestNullDate) return false;
  for (std::string_view word : kNullDates)
    if (EqualsLowered(text, word)) return true;
  return false;
}

// A "yyyy-mm-dd" text (alone or before a time) of a date that no calendar
// has: a zero month or day (the server's zero dates), or a day beyond its
// month.
bool IsImpossibleDate(std::string_view t) {
  if (t.size() < 10 || (t.size() > 10 && t[10] != ' ' && t[10] != 'T') || t[4] != '-' || t[7] != '-') return false;
  for (const size_t i : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{6}, size_t{8}, size_t{9}})
    if (!IsDigit(t[i])) return false;
  const int year = (t[0] - '0') * 1000 + (t[1] - '0') * 100 + (t[2] - '0') * 10 + (t[3] - '0');
  const int month = (t[5] - '0') * 10 + (t[6] - '0'), day = (t[8] - '0') * 10 + (t[9] - '0');
  if (month < 1 || month > 12 || day < 1) return true;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  return day > kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

// The text holds a line break.
bool HoldsBreak(std::string_view text) {
  for (char c : text)
    if (c == '\r' || c == '\n') return true;
  return false;
}

// The layouts of the server's own date texts: a date, a date and time, and
// a date and time with 1 to 6 digits of a fraction of a second.
constexpr int kDateLayout = 0, kDateTimeLayout = 1, kServerLayouts = 8;
constexpr const char* kLayoutSamples[kServerLayouts] = {"2024-01-02",
                                                        "2024-01-02 03:04:05",
                                                        "2024-01-02 03:04:05.1",
                                                        "2024-01-02 03:04:05.12",
                                                        "2024-01-02 03:04:05.123",
                                                        "2024-01-02 03:04:05.1234",
                                                        "2024-01-02 03:04:05.12345",
                                                        "2024-01-02 03:04:05.123456"};

// The layout of a server's date text ("yyyy-mm-dd[ hh:mi:ss[.f...]]"); -1
// for any other text.
int ServerLayoutOf(std::string_view t) {
  auto digits = [&t](size_t from, size_t count) {
    for (size_t i = from; i < from + count; ++i)
      if (!IsDigit(t[i])) return false;
    return true;
  };
  if (t.size() < 10 || !digits(0, 4) || t[4] != '-' || !digits(5, 2) || t[7] != '-' || !digits(8, 2)) return -1;
  if (t.size() == 10) return kDateLayout;
  if (t.size() < 19 || t[10] != ' ' || !digits(11, 2) || t[13] != ':' || !digits(14, 2) || t[16] != ':' ||
      !digits(17, 2))
    return -1;
  if (t.size() == 19) return kDateTimeLayout;
  const size_t fraction = t.size() - 20;
  if (t[19] != '.' || fraction < 1 || fraction > 6 || !digits(20, fraction)) return -1;
  return kDateTimeLayout + static_cast<int>(fraction);
}

// sqlite3 keeps a bare number whole where a 64-bit integer holds it (a whole
// number without "." or exponent that fits) or a double does (15
// significant digits at most, the zeros of a whole part counting); it
// reads any other as a double and loses digits. The text is a number.
bool SqliteKeepsBareNumber(std::string_view text) {
  const bool negative = !text.empty() && text[0] == '-';
  size_t i = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  std::string_view whole;  // the digits of the whole part behind leading zeros
  bool plain = true;       // no "." and no exponent
  size_t significant = 0, pendingZeros = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    if (text[i] != '0' || significant > 0) {
      if (significant == 0) whole = text.substr(i);
      ++significant;
    }
  }
  whole = whole.substr(0, significant);
  if (i < text.size() && text[i] == '.') {
    plain = false;
    for (++i; i < text.size() && IsDigit(text[i]); ++i) {
      if (text[i] == '0') {
        if (significant > 0) ++pendingZeros;
      } else {
        significant += pendingZeros + 1;
        pendingZeros = 0;
      }
    }
  }
  if (i < text.size()) plain = false;  // an exponent
  if (significant <= 15) return true;
  if (!plain || whole.size() > 19) return false;
  return whole.size() < 19 || whole <= std::string_view(negative ? "9223372036854775808" : "9223372036854775807");
}

}  // namespace

// What a date column's conversion reads: the generic format that tells which
// values it reads; which of the server's layouts it reads; and for each
// layout (date, date and time, with a fraction), the conversion of that
// layout around the value (before and behind it), for a server's date text
// that the column's format cannot read.
struct TSqlCreator::TDateRead {
  std::string Format;
  unsigned Layouts = 0;
  std::string Before[3], Behind[3];
};

// How the values of one column become literals, taken from the structure.
struct TSqlCreator::TValueRules {
  enum TKind { vkText, vkBinary, vkDate, vkBoolean, vkNumber };
  TKind Kind = vkText;
  bool HasNullText = false;
  std::string NullText;                   // the user's text that stands for null
  std::string DateFormat;                 // date columns: the format of the values
  std::string DateExpression;             // date columns: the value expression around the parameter
  bool DateKept = false;                  // date columns: the parser gives every value back as it is
  std::shared_ptr<const TDateRead> Read;  // date columns read by a conversion; none where every value goes in
};

// What the helper says of every literal, taken once: its escaping as a
// table of bytes when it escapes every byte on its own (as every dialect
// does), so clean runs are copied in bulk; the binary literal as the text
// around the digits; the current-time keyword.
struct TSqlCreator::TDialect {
  std::string TimeKeyword;
  std::string TextPrefix;            // before a text column's literal
  bool QuoteInexactNumbers = false;  // SQLite: a number sqlite3 would not keep whole stays a text
  bool ByBytes = false;
  bool Stop[256] = {};  // the bytes that end a clean run: the escaped ones and the quote
  std::string Replacement[256];
  bool BinaryAround = false;
  std::string BinaryPrefix, BinarySuffix;

  explicit TDialect(const TDBHelper& helper)
      : TimeKeyword(helper.GetCurrentTimeKeyword()),
        TextPrefix(helper.GetTextLiteralPrefix()),
        QuoteInexactNumbers(!helper.BareNumbersKeepDigits()) {
    std::string probe, expected;
    for (int c = 0; c < 256; ++c) {
      const std::string byte(1, static_cast<char>(c));
      Replacement[c] = helper.EscapeString(byte);
      Stop[c] = Replacement[c] != byte || c == '\'';
      probe += byte;
    }
    probe += "'&''\\\\'\\\r\n\r'";
    for (char c : probe) expected += Replacement[static_cast<unsigned char>(c)];
    ByBytes = helper.EscapeString(probe) == expected && helper.EscapeString("").empty();

    const std::string digits = "0123456789ABCDEFabcdef";
    const std::string literal = helper.GetBinaryLiteral(digits);
    const size_t at = literal.find(digits);
    if (at != std::string::npos) {
      BinaryPrefix = literal.substr(0, at);
      BinarySuffix = literal.substr(at + digits.size());
      BinaryAround = helper.GetBinaryLiteral("") == BinaryPrefix + BinarySuffix &&
                     helper.GetBinaryLiteral("C3") == BinaryPrefix + "C3" + BinarySuffix;
    }
  }
};

// A statement compiled for many rows: its text, and per reference of a
// column the part of the text that the value replaces (the reference, or the
// whole value expression around it).
//
// Filling every place at once gives what setting the values one after the
// other gives when no literal changes how the rest of the statement reads.
// CompileRowStatement tries each place with each shape of literal; a
// statement where a literal could hide or reveal a reference (a reference
// that touches the next one, a date expression that leaves a literal open,
// places that overlap, a reference outside its column's expression) is
// filled one value after the other instead, in the order they were set.
struct TSqlCreator::TRowStatement {
  struct TPlace {
    int Column;
    size_t Begin, End;        // the text that a literal for the whole expression replaces
    size_t RefBegin, RefEnd;  // the reference
  };
  enum TState : unsigned char { vsUnset, vsInReference, vsWhole };

  std::string Text;
  std::vector<TPlace> Places;
  bool OneByOne = false;
  std::vector<TValueRules> Rules;
  std::vector<std::string> Literals;
  std::vector<TState> States;
  std::vector<int> Order;  // the columns in the order they were set (OneByOne)
  std::string Discarded;
};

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
  DBHelper.reset(CheckedCast<TDBHelper>(TRttiUtil::CreateObject(GetDBClassName(tableStruct->GetDBType(), "DBHelper"))));
  Dialect = std::make_unique<TDialect>(*DBHelper);
  Row.reset();
  OwnDateParser.reset();
  if (!tableStruct->GetDateFormatParser())
    OwnDateParser.reset(CheckedCast<TDateFormatParser>(
        TRttiUtil::CreateObject(GetDBClassName(tableStruct->GetDBType(), "DateFormatParser"))));
}

TDateFormatParser* TSqlCreator::GetDateFormatParser() {
  TDateFormatParser* p = TableStruct ? TableStruct->GetDateFormatParser() : nullptr;
  return p ? p : OwnDateParser.get();
}

void TSqlCreator::ReadSourceSample(const TSampleRows& sample) {
  // Each column's kind comes from its type where the source gave one.
  std::vector<TFieldType> types;
  for (int i = 0, count = TableStruct->GetSourceColumnNames().Count(); i < count; ++i) types.push_back(TypeAt(i));
  TableStruct->ReadTypedSourceSampleForToFile(sample, types);
  DateColumns.clear();
  const TStringList& formats = TableStruct->GetDateFormats();
  for (int i = 0; i < formats.Count(); ++i) DateColumns.push_back(formats.Names(i));
}

void TSqlCreator::SetFieldTypes(const std::vector<TFieldType>& fieldTypes) { TypedFieldTypes = fieldTypes; }

std::vector<std::string> TSqlCreator::Columns() const { return TableStruct->GetSourceColumnNames().ToVector(); }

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
  const std::vector<std::string> columns = Columns();
  const size_t count = columns.size();
  Kinds.assign(count, 0);
  if (!TableStruct->HasFieldTypes()) {
    // A column's source type is taken by its position, never by its name:
    // the destination may call it anything, another column's name included.
    const TStringList& formats = TableStruct->GetDateFormats();
    for (int i = 0; i < formats.Count(); ++i) DateColumns.push_back(formats.Names(i));
    const bool typedNumbers = std::any_of(TypedFieldTypes.begin(), TypedFieldTypes.end(), IsNumericFieldType);
    const TStringList& numbers = TableStruct->GetNumberColumns();
    for (size_t i = 0; i < count; ++i) {
      const TFieldType type = TypeAt(static_cast<int>(i));
      // A date/time column without a format is still a date: an empty value
      // is null, never the text ''.
      if (IsDateTimeFieldType(type) || formats.IndexOfName(columns[i]) >= 0) Kinds[i] |= kDate;
      if (typedNumbers ? IsNumericFieldType(type) : numbers.IndexOf(columns[i]) >= 0) Kinds[i] |= kNumber;
      if (IsBinaryDataFieldType(type)) Kinds[i] |= kBinary;
      if (IsDateTimeFieldType(type) && !Holds(DateColumns, columns[i])) DateColumns.push_back(columns[i]);
      if (Kinds[i] & kNumber) NumberColumns.push_back(columns[i]);
      if (Kinds[i] & kBinary) BinaryColumns.push_back(columns[i]);
    }
    return;
  }
  // By position: columns of one name (or without a name) keep their own types.
  for (size_t i = 0; i < count; ++i) {
    const std::string& column = columns[i];
    TFieldType type = TableStruct->GetFieldTypeAt(static_cast<int>(i));
    if (IsBinaryDataFieldType(type)) {
      BinaryColumns.push_back(column);
      Kinds[i] |= kBinary;
    }
    if (IsDateTimeFieldType(type)) {
      DateColumns.push_back(column);
      Kinds[i] |= kDate;
    } else if (IsNumericFieldType(type)) {
      NumberColumns.push_back(column);
      Kinds[i] |= kNumber;
    } else if (IsLobFieldType(type)) {
      LobColumns.push_back(column);
      Kinds[i] |= kLob;
      if (IsBinaryFieldType(type)) HasBinaryLob = true;
    }
  }
}

bool TSqlCreator::KindAt(int index, unsigned char kind) const {
  return index >= 0 && static_cast<size_t>(index) < Kinds.size() && (Kinds[static_cast<size_t>(index)] & kind) != 0;
}

void TSqlCreator::ResetNumberFormats() {
  NumberFormats.assign(static_cast<size_t>(TableStruct->GetSourceColumnNames().Count()), nfUndefined);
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
  if (KindAt(index, kLob)) {
    std::string dbType = GetColumnDBType(index);
    const std::string& param = ParamNames[static_cast<size_t>(index)];
    return dbType.empty() ? ":" + param : DBHelper->GetLobParamSql(param, dbType);
  }
  if (KindAt(index, kDate)) return GetDateValueExpression(index);
  return PlainExpression(index);
}

std::string TSqlCreator::GetDateValueExpression(int index) {
  return DateConversion(index, TableStruct->GetDateFormats().Values(TableStruct->GetSourceColumnNames()[index]));
}

std::string TSqlCreator::DateConversion(int index, const std::string& entry) {
  if (!DBHelper->HasStringToDateFunction()) return PlainExpression(index);
  TFieldType type = TableStruct->HasFieldTypes() ? TableStruct->GetFieldTypeAt(index) : ftDateTime;
  TDateFormatParser* parser = GetDateFormatParser();
  std::string format = parser ? parser->GetDBDateFormat(entry, type) : entry;
  if (Trim(format).empty() || Lower(format) == "auto detect") return PlainExpression(index);
  const std::string& param = ParamNames[static_cast<size_t>(index)];
  if (!Contains(format, "ParamName")) return DBHelper->GetStringToDateSql(":" + param, format, type);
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

void TSqlCreator::WrittenColumns(std::vector<std::string>& columns, std::vector<std::string>& values) const {
  columns.clear();
  values.clear();
  const std::vector<std::string> all = Columns();
  for (size_t i = 0; i < all.size() && i < ValueExpressions.size(); ++i) {
    if (IsLeftOut(static_cast<int>(i))) continue;
    columns.push_back(all[i]);
    values.push_back(ValueExpressions[i]);
  }
  if (columns.empty() && !all.empty())
    throw EArgumentError(
        "Every column of the statement is generated by the server from other columns: a script "
        "writes no value into such a column, and so has none to write.");
}

std::string TSqlCreator::GetInsertSql() {
  CheckPrepared(0);
  std::vector<std::string> columns, values;
  WrittenColumns(columns, values);
  std::string list;
  for (size_t i = 0; i < values.size(); ++i) list += (i ? "," : "") + values[i];
  return "insert into " + FullTableName() + " (" + DBHelper->QuoteNameList(columns) + ") \r\n" + "  values (" + list +
         ") ";
}

std::string TSqlCreator::GetNamedInsertSql() {
  Prepare();
  std::string values;
  std::vector<std::string> columns, expressions;
  WrittenColumns(columns, expressions);
  for (size_t i = 0; i < columns.size(); ++i) values += (i ? ",:" : ":") + columns[i];
  return "insert into " + FullTableName() + " (" + DBHelper->QuoteNameList(columns) + ") \r\n" + "  values (" + values +
         ") ";
}

std::string TSqlCreator::GetUpdateSql() {
  CheckPrepared(0);
  std::vector<std::string> columns, values;
  WrittenColumns(columns, values);
  std::string key = Upper(TableStruct->GetUpdateKey());
  std::string sets, where;
  for (size_t i = 0; i < columns.size(); ++i) {
    std::string assignment = DBHelper->QuoteName(columns[i]) + "=" + values[i];
    if (Upper(columns[i]) != key)
      sets += (sets.empty() ? "" : ",") + assignment;
    else
      where = "where " + assignment + " ";
  }
  // Without a key column the statement would change every row of the table.
  if (where.empty())
    throw EArgumentError("The update key \"" + TableStruct->GetUpdateKey() + "\" is not one of the columns");
  // "set" with nothing behind it runs nowhere.
  if (sets.empty())
    throw EArgumentError("The update key \"" + TableStruct->GetUpdateKey() +
                         "\" is the only column the script writes: an Update has no other column to set.");
  return "update " + FullTableName() + " set " + sets + "\r\n" + where;
}

std::string TSqlCreator::GetUpsertSql() {
  CheckPrepared(0);
  std::vector<std::string> columns, values;
  WrittenColumns(columns, values);
  return DBHelper->GetUpsertSql(TableStruct->GetSchema(), TableStruct->GetTableName(), TableStruct->GetUpdateKey(),
                                columns, values);
}

std::string TSqlCreator::GetTruncateSql() { return "truncate table " + FullTableName(); }
std::string TSqlCreator::GetDeleteSql() { return "delete from " + FullTableName(); }

void TSqlCreator::CheckPrepared(int index) const {
  if (!TableStruct || !DBHelper) throw Exception("TSqlCreator: no table structure set");
  if (ParamNames.size() != static_cast<size_t>(TableStruct->GetSourceColumnNames().Count()) ||
      (index >= 0 && static_cast<size_t>(index) > ParamNames.size()))
    throw Exception("TSqlCreator: Prepare must run before statements and values");
}

void TSqlCreator::CheckIndex(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= ParamNames.size())
    throw EArgumentError("Column index " + std::to_string(index) + " out of range");
}

TSqlCreator::TValueRules TSqlCreator::RulesOf(int index) {
  const std::string& column = TableStruct->GetSourceColumnNames()[index];
  TValueRules r;
  if (KindAt(index, kDate)) {
    r.Kind = TValueRules::vkDate;
    r.DateFormat = TableStruct->GetDateFormats().Values(column);
    r.DateExpression = GetDateValueExpression(index);
    TDateFormatParser* parser = GetDateFormatParser();
    r.DateKept = !parser || parser->KeepsDateText(r.DateFormat);
    if (parser && r.DateExpression != PlainExpression(index)) TakeReadRules(index, *parser, r);
  } else if (TypeAt(index) == ftBoolean) {
    r.Kind = TValueRules::vkBoolean;
  } else if (KindAt(index, kNumber)) {
    r.Kind = TValueRules::vkNumber;
  } else if (KindAt(index, kBinary)) {
    r.Kind = TValueRules::vkBinary;
  }
  const TStringList& nulls = TableStruct->GetNullValues();
  r.HasNullText = nulls.IndexOfName(column) >= 0;
  if (r.HasNullText) r.NullText = nulls.Values(column);
  return r;
}

// A value goes into the conversion of the column's format only where that
// format reads it (its layout, a date that exists): the target's function
// refuses any other, or reads another date (a format reading less than the
// value leaves the rest unread). Which of the server's layouts the format
// reads is found once; for a layout it does not read, the conversion of the
// layout itself is kept.
void TSqlCreator::TakeReadRules(int index, TDateFormatParser& parser, TValueRules& r) {
  if (Lower(r.DateFormat) == "detect per record") return;
  std::string generic = parser.GenericFormatOf(r.DateFormat);
  if (generic.empty()) generic = r.DateFormat;
  if (!FindDateFormat(generic)) return;  // a format of the user's own: every value goes in
  auto read = std::make_shared<TDateRead>();
  read->Format = generic;
  for (int layout = 0; layout < kServerLayouts; ++layout) {
    TDateFormatParser::TDateTimeFields fields;
    bool reads = false;
    try {
      reads = parser.TryParseDateTimeFields(kLayoutSamples[layout], generic, fields);
    } catch (const EConvertError&) {
    }
    if (reads) read->Layouts |= 1u << layout;
  }
  const std::string ref = ":" + ParamNames[static_cast<size_t>(index)];
  const char* const layouts[3] = {"yyyy-mm-dd", "yyyy-mm-dd hh24:mi:ss", "yyyy-mm-dd hh24:mi:ss.ffffff"};
  for (int i = 0; i < 3; ++i) {
    const std::string expression = DateConversion(index, layouts[i]);
    const size_t at = expression.find(ref);
    if (at == std::string::npos) continue;
    read->Before[i] = expression.substr(0, at);
    read->Behind[i] = expression.substr(at + ref.size());
  }
  r.Read = std::move(read);
}

std::string TSqlCreator::SetParamValue(const std::string& statement, int index, const std::string& value) {
  CheckPrepared(index);
  CheckIndex(index);
  TValueRules rules = RulesOf(index);
  std::string literal;
  const bool whole = AppendLiteral(index, rules, value, literal);
  return Substitute(statement, index, literal, whole ? rules.DateExpression : std::string());
}

std::string TSqlCreator::SetParamNull(const std::string& statement, int index) {
  CheckPrepared(index);
  CheckIndex(index);
  // A date's whole conversion expression becomes null, not the conversion of null.
  return Substitute(statement, index, "null", KindAt(index, kDate) ? GetDateValueExpression(index) : std::string());
}

bool TSqlCreator::AppendLiteral(int index, const TValueRules& rules, std::string_view value, std::string& out) {
  // Only the user's own null text of the column turns a value into null; a
  // text that reads "null" is a text like any other.
  const bool nullText = rules.HasNullText && SameText(rules.NullText, value);
  bool whole = false;
  switch (rules.Kind) {
    case TValueRules::vkDate: AppendDateLiteral(rules, nullText ? std::string_view("null") : value, out, whole); break;
    case TValueRules::vkBoolean: AppendBooleanLiteral(index, value, out); break;
    case TValueRules::vkNumber: AppendNumberLiteral(index, value, nullText, out); break;
    case TValueRules::vkBinary:
    case TValueRules::vkText:
      if (nullText) {
        out += "null";
      } else if (rules.Kind == TValueRules::vkBinary && IsHexDigits(value)) {
        // Bytes come as hexadecimal digits and go in as the dialect's binary
        // literal. A LOB unloaded to a file of its own comes as the file's
        // path and stays a text.
        if (Dialect->BinaryAround) {
          out += Dialect->BinaryPrefix;
          out += value;
          out += Dialect->BinarySuffix;
        } else {
          out += DBHelper->GetBinaryLiteral(std::string(value));
        }
      } else {
        if (rules.Kind == TValueRules::vkText && !Dialect->TextPrefix.empty()) out += Dialect->TextPrefix;
        AppendQuoted(value, out);
      }
      break;
  }
  return whole;
}

void TSqlCreator::AppendDateLiteral(const TValueRules& rules, std::string_view value, std::string& out, bool& whole) {
  // Line breaks become blanks; most dates hold none.
  std::string_view v = value;
  if (HoldsBreak(v)) {
    DateScratch = LineBreaksToSpaces(std::string(value));
    v = DateScratch;
  }
  const std::string_view t = TrimmedView(v);
  const std::string& keyword = Dialect->TimeKeyword;
  if (IsImpossibleDate(t)) {
    // No conversion turns it into another date: the target gets the
    // server's text as it is (its zero date of any precision too, which
    // reads like a null word), and refuses it if it holds no such date.
    AppendQuoted(v, out);
    whole = true;
  } else if (IsNullDateLowered(t)) {
    out += "null";
    whole = true;
  } else if (!keyword.empty() && EqualsLowered(t, keyword)) {
    for (char c : t) out += LoCase(c);
    whole = true;
  } else if (rules.Read && !ReadsDate(*rules.Read, t, out, whole)) {
    // The server's date text in its own layout's conversion (out), or no date the format reads.
    if (!whole) throw EConvertError("The column's date format \"" + rules.DateFormat + "\" cannot read the value");
  } else if (rules.DateKept) {
    // The server's own date text, already in the form the target reads.
    AppendQuoted(v, out);
  } else {
    if (v.data() != DateScratch.data()) DateScratch.assign(v);
    AppendQuoted(GetDateFormatParser()->NormalizeDateText(DateScratch, rules.DateFormat), out);
  }
}

bool TSqlCreator::ReadsDate(const TDateRead& read, std::string_view t, std::string& out, bool& whole) {
  const int layout = ServerLayoutOf(t);
  if (layout < 0) {
    TDateFormatParser::TDateTimeFields fields;
    return GetDateFormatParser()->TryParseDateTimeFields(std::string(t), read.Format, fields);
  }
  if (read.Layouts & (1u << layout)) return true;
  // The server's text of a date goes in through the conversion of its own
  // layout, a fraction with six digits: the target reads the date it is.
  const int conversion = std::min(layout, 2);
  if (read.Before[conversion].empty()) return false;
  out += read.Before[conversion];
  if (layout > kDateTimeLayout) {
    std::string sixDigits(t);
    sixDigits.append(static_cast<size_t>(kServerLayouts - 1 - layout), '0');
    AppendQuoted(sixDigits, out);
  } else {
    AppendQuoted(t, out);
  }
  out += read.Behind[conversion];
  whole = true;
  return false;
}

void TSqlCreator::AppendNumberLiteral(int index, std::string_view value, bool nullText, std::string& out) {
  // A plain number goes in as it is once the column's values are known to
  // be plain numbers.
  if (!nullText && NumberFormats[static_cast<size_t>(index)] == nfNormal &&
      NumberParser->GetDecimalSeparator() == '.' && IsSqlNumber(value)) {
    // Where a bare number could lose digits, one that would is a text.
    if (Dialect->QuoteInexactNumbers && !SqliteKeepsBareNumber(value))
      AppendQuoted(value, out);
    else
      out += value;
    return;
  }
  std::string v = LineBreaksToSpaces(nullText ? std::string("null") : std::string(value));
  std::string t = Lower(Trim(v));
  if (Contains(t, "(")) v = Before(After(t, "(") + ")", ")");
  if (t == "null" || t == "n/a" || t == "na" || t == "nan" || t == "-" || t == "--" || t.empty()) {
    out += "null";
    return;
  }
  std::string n = ParseNumber(index, v, "SQL");
  // Only a valid number goes in bare; anything else stays text.
  if (!IsSqlNumber(n))
    AppendQuoted(value, out);
  else if (Dialect->QuoteInexactNumbers && !SqliteKeepsBareNumber(n))
    AppendQuoted(n, out);
  else
    out += n;
}

void TSqlCreator::AppendBooleanLiteral(int index, std::string_view value, std::string& out) {
  if (value.empty()) {
    out += "null";
    return;
  }
  std::string n = ParseNumber(index, std::string(value), "SQL");
  int64_t number = 0;
  if (!TryStrToInt64(n, number)) throw EConvertError("'" + n + "' is not a valid integer value");
  if (Contains(Lower(TableStruct->GetDBType()), "postgres"))
    out += number != 0 ? "True" : "False";
  else
    out += std::to_string(number);
}

void TSqlCreator::AppendQuoted(std::string_view text, std::string& out) const {
  out += '\'';
  if (!Dialect->ByBytes) {
    out += DBHelper->EscapeString(std::string(text));
  } else {
    const bool* stop = Dialect->Stop;
    const char* p = text.data();
    const char* const end = p + text.size();
    for (;;) {
      // A clean run, scanned in a loop of its own, then copied at once.
      const char* run = p;
      while (p != end && !stop[static_cast<unsigned char>(*p)]) ++p;
      out.append(run, static_cast<size_t>(p - run));
      if (p == end) break;
      const unsigned char c = static_cast<unsigned char>(*p++);
      out += Dialect->Replacement[c];
    }
  }
  out += '\'';
}

std::string TSqlCreator::Substitute(const std::string& statement, int index, const std::string& literal,
                                    const std::string& expression) const {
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

void TSqlCreator::CompileRowStatement(const std::string& statement) {
  CheckPrepared(0);
  auto row = std::make_unique<TRowStatement>();
  row->Text = statement;
  const TSqlLexis lexis = LexisOf(*DBHelper);
  const size_t columns = ParamNames.size();
  std::vector<std::string> refs;
  for (size_t i = 0; i < columns; ++i) {
    // A column left out keeps plain text rules: its values go nowhere, and
    // none of them fails.
    row->Rules.push_back(IsLeftOut(static_cast<int>(i)) ? TValueRules() : RulesOf(static_cast<int>(i)));
    refs.push_back(":" + ParamNames[i]);
    const std::string& ref = refs.back();
    const std::string& expression = row->Rules[i].DateExpression;
    const size_t prefix = expression.empty() ? std::string::npos : expression.find(ref);
    for (size_t pos : FindReferences(statement, ref, lexis)) {
      TRowStatement::TPlace place{static_cast<int>(i), pos, pos + ref.size(), pos, pos + ref.size()};
      if (prefix != std::string::npos && pos >= prefix &&
          statement.compare(pos - prefix, expression.size(), expression) == 0) {
        place.Begin = pos - prefix;
        place.End = place.Begin + expression.size();
      } else if (!expression.empty()) {
        row->OneByOne = true;  // the expression could appear once other values are in
      }
      row->Places.push_back(place);
    }
  }
  std::sort(row->Places.begin(), row->Places.end(),
            [](const TRowStatement::TPlace& a, const TRowStatement::TPlace& b) { return a.Begin < b.Begin; });
  for (size_t i = 1; i < row->Places.size(); ++i)
    if (row->Places[i - 1].End > row->Places[i].Begin) row->OneByOne = true;
  // Every place takes each shape of literal (a bare word, a quoted text, the
  // binary literal) in its reference or for its whole expression, and the
  // statement must still read the same: every other reference found where
  // it was.
  auto readsTheSame = [&](size_t p, size_t from, size_t to, const std::string& literal) {
    const std::string probe = statement.substr(0, from) + literal + statement.substr(to);
    for (size_t column = 0; column < columns; ++column) {
      std::vector<size_t> expected;
      for (size_t q = 0; q < row->Places.size(); ++q) {
        const TRowStatement::TPlace& other = row->Places[q];
        if (q == p || other.Column != static_cast<int>(column)) continue;
        expected.push_back(other.RefBegin < from ? other.RefBegin : other.RefBegin - (to - from) + literal.size());
      }
      if (FindReferences(probe, refs[column], lexis) != expected) return false;
    }
    return true;
  };
  const std::string shapes[] = {"null", "'v'", DBHelper->GetBinaryLiteral("00")};
  for (size_t p = 0; p < row->Places.size() && !row->OneByOne; ++p) {
    const TRowStatement::TPlace& place = row->Places[p];
    for (const std::string& shape : shapes)
      if (!readsTheSame(p, place.RefBegin, place.RefEnd, shape) || !readsTheSame(p, place.Begin, place.End, shape))
        row->OneByOne = true;
  }
  row->Literals.resize(columns);
  row->States.assign(columns, TRowStatement::vsUnset);
  Row = std::move(row);
}

void TSqlCreator::BeginRow() {
  if (!Row) throw Exception("TSqlCreator: CompileRowStatement must run before rows");
  std::fill(Row->States.begin(), Row->States.end(), TRowStatement::vsUnset);
  Row->Order.clear();
}

void TSqlCreator::SetRowValue(int index, std::string_view value) {
  if (!Row) throw Exception("TSqlCreator: CompileRowStatement must run before rows");
  CheckIndex(index);
  const size_t i = static_cast<size_t>(index);
  // A column set before keeps its first value, as in the statement.
  const bool first = Row->States[i] == TRowStatement::vsUnset;
  std::string& literal = first ? Row->Literals[i] : Row->Discarded;
  literal.clear();
  const bool whole = AppendLiteral(index, Row->Rules[i], value, literal);
  if (!first) return;
  Row->States[i] = whole ? TRowStatement::vsWhole : TRowStatement::vsInReference;
  if (Row->OneByOne) Row->Order.push_back(index);
}

void TSqlCreator::SetRowNull(int index) {
  if (!Row) throw Exception("TSqlCreator: CompileRowStatement must run before rows");
  CheckIndex(index);
  const size_t i = static_cast<size_t>(index);
  if (Row->States[i] != TRowStatement::vsUnset) return;
  Row->Literals[i] = "null";
  Row->States[i] = Row->Rules[i].Kind == TValueRules::vkDate ? TRowStatement::vsWhole : TRowStatement::vsInReference;
  if (Row->OneByOne) Row->Order.push_back(index);
}

bool TSqlCreator::RowValueIsNull(int index) const {
  if (!Row || index < 0 || static_cast<size_t>(index) >= Row->States.size()) return false;
  const size_t i = static_cast<size_t>(index);
  return Row->States[i] != TRowStatement::vsUnset && Row->Literals[i] == "null";
}

void TSqlCreator::AppendRow(std::string& out) const {
  if (!Row) throw Exception("TSqlCreator: CompileRowStatement must run before rows");
  const std::string& text = Row->Text;
  if (Row->OneByOne) {
    std::string statement = text;
    for (int index : Row->Order) {
      const size_t i = static_cast<size_t>(index);
      const bool whole = Row->States[i] == TRowStatement::vsWhole;
      statement = Substitute(statement, index, Row->Literals[i], whole ? Row->Rules[i].DateExpression : std::string());
    }
    out += statement;
    return;
  }
  // The size first, then one copy of each piece.
  const size_t size = RowSize();
  const size_t start = out.size();
  out.resize(start + size);
  PutRow(out.data() + start);
}

size_t TSqlCreator::RowSize() const {
  if (!Row) throw Exception("TSqlCreator: CompileRowStatement must run before rows");
  if (Row->OneByOne) return std::string::npos;
  size_t size = Row->Text.size();
  for (const TRowStatement::TPlace& place : Row->Places) {
    const size_t i = static_cast<size_t>(place.Column);
    if (Row->States[i] == TRowStatement::vsWhole)
      size = size - (place.End - place.Begin) + Row->Literals[i].size();
    else if (Row->States[i] == TRowStatement::vsInReference)
      size = size - (place.RefEnd - place.RefBegin) + Row->Literals[i].size();
  }
  return size;
}

void TSqlCreator::PutRow(char* to) const {
  if (!Row || Row->OneByOne) throw Exception("TSqlCreator: the row is filled one value after the other");
  const std::string& text = Row->Text;
  auto put = [&to](const char* from, size_t count) {
    std::memcpy(to, from, count);
    to += count;
  };
  size_t at = 0;
  for (const TRowStatement::TPlace& place : Row->Places) {
    const size_t i = static_cast<size_t>(place.Column);
    const std::string& literal = Row->Literals[i];
    switch (Row->States[i]) {
      case TRowStatement::vsUnset: break;
      case TRowStatement::vsWhole:
        put(text.data() + at, place.Begin - at);
        put(literal.data(), literal.size());
        at = place.End;
        break;
      case TRowStatement::vsInReference:
        put(text.data() + at, place.RefBegin - at);
        put(literal.data(), literal.size());
        at = place.RefEnd;
        break;
    }
  }
  put(text.data() + at, text.size() - at);
}

std::string TSqlCreator::ParseNumber(int index, const std::string& value, const std::string& target) {
  CheckPrepared(index);
  TNumberFormat& kind = NumberFormats.at(static_cast<size_t>(index));
  if (kind == nfUndefined) {
    kind = NumberParser->GetNumberKind(value);
    TLog::Global()->Debug("In TSqlCreator.ParseNumber, " + TableStruct->GetSourceColumnNames()[index] + " => " +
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
  for (std::string_view word : kNullDates)
    if (text == word) return true;
  return SameText(text, "N/A");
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

TFieldType TSqlCreator::GetFieldType(int index) const { return TableStruct->GetFieldTypeAt(index); }

TFieldType TSqlCreator::TypeAt(int index) const {
  if (TableStruct->HasFieldTypes()) return TableStruct->GetFieldTypeAt(index);
  return index >= 0 && static_cast<size_t>(index) < TypedFieldTypes.size() ? TypedFieldTypes[static_cast<size_t>(index)]
                                                                           : ftUnknown;
}

std::string TSqlCreator::GetParamName(int index) const { return ParamNames.at(static_cast<size_t>(index)); }
std::string TSqlCreator::GetValueExpression(int index) const { return ValueExpressions.at(static_cast<size_t>(index)); }

bool TSqlCreator::IsDateColumn(const std::string& column) const { return Holds(DateColumns, column); }
bool TSqlCreator::IsNumberColumn(const std::string& column) const { return Holds(NumberColumns, column); }
bool TSqlCreator::IsLobColumn(const std::string& column) const { return Holds(LobColumns, column); }
bool TSqlCreator::IsBinaryColumn(const std::string& column) const { return Holds(BinaryColumns, column); }
void TSqlCreator::ClearDateFormats() { TableStruct->GetDateFormats().Clear(); }
