// Reads damaged XLSX packages for the given number of seconds and prints how
// many were read and how many refused. Seeds: the package that sets every copied
// field, a workbook with every secondary part, and any .xlsx files named after
// the seed number.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "XlsxFuzz.h"
#include "XlsxReadSupport.h"
#include "platform/rtl/Classes.h"

namespace {

std::string ReadText(const std::string& APath) {
  TFileStream f(APath, fmOpenRead);
  return f.ReadBytes();
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 60;
  const uint32_t seed = argc > 2 ? uint32_t(std::strtoul(argv[2], nullptr, 10)) : 1;
  std::vector<std::pair<std::string, std::string>> rich;
  for (const char* name : {"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                           "xl/styles.xml", "xl/sharedStrings.xml", "xl/worksheets/sheet1.xml",
                           "xl/worksheets/_rels/sheet1.xml.rels", "xl/worksheets/sheet2.xml"})
    rich.emplace_back(name, ReadText(std::string(KX_XLSX_READ_DIR) + "/rich/" + name));
  std::vector<std::string> seeds = {xlsxread::Package(rich), xlsxread::PartsWorkbook()};
  for (int i = 3; i < argc; ++i) seeds.push_back(ReadText(argv[i]));
  const xlsxfuzz::TFuzzStats s = xlsxfuzz::FuzzReader(seeds, seconds, seed);
  std::printf("runs %ld, read %ld, refused %ld\n", s.Runs, s.Read, s.Refused);
  return 0;
}
