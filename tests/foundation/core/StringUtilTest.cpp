/*
 * Table-driven tests of the text helpers for splitting, dequoting, cutting, padding, joining
 * sentences, replacing and shortening values for logs. Where multi-byte UTF-8 text appears, the
 * cases show whether a helper counts characters or bytes.
 */
#include <gtest/gtest.h>

#include "foundation/UStringUtil.h"

TEST(StringUtil, SplitToListTrimsTheWholeTextOnly) {
  TStringList l;
  // Only the whole text is trimmed: the trailing "|" leaves an empty last item, while spaces
  // inside items stay.
  SplitToList(" a|b| ", "|", l);
  EXPECT_EQ(l.ToVector(), (std::vector<std::string>{"a", "b", ""}));
  // Empty text still gives one empty item.
  SplitToList("", ",", l);
  EXPECT_EQ(l.ToVector(), (std::vector<std::string>{""}));
  SplitToList("x , y", ",", l);
  EXPECT_EQ(l.ToVector(), (std::vector<std::string>{"x ", " y"}));
}

TEST(StringUtil, CuttingAndQuoting) {
  struct DequoteCase {
    const char* text;
    char quote;
    const char* expected;
  } dequotes[] = {
      {"\"abc\"", '"', "abc"},   {"\"a\"\"b\"", '"', "a\"b"}, {"\"abc", '"', "abc"},
      {"abc\"", '"', "abc"},     {"\"\"", '"', ""},           {"''", '\'', ""},
      {"'it''s'", '\'', "it's"}, {"plain", '"', "plain"},     {"\"\"\"\"", '"', ""},
  };
  // A doubled quote inside becomes one quote, and a quote missing at either end does not stop the
  // other one from being removed.
  for (const auto& c : dequotes) EXPECT_EQ(DequoteText(c.text, c.quote), c.expected) << c.text;

  EXPECT_EQ(TextAfter("TableToSelectFile", "To"), "SelectFile");
  EXPECT_EQ(TextBefore("TableToSelectFile", "To"), "Table");
  EXPECT_EQ(TextAfter("TableToSelectFile", "From"), "");
  EXPECT_EQ(TextBefore("TableToSelectFile", "From"), "");
  EXPECT_EQ(TextBetween("f(a,b) g", "(", ")"), "a,b");
  // Occurrences do not overlap: "aaaaa" holds "aa" twice, and an empty pattern counts 0.
  EXPECT_EQ(CountOccurrences("aa", "aaaaa"), 2);
  EXPECT_EQ(CountOccurrences("", "abc"), 0);
  // Each byte becomes two upper-case hex digits.
  EXPECT_EQ(BytesToHex(std::string("\x00\x1f\xab", 3)), "001FAB");
  EXPECT_EQ(PadLeft("7", 3, '0'), "007");
  EXPECT_EQ(PadLeft("1234", 3, '0'), "1234");
  // PadLeft counts characters, so a two-byte character counts as one and gets a single space.
  EXPECT_EQ(PadLeft("\xC3\xA9", 2, ' '), " \xC3\xA9");
  // Each break character becomes one space, so CRLF gives two spaces.
  EXPECT_EQ(LineBreaksToSpaces("a\r\nb\nc"), "a  b c");
  // Counts are in characters: the last 2 are "c" and the two-byte character, and a count past the
  // length keeps or drops the whole text.
  EXPECT_EQ(RightChars("abc\xC3\xA9", 2), "c\xC3\xA9");
  EXPECT_EQ(DropRightChars("abc\xC3\xA9", 2), "ab");
  EXPECT_EQ(RightChars("ab", 5), "ab");
  EXPECT_EQ(DropRightChars("ab", 5), "");
  EXPECT_EQ(TrimTrailingChar("a,b,", ','), "a,b");
  EXPECT_EQ(TrimTrailingChar("a,b", ','), "a,b");
  // Only the mix of upper-case letters and digits passes here; digits alone, lower case and empty
  // text all fail.
  EXPECT_TRUE(IsHexLetterString("A36233F0"));
  EXPECT_FALSE(IsHexLetterString("123"));
  EXPECT_FALSE(IsHexLetterString("a36233f0"));
  EXPECT_FALSE(IsHexLetterString(""));
}

// Texts of the server and of the window joined: each stays its own sentence.
TEST(StringUtil, JoinSentences) {
  // An existing end mark or colon is kept, a missing one gets a period, a trailing newline is
  // dropped, blank text gives the sentence alone, and an empty sentence adds nothing.
  const struct {
    const char *text, *sentence, *joined;
  } cases[] = {
      {"Lock wait timeout exceeded; try restarting transaction", "The server rolled back.",
       "Lock wait timeout exceeded; try restarting transaction. The server rolled back."},
      {"Duplicate entry '1' for key 'PRIMARY'\n", "Next.", "Duplicate entry '1' for key 'PRIMARY'. Next."},
      {"Done.", "Next.", "Done. Next."},
      {"Why?", "Next.", "Why? Next."},
      {"2 warnings:", "Warning 1265: Data truncated", "2 warnings: Warning 1265: Data truncated"},
      {"", "Next.", "Next."},
      {" ", "Next.", "Next."},
      {"Done", "", "Done"},
  };
  for (const auto& c : cases) EXPECT_EQ(JoinSentences(c.text, c.sentence), c.joined) << c.text;
}

TEST(StringUtil, FastStringReplace) {
  struct Case {
    const char* text;
    const char* from;
    const char* to;
    unsigned flags;
    const char* expected;
  } cases[] = {
      {"a.b.c", ".", ",", frReplaceAll, "a,b,c"},
      {"a.b.c", ".", "::", 0, "a::b.c"},
      {"Select SELECT select", "select", "x", frReplaceAll | frIgnoreCase, "x x x"},
      {"Select SELECT", "select", "x", frIgnoreCase, "x SELECT"},
      {"abc", "select", "x", frReplaceAll, "abc"},
      {"", "a", "b", frReplaceAll, ""},
      {"1+1", "+", "plus", frReplaceAll | frIgnoreCase, "1plus1"},
      {"\xC3\x89t\xC3\xA9 \xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9", "summer", frReplaceAll | frIgnoreCase,
       "summer summer"},
  };
  // Without frReplaceAll only the first match is replaced; frIgnoreCase also matches two-byte
  // characters in another case.
  for (const auto& c : cases) EXPECT_EQ(FastStringReplace(c.text, c.from, c.to, c.flags), c.expected) << c.text;
  std::string big;
  for (int i = 0; i < 1000; ++i) big += "ab";
  // The 1000 "ab" pairs are matched case-insensitively, and all 1000 are replaced.
  EXPECT_EQ(CountOccurrences("xy", FastStringReplace(big, "AB", "xy", frReplaceAll | frIgnoreCase)), 1000);
}

TEST(StringUtil, LogValueTextCutsLongValuesAtACharacter) {
  EXPECT_EQ(LogValueText(""), "");
  // A value of up to 256 characters is kept whole; at 257 it is cut to 256, followed by the total
  // count.
  EXPECT_EQ(LogValueText(std::string(256, 'a')), std::string(256, 'a'));
  EXPECT_EQ(LogValueText(std::string(257, 'a')), std::string(256, 'a') + "... (257 characters)");
  // Characters, not bytes: 300 two-byte characters keep 256 whole ones.
  std::string wide;
  for (int i = 0; i < 300; ++i) wide += "\xC3\xA9";
  // 300 two-byte characters make 600 bytes; the first 256 characters take 512 bytes, so the cut
  // falls on a character boundary.
  EXPECT_EQ(LogValueText(wide), wide.substr(0, 512) + "... (300 characters)");
  std::string fits;
  for (int i = 0; i < 256; ++i) fits += "\xC3\xA9";
  EXPECT_EQ(LogValueText(fits), fits);
}
