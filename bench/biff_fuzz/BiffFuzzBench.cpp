// Reads damaged workbooks for the given number of seconds and prints how many
// were read and how many refused. Seeds: the generated empty workbook and any
// .xls files named after the seed number.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"
#include "tests/spreadsheet/biff_read/BiffFuzz.h"

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 60;
  uint32_t seed = argc > 2 ? uint32_t(std::strtoul(argv[2], nullptr, 10)) : 1;
  std::vector<std::string> seeds;
  std::vector<std::string> files = {std::string(KX_XLS_TEMPLATE_DIR) + "/Empty.xls"};
  for (int i = 3; i < argc; ++i) files.push_back(argv[i]);
  for (const auto& f : files) {
    TMemoryStream m;
    m.LoadFromFile(f);
    seeds.push_back(m.DataString());
  }
  biffread::TFuzzStats s = biffread::FuzzReaders(seeds, seconds, seed);
  std::printf("runs %ld, read %ld, refused %ld\n", s.Runs, s.Read, s.Refused);
  return 0;
}
