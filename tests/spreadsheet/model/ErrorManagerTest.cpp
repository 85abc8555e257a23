/*
 * Checks the error manager and a set of small helper routines. Message texts are looked up by
 * numeric code, with one argument put in where the text quotes a name. A raised error is thrown as
 * EXLSError, saved to a list or passed to an OnError handler, depending on the list, filter and
 * suspend settings, and per-level counters track each report. The later cases cover character
 * search and splitting, CRC32, the one-byte character test, EMU conversion, a list whose items
 * track their own position, and a read-only stream over memory.
 */
#include <gtest/gtest.h>

#include "spreadsheet/XLSUtils.h"

// Each case pairs a code and argument with the expected text. The argument is used only where the
// message has a quoted slot, and an unknown code such as 9999 gives just the code prefix.
TEST(XLSErrorManager, MessageTexts) {
  struct Case {
    int code;
    std::string arg, text;
  } cases[] = {
      {3004, "x", "3004: Invalid cell reference \"x\""},
      {3003, "Data", "3003: There is allready a sheet with name \"Data\""},
      {1003, "",
       "1003: File is encrypted, password missing. If you think the file is unencrypted, try \"GrimbleQuoxnard\""},
      {1005, "", "1005: Direct write: Cell columna and row can not be the same as previous"},
      {4007, "", "4007: Missing right paranthesis"},
      {4027, "T", "4027: Table \"T\" is missing end bracket\""},
      {6001, "Save", "6001: Filename is missing in Save"},
      {6003, "", "6003: Workbook not empty. Data will be discarded when changing filetype."},
      {6004, "Copy", "6004: Copy can not be performed on multiple selected areas"},
      {7001, "A1", "7001: Formula result in cell \"A1\" do not match."},
      {9999, "x", "9999: "},
  };
  // Streaming the code into the failure output shows which case failed, because the loop line
  // alone does not.
  for (const auto& c : cases) EXPECT_EQ(XLSMessageText(c.code, c.arg), c.text) << c.code;
}

TEST(XLSErrorManager, ErrorRaisesAndCounts) {
  TXLSErrorManager m;
  try {
    m.Error("x", 3004);
    FAIL() << "no exception";
  } catch (const EXLSError& e) {
    // The exception text puts a level letter before the code, unlike XLSMessageText, which starts
    // with the bare number.
    EXPECT_STREQ(e.what(), "E3004: Invalid cell reference \"x\"");
    EXPECT_EQ(e.Code, 3004);
  }
  EXPECT_EQ(m.LastError(), 3004);
  EXPECT_EQ(m.ErrorCount(), 1);
  // One error also counts as a warning and as a hint but not as fatal, so each counter includes
  // the levels above it up to error.
  EXPECT_EQ(m.WarningCount(), 1);
  EXPECT_EQ(m.HintCount(), 1);
  EXPECT_EQ(m.FatalCount(), 0);
}

TEST(XLSErrorManager, ListHandlerAndFilter) {
  TXLSErrorManager m;
  // With SaveToList on, the error goes into Messages() and is not thrown.
  m.SetSaveToList(true);
  EXPECT_NO_THROW(m.Error("a", 3004));
  ASSERT_EQ(m.Messages().size(), 1u);
  EXPECT_EQ(m.Messages()[0].Code, 3004);

  TXLSErrorManager h;
  std::vector<std::pair<TXLSErrorLevel, std::string>> seen;
  // The handler gets the level and the full text with its level letter, so the test can check
  // exactly what was routed.
  h.OnError = [&](TObject*, TXLSErrorLevel l, const std::string& t) { seen.push_back({l, t}); };
  // While xelError is in the filter, the error is thrown even though a handler is set, and the
  // handler does not see it. With the filter narrowed below, the same error goes to the handler
  // only.
  h.SetFilter({xelError, xelDebug});
  EXPECT_THROW(h.Error("a", 3005), EXLSError);
  h.SetFilter({xelDebug});
  EXPECT_NO_THROW(h.Error("a", 3005));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first, xelError);
  EXPECT_EQ(seen[0].second, "E3005: Invalid cell value");

  h.Warning("", 2001);  // XML warnings are dropped by default
  // The two errors above already count as warnings; the dropped XML warning adds nothing, so the
  // count stays 2.
  EXPECT_EQ(h.WarningCount(), 2);
  h.Warning("Data", 3003);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].first, xelWarning);
  EXPECT_EQ(seen[1].second, "W3003: There is allready a sheet with name \"Data\"");
  // Warnings leave LastError alone, so it still holds the code of the last error.
  EXPECT_EQ(h.LastError(), 3005);

  TXLSErrorManager s;
  // A suspended manager neither throws nor counts, but it still records LastError.
  s.SetSuspended(true);
  EXPECT_NO_THROW(s.Error("", 3008));
  EXPECT_EQ(s.LastError(), 3008);
  EXPECT_EQ(s.ErrorCount(), 0);
}

TEST(XLSUtilsRoutines, TextAndCrc) {
  // Positions are 1-based: the first comma in "a,b,c" is character 2 and the last is character 4.
  // A miss, including on an empty string, gives -1.
  EXPECT_EQ(CPos(',', ""), -1);
  EXPECT_EQ(CPos(',', "a,b,c"), 2);
  EXPECT_EQ(CPosRev(',', "a,b,c"), 4);
  std::string s = "a,b,c", head;
  // SplitAtChar moves the text before the first separator into head and leaves the rest in s. With
  // no separator, all of s goes to head and s becomes empty.
  SplitAtChar(',', s, head);
  EXPECT_EQ(head, "a");
  EXPECT_EQ(s, "b,c");
  s = "abc";
  SplitAtChar(',', s, head);
  EXPECT_EQ(head, "abc");
  EXPECT_EQ(s, "");

  EXPECT_EQ(CRC32Bytes("123456789", 9), 0x340BC6D9u);
  // With no bytes to process, and a negative length is treated the same way, the initial
  // 0xFFFFFFFF comes back unchanged.
  EXPECT_EQ(CRC32Bytes("", 0), 0xFFFFFFFFu);
  EXPECT_EQ(CRC32Bytes("x", -3), 0xFFFFFFFFu);

  // The input is decoded as UTF-8 and every character must be at most U+00FF, so é passes while
  // U+0100 and € fail.
  EXPECT_TRUE(IsAllAnsi("abc\xC3\xA9"));    // é
  EXPECT_FALSE(IsAllAnsi("\xC4\x80"));      // U+0100
  EXPECT_FALSE(IsAllAnsi("\xE2\x82\xAC"));  // €
  // The factor is 360000 EMU per centimetre: 1.5 cm gives 540000, and 720000 EMU gives 2.0 cm.
  EXPECT_EQ(CmToEmu(1.5), 540000);
  EXPECT_DOUBLE_EQ(EmuToCm(720000), 2.0);
  // Each indent level adds two spaces.
  EXPECT_EQ(Indent(2), "    ");
}

namespace {
// An empty subclass gives the list concrete objects that carry an Index.
struct TItem : TIndexObject {};
}  // namespace

TEST(XLSUtilsRoutines, IndexObjectListKeepsPositions) {
  TIndexObjectList list;
  for (int i = 0; i < 3; ++i) list.Add(new TItem);
  TIndexObject* second = list.GetItems(1);
  TIndexObject* third = list.GetItems(2);
  // Deleting item 0 renumbers the rest, so the held pointers see their Index drop by one.
  list.Delete(0);
  EXPECT_EQ(second->Index, 0);
  EXPECT_EQ(third->Index, 1);
  list.Insert(0, new TItem);
  EXPECT_EQ(second->Index, 1);
  // After the insert the order is new, second, third. Extract removes second without destroying it
  // and hands it to the unique_ptr, so third moves back to index 1.
  std::unique_ptr<TIndexObject> taken(list.Extract(1));
  EXPECT_EQ(third->Index, 1);
  EXPECT_EQ(list.Count(), 2);

  TIntegerList ints;
  ints.Add(4);
  ints.Add(-7);
  // Pop returns the last value and removes it, leaving 4 at index 0.
  EXPECT_EQ(ints.Pop(), -7);
  EXPECT_EQ(ints.GetItems(0), 4);
}

TEST(XLSUtilsRoutines, PointerStreamAndZipTest) {
  // Only the first 8 bytes are used: the four-byte zip signature and "rest". The literal's closing
  // NUL is left out.
  const char zip[] = "PK\x03\x04rest";
  TPointerMemoryStream s;
  s.SetPointer(zip, 8);
  // StreamIsZip puts the position back after peeking, so a later read still starts at 0.
  EXPECT_TRUE(StreamIsZip(s));
  EXPECT_EQ(s.Position(), 0);
  char buf[8];
  // The read returns only the 8 bytes the stream holds, not the 100 requested.
  EXPECT_EQ(s.Read(buf, 100), 8);
  EXPECT_EQ(std::string(buf, 8), std::string(zip, 8));
  s.SetPointer("PK", 2);
  // Two bytes are too few for the four-byte signature, and the position is still restored.
  EXPECT_FALSE(StreamIsZip(s));
  EXPECT_EQ(s.Position(), 0);
  s.SetPointer("\xD0\xCF\x11\xE0", 4);
  EXPECT_FALSE(StreamIsZip(s));
  // The stream only wraps memory for reading, so Write throws.
  EXPECT_THROW(s.Write("x", 1), Exception);
}
