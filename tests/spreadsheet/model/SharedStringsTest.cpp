/*
 * Checks the shared string table. Add finds text by exact, case-sensitive match and returns the
 * existing index or a new one; it takes no reference itself. AddRef and Release count users, and a
 * Release that brings the count to 0 frees the entry: a freed middle slot goes to a free list that
 * Add fills lowest first, and a freed last entry shrinks the table. Text is stored one byte per
 * character when every character fits a byte and as UTF-16 otherwise, rich strings also carry font
 * runs, and literal _x sequences are escaped unless escaping is turned off.
 */
#include <gtest/gtest.h>

#include "spreadsheet/WbDataSST.h"

TEST(WbSST, AddFindsAndCountsNoReference) {
  TWbDataStyleSheet ss;
  TWbDataSST sst(&ss);
  int a = sst.Add("abc");
  EXPECT_EQ(sst.Add("abc"), a);
  EXPECT_EQ(sst.Count(), 1);
  // Add alone leaves the count at 0; a caller that wants the entry kept must call AddRef.
  EXPECT_EQ(sst.GetItems(a)->RefCount(), 0);
  EXPECT_NE(sst.Add("ABC"), a);  // case-sensitive

  int wide = sst.Add("\xE2\x82\xAC 5");  // € 5
  // € does not fit in a byte, so the whole string is stored wide as three UTF-16 units.
  EXPECT_EQ(sst.GetItems(wide)->Kind(), 1);
  EXPECT_EQ(sst.GetItems(wide)->Length(), 3);
  EXPECT_EQ(sst.GetItemText(wide), "\xE2\x82\xAC 5");
  int e = sst.Add("\xC3\xA9");  // é
  // é fits in one byte, so it is stored narrow as 0xE9, and GetItemText turns it back into UTF-8.
  EXPECT_EQ(sst.GetItems(e)->Kind(), 0);
  EXPECT_EQ(sst.GetItems(e)->Length(), 1);
  EXPECT_EQ(sst.GetItems(e)->Text()[0], 0xE9);
  EXPECT_EQ(sst.GetItemText(e), "\xC3\xA9");
  int astral = sst.Add("\xF0\x9F\x98\x80");  // U+1F600: two code units
  EXPECT_EQ(sst.GetItems(astral)->Length(), 2);
  EXPECT_EQ(sst.GetItemText(astral), "\xF0\x9F\x98\x80");
  int empty = sst.Add("");
  EXPECT_EQ(sst.GetItems(empty)->Kind(), 0);
  EXPECT_EQ(sst.GetItems(empty)->Length(), 0);
  EXPECT_EQ(sst.Add(""), empty);

  // An index equal to Count is out of range, as is a negative one, and a 70000-character text is
  // refused.
  EXPECT_THROW(sst.GetItems(sst.Count()), Exception);
  EXPECT_THROW(sst.GetItemText(-1), Exception);
  EXPECT_THROW(sst.Add(std::string(70000, 'x')), Exception);
}

TEST(WbSST, ReleaseReusesSlotsAndShrinks) {
  TWbDataStyleSheet ss;
  TWbDataSST sst(&ss);
  for (const char* t : {"t0", "t1", "t2", "t3", "t4"}) sst.AddRef(sst.Add(t));
  // Freeing a middle entry leaves a nil slot and one free-list entry, and Count does not change.
  sst.Release(2);
  EXPECT_EQ(sst.Count(), 5);
  EXPECT_EQ(sst.FreeCount(), 1);
  EXPECT_EQ(sst.GetItems(2), nullptr);
  EXPECT_EQ(sst.Add("new"), 2);
  EXPECT_EQ(sst.FreeCount(), 0);
  // Releasing the last entry shrinks Count rather than adding a free slot.
  sst.Release(4);
  EXPECT_EQ(sst.Count(), 4);
  EXPECT_EQ(sst.Add("t4"), 4);  // freed text left the hash: added anew at the end

  int k = sst.Add("kept");
  sst.AddRef(k);
  sst.AddRef(k);
  // Two AddRefs need two Releases; after the first one the text is still there.
  sst.Release(k);
  EXPECT_EQ(sst.GetItemText(k), "kept");
  sst.Release(k);
  // k was the last entry, so after the final release the table has either shrunk below it or left
  // a nil slot there.
  EXPECT_TRUE(k == sst.Count() || sst.GetItems(k) == nullptr);
  try {
    sst.AddRef(2000);
    FAIL();
  } catch (const Exception& ex) {
    EXPECT_STREQ(ex.what(), "Index out of range");
  }
  // Adding "hole" a second time returns the same index without a reference, so its count is 1.
  // "after" stops it from being the last entry, so one Release leaves a nil slot, and AddRef on
  // that slot throws.
  sst.AddRef(sst.Add("hole"));
  int hole = sst.Add("hole");
  sst.AddRef(sst.Add("after"));
  sst.Release(hole);
  try {
    sst.AddRef(hole);
    FAIL();
  } catch (const Exception& ex) {
    EXPECT_STREQ(ex.what(), "SST String is Nil");
  }
}

TEST(WbSST, Escaping) {
  TWbDataStyleSheet ss;
  TWbDataSST sst(&ss);
  struct Case {
    const char* in;
    // A four-hex-digit _xHHHH_ and an _x followed by non-hex characters get _x005F_ put before
    // them, while "_x12_" is kept as it is.
    const char* out;
  } cases[] = {{"a_x0041_b", "a_x005F_x0041_b"},
               {"_x0041__x0042_", "_x005F_x0041__x005F_x0042_"},
               {"_x12_", "_x12_"},
               {"_xzz!!_", "_x005F_xzz!!_"},
               {"plain", "plain"}};
  for (const auto& c : cases) EXPECT_EQ(sst.GetItemText(sst.Add(c.in)), c.out) << c.in;
  // With escaping off, the text is stored exactly as given.
  sst.SetNoEscaping(true);
  EXPECT_EQ(sst.GetItemText(sst.Add("x_x0041_y")), "x_x0041_y");
}

TEST(WbSST, EnteredLastWinsAfterRead) {
  TWbDataStyleSheet ss;
  for (int variant = 0; variant < 2; ++variant) {
    TWbDataSST sst(&ss);
    // AppendString skips the hash lookup, so "dup" sits at both 3 and 7 until RebuildHash.
    for (int i = 0; i < 8; ++i) sst.AppendString(i == 3 || i == 7 ? "dup" : "s" + std::to_string(i));
    for (int i = 0; i < 8; ++i) sst.AddRef(i);
    sst.RebuildHash();
    // After the rebuild the later duplicate, 7, is the one found.
    EXPECT_EQ(sst.Add("dup"), 7);
    sst.Release(variant == 0 ? 3 : 7);
    // Releasing either copy leaves the other one findable: freeing 3 still finds 7, and freeing 7
    // finds 3.
    EXPECT_EQ(sst.Add("dup"), variant == 0 ? 7 : 3);
  }
}

TEST(WbSST, RichStringsReleaseTheirFonts) {
  TWbDataStyleSheet ss;
  TWbDataSST sst(&ss);
  TWbFont* bold = ss.Fonts().Add();
  bold->SetName("Arial");
  bold->SetStyle(FontStyleBit(xfsBold));
  // The font is counted as used before the run is attached. Even so, the string's release at the
  // end removes it from the font list.
  bold->IncUsage();
  // The run starts at character 2, the U+0100, which also makes the string wide.
  TWbFontRun runs[] = {{2, bold}};
  int r = sst.AddFormattedString(
      "ab\xC4\x80"
      "cd",
      runs, 1);
  const TXLSString* s = sst.GetItems(r);
  // A wide string with runs reports kind 9, where plain wide text reports 1.
  EXPECT_EQ(s->Kind(), 9);
  EXPECT_EQ(s->RunCount(), 1);
  EXPECT_EQ(sst.GetFontRuns(s)[0].Font, bold);
  EXPECT_EQ(sst.GetFontRuns(s)[0].Index, 2);
  EXPECT_EQ(sst.GetItemText(r),
            "ab\xC4\x80"
            "cd");
  // A string added without runs has no run array.
  EXPECT_EQ(sst.GetFontRuns(sst.GetItems(sst.AppendString("x"))), nullptr);
  sst.AddRef(r);
  sst.Release(r);
  EXPECT_EQ(ss.Fonts().Count(), 1);  // the run's font left the font list
}

TEST(WbSST, ManyStringsStayFindable) {
  TWbDataStyleSheet ss;
  TWbDataSST sst(&ss);
  const int n = 200000;
  for (int i = 0; i < n; ++i) ASSERT_EQ(sst.Add("value " + std::to_string(i)), i);
  // Add took no reference, so each Release of an even entry frees it at once.
  for (int i = 0; i < n; i += 2) sst.Release(i);  // refcount 0 → freed
  // Every odd text is still found at its own index after half the table was freed.
  for (int i = 1; i < n; i += 2) ASSERT_EQ(sst.Add("value " + std::to_string(i)), i);
  // Freed slots are taken lowest first.
  EXPECT_EQ(sst.Add("fresh a"), 0);
  EXPECT_EQ(sst.Add("fresh b"), 2);
  // The freed "value 4" also left the hash, so it is added anew into the next free slot, 4.
  EXPECT_EQ(sst.Add("value 4"), 4);
}

// Bytes that start no well-formed character (a surrogate's bytes, an
// overlong form, a character cut short) become U+FFFD one byte each: no code
// unit that is no character reaches a string table; characters beyond the
// basic plane keep their pair.
TEST(WbSST, BytesThatAreNoCharacterBecomeReplacementCharacters) {
  const struct {
    const char* Text;
    std::u16string Wide;
  } cases[] = {
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"a\xED\xBF\xBF"
       "b",
       u"a\uFFFD\uFFFD\uFFFDb"},
      {"\xC0\xAF", u"\uFFFD\uFFFD"},
      {"x\xC3", u"x\uFFFD"},
      {"\xF0\x9F\x98\x80\xC3\xA9", u"\U0001F600\u00E9"},
  };
  for (const auto& c : cases) {
    std::u16string wide;
    // DecodeText is static and converts UTF-8 into UTF-16 code units.
    TWbDataSST::DecodeText(c.Text, wide);
    EXPECT_EQ(c.Wide, wide) << c.Text;
  }
}
