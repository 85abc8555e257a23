/*
 * Adapts the shared date-format parser to MySQL. TranslateFormat and GetDBDateFormat turn the
 * program's format codes into str_to_date specifiers. The normalize hooks reshape values whose
 * layout MySQL cannot read as they are: NormalizeSpecialValue handles a few formats case by case,
 * and NormalizeValueKeeps tells which formats have nothing for NormalizeValue to do.
 */
#include "database/UMysqlDateFormatParser.h"

#include "database/DBTextUtil.h"
#include "platform/rtl/ClassRegistry.h"
#include "platform/rtl/Regex.h"

using namespace dbtext;

KX_REGISTER_CLASS(UMysqlDateFormatParser, TMysqlDateFormatParser);

std::string TMysqlDateFormatParser::TranslateFormat(const std::string& format) {
  static const char* const pairs[][2] = {{"yyyy", "%Y"}, {"yy", "%y"}, {"mm", "%m"},   {"mon", "%M"},
                                         {"dy", "%w"},   {"dd", "%d"}, {"hh24", "%H"}, {"hh", "%h"},
                                         {"mi", "%i"},   {"ss", "%s"}, {"AM", "%p"}};
  std::string r = format;
  // Longer codes come before their prefixes (yyyy before yy, hh24 before hh): yyyy-mm-dd
  // hh24:mi:ss becomes %Y-%m-%d %H:%i:%s.
  for (const auto& p : pairs) r = ReplaceAll(r, p[0], p[1]);
  static const TRegex fractions("(f*)");
  r = fractions.ReplaceAll(r, "%f");
  return ReplaceAll(r, "%%f", "%f");
}

std::string TMysqlDateFormatParser::GetDBDateFormat(const std::string& dbFormat, TFieldType) {
  std::string r = TranslateISODateFormat(dbFormat);
  r = ReplaceAll(r, "Excel DateTime", "%Y-%m-%d %H:%i:%s");
  r = ReplaceAll(r, "Excel Date", "%Y-%m-%d");
  r = ReplaceAll(r, "Excel Time", "%H:%i:%s");
  r = ReplaceAll(r, "%p %h:%i:%s", "%h:%i:%s %p");
  for (const char* gone : {" TZR", "TZR", "GMT,", "%w,", "%w "}) r = ReplaceAll(r, gone, "");
  // The server reads an AM/PM word only with the 12-hour clock.
  if (Contains(r, "%p")) r = ReplaceAll(r, "%H", "%h");
  return Trim(r);
}

void TMysqlDateFormatParser::InitNormalizeFormats() {
  NormalizeFormats.clear();
  // Each detector format holding TZR, in any letter case, joins the list, so the zone branches
  // below depend on the detector's formats.
  for (const TDateFormatEntry& e : Detector->Formats())
    if (Contains(Upper(e.Format), "TZR")) NormalizeFormats.push_back(e.Format);
  for (const char* f :
       {"yyyy-mm-dd hh24:mi:ss.fffffff", "yyyy/mm/dd AM hh:mi:ss", "yyyy-mm-dd AM hh:mi:ss", "dy, dd mon yyyy"})
    NormalizeFormats.push_back(f);
}

void TMysqlDateFormatParser::NormalizeSpecialValue() {
  std::string& v = CurrentValue;
  if (CurrentFormat == "yyyy-mm-dd hh24:mi:ss.fffffff") {
    v = DropRight(v, 1);  // six fraction digits remain
  } else if (CurrentFormat == "yyyy-mm-dd hh24:mi:ss.fffffff TZR") {
    RemoveZone();
    ZoneHandled = true;
    // The zone is removed first; then the trimmed value loses its seventh fraction digit, as in
    // the branch above.
    v = DropRight(Trim(v), 1);
  } else if (CurrentFormat == "yyyy/mm/dd AM hh:mi:ss" || CurrentFormat == "yyyy-mm-dd AM hh:mi:ss") {
    // The AM/PM word moves to the end.
    std::string w = Before(After(v, " "), " ");
    // The word between the first and second space is cut out with its leading space and appended:
    // yyyy/mm/dd PM hh:mi:ss becomes yyyy/mm/dd hh:mi:ss PM.
    if (!w.empty()) v = ReplaceFirst(v, " " + w, "") + " " + w;
  } else if (CurrentFormat == "dy mon dd hh24:mi:ss TZR yyyy") {
    // The year moves before the zone.
    std::string y = Right(v, 4);
    std::string r = DropRight(v, 5);
    std::string z = Right(r, 5);
    // The last four characters are the year, and the five before its space are taken as the zone:
    // hh:mi:ss ZZZZZ yyyy ends up as hh:mi:ss yyyy ZZZZZ.
    v = DropRight(r, 5) + y + " " + z;
  }
}

bool TMysqlDateFormatParser::NormalizeValueKeeps(const std::string& format) {
  // Each step of NormalizeValue acts only for a format with its marker: month
  // words, an AM/PM word, the ISODate wrapper, a zone, a weekday.
  for (const char* marker : {"AM", "ISODate", "TZR", "dy"})
    if (Contains(format, marker)) return false;
  return !Contains(Upper(format), "MON");
}

void TMysqlDateFormatParser::NormalizeValue() {
  TranslateLocaleMonths();
  TranslateLocaleAmPm();
  UnwrapISODate();
  RemoveZone();
  RemoveWeekday();
}
