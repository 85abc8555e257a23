/*
 * Builds, once, a table of date and time layouts from generic format names, and recognises which
 * layout a text has. Most entries get their regular expression from a token-by-token translation
 * of the name, a few have hand-written patterns, and each records the role of every capture group
 * so a parser can read the match. Detection tries the entries in table order and the first match
 * wins, so the order of the names is part of the behaviour.
 */
#include "database/UDateFormatDetector.h"

#include <unordered_map>

#include "database/DBTextUtil.h"

using namespace dbtext;

namespace {

// Detection order: when several patterns match, the earlier entry names the text, e.g.
// "03/04/2020" matches both "mm/dd/yyyy" and "dd/mm/yyyy" and is reported as the first.
const char* const kFormats[] = {
    "dd/mon/yyyy:hh24:mi:ss TZR",
    "mon dd yyyy hh:miAM",
    "mm/dd/yyyy",
    "yyyy.mm.dd",
    "dd/mm/yyyy",
    "dd.mm.yyyy",
    "dd-mm-yyyy",
    "dd mon yyyy",
    "mon dd, yyyy",
    "hh24:mi:ss",
    "mon dd yyyy hh:mi:ss:fffAM",
    "mm-dd-yyyy",
    "yyyy/mm/dd",
    "yyyymmdd",
    "yyyymmddhh24miss",
    "dd mon yyyy hh24:mi:ss:fff",
    "hh24:mi:ss:fff",
    "hh24:mi:ss AM",
    "yyyy-mm-dd hh24:mi:ss",
    "yyyy-mm-dd hh24:mi",
    "yyyymmdd hh24:mi:ss",
    "yyyy-mm-dd hh24:mi:ss.f",
    "yyyy-mm-dd hh24:mi:ss.ff",
    "yyyy-mm-dd hh24:mi:ss.fff",
    "yyyy-mm-ddThh24:mi:ss.fff",
    "yyyy.mm.dd hh24:mi:ss.fff",
    "yyyy mm dd hh24:mi:ss",
    "mm/dd/yy",
    "yy.mm.dd",
    "dd/mm/yy",
    "dd.mm.yy",
    "dd-mm-yy",
    "dd mon yy",
    "mon dd, yy",
    "mm-dd-yy",
    "yy/mm/dd",
    "yymmdd",
    "yyyymm",
    "yyyy-mm",
    "mm/dd/yy hh:mi:ss AM",
    "yyyy-mm-dd",
    "dd/mm/yyyy hh24:mi:ss",
    "mm.dd.yyyy hh24.mi.ss",
    "yyyy/mm/dd hh24:mi",
    "dd/mm/yyyy hh24:mi",
    "dd-mon-yy",
    "yyyy/mm/dd AM hh:mi:ss",
    "yyyy-mm-dd AM hh:mi:ss",
    "yyyy-mm-dd-hh24.mi.ss.ffffff",
    "yyyy-mm-dd hh24:mi:ss.ffffff",
    "yyyy-mm-dd hh24:mi:ss.fffffff",
    "yyyy-mm-dd hh24:mi:ss.fffffffff",
    "yyyy-mm-dd hh24:mi:ss.fffffff TZR",
    "yyyy-mm-dd hh24:mi:ss.ffffffTZR",
    "dy, dd mon yyyy",
    "dy, dd mon yyyy hh24:mi:ss TZR",
    "dy mon dd yyyy hh24:mi:ss GMTTZR",
    "dy mon dd hh24:mi:ss TZR yyyy",
    "ISODate",
    "yyyy-mm-dd hh24:mi:ssTZR",
    "yyyy-mm-dd hh24:mi:ssZ",
    "yyyy-mm-ddThh24:mi:ssZ",
    "yyyy-mm-ddThh24:mi:ss.fffZ",
    "yyyy-mm-ddThh24:mi:ss.ffffffZ",
    "yyyy-mm-ddThh24:mi:ss.ffffff",
    "yyyy-mm-ddThh24:mi:ss",
    "yyyy-mm-ddThh24:mi:ssTZR",
    "yyyy-mm-ddThh24:mi:ss.fffTZR",
    "dd.mm.yyyy.",
    "dd.mm.yyyy. hh24:mi:ss",
    "dd.mm.yyyy hh24:mi:ss",
    "yyyy/mm/dd hh24:mi:ss",
    "mm/dd/yy hh24:mi:ss",
    "dd-mm-yy hh24:mi",
    "mm/dd/yyyy hh:mi:ss AM",
    "dd/mm/yyyy hh:mi:ss AM",
    "mm/dd/yy hh:mi AM",
    "dd/mm/yyyy hh24.mi",
    "yyyy_mm_dd_hh24:mi:ss",
    "yyyy_mm_dd hh24:mi:ss",
    "yyyy_mm_dd hh24_mi_ss",
    "yyyy:mm:dd",
    "yyyy:mm:dd hh24:mi:ss",
    "yyyy:mm:dd hh24:mi:ssTZR",
    "yyyy-mm-dd hh24:mi:ss UTC",
    "Excel Time",
    "Excel Date",
    "Excel DateTime",
};

// Pattern fragments; each holds exactly one capture group except TZ, which holds two (zone hour
// and optional zone minute) and so gets two roles. MON takes any run without digits, blanks,
// hyphens or backslashes, and AMPM any run without digits or blanks, so month and AM/PM words of
// any locale fit.
const char* const Y4 = "(\\d{4})";
const char* const Y2 = "(\\d{2})";
const char* const M = "(1[0-2]|0?[0-9])";
const char* const MM = "(1[0-2]|0[0-9])";
const char* const D = "([1|2][0-9]|3[0-1]|0?[0-9])";
const char* const DD = "([1|2][0-9]|3[0-1]|0[0-9])";
const char* const H = "(2[0-4]|1[0-9]|0?[0-9])";
const char* const MI = "([0-5]?[0-9])";
const char* const S = "(0?[0-9]|[1-5][0-9])";
const char* const MON = "([^\\d\\s\\-\\\\]*)";
const char* const AMPM = "([^\\d\\s]*)";
const char* const TZ = "[+|-]?(2[0-4]|1[0-9]|0?[0-9]):?([0-5]?[0-9])?";

// A run of n fraction digits, e.g. "(\d{3})" for n = 3.
std::string FractionFragment(size_t n) { return "(\\d{" + std::to_string(n) + "})"; }

// Translates a generic format token by token into its pattern and group roles.
void BuildPattern(const std::string& format, bool padded, bool paddedMonthOnly, TDateFormatEntry& e) {
  std::string p = "^";
  size_t i = 0;
  auto at = [&](const char* token) { return format.compare(i, std::char_traits<char>::length(token), token) == 0; };
  // Longer tokens are tested before their prefixes: "hh24" before "hh" and "yyyy" before "yy",
  // otherwise "24" would stay literal text and a four-digit year would become two Year2 groups.
  // Each capturing fragment pushes its role and "dy" captures nothing, so Groups stays aligned
  // with the capture groups. Example: "dd/mm/yyyy" gives ^D/M/Y4$ with roles Day, Month, Year4.
  while (i < format.size()) {
    if (at("hh24")) {
      p += H;
      e.Groups.push_back(TDateGroup::Hour);
      i += 4;
    } else if (at("yyyy")) {
      p += Y4;
      e.Groups.push_back(TDateGroup::Year4);
      i += 4;
    } else if (at("TZR")) {
      p += TZ;
      e.Groups.push_back(TDateGroup::ZoneHour);
      e.Groups.push_back(TDateGroup::ZoneMinute);
      i += 3;
    } else if (at("mon")) {
      p += MON;
      e.Groups.push_back(TDateGroup::MonthWord);
      i += 3;
    } else if (at("GMT")) {
      p += "(GMT)";
      e.Groups.push_back(TDateGroup::None);
      i += 3;
    } else if (at("UTC")) {
      p += "(UTC)";
      e.Groups.push_back(TDateGroup::None);
      i += 3;
    } else if (at("hh")) {
      p += H;
      e.Groups.push_back(TDateGroup::Hour);
      i += 2;
    } else if (at("yy")) {
      p += Y2;
      e.Groups.push_back(TDateGroup::Year2);
      i += 2;
    } else if (at("mm")) {
      // Layouts without separators need fixed-width fields; with an optional leading digit the
      // digits of "yyyymmddhh24miss" could shift between month, day and hour.
      p += (padded || paddedMonthOnly) ? MM : M;
      e.Groups.push_back(TDateGroup::Month);
      i += 2;
    } else if (at("dd")) {
      p += padded ? DD : D;
      e.Groups.push_back(TDateGroup::Day);
      i += 2;
    } else if (at("dy")) {
      p += "\\w{3}";
      i += 2;
    } else if (at("mi")) {
      p += MI;
      e.Groups.push_back(TDateGroup::Minute);
      i += 2;
    } else if (at("ss")) {
      p += S;
      e.Groups.push_back(TDateGroup::Second);
      i += 2;
    } else if (at("AM")) {
      p += AMPM;
      e.Groups.push_back(TDateGroup::AmPm);
      i += 2;
    } else if (format[i] == 'f') {
      size_t n = 0;
      while (i + n < format.size() && format[i + n] == 'f') ++n;
      p += FractionFragment(n);
      e.Groups.push_back(TDateGroup::Fraction);
      i += n;
    } else if (format[i] == ' ') {
      p += "\\s+";
      ++i;
    } else if (format[i] == '.') {
      p += "\\.";
      ++i;
    } else {
      p += format[i];
      ++i;
    }
  }
  e.Pattern = p + "$";
}

// Hand-written patterns come first. "yyyymmdd" requires a year starting with 19 or 20, captured as
// a separate Century group: "20240131" reads as Century 20, Year2 24, Month 01, Day 31. ISODate
// only checks the prefix and has no groups; the Excel names accept a bare serial number whose
// groups carry no role.
TDateFormatEntry MakeEntry(const std::string& format) {
  TDateFormatEntry e;
  e.Format = format;
  using G = TDateGroup;
  if (format == "yyyymmdd") {
    e.Pattern = "^(19|20)(\\d{2})(1[0-2]|0[0-9])([1|2][0-9]|3[0-1]|0[0-9])$";
    e.Groups = {G::Century, G::Year2, G::Month, G::Day};
  } else if (format == "yyyy.mm.dd hh24:mi:ss.fff") {
    e.Pattern = std::string("^(\\d{4}).") + M + "." + D + "\\s+" + H + ":" + MI + ":" + S + "\\.(\\d{3})$";
    e.Groups = {G::Year4, G::Month, G::Day, G::Hour, G::Minute, G::Second, G::Fraction};
  } else if (format == "ISODate") {
    e.Pattern = "^ISODATE";
  } else if (format == "Excel Time") {
    e.Pattern = "^0\\.(\\d*)$";
    e.Groups = {G::None};
  } else if (format == "Excel Date") {
    e.Pattern = "^(\\d{1,5})$";
    e.Groups = {G::None};
  } else if (format == "Excel DateTime") {
    e.Pattern = "^(\\d{1,5})\\.(\\d*)$";
    e.Groups = {G::None, G::None};
  } else {
    // Only these layouts get two-digit month and day fields; "yyyymm" and "yyyy-mm" get a
    // two-digit month only.
    bool padded = format == "yyyymmddhh24miss" || format == "yyyymmdd hh24:mi:ss" || format == "yymmdd";
    bool monthOnly = format == "yyyymm" || format == "yyyy-mm";
    BuildPattern(format, padded, monthOnly, e);
  }
  return e;
}

}  // namespace

// std::once_flag can be neither copied nor moved, so the compiled state sits behind a shared
// pointer. Copies of an entry, made as the table is built, share one compiled regex, and call_once
// compiles it once even with concurrent callers.
const TRegex& TDateFormatEntry::Regex() const {
  std::call_once(FCompiled->Once, [this] { FCompiled->Regex = std::make_unique<const TRegex>(Pattern); });
  return *FCompiled->Regex;
}

// The function-local static is built on the first call, safely across threads, and the returned
// references stay valid for the rest of the run.
const std::vector<TDateFormatEntry>& DateFormatTable() {
  static const std::vector<TDateFormatEntry> table = [] {
    std::vector<TDateFormatEntry> t;
    for (const char* f : kFormats) t.push_back(MakeEntry(f));
    return t;
  }();
  return table;
}

// The lookup is by exact, case-sensitive name; a repeated name would keep its first position. The
// pointer refers into the static table.
const TDateFormatEntry* FindDateFormat(const std::string& format) {
  static const std::unordered_map<std::string, size_t> index = [] {
    std::unordered_map<std::string, size_t> m;
    const auto& t = DateFormatTable();
    for (size_t i = 0; i < t.size(); ++i) m.emplace(t[i].Format, i);
    return m;
  }();
  auto it = index.find(format);
  return it == index.end() ? nullptr : &DateFormatTable()[it->second];
}

std::string TDateFormatDetector::Detect(const std::string& text) const {
  // The text is trimmed, upper-cased and passed through Dequote for double, then single quotes
  // before matching, so patterns meet "AM", "JAN" or "ISODATE" in upper case.
  std::string v = Upper(Trim(text));
  v = Dequote(v, '"');
  v = Dequote(v, '\'');
  for (const TDateFormatEntry& e : DateFormatTable())
    if (e.Regex().IsMatch(v)) return e.Format;
  return "Cannot Detect";
}
