// Fills one sheet's cell store with 1,048,576 rows x 10 columns (five number
// columns, five text columns of mostly distinct texts), walks it once, and
// reports the time and the peak memory of the process.
//   kx_bench_model_fill [rows]
#include <sys/resource.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "spreadsheet/XLSCellMMU.h"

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
  int rows = argc > 1 ? std::atoi(argv[1]) : 1048576;
  long before = PeakKiB();
  TWbDataStyleSheet ss;
  TWbDataSST sst(&ss);
  TXLSCellMMU cells(0, &ss, &sst);
  std::string text;
  char num[32];
  auto t0 = std::chrono::steady_clock::now();
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < 10; ++c) {
      if (c % 2 == 0) {
        double v = c == 0 ? double(r) : (r * 7919 % 100000) / 100.0 + c;
        cells.SetFloat(c, r, 0, v);
      } else {
        // Mostly distinct texts; column 9 repeats every 100 rows.
        int key = c == 9 ? r % 100 : r * 10 + c;
        auto res = std::to_chars(num, num + sizeof num, key);
        text.assign("customer name ");
        text.append(num, res.ptr);
        cells.SetString(c, r, 0, text);
      }
    }
  }
  auto t1 = std::chrono::steady_clock::now();
  cells.CalcDimension();
  size_t visited = 0;
  double sum = 0;
  cells.SetCurrentRow(-1);
  while (cells.NextCellInRows()) {
    ++visited;
    if (TXLSCellMMU::CellType(cells.CurrentCell()) == xctFloat) sum += cells.GetFloat(cells.CurrentCell());
  }
  auto t2 = std::chrono::steady_clock::now();
  std::printf("rows %d x 10 columns: fill %.2f s, walk %.2f s (%zu cells, checksum %.0f)\n", rows, Seconds(t0, t1),
              Seconds(t1, t2), visited, sum);
  std::printf("used area rows %d-%d columns %d-%d; shared strings %d; cell store %.1f MB\n", cells.FirstRow,
              cells.LastRow, cells.FirstCol, cells.LastCol, sst.Count(), cells.UsedBytes() / 1048576.0);
  std::printf("peak memory %.1f MB (at start %.1f MB)\n", PeakKiB() / 1024.0, before / 1024.0);
  return visited == size_t(rows) * 10 ? 0 : 1;
}
