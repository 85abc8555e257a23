/*
 * Maps between the program's database type names, short names and access-layer provider names, and
 * builds the per-family class names from them. The remaining functions are standalone helpers:
 * field-type classes, tests for null and blank value texts, SQL parameter names, connection texts,
 * duration and time-stamp texts, and file-name date macros. Field values are turned into text by
 * their type, with the date helpers doing the dates and times.
 */
#include "database/UDBType.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "database/DBDateUtil.h"
#include "database/DBTextUtil.h"

using namespace dbtext;

// A type not in the list is returned as it is, so a name that is already a provider name comes
// back unchanged.
std::string DBTypeToProviderName(const std::string& dbType) {
  if (dbType == "MsSql") return "SQL Server";
  if (dbType == "Mysql") return "MySQL";
  if (dbType == "Postgres") return "PostgreSQL";
  if (dbType == "Sqlite") return "SQLite";
  return dbType;
}

std::string ShortNameToDBType(const std::string& shortName) {
  if (shortName == "My") return "Mysql";
  if (shortName == "Ora") return "Oracle";
  if (shortName == "PG") return "Postgres";
  if (shortName == "Sql") return "MsSql";
  if (shortName == "Mdb") return "Access";
  return shortName;
}

// Substrings of the lower-cased name are tested in a fixed order, so "PostgreSQL" and "postgres"
// both give "Postgres". An unmatched name is returned with its original letter case, for example
// "Oracle".
std::string ProviderNameToDBType(const std::string& name) {
  std::string s = Lower(name);
  if (Contains(s, "postgres")) return "Postgres";
  if (Contains(s, "sql server")) return "MsSql";
  if (Contains(s, "mysql")) return "Mysql";
  if (Contains(s, "sqlite")) return "Sqlite";
  if (Contains(s, "dbf")) return "DBF";
  return name;
}

std::string GetDBClassName(const std::string& name, const std::string& role) {
  std::string type = ProviderNameToDBType(name);
  // For the name "MySQL" and the role "DBHelper", the type is "Mysql", giving
  // "UMysqlDBHelper.TMysqlDBHelper".
  return "U" + type + role + ".T" + type + role;
}

bool IsBinaryFieldType(TFieldType type) {
  // ftBytes is not in this set; IsBinaryDataFieldType adds it.
  return type == ftVarBytes || type == ftBlob || type == ftGraphic || type == ftOraBlob;
}

bool IsBinaryDataFieldType(TFieldType type) { return type == ftBytes || IsBinaryFieldType(type); }

bool IsTextLobFieldType(TFieldType type) {
  return type == ftMemo || type == ftFmtMemo || type == ftOraClob || type == ftWideMemo;
}

bool IsLobFieldType(TFieldType type) { return IsBinaryFieldType(type) || IsTextLobFieldType(type); }

bool IsDateTimeFieldType(TFieldType type) {
  return type == ftDate || type == ftTime || type == ftDateTime || type == ftTimeStamp || type == ftTimeStampOffset;
}

bool IsNumericFieldType(TFieldType type) {
  switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftAutoInc:
    case ftLargeint:
    case ftShortint: return true;
    default: return false;
  }
}

bool IsNullText(const std::string& text) { return text == "null" || text == "(null)"; }

bool IsBlankValue(const std::string& text) {
  return text.empty() || text == "-" || text == "--" || Upper(text) == "N/A";
}

// Line breaks are dropped. Blanks, quotes and the listed marks each become "_". Everything from
// the first "/" on is cut off. Then "p_" is put in front and "_0" at the end. Example: "Order
// Date/Local" becomes "Order_Date/Local", is cut to "Order_Date" and gives "p_Order_Date_0".
std::string NameToParamName(const std::string& columnName) {
  static const std::string special = ".-:\"\\?|`~!@#$%^&*()[]<>";
  std::string s;
  s.reserve(columnName.size());
  for (char c : columnName) {
    if (c == '\n' || c == '\r') continue;
    if (c == ' ' || c == '\'' || special.find(c) != std::string::npos)
      s += '_';
    else
      s += c;
  }
  size_t slash = s.find('/');
  if (slash != std::string::npos) s.erase(slash);
  s = "p_" + s;
  // The body is capped at 28 bytes, so with "_0" added the name is at most 30 bytes long.
  if (s.size() > 28) {
    // Cut on a character boundary so a multi-byte character is never split.
    size_t cut = 28;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    s.erase(cut);
  }
  return s + "_0";
}

std::string GetConnectionText(const IDBConnection& connection) {
  std::string r;
  // Each part that is set brings its own separator.
  if (!connection.GetUsername().empty()) r += connection.GetUsername() + "@";
  if (!connection.GetServer().empty()) r += connection.GetServer() + ":";
  if (connection.GetPort() > 0) r += std::to_string(connection.GetPort()) + ":";
  r += connection.GetDatabase();
  // A trailing ":" is dropped when there is no database. For example, user "sa", server "db1",
  // port 1433 and no database give "sa@db1:1433".
  if (!r.empty() && r.back() == ':') r.pop_back();
  return r;
}

void ReopenConnection(IDBConnection& connection) {
  // The provider name must be exactly "DBF".
  if (connection.GetProviderName() != "DBF") return;
  connection.Close();
  connection.Open();
}

namespace {
std::string TwoDigits(long long n) {
  char buf[32];
  // A precision of 2 pads with zeros to at least two digits; larger numbers keep all their digits,
  // so 123 gives "123".
  std::snprintf(buf, sizeof buf, "%.2lld", n);
  return buf;
}
}  // namespace

// Whole hours and then whole minutes are taken off first, and the seconds left over are rounded.
// Example: 3,725,500 ms gives 1 hour; the remaining 125,500 ms give 2 minutes; the remaining 5,500
// ms give 5.5 seconds, which rounds to 6, so the result is "01:02:06".
std::string MillisecondsToTimeText(double milliseconds) {
  long long hours = 0, minutes = 0;
  double rest = milliseconds;
  if (rest >= 3600000.0) {
    hours = static_cast<long long>(std::floor(rest / 3600000.0));
    rest -= static_cast<double>(hours) * 3600000.0;
  }
  if (rest >= 60000.0) {
    minutes = static_cast<long long>(std::floor(rest / 60000.0));
    rest -= static_cast<double>(minutes) * 60000.0;
  }
  long long seconds = static_cast<long long>(std::nearbyint(rest / 1000.0));  // halves to even
  return TwoDigits(hours) + ":" + TwoDigits(minutes) + ":" + TwoDigits(seconds);
}

double EstimateRemainingTime(long long done, long long total, double elapsedMilliseconds) {
  if (done == 0 || total == 0) return 0;
  // Divides the elapsed time by the fraction done to get the total, then subtracts the elapsed
  // time. Example: 25 of 100 done in 10,000 ms gives 10,000 / 0.25 = 40,000 ms in all, so 30,000
  // ms are still to go.
  return elapsedMilliseconds / (static_cast<double>(done) / static_cast<double>(total)) - elapsedMilliseconds;
}

namespace {
// Matches are found in upper-cased copies, but the output is copied from the original, so text
// outside the macros keeps its letter case. The search resumes after each match, so an inserted
// value is never searched again.
std::string ReplaceAllIgnoreCase(const std::string& s, const std::string& macro, const std::string& value) {
  std::string upper = Upper(s), key = Upper(macro), r;
  size_t last = 0;
  for (size_t p = upper.find(key); p != std::string::npos; p = upper.find(key, last)) {
    r.append(s, last, p - last);
    r.append(value);
    last = p + key.size();
  }
  r.append(s, last, std::string::npos);
  return r;
}
}  // namespace

std::string ExpandDateMacros(const std::string& text) {
  // Without any '#' in the text, the clock is not read.
  if (text.find('#') == std::string::npos) return text;
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  return ExpandDateMacros(text, t);
}

std::string ExpandDateMacros(const std::string& text, const std::tm& t) {
  if (text.find('#') == std::string::npos) return text;
  char year[16];
  // tm_year counts from 1900 and tm_mon counts from 0, so 124 and 2 give "2024" and "03".
  std::snprintf(year, sizeof year, "%.4d", t.tm_year + 1900);
  std::string r = ReplaceAllIgnoreCase(text, "#yyyy#", year);
  r = ReplaceAllIgnoreCase(r, "#mm#", TwoDigits(t.tm_mon + 1));
  r = ReplaceAllIgnoreCase(r, "#dd#", TwoDigits(t.tm_mday));
  r = ReplaceAllIgnoreCase(r, "#hh#", TwoDigits(t.tm_hour));
  r = ReplaceAllIgnoreCase(r, "#mi#", TwoDigits(t.tm_min));
  r = ReplaceAllIgnoreCase(r, "#ss#", TwoDigits(t.tm_sec));
  return r;
}

std::string DateToText(TDateTime value) { return dbdate::DateText(dbdate::Decode(value)); }
std::string TimeToText(TDateTime value) { return dbdate::TimeText(dbdate::Decode(value)); }

std::string DateTimeToText(TDateTime value) {
  dbdate::TParts p = dbdate::Decode(value);
  return dbdate::DateText(p) + " " + dbdate::TimeText(p);
}

std::string TimeStampToText(const TSQLTimeStamp& v) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%.4d-%.2d-%.2d %.2d:%.2d:%.2d.%.3u", v.Year, v.Month, v.Day, v.Hour, v.Minute,
                v.Second, v.Fractions);
  return buf;
}

std::string TimeStampOffsetToText(const TSQLTimeStampOffset& v) {
  TSQLTimeStamp t;
  t.Year = v.Year;
  t.Month = v.Month;
  t.Day = v.Day;
  t.Hour = v.Hour;
  t.Minute = v.Minute;
  t.Second = v.Second;
  t.Fractions = v.Fractions;
  char zone[32];
  // The hour keeps its sign and the minutes are printed without one: hour -5 with minute -30 gives
  // " -05:30".
  std::snprintf(zone, sizeof zone, " %.2d:%.2d", v.TimeZoneHour, std::abs(v.TimeZoneMinute));
  return TimeStampToText(t) + zone;
}

std::string FieldValueToText(const IDBField& field) {
  // Dates and times get fixed formats; every other type uses the field's own string form.
  switch (field.GetDataType()) {
    case ftDate: return DateToText(field.GetAsDateTime());
    case ftTime: return TimeToText(field.GetAsDateTime());
    case ftDateTime: return DateTimeToText(field.GetAsDateTime());
    case ftTimeStamp: return TimeStampToText(field.GetAsSQLTimeStamp());
    case ftTimeStampOffset: return TimeStampOffsetToText(field.GetAsSQLTimeStampOffset());
    default: return field.GetAsString();
  }
}
