/*
 * Checks the string list: text split on CR LF, LF or a lone CR and joined back with CR LF,
 * name=value lookups that ignore case until told otherwise, delimited text with quotes and empty
 * fields, sorted lists that drop or refuse duplicates, and files saved in UTF-16 or read as
 * single-byte text.
 */
#include <gtest/gtest.h>

#include "platform/rtl/Classes.h"
#include "tests/support/TestEnv.h"

TEST(StringList, TextNameValueAndDelimited) {
  TStringList l;
  // All three kinds of line break become CR LF in Text(), and "d=x=y" splits at its first '='
  // only, so its value is "x=y".
  l.SetText("a=1\r\nB=2\nc\rd=x=y\r\n");
  ASSERT_EQ(l.Count(), 4);
  EXPECT_EQ(l.Text(), "a=1\r\nB=2\r\nc\r\nd=x=y\r\n");
  EXPECT_EQ(l.Values("b"), "2");  // names ignore case by default
  EXPECT_EQ(l.Values("d"), "x=y");
  EXPECT_EQ(l.Names(2), "");
  EXPECT_EQ(l.IndexOfName("C"), -1);
  l.SetValue("a", "9");
  l.SetValue("e", "5");
  // An empty value takes the line for B away, which is why "B=2" is gone from the text below.
  l.SetValue("B", "");
  EXPECT_EQ(l.Text(), "a=9\r\nc\r\nd=x=y\r\ne=5\r\n");
  l.SetCaseSensitive(true);
  EXPECT_EQ(l.IndexOf("C"), -1);
  EXPECT_THROW(l.Strings(10), EStringListError);

  TStringList d;
  d.SetDelimitedText("a, \"b c\",\"d\"\"e\",,f,");
  EXPECT_EQ(d.ToVector(), (std::vector<std::string>{"a", "b c", "d\"e", "", "f", ""}));
  EXPECT_EQ(d.CommaText(), "a,\"b c\",\"d\"\"e\",,f,");
  TStringList s;
  s.Delimiter = '|';
  s.StrictDelimiter = true;
  s.SetDelimitedText("a b|c");
  EXPECT_EQ(s.ToVector(), (std::vector<std::string>{"a b", "c"}));
  EXPECT_EQ(s.DelimitedText(), "a b|c");
}

TEST(StringList, SortedListsAndDuplicates) {
  TStringList l;
  l.SetSorted(true);
  l.Add("b");
  l.Add("A");
  l.Add("c");
  EXPECT_EQ(l.Add("B"), -1);  // dupIgnore, case-insensitive
  EXPECT_EQ(l.ToVector(), (std::vector<std::string>{"A", "b", "c"}));
  EXPECT_EQ(l.IndexOf("C"), 2);
  l.Duplicates = dupError;
  EXPECT_THROW(l.Add("a"), EStringListError);
}

TEST(StringList, FilesKeepTextWhole) {
  std::string dir = kxtest::NewTempDir();
  TStringList l;
  l.Add("caf\xC3\xA9");
  l.Add("line 2");
  l.SaveToFile(dir + "/u.txt", TTextEncodingKind::Utf16LE);
  TStringList r;
  r.LoadFromFile(dir + "/u.txt");
  EXPECT_TRUE(r.Equals(l));
  kxtest::WriteFile(dir + "/ansi.txt", "caf\xE9\r\n");
  r.LoadFromFile(dir + "/ansi.txt");
  EXPECT_EQ(r[0], "caf\xC3\xA9");
  EXPECT_THROW(r.LoadFromFile(dir + "/missing.txt"), EFOpenError);
}
