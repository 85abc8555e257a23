/*
 * Tests TWbManager from construction onward. The parts stay null until CreateData. Clear empties
 * the parts but keeps the objects and resets the palette. SetVersion switches the shared-string
 * mode, and a BeginRead/EndRead pair fires OnAfterRead once the reading flag is off. BeforeWrite
 * stamps the core properties, and progress callbacks and the static locale tables are also
 * covered. The last two tests drive TXLSEventCell: its value typing, and how FireWriteCell moves
 * its cursor.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <tuple>
#include <vector>

#include "ooxml/oxPSimpleDOM.h"
#include "ooxml/oxPXMLUtils.h"
#include "spreadsheet/WbManager.h"

namespace {

// Looks up the node without creating it. "<missing>" tells an absent node apart from an empty one.
std::string NodeText(TWbManager& m, const char* path) {
  TOxDOMNode* n = m.FileData()->GetDocPropsCore()->Root()->FindNode(path, false);
  return n ? n->Text : std::string("<missing>");
}

// The current year in UTC, taken from system_clock floored to whole days. Only the year is
// compared, because the full timestamp cannot be known in advance.
std::string UtcYearNow() {
  auto ymd = std::chrono::year_month_day{std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now())};
  return std::to_string(int(ymd.year()));
}

}  // namespace

TEST(WbManager, CreateDataBuildsEmptyPartsAndDefaults) {
  TXLSErrorManager errors;
  TWbManager m(nullptr, &errors);
  EXPECT_EQ(m.FileData(), nullptr);  // parts come with CreateData
  EXPECT_EQ(m.DefaultSeriesName(), "Series");
  EXPECT_EQ(m.Errors(), &errors);
  ASSERT_NE(m.EventCell(), nullptr);
  m.CreateData();
  ASSERT_NE(m.FileData(), nullptr);
  ASSERT_NE(m.Worksheets(), nullptr);
  EXPECT_EQ(m.Worksheets()->Count(), 0);
  EXPECT_EQ(m.SST()->StyleSheet(), m.StyleSheet());
  // CreateData seeds a fixed creation time, and time updating starts switched on.
  EXPECT_EQ(m.DocProps()->GetCreated(), XmlStrToDateTime("2000-01-01T12:00:00Z"));
  EXPECT_TRUE(m.DocProps()->UpdateTimes());
}

TEST(WbManager, ClearEmptiesPartsAndDropsExternalNames) {
  // A null error manager is accepted.
  TWbManager m(nullptr, nullptr);
  m.CreateData();
  m.Worksheets()->Add(-1);
  m.Worksheets()->Add(-1);
  m.SST()->Add("text");
  TObject names;
  m.SetExternalNames(&names);
  m.DocProps()->SetCreated(XmlStrToDateTime("2015-03-04T05:06:07Z"));
  m.Clear();
  EXPECT_EQ(m.Worksheets()->Count(), 0);
  EXPECT_EQ(m.SST()->Count(), 0);
  EXPECT_EQ(m.ExternalNames(), nullptr);
  // Clear rewrites the created node to the default text rather than removing it.
  EXPECT_EQ(NodeText(m, "cp:coreProperties/dcterms:created"), "2000-01-01T12:00:00Z");
  // The parts live on and can be filled again.
  EXPECT_NE(m.Worksheets()->Add(-1), nullptr);
}

// Each manager has its own palette: changing entry 10 in a leaves b alone, and Clear puts a's
// entry back to the default.
TEST(WbManager, OnePalettePerRoot) {
  TWbManager a(nullptr, nullptr), b(nullptr, nullptr);
  a.CreateData();
  b.CreateData();
  uint32_t original = b.Palette().Get(10);
  a.Palette().Set(10, 0x123456);
  EXPECT_EQ(a.Palette().Get(10), 0x123456u);
  EXPECT_EQ(b.Palette().Get(10), original);
  a.Clear();
  EXPECT_EQ(a.Palette().Get(10), original);
}

// The 97 format turns NoEscaping on, and the 2007 format turns it off.
TEST(WbManager, VersionSelectsSharedStringMode) {
  TWbManager m(nullptr, nullptr);
  m.CreateData();
  m.SetVersion(xvExcel97);
  EXPECT_TRUE(m.SST()->NoEscaping());
  m.SetVersion(xvExcel2007);
  EXPECT_FALSE(m.SST()->NoEscaping());
}

// OnAfterRead runs exactly once, with the manager as sender, and only after IsReading has gone
// back to false.
TEST(WbManager, ReadFrameFiresAfterRead) {
  TWbManager m(nullptr, nullptr);
  m.CreateData();
  int fired = 0;
  m.OnAfterRead = [&](TObject* s) {
    EXPECT_EQ(s, &m);
    EXPECT_FALSE(m.IsReading());
    ++fired;
  };
  m.BeginRead();
  EXPECT_TRUE(m.IsReading());
  m.EndRead();
  EXPECT_EQ(fired, 1);
}

TEST(WbManager, BeforeWriteUpdatesTimes) {
  struct Case {
    const char* created;
    bool replaced;
  };
  // The first three created values are replaced with the current time, and the fourth is kept as
  // it is. In every case modified gets the current time as 20 characters ending in Z, as in
  // YYYY-MM-DDThh:mm:ssZ.
  for (Case c : {Case{"1999-01-01T00:00:00Z", true}, Case{"2000-12-31T23:00:00Z", true}, Case{"not a date", true},
                 Case{"2010-06-15T10:20:30Z", false}}) {
    TWbManager m(nullptr, nullptr);
    m.CreateData();
    m.FileData()->GetDocPropsCore()->Root()->FindNode("cp:coreProperties/dcterms:created", true)->Text = c.created;
    m.BeforeWrite();
    std::string created = NodeText(m, "cp:coreProperties/dcterms:created");
    std::string modified = NodeText(m, "cp:coreProperties/dcterms:modified");
    if (c.replaced)
      EXPECT_EQ(created.substr(0, 4), UtcYearNow()) << c.created;
    else
      EXPECT_EQ(created, c.created);
    EXPECT_EQ(modified.substr(0, 4), UtcYearNow());
    EXPECT_EQ(modified.size(), 20u);
    EXPECT_EQ(modified.back(), 'Z');
  }
}

TEST(WbManager, DocPropsFormatAndMissingNode) {
  TWbManager m(nullptr, nullptr);
  m.CreateData();
  m.DocProps()->SetModified(XmlStrToDateTime("2021-02-03T04:05:06") + 0.0);
  // A time parsed without a zone is written back with a trailing Z.
  EXPECT_EQ(NodeText(m, "cp:coreProperties/dcterms:modified"), "2021-02-03T04:05:06Z");
  TOxSimpleDOM empty;
  // On an empty DOM, GetCreated gives 0 and SetCreated creates no node.
  TWbDocProps props(&empty);
  EXPECT_EQ(props.GetCreated(), 0);
  props.SetCreated(1000);  // nothing to write into; no node is made
  EXPECT_TRUE(empty.IsEmpty());
}

TEST(WbManager, Progress) {
  TWbManager m(nullptr, nullptr);
  std::vector<std::tuple<TXLSProgressType, TXLSProgressState, double>> seen;
  // Four events are expected: begin for the write, begin for the export, one step of 1 out of 4
  // giving 0.25, and end at 1.0. A step with a total of 0 sends nothing.
  m.BeginProgress(xptWriteFile, 0);  // unassigned: nothing
  m.OnProgress = [&](TXLSProgressType k, TXLSProgressState s, double v) { seen.emplace_back(k, s, v); };
  m.BeginProgress(xptWriteFile, 0);
  m.ProgressStep(5);  // total 0: nothing
  m.BeginProgress(xptExport, 4);
  m.ProgressStep(1);
  m.EndProgress();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0], std::make_tuple(xptWriteFile, xpsBegin, 0.0));
  EXPECT_EQ(seen[2], std::make_tuple(xptExport, xpsWork, 0.25));
  EXPECT_EQ(seen[3], std::make_tuple(xptExport, xpsEnd, 1.0));
}

TEST(WbManager, LocaleMappings) {
  EXPECT_EQ(TWbManager::PaperSizeFromDims(216, 279), 1);
  EXPECT_EQ(TWbManager::PaperSizeFromDims(216, 356), 5);
  EXPECT_EQ(TWbManager::PaperSizeFromDims(297, 420), 8);
  EXPECT_EQ(TWbManager::PaperSizeFromDims(210, 297), 9);
  // 184 by 267 maps to the same code as 210 by 297, and 0 by 0 gives 0.
  EXPECT_EQ(TWbManager::PaperSizeFromDims(184, 267), 9);
  EXPECT_EQ(TWbManager::PaperSizeFromDims(0, 0), 0);
  // ',' gives '\\' for array columns and ';' for lists; '.' gives ',' for both.
  EXPECT_EQ(TWbManager::ArrayColSeparatorFor(','), '\\');
  EXPECT_EQ(TWbManager::ArrayColSeparatorFor('.'), ',');
  EXPECT_EQ(TWbManager::ListSeparatorFor(','), ';');
  EXPECT_EQ(TWbManager::ListSeparatorFor('.'), ',');
}

TEST(XLSEventCell, ValuesAndTypes) {
  // A new cell sits at column -1, row 0. A value set after SetFormula takes the formula variant of
  // its type, and ClearValue removes the formula as well. SetRef turns C7 into zero-based column
  // 2, row 6. A ref it cannot parse returns false and leaves the position unchanged.
  TXLSEventCell c;
  EXPECT_EQ(c.Col(), -1);
  EXPECT_EQ(c.Row(), 0);
  c.SetAsFloat(2.5);
  EXPECT_EQ(c.GetCellType(), xctFloat);
  c.SetFormula("A1+1");
  c.SetAsFloat(3);
  EXPECT_EQ(c.GetCellType(), xctFloatFormula);
  c.SetAsString("x");
  EXPECT_EQ(c.GetCellType(), xctStringFormula);
  c.SetAsBoolean(true);
  EXPECT_EQ(c.GetCellType(), xctBooleanFormula);
  c.ClearValue();
  EXPECT_EQ(c.GetCellType(), xctNone);
  EXPECT_EQ(c.GetFormula(), "");
  c.SetAsBoolean(false);
  EXPECT_EQ(c.GetCellType(), xctBoolean);
  EXPECT_TRUE(c.SetRef("C7"));
  EXPECT_EQ(c.Col(), 2);
  EXPECT_EQ(c.Row(), 6);
  EXPECT_FALSE(c.SetRef("7C"));
  EXPECT_EQ(c.Col(), 2);
}

TEST(XLSEventCell, DirectWriteWalksRowsAndMoves) {
  TWbManager m(nullptr, nullptr);
  std::vector<std::pair<int, int>> seen;
  m.OnWriteCell = [&](TXLSEventCell* c) { seen.emplace_back(c->Col(), c->Row()); };
  TXLSEventCell& c = *m.EventCell();
  c.Reset();
  // FireWriteCell(false) moves one column before firing, so three calls after Reset give columns
  // 0, 1 and 2. With true it neither moves nor fires.
  for (int i = 0; i < 3; ++i) m.FireWriteCell(false);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2], std::make_pair(2, 0));
  m.FireWriteCell(true);  // flag set: no advance
  EXPECT_EQ(seen.size(), 3u);
  c.SetCol(255);
  m.FireWriteCell(false);  // end of the row: next row, before the first column
  EXPECT_EQ(c.Col(), -1);
  EXPECT_EQ(c.Row(), 1);

  c.Reset();
  c.SetCol(3);
  c.SetRow(4);
  // The first call after moving reports Moved and stores the column. A second call at the same
  // place reports no move.
  m.EventCellMoved();
  EXPECT_TRUE(c.Moved());
  EXPECT_EQ(c.LastWrittenCol(), 3);
  m.EventCellMoved();
  EXPECT_FALSE(c.Moved());
}
