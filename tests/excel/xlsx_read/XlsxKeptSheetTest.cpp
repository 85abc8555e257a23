// A worksheet read with the run's sheet filter keeps its part: written back
// byte for byte while its cells stay as read, and, once a cell is set, with
// its sheetData made from the cells and its dimension anew inside the rest of
// the part as read, whatever prefix the part gives the main namespace and
// wherever the sheetData ends in the stream the part is read from.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "XlsxReadSupport.h"
#include "excel/XLSReadXLSX.h"
#include "ooxml/XLSZip.h"
#include "spreadsheet/WbFileData.h"
#include "spreadsheet/WbManager.h"
#include "tests/support/TestEnv.h"

using namespace xlsxread;

namespace {

// The bytes put into a file, read from it by its name.
void LoadFile(TXLSSpreadsheet& AWorkbook, const std::string& APackage, const std::string& APath) {
  kxtest::WriteFile(APath, APackage);
  AWorkbook.SetFilename(APath);
  AWorkbook.Read();
}

const char kMain[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// A worksheet part of n rows (A: the row number; B: a long text, so that
// the end of the sheetData falls anywhere in the stream), its elements in
// the main namespace under the prefix (none when empty).
struct TPart {
  std::string Head, Rows, Tail;
  std::string Xml() const { return Head + Rows + Tail; }
};

TPart MakePart(const std::string& APrefix, int ARows, bool ADimension) {
  const std::string p = APrefix.empty() ? "" : APrefix + ":";
  const std::string ns = APrefix.empty() ? "xmlns" : "xmlns:" + APrefix;
  TPart part;
  part.Head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<" + p + "worksheet " + ns + "=\"" +
              kMain +
              "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
              "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" mc:Ignorable=\"x14ac\" "
              "xmlns:x14ac=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac\"><" +
              p + "sheetPr codeName=\"Kept\"/>" +
              (ADimension ? "<" + p + "dimension ref=\"A1:B" + std::to_string(ARows) + "\"/>" : std::string()) + "<" +
              p + "sheetViews><" + p + "sheetView tabSelected=\"1\" workbookViewId=\"0\"><" + p +
              "pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/></" + p +
              "sheetView></" + p + "sheetViews><" + p +
              "sheetFormatPr defaultRowHeight=\"15\" x14ac:dyDescent=\"0.25\"/>";
  if (ARows == 0) {
    part.Rows = "<" + p + "sheetData/>";
  } else {
    part.Rows = "<" + p + "sheetData>";
    for (int r = 1; r <= ARows; ++r)
      part.Rows += "<" + p + "row r=\"" + std::to_string(r) + "\"><" + p + "c r=\"A" + std::to_string(r) + "\"><" + p +
                   "v>" + std::to_string(r) + "</" + p + "v></" + p + "c><" + p + "c r=\"B" + std::to_string(r) +
                   "\" t=\"inlineStr\"><" + p + "is><" + p + "t>" + std::string(size_t(40 + r % 7), 'x') + "</" + p +
                   "t></" + p + "is></" + p + "c></" + p + "row>";
    part.Rows += "</" + p + "sheetData >";
  }
  part.Tail =
      "<" + p +
      "sheetProtection algorithmName=\"SHA-512\" hashValue=\"h==\" saltValue=\"s==\" spinCount=\"100000\" "
      "sheet=\"1\"/><" +
      p + "pageMargins left=\"1\" right=\"1\" top=\"1\" bottom=\"1\" header=\"0.5\" footer=\"0.5\"/><" + p +
      "extLst><" + p +
      "ext uri=\"{78C0D931-6437-407d-A8EE-F0AAD7539E65}\" "
      "xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\"><x14:conditionalFormattings/>"
      "</" +
      p + "ext></" + p + "extLst></" + p + "worksheet>";
  return part;
}

// A workbook of one sheet, "Data", whose part is the one given.
std::string WorkbookWith(const std::string& APart) {
  TXLSSpreadsheet wb;
  Prepare(wb);
  wb.GetItems(0)->SetName("Data");
  auto entries = Entries(Save(wb));
  for (auto& [name, data] : entries)
    if (name == "xl/worksheets/sheet1.xml") data = APart;
  return Package(entries);
}

// A sheet read with its part kept that takes a row below those it had keeps
// the part as read (the rows too, byte for byte), but for its dimension; one
// whose rows read take a cell has its rows written from the cells.
TEST(XlsxKeptSheet, ThePartAroundTheRowsComesOutAsRead) {
  const struct {
    std::string Prefix;
    int Rows;
    bool Dimension;
  } cases[] = {
      {"", 3, true}, {"x", 3, true}, {"x", 0, true}, {"", 0, false}, {"x", 2500, true}, {"", 4099, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("prefix \"" + c.Prefix + "\", " + std::to_string(c.Rows) + " rows");
    const TPart part = MakePart(c.Prefix, c.Rows, c.Dimension);
    const std::string book = WorkbookWith(part.Xml());
    const std::string dir = kxtest::NewTempDir();

    // Read and written again, cells untouched: the same bytes.
    TXLSSpreadsheet same;
    Prepare(same);
    same.SetSheetFilter([](const std::string& name) { return name == "Data"; });
    Load(same, book);
    EXPECT_EQ(Entry(Save(same), "xl/worksheets/sheet1.xml"), part.Xml());

    // A row more: the new sheetData in the namespace of the old one, the
    // dimension over the new row, everything else as it was.
    TXLSSpreadsheet changed;
    Prepare(changed);
    changed.SetSheetFilter([](const std::string& name) { return name == "Data"; });
    LoadFile(changed, book, dir + "/book.xlsx");
    changed.GetItems(0)->SetAsString(0, c.Rows, "new");
    const std::string written = Save(changed);
    const std::string xml = Entry(written, "xl/worksheets/sheet1.xml");
    // The dimension spans the old rows and the new one (A1:B<n+1>, or A1 for
    // the first row of an empty sheet).
    const std::string dimension = c.Rows == 0 ? "ref=\"A1\"" : "ref=\"A1:B" + std::to_string(c.Rows + 1) + "\"";
    std::string head = part.Head;
    if (c.Dimension) {
      const std::string was = "ref=\"A1:B" + std::to_string(c.Rows) + "\"";
      head.replace(head.find(was), was.size(), dimension);
    }
    ASSERT_EQ(xml.compare(0, head.size(), head), 0) << xml.substr(0, head.size() + 200);
    const std::string open = c.Prefix.empty() ? "<sheetData>" : "<" + c.Prefix + ":sheetData>";
    EXPECT_EQ(xml.compare(head.size(), open.size(), open), 0) << xml.substr(head.size(), 200);
    ASSERT_GE(xml.size(), part.Tail.size());
    EXPECT_EQ(xml.substr(xml.size() - part.Tail.size()), part.Tail);
    const std::string close = "</" + (c.Prefix.empty() ? std::string() : c.Prefix + ":") + "sheetData>\r";
    EXPECT_EQ(xml.substr(xml.size() - part.Tail.size() - close.size(), close.size()), close)
        << xml.substr(xml.size() - 300);
    // The rows as read stand first, byte for byte, the new row after them.
    const std::string p = c.Prefix.empty() ? "" : c.Prefix + ":";
    if (c.Rows > 0) {
      const std::string end = "</" + p + "sheetData >";
      const std::string rows = part.Rows.substr(open.size(), part.Rows.size() - open.size() - end.size());
      const size_t at = head.size() + open.size();
      EXPECT_EQ(xml.compare(at, rows.size(), rows), 0) << xml.substr(at, 300);
      const std::string next = "<" + p + "row r=\"" + std::to_string(c.Rows + 1) + "\"";
      EXPECT_EQ(xml.compare(at + rows.size(), next.size(), next), 0) << xml.substr(at + rows.size(), 100);
    }

    // Read back: the old rows and the new one.
    TXLSSpreadsheet back;
    Prepare(back);
    Load(back, written);
    TXLSWorksheet* sheet = back.GetItems(0);
    EXPECT_EQ(sheet->GetAsString(0, c.Rows), "new");
    if (c.Rows > 0) {
      EXPECT_EQ(sheet->GetAsString(0, c.Rows - 1), std::to_string(c.Rows));
      EXPECT_EQ(sheet->GetAsString(1, 0), std::string(41, 'x'));
    }
    EXPECT_EQ(back.Manager()->Worksheets()->GetItems(0)->SheetPr.CodeName, "Kept");

    // A cell written into a row read: the rows come from the cells, the
    // inline strings read among them as shared ones.
    if (c.Rows == 0) continue;
    TXLSSpreadsheet inside;
    Prepare(inside);
    inside.SetSheetFilter([](const std::string& name) { return name == "Data"; });
    LoadFile(inside, book, dir + "/inside.xlsx");
    inside.GetItems(0)->SetAsString(2, c.Rows - 1, "late");
    inside.GetItems(0)->SetAsString(0, c.Rows, "new");
    const std::string rewritten = Save(inside);
    EXPECT_EQ(Entry(rewritten, "xl/worksheets/sheet1.xml").find("inlineStr"), std::string::npos);
    TXLSSpreadsheet again;
    Prepare(again);
    Load(again, rewritten);
    TXLSWorksheet* read = again.GetItems(0);
    EXPECT_EQ(read->GetAsString(2, c.Rows - 1), "late");
    EXPECT_EQ(read->GetAsString(0, c.Rows - 1), std::to_string(c.Rows));
    EXPECT_EQ(read->GetAsString(1, 0), std::string(41, 'x'));
    EXPECT_EQ(read->GetAsString(0, c.Rows), "new");
  }
}

// The bytes of the package with one byte inside the compressed data of the
// sheet's part changed: a package of the same size whose rows are not those
// read.
std::string WithSheetDataChanged(const std::string& APackage) {
  TStringStream in(APackage);
  TXLSZipArchive zip;
  zip.LoadFromStream(in);
  const auto raw = zip.GetItems(zip.IndexOf("xl/worksheets/sheet1.xml"))->ReadRaw();
  std::string changed = APackage;
  changed[size_t(raw->DataOffset) + raw->Data.size() / 2] ^= 0x20;
  return changed;
}

// The rows read are copied from the file they were read from, held open
// since, while it is as read; rows read from anything but a file, or from a
// file changed in any way since (written, even in place with the same size
// and its modification time put back, or another file put under its name),
// are written from the cells (inline strings become shared ones; the values
// stay).
TEST(XlsxKeptSheet, RowsAreCopiedOnlyFromTheFileAsRead) {
  const TPart part = MakePart("", 3, true);
  const std::string book = WorkbookWith(part.Xml());
  const std::string rows = part.Rows.substr(
      std::strlen("<sheetData>"), part.Rows.size() - std::strlen("<sheetData>") - std::strlen("</sheetData >"));
  const struct {
    std::string How;
    bool AsRead;
  } cases[] = {{"file", true},     {"replaced", false}, {"memory", false},
               {"changed", false}, {"touched", false},  {"rewritten", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.How);
    const std::string dir = kxtest::NewTempDir(), path = dir + "/book.xlsx";
    TXLSSpreadsheet wb;
    Prepare(wb);
    wb.SetSheetFilter([](const std::string& name) { return name == "Data"; });
    if (c.How == "memory")
      Load(wb, book);
    else
      LoadFile(wb, book, path);
    if (c.How == "replaced") {
      kxtest::WriteFile(dir + "/other.xlsx", WorkbookWith(MakePart("", 2, true).Xml()));
      ASSERT_EQ(std::rename((dir + "/other.xlsx").c_str(), path.c_str()), 0);
    } else if (c.How == "changed") {
      std::string other = book;
      other.back() ^= 1;
      other += "!";
      kxtest::WriteFile(path, other);
    } else if (c.How == "touched") {
      // The same bytes, written again in place.
      std::FILE* f = std::fopen(path.c_str(), "r+b");
      ASSERT_NE(f, nullptr);
      std::fwrite(book.data(), 1, book.size(), f);
      std::fclose(f);
      const struct timespec later[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
    } else if (c.How == "rewritten") {
      // Past the clock tick of the file's last change, which its change time has.
      ::usleep(50'000);
      kxtest::RewriteInPlace(path, WithSheetDataChanged(book));
    }
    wb.GetItems(0)->SetAsString(0, 3, "new");
    const std::string written = Save(wb);
    const std::string xml = Entry(written, "xl/worksheets/sheet1.xml");
    EXPECT_EQ(xml.find(rows) != std::string::npos, c.AsRead) << xml;
    EXPECT_EQ(xml.find("inlineStr") != std::string::npos, c.AsRead) << xml;
    TXLSSpreadsheet back;
    Prepare(back);
    Load(back, written);
    for (int r = 0; r < 3; ++r) EXPECT_EQ(back.GetItems(0)->GetAsString(0, r), std::to_string(r + 1));
    EXPECT_EQ(back.GetItems(0)->GetAsString(1, 2), std::string(43, 'x'));
    EXPECT_EQ(back.GetItems(0)->GetAsString(0, 3), "new");
  }
}

// A copy that still finds other bytes than were read, where the look at the
// file found it as read (so changed in the clock tick of its change before
// the read), fails the write with a message that names the workbook, which
// stays as it is, with nothing beside it.
TEST(XlsxKeptSheet, ACopyThatFindsOtherBytesFailsNamingTheWorkbook) {
  const std::string book = WorkbookWith(MakePart("", 3, true).Xml());
  const std::string dir = kxtest::NewTempDir(), path = dir + "/book.xlsx";
  TXLSSpreadsheet wb;
  Prepare(wb);
  wb.SetSheetFilter([](const std::string& name) { return name == "Data"; });
  LoadFile(wb, book, path);
  const std::string rewritten = WithSheetDataChanged(book);
  kxtest::RewriteInPlace(path, rewritten);
  // The look taken at the file as it is now.
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  struct stat now {};
  ASSERT_EQ(::fstat(fd, &now), 0);
  wb.Manager()->FileData()->SetSource(std::make_unique<TWbSourceFile>(fd, now, path));
  ::close(fd);
  wb.GetItems(0)->SetAsString(0, 3, "new");
  std::string message;
  try {
    wb.Write();
  } catch (const std::exception& e) {
    message = e.what();
  }
  EXPECT_EQ(message, "The workbook \"" + path +
                         "\" changed while the run went on: its rows are no longer as they were read, so nothing was "
                         "written and it is left as it is.");
  EXPECT_TRUE(kxtest::ReadFile(path) == rewritten);
  EXPECT_EQ(kxtest::FolderEntries(dir), std::vector<std::string>{"book.xlsx"});
}

// A worksheet part with a setting in each element the views set, each
// holding what the model does not (an attribute of another namespace, a
// spelling of its own, a hash of the newer scheme, extensions), its elements
// in the main namespace under the prefix (none when empty).
std::string SettingsPart(const std::string& APrefix) {
  const std::string p = APrefix.empty() ? "" : APrefix + ":";
  const std::string ns = APrefix.empty() ? "xmlns" : "xmlns:" + APrefix;
  auto el = [&](const std::string& AName, const std::string& AAttributes, const std::string& AContent) {
    return "<" + p + AName + AAttributes + (AContent.empty() ? "/>" : ">" + AContent + "</" + p + AName + ">");
  };
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<" + p + "worksheet " + ns + "=\"" + kMain +
         "\" xmlns:kx=\"urn:kx\">" + el("sheetPr", " codeName=\"Kept\"", "") + el("dimension", " ref=\"A1:B2\"", "") +
         el("sheetViews", "",
            el("sheetView", " tabSelected=\"true\" zoomScale=\"085\" workbookViewId=\"0\" kx:keep=\"1\"",
               el("pane", " ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"", "") +
                   el("selection", " pane=\"bottomLeft\" activeCell=\"B3\" sqref=\"B3\"", "") +
                   el("extLst", "", el("ext", " uri=\"{kx-view}\"", "<kx:view/>")))) +
         el("sheetFormatPr", " defaultRowHeight=\"15\"", "") +
         el("sheetData", "",
            el("row", " r=\"1\"", el("c", " r=\"A1\"", el("v", "", "1"))) +
                el("row", " r=\"2\"", el("c", " r=\"B2\"", el("v", "", "2")))) +
         el("sheetProtection",
            " algorithmName=\"SHA-512\" hashValue=\"h==\" saltValue=\"s==\" spinCount=\"100000\" sheet=\"1\" "
            "kx:keep=\"1\"",
            "") +
         el("pageMargins", " left=\"1\" right=\"1\" top=\"1\" bottom=\"1\" header=\"0.5\" footer=\"0.5\"", "") +
         el("pageSetup", " paperSize=\"9\" orientation=\"landscape\" kx:keep=\"1\"", "") +
         el("headerFooter", " differentFirst=\"1\" kx:keep=\"1\"",
            el("oddHeader", "", "&amp;CHead") + el("firstHeader", "", "&amp;CFirst")) +
         el("rowBreaks", " count=\"1\" manualBreakCount=\"1\"", el("brk", " id=\"5\" max=\"16383\" man=\"1\"", "")) +
         el("extLst", "", el("ext", " uri=\"{kx-sheet}\"", "<kx:sheet/>")) + "</" + p + "worksheet>";
}

// The part without its first element of that name (as it is when it has none).
std::string Without(const std::string& AXml, const std::string& AQName) {
  size_t at = AXml.find("<" + AQName + ">");
  if (at == std::string::npos) at = AXml.find("<" + AQName + " ");
  if (at == std::string::npos) at = AXml.find("<" + AQName + "/");
  if (at == std::string::npos) return AXml;
  const size_t tagEnd = AXml.find('>', at);
  size_t end = tagEnd + 1;
  if (AXml[tagEnd - 1] != '/') end = AXml.find("</" + AQName + ">", at) + AQName.size() + 3;
  return AXml.substr(0, at) + AXml.substr(end);
}

std::string Breaks(const auto& AList) {
  std::string out;
  for (int i = 0; i < AList.Count(); ++i) out += (i ? " " : "") + std::to_string(AList.GetItems(i).GetPosition());
  return out;
}

// A setting set through a view of a sheet read with its part kept goes into
// the part: its element is written from the model, with the attributes that
// the model does not hold and what else the element holds (a window's
// extensions) as read, or put in its place by the schema when the part had
// none; everything else of the part, the rows too, stays byte for byte. A
// value set again as it was changes nothing of the part.
TEST(XlsxKeptSheet, ASettingSetThroughAViewGoesIntoThePartAsRead) {
  const struct {
    const char* Name;
    std::function<void(TXLSWorksheet&)> Set;
    const char* Element;                             // what changes
    std::vector<std::string> Kept;                   // and what of it stays as read
    std::function<std::string(TXLSWorksheet&)> Get;  // what a read of the part written finds
    std::string Found;
  } cases[] = {
      {"pane",
       [](TXLSWorksheet& ws) {
         ws.Pane()->SetYSplit(2);
         ws.Pane()->SetTopLeft(0, 2);
       },
       "sheetViews",
       {"zoomScale=\"085\"", "kx:keep=\"1\"", "tabSelected=\"true\"", "<kx:view/>"},
       [](TXLSWorksheet& ws) {
         return std::to_string(int(ws.Pane()->GetYSplit())) + " " + std::to_string(ws.Pane()->GetTopRow());
       },
       "2 2"},
      {"selection",
       [](TXLSWorksheet& ws) { ws.SelectedAreas()->Add(3, 3, 3, 3); },
       "sheetViews",
       {"kx:keep=\"1\"", "<kx:view/>"},
       [](TXLSWorksheet& ws) {
         const TCellArea& a = ws.SelectedAreas()->Area(1);
         return std::to_string(ws.SelectedAreas()->Count()) + " " + std::to_string(a.GetCol1()) +
                std::to_string(a.GetRow1());
       },
       "2 33"},
      {"protection",
       [](TXLSWorksheet& ws) { ws.Protection()->SetSort(false); },
       "sheetProtection",
       {"hashValue=\"h==\"", "spinCount=\"100000\"", "kx:keep=\"1\""},
       [](TXLSWorksheet& ws) {
         return std::string(ws.Protection()->GetProtected() ? "1" : "0") + (ws.Protection()->GetSort() ? "1" : "0");
       },
       "10"},
      {"paper",
       [](TXLSWorksheet& ws) { ws.PrintSettings()->SetPaperSize(1); },
       "pageSetup",
       {"orientation=\"landscape\"", "kx:keep=\"1\""},
       [](TXLSWorksheet& ws) { return std::to_string(ws.PrintSettings()->GetPaperSize()); },
       "1"},
      {"header",
       [](TXLSWorksheet& ws) { ws.PrintSettings()->HeaderFooter()->SetOddHeader("&LNew"); },
       "headerFooter",
       {"differentFirst=\"1\"", "kx:keep=\"1\""},
       [](TXLSWorksheet& ws) {
         return ws.PrintSettings()->HeaderFooter()->GetOddHeader() + "|" +
                ws.PrintSettings()->HeaderFooter()->GetFirstHeader();
       },
       "&LNew|&CFirst"},
      {"row breaks",
       [](TXLSWorksheet& ws) { ws.PrintSettings()->HorizPagebreaks()->Add(9); },
       "rowBreaks",
       {},
       [](TXLSWorksheet& ws) { return Breaks(*ws.PrintSettings()->HorizPagebreaks()); },
       "5 9"},
      {"column breaks",
       [](TXLSWorksheet& ws) { ws.PrintSettings()->VertPagebreaks()->Add(2); },
       "colBreaks",
       {},
       [](TXLSWorksheet& ws) { return Breaks(*ws.PrintSettings()->VertPagebreaks()); },
       "2"},
      {"the paper as it was",
       [](TXLSWorksheet& ws) { ws.PrintSettings()->SetPaperSize(9); },
       nullptr,
       {},
       [](TXLSWorksheet& ws) { return std::to_string(ws.PrintSettings()->GetPaperSize()); },
       "9"},
  };
  for (const std::string prefix : {"", "x"}) {
    const std::string p = prefix.empty() ? "" : prefix + ":";
    const std::string part = SettingsPart(prefix);
    const std::string book = WorkbookWith(part);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.Name) + ", prefix \"" + prefix + "\"");
      const std::string dir = kxtest::NewTempDir();
      TXLSSpreadsheet wb;
      Prepare(wb);
      wb.SetSheetFilter([](const std::string& name) { return name == "Data"; });
      LoadFile(wb, book, dir + "/book.xlsx");
      c.Set(*wb.GetItems(0));
      const std::string written = Save(wb);
      // The rows as read, in a sheetData whose end tag the writer makes.
      std::string xml = Entry(written, "xl/worksheets/sheet1.xml");
      if (const size_t end = xml.find("sheetData>\r"); end != std::string::npos) xml.erase(end + 10, 1);
      if (c.Element == nullptr) {
        EXPECT_EQ(xml, part);
        continue;
      }
      const std::string element = p + c.Element;
      const std::string rest = Without(xml, element);
      EXPECT_EQ(rest, Without(part, element)) << xml;
      const size_t at = xml.find("<" + element);
      ASSERT_NE(at, std::string::npos) << xml;
      const std::string changed = xml.substr(at, xml.size() - rest.size());
      for (const std::string& kept : c.Kept) EXPECT_NE(changed.find(kept), std::string::npos) << changed;
      // In the schema's order: column breaks the part lacked come after the
      // row breaks, before the extensions.
      if (const size_t cols = xml.find("<" + p + "colBreaks"); cols != std::string::npos) {
        EXPECT_LT(xml.find("<" + p + "rowBreaks"), cols);
        EXPECT_LT(cols, xml.rfind("<" + p + "extLst"));
      }
      TXLSSpreadsheet back;
      Prepare(back);
      Load(back, written);
      EXPECT_EQ(c.Get(*back.GetItems(0)), c.Found);
      EXPECT_EQ(back.GetItems(0)->GetAsString(1, 1), "2");
    }
  }
}

// The frame is found however the part's bytes are cut: before the sheetData
// start tag (with any prefix) and after its end tag, not at an element or an
// attribute value that only begins like it; a part without a sheetData, or
// whose prefix is declared nowhere before it, has none. The start tag and the
// place of the rows between the tags in the part are told as they stand.
TEST(XlsxKeptSheet, TheFrameIsFoundHoweverThePartIsCut) {
  const struct {
    std::string Xml;
    bool Found;
    std::string Head, Tail, Prefix, Namespace, Open, Rows;
  } cases[] = {
      {"<worksheet xmlns=\"m\"><sheetData><row r=\"1\"/></sheetData><pageMargins/></worksheet>", true,
       "<worksheet xmlns=\"m\">", "<pageMargins/></worksheet>", "", "", "<sheetData>", "<row r=\"1\"/>"},
      {"<x:worksheet xmlns:x=\"m\"><x:sheetPr codeName=\"sheetData\"/><x:sheetDataEx/>"
       "<x:sheetData ><x:row/></x:sheetData\r\n><x:extLst/></x:worksheet>",
       true, "<x:worksheet xmlns:x=\"m\"><x:sheetPr codeName=\"sheetData\"/><x:sheetDataEx/>",
       "<x:extLst/></x:worksheet>", "x", "", "<x:sheetData >", "<x:row/>"},
      {"<worksheet xmlns=\"m\"><dimension ref=\"A1\"/><sheetData/><pageMargins/></worksheet>", true,
       "<worksheet xmlns=\"m\"><dimension ref=\"A1\"/>", "<pageMargins/></worksheet>", "", "", "", ""},
      {"<a:worksheet xmlns:a=\"m\"><sheetData xmlns='m'><row/>\n<row r='2'><c r='A2'/></row></sheetData>"
       "</a:worksheet>",
       true, "<a:worksheet xmlns:a=\"m\">", "</a:worksheet>", "", "m", "<sheetData xmlns='m'>",
       "<row/>\n<row r='2'><c r='A2'/></row>"},
      {"<worksheet xmlns=\"m\"><sheetData></sheetData></worksheet>", true, "<worksheet xmlns=\"m\">", "</worksheet>",
       "", "", "<sheetData>", ""},
      {"<y:worksheet xmlns:x=\"m\"><y:sheetData></y:sheetData></y:worksheet>", false, "", "", "", "", "", ""},
      {"<worksheet xmlns=\"m\"><pageMargins/></worksheet>", false, "", "", "", "", "", ""},
  };
  for (const auto& c : cases) {
    for (std::int64_t chunk : {1, 2, 3, 5, 8, 13, 4096}) {
      SCOPED_TRACE(c.Xml + " in pieces of " + std::to_string(chunk));
      TChunkedStream source(c.Xml, chunk);
      TSheetFrameCapture capture(source);
      std::string read;
      char buffer[64];
      for (std::int64_t n; (n = capture.Read(buffer, sizeof buffer)) > 0;) read.append(buffer, size_t(n));
      EXPECT_EQ(read, c.Xml);
      TWbKeptSheetFrame frame;
      ASSERT_EQ(capture.Frame(frame), c.Found);
      if (!c.Found) continue;
      EXPECT_EQ(frame.Head, c.Head);
      EXPECT_EQ(frame.Tail, c.Tail);
      EXPECT_EQ(frame.Prefix, c.Prefix);
      EXPECT_EQ(frame.Namespace, c.Namespace);
      EXPECT_EQ(frame.Open, c.Open);
      if (c.Open.empty()) continue;
      ASSERT_GE(frame.RowsFrom, 0);
      ASSERT_GE(frame.RowsTo, frame.RowsFrom);
      EXPECT_EQ(c.Xml.substr(size_t(frame.RowsFrom), size_t(frame.RowsTo - frame.RowsFrom)), c.Rows);
    }
  }
}

}  // namespace
