// Writes the same rows (ten columns: five numbers, five mostly distinct texts)
// through the workbook component as XLS (sheets of 65,536 rows) and as XLSX
// (one sheet), each run in a child process of its own, the two formats taking
// turns; reports per run and as medians the time of filling the model, of the
// save and the peak memory of each, and the XLS figures against the XLSX ones.
//   kx_bench_xls [rows] [runs] [folder]      (defaults: 1000000 3, a folder in /dev/shm)
//   kx_bench_xls one xls|xlsx rows file      (one save in this process, e.g. under heaptrack)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "excel/XLSSpreadsheet.h"
#include "rows.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

struct TTimes {
  double Fill = 0, Save = 0;
};

// Fills a new workbook of the format and saves it to the file.
TTimes RunCase(bool xls, int rows, const std::string& file) {
  const int sheetRows = xls ? 65536 : 1048576;
  auto t0 = std::chrono::steady_clock::now();
  TXLSSpreadsheet book;
  book.SetFilename(file);
  if (xls) book.SetVersion(xvExcel97);
  std::string text;
  char buf[64];
  TXLSWorksheet* sheet = book.GetItems(0);
  for (int r = 0; r < rows; ++r) {
    const int row = r % sheetRows;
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
  book.Write();
  auto t2 = std::chrono::steady_clock::now();
  return {Seconds(t0, t1), Seconds(t1, t2)};
}

struct TResult {
  TTimes Times;
  double PeakMiB = 0;
  long long Bytes = 0;
};

// One case in a child process: its times come through a pipe, its peak from wait4.
TResult RunChild(bool xls, int rows, const std::string& file) {
  int fds[2];
  if (::pipe(fds) != 0) std::exit(1);
  pid_t pid = ::fork();
  if (pid < 0) std::exit(1);
  if (pid == 0) {
    ::close(fds[0]);
    TTimes t = RunCase(xls, rows, file);
    if (::write(fds[1], &t, sizeof t) != ssize_t(sizeof t)) ::_exit(1);
    ::_exit(0);
  }
  ::close(fds[1]);
  TResult r;
  const bool got = ::read(fds[0], &r.Times, sizeof r.Times) == ssize_t(sizeof r.Times);
  ::close(fds[0]);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "the %s case failed\n", xls ? "xls" : "xlsx");
    std::exit(1);
  }
  r.PeakMiB = usage.ru_maxrss / 1024.0;
  if (FILE* f = std::fopen(file.c_str(), "rb")) {
    std::fseek(f, 0, SEEK_END);
    r.Bytes = std::ftell(f);
    std::fclose(f);
  }
  std::remove(file.c_str());
  return r;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void Print(const char* name, const TResult& r) {
  std::printf("  %-4s fill %6.2f s  save %6.2f s  total %6.2f s  peak %7.1f MiB  file %7.1f MiB\n", name,
              r.Times.Fill, r.Times.Save, r.Times.Fill + r.Times.Save, r.PeakMiB, r.Bytes / 1048576.0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "one") == 0) {
    if (argc < 5) {
      std::fprintf(stderr, "usage: %s one xls|xlsx rows file\n", argv[0]);
      return 2;
    }
    const bool xls = std::strcmp(argv[2], "xls") == 0;
    TTimes t = RunCase(xls, std::atoi(argv[3]), argv[4]);
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    std::printf("%s: fill %.2f s, save %.2f s, peak %.1f MiB\n", argv[2], t.Fill, t.Save, u.ru_maxrss / 1024.0);
    return 0;
  }
  const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
  const int runs = std::max(1, argc > 2 ? std::atoi(argv[2]) : 3);
  std::string folder = argc > 3 ? argv[3] : "";
  if (folder.empty()) {
    char tmpl[] = "/dev/shm/kx_bench_xls.XXXXXX";
    char tmpl2[] = "/tmp/kx_bench_xls.XXXXXX";
    const char* made = ::mkdtemp(tmpl);
    if (!made) made = ::mkdtemp(tmpl2);
    if (!made) return 1;
    folder = made;
  }
  std::printf("%d rows x 10 columns (5 numbers, 5 texts), %d runs, XLS and XLSX in turn, files in %s\n", rows,
              runs, folder.c_str());
  std::vector<double> xt, xs, xp, yt, ys, yp;
  for (int i = 0; i < runs; ++i) {
    // The order alternates so neither format always runs on a warmer machine.
    TResult x, y;
    if (i % 2 == 0) {
      x = RunChild(true, rows, folder + "/bench.xls");
      y = RunChild(false, rows, folder + "/bench.xlsx");
    } else {
      y = RunChild(false, rows, folder + "/bench.xlsx");
      x = RunChild(true, rows, folder + "/bench.xls");
    }
    std::printf("run %d\n", i + 1);
    Print("xls", x);
    Print("xlsx", y);
    xt.push_back(x.Times.Fill + x.Times.Save), xs.push_back(x.Times.Save), xp.push_back(x.PeakMiB);
    yt.push_back(y.Times.Fill + y.Times.Save), ys.push_back(y.Times.Save), yp.push_back(y.PeakMiB);
  }
  if (argc <= 3) ::rmdir(folder.c_str());
  std::printf("medians            XLS        XLSX   XLS/XLSX\n");
  std::printf("  total (s)   %9.2f   %9.2f   %6.2f   (target <= 0.70)\n", Median(xt), Median(yt),
              Median(xt) / Median(yt));
  std::printf("  save (s)    %9.2f   %9.2f   %6.2f\n", Median(xs), Median(ys), Median(xs) / Median(ys));
  std::printf("  peak (MiB)  %9.1f   %9.1f   %6.2f   (target <= 1.00)\n", Median(xp), Median(yp),
              Median(xp) / Median(yp));
  return 0;
}
