/*
 * Implements the field-type names and the TField and TDataSet members declared in DB.h. A TField
 * holds its value in one of two ways: as a pointer into a row that a data set keeps (SetRawData),
 * or as its own string (SetAsString, Clear, SetBitData). AsStringView reads whichever one
 * FOwnsData selects, and every As... conversion parses that text. The date and time conversions
 * share one parser that fills a TParsedDateTime; AsDateTime turns it into a day count, and the
 * time-stamp methods copy its members. TDataSet finds fields by index, or by name ignoring ASCII
 * case.
 */
#include "platform/db/DB.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace {

// Indexed by TFieldType value, so the entries must stay in the enum's order; the static_assert
// below checks only that the counts match.
const char* const kFieldTypeNames[] = {
    "ftUnknown",    "ftString",          "ftSmallint",      "ftInteger",     "ftWord",         "ftBoolean",
    "ftFloat",      "ftCurrency",        "ftBCD",           "ftDate",        "ftTime",         "ftDateTime",
    "ftBytes",      "ftVarBytes",        "ftAutoInc",       "ftBlob",        "ftMemo",         "ftGraphic",
    "ftFmtMemo",    "ftParadoxOle",      "ftDBaseOle",      "ftTypedBinary", "ftCursor",       "ftFixedChar",
    "ftWideString", "ftLargeint",        "ftADT",           "ftArray",       "ftReference",    "ftDataSet",
    "ftOraBlob",    "ftOraClob",         "ftVariant",       "ftInterface",   "ftIDispatch",    "ftGuid",
    "ftTimeStamp",  "ftFMTBcd",          "ftFixedWideChar", "ftWideMemo",    "ftOraTimeStamp", "ftOraInterval",
    "ftLongWord",   "ftShortint",        "ftByte",          "ftExtended",    "ftConnection",   "ftParams",
    "ftStream",     "ftTimeStampOffset", "ftObject",        "ftSingle"};
constexpr int kFieldTypeCount = sizeof(kFieldTypeNames) / sizeof(kFieldTypeNames[0]);
// Adding an enum value without adding a name here stops compilation.
static_assert(kFieldTypeCount == ftSingle + 1, "one name per field type");

// Folds only A to Z, so bytes of 0x80 and above must match exactly; texts of different lengths
// never match.
bool SameTextAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Strips only spaces and tabs, so a line break stays and makes a numeric conversion fail.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// For the text abc with "integer value" the message reads 'abc' is not a valid integer value.
[[noreturn]] void RaiseConvert(std::string_view text, const char* what) {
  throw EConvertError("'" + std::string(text) + "' is not a valid " + what);
}

// Reads exactly `width` digits (width 0: one or more) at pos.
bool ReadNumber(std::string_view s, size_t& pos, size_t width, int& out) {
  size_t start = pos;
  while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && (width == 0 || pos - start < width)) ++pos;
  if (pos == start || (width != 0 && pos - start != width)) return false;
  std::from_chars(s.data() + start, s.data() + pos, out);
  return true;
}

// Result of ParseDateTimeText; members the text does not mention keep their zero defaults, and
// Negative applies to the time part only.
struct TParsedDateTime {
  bool HasDate = false;
  int Year = 0, Month = 0, Day = 0;
  bool Negative = false;
  int Hour = 0, Minute = 0, Second = 0;
  uint32_t Micro = 0;
  bool HasZone = false;
  int ZoneHour = 0, ZoneMinute = 0;
};

// Hours take any number of digits (a duration such as 838:59:59), while minutes and seconds take
// exactly two; seconds and the fraction are optional.
bool ParseTimePart(std::string_view s, size_t& pos, TParsedDateTime& r) {
  if (pos < s.size() && s[pos] == '-') {
    r.Negative = true;
    ++pos;
  }
  if (!ReadNumber(s, pos, 0, r.Hour)) return false;
  if (pos >= s.size() || s[pos] != ':') return false;
  ++pos;
  if (!ReadNumber(s, pos, 2, r.Minute)) return false;
  if (pos < s.size() && s[pos] == ':') {
    ++pos;
    if (!ReadNumber(s, pos, 2, r.Second)) return false;
  }
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    size_t start = pos;
    uint32_t micro = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      // Digits past the sixth are consumed but dropped, so .1234567 gives 123456.
      if (pos - start < 6) micro = micro * 10 + static_cast<uint32_t>(s[pos] - '0');
      ++pos;
    }
    if (pos == start) return false;
    // Pads to microseconds: .5 has one digit, so 5 is multiplied by 10 five times to give 500000.
    for (size_t n = pos - start; n < 6; ++n) micro *= 10;
    r.Micro = micro;
  }
  return true;
}

// "YYYY-MM-DD", "HH:MM:SS[.f]" or "YYYY-MM-DD HH:MM:SS[.f][ +hh:mm]".
bool ParseDateTimeText(std::string_view text, TParsedDateTime& r) {
  std::string_view s = Trim(text);
  size_t pos = 0;
  // Searching from index 1 keeps the sign of a negative time such as -12:30 from being taken as a
  // date separator.
  size_t dash = s.find('-', 1);
  size_t colon = s.find(':');
  // A dash before any colon means a date comes first; in "12:30 -05:00" the dash follows the
  // colon, so the text is a time with a zone.
  if (dash != std::string_view::npos && (colon == std::string_view::npos || dash < colon)) {
    if (!ReadNumber(s, pos, 0, r.Year) || pos >= s.size() || s[pos] != '-') return false;
    ++pos;
    if (!ReadNumber(s, pos, 0, r.Month) || pos >= s.size() || s[pos] != '-') return false;
    ++pos;
    if (!ReadNumber(s, pos, 0, r.Day)) return false;
    r.HasDate = true;
    // A bare date ends here with the time left at zero.
    if (pos == s.size()) return true;
    if (s[pos] != ' ' && s[pos] != 'T') return false;
    ++pos;
  }
  if (!ParseTimePart(s, pos, r)) return false;
  // One optional space before the zone, so "12:00+02:00" and "12:00 +02:00" both parse.
  if (pos < s.size() && s[pos] == ' ') ++pos;
  if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    bool negative = s[pos] == '-';
    ++pos;
    if (!ReadNumber(s, pos, 0, r.ZoneHour) || pos >= s.size() || s[pos] != ':') return false;
    ++pos;
    if (!ReadNumber(s, pos, 2, r.ZoneMinute)) return false;
    // Only the hour takes the sign: -05:30 gives ZoneHour -5 and ZoneMinute 30.
    if (negative) r.ZoneHour = -r.ZoneHour;
    r.HasZone = true;
  }
  // Any trailing text makes the whole parse fail.
  return pos == s.size();
}

// Days from 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the previous year and the leap
  // day falls at the end of a year.
  y -= m <= 2;
  // Floor division into 400-year eras, which also holds for negative years.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

}  // namespace

const char* FieldTypeName(TFieldType type) {
  int i = static_cast<int>(type);
  // Values outside the table, such as a cast integer, give "ftUnknown".
  return (i >= 0 && i < kFieldTypeCount) ? kFieldTypeNames[i] : kFieldTypeNames[0];
}

// Exact, case-sensitive match, so "ftstring" gives ftUnknown.
TFieldType FieldTypeFromName(std::string_view name) {
  for (int i = 0; i < kFieldTypeCount; ++i)
    if (name == kFieldTypeNames[i]) return static_cast<TFieldType>(i);
  return ftUnknown;
}

// ---------------------------------------------------------------- TField

TField::TField(std::string name, TFieldType type, int size)
    : FFieldName(std::move(name)), FDataType(type), FSize(size) {}

bool TField::IsBlob() const {
  switch (FDataType) {
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
    case ftOraBlob:
    case ftOraClob:
    case ftWideMemo:
    case ftTypedBinary: return true;
    default: return false;
  }
}

// NULL and an empty value both give an empty view; a non-owned view points into the data set's
// row, so it is valid only while that row is.
std::string_view TField::AsStringView() const {
  if (FNull) return {};
  if (FOwnsData) return FOwned;
  return std::string_view(FData, FLength);
}

int64_t TField::AsLargeInt() const {
  std::string_view s = Trim(AsStringView());
  // NULL returns 0 here, before the empty text could be rejected.
  if (FNull) return 0;
  int64_t v = 0;
  // A leading + is stripped here because from_chars does not accept it.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Rejects empty text, overflow and trailing characters, so "12abc" raises; the message quotes
  // the untrimmed text.
  if (ec != std::errc() || p != s.data() + s.size() || s.empty()) RaiseConvert(AsStringView(), "integer value");
  return v;
}

int TField::AsInteger() const {
  int64_t v = AsLargeInt();
  // For example, "3000000000" parses as int64 but raises here.
  if (v < INT32_MIN || v > INT32_MAX) RaiseConvert(AsStringView(), "integer value");
  return static_cast<int>(v);
}

double TField::AsFloat() const {
  if (FNull) return 0;
  std::string_view s = Trim(AsStringView());
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || s.empty()) RaiseConvert(AsStringView(), "floating point value");
  return v;
}

bool TField::AsBoolean() const {
  if (FNull) return false;
  std::string_view s = Trim(AsStringView());
  // Accepts true and false in any ASCII case; otherwise the text must be an integer, where any
  // nonzero value is true, so "2" is true and "yes" raises.
  if (SameTextAscii(s, "true")) return true;
  if (SameTextAscii(s, "false")) return false;
  int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || s.empty()) RaiseConvert(AsStringView(), "Boolean value");
  return v != 0;
}

TDateTime TField::AsDateTime() const {
  if (FNull) return 0;
  TParsedDateTime r;
  if (!ParseDateTimeText(AsStringView(), r)) RaiseConvert(AsStringView(), "date and time");
  double days = 0;
  // The all-zero date 0000-00-00 counts as no date, leaving only the time.
  if (r.HasDate && !(r.Year == 0 && r.Month == 0 && r.Day == 0)) {
    // Only the ranges are checked, not the length of the month.
    if (r.Month < 1 || r.Month > 12 || r.Day < 1 || r.Day > 31) RaiseConvert(AsStringView(), "date and time");
    // Day count relative to 1899-12-30: 2000-01-01 gives 36526, and 1899-12-29 06:00 gives -1 and
    // finally -1.25.
    days = static_cast<double>(DaysFromCivil(r.Year, static_cast<unsigned>(r.Month), static_cast<unsigned>(r.Day)) -
                               DaysFromCivil(1899, 12, 30));
  }
  // 12:00 gives 0.5; a negative time (a duration) makes the fraction negative.
  double time = (r.Hour * 3600.0 + r.Minute * 60.0 + r.Second + r.Micro / 1e6) / 86400.0;
  if (r.Negative) time = -time;
  // Before 1899-12-30 the fraction counts away from zero.
  return days < 0 ? days - time : days + time;
}

TSQLTimeStamp TField::AsSQLTimeStamp() const {
  TSQLTimeStamp ts;
  if (FNull) return ts;
  TParsedDateTime r;
  if (!ParseDateTimeText(AsStringView(), r)) RaiseConvert(AsStringView(), "date and time");
  ts.Year = static_cast<int16_t>(r.Year);
  ts.Month = static_cast<uint16_t>(r.Month);
  ts.Day = static_cast<uint16_t>(r.Day);
  ts.Hour = static_cast<uint16_t>(r.Hour);
  ts.Minute = static_cast<uint16_t>(r.Minute);
  ts.Second = static_cast<uint16_t>(r.Second);
  // Microseconds become milliseconds, with the rest dropped: .123456 gives 123. A text holding
  // only a time leaves the date at zero.
  ts.Fractions = r.Micro / 1000;
  return ts;
}

TSQLTimeStampOffset TField::AsSQLTimeStampOffset() const {
  TSQLTimeStampOffset ts;
  if (FNull) return ts;
  TParsedDateTime r;
  if (!ParseDateTimeText(AsStringView(), r)) RaiseConvert(AsStringView(), "date and time");
  ts.Year = static_cast<int16_t>(r.Year);
  ts.Month = static_cast<uint16_t>(r.Month);
  ts.Day = static_cast<uint16_t>(r.Day);
  ts.Hour = static_cast<uint16_t>(r.Hour);
  ts.Minute = static_cast<uint16_t>(r.Minute);
  ts.Second = static_cast<uint16_t>(r.Second);
  ts.Fractions = r.Micro / 1000;
  // Both zone members stay 0 when the text has no zone.
  ts.TimeZoneHour = static_cast<int16_t>(r.ZoneHour);
  ts.TimeZoneMinute = static_cast<int16_t>(r.ZoneMinute);
  return ts;
}

// Writes the text that AsStringView gives, so a NULL field writes an empty file.
void TField::SaveToFile(const std::string& fileName) const { WriteFileAtomic(fileName, AsStringView(), 0666); }

// Copies the value, so the field no longer depends on any data set's row.
void TField::SetAsString(std::string_view value) {
  FOwned.assign(value);
  FOwnsData = true;
  FNull = false;
}

void TField::Clear() {
  FOwned.clear();
  FOwnsData = true;
  FNull = true;
}

// Keeps only the pointer, so the data must outlive the field's use; this is why a query's field is
// valid only until the query moves.
void TField::SetRawData(const char* data, size_t length, bool isNull) {
  FOwnsData = false;
  FData = data;
  FLength = length;
  FNull = isNull;
}

void TField::SetBitData(const char* data, size_t length, bool isNull) {
  FOwnsData = true;
  FNull = isNull;
  FOwned.clear();
  if (isNull) return;
  uint64_t v = 0;
  // Bytes are taken most significant first: {0x01, 0x00} gives 256 and the text "256".
  for (size_t i = 0; i < length; ++i) v = (v << 8) | static_cast<unsigned char>(data[i]);
  char buf[24];
  // 24 bytes exceed the 20 digits of the largest uint64_t, so to_chars has room for every value.
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  FOwned.assign(buf, p);
}

// ---------------------------------------------------------------- TDataSet

TField& TDataSet::Fields(int index) {
  // Raises for a negative index as well as for one at or past FieldCount.
  if (index < 0 || index >= FieldCount()) throw EDatabaseError("Field index out of range: " + std::to_string(index));
  return *FFields[static_cast<size_t>(index)];
}

const TField& TDataSet::Fields(int index) const { return const_cast<TDataSet*>(this)->Fields(index); }

// Linear search in field order; with duplicate names the first field wins.
TField* TDataSet::FindField(std::string_view name) const {
  for (const auto& f : FFields)
    if (SameTextAscii(f->FieldName(), name)) return f.get();
  return nullptr;
}

// The message repeats the name as the caller gave it, not the field's own spelling.
TField& TDataSet::FieldByName(std::string_view name) const {
  TField* f = FindField(name);
  if (!f) throw EDatabaseError("Field '" + std::string(name) + "' not found");
  return *f;
}
