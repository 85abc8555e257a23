/*
 * Turns date and time literals written in one of a fixed list of layouts into a form that the
 * MsSql, Access or DBF family reads. kRules says which family handles which layout, and
 * LiteralFormats builds each family's list from it once. RewriteLiteral returns the value
 * unchanged unless its layout is in that list; otherwise it applies the rule that all families
 * share or the family's own one. Most rules pick characters at fixed 1-based positions or split
 * the value at a separator, and hand back the value as it stands when its length does not fit.
 * FractionRuns separately rewrites runs of "f" in a layout.
 */
#include "database/dialects/DateFormatRules.h"

#include <algorithm>

#include "database/DBTextUtil.h"

using namespace dbtext;

namespace dbdaterules {

// Each run of "f" becomes one token: with words, "MS" for fewer than four and "US" otherwise;
// without words, "FF" plus the run's length. So "ss.fff" gives "ss.MS" or "ss.FF3", and
// "ss.ffffff" gives "ss.US" or "ss.FF6"; every other character is copied.
std::string FractionRuns(const std::string& s, bool words) {
  std::string r;
  for (size_t i = 0; i < s.size();) {
    if (s[i] != 'f') {
      r += s[i++];
      continue;
    }
    size_t n = 0;
    while (i + n < s.size() && s[i + n] == 'f') ++n;
    if (words)
      r += n < 4 ? "MS" : "US";
    else
      r += "FF" + std::to_string(n);
    i += n;
  }
  return r;
}

namespace {

using F = TLiteralFamily;

struct TRule {
  const char* Format;
  bool MsSql, Access, DBF;
};

// Which family rewrites which format (only membership matters).
const TRule kRules[] = {
    {"dd/mm/yyyy", true, false, false},
    {"dd.mm.yyyy", true, true, true},
    {"dd-mm-yyyy", true, false, false},
    {"yyyy.mm.dd", false, true, true},
    {"dd.mm.yyyy.", true, true, true},
    {"yyyymmdd", false, true, true},
    {"yyyymm", true, true, true},
    {"yyyy-mm", true, false, false},
    {"yymmdd", false, true, true},
    {"yy.mm.dd", true, true, true},
    {"yy/mm/dd", true, true, true},
    {"dd/mm/yy", true, true, true},
    {"dd.mm.yy", true, true, true},
    {"dd-mm-yy", true, true, true},
    {"mm/dd/yy", true, false, false},
    {"mm-dd-yy", true, false, false},
    {"dd mon yy", true, true, true},
    {"dd-mon-yy", true, false, false},
    {"mon dd, yy", false, true, true},
    {"dd mon yyyy", true, false, false},
    {"dd mon yyyy hh24:mi:ss:fff", true, false, false},
    {"yyyy-mm-ddThh24:mi:ss.fff", false, true, true},
    {"mm.dd.yyyy hh24.mi.ss", true, true, true},
    {"dd.mm.yyyy hh24:mi:ss", true, true, true},
    {"dd/mm/yyyy hh24.mi", true, false, false},
    {"dd-mm-yy hh24:mi", true, false, false},
    {"yyyymmdd hh24:mi:ss", false, true, true},
    {"yyyy_mm_dd_hh24:mi:ss", true, true, true},
    {"yyyy_mm_dd hh24:mi:ss", true, true, false},
    {"yyyy_mm_dd hh24_mi_ss", true, true, false},
    {"yyyy mm dd hh24:mi:ss", true, false, false},
    {"dd.mm.yyyy. hh24:mi:ss", true, true, true},
    {"yyyymmddhh24miss", true, true, true},
    {"yyyy:mm:dd", true, true, true},
    {"yyyy:mm:dd hh24:mi:ss", true, true, true},
    {"yyyy:mm:dd hh24:mi:ssTZR", true, true, true},
    {"yyyy-mm-dd-hh24.mi.ss.ffffff", true, true, true},
    {"yyyy-mm-dd hh24.mi.ss.ff", false, true, true},
    {"yyyy.mm.dd hh24:mi:ss.fff", false, true, true},
    {"yyyy/mm/dd AM hh:mi:ss", true, false, false},
    {"dd/mm/yyyy hh:mi:ss AM", true, false, false},
    {"mm/dd/yy hh:mi AM", true, false, false},
    {"mm/dd/yy hh:mi:ss AM", true, false, false},
    {"mm/dd/yy hh24:mi:ss", true, false, false},
    {"dy, dd mon yyyy", true, false, false},
    {"dy, dd mon yyyy hh24:mi:ss TZR", true, false, false},
    {"dy mon dd yyyy hh24:mi:ss GMTTZR", true, false, false},
    {"dy mon dd hh24:mi:ss TZR yyyy", true, true, true},
    {"dd/mon/yyyy:hh24:mi:ss TZR", true, true, false},
    {"yyyy-mm-dd hh24:mi:ss UTC", true, true, false},
};

// Parts separated by the separator, empty parts (repeated blanks) dropped.
std::vector<std::string> Split(const std::string& text, char separator) {
  // Only a blank separator drops empty parts: splitting "12..2020" at '.' keeps an empty middle
  // part, giving {"12", "", "2020"}, while "12  Mar 2020" split at blanks gives three parts. The
  // last part is pushed even when empty.
  std::vector<std::string> parts;
  std::string current;
  for (char c : Trim(text)) {
    if (c == separator) {
      if (!current.empty() || separator != ' ') parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  parts.push_back(current);
  return parts;
}

// An index past the end gives an empty part, so a value with too few parts yields empty fields
// instead of throwing.
std::string Part(const std::vector<std::string>& parts, size_t i) {
  return i < parts.size() ? parts[i] : std::string();
}

// Characters from the 1-based position, as in the layouts' descriptions.
std::string Sub(const std::string& v, size_t pos, size_t n) {
  // A start past the end gives an empty string, and a short tail is cut, so Sub("2020", 3, 4) is
  // "20".
  return pos - 1 < v.size() ? v.substr(pos - 1, n) : std::string();
}

std::string DatePart(const std::string& v) { return Before(v + " ", " "); }
std::string TimePart(const std::string& v) { return After(v, " "); }

std::string ReplaceFirstN(std::string v, const std::string& from, const std::string& to, int n) {
  for (int i = 0; i < n; ++i) v = ReplaceFirst(v, from, to);
  return v;
}

// Day-first date split at the separator: yyyy-mm-dd (year given whole or by two digits).
std::string DayFirst(const std::string& date, char separator, bool twoDigitYear) {
  auto p = Split(date, separator);
  // DayFirst("12.03.2020", '.', false) gives "2020-03-12"; with twoDigitYear, "12 Mar 20" split at
  // blanks gives "2020-Mar-12", the month kept as written.
  return (twoDigitYear ? "20" : "") + Part(p, 2) + "-" + Part(p, 1) + "-" + Part(p, 0);
}

}  // namespace

const std::vector<std::string>& LiteralFormats(TLiteralFamily family) {
  static const auto build = [](TLiteralFamily f) {
    std::vector<std::string> r;
    for (const TRule& rule : kRules)
      if ((f == F::MsSql && rule.MsSql) || (f == F::Access && rule.Access) || (f == F::DBF && rule.DBF))
        r.push_back(rule.Format);
    return r;
  };
  // Built once, on the first call; any family other than MsSql and Access gets the DBF list.
  static const std::vector<std::string> mssql = build(F::MsSql), access = build(F::Access), dbf = build(F::DBF);
  return family == F::MsSql ? mssql : family == F::Access ? access : dbf;
}

// zoneHandled and weekdayHandled are only ever set to true here, never cleared, so the caller's
// values stand unless a branch takes over the zone or the weekday.
std::string RewriteLiteral(TLiteralFamily family, const std::string& f, const std::string& value, bool& zoneHandled,
                           bool& weekdayHandled) {
  const std::vector<std::string>& formats = LiteralFormats(family);
  // A layout the family lacks is never rewritten, even by a shared rule below: "yyyy_mm_dd
  // hh24_mi_ss" is left alone for DBF.
  if (std::find(formats.begin(), formats.end(), f) == formats.end()) return value;
  const bool ms = family == F::MsSql;
  std::string v = value;
  const size_t len = v.size();

  // Rules that all three families share.
  if (f == "dd.mm.yyyy.") return DayFirst(v, '.', false);
  // Example: "202003" becomes "2020-03-01"; any other length is returned as is.
  if (f == "yyyymm") return len == 6 ? v.substr(0, 4) + "-" + v.substr(4, 2) + "-01" : v;
  if (f == "mm.dd.yyyy hh24.mi.ss") return ReplaceAll(DatePart(v), ".", "/") + " " + ReplaceAll(TimePart(v), ".", ":");
  if (f == "dd.mm.yyyy hh24:mi:ss" || f == "dd.mm.yyyy. hh24:mi:ss")
    return DayFirst(DatePart(v), '.', false) + " " + TimePart(v);
  if (f == "yyyy_mm_dd_hh24:mi:ss") return ReplaceFirst(ReplaceFirstN(v, "_", "-", 2), "_", " ");
  if (f == "yyyy_mm_dd hh24:mi:ss") return ReplaceFirstN(v, "_", "-", 2);
  if (f == "yyyy_mm_dd hh24_mi_ss") return ReplaceFirstN(ReplaceFirstN(v, "_", "-", 2), "_", ":", 2);
  // Example: "20200312142530" becomes "2020-03-12 14:25:30".
  if (f == "yyyymmddhh24miss")
    return len == 14 ? Sub(v, 1, 4) + "-" + Sub(v, 5, 2) + "-" + Sub(v, 7, 2) + " " + Sub(v, 9, 2) + ":" +
                           Sub(v, 11, 2) + ":" + Sub(v, 13, 2)
                     : v;
  if (f == "yyyy:mm:dd") return ReplaceAll(v, ":", "-");
  if (f == "yyyy:mm:dd hh24:mi:ss" || f == "yyyy:mm:dd hh24:mi:ssTZR")
    return ReplaceAll(DatePart(v), ":", "-") + " " + TimePart(v);
  if (f == "dy mon dd hh24:mi:ss TZR yyyy") {
    // dy mon dd time zone yyyy
    auto p = Split(v, ' ');
    // From "Thu Mar 12 14:25:30 UTC 2020", MsSql gets "Thu 2020-Mar-12 14:25:30" and DBF gets "Thu
    // Mar 12 2020 14:25:30", both without the zone and so with zoneHandled set; Access gets "Thu
    // Mar 12 2020 14:25:30 UTC" and leaves the flag.
    std::string dy = Part(p, 0), mon = Part(p, 1), dd = Part(p, 2), t = Part(p, 3), z = Part(p, 4), y = Part(p, 5);
    if (ms) {
      zoneHandled = true;
      return dy + " " + y + "-" + mon + "-" + dd + " " + t;
    }
    if (family == F::Access) return dy + " " + mon + " " + dd + " " + y + " " + t + " " + z;
    zoneHandled = true;
    return dy + " " + mon + " " + dd + " " + y + " " + t;
  }

  if (ms) {
    // Positions are fixed, so the separator does not matter: "12/03/2020" gives Sub 7–10 "2020",
    // 4–5 "03" and 1–2 "12", that is "2020-03-12".
    if (f == "dd/mm/yyyy" || f == "dd.mm.yyyy" || f == "dd-mm-yyyy")
      return len == 10 ? Sub(v, 7, 4) + "-" + Sub(v, 4, 2) + "-" + Sub(v, 1, 2) : v;
    if (f == "yyyy-mm") return v + "-01";
    // Two-digit years come out month first with century 20: "20.03.12" gives "03-12-2020", and the
    // dd/mm/yy and mm/dd/yy rules below give the same shape, so "12/03/20" and "03/12/20" both
    // become "03-12-2020".
    if (f == "yy.mm.dd" || f == "yy/mm/dd")
      return len == 8 ? Sub(v, 4, 2) + "-" + Sub(v, 7, 2) + "-20" + Sub(v, 1, 2) : v;
    if (f == "dd/mm/yy" || f == "dd.mm.yy" || f == "dd-mm-yy")
      return len == 8 ? Sub(v, 4, 2) + "-" + Sub(v, 1, 2) + "-20" + Sub(v, 7, 2) : v;
    if (f == "mm/dd/yy" || f == "mm-dd-yy")
      return len == 8 ? Sub(v, 1, 2) + "-" + Sub(v, 4, 2) + "-20" + Sub(v, 7, 2) : v;
    if (f == "dd mon yy") return DayFirst(v, ' ', true);
    if (f == "dd-mon-yy") return DayFirst(v, '-', true);
    if (f == "dd mon yyyy") return DayFirst(v, ' ', false);
    if (f == "dd mon yyyy hh24:mi:ss:fff") {
      auto p = Split(v, ' ');
      return Part(p, 2) + "-" + Part(p, 1) + "-" + Part(p, 0) + " " + Part(p, 3);
    }
    if (f == "dd/mm/yyyy hh24.mi") return DayFirst(DatePart(v), '/', false) + " " + ReplaceFirst(TimePart(v), ".", ":");
    if (f == "dd-mm-yy hh24:mi") return DayFirst(DatePart(v), '-', true) + " " + TimePart(v);
    if (f == "yyyy mm dd hh24:mi:ss") {
      auto p = Split(v, ' ');
      return Part(p, 0) + "-" + Part(p, 1) + "-" + Part(p, 2) + " " + Part(p, 3);
    }
    // "2020-03-12-14.25.30.123456" becomes "2020-03-12 14:25:30.123456": only the eight characters
    // of the time get colons, and the fraction's dot at index 19 stays.
    if (f == "yyyy-mm-dd-hh24.mi.ss.ffffff")
      return len > 20 ? v.substr(0, 10) + " " + ReplaceAll(v.substr(11, 8), ".", ":") + v.substr(19) : v;
    // The word between the first two blanks, the marker, is taken out and put at the end after the
    // time; values shorter than 21 characters, or with no such word, stay as they are.
    if (f == "yyyy/mm/dd AM hh:mi:ss") {
      if (len < 21) return v;
      std::string w = Before(After(v, " "), " ");
      return w.empty() ? v : ReplaceAll(v, w, " ") + " " + w;
    }
    if (f == "dd/mm/yyyy hh:mi:ss AM") return DayFirst(DatePart(v), '/', false) + " " + TimePart(v);
    if (f == "mm/dd/yy hh:mi AM" || f == "mm/dd/yy hh:mi:ss AM" || f == "mm/dd/yy hh24:mi:ss") {
      auto p = Split(DatePart(v), '/');
      return "20" + Part(p, 2) + "-" + Part(p, 0) + "-" + Part(p, 1) + " " + TimePart(v);
    }
    if (f == "dy, dd mon yyyy" || f == "dy, dd mon yyyy hh24:mi:ss TZR") {
      // The weekday is dropped here: the comma it needs is gone afterwards.
      auto p = Split(Trim(After(v, ",")), ' ');
      weekdayHandled = true;
      // Day, month and year are the first three parts after the comma; any further parts, such as
      // time and zone, follow unchanged.
      std::string r = Part(p, 2) + "-" + Part(p, 1) + "-" + Part(p, 0);
      for (size_t i = 3; i < p.size(); ++i) r += " " + p[i];
      return r;
    }
    // "Thu Mar 12 2020 14:25:30 GMT+0100" becomes "Thu 2020-Mar-12 14:25:30 +0100".
    if (f == "dy mon dd yyyy hh24:mi:ss GMTTZR") {
      auto p = Split(v, ' ');
      return Part(p, 0) + " " + Part(p, 3) + "-" + Part(p, 1) + "-" + Part(p, 2) + " " + Part(p, 4) + " " +
             ReplaceFirst(Part(p, 5), "GMT", "");
    }
    if (f == "dd/mon/yyyy:hh24:mi:ss TZR") return ReplaceFirst(v, ":", " ");
    if (f == "yyyy-mm-dd hh24:mi:ss UTC") return Trim(ReplaceFirst(v, "UTC", ""));
    return v;
  }

  // Access and DBF.
  if (f == "dd.mm.yyyy" || f == "yyyy.mm.dd") return ReplaceAll(v, ".", "-");
  // "20200312" becomes "2020-03-12"; the two-digit rules below keep the year as two digits and put
  // it first, so "200312", "20.03.12" and "12/03/20" all become "20-03-12".
  if (f == "yyyymmdd") return len == 8 ? Sub(v, 1, 4) + "-" + Sub(v, 5, 2) + "-" + Sub(v, 7, 2) : v;
  if (f == "yymmdd") return len == 6 ? Sub(v, 1, 2) + "-" + Sub(v, 3, 2) + "-" + Sub(v, 5, 2) : v;
  if (f == "yy.mm.dd" || f == "yy/mm/dd") return len == 8 ? Sub(v, 1, 2) + "-" + Sub(v, 4, 2) + "-" + Sub(v, 7, 2) : v;
  if (f == "dd/mm/yy" || f == "dd.mm.yy" || f == "dd-mm-yy")
    return len == 8 ? Sub(v, 7, 2) + "-" + Sub(v, 4, 2) + "-" + Sub(v, 1, 2) : v;
  if (f == "dd mon yy") {
    if (len < 9) return v;
    // "12 Mar 20" becomes "20 Mar 12", year, month and day; values under nine characters stay.
    return Right(v, 2) + " " + Before(After(v, " "), " ") + " " + Before(v, " ");
  }
  if (f == "mon dd, yy") {
    if (len < 9) return v;
    return Trim(After(v, ",")) + " " + Trim(Before(v, " ")) + " " + Trim(Before(After(v, " "), ","));
  }
  if (f == "yyyy-mm-ddThh24:mi:ss.fff") return ReplaceAll(v, "T", " ");
  if (f == "yyyymmdd hh24:mi:ss") {
    std::string d = DatePart(v);
    return Sub(d, 1, 4) + "-" + Sub(d, 5, 2) + "-" + Sub(d, 7, 2) + " " + TimePart(v);
  }
  // "2020-03-12-14.25.30.123456" becomes "2020-03-12 14.25.30.123456": only the dash before the
  // time turns into a blank, and the dots stay.
  if (f == "yyyy-mm-dd-hh24.mi.ss.ffffff") return len >= 19 ? v.substr(0, 10) + " " + v.substr(11) : v;
  if (f == "yyyy-mm-dd hh24.mi.ss.ff") return len >= 22 ? v.substr(0, 19) : v;
  // The cut comes first, so the fraction's dot is gone before the dots turn into dashes:
  // "2020.03.12 14:25:30.123" gives "2020-03-12 14:25:30".
  if (f == "yyyy.mm.dd hh24:mi:ss.fff") return len >= 22 ? ReplaceAll(v.substr(0, 19), ".", "-") : v;
  if (f == "dd/mon/yyyy:hh24:mi:ss TZR") return Before(v, ":") + " " + After(v, ":");
  if (f == "yyyy-mm-dd hh24:mi:ss UTC") return Contains(v, " UTC") ? Before(v, " UTC") : v;
  return v;
}

}  // namespace dbdaterules
