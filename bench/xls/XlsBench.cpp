// Fills sheets of 65,536 rows x 10 columns (five number and five text columns)
// of a workbook made from the stored XLS template and saves it as XLS; reports
// the time of filling the model, of writing the file, and the peak memory.
//   kx_bench_xls [rows] [file]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "excel/XLSSpreadsheet.h"
#include "rows.h"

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
  const int rows = argc > 1 ? std::atoi(argv[1]) : 262144;
  const std::string file = argc > 2 ? argv[2] : "/tmp/kx_bench.xls";
  auto t0 = std::chrono::steady_clock::now();
  TXLSSpreadsheet book;
  book.SetFilename(file);
  book.SetVersion(xvExcel97);
  std::string text;
  char buf[64];
  TXLSWorksheet* sheet = book.GetItems(0);
  for (int r = 0; r < rows; ++r) {
    const int row = r % 65536;
    if (r > 0 && row == 0) {
      book.InsertSheets(book.GetCount(), 1);
      sheet = book.GetItems(book.GetCount() - 1);
    }
    for (int c = 0; c < 10; ++c) {
      if (c % 2 == 0) {
        sheet->SetAsFloat(c, row, bench_number(r, c));
      } else {
        text.assign(buf, size_t(bench_text(r, c, buf, sizeof buf)));
        sheet->SetAsString(c, row, text);
      }
    }
  }
  auto t1 = std::chrono::steady_clock::now();
  const long afterFill = PeakKiB();
  book.Write();
  auto t2 = std::chrono::steady_clock::now();
  std::printf("xls: %d rows x 10 columns in %d sheets: fill %.2f s, write %.2f s, total %.2f s\n", rows,
              book.GetCount(), Seconds(t0, t1), Seconds(t1, t2), Seconds(t0, t2));
  std::printf("peak memory %.1f MB (after fill %.1f MB)\n", PeakKiB() / 1024.0, afterFill / 1024.0);
  return 0;
}
