/*
 * Checks cell reference and area text, cell error texts, formula token bases and colours. Columns
 * and rows are 0-based and print as letters A to XFD and numbers 1 to 1048576. The parsers return
 * false on malformed text, and the Abs variants also report the $ markers. Colours can be theme,
 * indexed, RGB or automatic; WbColorToRGB resolves them to 0x00BBGGRR against a palette, and
 * ColorsEqual allows small tint differences.
 */
#include <gtest/gtest.h>

#include "platform/rtl/SysUtils.h"
#include "spreadsheet/WbUtils.h"

TEST(WbUtils, ColumnLettersBothWays) {
  struct Case {
    int col;
    const char* letters;
  } cases[] = {{0, "A"}, {25, "Z"}, {26, "AA"}, {701, "ZZ"}, {702, "AAA"}, {16383, "XFD"}};
  for (const auto& c : cases) {
    // Column letters count in bijective base 26: 25 is Z, 26 is AA, 701 (26 + 26 × 26 - 1) is ZZ,
    // and 702 starts AAA.
    EXPECT_EQ(ColRowToRefStr(c.col, 0), std::string(c.letters) + "1");
    int col = -1, row = -1;
    ASSERT_TRUE(RefStrToColRow(std::string(c.letters) + "1", col, row)) << c.letters;
    EXPECT_EQ(col, c.col);
    EXPECT_EQ(row, 0);
  }
  EXPECT_EQ(ColRowToRefStr(16383, 1048575), "XFD1048576");
  // Every column round-trips.
  for (int c = 0; c <= XLS_MAXCOL; ++c) {
    int col, row;
    ASSERT_TRUE(RefStrToColRow(ColRowToRefStr(c, 7), col, row));
    ASSERT_EQ(col, c);
    ASSERT_EQ(row, 7);
  }
}

TEST(WbUtils, ReferenceParsing) {
  int col = -1, row = -1;
  // The plain parser accepts $ markers and ignores them.
  EXPECT_TRUE(RefStrToColRow("$B$2", col, row));
  EXPECT_EQ(col, 1);
  EXPECT_EQ(row, 1);
  // Each of these is rejected: trailing text, a missing column, a column past XFD, row 0 or past
  // 1048576, lower-case letters, a digit first, and a doubled $.
  for (const char* bad : {"B2x", "2", "XFE1", "", "A0", "A1048577", "a1", "1A1", "$$A1"})
    EXPECT_FALSE(RefStrToColRow(bad, col, row)) << bad;
  bool ac, ar;
  EXPECT_TRUE(RefStrToColRowAbs("C$7", col, row, ac, ar));
  EXPECT_FALSE(ac);
  EXPECT_TRUE(ar);
  // A reference with no row throws EConvertError instead of returning false.
  EXPECT_THROW(RefStrToColRowAbs("C", col, row, ac, ar), EConvertError);
  EXPECT_EQ(ColRowToRefStrAbs(2, 6, true, false), "$C7");
  // The flag bits 0x8000 on a column and 0x80000000 on a row are masked off and printed as $, so 1
  // becomes $B and 4 becomes $5. Without flags, 3 and 9 give D10.
  EXPECT_EQ(AreaToStrAbs(uint16_t(0x8000 | 1), 0x80000000u | 4, 3, 9), "$B$5:D10");
}

TEST(WbUtils, Areas) {
  struct Case {
    const char* text;
    bool ok;
    int c1, r1, c2, r2;
  } cases[] = {
      {"Sheet1!A1:C3", true, 0, 0, 2, 2}, {"A:C", true, 0, 0, 2, XLS_MAXROW}, {"$A:$C", true, 0, 0, 2, XLS_MAXROW},
      {"3:5", true, 0, 2, XLS_MAXCOL, 4}, {"C:A", false, 0, 0, 0, 0},         {"5:3", false, 0, 0, 0, 0},
      {"B4", true, 1, 3, 1, 3},           {"A1:ZZZ2", false, 0, 0, 0, 0},
  };
  // Whole columns cover every row and whole rows cover every column. Reversed ranges and a column
  // past XFD fail, a sheet prefix is dropped, and a single cell gives a one-cell area.
  for (const auto& c : cases) {
    int c1 = -9, r1 = -9, c2 = -9, r2 = -9;
    bool ok = AreaStrToColRows(c.text, c1, r1, r2, c2);
    EXPECT_EQ(ok, c.ok) << c.text;
    if (ok && c.ok) {
      EXPECT_EQ(c1, c.c1) << c.text;
      EXPECT_EQ(r1, c.r1) << c.text;
      EXPECT_EQ(c2, c.c2) << c.text;
      EXPECT_EQ(r2, c.r2) << c.text;
    }
  }
  TXLSCellArea a;
  // An unassigned area prints as empty text, and a one-cell area prints without a colon.
  EXPECT_EQ(CellAreaToAreaStr(a), "");
  SetCellArea(a, 0, 0);
  EXPECT_EQ(CellAreaToAreaStr(a), "A1");
  // The brace order is row1, row2, col1, col2: rows 0 to 9 and columns 0 to 2.
  a = {0, 9, 0, 2};
  EXPECT_EQ(CellAreaToAreaStr(a), "A1:C10");
  TXLSCellArea back;
  EXPECT_TRUE(AreaStrToCellArea("A1:C10", back));
  EXPECT_EQ(back, a);
  // Empty text parses successfully into an unassigned area.
  EXPECT_TRUE(AreaStrToCellArea("", back));
  EXPECT_FALSE(CellAreaAssigned(back));
}

TEST(WbUtils, ErrorsAndTokens) {
  // Error texts match only in their exact case. An unknown text gives errUnknown, and an unknown
  // code prints as _ERROR_ERROR_.
  EXPECT_EQ(ErrorTextToCellError("#N/A"), errNA);
  EXPECT_EQ(ErrorTextToCellError("#n/a"), errUnknown);
  EXPECT_EQ(CellErrorToErrorText(errUnknown), "_ERROR_ERROR_");
  EXPECT_EQ(CellErrorToErrorText(errDiv0), "#DIV/0!");
  EXPECT_EQ(CellErrorToErrorText(9), "_ERROR_ERROR_");
  // 0x44 and 0x24 share the base 0x24, and 0x80 comes back unchanged.
  EXPECT_EQ(PtgBase(0x44), 0x24);
  EXPECT_EQ(PtgBase(0x24), 0x24);
  EXPECT_EQ(PtgBase(0x80), 0x80);
}

TEST(WbUtils, Colours) {
  TWbColor c;
  MakeThemeColor(cscAccent1, 0, c);
  EXPECT_EQ(WbColorToRGB(c), 0xBD814Fu);
  // comps splits a 0x00BBGGRR value into red, green and blue.
  auto comps = [](uint32_t v) { return std::array<int, 3>{int(v & 0xFF), int((v >> 8) & 0xFF), int(v >> 16)}; };
  auto base = comps(0xBD814F);
  // A positive tint moves every channel up and a negative one moves every channel down, while blue
  // stays the largest channel.
  MakeThemeColor(cscAccent1, 0.5, c);
  auto light = comps(WbColorToRGB(c));
  MakeThemeColor(cscAccent1, -0.25, c);
  auto dark = comps(WbColorToRGB(c));
  for (int i = 0; i < 3; ++i) {
    EXPECT_GT(light[i], base[i]);
    EXPECT_LT(dark[i], base[i]);
  }
  EXPECT_GT(light[2], light[0]);  // still blue
  EXPECT_GT(dark[2], dark[0]);
  // Black lightened by half is mid grey; white darkened by half too.
  MakeThemeColor(cscDk1, 0.5, c);
  EXPECT_EQ(WbColorToRGB(c), 0x808080u);
  MakeThemeColor(cscLt1, -0.5, c);
  EXPECT_EQ(WbColorToRGB(c), 0x808080u);

  // Past the palette: a system colour that keeps its index (81 is the text of
  // a tool tip); beyond a byte, the system's foreground.
  MakeIndexColor(81, c);
  EXPECT_EQ(c.Index, 81);
  EXPECT_EQ(c.Color, 0xF0000000u);
  // A system colour resolves to 0 here.
  EXPECT_EQ(WbColorToRGB(c), 0u);
  MakeIndexColor(300, c);
  EXPECT_EQ(c.Index, 64);
  EXPECT_EQ(c.Color, 0xF0000000u);
  MakeIndexColor(10, c);
  EXPECT_EQ(WbColorToRGB(c), 0x0000FFu);  // red as 0x00BBGGRR
  MakeIndexColor(12, c);
  EXPECT_EQ(WbColorToRGB(c), 0xFF0000u);
  MakeIndexColor(63, c);
  EXPECT_EQ(WbColorToRGB(c), 0x333333u);

  MakeRGBColor(0xFF123456, c);
  // The alpha byte of 0xFF123456 is dropped, and red 0x12, green 0x34 and blue 0x56 are reordered
  // to 0x563412.
  EXPECT_EQ(WbColorToRGB(c), 0x563412u);

  TWbColor u1, u2;
  // Two unset colours never compare equal.
  EXPECT_FALSE(ColorsEqual(u1, u2));
  TWbColor t1, t2;
  MakeThemeColor(cscAccent2, 0.20001, t1);
  MakeThemeColor(cscAccent2, 0.20003, t2);
  // Tints that differ only in the fifth decimal compare equal.
  EXPECT_TRUE(ColorsEqual(t1, t2));
  EXPECT_EQ(ColorHash(t1), 3u + 5u + 2000u);
  TWbColor a1, a2;
  MakeAutoColor(1, a1);
  MakeAutoColor(2, a2);
  // Automatic colours compare equal whatever their argument.
  EXPECT_TRUE(ColorsEqual(a1, a2));

  // Each model root has its own palette.
  TWbPalette p;
  // A palette passed in changes index 10 only for calls given that palette; without it, index 10
  // still resolves to red.
  p.Set(10, 0x123456);
  MakeIndexColor(10, c, p);
  EXPECT_EQ(WbColorToRGB(c, p), 0x123456u);
  EXPECT_EQ(WbColorToRGB(c), 0x0000FFu);
}
