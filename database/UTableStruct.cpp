/*
 * Holds a conversion's target and its source columns, and fills in what sample rows reveal about
 * each column. The three sample readers walk SourceColumnNames by position against the width of
 * the first sample row, and they throw when a column lies beyond that width. ReadSourceSample only
 * replaces "auto detect" entries of DateFormats. The two to-file readers rebuild DateFormats and
 * NumberColumns. ReadSourceSampleForFieldTypes rebuilds both the name map FieldTypes and the
 * positional SourceFieldTypes. Type lookups use the positional vector when its length matches the
 * column count and fall back to the name map otherwise. Date detection always goes through the
 * parser that SetDBType installed, so a new database type must be set before samples are read.
 */
#include "database/UTableStruct.h"

#include <charconv>
#include <cstdint>

#include "database/UDBConvertObjectFactory.h"
#include "database/UDBType.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Utf.h"

namespace {

// The message for a source column beyond the sample's width; for index 5 and count 3 it contains
// "FieldIndex: 5 >" and "Source Column Count: 3 - 1".
std::string CountError(const std::string& step, const std::string& column, int index, int count) {
  return "TTableStruct." + step + ", FieldName: " + column + " FieldIndex: " + std::to_string(index) + " > " +
         " Source Column Count: " + std::to_string(count) + " - 1";
}

// Only spaces and tabs are stripped, with no copy made; a text of blanks alone becomes empty.
std::string_view Blankless(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// One leading '+' is removed because from_chars accepts '-' but not '+'. " 42" and "+7" pass;
// "1.0", "", "++5" and "3000000000" (out of range) fail.
bool IsInt32Text(const std::string& text) {
  std::string_view s = Blankless(text);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  int32_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return !s.empty() && ec == std::errc() && p == s.data() + s.size();
}

// The same test over the 64-bit range, so "3000000000" passes here.
bool IsInt64Text(const std::string& text) {
  std::string_view s = Blankless(text);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return !s.empty() && ec == std::errc() && p == s.data() + s.size();
}

// A row shorter than the first reads as empty for the cells it lacks, and AllValues then skips
// those cells as blanks. The static empty string keeps the returned reference valid.
const std::string& CellOf(const std::vector<std::string>& row, int index) {
  static const std::string kEmpty;
  return index < static_cast<int>(row.size()) ? row[static_cast<size_t>(index)] : kEmpty;
}

// Every value that is neither empty nor "N/A" passes the test, and there is one.
template <class Test>
bool AllValues(const TSampleRows& sample, int index, Test test) {
  // The position is checked against the first row only; shorter later rows are handled by CellOf.
  if (sample.empty() || index < 0 || index >= static_cast<int>(sample.front().size())) return false;
  bool any = false;
  for (const auto& row : sample) {
    const std::string& v = CellOf(row, index);
    // Blanks and "N/A" in any letter case count as missing values, not as failures.
    if (v.empty() || UpperCase(v) == "N/A") continue;
    if (!test(v)) return false;
    any = true;
  }
  // A column holding only blanks and "N/A" gives false, not a vacuous true.
  return any;
}

}  // namespace

// The parser exists from the start, so date detection works before any SetDBType.
TTableStruct::TTableStruct() : DateFormatParser(std::make_unique<TDateFormatParser>()) {
  DateFormats.NameValueSeparator = kColumnSettingSeparator;
  NullValues.NameValueSeparator = kColumnSettingSeparator;
}

TTableStruct::~TTableStruct() = default;

void TTableStruct::Clear() {
  Schema.clear();
  TableName.clear();
  UpdateKey.clear();
  WriteMode = "Replace";
  OriginColumnNames.Clear();
  DBFieldTypes.Clear();
  FieldTypes.clear();
  SourceFieldTypes.clear();
  DateFormats.Clear();
  NullValues.Clear();
  NumberColumns.Clear();
  SourceColumnNames.Clear();
}

// Setting the same type again keeps the present parser.
void TTableStruct::SetDBType(const std::string& dbType) {
  if (dbType == FDBType) return;
  FDBType = dbType;
  DateFormatParser.reset();
  if (dbType.empty())
    DateFormatParser = std::make_unique<TDateFormatParser>();
  else
    DateFormatParser = TDBConvertObjectFactory::CreateDateFormatParser(dbType);
}

// Changed names drop the positional types, which would otherwise label the wrong columns; the name
// map stays.
void TTableStruct::SetColumnNames(const TStringList& names) {
  if (names.Equals(SourceColumnNames)) return;
  SourceColumnNames.Assign(names);
  SourceFieldTypes.clear();
}

// A column with no known type is still listed, under the name of ftUnknown.
std::unique_ptr<TStringList> TTableStruct::GetFieldTypeNames() const {
  auto result = std::make_unique<TStringList>();
  for (int i = 0; i < SourceColumnNames.Count(); ++i) {
    TFieldType type = ftUnknown;
    FindFieldTypeAt(i, type);
    result->Add(SourceColumnNames[i] + "=" + FieldTypeName(type));
  }
  return result;
}

// A vector whose length differs from the column count (3 types for 4 names, say) is ignored
// entirely, and the name map answers.
bool TTableStruct::FindFieldTypeAt(int index, TFieldType& type) const {
  if (index < 0 || index >= SourceColumnNames.Count()) return false;
  if (SourceFieldTypes.size() == static_cast<size_t>(SourceColumnNames.Count())) {
    type = SourceFieldTypes[static_cast<size_t>(index)];
    return true;
  }
  auto it = FieldTypes.find(SourceColumnNames[index]);
  if (it == FieldTypes.end()) return false;
  type = it->second;
  return true;
}

// By name only: two source columns of one name share whichever entry was written last.
TFieldType TTableStruct::GetFieldType(const std::string& column) const {
  auto it = FieldTypes.find(column);
  return it == FieldTypes.end() ? ftUnknown : it->second;
}

TFieldType TTableStruct::GetFieldTypeAt(int index) const {
  TFieldType type = ftUnknown;
  FindFieldTypeAt(index, type);
  return type;
}

bool TTableStruct::HasAutoDetectDateFormat() const {
  for (int i = 0; i < DateFormats.Count(); ++i)
    if (LowerCase(DateFormats.ValueFromIndex(i)) == "auto detect") return true;
  return false;
}

bool TTableStruct::TakesDateFormat(TFieldType type) {
  return type == ftUnknown || (IsDateTimeFieldType(type) && type != ftTime);
}

// At least one digit is required on either side of the point, and an exponent needs its own digit.
// "-.5", "5." and "1e10" pass; ".", "1e", "1,5" and "0x1F" fail.
bool TTableStruct::IsNumberText(const std::string& text) {
  std::string_view s = Blankless(text);
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exp = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exp;
    if (exp == 0) return false;
  }
  return i == s.size();
}

bool TTableStruct::IsNumberColumn(const TSampleRows& sample, int index) {
  return AllValues(sample, index, [](const std::string& v) { return IsNumberText(v); });
}

// Integers beyond 32 bits fail here, so they fall through to the float test.
bool TTableStruct::IsIntegerColumn(const TSampleRows& sample, int index) {
  return AllValues(sample, index, [](const std::string& v) { return IsInt32Text(v); });
}

// Any number qualifies; ReadSourceSampleForFieldTypes tests integers first.
bool TTableStruct::IsFloatColumn(const TSampleRows& sample, int index) {
  return AllValues(sample, index, [](const std::string& v) { return IsNumberText(v) || IsInt64Text(v); });
}

// One long cell is enough, unlike the number tests, which need every value. Length is counted in
// UTF-16 units, so a character outside the basic plane counts twice.
bool TTableStruct::IsLongTextColumn(const TSampleRows& sample, int index) {
  if (sample.empty() || index < 0 || index >= static_cast<int>(sample.front().size())) return false;
  for (const auto& row : sample)
    if (Utf16Length(CellOf(row, index)) >= 256) return true;
  return false;
}

// The parser's answer is dropped when it reports no detection, names an Excel notation, is exactly
// "yyyymm" or "yymmdd", or is empty. Any other answer is translated into the dialect's notation.
std::string TTableStruct::DetectedDateFormat(const TSampleRows& sample, int index) {
  const std::string format = DateFormatParser->DetectColumnFormat(sample, static_cast<size_t>(index));
  // The no-detection and Excel checks ignore letter case; the two short patterns are compared
  // exactly.
  const std::string upper = UpperCase(format);
  if (upper == "CANNOT DETECT" || upper.find("EXCEL") != std::string::npos || format == "yyyymm" ||
      format == "yymmdd" || format.empty())
    return {};
  return DateFormatParser->TranslateFormat(format);
}

// The result of DetectColumnDBFormat is stored as it comes, even when it is empty.
void TTableStruct::ReadSourceSample(const TSampleRows& sample) {
  if (DateFormats.Count() == 0 || sample.empty()) return;
  const int count = static_cast<int>(sample.front().size());
  for (int i = 0; i < DateFormats.Count(); ++i) {
    if (LowerCase(DateFormats.ValueFromIndex(i)) != "auto detect") continue;
    const std::string column = DateFormats.Names(i);
    const int index = SourceColumnNames.IndexOf(column);
    if (index < 0) continue;  // not a source column: the entry stays as it is
    // With 3 cells per row, index 3 throws, since 3 > 3 - 1.
    if (index > count - 1) throw Exception(CountError("ReadSourceSample", column, index, count));
    DateFormats.SetValueFromIndex(i, DateFormatParser->DetectColumnDBFormat(sample, static_cast<size_t>(index)));
  }
}

void TTableStruct::ReadSourceSampleForToFile(const TSampleRows& sample) { ReadTypedSourceSampleForToFile(sample, {}); }

void TTableStruct::ReadTypedSourceSampleForToFile(const TSampleRows& sample, const std::vector<TFieldType>& types) {
  // An empty sample returns before anything is cleared, so earlier findings survive.
  if (sample.empty()) return;
  // Both lists are rebuilt from scratch, so entries set before this call are lost.
  DateFormats.Clear();
  NumberColumns.Clear();
  const int count = static_cast<int>(sample.front().size());
  for (int index = 0; index < SourceColumnNames.Count(); ++index) {
    const std::string& column = SourceColumnNames[index];
    if (index > count - 1) throw Exception(CountError("ReadSourceSampleForToFile", column, index, count));
    // Columns beyond the end of types count as untyped and are judged by their values.
    const TFieldType type = static_cast<size_t>(index) < types.size() ? types[static_cast<size_t>(index)] : ftUnknown;
    if (type != ftUnknown) {
      // A column of a known type is what its type says, whatever its values
      // look like; a time keeps the server's text.
      if (TakesDateFormat(type)) {
        if (const std::string format = DetectedDateFormat(sample, index); !format.empty())
          AddColumnSetting(DateFormats, column, format);
      } else if (IsNumericFieldType(type)) {
        NumberColumns.Add(column);
      }
      continue;
    }
    // A column that looks like both a date and a number is recorded as a date only.
    const std::string format = DetectedDateFormat(sample, index);
    if (!format.empty())
      AddColumnSetting(DateFormats, column, format);
    else if (IsNumberColumn(sample, index))
      NumberColumns.Add(column);
  }
}

void TTableStruct::ReadSourceSampleForFieldTypes(const TSampleRows& sample) {
  FieldTypes.clear();
  // Every column starts as ftString in both the map and the vector, so even an empty sample leaves
  // a full, positional set of types.
  for (const std::string& column : SourceColumnNames) FieldTypes.emplace(column, ftString);
  SourceFieldTypes.assign(static_cast<size_t>(SourceColumnNames.Count()), ftString);
  if (sample.empty()) return;
  const int count = static_cast<int>(sample.front().size());
  for (int index = 0; index < SourceColumnNames.Count(); ++index) {
    const std::string& column = SourceColumnNames[index];
    if (index > count - 1) throw Exception(CountError("ReadSourceSampleForFieldTypes", column, index, count));
    // Tests run in priority order: long text, date, 32-bit integer, then any number. A numeric
    // column with a cell of 256 or more units becomes ftMemo.
    TFieldType type = ftString;
    if (IsLongTextColumn(sample, index)) {
      type = ftMemo;
    } else if (std::string format = DetectedDateFormat(sample, index); !format.empty()) {
      // A translated format containing "ff" gives ftTimeStamp; any other format gives ftDateTime.
      type = format.find("ff") != std::string::npos ? ftTimeStamp : ftDateTime;
    } else if (IsIntegerColumn(sample, index)) {
      type = ftInteger;
    } else if (IsFloatColumn(sample, index)) {
      type = ftFloat;
    }
    // The map keeps the type of the last column of each name, while the vector keeps each
    // position's own.
    FieldTypes[column] = type;
    SourceFieldTypes[static_cast<size_t>(index)] = type;
  }
}
