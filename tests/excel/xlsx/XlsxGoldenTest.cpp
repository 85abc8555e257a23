// The package of a new workbook as the export makes it: every part byte for byte
// with a fixed clock and paper code.
#include <gtest/gtest.h>

#include "XlsxTestSupport.h"

using namespace xlsxtest;

namespace {

// Declaration at the head of every XML part compared below; DefaultTheme is compared as returned
// instead.
const char* const kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

TEST(XlsxGolden, NewWorkbookWithTextAndNumber) {
  // This paper code is what puts paperSize="9" in the sheet's pageSetup; Book(1) in the next test
  // gives no pageSetup.
  Book b;  // paper code 9 (A4)
  TWbDataWorksheet* s = b.AddSheet("Sheet1");
  // The first index picks the column: the expected sheet has this string in A1 and the number in
  // B1.
  s->Cells().SetString(0, 0, 0, "x");
  s->Cells().SetFloat(1, 0, 0, 1.5);
  const std::string pkg = b.Save();

  std::vector<std::string> names;
  for (auto& e : Entries(pkg)) names.push_back(e.first);
  // Entries keep their order in the package. sharedStrings is present only because a cell holds
  // text, as the next test shows.
  EXPECT_EQ(names, (std::vector<std::string>{"docProps/core.xml", "docProps/app.xml", "xl/styles.xml",
                                             "xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/workbook.xml",
                                             "xl/theme/theme1.xml", "[Content_Types].xml", "_rels/.rels",
                                             "xl/_rels/workbook.xml.rels"}));

  // Both timestamps come from the fixed clock of Book, which is what lets the part be compared
  // exactly.
  EXPECT_EQ(
      Entry(pkg, "docProps/core.xml"),
      Xml(std::string(kDecl) +
          R"(<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" xmlns:dcmitype="http://purl.org/dc/dcmitype/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" >
<dc:creator/>
<cp:lastModifiedBy/>
<dcterms:created xsi:type="dcterms:W3CDTF" >2024-05-06T07:08:09Z</dcterms:created>
<dcterms:modified xsi:type="dcterms:W3CDTF" >2024-05-06T07:08:09Z</dcterms:modified>
</cp:coreProperties>
)"));

  // HeadingPairs counts 1 worksheet, and TitlesOfParts lists the sheet name from AddSheet, so the
  // two sizes agree with the sheet count.
  EXPECT_EQ(Entry(pkg, "docProps/app.xml"),
            Xml(std::string(kDecl) +
                R"(<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties" 
xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes" 
>
<HeadingPairs>
<vt:vector baseType="variant" size="2" >
<vt:variant>
<vt:lpstr>Worksheets</vt:lpstr>
</vt:variant>
<vt:variant>
<vt:i4>1</vt:i4>
</vt:variant>
</vt:vector>
</HeadingPairs>
<TitlesOfParts>
<vt:vector baseType="lpstr" size="1" >
<vt:lpstr>Sheet1</vt:lpstr>
</vt:vector>
</TitlesOfParts>
<Application>Microsoft Excel</Application>
<AppVersion>12.000</AppVersion>
</Properties>
)"));

  // The default style sheet; border 0 has no outline option, so outline="0".
  EXPECT_EQ(Entry(pkg, "xl/styles.xml"),
            Xml(std::string(kDecl) + R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" 
>
<fonts count="1" >
<font>
<name val="Calibri" />
<family val="2" />
<color theme="1" />
<sz val="11" />
<scheme val="minor" />
</font>
</fonts>
<fills count="2" >
<fill>
<patternFill>
<fgColor auto="1" />
<bgColor auto="1" />
</patternFill>
</fill>
<fill>
<patternFill patternType="gray125" >
<fgColor auto="1" />
<bgColor auto="1" />
</patternFill>
</fill>
</fills>
<borders count="1" >
<border outline="0" >
<left>
<color auto="1" />
</left>
<right>
<color auto="1" />
</right>
<top>
<color auto="1" />
</top>
<bottom>
<color auto="1" />
</bottom>
<diagonal>
<color auto="1" />
</diagonal>
<vertical>
<color auto="1" />
</vertical>
<horizontal>
<color auto="1" />
</horizontal>
</border>
</borders>
<cellStyleXfs count="1" >
<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0" />
</cellStyleXfs>
<cellXfs count="1" >
<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0" />
</cellXfs>
<cellStyles count="1" >
<cellStyle name="Normal" xfId="0" />
</cellStyles>
</styleSheet>
)"));

  // dimension spans the two filled cells. The text cell, t="s", holds index 0 into the shared
  // strings; the number cell holds 1.5 itself.
  EXPECT_EQ(Entry(pkg, "xl/worksheets/sheet1.xml"),
            Xml(std::string(kDecl) + R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" 
xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" 
>
<dimension ref="A1:B1" />
<sheetData>
<row r="1" ht="15" >
<c r="A1" t="s" >
<v>0</v>
</c>
<c r="B1" >
<v>1.5</v>
</c>
</row>
</sheetData>
<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3" />
<pageSetup paperSize="9" />
</worksheet>
)"));

  // One si for the one text, at index 0, the value A1 refers to; count is 1.
  EXPECT_EQ(Entry(pkg, "xl/sharedStrings.xml"),
            Xml(std::string(kDecl) + R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" 
count="1" >
<si>
<t>x</t>
</si>
</sst>
)"));

  // The sheet's r:id, rId2, must match the worksheet relationship in xl/_rels/workbook.xml.rels.
  EXPECT_EQ(Entry(pkg, "xl/workbook.xml"),
            Xml(std::string(kDecl) + R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" 
xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" 
>
<fileVersion appName="xl" lastEdited="4" lowestEdited="4" rupBuild="5246" />
<workbookPr defaultThemeVersion="124226" />
<sheets>
<sheet name="Sheet1" sheetId="1" r:id="rId2" />
</sheets>
<calcPr calcId="125725" iterateDelta="0.001" />
</workbook>
)"));

  EXPECT_EQ(Entry(pkg, "xl/theme/theme1.xml"), TWbFileData::DefaultTheme());

  // Ids run styles, worksheet, sharedStrings, theme, so the worksheet gets rId2 as workbook.xml
  // expects.
  EXPECT_EQ(
      Entry(pkg, "xl/_rels/workbook.xml.rels"),
      Xml(std::string(kDecl) + R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"
>
<Relationship Target="styles.xml" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Id="rId1" />
<Relationship Target="worksheets/sheet1.xml" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Id="rId2" />
<Relationship Target="sharedStrings.xml" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Id="rId3" />
<Relationship Target="theme/theme1.xml" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme" Id="rId4" />
</Relationships>
)"));
  // Package relationships: core properties, then the workbook as the officeDocument, then the app
  // properties.
  EXPECT_EQ(
      Entry(pkg, "_rels/.rels"),
      Xml(std::string(kDecl) + R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"
>
<Relationship Target="docProps/core.xml" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Id="rId1" />
<Relationship Target="xl/workbook.xml" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Id="rId2" />
<Relationship Target="docProps/app.xml" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties" Id="rId3" />
</Relationships>
)"));
  // The content types open as the relationship parts do: the namespace, CR LF, ">".
  EXPECT_EQ(
      Entry(pkg, "[Content_Types].xml")
          .find(Xml(std::string(kDecl) + R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"
>
<Default )")),
      0u);
}

// Letter paper gives no pageSetup; an empty sheet gives dimension A1 and no rows;
// a workbook without text has no shared-strings part nor its relationship.
TEST(XlsxGolden, EmptySheetOnLetterPaper) {
  // Paper code 1 gives no pageSetup element.
  Book b(1);
  b.AddSheet("Empty");
  const std::string pkg = b.Save();
  // Even with no cells the dimension is "A1" and sheetData is present but empty.
  EXPECT_EQ(Entry(pkg, "xl/worksheets/sheet1.xml"),
            Xml(std::string(kDecl) + R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" 
xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" 
>
<dimension ref="A1" />
<sheetData>
</sheetData>
<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3" />
</worksheet>
)"));
  // No cell holds text, so the package has no shared-strings part.
  for (auto& e : Entries(pkg)) EXPECT_NE(e.first, "xl/sharedStrings.xml");
  // Neither the workbook relationships nor the content types may name a part that was not written.
  EXPECT_EQ(Entry(pkg, "xl/_rels/workbook.xml.rels").find("sharedStrings"), std::string::npos);
  EXPECT_EQ(Entry(pkg, "[Content_Types].xml").find("sharedStrings"), std::string::npos);
}

}  // namespace
