// A package that sets every attribute and element the model copies to something
// other than its default: what is written after reading it is fixed byte for byte
// (golden/), and reading that again writes the same bytes. The styles and
// workbook parts are written from the model here, as for a new workbook; as
// read, they come out as they went in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "XlsxReadSupport.h"
#include "platform/rtl/Classes.h"
#include "spreadsheet/WbFileData.h"
#include "spreadsheet/WbManager.h"

using namespace xlsxread;

namespace {

const std::string kDir = KX_XLSX_READ_DIR;

std::string ReadText(const std::string& APath) {
  TFileStream f(APath, fmOpenRead);
  return f.ReadBytes();
}

std::string RichPackage() {
  std::vector<std::pair<std::string, std::string>> entries;
  for (const char* name : {"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                           "xl/styles.xml", "xl/sharedStrings.xml", "xl/worksheets/sheet1.xml",
                           "xl/worksheets/_rels/sheet1.xml.rels", "xl/worksheets/sheet2.xml"})
    entries.emplace_back(name, ReadText(kDir + "/rich/" + name));
  return Package(entries);
}

const char* const kGolden[] = {
    "xl/styles.xml",        "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml",
    "xl/sharedStrings.xml", "xl/workbook.xml",          "xl/worksheets/_rels/sheet1.xml.rels"};

// The model's copy of the styles and workbook parts, not the parts as read.
void DropKeptParts(TXLSSpreadsheet& AWorkbook) {
  AWorkbook.Manager()->FileData()->KeptStyles().clear();
  AWorkbook.Manager()->FileData()->KeptWorkbook().clear();
}

// The text without the element of that name ("<sheets>...</sheets>").
std::string Without(std::string AText, const std::string& AName) {
  const auto from = AText.find("<" + AName + ">");
  const auto to = AText.find("</" + AName + ">");
  if (from != std::string::npos && to != std::string::npos) AText.erase(from, to + AName.size() + 3 - from);
  return AText;
}

TEST(XlsxRich, EveryCopiedFieldIsWrittenAsFixed) {
  TXLSSpreadsheet wb;
  Prepare(wb);
  Load(wb, RichPackage());
  DropKeptParts(wb);
  const std::string written = Save(wb);
  const bool update = std::getenv("KX_UPDATE_GOLDEN") != nullptr;
  for (const char* name : kGolden) {
    const std::string file = kDir + "/golden/" + std::filesystem::path(name).filename().string();
    if (update) {
      std::filesystem::create_directories(kDir + "/golden");
      const std::string text = Entry(written, name);
      TFileStream out(file, fmCreate);
      out.WriteBuffer(text.data(), int64_t(text.size()));
      continue;
    }
    EXPECT_EQ(Entry(written, name), ReadText(file)) << name;
  }
  TXLSSpreadsheet again;
  Prepare(again);
  Load(again, written);
  DropKeptParts(again);
  const std::string rewritten = Save(again);
  for (const char* name : kGolden) EXPECT_EQ(Entry(rewritten, name), Entry(written, name)) << name;
}

TEST(XlsxRich, TheStylesAndWorkbookPartsComeOutAsRead) {
  TXLSSpreadsheet wb;
  Prepare(wb);
  Load(wb, RichPackage());
  const std::string written = Save(wb);
  // The font of a rich text run that no cell format uses joins the fonts read.
  const std::string styles = Entry(written, "xl/styles.xml"), read = ReadText(kDir + "/rich/xl/styles.xml");
  std::string head = read.substr(0, read.find("</fonts>"));
  head.replace(head.find("<fonts count=\"3\">"), 17, "<fonts count=\"4\">");
  EXPECT_EQ(styles.substr(0, head.size()), head);
  EXPECT_EQ(styles.substr(styles.find("</fonts>")), read.substr(read.find("</fonts>")));
  // The sheets and names are written anew, in the writer's spelling.
  EXPECT_EQ(Without(Without(Entry(written, "xl/workbook.xml"), "sheets"), "definedNames"),
            Without(Without(ReadText(kDir + "/rich/xl/workbook.xml"), "sheets"), "definedNames"));
}

}  // namespace
