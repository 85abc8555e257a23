/*
 * Checks the style sheet model. A fresh sheet holds 50 built-in number formats, one default font,
 * two fills, one border, default cell and style XFs, and the Normal cell style; the fill and
 * number-format lists report leading entries as fixed. XFs point at fonts, fills, borders and
 * number formats, and the XF editor keeps usage counts on them: using an XF raises usage down that
 * chain and releasing lowers it. CollectGarbage drops unused, unfixed entries, leaving nil slots
 * where a later entry must keep its Index. Text measuring can be replaced, and the palette
 * resolves indexed colours in AfterRead.
 */
#include <gtest/gtest.h>

#include "spreadsheet/WbDataStyleSheet.h"

TEST(WbStyleSheet, FreshCounts) {
  TWbDataStyleSheet ss;
  EXPECT_EQ(ss.NumFmts().Count(), 50);
  EXPECT_EQ(ss.Fonts().Count(), 1);
  EXPECT_EQ(ss.Fills().Count(), 2);
  EXPECT_EQ(ss.Borders().Count(), 1);
  EXPECT_EQ(ss.XFs().Count(), 1);
  EXPECT_EQ(ss.StyleXFs().Count(), 1);
  EXPECT_EQ(ss.CellStyles().Count(), 1);
  EXPECT_EQ(ss.DXFs().Count(), 0);
  EXPECT_EQ(ss.TableStyles().Count(), 0);
  EXPECT_EQ(ss.MruColors().Count(), 0);
  EXPECT_EQ(ss.IndexedColors().Count(), 0);
  EXPECT_EQ(ss.Fills().GetFixedCount(), 2);
  EXPECT_EQ(ss.NumFmts().GetFixedCount(), 50);

  TWbFont* f = ss.Fonts().DefaultFont();
  EXPECT_EQ(f->Name(), "Calibri");
  EXPECT_EQ(f->Size(), 11);
  EXPECT_EQ(f->Color().Kind, wckTheme);
  EXPECT_EQ(f->Color().Index, 1);
  EXPECT_EQ(f->Family(), 2);
  EXPECT_EQ(f->Scheme(), 2);
  // Fill 1 is the gray125 pattern that follows the empty fill 0.
  EXPECT_EQ(ss.Fills().GetItems(1)->PatternType(), efpGray125);
  for (TWbXFs* xfs : {&ss.XFs(), &ss.StyleXFs()}) {
    TWbXF* xf = xfs->GetItems(0);
    EXPECT_EQ(xf->NumFmt(), ss.NumFmts().GetItems(0));
    EXPECT_EQ(xf->Font(), f);
    EXPECT_EQ(xf->Fill(), ss.Fills().GetItems(0));
    EXPECT_EQ(xf->Border(), ss.Borders().GetItems(0));
    EXPECT_EQ(xf->Protection(), 1);
    EXPECT_EQ(xf->Alignment().Vertical(), 2);
    EXPECT_TRUE(xf->IsDefault());
  }
  EXPECT_EQ(ss.CellStyles().GetItems(0)->Name, "Normal");
  // Style names are compared without regard to case, so FindOrAdd returns Normal instead of adding
  // a second entry.
  EXPECT_EQ(ss.CellStyles().FindOrAdd("normal"), ss.CellStyles().GetItems(0));
  EXPECT_EQ(ss.CellStyles().Count(), 1);

  // Calibri 11 at 96 pixels per inch: digits 7 pixels wide.
  EXPECT_EQ(ss.Fonts().MaxDigitWidth(), 7);
  // The height is given as negative pixels: 11 pt × 96 / 72 = 14.67, rounded to 15.
  EXPECT_EQ(ss.Fonts().DefaultFontHeight(), -15);
}

TEST(WbStyleSheet, BuiltinFormats) {
  TWbNumberFormats nf;
  struct Case {
    int id;
    const char* code;
  } cases[] = {
      {1, "0"},          {14, "m/d/yy"}, {15, "d-mmm-y"}, {17, "mmmm-yy"}, {21, "h:mm:SS"}, {37, "_(#,##0_);(#,##0)"},
      {48, "# #0.0E+0"}, {49, "@"},      {5, ""},         {30, ""}};
  // Ids 5 and 30 have no built-in code and return an empty string.
  for (const auto& c : cases) EXPECT_EQ(nf.GetItems(c.id)->FormatString(), c.code) << c.id;

  EXPECT_FALSE(nf.GetItems(3)->IsUserDefined());
  // Putting a format on a built-in id marks it user-defined and BuiltinChanged.
  nf.AddNumFmt("0.000", 3);
  EXPECT_TRUE(nf.GetItems(3)->IsUserDefined());
  EXPECT_TRUE(nf.GetItems(3)->BuiltinChanged());
  nf.AddNumFmt("0.0", 5);
  EXPECT_TRUE(nf.GetItems(5)->IsUserDefined());
  EXPECT_FALSE(nf.GetItems(0)->IsUserDefined());

  // Adding id 164 fills ids 50 to 163 with entries that are not user-defined, so Count becomes
  // 165.
  TWbNumberFormat* custom = nf.AddNumFmt("yyyy-mm-dd", 164);
  EXPECT_EQ(custom->Index, 164);
  EXPECT_EQ(nf.Count(), 165);
  for (int id = 50; id < 164; ++id) EXPECT_FALSE(nf.GetItems(id)->IsUserDefined());
  EXPECT_TRUE(custom->IsUserDefined());

  // Delete renumbers the remaining entries so that each Index matches its position.
  nf.Delete(2);
  for (int i = 0; i < nf.Count(); ++i) ASSERT_EQ(nf.GetItems(i)->Index, i);
}

TEST(WbStyleSheet, FontEqualityAndCommentFont) {
  TWbDataStyleSheet ss;
  TWbFont probe;
  probe.Assign(*ss.Fonts().DefaultFont());
  // Font names are compared without regard to case, so the lower-case probe still matches the
  // default.
  probe.SetName("calibri");
  EXPECT_EQ(ss.Fonts().FindFont(&probe), ss.Fonts().DefaultFont());
  // UseFont finds the equal stored font and counts a use on it instead of adding a copy.
  EXPECT_EQ(ss.XFEditor().UseFont(&probe), ss.Fonts().DefaultFont());
  EXPECT_EQ(ss.Fonts().DefaultFont()->Usage(), 1);
  // Size is compared exactly, so a tiny difference no longer matches, and UseFont then throws
  // rather than adding the font.
  probe.SetSize(11.0000001);
  EXPECT_EQ(ss.Fonts().FindFont(&probe), nullptr);
  try {
    ss.XFEditor().UseFont(&probe);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Can not find font");
  }
  // A comment font is added on the first request for each flag and returned again after that; the
  // list grows from 1 to 3.
  TWbFont* c1 = ss.Fonts().GetCommentFont(false);
  TWbFont* c2 = ss.Fonts().GetCommentFont(false);
  TWbFont* c3 = ss.Fonts().GetCommentFont(true);
  EXPECT_EQ(c1, c2);
  EXPECT_NE(c1, c3);
  EXPECT_TRUE(c1->Fixed());
  EXPECT_EQ(ss.Fonts().Count(), 3);
}

TEST(WbStyleSheet, FillsBordersXFs) {
  TWbFill pattern, gradient;
  gradient.SetIsGradient(true);
  // A pattern fill never equals a gradient. Two empty gradients are equal until one gets a stop.
  EXPECT_FALSE(pattern.Equal(&gradient));
  TWbFill g2;
  g2.SetIsGradient(true);
  EXPECT_TRUE(gradient.Equal(&g2));
  TWbColor red;
  MakeRGBColor(0xFFFF0000, red);
  g2.Gradient()->Stops().AddStop(red, 0.5);
  EXPECT_FALSE(gradient.Equal(&g2));

  TWbBorder b1, b2;
  EXPECT_TRUE(b1.Equal(&b2));
  b2.Line(wblBottom).Style = cbsThin;
  EXPECT_FALSE(b1.Equal(&b2));

  TWbXF xf;
  // An XF cannot be its own parent; setting itself leaves the parent nil.
  xf.SetParent(&xf);
  EXPECT_EQ(xf.Parent(), nullptr);

  TWbDXF dxf;
  dxf.CreateFont();
  // Each DXF part may be created once, and a second create throws.
  EXPECT_THROW(dxf.CreateFont(), Exception);
  try {
    dxf.CreateNumFmt();
    dxf.CreateNumFmt();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "DXF->NumFmt is allready set");
  }
}

TEST(WbStyleSheet, CollectGarbage) {
  TWbDataStyleSheet ss;
  TWbFonts& fonts = ss.Fonts();
  TWbFont* a = fonts.Add();
  a->SetName("A");
  TWbFont* b = fonts.Add();
  b->SetName("B");
  // Neither new font has any usage, so only the fixed default protects an entry.
  ss.XFEditor().CollectGarbage();
  ASSERT_EQ(fonts.Count(), 2);  // first unused font removed, last one kept
  EXPECT_EQ(fonts.GetItems(1), b);
  EXPECT_EQ(b->Index, 1);

  TWbXFs& xfs = ss.XFs();
  // Five XFs are added at indexes 1 to 5, each used once.
  for (int i = 1; i <= 5; ++i) ss.XFEditor().UseXF(xfs.Add());
  TWbXF* xf3 = xfs.GetItems(3);
  TWbXF* xf4 = xfs.GetItems(4);
  ss.XFEditor().ReleaseXF(xf3);
  ss.XFEditor().ReleaseXF(xfs.GetItems(5));
  // XF 3 becomes a nil slot because the used XF 4 follows it. XF 5 was last, so it is removed and
  // Count drops from 6 to 5.
  ss.XFEditor().CollectGarbage();
  ASSERT_EQ(xfs.Count(), 5);
  EXPECT_EQ(xfs.GetItems(3), nullptr);
  EXPECT_EQ(xfs.GetItems(4), xf4);
  EXPECT_EQ(xf4->Index, 4);
  // PrepareForWrite leaves the surviving XF at the same index.
  ss.PrepareForWrite();
  EXPECT_EQ(xf4->Index, 4);

  // After FixAll nothing present is removed.
  TWbDataStyleSheet fixed;
  TWbFont* x = fixed.Fonts().Add();
  fixed.Fonts().Add();
  TWbFill* fl = fixed.Fills().Add();
  fixed.Fills().Add();
  fixed.XFEditor().FixAll();
  fixed.XFEditor().CollectGarbage();
  EXPECT_EQ(fixed.Fonts().GetItems(1), x);
  // Fill index 2 is the first added fill, right after the two fixed defaults.
  EXPECT_EQ(fixed.Fills().GetItems(2), fl);
}

TEST(WbStyleSheet, UsageCountingAndRuns) {
  TWbDataStyleSheet ss;
  // UseDefaultXF counts a use on XF 0 and on its font and number format.
  TWbXF* xf0 = ss.XFEditor().UseDefaultXF();
  EXPECT_EQ(xf0->Usage(), 1);
  EXPECT_EQ(xf0->Font()->Usage(), 1);
  EXPECT_EQ(xf0->NumFmt()->Usage(), 1);
  ss.XFEditor().ReleaseXF(xf0);
  EXPECT_EQ(xf0->Fill()->Usage(), 0);

  TWbFont* bold = ss.Fonts().Add();
  bold->SetName("Arial");
  bold->SetStyle(FontStyleBit(xfsBold));
  TWbFontRun runs[] = {{0, bold}, {3, ss.Fonts().DefaultFont()}};
  // Each run's font gets one use.
  ss.XFEditor().UseFontRuns(runs, 2);
  EXPECT_EQ(bold->Usage(), 1);
  ss.XFEditor().ReleaseFontRuns(runs, 2);
  EXPECT_EQ(ss.Fonts().Count(), 1);  // the unused run font left at once; the default stays
}

namespace {
// A fixed 5 pixels per character replaces real font measurement, so the digit width becomes 5.
struct TNarrowMeasurer : TWbTextMeasurer {
  int TextWidth(const TWbLogFont&, const std::string& t) override { return int(t.size()) * 5; }
};
}  // namespace

TEST(WbStyleSheet, InjectedMeasurerAndPalette) {
  TWbDataStyleSheet ss;
  TNarrowMeasurer m;
  ss.SetTextMeasurer(&m);
  EXPECT_EQ(ss.Fonts().MaxDigitWidth(), 5);
  // GetHandle takes pixels per inch: 11 × 120 / 72 = 18.33, which gives the height -18.
  const TWbLogFont& lf = ss.Fonts().DefaultFont()->GetHandle(120);
  EXPECT_EQ(lf.Height, -18);  // 11 pt at 120 pixels per inch
  EXPECT_EQ(lf.Weight, 400);
  EXPECT_EQ(lf.FaceName, "Calibri");

  TWbFill* f = ss.Fills().Add();
  // The fill's colour is an index into the palette; AfterRead replaces it with the value set for
  // index 10.
  MakeIndexColor(10, f->FgColor());
  ss.Palette().Set(10, 0x00ABCDEF);
  ss.AfterRead();
  EXPECT_EQ(f->FgColor().Color, 0x00ABCDEFu);
  // Clear puts the default palette back.
  ss.Clear();
  EXPECT_EQ(ss.Palette().Get(10), TWbPalette::Default().Get(10));
}
