/*
 * Exercises the worksheet list and the worksheet object model in memory, with no package read or
 * written. Each test builds a Model in which a style sheet, a shared string table that points at
 * it, and a worksheet list that points at both are wired together, so the list's Clear can be
 * checked against all three. The tests cover how sheet ids are given and how insertion shifts
 * indexes, the defaults of a new sheet and its view, quoting of sheet names, conditional-format
 * rule formulas, merged cells, hyperlinks, data validations and printer settings.
 */
#include <gtest/gtest.h>

#include "spreadsheet/WbDataWorksheet.h"

namespace {
// The members are declared in this order so that each one exists before the next takes its
// address; the worksheet list gets a null first argument.
struct Model {
  TWbDataStyleSheet ss;
  TWbDataSST sst{&ss};
  TWbDataWorksheets sheets{nullptr, &ss, &sst};
};
}  // namespace

TEST(WbWorksheetModel, SheetIdsAndOrder) {
  Model m;
  // Add(-1) takes the next free id: the first sheet gets 1, and after two more such adds the
  // fourth gets 4. An explicit id such as 7 is kept as given.
  EXPECT_EQ(m.sheets.Add(-1)->SheetId, 1);
  m.sheets.Add(-1);
  m.sheets.Add(-1);
  EXPECT_EQ(m.sheets.Add(-1)->SheetId, 4);
  EXPECT_EQ(m.sheets.Add(7)->SheetId, 7);

  Model two;
  TWbDataWorksheet* a = two.sheets.Add(-1);
  TWbDataWorksheet* b = two.sheets.Add(-1);
  a->Name = "Sheet1";
  // Insert(0) puts the new sheet first and moves a and b up by one index each. Its id is 3, one
  // above those in use, and has nothing to do with its position.
  TWbDataWorksheet* n = two.sheets.Insert(0);
  EXPECT_EQ(n->Index, 0);
  EXPECT_EQ(n->SheetId, 3);
  EXPECT_EQ(a->Index, 1);
  EXPECT_EQ(b->Index, 2);
  // "sheet1" finds the sheet named "Sheet1", so the lookup ignores case; an unknown name yields
  // -1.
  EXPECT_EQ(two.sheets.IndexOfName("sheet1"), 1);
  EXPECT_EQ(two.sheets.IndexOfName("nothing"), -1);

  // Ids as a workbook part gave them (1 and 3): a new sheet takes none of
  // them, wherever it stands.
  Model read;
  read.sheets.Add(3);
  read.sheets.Add(1);
  // With ids 3 and 1 taken, the inserted sheet gets 4, one above the highest, not the free 2; the
  // next Add then gets 5.
  EXPECT_EQ(read.sheets.Insert(1)->SheetId, 4);
  EXPECT_EQ(read.sheets.Add(-1)->SheetId, 5);
}

TEST(WbWorksheetModel, NewSheetDefaults) {
  Model m;
  TWbDataWorksheet* s = m.sheets.Add(-1);
  // A new sheet comes with exactly one view.
  ASSERT_EQ(s->SheetViews.Count(), 1);
  TWbSheetView* v = s->SheetViews.GetItems(0);
  EXPECT_TRUE(v->ShowGridLines);
  EXPECT_EQ(v->ColorId, 64);
  EXPECT_EQ(v->ZoomScale, 100);
  EXPECT_FALSE(CellAreaAssigned(v->TopLeftCell));
  EXPECT_EQ(s->PageMargins.Left, 0.7);
  EXPECT_EQ(s->PageMargins.Right, 0.7);
  EXPECT_EQ(s->PageMargins.Top, 0.75);
  EXPECT_EQ(s->PageMargins.Bottom, 0.75);
  EXPECT_EQ(s->PageMargins.Header, 0.3);
  EXPECT_EQ(s->PageMargins.Footer, 0.3);
  EXPECT_EQ(s->PageSetup.Scale, 100);
  EXPECT_EQ(s->PageSetup.HorizontalDpi, 600);
  EXPECT_EQ(s->PageSetup.VerticalDpi, 600);
  EXPECT_EQ(s->SheetFormatPr.BaseColWidth, 8);
  EXPECT_TRUE(s->SheetProtection.FormatCells);
  EXPECT_FALSE(s->SheetProtection.Sheet);
  EXPECT_EQ(s->SheetPr.TabColor.Kind, wckUnassigned);
  EXPECT_TRUE(s->VmlTree().IsEmpty());

  TWbSelection sel;
  EXPECT_EQ(sel.Sqref.GetAsText(), "A1");

  // The dimension D5 shows the call took column 3 and row 4, both counted from zero; the dimension
  // is recalculated from the cells before it is read.
  s->Cells().SetFloat(3, 4, 0, 1);
  s->Cells().CalcDimension();
  TXLSCellArea d = s->GetDimension();
  EXPECT_EQ(CellAreaToAreaStr(d), "D5");
  // The area fields run first row, last row, first column, last column: {0, 9, 0, 2} gives rows 0
  // to 9 and columns 0 to 2, which is A1:C10.
  s->SetDimension({0, 9, 0, 2});
  EXPECT_EQ(CellAreaToAreaStr(s->GetDimension()), "A1:C10");
}

TEST(WbWorksheetModel, QuotedNamesAndParts) {
  Model m;
  TWbDataWorksheet* s = m.sheets.Add(-1);
  struct Case {
    const char* name;
    const char* quoted;
  } cases[] = {{"Sheet1", "Sheet1"},
               {"My Data", "'My Data'"},
               {"a_b", "'a_b'"},
               {"v1.2", "'v1.2'"},
               {"D\xC3\xA4ten", "'D\xC3\xA4ten'"}};
  // Only the plain name stays bare; a space, an underscore, a dot or non-ASCII bytes each make the
  // name quoted.
  for (const auto& c : cases) {
    s->Name = c.name;
    EXPECT_EQ(s->GetQuotedName(), c.quoted);
  }
  TWbCfRule rule;
  // A formula set at slot 2 reads back from slot 2; reading slot 3, which was never set, throws,
  // and so does writing at a negative slot.
  rule.SerFormulas(2, "A1>0");
  EXPECT_EQ(rule.GetFormulas(2), "A1>0");
  EXPECT_THROW(rule.GetFormulas(3), Exception);
  EXPECT_THROW(rule.SerFormulas(-1, ""), Exception);
  EXPECT_EQ(rule.Type, 255);
  EXPECT_EQ(rule.DataBar.MaxLength, 90);

  // The merged area is A1:B2 (rows 0–1, columns 0–1); deleting the single cell B2 cuts into it and
  // throws.
  s->MergedCells().AddArea(TXLSCellArea{0, 1, 0, 1});
  EXPECT_THROW(s->MergedCells().DeleteCells({1, 1, 1, 1}), Exception);
  // AddText returns the base area type, but the object behind it is a hyperlink whose text is the
  // reference given.
  TCellArea* h = s->Hyperlinks().AddText("B2");
  ASSERT_NE(dynamic_cast<TWbHyperlink*>(h), nullptr);
  EXPECT_EQ(h->AsText(), "B2");

  auto* v = dynamic_cast<TWbDataValidation*>(s->DataValidations().Add());
  ASSERT_NE(v, nullptr);
  v->Sqref.SetAsText("A1:A10");
  // Reached through GetItems(0), this is the same object as v. Rows 0 to 4 of column A are taken
  // out of the range without shifting what remains, so A1:A10 becomes A6:A10.
  s->DataValidations().GetItems(0)->DeleteCells({0, 4, 0, 0});
  EXPECT_EQ(v->Sqref.GetAsText(), "A6:A10");

  Tx12InputCells cells;
  // The column comes out zero-based: C gives 2.
  EXPECT_EQ(cells.AddRef("C4")->Col, 2);

  auto* stream = new TMemoryStream;
  stream->WriteBytes("DEVMODE");
  s->PageSetup.SetPrinterSettings(stream);
  EXPECT_EQ(s->PageSetup.PrinterSettings()->DataString(), "DEVMODE");

  // Clearing the list clears the shared strings and the style sheet too.
  s->Cells().SetString(0, 0, 0, "text");
  // The added font makes the style sheet differ from a fresh one; after Clear it is expected to
  // hold exactly one font, and the string table none.
  m.ss.Fonts().Add();
  m.sheets.Clear();
  EXPECT_EQ(m.sheets.Count(), 0);
  EXPECT_EQ(m.sst.Count(), 0);
  EXPECT_EQ(m.ss.Fonts().Count(), 1);
}
