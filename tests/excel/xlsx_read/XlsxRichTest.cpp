// A package that sets every attribute and element the model copies to something
// other than its default: what is written after reading it is fixed byte for byte
// (golden/), and reading that again writes the same bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "XlsxReadSupport.h"
#include "platform/rtl/Classes.h"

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

TEST(XlsxRich, EveryCopiedFieldIsWrittenAsFixed) {
  TXLSSpreadsheet wb;
  Prepare(wb);
  Load(wb, RichPackage());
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
  const std::string rewritten = Save(again);
  for (const char* name : kGolden) EXPECT_EQ(Entry(rewritten, name), Entry(written, name)) << name;
}

}  // namespace
