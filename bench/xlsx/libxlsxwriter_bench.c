/* The rows of kx_bench_xlsx written by libxlsxwriter in constant-memory mode.
     kx_bench_xlsx_libxlsxwriter [rows] [file] */
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>
#include <xlsxwriter.h>

#include "rows.h"

static double now(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

/* Writes the same generated rows as kx_bench_xlsx, timed from workbook creation through
   workbook_close. */
int main(int argc, char** argv) {
  int rows = argc > 1 ? atoi(argv[1]) : 1048576;
  const char* file = argc > 2 ? argv[2] : "/tmp/kx_bench_libxlsxwriter.xlsx";
  /* Constant-memory mode has libxlsxwriter write each row out as it goes instead of keeping the
     sheet in memory. tmpdir NULL leaves the temporary folder to the library's default. */
  lxw_workbook_options options = {.constant_memory = LXW_TRUE, .tmpdir = NULL};
  double t0 = now();
  lxw_workbook* wb = workbook_new_opt(file, &options);
  lxw_worksheet* ws = workbook_add_worksheet(wb, "Sheet1");
  char buf[64];
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < 10; ++c) {
      if (c % 2 == 0) {
        worksheet_write_number(ws, (lxw_row_t)r, (lxw_col_t)c, bench_number(r, c), NULL);
      } else {
        bench_text(r, c, buf, sizeof buf);
        worksheet_write_string(ws, (lxw_row_t)r, (lxw_col_t)c, buf, NULL);
      }
    }
  }
  /* The file is written at close. An error prints "(error)" after the figures and makes the exit
     status 1. */
  lxw_error err = workbook_close(wb);
  double t1 = now();
  struct rusage u;
  /* The peak resident size is read after close, so it covers the whole run. */
  getrusage(RUSAGE_SELF, &u);
  printf("libxlsxwriter constant memory: %d rows x 10 columns: %.2f s, peak memory %.1f MB%s\n", rows, t1 - t0,
         u.ru_maxrss / 1024.0, err ? " (error)" : "");
  return err ? 1 : 0;
}
