// Writes rows x 10 columns (five number and five text columns) into a new
// XLSX workbook and reports the time and the peak memory of the process.
//   kx_bench_xlsx [rows] [file] [model|stream|xls] [threads] [distinct|repeat]
// model fills the workbook model and saves it (fill and write times apart);
// stream sends the rows through the streamed path of new workbooks, deflated
// by that many worker threads (default or negative: the writer's own choice,
// 0: on the calling thread); xls sends them through the streamed path of new
// XLS workbooks (sheets of 65,536 rows). repeat draws the texts from 1,000
// values, so that only the row count grows.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "excel/XLSSpreadsheet.h"
#include "excel/XLSWriteXLSX.h"
#include "excel/XLSWriteXLSXStream.h"
#include "platform/rtl/Classes.h"
#include "rows.h"
#include "spreadsheet/WbManager.h"

namespace {
// ru_maxrss is the process's peak resident size in KiB so far. It never falls, so a later reading
// includes every earlier phase.
long PeakKiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}
double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}
}  // namespace

// With repeat, the key cycles through 1,000 values: row 12, column 3 gives (120 + 3) % 1000 = 123,
// i.e. "customer name 123". buf must hold 64 bytes.
int Text(int r, int c, bool repeat, char* buf) {
  if (!repeat) return bench_text(r, c, buf, 64);
  return std::snprintf(buf, 64, "customer name %d", (r * 10 + c) % 1000);
}

// Rows go into the row stream first. The book then takes the stream's content and writes the
// package, so "rows" (t0 to t1, including Finish) and "package" (t1 to t2) are timed separately.
int Stream(int rows, const std::string& file, int threads, bool repeat) {
  auto t0 = std::chrono::steady_clock::now();
  TXLSSpreadsheet book;
  book.SetVersion(xvExcel2007);
  book.SetFilename(file);
  book.InsertSheets(0, 1);
  book.GetItems(0)->SetName("Sheet1");
  // The folder is the file's directory, or "." without a slash: "/tmp/kx_bench.xlsx" gives "/tmp",
  // "out.xlsx" gives ".".
  const std::string folder = file.find('/') == std::string::npos ? "." : file.substr(0, file.rfind('/'));
  TXLSXRowStream stream(folder, threads);
  // The budget is read in MB and shifted by 20 bits into bytes: 64 becomes 67,108,864.
  if (const char* budget = std::getenv("KX_BENCH_STRING_BUDGET_MB"))
    stream.Strings().SetMemoryBudget(std::size_t(std::atol(budget)) << 20);
  stream.BeginSheet("Sheet1");
  char buf[64];
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < 10; ++c) {
      if (c % 2 == 0)
        stream.AddNumber(c, bench_number(r, c));
      else
        stream.AddString(c, std::string_view(buf, size_t(Text(r, c, repeat, buf))));
    }
    // A row is ended only after all ten of its cells are added; even columns are numbers, odd ones
    // texts.
    stream.EndRow(r);
  }
  stream.Finish();
  auto t1 = std::chrono::steady_clock::now();
  book.SetStreamedContent(&stream);
  book.Write();
  auto t2 = std::chrono::steady_clock::now();
  std::printf(
      "kestrix streamed (%d deflate threads%s): %d rows x 10 columns: rows %.2f s, package %.2f s, "
      "total %.2f s\n",
      threads, repeat ? ", repeated texts" : "", rows, Seconds(t0, t1), Seconds(t1, t2), Seconds(t0, t2));
  // The peak here covers the whole run, the row stream and the package write together.
  std::printf("peak memory %.1f MB; shared strings %d in %.1f MB (%.1f MB spilled)\n", PeakKiB() / 1024.0,
              stream.Strings().Count(), stream.Strings().MemoryBytes() / 1048576.0,
              stream.Strings().SpilledBytes() / 1048576.0);
  return 0;
}

// Same rows through the XLS streamed path with no deflate threads. Each sheet holds at most 65,536
// rows.
int StreamXls(int rows, const std::string& file, bool repeat) {
  auto t0 = std::chrono::steady_clock::now();
  TXLSSpreadsheet book;
  book.SetVersion(xvExcel97);
  book.SetFilename(file);
  const std::string folder = file.find('/') == std::string::npos ? "." : file.substr(0, file.rfind('/'));
  TXLSXRowStream stream(folder, 0, TXLSXRowStream::sfXls);
  char buf[64];
  for (int r = 0; r < rows; ++r) {
    // The row number restarts on each sheet: row 65,536 gives n = 1, a new sheet at index 1 named
    // "Sheet1_2", and sheet row 0.
    const int row = r % 65536;
    if (row == 0) {
      const int n = r / 65536;
      const std::string name = n == 0 ? "Sheet1" : "Sheet1_" + std::to_string(n + 1);
      if (n > 0) book.InsertSheets(n, 1);
      book.GetItems(n)->SetName(name);
      stream.BeginSheet(name);
    }
    for (int c = 0; c < 10; ++c) {
      if (c % 2 == 0)
        stream.AddNumber(c, bench_number(r, c));
      else
        stream.AddString(c, std::string_view(buf, size_t(Text(r, c, repeat, buf))));
    }
    stream.EndRow(row);
  }
  stream.Finish();
  auto t1 = std::chrono::steady_clock::now();
  book.SetBiffStreamedContent(&stream);
  book.Write();
  auto t2 = std::chrono::steady_clock::now();
  std::printf("kestrix streamed XLS%s: %d rows x 10 columns: rows %.2f s, workbook %.2f s, total %.2f s\n",
              repeat ? " (repeated texts)" : "", rows, Seconds(t0, t1), Seconds(t1, t2), Seconds(t0, t2));
  std::printf("peak memory %.1f MB; shared strings %d in %.1f MB (%.1f MB spilled)\n", PeakKiB() / 1024.0,
              stream.Strings().Count(), stream.Strings().MemoryBytes() / 1048576.0,
              stream.Strings().SpilledBytes() / 1048576.0);
  return 0;
}

int main(int argc, char** argv) {
  // The default of 1,048,576 rows is 2^20.
  const int rows = argc > 1 ? std::atoi(argv[1]) : 1048576;
  const std::string file = argc > 2 ? argv[2] : "/tmp/kx_bench.xlsx";
  const std::string mode = argc > 3 ? argv[3] : "model";
  // repeat is read only from the fifth argument, so the threads argument must also be present to
  // use it, even in the xls and model modes.
  const bool repeat = argc > 5 && std::string(argv[5]) == "repeat";
  if (mode == "xls") return StreamXls(rows, file, repeat);
  if (mode == "stream") {
    const int threads = argc > 4 ? std::atoi(argv[4]) : -1;
    // A negative threads value, including the default of -1, becomes the writer's own
    // DefaultThreads; 0 is passed through unchanged.
    return Stream(rows, file, threads < 0 ? TXLSXRowStream::DefaultThreads() : threads, repeat);
  }
  TXLSErrorManager errors;
  TWbManager m(nullptr, &errors);
  m.CreateData();
  m.SetVersion(xvExcel2007);
  TWbDataWorksheet* ws = m.Worksheets()->Add(-1);
  ws->Name = "Sheet1";
  // Cells are addressed column first, then row; the third argument is 0 for every cell here.
  TXLSCellMMU& cells = ws->Cells();
  auto t0 = std::chrono::steady_clock::now();
  std::string text;
  char buf[64];
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < 10; ++c) {
      if (c % 2 == 0) {
        cells.SetFloat(c, r, 0, bench_number(r, c));
      } else {
        // The text is copied into a std::string before SetString because buf is overwritten on the
        // next cell.
        text.assign(buf, size_t(Text(r, c, repeat, buf)));
        cells.SetString(c, r, 0, text);
      }
    }
  }
  auto t1 = std::chrono::steady_clock::now();
  // The peak is taken before the write so it can be set against the final peak, which also
  // includes the write.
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
  std::printf("peak memory %.1f MB (after fill %.1f MB); shared strings %d\n", PeakKiB() / 1024.0, afterFill / 1024.0,
              m.SST()->Count());
  return 0;
}
