// The parts only a read workbook has are written and read again: comments and
// their drawing, tables with query tables, pivot tables and caches, external
// links, chart sheets, and drawings kept as they were.
#include <gtest/gtest.h>

#include "XlsxReadSupport.h"
#include "ooxml/oxParserXLSX.h"

using namespace xlsxread;

namespace {

bool Has(const std::string& AText, const std::string& APart) { return AText.find(APart) != std::string::npos; }

TEST(XlsxParts, EveryPartIsReadBackAndWrittenTheSameAgain) {
  const std::string written = PartsWorkbook();
  TXLSSpreadsheet wb;
  Prepare(wb);
  Load(wb, written);
  ASSERT_EQ(wb.GetCount(), 2);
  TWbDataWorksheet& data = *wb.GetItems(0)->Sheet();
  EXPECT_TRUE(wb.GetItems(1)->Sheet()->ChartSheet);
  EXPECT_EQ(wb.GetItems(1)->Sheet()->SheetPr.CodeName, "ChartCode");

  // Comments: their authors once each, their texts, and their shapes taken out of
  // the drawing, where the other shape stays.
  TWbComments& comments = data.Comments();
  ASSERT_EQ(comments.Count(), 3);
  EXPECT_EQ(comments.Authors, (std::vector<std::string>{"Ann", "Bob"}));
  EXPECT_EQ(comments.Items.GetItems(2)->AuthorIndex, 0);
  EXPECT_EQ(comments.Items.GetItems(1)->Text->r->GetItems(0)->t, "Note 1");
  EXPECT_TRUE(comments.Items.GetItems(1)->Shape != nullptr);
  TOxDOMNode* vml = data.VmlTree().Root()->GetItems(0);
  ASSERT_EQ(vml->Count(), 2);
  EXPECT_EQ(vml->GetItems(1)->Attributes().GetValue("id"), "button");

  ASSERT_EQ(data.Tables.Count(), 1);
  EXPECT_EQ(data.Tables.GetItems(0)->Element->displayName, "Regions");
  EXPECT_FALSE(data.Tables.GetItems(0)->QueryTable.IsEmpty());

  // The cache is numbered by its position, in the workbook and in the pivot table.
  TXLSPivotCacheDefinitions& caches = wb.Manager()->Workbook()->PivotCaches();
  ASSERT_EQ(caches.Count(), 1);
  EXPECT_EQ(caches.GetItems(0)->CacheId, 1);
  EXPECT_EQ(caches.GetItems(0)->Usage, 1);
  EXPECT_EQ(caches.GetItems(0)->Records.Data.DataString(), "<pivotCacheRecords xmlns=\"m\" count=\"2\"/>");
  ASSERT_EQ(data.PivotTables().Count(), 1);
  EXPECT_EQ(data.PivotTables().GetItems(0)->CacheDefinition, caches.GetItems(0));

  ASSERT_EQ(wb.Manager()->Workbook()->ExternalLinks.Count(), 1);
  EXPECT_EQ(wb.Manager()->Workbook()->ExternalLinks.GetItems(0)->FileName, "other%20book.xlsx");
  EXPECT_EQ(data.DrawingRId, "rId5");

  // The package: the records named by the Id they have, the linked file only as
  // an external target, the drawing with its chart under its own Id.
  EXPECT_TRUE(Has(Entry(written, "xl/pivotCache/pivotCacheDefinition1.xml"), "r:id=\"rId1\""));
  EXPECT_TRUE(
      Has(Entry(written, "xl/pivotCache/_rels/pivotCacheDefinition1.xml.rels"), "Target=\"pivotCacheRecords1.xml\""));
  EXPECT_TRUE(Has(Entry(written, "xl/pivotTables/pivotTable1.xml"), "cacheId=\"1\""));
  EXPECT_TRUE(Has(Entry(written, "xl/pivotTables/_rels/pivotTable1.xml.rels"),
                  "Target=\"../pivotCache/pivotCacheDefinition1.xml\""));
  EXPECT_TRUE(Has(Entry(written, "xl/externalLinks/_rels/externalLink1.xml.rels"), "Target=\"other%20book.xlsx\""));
  EXPECT_FALSE(Has(Entry(written, "xl/externalLinks/externalLink1.xml"), "other"));
  EXPECT_TRUE(Has(Entry(written, "xl/worksheets/_rels/sheet1.xml.rels"),
                  "Target=\"../drawings/drawing1.xml\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                  "2006/relationships/drawing\" Id=\"rId5\""));
  EXPECT_TRUE(Has(Entry(written, "xl/worksheets/sheet1.xml"), "<drawing r:id=\"rId5\" />"));
  EXPECT_EQ(Entry(written, "xl/charts/chart1.xml"), "<c:chartSpace xmlns:c=\"c\"/>");
  EXPECT_TRUE(Has(Entry(written, "xl/comments1.xml"), "<author>Ann</author>\r<author>Bob</author>"));
  EXPECT_TRUE(Has(Entry(written, "xl/chartsheets/sheet2.xml"), "codeName=\"ChartCode\""));

  const std::string again = Save(wb);
  const auto a = Entries(written), b = Entries(again);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i], b[i]) << a[i].first;
}

}  // namespace
