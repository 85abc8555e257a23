/*
 * Oracle's date parser spells generic formats as Oracle format models and builds the SQL that
 * reads a value in a format into the column's field type. It also normalizes values, which
 * includes turning "sysdate" into the current local date and time. In the two normalize formats, a
 * seven-digit fraction is cut to six.
 */
#include "database/dialects/UOracleDateFormatParser.h"

#include <ctime>

#include "database/DBDateUtil.h"
#include "database/DBTextUtil.h"
#include "database/dialects/DateFormatRules.h"
#include "platform/rtl/ClassRegistry.h"

using namespace dbtext;

KX_REGISTER_CLASS(UOracleDateFormatParser, TOracleDateFormatParser);

namespace {
const char* const kDateTime = "YYYY-MM-DD HH24:MI:SS";
const char* const kTimeStamp6 = "YYYY-MM-DD HH24:MI:SS.FF6";
}  // namespace

std::string TOracleDateFormatParser::TranslateFormat(const std::string& format) {
  std::string r = ReplaceAll(format, "TZR", "TZH:TZM");
  r = dbdaterules::FractionRuns(r, false);
  // TZ and Time are lowercased before every other "T" is quoted as a literal, so their T is not
  // quoted; Upper restores them. For example, "yyyy-mm-ddThh24:mi:ss.fff" ends as
  // YYYY-MM-DD"T"HH24:MI:SS.FF3.
  r = ReplaceAll(r, "TZ", "tz");
  r = ReplaceAll(r, "Time", "time");
  if (format != "CANNOT DETECT") {
    r = ReplaceAll(r, "T", "\"T\"");
    r = ReplaceAll(r, "\"\"T\"\"", "\"T\"");
  }
  // In a format ending in Z, each remaining capital Z is quoted as literal text.
  if (EndsWith(r, "Z")) r = ReplaceAll(r, "Z", "\"Z\"");
  return Upper(r);
}

std::string TOracleDateFormatParser::GetDBDateFormat(const std::string& dbFormat, TFieldType fieldType) {
  std::string f = dbFormat;
  // Excel placeholders skip the ISO translation and become fixed layouts below.
  if (!Contains(f, "EXCEL")) f = TranslateISODateFormat(f);
  f = ReplaceAll(f, "EXCEL DATETIME", kDateTime);
  f = ReplaceAll(f, "EXCEL DATE", "YYYY-MM-DD");
  f = ReplaceAll(f, "EXCEL TIME", "HH24:MI:SS");
  auto wrap = [](const std::string& inner, const char* outer, const char* format) {
    return std::string(outer) + "(to_char(" + inner + ",'" + format + "'),'" + format + "')";
  };
  // Inside the templates the format is a string literal of its own.
  std::string quoted = ReplaceAll(f, "'", "''");
  // Without a zone, a fraction read for a non-timestamp column goes through TO_TIMESTAMP and back
  // through to_char and TO_DATE, which drops the fraction. Any other format without a zone is
  // returned as it is.
  if (!Contains(f, "TZH:TZM")) {
    if (Contains(f, "FF") && fieldType != ftTimeStamp)
      return wrap("TO_TIMESTAMP(ParamName,'" + quoted + "')", "TO_DATE", kDateTime);
    return f;
  }
  // With a zone, an offset column keeps the format. A timestamp column gets TO_TIMESTAMP over
  // to_char of TO_TIMESTAMP_TZ with six fraction digits, and any other column gets TO_DATE; both
  // lose the zone.
  if (fieldType == ftTimeStampOffset) return f;
  std::string x = "TO_TIMESTAMP_TZ(ParamName,'" + quoted + "')";
  if (fieldType == ftTimeStamp) return wrap(x, "TO_TIMESTAMP", kTimeStamp6);
  return wrap(x, "TO_DATE", kDateTime);
}

void TOracleDateFormatParser::InitNormalizeFormats() {
  NormalizeFormats = {"yyyy-mm-dd hh24:mi:ss.fffffff", "yyyy-mm-dd hh24:mi:ss.fffffff TZR"};
}

void TOracleDateFormatParser::NormalizeSpecialValue() {
  std::string& v = CurrentValue;
  if (CurrentFormat == "yyyy-mm-dd hh24:mi:ss.fffffff") {
    // Drops the last character, so "12:30:45.1234567" becomes "12:30:45.123456".
    v = DropRight(v, 1);
  } else if (CurrentFormat == "yyyy-mm-dd hh24:mi:ss.fffffff TZR") {
    // The fraction cut to six digits, the zone kept.
    size_t dot = v.find('.');
    if (dot == std::string::npos) return;
    std::string behind = v.substr(dot + 1);
    v = v.substr(0, dot) + "." + behind.substr(0, 6) + " " + After(behind, " ");
  }
}

void TOracleDateFormatParser::SysdateToText() {
  if (Lower(CurrentValue) != "sysdate") return;
  std::string f = CurrentDBFormat.empty() ? "YYYY-MM-DD HH:NN:SS" : CurrentDBFormat;
  // The format is reduced to the tokens the scan below knows. MI becomes NN for minutes, "24" is
  // removed so HH24 reads as HH, and FF6 becomes quoted zeros.
  f = ReplaceAll(ReplaceAll(f, "MI", "NN"), "mi", "NN");
  f = ReplaceAll(f, "24", "");
  f = ReplaceAll(f, "FF6", "\"000000\"");
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  // Date and time tokens of the format (any letter case); quoted text stays.
  std::string r, u = Upper(f);
  for (size_t i = 0; i < f.size();) {
    if (f[i] == '"') {
      size_t end = f.find('"', i + 1);
      // An unclosed quote takes the rest of the format as literal text.
      if (end == std::string::npos) end = f.size();
      r += f.substr(i + 1, end - i - 1);
      i = end + 1;
    } else if (u.compare(i, 4, "YYYY") == 0) {
      r += dbdate::Pad(t.tm_year + 1900, 4);
      i += 4;
    } else if (u.compare(i, 2, "YY") == 0) {
      r += dbdate::Pad((t.tm_year + 1900) % 100, 2);
      i += 2;
    } else if (u.compare(i, 2, "MM") == 0) {
      r += dbdate::Pad(t.tm_mon + 1, 2);
      i += 2;
    } else if (u.compare(i, 2, "DD") == 0) {
      r += dbdate::Pad(t.tm_mday, 2);
      i += 2;
    } else if (u.compare(i, 2, "HH") == 0) {
      r += dbdate::Pad(t.tm_hour, 2);
      i += 2;
    } else if (u.compare(i, 2, "NN") == 0) {
      r += dbdate::Pad(t.tm_min, 2);
      i += 2;
    } else if (u.compare(i, 2, "SS") == 0) {
      r += dbdate::Pad(t.tm_sec, 2);
      i += 2;
    } else
      r += f[i++];
  }
  CurrentValue = r;
}

void TOracleDateFormatParser::NormalizeValue() {
  TranslateLocaleAmPm();
  TranslateLocaleMonths();
  UnwrapISODate();
  SysdateToText();
}
