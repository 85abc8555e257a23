/*
 * Turns date and time texts into generic format names, database format names and date-time values.
 * TranslateFormat maps a generic format to the database's name for it; in this class it is the
 * identity, and the normalisation steps do nothing. EnsureInitialized builds, once, the map from
 * database format back to generic format and the list of format choices. NormalizeDateText keeps
 * per-call state (CurrentValue, CurrentFormat, the zone and weekday flags) that the helper steps
 * read and rewrite, and remembers the format it resolved for a fixed database format. Parsing
 * matches a layout's pattern and reads the capture groups by their roles.
 */
#include "database/UDateFormatParser.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "database/DBDateUtil.h"
#include "database/DBTextUtil.h"
#include "platform/rtl/Regex.h"

using namespace dbtext;

namespace {

// The whole trimmed text must be an integer: "", "12a", a leading '+' or a value beyond int all
// fail.
bool ReadInt(const std::string& text, int& value) {
  std::string t = Trim(text);
  if (t.empty()) return false;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  return ec == std::errc() && end == t.data() + t.size();
}

int IntOr(const std::string& text, int fallback) {
  int v = 0;
  return ReadInt(text, v) ? v : fallback;
}

// Same rule for a number with '.' as decimal point, independent of the locale.
bool ReadDouble(const std::string& text, double& value) {
  std::string t = Trim(text);
  if (t.empty()) return false;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  return ec == std::errc() && end == t.data() + t.size();
}

// Gives the shortest general-notation text for error messages, or "?" when the buffer is too
// small.
std::string GeneralNumber(double x) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general);
  return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

// Removes the text of group `group` of the first match, at its own place.
bool RemoveMatchedGroup(std::string& value, const TRegex& regex, int group) {
  TRegexMatch m = regex.Match(value);
  if (!m.Success() || !m.GroupMatched(group)) return false;
  value.erase(static_cast<size_t>(m.GroupOffset(group)), static_cast<size_t>(m.GroupLength(group)));
  return true;
}

}  // namespace

TDateFormatParser::TDateFormatParser()
    : Detector(std::make_unique<TDateFormatDetector>()), Translator(std::make_unique<TDateLocaleTranslator>()) {}

TDateFormatParser::~TDateFormatParser() = default;

// The month-word and AM/PM-word caches record which formats held words of the old locale, so they
// are dropped with it.
void TDateFormatParser::SetLocale(const TDateLocale& locale) {
  Translator = std::make_unique<TDateLocaleTranslator>(locale);
  ClearFormatCaches();
}

void TDateFormatParser::EnsureInitialized() {
  if (FInitialized) return;
  FInitialized = true;
  // Several generic formats may translate to the same database format: the map keeps the last one,
  // while order keeps the first-seen position without duplicates. With the identity translation
  // here, each generic format is its own database name.
  std::vector<std::string> order;
  for (const TDateFormatEntry& e : Detector->Formats()) {
    std::string db = TranslateFormat(e.Format);
    if (DBFormats.find(db) == DBFormats.end()) order.push_back(db);
    DBFormats[db] = e.Format;
  }
  InitNormalizeFormats();
  FormatChoices.clear();
  FormatChoices.push_back("Auto Detect");
  FormatChoices.insert(FormatChoices.end(), order.begin(), order.end());
}

std::string TDateFormatParser::TranslateFormat(const std::string& format) { return format; }

std::string TDateFormatParser::GetDBDateFormat(const std::string& dbFormat, TFieldType) { return dbFormat; }

void TDateFormatParser::InitNormalizeFormats() {}
void TDateFormatParser::NormalizeSpecialValue() {}
void TDateFormatParser::NormalizeValue() {}
bool TDateFormatParser::NormalizeValueKeeps(const std::string&) { return false; }

void TDateFormatParser::ClearFormatCaches() {
  MonthWordFormats.clear();
  AmPmWordFormats.clear();
}

std::string TDateFormatParser::DetectFormat(const std::string& value) {
  // Each detection empties the locale-word caches, so the next value of any format is checked
  // again.
  ClearFormatCaches();
  return Detector->Detect(value);
}

std::string TDateFormatParser::GetDefaultDBFormat() { return TranslateFormat("yyyy-mm-dd hh24:mi:ss"); }

std::string TDateFormatParser::DetectDBFormat(const std::string& value) {
  std::string r = TranslateFormat(DetectFormat(value));
  // Compared in upper case because the detector answers "Cannot Detect" while the column methods
  // answer "CANNOT DETECT".
  if (Upper(r) == "CANNOT DETECT") return GetDefaultDBFormat();
  return r;
}

std::string TDateFormatParser::DetectColumnFormat(const TSampleRows& rows, size_t column) {
  // Only the first row's width is checked; shorter later rows are skipped. Rows are scanned from
  // the end, so the last non-empty sample decides, e.g. rows "2024-01-05" and "" are detected from
  // the first.
  if (rows.empty() || rows.front().size() <= column) return "CANNOT DETECT";
  for (auto row = rows.rbegin(); row != rows.rend(); ++row)
    if (column < row->size() && !(*row)[column].empty()) return DetectFormat((*row)[column]);
  return "CANNOT DETECT";
}

// Also skips "N/A" in any case. The default is already in database form, so only a detected
// generic format goes through TranslateFormat.
std::string TDateFormatParser::DetectColumnDBFormat(const TSampleRows& rows, size_t column) {
  std::string def = GetDefaultDBFormat();
  if (rows.empty() || rows.front().size() <= column) return def;
  std::string r = def;
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
    if (column >= row->size()) continue;
    const std::string& v = (*row)[column];
    if (v.empty() || Upper(v) == "N/A") continue;
    r = DetectFormat(v);
    break;
  }
  if (Upper(r) == "CANNOT DETECT") r = def;
  return r != def ? TranslateFormat(r) : r;
}

std::string TDateFormatParser::TranslateISODateFormat(const std::string& format) {
  // An ISODate value is treated as its inner ISO text with milliseconds and zone.
  if (Contains(Upper(format), "ISODATE")) return TranslateFormat("yyyy-mm-ddThh24:mi:ss.fffTZR");
  return TranslateFormat(format);
}

const std::vector<std::string>& TDateFormatParser::GetFormatChoices() {
  EnsureInitialized();
  return FormatChoices;
}

std::string TDateFormatParser::GenericFormatOf(const std::string& dbFormat) {
  EnsureInitialized();
  auto it = DBFormats.find(dbFormat);
  return it == DBFormats.end() ? std::string() : it->second;
}

bool TDateFormatParser::IsNormalizeFormat(const std::string& format) {
  EnsureInitialized();
  for (const std::string& f : NormalizeFormats)
    if (SameText(f, format)) return true;
  return false;
}

std::string TDateFormatParser::NormalizeDateText(const std::string& value, const std::string& dbFormat) {
  EnsureInitialized();
  CurrentValue = value;
  ZoneHandled = WeekdayHandled = false;
  // The state is reset before the empty check, so later steps never see the previous value; an
  // empty value comes back unchanged.
  if (value.empty()) return value;
  CurrentDBFormat = dbFormat;
  bool normalize;
  // A fixed database format is looked up only on its first call and then reused; "detect per
  // record" detects each value and is never stored.
  if (FResolved && dbFormat == FResolvedDBFormat) {
    CurrentFormat = FResolvedFormat;
    normalize = FResolvedNormalize;
  } else if (Lower(dbFormat) == "detect per record") {
    CurrentFormat = Detector->Detect(value);
    normalize = IsNormalizeFormat(CurrentFormat);
  } else {
    auto it = DBFormats.find(dbFormat);
    // An unknown database name is used as the generic format itself.
    CurrentFormat = it == DBFormats.end() ? dbFormat : it->second;
    normalize = IsNormalizeFormat(CurrentFormat);
    FResolved = true;
    FResolvedDBFormat = dbFormat;
    FResolvedFormat = CurrentFormat;
    FResolvedNormalize = normalize;
  }
  // Normalize formats take the special step, Excel formats are turned from serial numbers into
  // text, and every value then goes through NormalizeValue.
  if (normalize)
    NormalizeSpecialValue();
  else if (CurrentFormat == "Excel DateTime" || CurrentFormat == "Excel Date" || CurrentFormat == "Excel Time")
    ExcelNumberToText();
  NormalizeValue();
  return CurrentValue;
}

bool TDateFormatParser::KeepsDateText(const std::string& dbFormat) {
  EnsureInitialized();
  // The format is resolved as NormalizeDateText resolves it; a per-record
  // format can be any, the special and the spreadsheet-number formats
  // rewrite every value.
  if (Lower(dbFormat) == "detect per record") return false;
  auto it = DBFormats.find(dbFormat);
  const std::string& format = it == DBFormats.end() ? dbFormat : it->second;
  if (IsNormalizeFormat(format) || format == "Excel DateTime" || format == "Excel Date" || format == "Excel Time")
    return false;
  // Any other format keeps its text only when NormalizeValueKeeps says so, which in this class is
  // never.
  return NormalizeValueKeeps(format);
}

bool TDateFormatParser::ReadParts(const std::string& value, const std::string& format, TDateParts& parts) {
  const TDateFormatEntry* entry = FindDateFormat(format);
  if (!entry) return false;
  TRegexMatch m = entry->Regex().Match(value);
  if (!m.Success()) return false;
  std::string century;
  bool hourSeen = false, minuteSeen = false;
  // Role i reads capture group i + 1; the loop also stops at the match's group count. A second
  // hour or minute group does not overwrite the first.
  for (size_t i = 0; i < entry->Groups.size() && static_cast<int>(i) + 1 < m.GroupCount(); ++i) {
    std::string v = Trim(m.Group(static_cast<int>(i) + 1));
    switch (entry->Groups[i]) {
      case TDateGroup::Century: century = v; break;
      case TDateGroup::Year4: parts.Year = v; break;
      // A Century group comes before Year2 in "yyyymmdd"; without one the century is 20, so
      // "05/03/99" as "dd/mm/yy" gives year 2099.
      case TDateGroup::Year2: parts.Year = (century.empty() ? "20" : century) + v; break;
      case TDateGroup::Month: parts.Month = v; break;
      case TDateGroup::MonthWord: {
        int n = Translator->MonthWordToNumber(v);
        // An unknown month word leaves Month empty, which TryParseDateTimeFields reads as 1.
        parts.Month = n ? std::to_string(n) : std::string();
        break;
      }
      case TDateGroup::Day: parts.Day = v; break;
      case TDateGroup::Hour:
        if (!hourSeen) parts.Hour = v;
        hourSeen = true;
        break;
      case TDateGroup::Minute:
        if (!minuteSeen) parts.Minute = v;
        minuteSeen = true;
        break;
      case TDateGroup::Second: parts.Second = v; break;
      case TDateGroup::Fraction: parts.Fraction = v; break;
      case TDateGroup::AmPm: parts.AmPm = Upper(Translator->TranslateAmPm(v)); break;
      default: break;
    }
  }
  return true;
}

TDateTime TDateFormatParser::ParseDateTime(const std::string& value, const std::string& format) {
  TDateTime when = 0;
  // A text that does not match gives 1900-01-01 00:00:00; exceptions from the parse still reach
  // the caller.
  return TryParseDateTime(value, format, when) ? when : dbdate::EncodeDateTime(1900, 1, 1, 0, 0, 0, 0);
}

bool TDateFormatParser::TryParseDateTime(const std::string& value, const std::string& format, TDateTime& when) {
  // For Excel formats the text is the serial date-time number itself; a matching text outside the
  // accepted range raises instead of returning false.
  if (format == "Excel Date" || format == "Excel Time" || format == "Excel DateTime") {
    const TDateFormatEntry* entry = FindDateFormat(format);
    if (!entry || !entry->Regex().IsMatch(value)) return false;
    double x = 0;
    if (!ReadDouble(value, x) || !dbdate::InRange(x))
      throw EConvertError("'" + value + "' is not a valid date and time");
    when = x;
    return true;
  }
  TDateTimeFields f;
  if (!TryParseDateTimeFields(value, format, f)) return false;
  // Fraction digits are a decimal fraction of a second: keep milliseconds.
  std::string ms = f.Fraction.substr(0, 3);
  ms.append(3 - ms.size(), '0');
  when = dbdate::EncodeDateTime(f.Year, f.Month, f.Day, f.Hour, f.Minute, f.Second, IntOr(ms, 0));
  return true;
}

bool TDateFormatParser::TryParseDateTimeFields(const std::string& value, const std::string& format,
                                               TDateTimeFields& fields) {
  // The inner text between ("  and ") is detected and parsed again; an inner "ISODate" result is
  // refused, which ends the recursion. ISODate("2024-01-05T10:20:30.123Z") is read through
  // "yyyy-mm-ddThh24:mi:ss.fffZ".
  if (format == "ISODate") {
    if (!StartsWith(Upper(Trim(value)), "ISODATE")) return false;
    std::string inner = Before(After(value, "(\""), "\")");
    std::string innerFormat = Detector->Detect(inner);
    return innerFormat != "ISODate" && FindDateFormat(innerFormat) &&
           TryParseDateTimeFields(inner, innerFormat, fields);
  }
  const TDateFormatEntry* entry = FindDateFormat(format);
  // The value is matched as given, without the trimming and upper-casing that Detect applies.
  if (!entry || !entry->Regex().IsMatch(value)) return false;
  // The serial number is decoded back into fields, and milliseconds become three digits, e.g. 45
  // gives "045".
  if (format == "Excel Date" || format == "Excel Time" || format == "Excel DateTime") {
    TDateTime when = 0;
    if (!TryParseDateTime(value, format, when)) return false;
    const dbdate::TParts p = dbdate::Decode(when);
    fields = {p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second, std::string()};
    char ms[4] = {char('0' + p.MSec / 100), char('0' + p.MSec / 10 % 10), char('0' + p.MSec % 10), 0};
    fields.Fraction = ms;
    return true;
  }
  TDateParts p;
  // Its result is not needed, since the pattern has just matched.
  ReadParts(value, format, p);
  int hour = IntOr(p.Hour, 0);
  // A 12-hour clock needs a numeric hour: "3 PM" gives 15, "12 AM" gives 0, "12 PM" stays 12.
  if (p.AmPm == "PM" || p.AmPm == "AM") {
    if (!ReadInt(p.Hour, hour)) throw EConvertError("'" + p.Hour + "' is not a valid integer value");
    if (p.AmPm == "PM" && hour < 12) hour += 12;
    if (p.AmPm == "AM" && hour == 12) hour = 0;
  }
  // Missing parts take defaults: year 1900, month and day 1, time 0, so "hh24:mi:ss" lands on
  // 1900-01-01.
  fields = {IntOr(p.Year, 1900), IntOr(p.Month, 1),  IntOr(p.Day, 1), hour,
            IntOr(p.Minute, 0),  IntOr(p.Second, 0), std::string()};
  // Only digits are kept from the fraction.
  for (char c : p.Fraction)
    if (c >= '0' && c <= '9') fields.Fraction += c;
  // The date and time exist (a zero date or month raises).
  dbdate::EncodeDateTime(fields.Year, fields.Month, fields.Day, fields.Hour, fields.Minute, fields.Second, 0);
  return true;
}

void TDateFormatParser::ExcelNumberToText() {
  double x = 0;
  // A text that is not a number counts as 0. Below 1 only the time is written; a text with '.'
  // gives date and time; a whole number gives the date only.
  if (!ReadDouble(CurrentValue, x)) x = 0;
  if (!dbdate::InRange(x)) throw EConvertError("'" + GeneralNumber(x) + "' is not a valid date and time");
  dbdate::TParts p = dbdate::Decode(x);
  if (x < 1)
    CurrentValue = dbdate::TimeText(p);
  else if (Contains(CurrentValue, "."))
    CurrentValue = dbdate::DateText(p) + " " + dbdate::TimeText(p);
  else
    CurrentValue = dbdate::DateText(p);
}

bool TDateFormatParser::IsISODate() const { return Contains(CurrentFormat, "ISODate"); }

void TDateFormatParser::UnwrapISODate() {
  if (!IsISODate()) return;
  size_t start = CurrentValue.find("ISODate(\"");
  if (start == std::string::npos) return;
  // Skips the 9 characters of ISODate(" to reach the inner text; the search is case-sensitive.
  start += 9;
  size_t end = CurrentValue.find("\")", start);
  if (end == std::string::npos) return;
  CurrentValue = CurrentValue.substr(start, end - start);
}

bool TDateFormatParser::HasFraction() const { return Contains(CurrentFormat, "f") || IsISODate(); }

void TDateFormatParser::RemoveFraction() {
  if (!HasFraction()) return;
  // Removes the separator and digits just before an optional AM/PM at the end, e.g. "10:20:30.123
  // PM" becomes "10:20:30 PM".
  static const TRegex fraction("([\\:|\\.]\\d{1,9})\\s?[A|a|P|p]?[M|m]?$");
  RemoveMatchedGroup(CurrentValue, fraction, 1);
}

bool TDateFormatParser::HasZone() const { return Contains(CurrentFormat, "TZR") || IsISODate(); }

void TDateFormatParser::RemoveZone() {
  if (!HasZone() || ZoneHandled) return;
  // Removes a final signed zone and the blanks before it, e.g. "2024-01-05 10:20:30 +05:30"
  // becomes "2024-01-05 10:20:30"; a trailing GMT or UTC is then cut off. ZoneHandled skips the
  // step.
  static const TRegex zone("[+|-]?(2[0-4]|1[0-9]|0?[0-9]):?([0-5]?[0-9])?$");
  if (RemoveMatchedGroup(CurrentValue, zone, 0))
    while (!CurrentValue.empty() && CurrentValue.back() == ' ') CurrentValue.pop_back();
  if (EndsWith(CurrentValue, "GMT")) CurrentValue = CurrentValue.substr(0, CurrentValue.find("GMT"));
  if (EndsWith(CurrentValue, "UTC")) CurrentValue = CurrentValue.substr(0, CurrentValue.find("UTC"));
}

void TDateFormatParser::ReplaceTWithBlank() {
  // The "T" between the date and the time, not one inside a word.
  for (size_t i = 1; i + 1 < CurrentValue.size(); ++i) {
    if (CurrentValue[i] == 'T' && isdigit(static_cast<unsigned char>(CurrentValue[i - 1])) &&
        isdigit(static_cast<unsigned char>(CurrentValue[i + 1]))) {
      CurrentValue[i] = ' ';
      return;
    }
  }
}

void TDateFormatParser::RemoveTrailingZ() {
  // Only one final "Z" is removed.
  if (EndsWith(CurrentValue, "Z")) CurrentValue.pop_back();
}

bool TDateFormatParser::HasWeekday() const { return Contains(CurrentFormat, "dy"); }

void TDateFormatParser::RemoveWeekday() {
  if (!HasWeekday() || WeekdayHandled) return;
  // Formats with "dy," are cut after the first comma, the others after the first blank, e.g. "Fri,
  // 05 Jan 2024" becomes "05 Jan 2024". Nothing changes when the marker is absent.
  const char* marker = Contains(CurrentFormat, "dy,") ? "," : " ";
  if (!Contains(CurrentValue, marker)) return;
  CurrentValue = Trim(After(CurrentValue, marker));
}

bool TDateFormatParser::HasLocaleAmPm() {
  // A format is recorded once one of its values held a locale AM/PM word; later values of that
  // format are translated without the check, until the caches are cleared.
  if (AmPmWordFormats.count(CurrentFormat)) return true;
  if (Contains(CurrentFormat, "AM") && Translator->HasAmPmWord(CurrentValue)) {
    AmPmWordFormats.insert(CurrentFormat);
    return true;
  }
  return false;
}

void TDateFormatParser::TranslateLocaleAmPm() {
  if (HasLocaleAmPm()) CurrentValue = Translator->TranslateAmPm(CurrentValue);
}

bool TDateFormatParser::HasLocaleMonth() {
  // Same caching as for AM/PM words; the "mon" token is found in any case.
  if (MonthWordFormats.count(CurrentFormat)) return true;
  if (Contains(Upper(CurrentFormat), "MON") && Translator->HasMonthWord(CurrentValue)) {
    MonthWordFormats.insert(CurrentFormat);
    return true;
  }
  return false;
}

void TDateFormatParser::TranslateLocaleMonths() {
  if (HasLocaleMonth()) CurrentValue = Translator->TranslateMonthWords(CurrentValue);
}

void TDateFormatParser::ConvertMonthWords() {
  // Month words are replaced by numbers for every format whose name contains "mon" in any case.
  if (Contains(Upper(CurrentFormat), "MON")) CurrentValue = Translator->MonthWordsToNumbers(CurrentValue);
}
