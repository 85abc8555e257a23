// Writes the same rows (ten columns: five numbers, five mostly distinct texts)
// through the Excel writer of exports into a new XLS workbook (sheets of 65,536
// rows) and a new XLSX workbook (one sheet), each run in a child process of its
// own, the two formats taking turns; reports per run and as medians the time
// of the rows, of the save and the peak memory of each, and the XLS figures
// against the XLSX ones. MODEL=1 puts the cells into the workbook model rather
// than streaming them, as new workbooks were written before.
//   kx_bench_xls [rows] [runs] [folder]      (defaults: 1000000 3, a folder in /dev/shm)
//   kx_bench_xls one xls|xlsx rows file      (one save into file.xls or file.xlsx in this process,
//                                             e.g. under heaptrack)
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

#include "database/UTableStruct.h"
#include "excel/UDirectExcelWriter.h"
#include "rows.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

struct TTimes {
  double Fill = 0, Save = 0;
};

bool Model() {
  const char* model = std::getenv("MODEL");
  return model && std::strcmp(model, "1") == 0;
}

// Sends the rows through the Excel writer as an export does (a new workbook
// streams its rows and is written at the end); with AModel the cells go into
// the workbook model instead, as before streaming. Fill is the time of the
// rows, Save that of writing the workbook.
TTimes RunCase(int rows, const std::string& file, bool AModel) {
  auto t0 = std::chrono::steady_clock::now();
  TTableStruct source;
  source.TableName = "bench";
  for (int c = 0; c < 10; ++c) {
    const std::string name = "c" + std::to_string(c);
    source.SourceColumnNames.Add(name);
    source.FieldTypes[name] = c % 2 == 0 ? ftFloat : ftString;
  }
  TDirectExcelWriter writer;
  writer.SetFileName(file);
  writer.SetSheetName("Sheet1");
  writer.SetSaveType("Replace");
  writer.SetStreamNewWorkbooks(!AModel);
  writer.InitBySourceTableStruct(&source);
  writer.BeforeWork();
  char buf[64];
  for (int r = 0; r < rows; ++r) {
    writer.BeginRecord();
    for (int c = 0; c < 10; ++c) {
      const int n = c % 2 == 0 ? std::snprintf(buf, sizeof buf, "%.17g", bench_number(r, c))
                               : bench_text(r, c, buf, sizeof buf);
      writer.SetValueView(c, std::string_view(buf, std::size_t(n)));
    }
    writer.Write();
  }
  auto t1 = std::chrono::steady_clock::now();
  writer.AfterWork();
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
    TTimes t = RunCase(rows, file, Model());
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
  std::printf("  %-4s rows %6.2f s  save %6.2f s  total %6.2f s  peak %7.1f MiB  file %7.1f MiB\n", name, r.Times.Fill,
              r.Times.Save, r.Times.Fill + r.Times.Save, r.PeakMiB, r.Bytes / 1048576.0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "one") == 0) {
    if (argc < 5) {
      std::fprintf(stderr, "usage: %s one xls|xlsx rows file\n", argv[0]);
      return 2;
    }
    // The format is the file's: its extension is that of the format named.
    const std::string file = std::string(argv[4]) + "." + argv[2];
    TTimes t = RunCase(std::atoi(argv[3]), file, Model());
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
  std::printf("%d rows x 10 columns (5 numbers, 5 texts), %d runs, XLS and XLSX in turn, %s, files in %s\n", rows, runs,
              Model() ? "cells in the workbook model" : "rows streamed", folder.c_str());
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
