// The parts only a read workbook has are written and read again: comments and
// their drawing, tables with query tables, pivot tables and caches, external
// links, chart sheets, and drawings kept as they were; and the passwords of
// its protection elements.
#include <gtest/gtest.h>

#include <map>
#include <regex>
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
  // Saved again, the workbook read is marked to work out its formulas.
  for (size_t i = 0; i < a.size(); ++i)
    EXPECT_EQ(a[i].first == "xl/workbook.xml" ? std::pair(a[i].first, MarkedToCalculate(a[i].second)) : a[i], b[i])
        << a[i].first;
}

// The attributes of the first start tag of that element in the part.
std::map<std::string, std::string> AttributesOf(const std::string& APart, const std::string& AElement) {
  std::map<std::string, std::string> out;
  const size_t at = APart.find("<" + AElement + " ");
  if (at == std::string::npos) return out;
  const std::string tag = APart.substr(at, APart.find('>', at) - at);
  static const std::regex attribute(R"re(([\w:]+)="([^"]*)")re");
  for (auto m = std::sregex_iterator(tag.begin(), tag.end(), attribute); m != std::sregex_iterator(); ++m)
    out[(*m)[1]] = (*m)[2];
  return out;
}

// Passwords of the agile scheme (algorithm, hash, salt, spin count), each
// attribute with a value of its own, on every element that holds one: they
// come out of a read and a write as they went in, each in its own attribute,
// as do the chart sheet's content lock and the other flags read.
TEST(XlsxParts, PasswordsKeepTheirHashSaltAndSpinCount) {
  const struct {
    const char* Part;
    const char* Before;  // the element goes in before this text
    const char* Element;
    const char* Tag;
  } elements[] = {
      {"xl/workbook.xml", "<workbookPr", "fileSharing",
       "<fileSharing readOnlyRecommended=\"1\" userName=\"Ann\" reservationPassword=\"A1B2\" "
       "algorithmName=\"SHA-512\" hashValue=\"fh==\" saltValue=\"fs==\" spinCount=\"100001\"/>"},
      {"xl/workbook.xml", "<sheets", "workbookProtection",
       "<workbookProtection workbookPassword=\"C3D4\" workbookPasswordCharacterSet=\"utf-8\" lockStructure=\"1\" "
       "lockWindows=\"1\" revisionsAlgorithmName=\"SHA-384\" revisionsHashValue=\"rh==\" revisionsSaltValue=\"rs==\" "
       "revisionsSpinCount=\"100002\" workbookAlgorithmName=\"SHA-512\" workbookHashValue=\"wh==\" "
       "workbookSaltValue=\"ws==\" workbookSpinCount=\"100003\"/>"},
      {"xl/worksheets/sheet1.xml", "<hyperlinks", "sheetProtection",
       "<sheetProtection algorithmName=\"SHA-512\" hashValue=\"sh==\" saltValue=\"ss==\" spinCount=\"100004\" "
       "sheet=\"1\" objects=\"1\" sort=\"0\"/>"},
      {"xl/worksheets/sheet1.xml", "<hyperlinks", "protectedRange",
       "<protectedRanges><protectedRange algorithmName=\"SHA-256\" hashValue=\"ph==\" saltValue=\"ps==\" "
       "spinCount=\"100005\" sqref=\"A1:B2\" name=\"Edit\" securityDescriptor=\"O:WDG:WDD:(A;;CC;;;WD)\"/>"
       "</protectedRanges>"},
      {"xl/chartsheets/sheet2.xml", "<pageMargins", "sheetProtection",
       "<sheetProtection algorithmName=\"SHA-512\" hashValue=\"ch==\" saltValue=\"cs==\" spinCount=\"100006\" "
       "content=\"1\" objects=\"1\"/>"},
  };
  auto entries = Entries(PartsWorkbook());
  for (const auto& e : elements) {
    for (auto& [name, data] : entries) {
      if (name != e.Part) continue;
      size_t at = data.find(e.Before);
      if (at == std::string::npos) at = data.rfind("</");
      data.insert(at, e.Tag);
    }
  }
  TXLSSpreadsheet wb;
  Prepare(wb);
  Load(wb, Package(entries));
  const std::string written = Save(wb);
  for (const auto& e : elements) {
    SCOPED_TRACE(std::string(e.Part) + " " + e.Element);
    const auto want = AttributesOf(e.Tag, e.Element);
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(AttributesOf(Entry(written, e.Part), e.Element), want);
  }
}

}  // namespace
