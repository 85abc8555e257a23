// Damaged and hostile packages are read or refused with an exception, never
// crash or hang: a short run of the fuzzer (bench/xlsx_fuzz runs it longer).
#include <gtest/gtest.h>

#include "XlsxFuzz.h"
#include "XlsxReadSupport.h"
#include "platform/rtl/Classes.h"

namespace {

std::string ReadText(const std::string& APath) {
  TFileStream f(APath, fmOpenRead);
  return f.ReadBytes();
}

// The seeds: the package that sets every copied field, and a workbook as the
// writer makes one with comments, a table and a pivot table.
std::vector<std::string> Seeds() {
  std::vector<std::pair<std::string, std::string>> rich;
  for (const char* name : {"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                           "xl/styles.xml", "xl/sharedStrings.xml", "xl/worksheets/sheet1.xml",
                           "xl/worksheets/_rels/sheet1.xml.rels", "xl/worksheets/sheet2.xml"})
    rich.emplace_back(name, ReadText(std::string(KX_XLSX_READ_DIR) + "/rich/" + name));
  return {xlsxread::Package(rich), xlsxread::PartsWorkbook()};
}

TEST(XlsxFuzz, DamagedPackagesAreReadOrRefused) {
  const xlsxfuzz::TFuzzStats stats = xlsxfuzz::FuzzReader(Seeds(), 3.0, 20261214);
  // The budget is time: how many runs fit depends on the machine (a
  // sanitizer build runs a few dozen), so only a real run of damaged
  // packages is asked for.
  EXPECT_GT(stats.Runs, 10);
  EXPECT_GT(stats.Read, 0);
  EXPECT_GT(stats.Refused, 0);
  std::printf("runs %ld, read %ld, refused %ld\n", stats.Runs, stats.Read, stats.Refused);
}

}  // namespace
