// Value conversions, string helpers, hashes, error collector and typed lists.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "ooxml/oxPWriteXML.h"
#include "ooxml/oxPXMLUtils.h"
#include "platform/rtl/Classes.h"
#include "tests/support/TestEnv.h"

namespace {

// Switches the process to a German locale (built into the test folder, since the
// machine need not have one compiled) for the life of the object.
class GermanLocale {
public:
  // The locale is compiled into a temporary folder, and LOCPATH points the C library there. If
  // localedef fails, FActive stays false and the test skips.
  GermanLocale() {
    const std::string dir = kxtest::NewTempDir("locales");
    if (kxtest::RunCommand("localedef -i de_DE -f UTF-8 '" + dir + "/de_DE.UTF-8'") != 0) return;
    setenv("LOCPATH", dir.c_str(), 1);
    FActive = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  }
  // Resets to the C locale and removes LOCPATH, even when activation failed.
  ~GermanLocale() {
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
  }
  bool Active() const { return FActive; }

private:
  bool FActive = false;
};

// timegm reads the fields as UTC, and 25569 is the number of days from the base date to
// 1970-01-01. Date(1970,1,1) gives 25569, and Date(2000,1,1,12) gives 10957+25569+0.5 = 36526.5.
double Date(int y, int m, int d, int hh = 0, int mi = 0, int ss = 0) {
  // Days since 1899-12-30 via the civil calendar of the C library in UTC.
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = m - 1;
  t.tm_mday = d;
  const double days = static_cast<double>(timegm(&t)) / 86400.0 + 25569.0;
  return days + (hh * 3600 + mi * 60 + ss) / 86400.0;
}

}  // namespace

TEST(XmlValues, FloatTextIsLocaleFree) {
  GermanLocale german;
  if (!german.Active()) GTEST_SKIP() << "no German locale could be built (localedef)";
  // The probe proves that printf now writes a decimal comma, so the conversions below really run
  // under a comma locale.
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 0.5);
  ASSERT_STREQ(probe, "0,5") << "the German locale is not in effect";

  // At most 15 significant digits are written, so 1/3 and a 17-digit integer are rounded. Exponent
  // form with a plain "E", no plus sign and no padding is used from 1e-6 down and from 1e15 up.
  // Reading back must match to 1e-14 relative, which means exactly for 0.
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.5, "0.5"},
      {-0.5, "-0.5"},
      {0, "0"},
      {1, "1"},
      {42, "42"},
      {0.1, "0.1"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {123456.789, "123456.789"},
      {0.00001, "0.00001"},
      {0.000001, "1E-6"},
      {1.5e-7, "1.5E-7"},
      {999999999999999.0, "999999999999999"},
      {1e15, "1E15"},
      {1e20, "1E20"},
      {-2.5e300, "-2.5E300"},
      {12345678901234567.0, "1.23456789012346E16"},
      {0.30000000000000004, "0.3"},
      {100, "100"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(XmlFloatToStr(c.value), c.text) << c.value;
    EXPECT_NEAR(XmlStrToFloat(c.text), c.value, std::fabs(c.value) * 1e-14) << c.text;
  }
  // A comma is not a decimal point here. Invalid text, empty text and "nan" all read as 0, while
  // surrounding spaces, a leading plus and an exponent are accepted.
  EXPECT_EQ(XmlStrToFloat("0,5"), 0.0);
  EXPECT_EQ(XmlStrToFloat("abc"), 0.0);
  EXPECT_EQ(XmlStrToFloat(""), 0.0);
  EXPECT_EQ(XmlStrToFloat("nan"), 0.0);
  EXPECT_EQ(XmlStrToFloat(" 2.5 "), 2.5);
  EXPECT_EQ(XmlStrToFloat("+1e3"), 1000.0);
  // On failure the Try form leaves the variable as it was.
  double v = 7;
  EXPECT_FALSE(TryXmlStrToFloat("1.2.3", v));
  EXPECT_EQ(v, 7);
  EXPECT_TRUE(TryXmlStrToFloat("-.25", v));
  EXPECT_EQ(v, -0.25);

  // The writer's numeric attribute takes the same form.
  TMemoryStream out;
  // Attributes written by the writer use the same locale-free form.
  TOxWriteXML w;
  w.BeginDocument(out);
  w.AddAttributeFloat("x", 1234.5);
  w.AddAttributeInt("n", -17);
  w.EmptyTag("a");
  EXPECT_NE(out.DataString().find("<a x=\"1234.5\" n=\"-17\" />"), std::string::npos);
}

TEST(XmlValues, BooleansAndIntegers) {
  // The table lists every spelling tried; any other text raises an error that quotes it.
  const struct {
    const char* text;
    int result;  // 1 true, 0 false, -1 raises
  } bools[] = {{"true", 1},  {"TRUE", 1}, {"1", 1}, {"t", 1}, {"T", 1},    {"false", 0},
               {"False", 0}, {"0", 0},    {"f", 0}, {"", -1}, {"yes", -1}, {"2", -1}};
  for (const auto& b : bools) {
    if (b.result < 0) {
      try {
        XmlStrToBool(b.text);
        ADD_FAILURE() << "no error for " << b.text;
      } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), std::string("Invalid boolean value \"") + b.text + "\"");
      }
    } else {
      EXPECT_EQ(XmlStrToBool(b.text), b.result == 1) << b.text;
    }
  }
  bool flag = false;
  // The Try form accepts "TRUE" but returns false for "1", unlike XmlStrToBool above.
  EXPECT_TRUE(TryXmlStrToBool("TRUE", flag));
  EXPECT_TRUE(flag);
  EXPECT_FALSE(TryXmlStrToBool("1", flag));
  // Booleans are written as 1 and 0.
  EXPECT_STREQ(XmlBoolToStr(true), "1");
  EXPECT_STREQ(XmlBoolToStr(false), "0");

  // #, $ and 0x mark hex. Non-numbers, empty text and values beyond the int range give the
  // default. "#FFFFFFFF" is taken as 32 bits and gives -1.
  EXPECT_EQ(XmlStrToIntDef("#1A", -1), 26);
  EXPECT_EQ(XmlStrToIntDef("#FF", -1), 255);
  EXPECT_EQ(XmlStrToIntDef("$10", -1), 16);
  EXPECT_EQ(XmlStrToIntDef("0x10", -1), 16);
  EXPECT_EQ(XmlStrToIntDef("-42", 0), -42);
  EXPECT_EQ(XmlStrToIntDef("word", 7), 7);
  EXPECT_EQ(XmlStrToIntDef("", 7), 7);
  EXPECT_EQ(XmlStrToIntDef("99999999999", 7), 7);
  EXPECT_EQ(XmlStrToIntDef("#FFFFFFFF", 7), -1);
  std::uint32_t u = 0;
  // The full unsigned 32-bit range is accepted; -1 and 2^32 are refused, and the raising form
  // throws EConvertError.
  EXPECT_TRUE(TryXmlStrToLongword("4294967295", u));
  EXPECT_EQ(u, 4294967295u);
  EXPECT_FALSE(TryXmlStrToLongword("-1", u));
  EXPECT_FALSE(TryXmlStrToLongword("4294967296", u));
  EXPECT_THROW(XmlStrToLongword("x"), EConvertError);
  EXPECT_EQ(XmlIntToStr(-123), "-123");
  // Hex is upper case and at least six digits, longer when needed; XmlIntToHexDigits pads to the
  // given count.
  EXPECT_EQ(XmlIntToHex(0xFF00), "00FF00");
  EXPECT_EQ(XmlIntToHex(0x1FF00AB), "1FF00AB");
  EXPECT_EQ(XmlIntToHexDigits(10, 2), "0A");
}

TEST(XmlValues, DateTimes) {
  {
    // The zone applies only inside this block. Under UTC the 0.4 s is dropped rather than rounded
    // up, and year 999 is not padded to four digits. Reading accepts a date alone, a space with
    // hours and minutes, and fractional seconds with an offset, which is subtracted:
    // 12:00:00.5+02:00 gives 10:00:00.5. Invalid text gives 0.
    kxtest::TimeZone utc("UTC0");
    EXPECT_EQ(XmlDateTimeToStr(Date(2000, 1, 1, 12)), "2000-01-01T12:00:00Z");
    EXPECT_EQ(XmlDateTimeToStr(Date(2024, 2, 29, 23, 59, 59) + 0.4 / 86400), "2024-02-29T23:59:59Z");
    EXPECT_EQ(XmlDateTimeToStr(Date(999, 3, 4, 5, 6, 7)), "999-03-04T05:06:07Z");
    EXPECT_NEAR(XmlStrToDateTime("2000-01-01T12:00:00Z"), Date(2000, 1, 1, 12), 1e-9);
    EXPECT_NEAR(XmlStrToDateTime("2000-01-01"), Date(2000, 1, 1), 1e-9);
    EXPECT_NEAR(XmlStrToDateTime("2000-01-01 08:30"), Date(2000, 1, 1, 8, 30), 1e-9);
    EXPECT_NEAR(XmlStrToDateTime("2000-01-01T12:00:00.5+02:00"), Date(2000, 1, 1, 10) + 0.5 / 86400, 1e-9);
    for (const char* bad : {"", "yesterday", "2000-13-01", "01.02.2000", "2000-01-01T12"})
      EXPECT_EQ(XmlStrToDateTime(bad), 0.0) << bad;
  }
  {
    // Local times are written as UTC; "Z" text is read back as local time.
    kxtest::TimeZone cet("CET-1CEST,M3.5.0,M10.5.0/3");
    // In winter the offset is one hour, in July two hours, and 00:30 local on the first of the
    // year falls on the previous day in UTC. Reading back, 10:00Z in July gives 12:00 local, while
    // the same text without Z is taken as it stands.
    EXPECT_EQ(XmlDateTimeToStr(Date(2000, 1, 1, 12)), "2000-01-01T11:00:00Z");
    EXPECT_EQ(XmlDateTimeToStr(Date(2000, 7, 1, 12)), "2000-07-01T10:00:00Z");
    EXPECT_EQ(XmlDateTimeToStr(Date(2000, 1, 1, 0, 30)), "1999-12-31T23:30:00Z");
    EXPECT_NEAR(XmlStrToDateTime("2000-07-01T10:00:00Z"), Date(2000, 7, 1, 12), 1e-9);
    EXPECT_NEAR(XmlStrToDateTime("2000-07-01T10:00:00"), Date(2000, 7, 1, 10), 1e-9);
  }
  double d = 0;
  try {
    TryXmlStrToDateTime("2000-01-01", d);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Not implemented: TryXmlStrToDateTime");
  }
}

TEST(XmlValues, StringHelpersAndHashes) {
  // Positions are 1-based, and -1 means absent, including in empty text. LastCharPos finds the
  // later 'b' at 4.
  EXPECT_EQ(CharPos('x', "abc"), -1);
  EXPECT_EQ(CharPos('x', ""), -1);
  EXPECT_EQ(CharPos('b', "abcb"), 2);
  EXPECT_EQ(LastCharPos('b', "abcb"), 4);

  // Each call moves the text before the first space into head and removes it and the space from
  // rest. Two spaces give an empty piece, and the last piece empties rest, which ends the loop.
  std::string rest = "a b  c", head;
  std::vector<std::string> pieces;
  while (!rest.empty()) {
    SplitAtChar(' ', rest, head);
    pieces.push_back(head);
  }
  EXPECT_EQ(pieces, (std::vector<std::string>{"a", "b", "", "c"}));
  rest = "abc";
  SplitAtChar(':', rest, head);
  EXPECT_EQ(head, "abc");
  EXPECT_EQ(rest, "");

  // Only the first colon splits.
  EXPECT_EQ(XmlLocalName("vt:lpstr"), "lpstr");
  EXPECT_EQ(XmlLocalName("a:b:c"), "b:c");
  EXPECT_EQ(XmlLocalName("sheet"), "sheet");

  // Leading and trailing line breaks are removed. Inside, a CR LF or LF CR pair becomes one space,
  // and so does any other single CR or LF. Tabs are dropped and spaces are kept.
  const struct {
    const char* in;
    const char* out;
  } norm[] = {{"\r\n\na\r\nb\tc\n\r", "a bc"},
              {"a\rb\nc\n\rd\r\ne", "a b c d e"},
              {"a\n\nb", "a  b"},
              {"\t x \t", " x "},
              {"", ""}};
  for (const auto& n : norm) {
    std::string s = n.in;
    XmlNormalizeText(s);
    EXPECT_EQ(s, n.out) << n.in;
  }

  // OxHashA is the byte sum of an ASCII name, for example "sst" = 346, and the byte-range variants
  // must match both hashes.
  const struct {
    const char* name;
    std::uint32_t hash;
  } codes[] = {{"sst", 346},       {"table", 520},       {"comments", 870}, {"workbook", 878},
               {"worksheet", 988}, {"styleSheet", 1066}, {"vt:i4", 449},    {"Relationship", 1266}};
  for (const auto& c : codes) {
    EXPECT_EQ(OxHashA(c.name), c.hash) << c.name;
    EXPECT_EQ(OxHashABytes(c.name, std::strlen(c.name)), c.hash) << c.name;
    EXPECT_EQ(OxHashB(c.name), OxHashBBytes(c.name, std::strlen(c.name))) << c.name;
  }
  // Two-byte form of a non-ASCII character: U+00E9 counts 0xE9 + 0x00, U+20AC 0xAC + 0x20.
  EXPECT_EQ(OxHashA("\xC3\xA9"), 0xE9u);
  EXPECT_EQ(OxHashA("\xE2\x82\xAC"), 0xACu + 0x20u);
  // OxHashB depends on order, unlike a sum, where "ab" and "ba" are equal.
  EXPECT_NE(OxHashB("ab"), OxHashB("ba"));
}

TEST(XmlValues, ErrorCollector) {
  // A first argument of 0 reports an attribute and 1 an element; the row goes into the text.
  // ErrorText is set even when no handler is installed.
  TOxPErrors errors;
  errors.Report(0, "foo", 0);
  EXPECT_EQ(errors.ErrorText, "Row 0: Unknown Attribute \"foo\"");
  std::vector<std::string> seen;
  errors.SetOnError([&seen](TOxPErrors& e) { seen.push_back(e.ErrorText); });
  errors.Report(1, "x:bar", 12);
  errors.SetOnError([](TOxPErrors&) { throw Exception("handler fails"); });
  // An exception thrown by the handler is not passed on to the caller, and the earlier handler no
  // longer sees reports.
  EXPECT_NO_THROW(errors.Report(1, "baz", 0));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "Row 12: Unknown Element \"x:bar\"");
}

// Items are separated by spaces. An invalid item goes to OnError once and is left out, and reading
// an index past the end throws.
TEST(XmlValues, TypedLists) {
  TExtendedOxList floats;
  EXPECT_EQ(floats.GetDelimitedText(), "");
  floats.AddText("1.5");
  EXPECT_EQ(floats.GetDelimitedText(), "1.5");
  int errors = 0;
  floats.OnError = [&errors](TBaseOxList&) { ++errors; };
  floats.SetDelimitedText("1 x 2.25");
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(floats.Count(), 2);
  EXPECT_EQ(floats.GetDelimitedText(), "1 2.25");
  EXPECT_THROW(floats.GetItems(2), Exception);

  TLongwordOxList words;
  words.AddText("7");
  // A negative number is refused with EConvertError; items can also be read and set as text by
  // index.
  EXPECT_THROW(words.AddText("-1"), EConvertError);
  words.SetAsString(0, "8");
  EXPECT_EQ(words.GetAsString(0), "8");

  TBooleanOxList bools;
  bools.AddText("1");
  bools.AddText("f");
  // Booleans read from 1 or f are written back as true and false.
  EXPECT_EQ(bools.GetDelimitedText(), "true false");
  EXPECT_THROW(bools.AddText("maybe"), Exception);

  TTDateTimeOxList dates;
  EXPECT_NO_THROW(dates.SetDelimitedText(""));
  EXPECT_THROW(dates.SetDelimitedText("2000-01-01"), Exception);

  TStringOxList strings;
  // Quotes keep spaces together, and a doubled quote inside them gives one quote.
  strings.SetDelimitedText("a \"b c\" \"d\"\"e\"");
  ASSERT_EQ(strings.Count(), 3);
  EXPECT_EQ(strings.GetItems(1), "b c");
  EXPECT_EQ(strings.GetItems(2), "d\"e");
  EXPECT_EQ(strings.IndexOf("b c"), 1);
  EXPECT_EQ(strings.IndexOf("zz"), -1);
  TStringOxList decls;
  decls.AddAttribute("xmlns", "http://x");
  decls.AddAttribute("xmlns:r", "http://r");
  // Each name="value" pair is followed by a space and CR LF.
  EXPECT_EQ(decls.GetText(), "xmlns=\"http://x\" \r\nxmlns:r=\"http://r\" \r\n");

  TMemoryStream out;
  TOxWriteXML w;
  w.BeginDocument(out);
  w.BeginTag("vt:vector");
  // Each item becomes its own escaped element; the first 56 bytes are the declaration.
  strings.WriteElements(w, "vt:lpstr");
  w.EndTag();
  EXPECT_EQ(out.DataString().substr(56),
            "<vt:vector>\r<vt:lpstr>a</vt:lpstr>\r<vt:lpstr>b c</vt:lpstr>\r"
            "<vt:lpstr>d&quot;e</vt:lpstr>\r</vt:vector>\r");
}
