/*
 * Tests TXLSCellMMU, the packed per-row cell store, through its public calls and its raw row
 * bytes. The cases cover the compact number codes, the run and gap layout of a row, and XF usage
 * counts kept as cells change format. They also cover reference counts on shared strings with the
 * 16- and 32-bit index forms, the used area, the sheet limits, formula cells, and a random
 * comparison against std::map. Every test builds a Fixture, whose style sheet and string table are
 * both shared with the store.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <variant>

#include "spreadsheet/XLSCellMMU.h"

namespace {

// The members are declared in dependency order, because sst and cells take pointers to the members
// built before them.
struct Fixture {
  TWbDataStyleSheet ss;
  TWbDataSST sst{&ss};
  TXLSCellMMU cells{0, &ss, &sst};
};

}  // namespace

// CompactFloat returns a code and fills iv with the scaled integer, or dv with the raw double. For
// example, 98.7654 becomes 987654 in ten-thousandths. Scaled values must fit in 32 bits:
// 21474836.47 × 100 = 2147483647 still fits, so 21474836.48 falls back to double.
TEST(XLSCellStore, CompactFloatCodes) {
  struct Case {
    double x;
    uint8_t code;
    int64_t stored;
  } cases[] = {
      {0, xcDouble, 0},
      {-0.5, xcDouble, 0},
      {0.5, xcHundredths, 50},
      {98.7654, xcTenThousandths, 987654},
      {100, xcInt8, 100},
      {-128, xcInt8, -128},
      {127, xcInt8, 127},
      {128, xcInt16, 128},
      {-200, xcInt16, -200},
      {1000000, xcInt32, 1000000},
      {-2147483646, xcInt32, -2147483646},
      {-2147483647, xcDouble, 0},
      {2147483648.0, xcDouble, 0},
      {1.23456789, xcDouble, 0},
      {2E-9, xcDouble, 0},
      {21474836.47, xcHundredths, 2147483647},
      {21474836.48, xcDouble, 0},
      {0.1, xcHundredths, 10},
      {1.0001, xcTenThousandths, 10001},
      {-3.25, xcHundredths, -325},
      {1e300, xcDouble, 0},
  };
  for (const auto& c : cases) {
    int64_t iv;
    double dv;
    // For the double code only dv is checked; for the other codes only iv.
    EXPECT_EQ(TXLSCellMMU::CompactFloat(c.x, iv, dv), c.code) << c.x;
    if (c.code != xcDouble)
      EXPECT_EQ(iv, c.stored) << c.x;
    else
      EXPECT_EQ(dv, c.x);
  }
}

TEST(XLSCellStore, NumbersComeBackExactly) {
  Fixture f;
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(-1e7, 1e7);
  // The 6012 values fill 50 columns per row. Rounding to 2 and 4 decimals reaches the scaled
  // codes, and memcmp demands bit-exact results, so -0.0 keeps its sign and 5e-324 is kept too.
  // NaN is checked only with isnan.
  std::vector<double> values = {0.1,    0.2,   0.3,   1.23456789, 123456.7891,  -0.0,
                                5e-324, 1e308, 0.015, 2.675,      std::nan(""), INFINITY};
  for (int i = 0; i < 2000; ++i) {
    double v = u(rng);
    values.push_back(v);
    values.push_back(std::round(v * 100) / 100);
    values.push_back(std::round(v * 10000) / 10000);
  }
  for (size_t i = 0; i < values.size(); ++i) f.cells.StoreFloat(int(i % 50), int(i / 50), values[i], 0);
  for (size_t i = 0; i < values.size(); ++i) {
    TXLSCellItem c;
    ASSERT_TRUE(f.cells.FindCell(int(i % 50), int(i / 50), c));
    double got = f.cells.GetFloat(c);
    if (std::isnan(values[i]))
      EXPECT_TRUE(std::isnan(got));
    else
      EXPECT_EQ(std::memcmp(&got, &values[i], 8), 0) << values[i];
  }
}

TEST(XLSCellStore, RunsGapsAndRebuild) {
  Fixture f;
  f.cells.StoreFloat(0, 0, 1, 0);
  f.cells.StoreFloat(127, 0, 2, 0);
  // header 12, run(1, int8) 3 bytes, gap 0xFE (126 columns), run 3 bytes
  std::vector<uint8_t> expect = {128, 0, 16, 0, 0, 0, 0, 0, 0, 0, 44, 1, 1, 2, 1, 0xFE, 1, 2, 2};
  // Bytes 0-1 hold the column count, here 128. Each run is a count byte, a code byte and the
  // values.
  EXPECT_EQ(f.cells.RowVectorBytes(0), expect);
  // Column 128 directly follows 127 with the same int8 code, so the run count at byte 16 goes from
  // 1 to 2 and the row grows from 19 to 20 bytes.
  f.cells.StoreFloat(128, 0, 3, 0);  // extends the last run
  auto v = f.cells.RowVectorBytes(0);
  EXPECT_EQ(v.size(), 20u);
  EXPECT_EQ(v[16], 2);
  // 300 needs the 16-bit code, so a new run adds 2 header bytes and 2 value bytes, making 24.
  f.cells.StoreFloat(129, 0, 300, 0);  // another code: a new run
  EXPECT_EQ(f.cells.RowVectorBytes(0).size(), 24u);

  for (int c = 0; c < 128; ++c) f.cells.StoreFloat(c, 1, 5, 0);
  v = f.cells.RowVectorBytes(1);
  // A run holds at most 127 cells, so 128 equal cells become runs of 127 and 1: 12 + (2 + 127) +
  // (2 + 1) bytes.
  ASSERT_EQ(v.size(), 12u + 2 + 127 + 2 + 1);
  EXPECT_EQ(v[12], 127);
  EXPECT_EQ(v[12 + 2 + 127], 1);

  // Writing left of the last cell rebuilds; the column count stays.
  for (int c = 0; c <= 10; c += 10) f.cells.StoreFloat(c, 2, c, 0);
  // Writing column 3 between cells 0 and 10 rebuilds the row. The count stays 11, and column 4 is
  // still absent.
  f.cells.StoreFloat(3, 2, 33, 0);
  v = f.cells.RowVectorBytes(2);
  EXPECT_EQ(v[0] | (v[1] << 8), 11);
  TXLSCellItem cell;
  ASSERT_TRUE(f.cells.FindCell(3, 2, cell));
  EXPECT_EQ(f.cells.GetFloat(cell), 33);
  ASSERT_TRUE(f.cells.FindCell(10, 2, cell));
  EXPECT_EQ(f.cells.GetFloat(cell), 10);
  EXPECT_FALSE(f.cells.FindCell(4, 2, cell));

  // Gaps of exactly 127 and 254 columns rebuild to the size they had.
  for (int gap : {127, 254}) {
    // Rows 137 and 264 put exactly 127 and 254 empty columns between two cells, then rebuild by
    // writing over the first cell.
    int row = 10 + gap;
    f.cells.StoreFloat(0, row, 1, 0);
    f.cells.StoreFloat(gap + 1, row, 1, 0);
    size_t before = f.cells.RowVectorBytes(row).size();
    f.cells.StoreFloat(0, row, 1, 0);  // rebuild over the first cell
    EXPECT_EQ(f.cells.RowVectorBytes(row).size(), before) << gap;
  }
}

TEST(XLSCellStore, BlankBooleanErrorAndXF) {
  Fixture f;
  // XFs 0 to 5 exist after these six adds, so the XF indexes used below are valid.
  for (int i = 0; i < 6; ++i) f.ss.XFs().Add();
  f.cells.StoreBlank(0, 0, 0);
  EXPECT_EQ(f.cells.RowVectorBytes(0).size(), 12u + 2 + 2);  // a blank always carries its XF
  f.cells.StoreBoolean(1, 0, true, 0);
  f.cells.StoreError(2, 0, errNA, 3);
  TXLSCellItem c;
  ASSERT_TRUE(f.cells.FindCell(0, 0, c));
  EXPECT_EQ(TXLSCellMMU::CellType(c), xctBlank);
  ASSERT_TRUE(f.cells.FindCell(1, 0, c));
  EXPECT_TRUE(f.cells.GetBoolean(c));
  ASSERT_TRUE(f.cells.FindCell(2, 0, c));
  EXPECT_EQ(f.cells.GetError(c), errNA);
  EXPECT_EQ(f.cells.GetCellXF(c), 3);

  // The third argument of SetFloat applies only to a cell with no format. XF 5 stays, with a usage
  // of 1, while the cell stored with XF 0 takes 2.
  f.cells.StoreFloat(5, 1, 1.5, 5);
  f.cells.SetFloat(5, 1, 2, 7.25);
  ASSERT_TRUE(f.cells.FindCell(5, 1, c));
  EXPECT_EQ(f.cells.GetCellXF(c), 5);  // an existing format wins
  EXPECT_EQ(f.cells.GetFloat(c), 7.25);
  EXPECT_EQ(f.ss.XFs().GetItems(5)->Usage(), 1);
  f.cells.StoreFloat(6, 1, 1, 0);
  f.cells.SetFloat(6, 1, 2, 9);
  ASSERT_TRUE(f.cells.FindCell(6, 1, c));
  EXPECT_EQ(f.cells.GetCellXF(c), 2);

  // SetCellXF moves the usage from 2 to 4. Setting 0 then drops XF 4's usage without touching the
  // value.
  f.cells.SetCellXF(6, 1, 4, c);
  ASSERT_TRUE(f.cells.FindCell(6, 1, c));
  EXPECT_EQ(f.cells.GetCellXF(c), 4);
  EXPECT_EQ(f.ss.XFs().GetItems(2)->Usage(), 0);
  EXPECT_EQ(f.ss.XFs().GetItems(4)->Usage(), 1);
  f.cells.SetCellXF(6, 1, 0, c);
  ASSERT_TRUE(f.cells.FindCell(6, 1, c));
  EXPECT_EQ(f.cells.GetCellXF(c), 0);
  EXPECT_EQ(f.cells.GetFloat(c), 9);
  EXPECT_EQ(f.ss.XFs().GetItems(4)->Usage(), 0);
}

TEST(XLSCellStore, StringsAndReferences) {
  Fixture f;
  // Equal texts share one entry with a count of 2, and setting the same text again changes
  // nothing. Switching to "b" releases one reference, and replacing the last "a" with a number
  // frees the slot.
  f.cells.SetString(0, 0, 0, "a");
  f.cells.SetString(1, 0, 0, "a");
  TXLSCellItem c;
  ASSERT_TRUE(f.cells.FindCell(0, 0, c));
  int idx = f.cells.GetSSTIndex(c);
  EXPECT_EQ(f.sst.GetItems(idx)->RefCount(), 2);
  f.cells.SetString(0, 0, 0, "a");
  EXPECT_EQ(f.sst.GetItems(idx)->RefCount(), 2);
  f.cells.SetString(0, 0, 0, "b");
  EXPECT_EQ(f.sst.GetItems(idx)->RefCount(), 1);
  f.cells.SetFloat(1, 0, 0, 4);  // the last use of "a" goes
  EXPECT_EQ(f.sst.GetItems(idx), nullptr);
  ASSERT_TRUE(f.cells.FindCell(0, 0, c));
  EXPECT_EQ(f.cells.GetStringCell(c), "b");

  // The table is filled up to index 65537. 65535 still fits the 16-bit form, while 65536 needs the
  // 32-bit one.
  for (int i = f.sst.Count(); i <= 65537; ++i) f.sst.AppendString("s" + std::to_string(i));
  f.sst.RebuildHash();
  f.cells.StoreSSTIndex(0, 5, 65535, 0);
  f.cells.StoreSSTIndex(1, 5, 65536, 0);
  ASSERT_TRUE(f.cells.FindCell(0, 5, c));
  EXPECT_EQ(c.Code & XLS_CODE_MASK, xcSST16);
  EXPECT_EQ(f.cells.GetSSTIndex(c), 65535);
  ASSERT_TRUE(f.cells.FindCell(1, 5, c));
  EXPECT_EQ(c.Code & XLS_CODE_MASK, xcSST32);
  EXPECT_EQ(f.cells.GetStringCell(c), "s65536");
  // A string cell that changes between the 16- and 32-bit index forms.
  f.cells.SetString(0, 5, 0, "s65537");
  ASSERT_TRUE(f.cells.FindCell(0, 5, c));
  EXPECT_EQ(f.cells.GetSSTIndex(c), 65537);
}

TEST(XLSCellStore, RowsAreaAndLimits) {
  Fixture f;
  // An empty store and a row with only attributes both report 0 for every bound, the same as a
  // single cell at A1.
  f.cells.CalcDimension();
  EXPECT_EQ(std::vector<int>({f.cells.FirstRow, f.cells.LastRow, f.cells.FirstCol, f.cells.LastCol}),
            std::vector<int>({0, 0, 0, 0}));
  f.cells.SetRowXF(3, 0);  // attributes only: still no used area
  f.cells.CalcDimension();
  EXPECT_EQ(std::vector<int>({f.cells.FirstRow, f.cells.LastRow, f.cells.FirstCol, f.cells.LastCol}),
            std::vector<int>({0, 0, 0, 0}));

  Fixture g;
  g.cells.StoreFloat(2, 0, 1, 0);
  g.cells.StoreFloat(7, 600, 1, 0);
  g.cells.CalcDimension();
  EXPECT_EQ(std::vector<int>({g.cells.FirstRow, g.cells.LastRow, g.cells.FirstCol, g.cells.LastCol}),
            std::vector<int>({0, 600, 2, 7}));
  TXLSCellItem c;
  EXPECT_FALSE(g.cells.FindCell(0, 1000000, c));
  EXPECT_EQ(g.cells.GetRowAttributes(1000000), nullptr);
  // Starting from -1, NextRow visits only rows that hold cells, in ascending order.
  g.cells.SetCurrentRow(-1);
  std::vector<int> rows;
  while (g.cells.NextRow()) rows.push_back(g.cells.CurrentRow());
  EXPECT_EQ(rows, std::vector<int>({0, 600}));

  // Row attributes are a raw byte block edited through Read and Write. The default height is 300,
  // and SetRowXF sets the height back to 300.
  uint8_t* a = g.cells.GetRowAttributes(600);
  TXLSRowAttributes attrs = TXLSRowAttributes::Read(a);
  EXPECT_EQ(attrs.Height, 300);
  attrs.Height = 500;
  attrs.Options = 2;
  attrs.Write(a);
  g.cells.SetRowXF(600, 0);
  EXPECT_EQ(TXLSRowAttributes::Read(g.cells.GetRowAttributes(600)).Height, 300);

  // No write outside the sheet, whatever the caller says.
  EXPECT_THROW(g.cells.StoreFloat(16384, 0, 1, 0), Exception);
  // Columns run from 0 to 16383 and rows from 0 to 1048575, and anything outside throws. The
  // failed string store adds nothing to the table, and the corner cell itself is accepted.
  EXPECT_THROW(g.cells.StoreString(0, 1048576, "x", 0), Exception);
  EXPECT_THROW(g.cells.SetFloat(-1, 0, 0, 1), Exception);
  EXPECT_THROW(g.cells.SetRowXF(-5, 0), Exception);
  EXPECT_EQ(g.sst.Count(), 0);
  g.cells.StoreFloat(16383, 1048575, 1, 0);
  g.cells.CalcDimension();
  EXPECT_EQ(g.cells.LastRow, 1048575);
  EXPECT_EQ(g.cells.LastCol, 16383);
}

TEST(XLSCellStore, Formulas) {
  Fixture f;
  // The helper is a staging area: Clear it, set the position, text and cached result, then
  // StoreFormulaCell. LoadFormula copies a stored cell back into it, including the ref text.
  TXLSFormulaHelper& fm = f.cells.Formula();
  fm.Clear();
  fm.Col = 1;
  fm.Row = 2;
  fm.Formula = "SUM(A1:A2)";
  fm.SetFloat(3.5);
  fm.SetRefText("B3:B4");
  f.cells.StoreFormulaCell();
  fm.Clear();
  fm.Col = 2;
  fm.Row = 2;
  fm.XF = 0;
  fm.Formula = "\xE2\x82\xAC&A1";
  fm.SetString("text \xC3\xA9");
  f.cells.StoreFormulaCell();

  TXLSCellItem c;
  ASSERT_TRUE(f.cells.FindCell(1, 2, c));
  EXPECT_EQ(TXLSCellMMU::CellType(c), xctFloatFormula);
  EXPECT_EQ(f.cells.GetFormulaFloat(c), 3.5);
  EXPECT_EQ(f.cells.GetFloat(c), 3.5);
  EXPECT_EQ(f.cells.GetFormulaText(c), "SUM(A1:A2)");
  EXPECT_FALSE(f.cells.IsFormulaCompiled(c));
  const uint8_t* t;
  int n;
  // A formula kept as text has no tokens yet, so asking for them throws.
  EXPECT_THROW(f.cells.GetFormulaTokens(c, t, n), Exception);
  f.cells.LoadFormula(1, 2, c);
  EXPECT_EQ(fm.GetRefText(), "B3:B4");

  ASSERT_TRUE(f.cells.FindCell(2, 2, c));
  EXPECT_EQ(f.cells.GetFormulaString(c), "text \xC3\xA9");
  EXPECT_EQ(f.cells.GetFormulaText(c), "\xE2\x82\xAC&A1");

  // A new cached result keeps the formula.
  f.cells.SetFloat(2, 2, 0, 8);
  // Setting a number on a formula cell changes only the cached result. The type becomes the float
  // formula type and the text survives.
  ASSERT_TRUE(f.cells.FindCell(2, 2, c));
  EXPECT_EQ(TXLSCellMMU::CellType(c), xctFloatFormula);
  EXPECT_EQ(f.cells.GetFormulaText(c), "\xE2\x82\xAC&A1");

  const uint8_t tokens[] = {0x1E, 0x05, 0x00};
  // Once tokens are stored the formula is compiled, and its text can no longer be read.
  f.cells.SetFormulaTokens(1, 2, tokens, 3);
  ASSERT_TRUE(f.cells.FindCell(1, 2, c));
  EXPECT_TRUE(f.cells.IsFormulaCompiled(c));
  f.cells.GetFormulaTokens(c, t, n);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(std::memcmp(t, tokens, 3), 0);
  try {
    f.cells.GetFormulaText(c);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Formula is compiled");
  }
  // These calls throw: tokens for a cell with no formula, an error code of 0, storing with a plain
  // string type, and type code 13.
  EXPECT_THROW(f.cells.SetFormulaTokens(9, 9, tokens, 3), Exception);
  EXPECT_THROW(fm.SetError(0), Exception);
  fm.Clear();
  fm.CellType = xctString;
  EXPECT_THROW(f.cells.StoreFormulaCell(), Exception);
  EXPECT_THROW(TXLSCellMMU::CellTypeOf(13), Exception);
}

// Random writes and deletes against a plain map, compared cell by cell and by used area.
TEST(XLSCellStore, PropertyAgainstMap) {
  using Value = std::variant<std::monostate, double, std::string, bool>;  // monostate = blank
  // The model is keyed by (row, col), so its order matches the store's walk by row, then column.
  // The column list includes 126 to 128 and 254 to 255, around the run and gap limits, and both
  // lists reach the sheet's maximum.
  for (uint64_t seed : {1u, 2u, 3u}) {
    Fixture f;
    std::map<std::pair<int, int>, Value> model;  // (row, col)
    std::mt19937_64 rng(seed);
    auto pick = [&](int n) { return int(rng() % uint64_t(n)); };
    const int cols[] = {0, 1, 2, 3, 5, 8, 126, 127, 128, 200, 254, 255, 300, 16383};
    const int rows[] = {0, 1, 2, 255, 256, 257, 1000, 70000, 1048575};
    for (int step = 0; step < 6000; ++step) {
      // Two thirds of the coordinates are small and one third come from the boundary lists.
      int col = pick(3) ? pick(20) : cols[pick(14)];
      int row = pick(3) ? pick(12) : rows[pick(9)];
      // Ops 0-2 write a float, 3-5 a string, 6 a blank, 7 a boolean, and 8-9 delete.
      int op = pick(10);
      if (op < 3) {
        // Half the values are integers from -500 to 499, and half are fractions over 997.
        double v = pick(2) ? double(pick(1000) - 500) : (rng() % 1000000) / 997.0;
        f.cells.SetFloat(col, row, 0, v);
        model[{row, col}] = v;
      } else if (op < 6) {
        std::string s = "t" + std::to_string(pick(50));
        f.cells.SetString(col, row, 0, s);
        model[{row, col}] = s;
      } else if (op < 7) {
        TXLSCellItem c;
        // Deleting first means a blank or boolean replaces any earlier value rather than meeting
        // it.
        if (f.cells.FindCell(col, row, c)) f.cells.DeleteCell(col, row);  // blank over any value
        f.cells.StoreBlank(col, row, 0);
        model[{row, col}] = std::monostate{};
      } else if (op < 8) {
        bool b = pick(2);
        TXLSCellItem c;
        if (f.cells.FindCell(col, row, c)) f.cells.DeleteCell(col, row);
        f.cells.StoreBoolean(col, row, b, 0);
        model[{row, col}] = b;
      } else {
        f.cells.DeleteCell(col, row);
        model.erase({row, col});
      }
    }
    // Cell by cell, through iteration.
    f.cells.SetCurrentRow(-1);
    // After SetCurrentRow(-1), NextCellInRows visits every cell in row-major order, and each one
    // must match the next map entry.
    auto it = model.begin();
    while (f.cells.NextCellInRows()) {
      ASSERT_NE(it, model.end());
      ASSERT_EQ(f.cells.CurrentRow(), it->first.first);
      ASSERT_EQ(f.cells.CurrentCol(), it->first.second);
      const TXLSCellItem& c = f.cells.CurrentCell();
      const Value& v = it->second;
      switch (v.index()) {
        case 0: ASSERT_EQ(TXLSCellMMU::CellType(c), xctBlank); break;
        case 1:
          ASSERT_EQ(TXLSCellMMU::CellType(c), xctFloat);
          ASSERT_EQ(f.cells.GetFloat(c), std::get<1>(v));
          break;
        case 2: ASSERT_EQ(f.cells.GetStringCell(c), std::get<2>(v)); break;
        case 3:
          ASSERT_EQ(TXLSCellMMU::CellType(c), xctBoolean);
          ASSERT_EQ(f.cells.GetBoolean(c), std::get<3>(v));
          break;
      }
      ++it;
    }
    ASSERT_EQ(it, model.end());
    // Random lookups, present and absent.
    for (int i = 0; i < 2000; ++i) {
      // Lookups at random coordinates must find a cell exactly when the model has one.
      int col = pick(3) ? pick(20) : cols[pick(14)];
      int row = pick(3) ? pick(12) : rows[pick(9)];
      TXLSCellItem c;
      ASSERT_EQ(f.cells.FindCell(col, row, c), model.count({row, col}) == 1);
    }
    // Used area.
    f.cells.CalcDimension();
    // For an empty model only LastRow is checked, and it must be 0.
    if (model.empty()) {
      EXPECT_EQ(f.cells.LastRow, 0);
    } else {
      int fr = INT32_MAX, lr = -1, fc = INT32_MAX, lc = -1;
      for (const auto& [k, v] : model) {
        fr = std::min(fr, k.first);
        lr = std::max(lr, k.first);
        fc = std::min(fc, k.second);
        lc = std::max(lc, k.second);
      }
      EXPECT_EQ(std::vector<int>({f.cells.FirstRow, f.cells.LastRow, f.cells.FirstCol, f.cells.LastCol}),
                std::vector<int>({fr, lr, fc, lc}));
    }
    // Every string reference is accounted for.
    std::map<std::string, int> uses;
    // Each live string's count must equal the number of cells holding that text. Live strings must
    // match the distinct texts, so no unreferenced string remains.
    for (const auto& [k, v] : model)
      if (v.index() == 2) ++uses[std::get<2>(v)];
    int live = 0;
    for (int i = 0; i < f.sst.Count(); ++i) {
      TXLSString* s = f.sst.GetItems(i);
      if (!s) continue;
      ++live;
      EXPECT_EQ(s->RefCount(), uses[s->AsString()]) << s->AsString();
    }
    EXPECT_EQ(live, int(uses.size()));
  }
}
