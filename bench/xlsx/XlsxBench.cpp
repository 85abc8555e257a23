// Writes rows x 10 columns (five number and five text columns) into a new
// workbook model and saves it as XLSX; reports the time of filling the model, of
// writing the package, and the peak memory of the process.
//   kx_bench_xlsx [rows] [file]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "excel/XLSWriteXLSX.h"
#include "platform/rtl/Classes.h"
#include "rows.h"
#include "spreadsheet/WbManager.h"

namespace {
long PeakKiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}
double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}
}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : 1048576;
  const std::string file = argc > 2 ? argv[2] : "/tmp/kx_bench.xlsx";
  TXLSErrorManager errors;
  TWbManager m(nullptr, &errors);
  m.CreateData();
  m.SetVersion(xvExcel2007);
  TWbDataWorksheet* ws = m.Worksheets()->Add(-1);
  ws->Name = "Sheet1";
  TXLSCellMMU& cells = ws->Cells();
  auto t0 = std::chrono::steady_clock::now();
  std::string text;
  char buf[64];
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < 10; ++c) {
      if (c % 2 == 0) {
        cells.SetFloat(c, r, 0, bench_number(r, c));
      } else {
        text.assign(buf, size_t(bench_text(r, c, buf, sizeof buf)));
        cells.SetString(c, r, 0, text);
      }
    }
  }
  auto t1 = std::chrono::steady_clock::now();
  const long afterFill = PeakKiB();
  cells.CalcDimension();
  m.BeforeWrite();
  {
    TFileStream out(file, fmCreate);
    TXLSWriteXLSX writer(&m, nullptr);
    writer.SaveToStream(out);
  }
  auto t2 = std::chrono::steady_clock::now();
  std::printf("kestrix model path: %d rows x 10 columns: fill %.2f s, write %.2f s, total %.2f s\n", rows,
              Seconds(t0, t1), Seconds(t1, t2), Seconds(t0, t2));
  std::printf("peak memory %.1f MB (after fill %.1f MB); shared strings %d\n", PeakKiB() / 1024.0,
              afterFill / 1024.0, m.SST()->Count());
  return 0;
}
