/*
 * Tests the two kinds of area list. TCellAreas parses and prints text and clips or splits areas
 * under delete, move, intersect, copy and shift. TSolidCellAreas holds merge-like blocks: it
 * throws instead of changing part of a block, and grows a block to cover an overlapping intersect.
 * Rect parses one reference, and a failed parse counts as a test failure.
 */
#include <gtest/gtest.h>

#include "spreadsheet/XLSCellAreas.h"

namespace {
std::string Text(const TBaseCellAreas& a) { return a.GetAsText(); }
TXLSCellArea Rect(const char* text) {
  TXLSCellArea r;
  EXPECT_TRUE(AreaStrToCellArea(text, r)) << text;
  return r;
}
}  // namespace

TEST(CellAreas, TextForms) {
  TCellAreas a;
  a.SetAsText("A1:B2 C3");
  ASSERT_EQ(a.Count(), 2);
  // The rect fields are first row, last row, first column, last column; B5 gives {4, 4, 1, 1}.
  EXPECT_EQ(a.GetItems(0)->AsRect(), (TXLSCellArea{0, 1, 0, 1}));
  EXPECT_EQ(a.GetItems(1)->AsRect(), (TXLSCellArea{2, 2, 2, 2}));
  EXPECT_EQ(Text(a), "A1:B2 C3");
  TCellArea* b5 = a.AddText("B5");
  EXPECT_EQ(b5->AsRect(), (TXLSCellArea{4, 4, 1, 1}));
  a.AddText("Sheet1!D:E");
  // Whole columns D:E span rows 0 through XLS_MAXROW, and the sheet prefix does not change the
  // rect.
  EXPECT_EQ(a.GetItems(3)->AsRect(), (TXLSCellArea{0, XLS_MAXROW, 3, 4}));
  EXPECT_EQ(a.AddText("nonsense"), nullptr);
  EXPECT_EQ(a.IndexOf(1, 4, 1, 4), 2);
  EXPECT_EQ(a.AreaIndexOf(1, 1), 0);
  EXPECT_EQ(a.AreaIndexOf(9, 9), -1);
  EXPECT_TRUE(a.Intersects(2, 2, 5, 5));

  TCellRefs refs;
  EXPECT_EQ(refs.AddText("C7")->GetAsText(), "C7");
}

TEST(CellAreas, OverlappingAreas) {
  TCellAreas a;
  a.AddRect(Rect("A1:D4"));
  a.DeleteCells(Rect("B2:C3"));
  // Removing the middle leaves the full top and bottom rows, then the left and right strips
  // between them.
  EXPECT_EQ(Text(a), "A1:D1 A4:D4 A2:A3 D2:D3");

  TCellAreas m;
  m.AddRect(Rect("B1:C1"));
  // B1:C1 moved 5 columns left falls off the sheet and is dropped, while B1:H1 is clipped to
  // A1:C1.
  m.Move(-5, 0);
  EXPECT_EQ(m.Count(), 0);
  m.AddRect(Rect("B1:H1"));
  m.Move(-5, 0);
  EXPECT_EQ(Text(m), "A1:C1");

  TCellAreas i;
  i.SetAsText("A1:C3 E5");
  // E5 lies outside the rect and is dropped. The call returns the remaining clipped area.
  TCellArea* last = i.IntersectCells(Rect("B2:D4"));
  EXPECT_EQ(Text(i), "B2:C3");
  EXPECT_EQ(last, i.GetItems(0));

  TCellAreas c;
  c.SetAsText("A1:A2");
  c.CopyCells(Rect("A1:A2"), 0, 2);  // touches vertically: extended
  EXPECT_EQ(Text(c), "A1:A4");
  c.CopyCells(Rect("A1:A4"), 0, 1);  // contained overlap: nothing new
  EXPECT_EQ(Text(c), "A1:A5");

  TCellAreas s;
  s.SetAsText("A1:A3");
  // Only the part inside the rect moves 2 columns, and A1 stays where it is.
  s.ShiftCells(Rect("A2:A3"), 2, 0);
  EXPECT_EQ(Text(s), "A1 C2:C3");
}

TEST(CellAreas, MergedAreas) {
  TSolidCellAreas m;
  m.AddRect(Rect("A1:C3"));
  try {
    // A delete that cuts the block throws and leaves it whole. Deleting the full-width row A1:C1
    // below is accepted and trims the block.
    m.DeleteCells(Rect("B2"));
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Can not change part of a merged cell");
  }
  EXPECT_EQ(Text(m), "A1:C3");
  m.DeleteCells(Rect("A1:C1"));
  EXPECT_EQ(Text(m), "A2:C3");

  TSolidCellAreas g;
  g.AddRect(Rect("B2:C3"));
  // Intersecting grows the block to the bounding box of both areas, while the disjoint G7 is added
  // on its own.
  g.IntersectCells(Rect("A1:D4"));
  EXPECT_EQ(Text(g), "A1:D4");
  TSolidCellAreas h;
  h.AddRect(Rect("A1:C3"));
  h.IntersectCells(Rect("B2:E5"));
  EXPECT_EQ(Text(h), "A1:E5");
  h.IntersectCells(Rect("G7"));
  EXPECT_EQ(Text(h), "A1:E5 G7");

  TSolidCellAreas c;
  c.SetAsText("A1:B2 D1:E2");
  // A copy that lands on an existing block sets CopyOverlapped and adds nothing. A copy to free
  // space clears the flag and adds the block.
  c.CopyCells(Rect("A1:B2"), 2, 0);
  EXPECT_TRUE(c.CopyOverlapped);
  EXPECT_EQ(c.Count(), 2);
  c.CopyCells(Rect("A1:B2"), 0, 5);
  EXPECT_FALSE(c.CopyOverlapped);
  EXPECT_EQ(Text(c), "A1:B2 D1:E2 A6:B7");

  EXPECT_THROW(c.Move(1, 1), Exception);
  TSolidCellAreas s;
  s.SetAsText("B2:D4");
  // A shift band that cuts through the block throws. A band covering its full width moves it 3
  // rows down.
  EXPECT_THROW(s.ShiftCells(Rect("C3:C10"), 0, 1), Exception);
  EXPECT_EQ(Text(s), "B2:D4");
  s.ShiftCells(Rect("A2:D10"), 0, 3);  // rows moved down with the band
  EXPECT_EQ(Text(s), "B5:D7");
}
