/*
 * Tests date-format detection, month and AM/PM word translation, and the per-dialect date format
 * parsers. Parsers are built by class name through the class registry, so every dialect is reached
 * the same way. The shared kDateSamples table, kept in the same order as DateFormatTable, drives
 * detection, parsing and the byte-identity checks. Along the tested path, the detector names a
 * generic format for a value and the parser translates that format into its dialect.
 * NormalizeDateText then rewrites values into text the server function reads, and GetDBDateFormat
 * gives the format string sent with them. A locale, English by default or the German one built
 * here, supplies the words the translator and parsers match.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "DateSamples.h"
#include "database/DBDateUtil.h"
#include "database/UDBType.h"
#include "database/UDateFormatDetector.h"
#include "database/UDateFormatParser.h"
#include "database/UDateLocaleTranslator.h"
#include "platform/rtl/ClassRegistry.h"

namespace {

// Month names are listed January first; the translator maps them to numbers by position.
TDateLocale German() {
  TDateLocale l;
  l.AmWord = "vorm.";
  l.PmWord = "nachm.";
  l.MonthNames = {"Jan", "Feb", "M\xC3\xA4r", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
  return l;
}

// Returns null when the registry object is not a TDateFormatParser. In that case o still owns the
// object and deletes it.
std::unique_ptr<TDateFormatParser> Parser(const std::string& type, const TDateLocale& locale = TDateLocale::English()) {
  std::unique_ptr<TObject> o(TClassRegistry::Create(GetDBClassName(type, "DateFormatParser")));
  auto* p = dynamic_cast<TDateFormatParser*>(o.get());
  if (!p) return nullptr;
  // Ownership passes to the returned pointer only after the cast succeeds; without the release the
  // object would be deleted twice.
  o.release();
  p->SetLocale(locale);
  return std::unique_ptr<TDateFormatParser>(p);
}

// Formats an instant as date, time and three-digit milliseconds, the form every parse expectation
// uses.
std::string Text(TDateTime dt) {
  dbdate::TParts p = dbdate::Decode(dt);
  return dbdate::DateText(p) + " " + dbdate::TimeText(p) + "." + dbdate::Pad(p.MSec, 3);
}

// The instant of an expected MySQL text, as ParseDateTime gives it.
std::string Instant(std::string s) {
  // The remaining steps turn a MySQL result into ParseDateTime's form. Time-only texts get the
  // date 1900-01-01 and a lone date gets midnight. Day 00 becomes 01, and the fraction is padded
  // or cut to three digits. For example, "2021-03-00" becomes "2021-03-01 00:00:00.000", and
  // "…07.123456" is cut to "…07.123".
  if (s == "12:00:00") return "1899-12-30 12:00:00.000";  // a serial time has no date
  // The size check comes first so that s[2] is never read past the end of a short text.
  if (s.size() >= 8 && s[2] == ':') s = "1900-01-01 " + s;
  if (s.size() == 10) s += " 00:00:00";
  if (s.substr(8, 2) == "00") s.replace(8, 2, "01");
  if (s.size() == 19) s += ".000";
  return s.substr(0, 23);
}

}  // namespace

TEST(DateFormatDetector, EveryLayoutInOrderWithASample) {
  const auto& table = DateFormatTable();
  // Both tables must hold 88 rows, so a layout added to only one of them fails here before the
  // pairwise loop.
  ASSERT_EQ(table.size(), 88u);
  ASSERT_EQ(std::size(kDateSamples), 88u);
  TDateFormatDetector detector;
  for (size_t i = 0; i < table.size(); ++i) {
    // Reports the 1-based row so a misordered layout is easy to find.
    EXPECT_EQ(table[i].Format, kDateSamples[i].Format) << i + 1;
    EXPECT_EQ(detector.Detect(kDateSamples[i].Value), kDateSamples[i].Format) << kDateSamples[i].Value;
  }
}

// Each row pins the full regular expression built for a format. Separated layouts allow an
// optional leading zero in day, month and hour, while compact ones such as yyyymmdd need two
// digits and a 19 or 20 century.
TEST(DateFormatDetector, PatternsFollowTheBuildingRule) {
  struct Row {
    const char* format;
    const char* pattern;
  };
  const Row rows[] = {
      {"dd/mon/yyyy:hh24:mi:ss TZR",
       "^([1|2][0-9]|3[0-1]|0?[0-9])/([^\\d\\s\\-\\\\]*)/(\\d{4}):(2[0-4]|1[0-9]|0?[0-9]):"
       "([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])\\s+[+|-]?(2[0-4]|1[0-9]|0?[0-9]):?([0-5]?[0-9])?$"},
      {"mon dd yyyy hh:miAM",
       "^([^\\d\\s\\-\\\\]*)\\s+([1|2][0-9]|3[0-1]|0?[0-9])\\s+(\\d{4})\\s+"
       "(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9])([^\\d\\s]*)$"},
      {"dy, dd mon yyyy", "^\\w{3},\\s+([1|2][0-9]|3[0-1]|0?[0-9])\\s+([^\\d\\s\\-\\\\]*)\\s+(\\d{4})$"},
      {"yyyymmdd", "^(19|20)(\\d{2})(1[0-2]|0[0-9])([1|2][0-9]|3[0-1]|0[0-9])$"},
      {"yyyy.mm.dd hh24:mi:ss.fff",
       "^(\\d{4}).(1[0-2]|0?[0-9]).([1|2][0-9]|3[0-1]|0?[0-9])\\s+(2[0-4]|1[0-9]|0?[0-9]):"
       "([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])\\.(\\d{3})$"},
      {"yymmdd", "^(\\d{2})(1[0-2]|0[0-9])([1|2][0-9]|3[0-1]|0[0-9])$"},
      {"yyyy-mm", "^(\\d{4})-(1[0-2]|0[0-9])$"},
      {"ISODate", "^ISODATE"},
      {"Excel Time", "^0\\.(\\d*)$"},
      {"Excel Date", "^(\\d{1,5})$"},
      {"Excel DateTime", "^(\\d{1,5})\\.(\\d*)$"},
  };
  // FindDateFormat's result is dereferenced, so every format listed here must exist in the table.
  for (const Row& r : rows) EXPECT_EQ(FindDateFormat(r.format)->Pattern, r.pattern) << r.format;
}

TEST(DateFormatDetector, EdgeCases) {
  TDateFormatDetector d;
  struct Row {
    const char* value;
    const char* format;
  };
  const Row rows[] = {
      {"2021-03-04 05:06:07", "yyyy-mm-dd hh24:mi:ss"},
      {"2021-03-04T05:06:07.123Z", "yyyy-mm-ddThh24:mi:ss.fffZ"},
      {"03/04/2021", "mm/dd/yyyy"},
      {"13/04/2021", "dd/mm/yyyy"},
      {"201012", "yymmdd"},
      {"992013", "Cannot Detect"},
      {"40000", "Excel Date"},
      {"2021", "Excel Date"},
      {"0.5", "Excel Time"},
      {"44256.5", "Excel DateTime"},
      {"\"2021-03-04\"", "yyyy-mm-dd"},
      {"'2021-03-04'", "yyyy-mm-dd"},
      {"  2021-03-04  ", "yyyy-mm-dd"},
      {"", "Cannot Detect"},
      {"13-05-21 10:30", "dd-mm-yy hh24:mi"},
      {"45-05-21 10:30", "Cannot Detect"},
      {"Thu, 04 Mar 2021", "dy, dd mon yyyy"},
      {"isodate(\"x\")", "ISODate"},
      {"hello", "Cannot Detect"},
  };
  for (const Row& r : rows) EXPECT_EQ(d.Detect(r.value), r.format) << r.value;
}

TEST(DateLocaleTranslator, EnglishAndGerman) {
  TDateLocaleTranslator en(TDateLocale::English());
  // Numbers come back without padding, so March is "3".
  EXPECT_EQ(en.MonthWordsToNumbers("Mar"), "3");
  EXPECT_EQ(en.TranslateAmPm("5:00 PM"), "5:00 PM");
  EXPECT_TRUE(en.HasAmPmWord("5:00 PM"));
  EXPECT_TRUE(en.HasMonthWord("04 Dec 2021"));
  // English month words are only lowercased, while German ones become lowercase English
  // abbreviations.
  EXPECT_EQ(en.TranslateMonthWords("04 Dec 2021"), "04 dec 2021");
  // A full month name maps as well as the short form.
  EXPECT_EQ(en.MonthWordToNumber("September"), 9);

  TDateLocaleTranslator de(German());
  EXPECT_TRUE(de.HasMonthWord("04 M\xC3\xA4r 2021"));
  EXPECT_EQ(de.TranslateMonthWords("04 M\xC3\xA4r 2021"), "04 mar 2021");
  EXPECT_EQ(de.MonthWordsToNumbers("Mai 04 2021"), "5 04 2021");
  EXPECT_EQ(de.MonthWordsToNumbers("04 Dez 2021"), "04 12 2021");
  EXPECT_TRUE(de.HasAmPmWord("5:00 nachm."));
  EXPECT_EQ(de.TranslateAmPm("5:00 nachm."), "5:00 PM");
  EXPECT_FALSE(de.HasAmPmWord("5:00"));
  EXPECT_EQ(de.MonthWordToNumber("Okt"), 10);

  // A locale without AM/PM words never finds one.
  TDateLocale none = German();
  // With both words cleared, no text counts as an AM/PM word and text passes through unchanged.
  none.AmWord.clear();
  none.PmWord.clear();
  TDateLocaleTranslator empty(none);
  EXPECT_FALSE(empty.HasAmPmWord("anything"));
  EXPECT_EQ(empty.TranslateAmPm("5:00 PM"), "5:00 PM");

  // The process default is injectable.
  SetDefaultDateLocale(German());
  // A default-constructed translator reads the process default, so the German December word maps
  // to 12.
  EXPECT_EQ(TDateLocaleTranslator().MonthWordToNumber("Dez"), 12);
  // Restoring English here keeps the process default from leaking into later tests.
  SetDefaultDateLocale(TDateLocale::English());
  EXPECT_EQ(TDateLocale::FromLocaleName("C").MonthNames[0], "Jan");
}

TEST(DateFormatParser, ParsesEverySampleToItsInstant) {
  // Each sample is parsed with its own format and compared with its MySQL expectation in the
  // normalised form.
  auto p = Parser("Mysql");
  for (const TDateSample& s : kDateSamples) {
    SCOPED_TRACE(s.Format);
    EXPECT_EQ(Text(p->ParseDateTime(s.Value, s.Format)), Instant(s.Expected)) << s.Value;
  }
}

TEST(DateFormatParser, ParseEdgeCases) {
  auto p = Parser("Mysql");
  struct Row {
    const char* value;
    const char* format;
    const char* instant;
  };
  const Row rows[] = {
      {"2021-03-04 05:06:07", "yyyy-mm-dd hh24:mi:ss", "2021-03-04 05:06:07.000"},
      {"04/03/21", "dd/mm/yy", "2021-03-04 00:00:00.000"},
      {"Mar 04 2021 05:06PM", "mon dd yyyy hh:miAM", "2021-03-04 17:06:00.000"},
      {"nothing", "yyyy-mm-dd", "1900-01-01 00:00:00.000"},
      {"2021-03-04", "no such format", "1900-01-01 00:00:00.000"},
      {"2021-03-04 05:06:07+05:30", "yyyy-mm-dd hh24:mi:ssTZR", "2021-03-04 05:06:07.000"},
      // A four-digit year is taken whole.
      {"19991231", "yyyymmdd", "1999-12-31 00:00:00.000"},
      // Fractions are scaled by their digits and never taken as a year.
      {"2021-03-04 05:06:07.12", "yyyy-mm-dd hh24:mi:ss.ff", "2021-03-04 05:06:07.120"},
      {"2021-03-04 05:06:07.5", "yyyy-mm-dd hh24:mi:ss.f", "2021-03-04 05:06:07.500"},
      {"2021-03-04 05:06:07.999999", "yyyy-mm-dd hh24:mi:ss.ffffff", "2021-03-04 05:06:07.999"},
      // Twelve o'clock.
      {"Mar 04 2021 12:06PM", "mon dd yyyy hh:miAM", "2021-03-04 12:06:00.000"},
      {"Mar 04 2021 12:06AM", "mon dd yyyy hh:miAM", "2021-03-04 00:06:00.000"},
      // Spreadsheet serial numbers.
      {"40000", "Excel Date", "2009-07-06 00:00:00.000"},
      {"0.75", "Excel Time", "1899-12-30 18:00:00.000"},
  };
  for (const Row& r : rows) EXPECT_EQ(Text(p->ParseDateTime(r.value, r.format)), r.instant) << r.value;
  // Impossible dates and hour 24 throw EConvertError, even though the detection patterns accept
  // hour 24.
  EXPECT_THROW(p->ParseDateTime("2021-02-31", "yyyy-mm-dd"), EConvertError);
  EXPECT_THROW(p->ParseDateTime("2021-03-04 24:00:00", "yyyy-mm-dd hh24:mi:ss"), EConvertError);

  auto de = Parser("Mysql", German());
  EXPECT_EQ(Text(de->ParseDateTime("04 M\xC3\xA4r 2021", "dd mon yyyy")), "2021-03-04 00:00:00.000");
  // German month and PM words parse like their English forms.
  EXPECT_EQ(Text(de->ParseDateTime("Dez 04 2021 05:06nachm.", "mon dd yyyy hh:miAM")), "2021-12-04 17:06:00.000");
}

TEST(DateFormatParser, ColumnDetection) {
  auto p = Parser("Mysql");
  TSampleRows rows = {{"13/04/2021"}, {"03/04/2021"}};
  // One day-first and one ambiguous value still give the month-first layout for the column.
  EXPECT_EQ(p->DetectColumnFormat(rows, 0), "mm/dd/yyyy");
  // No rows, a column index past the row, or only empty values give the upper-case marker. A
  // non-empty unreadable value gives the detector's mixed-case one.
  EXPECT_EQ(p->DetectColumnFormat({}, 0), "CANNOT DETECT");
  EXPECT_EQ(p->DetectColumnFormat({{"a"}}, 1), "CANNOT DETECT");
  EXPECT_EQ(p->DetectColumnFormat({{""}, {""}}, 0), "CANNOT DETECT");
  EXPECT_EQ(p->DetectColumnFormat({{"x"}, {""}}, 0), "Cannot Detect");
  // Blank words are skipped. When nothing is found, the MySQL full datetime format is the
  // fallback.
  EXPECT_EQ(p->DetectColumnDBFormat({{"N/A"}, {"n/a"}}, 0), "%Y-%m-%d %H:%i:%s");
  EXPECT_EQ(p->DetectColumnDBFormat({{"04.03.2021"}, {"N/A"}}, 0), "%d.%m.%Y");
  EXPECT_EQ(p->DetectColumnDBFormat({{"garbage"}}, 0), "%Y-%m-%d %H:%i:%s");
  EXPECT_EQ(p->DetectDBFormat("garbage"), "%Y-%m-%d %H:%i:%s");
  EXPECT_EQ(p->DetectDBFormat("2021-03-04"), "%Y-%m-%d");
  EXPECT_EQ(p->GetFormatChoices().front(), "Auto Detect");
}

TEST(DateFormatParser, FamilyTranslations) {
  struct Row {
    const char* type;
    const char* generic;
    const char* translated;
  };
  const Row rows[] = {
      {"Mysql", "dd/mon/yyyy:hh24:mi:ss TZR", "%d/%M/%Y:%H:%i:%s TZR"},
      {"Mysql", "yyyy-mm-dd hh24:mi:ss.ffffff", "%Y-%m-%d %H:%i:%s.%f"},
      {"Mysql", "%Y-%m-%d %H:%i:%s.%f", "%Y-%m-%d %H:%i:%s.%f"},
      {"Mysql", "mon dd yyyy hh:miAM", "%M %d %Y %h:%i%p"},
      {"Oracle", "yyyy-mm-ddThh24:mi:ss.fffZ", "YYYY-MM-DD\"T\"HH24:MI:SS.FF3\"Z\""},
      {"Oracle", "YYYY-MM-DD\"T\"HH24:MI:SS.FF3\"Z\"", "YYYY-MM-DD\"T\"HH24:MI:SS.FF3\"Z\""},
      {"Oracle", "yyyy-mm-dd hh24:mi:ss.fffffff TZR", "YYYY-MM-DD HH24:MI:SS.FF7 TZH:TZM"},
      {"Oracle", "Excel DateTime", "EXCEL DATETIME"},
      {"Oracle", "CANNOT DETECT", "CANNOT DETECT"},
      {"Postgres", "yyyy-mm-dd hh24:mi:ss.ffffff", "YYYY-MM-DD HH24:MI:SS.US"},
      {"Postgres", "yyyy-mm-dd hh24:mi:ss.fff", "YYYY-MM-DD HH24:MI:SS.MS"},
      {"Postgres", "yyyy-mm-ddThh24:mi:ss", "YYYY-MM-DD\"T\"HH24:MI:SS"},
      {"DB2", "yyyy-mm-dd hh24:mi:ss.ffffff", "YYYY-MM-DD HH24:MI:SS.FF6"},
      {"MsSql", "yyyy-mm-dd hh24:mi:ss.fff", "yyyy-mm-dd hh:mi:ss.nnn"},
      {"Access", "dd/mm/yyyy hh24:mi", "dd/mm/yyyy hh:mi"},
      {"DBF", "hh24:mi:ss:fff", "hh:mi:ss:nnn"},
      {"Sqlite", "yyyy-mm-dd hh24:mi:ss", "yyyy-mm-dd hh24:mi:ss"},
  };
  // Tokens map to the dialect's own: fraction digits become FF<n> for Oracle and DB2 and US or MS
  // for Postgres, and T and Z are quoted where the dialect needs literals. Already translated text
  // comes back unchanged, and Oracle upper-cases names it does not translate.
  for (const Row& r : rows)
    EXPECT_EQ(Parser(r.type)->TranslateFormat(r.generic), r.translated) << r.type << " " << r.generic;

  auto my = Parser("Mysql");
  // MySQL drops TZR and the weekday, moves %p to the end, and gives full datetime and ISO forms
  // for the serial and ISODate names.
  EXPECT_EQ(my->GetDBDateFormat("%d/%M/%Y:%H:%i:%s TZR", ftDateTime), "%d/%M/%Y:%H:%i:%s");
  EXPECT_EQ(my->GetDBDateFormat("Excel DateTime", ftDateTime), "%Y-%m-%d %H:%i:%s");
  EXPECT_EQ(my->GetDBDateFormat("%Y/%m/%d %p %h:%i:%s", ftDateTime), "%Y/%m/%d %h:%i:%s %p");
  EXPECT_EQ(my->GetDBDateFormat("%w, %d %M %Y", ftDateTime), "%d %M %Y");
  EXPECT_EQ(my->GetDBDateFormat("ISODate", ftDateTime), "%Y-%m-%dT%H:%i:%s.%f");

  auto ora = Parser("Oracle");
  // When the format yields a different type than the one requested, Oracle wraps a conversion
  // around ParamName; when the types match, the format comes back alone.
  EXPECT_EQ(ora->GetDBDateFormat("YYYY-MM-DD HH24:MI:SS.FF3", ftDateTime),
            "TO_DATE(to_char(TO_TIMESTAMP(ParamName,'YYYY-MM-DD HH24:MI:SS.FF3'),"
            "'YYYY-MM-DD HH24:MI:SS'),'YYYY-MM-DD HH24:MI:SS')");
  EXPECT_EQ(ora->GetDBDateFormat("YYYY-MM-DD HH24:MI:SS.FF3", ftTimeStamp), "YYYY-MM-DD HH24:MI:SS.FF3");
  EXPECT_EQ(ora->GetDBDateFormat("YYYY-MM-DD HH24:MI:SSTZH:TZM", ftTimeStampOffset), "YYYY-MM-DD HH24:MI:SSTZH:TZM");
  EXPECT_EQ(ora->GetDBDateFormat("YYYY-MM-DD HH24:MI:SSTZH:TZM", ftTimeStamp),
            "TO_TIMESTAMP(to_char(TO_TIMESTAMP_TZ(ParamName,'YYYY-MM-DD HH24:MI:SSTZH:TZM'),"
            "'YYYY-MM-DD HH24:MI:SS.FF6'),'YYYY-MM-DD HH24:MI:SS.FF6')");
  EXPECT_EQ(ora->GetDBDateFormat("EXCEL DATE", ftDate), "YYYY-MM-DD");
  EXPECT_EQ(Parser("Postgres")->GetDBDateFormat("YYYY-MM-DD HH24:MI:SSTZR", ftDateTime), "YYYY-MM-DD HH24:MI:SS");
  EXPECT_EQ(Parser("DB2")->GetDBDateFormat("yyyy-mm-ddThh24:mi:ssZ", ftDateTime), "YYYY-MM-DD HH24:MI:SS");
}

TEST(DateFormatParser, FamilyRewrites) {
  struct Row {
    const char* type;
    const char* value;
    const char* dbFormat;
    const char* result;
  };
  // Rows show the rewrites. MySQL moves AM/PM to the end, cuts fractions to six digits, drops
  // weekday and offset, lowercases month words and expands serials (44259.25 gives 2021-03-04
  // 06:00:00). MsSql rewrites dd/mm/yyyy only with two-digit parts, leaves month numbers unpadded
  // ("2021-3-04"), and gives yyyymm day 01.
  const Row rows[] = {
      {"Mysql", "2021/03/04 PM 05:06:07", "%Y/%m/%d %p %h:%i:%s", "2021/03/04 05:06:07 PM"},
      {"Mysql", "2021-03-04 05:06:07.1234567 +05:30", "%Y-%m-%d %H:%i:%s.%f TZR", "2021-03-04 05:06:07.123456"},
      {"Mysql", "Thu, 04 Mar 2021", "%w, %d %M %Y", "04 mar 2021"},
      {"Mysql", "Thu Mar 04 05:06:07 +0530 2021", "%w %M %d %H:%i:%s TZR %Y", "mar 04 05:06:07 2021"},
      {"Mysql", "ISODate(\"2021-03-04T05:06:07.123Z\")", "ISODate", "2021-03-04T05:06:07.123Z"},
      {"Mysql", "44259.25", "Excel DateTime", "2021-03-04 06:00:00"},
      {"Mysql", "44259", "Excel Date", "2021-03-04"},
      {"Mysql", "0.5", "Excel Time", "12:00:00"},
      {"Mysql", "", "%Y-%m-%d", ""},
      {"Mysql", "04.03.2021", "detect per record", "04.03.2021"},
      {"Oracle", "2021-03-04 05:06:07.1234567 +05:30", "YYYY-MM-DD HH24:MI:SS.FF7 TZH:TZM",
       "2021-03-04 05:06:07.123456 +05:30"},
      {"Sqlite", "3/4/2021 5:06:07 PM", "mm/dd/yyyy hh:mi:ss AM", "2021-03-04 17:06:07"},
      {"Sqlite", "Mar 04 2021 12:06AM", "mon dd yyyy hh:miAM", "2021-03-04 00:06"},
      {"Sqlite", "2021-03-04T05:06:07.123Z", "yyyy-mm-ddThh24:mi:ss.fffZ", "2021-03-04 05:06:07.123"},
      {"MsSql", "04/03/2021", "dd/mm/yyyy", "2021-03-04"},
      {"MsSql", "4/3/2021", "dd/mm/yyyy", "4/3/2021"},
      {"MsSql", "04 Mar 2021", "dd mon yyyy", "2021-3-04"},
      {"MsSql", "Thu, 04 Mar 2021", "dy, dd mon yyyy", "2021-3-04"},
      {"MsSql", "Thu, 04 Mar 2021 05:06:07 +0530", "dy, dd mon yyyy hh:mi:ss TZR", "2021-3-04 05:06:07"},
      {"MsSql", "Thu Mar 04 05:06:07 +0530 2021", "dy mon dd hh:mi:ss TZR yyyy", "2021-3-04 05:06:07"},
      {"MsSql", "13/04/2021 05:06:07 PM", "dd/mm/yyyy hh:mi:ss AM", "2021-04-13 05:06:07 PM"},
      {"MsSql", "202103", "yyyymm", "2021-03-01"},
      {"Access", "04.03.2021", "dd.mm.yyyy", "04-03-2021"},
      {"Access", "202103", "yyyymm", "2021-03-01"},
      {"Access", "2021-03-04T05:06:07.123Z", "yyyy-mm-ddThh:mi:ss.nnnZ", "2021-03-04 05:06:07"},
      {"Access", "Thu Mar 04 05:06:07 +0530 2021", "dy mon dd hh:mi:ss TZR yyyy", "mar 04 2021 05:06:07"},
      {"DBF", "Thu Mar 04 05:06:07 +0530 2021", "dy mon dd hh:mi:ss TZR yyyy", "mar 04 2021 05:06:07"},
      {"DB2", "2021-03-04T05:06:07.123Z", "YYYY-MM-DDTHH24:MI:SS.FF3Z", "2021-03-04 05:06:07.123"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(Parser(r.type)->NormalizeDateText(r.value, r.dbFormat), r.result) << r.type << " " << r.value;

  // German words become the English forms before the family's function reads them.
  auto de = Parser("Mysql", German());
  EXPECT_EQ(de->NormalizeDateText("04 M\xC3\xA4r 2021", "%d %M %Y"), "04 mar 2021");
  EXPECT_EQ(de->NormalizeDateText("Dez 04 2021 05:06nachm.", "%M %d %Y %h:%i%p"), "dec 04 2021 05:06PM");
  // A serial too large for a date throws EConvertError.
  EXPECT_THROW(Parser("Mysql")->NormalizeDateText("99999999", "Excel Date"), EConvertError);
}

// A format for which the parser says its values come back as they are takes
// every value back byte for byte, in both locales; the server's own date and
// time forms are such formats, the rewriting ones are not.
TEST(DateFormatParser, KeptDateTextsComeBackByteForByte) {
  // Values cover blanks, padding, a zero date, multi-byte German words, quotes and non-dates, so
  // any byte a rewrite touched would show.
  std::vector<std::string> values = {"",
                                     " ",
                                     " 2021-03-04 05:06:07 ",
                                     "2021-03-04 05:06:07\t",
                                     "0000-00-00 00:00:00",
                                     "2021-03-04 05:06:07.123456",
                                     "44259.25",
                                     "04 M\xC3\xA4r 2021",
                                     "Dez 04 2021 05:06nachm.",
                                     "05:06 PM",
                                     "GMT+0530",
                                     "2021-03-04 05:06:07 UTC",
                                     "'&x",
                                     "not a date"};
  std::vector<std::string> formats = {"",           "Auto Detect", "detect per record", "ISODate", "Excel DateTime",
                                      "Excel Date", "Excel Time"};
  for (const TDateSample& s : kDateSamples) {
    values.push_back(s.Value);
    formats.push_back(s.Format);
  }
  // For each dialect and locale, every format named here, its translation and each offered choice
  // is tried; only those KeepsDateText accepts must return every value unchanged.
  for (const char* type : {"Mysql", "Oracle", "MsSql", "Postgres", "Sqlite", "DB2", "Access", "DBF"}) {
    for (const TDateLocale& locale : {TDateLocale::English(), German()}) {
      auto p = Parser(type, locale);
      // Stops this test when a dialect has no registered parser, since p is used below.
      ASSERT_TRUE(p) << type;
      std::vector<std::string> all = formats;
      for (const std::string& f : formats) all.push_back(p->TranslateFormat(f));
      for (const std::string& f : p->GetFormatChoices()) all.push_back(f);
      for (const std::string& f : all) {
        if (!p->KeepsDateText(f)) continue;
        for (const std::string& v : values) EXPECT_EQ(p->NormalizeDateText(v, f), v) << type << " [" << f << "]";
      }
    }
  }

  // For MySQL, its own formats, generic names that translate to them and the empty format are
  // kept. Formats whose values need moving, dropping or translating parts are not.
  const struct {
    const char* format;
    bool kept;
  } mysql[] = {{"%Y-%m-%d %H:%i:%s", true},
               {"%Y-%m-%d", true},
               {"%H:%i:%s", true},
               {"yyyy-mm-dd hh24:mi:ss", true},
               {"yyyy-mm-dd hh24:mi:ss.ffffff", true},
               {"", true},
               {"detect per record", false},
               {"Excel DateTime", false},
               {"ISODate", false},
               {"%Y/%m/%d %p %h:%i:%s", false},
               {"%d %M %Y", false},
               {"%w, %d %M %Y", false},
               {"yyyy-mm-dd hh24:mi:ss.fffffff", false},
               {"yyyy-mm-dd hh24:mi:ssTZR", false}};
  auto p = Parser("Mysql");
  for (const auto& c : mysql) EXPECT_EQ(p->KeepsDateText(c.format), c.kept) << c.format;
}
