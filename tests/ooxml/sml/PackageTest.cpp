// The package container: parts, relationships and content types, written into a zip
// and read back by the container and by Python's zipfile.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ooxml/XLSPackageOPC.h"
#include "ooxml/XLSZip.h"
#include "ooxml/oxParseContentType.h"
#include "ooxml/oxParseOPC.h"
#include "platform/rtl/Classes.h"
#include "tests/ooxml/zip/ZipTestSupport.h"
#include "tests/support/TestEnv.h"

namespace {
using namespace kxtest;

// Writes the text as the item's contents and closes the item, so every part is complete before
// pkg.Close.
void WritePart(TOPC_XLSX& pkg, TOPCItem* item, const std::string& text) {
  TStringStream data(text);
  pkg.WriteItem(item, data);
  pkg.CloseItem(item);
}

// A null stream becomes "<absent>", so a missing part compares as a distinct string instead of
// being dereferenced; otherwise every byte is returned.
std::string ReadAll(std::unique_ptr<TStream> s) {
  if (!s) return "<absent>";
  return s->ReadBytes();
}

// A package with a workbook, one sheet with a drawing, styles and shared strings.
std::string BuildPackage() {
  // The drawing is written before its sheet and the workbook last. The zip entry order checked
  // below follows this write order, not the order in which the parts were added.
  TMemoryStream zip;
  TOPC_XLSX pkg;
  pkg.Clear();
  pkg.OpenWrite(zip);
  TStringStream app("<Properties/>");
  pkg.AddDocPropsApp(app);
  TOPCItem* book = pkg.AddWorkbook();
  TOPCItem* sheet = pkg.AddWorksheet(1);
  // Adding sheet 1 again returns the item already made, so only one sheet1.xml part is written.
  EXPECT_EQ(pkg.AddWorksheet(1), sheet);  // the same target twice is one part
  TOPCItem* drawing = pkg.AddDrawing(sheet, 1);
  WritePart(pkg, drawing, "<drawing/>");
  WritePart(pkg, sheet, "<worksheet/>");
  WritePart(pkg, pkg.AddStyles(), "<styleSheet/>");
  WritePart(pkg, pkg.AddSharedStrings(), "<sst/>");
  WritePart(pkg, book, "<workbook/>");
  pkg.Close();
  return zip.DataString();
}

TEST(Package, PartsRelationshipsAndContentTypes) {
  const std::string bytes = BuildPackage();
  // The zip is also opened by Python's zipfile, a reader independent of the container. A nonzero
  // exit fails the test and prints the output.
  const std::string dir = NewTempDir("pkg");
  WriteFile(dir + "/p.xlsx", bytes);
  std::string out;
  ASSERT_EQ(RunCommand("/usr/bin/python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
                       "print(' '.join(z.namelist())); print(z.read('_rels/.rels').decode()); "
                       "print(z.read('xl/_rels/workbook.xml.rels').decode()); "
                       "print(z.read('xl/worksheets/_rels/sheet1.xml.rels').decode()); "
                       "print(z.read('[Content_Types].xml').decode())\" " +
                           dir + "/p.xlsx",
                       &out),
            0)
      << out;
  // Parts appear in the order they were written, followed by the content types and the three
  // relationship parts that Close adds.
  EXPECT_NE(out.find("docProps/app.xml xl/drawings/drawing1.xml xl/worksheets/sheet1.xml xl/styles.xml "
                     "xl/sharedStrings.xml xl/workbook.xml [Content_Types].xml _rels/.rels "
                     "xl/_rels/workbook.xml.rels xl/worksheets/_rels/sheet1.xml.rels"),
            std::string::npos)
      << out;
  // The package-level relationship to the workbook carries Id rId2, with its attributes written as
  // Target, Type, Id.
  EXPECT_NE(out.find("<Relationship Target=\"xl/workbook.xml\" Type=\"http://schemas.openxmlformats.org/"
                     "officeDocument/2006/relationships/officeDocument\" Id=\"rId2\" />"),
            std::string::npos)
      << out;
  // Worksheet targets are relative to the workbook's folder, so the sheet's target is
  // "worksheets/sheet1.xml" and not "xl/...".
  EXPECT_NE(out.find("Target=\"worksheets/sheet1.xml\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                     "relationships/worksheet\" Id=\"rId1\""),
            std::string::npos);
  // The drawing's target is relative to the worksheets folder, while its content-type PartName is
  // absolute from the package root.
  EXPECT_NE(out.find("Target=\"../drawings/drawing1.xml\""), std::string::npos);
  EXPECT_NE(out.find("PartName=\"/xl/drawings/drawing1.xml\""), std::string::npos);
  // Defaults before overrides, the spreadsheet set first.
  EXPECT_LT(out.find("Extension=\"emf\""), out.find("<Override"));
}

// Reading back: each Open call returns the part's bytes, a part that was never added gives a null
// stream, an unknown relationship id throws, and a second OpenRead on an open package throws.
TEST(Package, ReadsBackEveryPartAndKeepsTheUnread) {
  TStringStream zip(BuildPackage());
  TOPC_XLSX pkg;
  pkg.OpenRead(zip);
  // The workbook is found through the package-level officeDocument relationship.
  ASSERT_NE(pkg.Workbook, nullptr);
  EXPECT_EQ(ReadAll(pkg.OpenWorkbook()), "<workbook/>");
  EXPECT_EQ(ReadAll(pkg.OpenStyles()), "<styleSheet/>");
  EXPECT_EQ(ReadAll(pkg.OpenWorksheet("rId1")), "<worksheet/>");
  EXPECT_EQ(ReadAll(pkg.OpenDocPropsCore()), "<absent>");
  EXPECT_THROW(pkg.OpenWorksheet("rId9"), Exception);
  EXPECT_THROW(pkg.OpenRead(zip), Exception);  // already open
  // LoadUnreadItems lists the parts not opened above (app, drawing, shared strings), each with its
  // content type. Raw holds the stored bytes, so the test inflates them to compare the text.
  TOPCItemList unread;
  pkg.LoadUnreadItems(unread);
  std::vector<std::string> names;
  for (TOPCItem* item : unread)
    names.push_back(item->GetFullPath() + "|" + item->ContentType + "|" +
                    (item->Raw ? kxzip::Inflated(*item->Raw) : ""));
  EXPECT_EQ(
      names,
      (std::vector<std::string>{
          "docProps/app.xml|application/vnd.openxmlformats-officedocument.extended-properties+xml|<Properties/>",
          "xl/drawings/drawing1.xml|application/vnd.openxmlformats-officedocument.drawing+xml|<drawing/>",
          "xl/sharedStrings.xml|application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml|<sst/>"}));
  // The package is closed only after the unread items have been collected from it.
  pkg.Close();
}

// A package written again keeps the Defaults of the one read (a vbaProject
// "bin" among them) and the workbook's own content type; a part whose type the
// Defaults now miss gets an Override, a part they give right gets none.
TEST(Package, KeptDefaultsAndTheTypesTheyGive) {
  // These three content types are the ones the read-back checks compare against.
  const char* const vba = "application/vnd.ms-office.vbaProject";
  const char* const printer = "application/vnd.openxmlformats-officedocument.spreadsheetml.printerSettings";
  const char* const macroBook = "application/vnd.ms-excel.sheet.macroEnabled.main+xml";
  TMemoryStream zip;
  {
    TOPC_XLSX pkg;
    pkg.Clear();
    pkg.WorkbookContentType = macroBook;
    // The "BIN" key is given in upper case and is found later as "bin". The kept "rels" Default is
    // checked to come back as the package's own relationships type, not "text/plain".
    pkg.KeptDefaults = {{"BIN", vba}, {"gif", "image/gif"}, {"rels", "text/plain"}, {"xml", "application/xml"}};
    pkg.OpenWrite(zip);
    TOPCItem* book = pkg.AddWorkbook();
    TOPCItem* sheet = pkg.AddWorksheet(1);
    TStringStream settings("printer");
    // The printer settings part has a .bin name, but the kept bin Default gives the vbaProject
    // type, so this part needs an Override.
    const std::string settingsId = pkg.AddPrinterSettings(sheet, settings);  // by the preset "bin" Default
    WritePart(pkg, sheet, "<worksheet/>");
    // Kept parts whose type came from a Default of the package read.
    const struct {
      const char *Target, *Type;
    } kept[] = {{"vbaProject.bin", vba}, {"media/image1.gif", "image/gif"}, {"custom/item1.xml", "text/x-custom"}};
    for (const auto& k : kept) {
      // Each kept part hangs off the workbook with an empty id and type "urn:kept".
      // ExpectContentType states the type the part must have, and an Override is written only
      // where the Defaults give a different one. Here bin and gif match their Defaults, and
      // custom/item1.xml (xml means application/xml) gets "text/x-custom".
      TOPCItem* item = pkg.AddItemWithId(book, "", "urn:kept", "", k.Target);
      pkg.ExpectContentType(item, k.Type);
      WritePart(pkg, item, k.Target);
    }
    WritePart(pkg, book, "<workbook/>");
    pkg.Close();
    // The id was captured before Close; it is checked here, after the package is done.
    EXPECT_EQ(settingsId, "rId1");
  }
  TOPC_XLSX back;
  back.OpenRead(zip);
  const TOPC_ContentTypes& types = back.ContentTypes;
  // The macro-enabled workbook type set before writing is read back as the workbook part's content
  // type.
  EXPECT_EQ(back.ReadWorkbookContentType(), macroBook);
  EXPECT_EQ(types.FindDefault("bin"), vba);
  EXPECT_EQ(types.FindDefault("gif"), "image/gif");
  EXPECT_EQ(types.FindDefault("rels"), "application/vnd.openxmlformats-package.relationships+xml");
  EXPECT_EQ(types.FindOverride("xl/printerSettings/printerSettings1.bin"), printer);
  // An empty string from FindOverride means no Override was written for that part.
  EXPECT_EQ(types.FindOverride("xl/vbaProject.bin"), "");
  EXPECT_EQ(types.FindOverride("xl/media/image1.gif"), "");
  EXPECT_EQ(types.FindOverride("xl/custom/item1.xml"), "text/x-custom");
  back.Close();
}

// Wraps relationship elements in a Relationships root with the package relationships namespace.
std::string Rels(const std::string& body) {
  return "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
         body + "</Relationships>";
}

// Builds a zip with the bare archive writer, with no relationship or content-type logic, so tests
// can craft packages that TOPC_XLSX would never write itself.
std::string ZipOf(const std::vector<std::pair<std::string, std::string>>& entries) {
  TMemoryStream out;
  TXLSZipArchive zip;
  zip.OpenWrite(out);
  for (const auto& [name, text] : entries) {
    TStringStream data(text);
    zip.AddFile(name, data);
  }
  zip.Close();
  return out.DataString();
}

const char* const kOfficeDoc = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
const char* const kSheet = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";

// Targets that start with "/" are taken from the package root: the worksheet resolves to
// xl/worksheets/sheet1.xml and not under the xl/ folder a second time, and it opens by its own id
// rId7.
TEST(Package, AbsoluteTargetsAndWorkbookCount) {
  TStringStream ok(ZipOf({{"[Content_Types].xml", "<Types/>"},
                          {"_rels/.rels", Rels(std::string("<Relationship Id=\"rId1\" Type=\"") + kOfficeDoc +
                                               "\" Target=\"/xl/workbook.xml\"/>")},
                          {"xl/_rels/workbook.xml.rels", Rels(std::string("<Relationship Id=\"rId7\" Type=\"") +
                                                              kSheet + "\" Target=\"/xl/worksheets/sheet1.xml\"/>")},
                          {"xl/workbook.xml", "<workbook/>"},
                          {"xl/worksheets/sheet1.xml", "<worksheet/>"}}));
  TOPC_XLSX pkg;
  pkg.OpenRead(ok);
  EXPECT_EQ(ReadAll(pkg.OpenWorksheet("rId7")), "<worksheet/>");
  pkg.Close();

  // Two officeDocument relationships at the package level: the test expects the exact count
  // message, even though neither a.xml nor b.xml exists in the zip.
  TStringStream two(ZipOf({{"[Content_Types].xml", "<Types/>"},
                           {"_rels/.rels", Rels(std::string("<Relationship Id=\"rId1\" Type=\"") + kOfficeDoc +
                                                "\" Target=\"a.xml\"/><Relationship Id=\"rId2\" Type=\"" + kOfficeDoc +
                                                "\" Target=\"b.xml\"/>")}}));
  TOPC_XLSX pkg2;
  try {
    pkg2.OpenRead(two);
    // FAIL() is a gtest fatal failure that returns from the test and is not an Exception, so the
    // catch below cannot swallow it.
    FAIL() << "two workbooks accepted";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "More than one workbook in OPC");
  }
}

// A part whose relationships lead back to itself is refused, not followed forever.
TEST(Package, CyclicRelationshipsAreRefused) {
  // xl/_rels/workbook.xml.rels points at "workbook.xml", which resolves against xl/ to the
  // workbook itself. The message is checked only as a prefix, because more text may follow it.
  TStringStream cyc(ZipOf({{"[Content_Types].xml", "<Types/>"},
                           {"_rels/.rels", Rels(std::string("<Relationship Id=\"rId1\" Type=\"") + kOfficeDoc +
                                                "\" Target=\"xl/workbook.xml\"/>")},
                           {"xl/_rels/workbook.xml.rels",
                            Rels(std::string("<Relationship Id=\"rId1\" Type=\"x\" Target=\"workbook.xml\"/>"))}}));
  TOPC_XLSX pkg;
  try {
    pkg.OpenRead(cyc);
    FAIL() << "cycle accepted";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Cyclic relationships in OPC", 0), 0u) << e.what();
  }
}

// Writing puts the attributes in the order TargetMode, Target, Type, Id and escapes & as &amp;.
// Reading maps "internal" to tmInternal, and the unknown "odd" to tmExternal.
TEST(Package, RelationshipAndContentTypeParts) {
  TOXDocOPC rels;
  TCT_Relationship* r = rels.GetRelationships()->Relationship->Add();
  r->Id = "rId1";
  r->Type = "t";
  r->Target = "http://example.com/?a&b";
  r->TargetMode = tmExternal;
  TMemoryStream out;
  rels.SaveToStream(out);
  EXPECT_EQ(out.DataString(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r<Relationships>\r"
            "<Relationship TargetMode=\"External\" Target=\"http://example.com/?a&amp;b\" Type=\"t\" Id=\"rId1\" />\r"
            "</Relationships>\r");
  TOXDocOPC back;
  TStringStream in(
      "<Relationships><Relationship Id=\"a\" TargetMode=\"internal\"/><Relationship Id=\"b\" "
      "TargetMode=\"odd\"/></Relationships>");
  back.LoadFromStream(in);
  ASSERT_EQ(back.GetRelationships()->Relationship->Count(), 2);
  EXPECT_EQ(back.GetRelationships()->Relationship->GetItems(0)->TargetMode, tmInternal);
  EXPECT_EQ(back.GetRelationships()->Relationship->GetItems(1)->TargetMode, tmExternal);

  // The Override is added before the Default, yet the expected text has the Default first, so the
  // element order comes from the writer and not from the order of insertion.
  TOXDocContentType types;
  types.GetTypes()->Override->Add()->PartName = "/a.xml";
  types.GetTypes()->Default->Add()->Extension = "xml";
  TMemoryStream ct;
  types.SaveToStream(ct);
  EXPECT_EQ(ct.DataString(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r<Types>\r"
            "<Default Extension=\"xml\" />\r<Override PartName=\"/a.xml\" />\r</Types>\r");
  // An empty relationships document writes only the declaration.
  TOXDocOPC empty;
  TMemoryStream nothing;
  empty.SaveToStream(nothing);
  EXPECT_EQ(nothing.DataString(), "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r");
}

}  // namespace
