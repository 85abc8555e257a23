// The export's path on an existing workbook: rows appended to a large sheet.
//   kx_bench_xlsx_append make <file> <rows>    a new workbook of that many rows
//   kx_bench_xlsx_append append <file> <rows>  that many rows appended to it
// Each run reports its times and the peak memory of the process, so the two
// are measured apart (bench/xlsx_append/run.sh runs both).
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "database/UTableStruct.h"
#include "excel/UDirectExcelWriter.h"
#include "rows.h"

namespace {

long PeakKiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

double Since(std::chrono::steady_clock::time_point a) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s make|append <file> <rows>\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1], file = argv[2];
  const int rows = std::atoi(argv[3]);
  const int first = mode == "append" ? 2000000 : 0;  // appended rows have their own keys
  auto source = std::make_unique<TTableStruct>();
  source->TableName = "rows";
  for (int c = 0; c < 10; ++c) {
    const std::string name = "c" + std::to_string(c);
    source->SourceColumnNames.Add(name);
    source->FieldTypes[name] = c % 2 == 0 ? ftFloat : ftString;
  }
  TDirectExcelWriter writer;
  writer.SetFileName(file);
  writer.SetSheetName("rows");
  writer.SetSaveType("Append");
  writer.InitBySourceTableStruct(source.get());
  const auto t0 = std::chrono::steady_clock::now();
  // As a run does: the check reads the existing workbook, the work goes on with it.
  writer.CheckTarget();
  writer.BeforeWork();
  const double opened = Since(t0);
  char buf[64];
  const auto t1 = std::chrono::steady_clock::now();
  for (int r = first; r < first + rows; ++r) {
    writer.BeginRecord();
    for (int c = 0; c < 10; ++c) {
      if (c % 2 == 0) {
        std::snprintf(buf, sizeof buf, "%.17g", bench_number(r, c));
        writer.SetValue(c, buf);
      } else {
        bench_text(r, c, buf, sizeof buf);
        writer.SetValue(c, buf);
      }
    }
    writer.Write();
  }
  const double filled = Since(t1);
  const auto t2 = std::chrono::steady_clock::now();
  writer.AfterWork();
  const double saved = Since(t2);
  std::printf("%s %d rows: opened %.2f s, rows %.2f s, saved %.2f s, total %.2f s, peak %.1f MiB\n", mode.c_str(), rows,
              opened, filled, saved, Since(t0), PeakKiB() / 1024.0);
  return 0;
}
