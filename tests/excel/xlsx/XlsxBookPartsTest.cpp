// The styles part and the workbook part of a workbook that was read, put
// together with the parts the writer made from the model: the part read
// keeps its text, the run's formatting objects follow those read in its own
// namespace prefix, the elements the run writes anew replace the ones read,
// and a part that can not be kept gives way to the written one.
#include <gtest/gtest.h>

#include <string>

#include "excel/XLSWriteXLSXInternal.h"

namespace {

// Default declaration of the main namespace; Styles and Book put it on their root unless a case
// passes another.
const std::string kMain = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
// The r prefix that r:id attributes on sheet and pivotCache elements need; Book declares it by
// default.
const std::string kRel = "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

// Wraps the lists in a styleSheet root after an XML declaration; ARoot carries the namespace
// declarations, so a case can test a prefixed, doubled or foreign namespace.
std::string Styles(const std::string& AInner, const std::string& ARoot = kMain) {
  return "<?xml version=\"1.0\"?>\n<styleSheet " + ARoot + ">" + AInner + "</styleSheet>";
}

// In each case the text that StylesAsRead returns must match Want exactly, so the whitespace,
// comments and attributes of the part read are checked as well as its items.
TEST(XlsxBookParts, TheStylesPartReadGetsTheObjectsPastThoseRead) {
  // font matches the one item the read list has; bold exists only in the written part, so it is
  // the item that must be appended.
  const std::string font = "<font><sz val=\"11\"/></font>", bold = "<font><b/><sz val=\"11\"/></font>";
  // Name labels the failing case. In the first case the read fonts count 1 and the written ones 2,
  // so bold is appended after the read CR LF, count becomes 2 and x14ac:knownFonts stays. In the
  // second case the counts are equal, so the written type="" is ignored and the read comment
  // survives. In the third, numFmt items are matched by numFmtId and cellStyle items by name: 165
  // and "Mine" follow the read items, and Normal keeps hidden="0".
  const struct {
    const char* Name;
    std::string Read, Written, Want;
  } cases[] = {
      {"items past those read follow them, the count tells all",
       Styles("<fonts count=\"1\" x14ac:knownFonts=\"1\">\r\n" + font +
              "\r\n</fonts><extLst><ext uri=\"u\"/></extLst>"),
       Styles("<fonts count=\"2\">" + font + bold + "</fonts>"),
       Styles("<fonts count=\"2\" x14ac:knownFonts=\"1\">\r\n" + font + "\r\n" + bold +
              "</fonts><extLst><ext uri=\"u\"/></extLst>")},
      {"nothing new: the part as read, byte for byte",
       Styles("<fills count=\"1\"><fill><gradientFill degree=\"90\"/></fill></fills><!-- a > b -->"),
       Styles("<fills count=\"1\"><fill><gradientFill type=\"\" degree=\"90\"/></fill></fills>"),
       Styles("<fills count=\"1\"><fill><gradientFill degree=\"90\"/></fill></fills><!-- a > b -->")},
      {"number formats and cell styles are new by their key",
       Styles("<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"0.0\"/></numFmts>"
              "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" hidden=\"0\"/></cellStyles>"),
       Styles("<numFmts count=\"2\"><numFmt numFmtId=\"165\" formatCode=\"0.00\"/><numFmt numFmtId=\"164\" "
              "formatCode=\"0.0\"/></numFmts><cellStyles count=\"2\"><cellStyle name=\"Mine\" xfId=\"0\"/>"
              "<cellStyle name=\"Normal\" xfId=\"0\"/></cellStyles>"),
       Styles("<numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"0.0\"/><numFmt numFmtId=\"165\" "
              "formatCode=\"0.00\"/></numFmts><cellStyles count=\"2\"><cellStyle name=\"Normal\" xfId=\"0\" "
              "hidden=\"0\"/><cellStyle name=\"Mine\" xfId=\"0\"/></cellStyles>")},
      {"an empty list opens; a list without a count gets none",
       Styles("<numFmts count=\"0\" /><cellXfs><xf fontId=\"0\"/></cellXfs>"),
       Styles("<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"0\"/></numFmts><cellXfs count=\"2\">"
              "<xf fontId=\"0\"/><xf fontId=\"1\"/></cellXfs>"),
       Styles("<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"0\"/></numFmts><cellXfs><xf "
              "fontId=\"0\"/><xf fontId=\"1\"/></cellXfs>")},
      {"a list the part lacks comes where the schema puts it",
       Styles("<fonts count=\"1\">" + font + "</fonts><cellXfs count=\"1\"><xf/></cellXfs><extLst/>"),
       Styles("<fonts count=\"1\">" + font +
              "</fonts><borders count=\"1\"><border/></borders><cellXfs count=\"1\">"
              "<xf/></cellXfs><dxfs count=\"1\"><dxf/></dxfs><tableStyles count=\"0\"/>"),
       Styles("<fonts count=\"1\">" + font +
              "</fonts><borders count=\"1\"><border/></borders><cellXfs count=\"1\">"
              "<xf/></cellXfs><dxfs count=\"1\"><dxf/></dxfs><extLst/>")},
      {"the main namespace under a prefix: what is added takes it",
       "<x:styleSheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><x:fonts count=\"1\">"
       "<x:font/></x:fonts></x:styleSheet>",
       Styles("<fonts count=\"2\"><font/>" + bold + "</fonts>"),
       "<x:styleSheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><x:fonts count=\"2\">"
       "<x:font/><x:font><x:b/><x:sz val=\"11\"/></x:font></x:fonts></x:styleSheet>"},
      {"the main namespace declared twice, the root in the default one",
       Styles("<fonts count=\"1\"><font/></fonts>",
              "xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" " + kMain),
       Styles("<fonts count=\"2\"><font/><font/></fonts>"),
       Styles("<fonts count=\"2\"><font/><font/></fonts>",
              "xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" " + kMain)},
      {"a part in another namespace is not kept",
       Styles("<fonts count=\"1\"><font/></fonts>", "xmlns=\"http://purl.oclc.org/ooxml/spreadsheetml/main\""),
       Styles("<fonts count=\"1\"><font/></fonts>"), Styles("<fonts count=\"1\"><font/></fonts>")},
      {"a part that does not close is not kept", Styles("<fonts count=\"1\"><font>"),
       Styles("<fonts count=\"1\"><font/></fonts>"), Styles("<fonts count=\"1\"><font/></fonts>")},
  };
  // The other cases: a self-closing numFmts is opened to take its item, while cellXfs without a
  // count gets none. borders go before cellXfs and dxfs after it, ahead of extLst, and an empty
  // tableStyles is not added. Under a prefix, added elements take it, down to x:b and x:sz. A
  // foreign namespace or an unclosed element yields the written part.
  for (const auto& c : cases) EXPECT_EQ(xlsxwrite::StylesAsRead(c.Read, c.Written), c.Want) << c.Name;
}

// Like Styles for the workbook root, with CR LF after the declaration; the default root declares
// both the main and the relationships namespaces.
std::string Book(const std::string& AInner, const std::string& ARoot = kMain + " " + kRel) {
  return "<?xml version=\"1.0\"?>\r\n<workbook " + ARoot + ">" + AInner + "</workbook>";
}

// In the first case the read sheets become the written ones, and the read definedNames is dropped
// because the written part has none, while AlternateContent, the view's xr2:uid and extLst stay as
// read.
TEST(XlsxBookParts, TheWorkbookPartReadGetsWhatTheRunChanges) {
  // The one sheet of the part read.
  const std::string sheets = "<sheets><sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/></sheets>";
  // The sheets the run writes: the read one plus B with rId2.
  const std::string newSheets =
      "<sheets><sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"B\" sheetId=\"2\" r:id=\"rId2\"/></sheets>";
  // An element only the part read has, so each case that reads it must keep it at the end.
  const std::string ext = "<extLst><ext uri=\"{140A7094}\" xmlns:x15=\"urn:x15\"><x15:workbookPr/></ext></extLst>";
  // Name labels the failing case. In the second case the first view takes the written firstSheet
  // and loses its read activeTab while keeping xr2:uid, and the second view keeps
  // firstSheet="true". calcPr keeps calcId 1 but takes fullCalcOnLoad="1", and activeSheetId
  // becomes the written 1.
  const struct {
    const char* Name;
    std::string Read, Written, Want;
  } cases[] = {
      {"the sheets and names anew, the rest as read",
       Book("<workbookPr/><mc:AlternateContent xmlns:mc=\"urn:mc\"><mc:Choice Requires=\"x15\"/></mc:AlternateContent>"
            "<bookViews><workbookView xWindow=\"0\" xr2:uid=\"{1}\"/></bookViews>" +
            sheets + "<definedNames><definedName name=\"N\">A!$A$1</definedName></definedNames><calcPr calcId=\"1\"/>" +
            ext),
       Book("<workbookPr/><bookViews><workbookView/></bookViews>" + newSheets + "<calcPr calcId=\"1\"/>"),
       Book("<workbookPr/><mc:AlternateContent xmlns:mc=\"urn:mc\"><mc:Choice Requires=\"x15\"/></mc:AlternateContent>"
            "<bookViews><workbookView xWindow=\"0\" xr2:uid=\"{1}\"/></bookViews>" +
            newSheets + "<calcPr calcId=\"1\"/>" + ext)},
      {"the positions of the views and the full calculation are the run's",
       Book(
           "<bookViews><workbookView activeTab=\"1\" xr2:uid=\"{1}\"/><workbookView firstSheet=\"true\"/></bookViews>" +
           sheets +
           "<calcPr calcId=\"1\" fullCalcOnLoad=\"false\"/><customWorkbookViews><customWorkbookView "
           "name=\"v\" activeSheetId=\"5\"/></customWorkbookViews>"),
       Book("<bookViews><workbookView firstSheet=\"2\"/><workbookView firstSheet=\"1\"/></bookViews>" + sheets +
            "<calcPr calcId=\"2\" fullCalcOnLoad=\"1\"/><customWorkbookViews><customWorkbookView name=\"v\" "
            "activeSheetId=\"1\"/></customWorkbookViews>"),
       Book(
           "<bookViews><workbookView xr2:uid=\"{1}\" firstSheet=\"2\"/><workbookView firstSheet=\"true\"/></bookViews>" +
           sheets +
           "<calcPr calcId=\"1\" fullCalcOnLoad=\"1\"/><customWorkbookViews><customWorkbookView "
           "name=\"v\" activeSheetId=\"1\"/></customWorkbookViews>")},
      {"elements the part lacks come where the schema puts them; an empty list of names stays",
       Book("<workbookPr/>" + sheets + "<definedNames/>" + ext),
       Book("<workbookPr/>" + sheets +
            "<calcPr fullCalcOnLoad=\"1\"/><pivotCaches><pivotCache cacheId=\"1\" "
            "r:id=\"rId3\"/></pivotCaches>"),
       Book("<workbookPr/>" + sheets +
            "<definedNames/><calcPr fullCalcOnLoad=\"1\"/><pivotCaches><pivotCache "
            "cacheId=\"1\" r:id=\"rId3\"/></pivotCaches>" +
            ext)},
      {"relationships declared on the sheets only: the root declares them",
       Book("<sheets><sheet " + kRel + " name=\"A\" sheetId=\"1\" r:id=\"rId1\"/></sheets>", kMain), Book(newSheets),
       Book(newSheets, kMain + " " + kRel)},
      {"relationships under another prefix",
       Book("<sheets><sheet name=\"A\" sheetId=\"1\" rel:id=\"rId1\"/></sheets>",
            kMain + " xmlns:rel=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""),
       Book(newSheets),
       Book("<sheets><sheet name=\"A\" sheetId=\"1\" rel:id=\"rId1\"/><sheet name=\"B\" sheetId=\"2\" "
            "rel:id=\"rId2\"/></sheets>",
            kMain + " xmlns:rel=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"")},
  };
  // The last cases: the written calcPr and pivotCaches go after the empty definedNames, which
  // stays, and before extLst. When r is declared only on a sheet, the root gains that declaration.
  // When the relationships namespace uses the prefix rel, the written r:id attributes become
  // rel:id.
  for (const auto& c : cases) EXPECT_EQ(xlsxwrite::WorkbookAsRead(c.Read, c.Written), c.Want) << c.Name;
}

}  // namespace
