// The package data of a workbook: a new package, and a read package whose unmodelled
// parts are written back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ooxml/XLSZip.h"
#include "platform/rtl/Classes.h"
#include "spreadsheet/WbFileData.h"
#include "tests/support/TestEnv.h"

namespace {
using namespace kxtest;

// Returns the bytes of one named entry of a zip held in memory, or the marker "<absent>" when the
// archive lacks it, so a test can assert that a part was not written.
std::string Entry(const std::string& zipBytes, const std::string& name) {
  TStringStream in(zipBytes);
  TXLSZipArchiveIntfXLS zip;
  zip.OpenRead(in);
  if (zip.IndexOf(name) < 0) return "<absent>";
  return zip.OpenFile(name)->ReadBytes();
}

// Writes a package with a workbook and one sheet (placeholder texts).
std::string WritePackage(TWbFileData& data) {
  // The writer is driven in this order: BeginWrite, the workbook item made first, the kept parts
  // of sheet 0 written under the new sheet item, the sheet's own XML and CloseSheet, then the
  // workbook text and CloseItem, and EndWrite last, after which out holds the finished package.
  TMemoryStream out;
  data.BeginWrite(out);
  TOPC_XLSX* pkg = data.GetOPC();
  TOPCItem* book = pkg->AddWorkbook();
  TOPCItem* sheet = pkg->AddWorksheet(1);
  // The parts kept for the first sheet go under the new sheet item; this is how the comments part
  // of a read package comes back in the second test.
  data.WriteSheetParts(data.GetSheetData(0), sheet);
  TStringStream s("<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>");
  pkg->WriteItem(sheet, s);
  pkg->CloseSheet();
  TStringStream w("<workbook/>");
  pkg->WriteItem(book, w);
  pkg->CloseItem(book);
  data.EndWrite();
  return out.DataString();
}

TEST(FileData, NewPackageHasTheStoredThemeAndCoreProperties) {
  TWbFileData data;
  const std::string bytes = WritePackage(data);
  // A new package carries the theme that TWbFileData stores, byte for byte.
  EXPECT_EQ(Entry(bytes, "xl/theme/theme1.xml"), TWbFileData::DefaultTheme());
  const std::string core = Entry(bytes, "docProps/core.xml");
  // The creation moment in the core properties is a fixed text, so it can be searched for exactly.
  EXPECT_NE(core.find("<dcterms:created xsi:type=\"dcterms:W3CDTF\" >2000-01-01T12:00:00Z</dcterms:created>"),
            std::string::npos)
      << core;
  // Independent readers accept the stored texts.
  const std::string dir = NewTempDir("filedata");
  WriteFile(dir + "/theme1.xml", Entry(bytes, "xl/theme/theme1.xml"));
  WriteFile(dir + "/core.xml", core);
  std::string out;
  // With --noout, xmllint prints nothing for a well-formed file; exit status 0 means both parts
  // parsed.
  EXPECT_EQ(RunCommand("xmllint --noout " + dir + "/theme1.xml " + dir + "/core.xml 2>&1", &out), 0) << out;
  // The stored theme must keep its carriage returns, exactly 279 of them; converting its line ends
  // would change this count.
  EXPECT_EQ(std::count(TWbFileData::DefaultTheme().begin(), TWbFileData::DefaultTheme().end(), '\r'), 279);
}

TEST(FileData, UnreadPartsAreKeptAndWrittenBack) {
  // A package as another program writes it: its own theme, a calculation chain, a
  // custom part under the root and a comments part under the sheet.
  const char* rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  // rels wraps relationship elements in a package relationships root; r builds one relationship
  // from an id, a type URI and a target.
  auto rels = [](const std::string& body) {
    return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + body +
           "</Relationships>";
  };
  auto r = [&](const char* id, const std::string& type, const char* target) {
    return std::string("<Relationship Id=\"") + id + "\" Type=\"" + type + "\" Target=\"" + target + "\"/>";
  };
  // The source package is written by hand, and its content types list nothing but the custom
  // override.
  TMemoryStream src;
  {
    TXLSZipArchive zip;
    zip.OpenWrite(src);
    auto add = [&](const std::string& name, const std::string& text) {
      TStringStream d(text);
      zip.AddFile(name, d);
    };
    add("[Content_Types].xml",
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Override PartName=\"/custom.xml\" ContentType=\"application/x-custom\"/></Types>");
    add("_rels/.rels", rels(r("rId1", std::string(rel) + "officeDocument", "xl/workbook.xml") +
                            r("rId2", "urn:custom", "custom.xml")));
    add("custom.xml", "<custom/>");
    add("xl/workbook.xml", "<workbook/>");
    add("xl/_rels/workbook.xml.rels", rels(r("rId1", std::string(rel) + "worksheet", "worksheets/sheet1.xml") +
                                           r("rId2", std::string(rel) + "theme", "theme/theme1.xml") +
                                           r("rId3", std::string(rel) + "calcChain", "calcChain.xml")));
    add("xl/theme/theme1.xml", "<a:theme xmlns:a=\"x\" name=\"Own\"/>");
    add("xl/calcChain.xml", "<calcChain/>");
    add("xl/worksheets/sheet1.xml", "<worksheet/>");
    add("xl/worksheets/_rels/sheet1.xml.rels", rels(r("rId1", std::string(rel) + "comments", "../comments1.xml")));
    add("xl/comments1.xml", "<comments/>");
    zip.Close();
  }
  // AddSheetId registers the relationship id of the one sheet before the workbook and the sheet
  // are opened; after that, GetSheetData(0) exists and holds the comments part.
  TWbFileData data;
  src.SetPosition(0);
  data.BeginRead(src);
  data.AddSheetId("rId1");
  TOPC_XLSX* pkg = data.GetOPC();
  pkg->OpenWorkbook();
  pkg->OpenWorksheet("rId1");
  pkg->CloseSheet();
  // Runs after the workbook and the sheet are opened and before Close. It keeps what the model did
  // not read: the comments under sheet 0, custom.xml at package level and the theme at workbook
  // level. The calculation chain is not kept.
  data.SaveUnreadParts();
  pkg->Close();
  ASSERT_NE(data.GetSheetData(0), nullptr);
  EXPECT_EQ(data.GetSheetData(0)->Others.Count(), 1);
  EXPECT_EQ(data.PackageParts().Count(), 1);
  EXPECT_EQ(data.WorkbookParts().Count(), 1);  // the theme; the calculation chain is dropped

  // Written back, the kept parts keep their own bytes: the read theme takes the place of the
  // stored default.
  const std::string bytes = WritePackage(data);
  EXPECT_EQ(Entry(bytes, "xl/theme/theme1.xml"), "<a:theme xmlns:a=\"x\" name=\"Own\"/>");
  EXPECT_EQ(Entry(bytes, "custom.xml"), "<custom/>");
  EXPECT_EQ(Entry(bytes, "xl/comments1.xml"), "<comments/>");
  EXPECT_EQ(Entry(bytes, "xl/calcChain.xml"), "<absent>");
  // The kept override is written with its attributes in the other order and a space before the
  // slash, so the search is for that exact text.
  const std::string types = Entry(bytes, "[Content_Types].xml");
  EXPECT_NE(types.find("<Override ContentType=\"application/x-custom\" PartName=\"/custom.xml\" />"), std::string::npos)
      << types;
  // The sheet's relationship to its comments keeps the relative target it was read with.
  EXPECT_NE(Entry(bytes, "xl/worksheets/_rels/sheet1.xml.rels").find("Target=\"../comments1.xml\""), std::string::npos);
}

}  // namespace
