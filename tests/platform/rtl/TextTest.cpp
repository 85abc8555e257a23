/*
 * Checks the text helpers: UTF-8 measured in UTF-16 units and converted to and from UTF-16 and the
 * single-byte code page, text files decoded by their byte order mark or read as single-byte text,
 * string helpers that ignore case, number text that ignores the locale, and path splitting.
 */
#include <gtest/gtest.h>

#include <clocale>

#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Utf.h"

TEST(Utf, CountsUtf16UnitsAndConvertsBothWays) {
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // a é € 😀
  // Four characters take five UTF-16 units because the emoji is a surrogate pair, so Utf16Left
  // with 4 units stops before the emoji rather than split the pair.
  EXPECT_EQ(Utf16Length(text), 5u);
  EXPECT_EQ(Utf8CharCount(text), 4u);
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text)), text);
  EXPECT_EQ(Utf16Left(text, 4), "a\xC3\xA9\xE2\x82\xAC");  // the emoji does not fit in one unit
  EXPECT_TRUE(IsValidUtf8(text));
  EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));      // overlong
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));  // surrogate
  // The euro sign and é have single-byte codes; the last character has none and becomes '?'.
  EXPECT_EQ(Utf8ToCp1252("\xE2\x82\xAC\xC3\xA9\xE4\xB8\xAD"), "\x80\xE9?");
  EXPECT_EQ(Cp1252ToUtf8("\x80\xE9"), "\xE2\x82\xAC\xC3\xA9");
  // FF FE marks UTF-16 little endian, so the four bytes after it give 'a' and é.
  EXPECT_EQ(DecodeTextBytes(std::string_view("\xFF\xFE"
                                             "a\0\xE9\0",
                                             6),
                            nullptr),
            "a\xC3\xA9");
  TTextEncodingKind kind;
  // A lone E9 byte after "caf", with no mark, decodes as the single-byte é, and the kind comes
  // back as Ansi.
  EXPECT_EQ(DecodeTextBytes("caf\xE9", &kind), "caf\xC3\xA9");
  EXPECT_EQ(kind, TTextEncodingKind::Ansi);
  EXPECT_EQ(DecodeTextBytes(EncodeTextBytes(text, TTextEncodingKind::Utf16BE)), text);
  // Decoding in place gives what decoding a copy gives, for every kind of file.
  for (const std::string& bytes : {EncodeTextBytes(text, TTextEncodingKind::Utf8), std::string("caf\xE9"),
                                   EncodeTextBytes(text, TTextEncodingKind::Utf8Bom), std::string("\xEF\xBB"),
                                   EncodeTextBytes(text, TTextEncodingKind::Utf16LE),
                                   EncodeTextBytes(text, TTextEncodingKind::Utf16BE), std::string()}) {
    // The inputs include a cut UTF-8 mark (EF BB alone) and an empty string, so these edge cases
    // go through both decoders as well.
    TTextEncodingKind copied, inPlace;
    std::string decoded = bytes;
    DecodeTextBytesInPlace(decoded, &inPlace);
    EXPECT_EQ(decoded, DecodeTextBytes(bytes, &copied));
    EXPECT_EQ(inPlace, copied);
  }
}

TEST(StrUtils, CaseTrimReplaceAndPositions) {
  EXPECT_TRUE(SameText("TableToFile", "tabletofile"));
  EXPECT_LT(CompareText("abc", "ABD"), 0);
  EXPECT_EQ(UpperCase("straße"), "STRAßE");
  EXPECT_EQ(AnsiUpperCase("\xC3\xA9t\xC3\xA9"), "\xC3\x89T\xC3\x89");
  EXPECT_EQ(Trim(" \t\r\nx y\x01 "), "x y");
  EXPECT_EQ(ReplaceAll("a-b-c", "-", "+"), "a+b+c");
  EXPECT_EQ(ReplaceFirst("a-b-c", "-", "+"), "a+b-c");
  EXPECT_EQ(StringReplace("aXbxc", "x", "_", rfReplaceAll | rfIgnoreCase), "a_b_c");
  EXPECT_EQ(StringReplace("abc", "", "_", rfReplaceAll), "abc");
  // Positions count from 1, and 0 means not found: "To" starts at the sixth character.
  EXPECT_EQ(Pos("To", "TableToSelectFile"), 6u);
  EXPECT_EQ(Pos("zz", "abc"), 0u);
  EXPECT_EQ(Copy("abcdef", 2, 3), "bcd");
  EXPECT_EQ(Copy("abc", 3, 10), "c");
  EXPECT_TRUE(StartsText("select", "SELECT * FROM t"));
  EXPECT_TRUE(EndsText(".CSV", "a.csv"));
  EXPECT_EQ(Split("a||b|", "|"), (std::vector<std::string>{"a", "", "b", ""}));
  EXPECT_EQ(Join({"a", "b"}, ", "), "a, b");
  EXPECT_EQ(QuotedStr("it's"), "'it''s'");
  EXPECT_EQ(AnsiDequotedStr("\"a\"\"b\"", '"'), "a\"b");
  EXPECT_EQ(AnsiDequotedStr("\"abc", '"'), "\"abc");
  EXPECT_EQ(AnsiDequotedStr("abc", '"'), "abc");
}

TEST(NumberText, IsLocaleFreeAndRoundTrips) {
  // A locale with a decimal comma must change nothing.
  const char* old = std::setlocale(LC_ALL, nullptr);
  std::string saved = old ? old : "C";
  // If de_DE.UTF-8 is not installed, setlocale fails and leaves the locale as it was, so the test
  // then runs in the previous locale.
  std::setlocale(LC_ALL, "de_DE.UTF-8");
  struct Case {
    double value;
    const char* text;
  } cases[] = {{0, "0"},       {0.1, "0.1"},       {-2.5, "-2.5"},     {1.0 / 3, "0.333333333333333"},
               {1e20, "1E20"}, {1.5e-7, "1.5E-7"}, {0.0001, "0.0001"}, {123456789012345.0, "123456789012345"},
               {1e15, "1E15"}, {100, "100"}};
  // These cases show up to 15 significant digits, with an E form for 1e15 and above and for
  // 1.5e-7, while 0.0001 stays plain.
  for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.value), c.text) << c.text;
  EXPECT_EQ(FloatToStrFixed(2.345, 2), "2.35");
  EXPECT_EQ(FloatToStrFixed(-0.001, 2), "0.00");
  EXPECT_DOUBLE_EQ(StrToFloat(" 3.25 "), 3.25);
  // A comma is refused here even though the German locale uses it as its decimal separator.
  EXPECT_THROW(StrToFloat("3,25"), EConvertError);
  EXPECT_THROW(StrToFloat("nan"), EConvertError);
  EXPECT_EQ(IntToStr(-1234567890123LL), "-1234567890123");
  EXPECT_EQ(StrToIntDef("12x", 7), 7);
  EXPECT_EQ(StrToInt("$FF"), 255);
  EXPECT_EQ(StrToInt(" -42 "), -42);
  int big = 0;
  EXPECT_FALSE(TryStrToInt("99999999999", big));
  try {
    StrToInt("abc");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
  }
  EXPECT_EQ(Format("%s.%s", {"4", "0"}), "4.0");
  EXPECT_EQ(Format("v%d.%d.%d build %d", {4, 0, 1, 200713}), "v4.0.1 build 200713");
  EXPECT_EQ(Format("%08d|%-4s|%5.2f|%x|%%", {42, "ab", 3.14159, 255}), "00000042|ab  | 3.14|ff|%");
  EXPECT_THROW(Format("%d", {"text"}), EConvertError);
  EXPECT_THROW(Format("%s %s", {"one"}), EConvertError);
  std::setlocale(LC_ALL, saved.c_str());
}

TEST(Paths, SplitAndJoin) {
  EXPECT_EQ(ExtractFileName("/a/b/c.txt"), "c.txt");
  EXPECT_EQ(ExtractFilePath("/a/b/c.txt"), "/a/b/");
  EXPECT_EQ(ExtractFileDir("/a/b/c.txt"), "/a/b");
  EXPECT_EQ(ExtractFileExt("/a.d/b"), "");
  EXPECT_EQ(ExtractFileExt("b.tar.gz"), ".gz");
  EXPECT_EQ(ChangeFileExt("/x/y.uld", ".bak"), "/x/y.bak");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/x"), "/x/");
  // The "." is dropped and ".." takes back the part before it, so "/a/b/../c/./d" becomes
  // "/a/c/d".
  EXPECT_EQ(ExpandFileName("/a/b/../c/./d"), "/a/c/d");
}
