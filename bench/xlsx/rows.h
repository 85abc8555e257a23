/* The generated rows of the XLSX benchmarks: ten columns, even ones numbers,
   odd ones texts that are mostly distinct (column 9 repeats every 100 rows). */
#ifndef KX_BENCH_XLSX_ROWS_H
#define KX_BENCH_XLSX_ROWS_H
#include <stdio.h>

static inline double bench_number(int row, int col) {
  return col == 0 ? (double)row : (double)((long long)row * 7919 % 100000) / 100.0 + col;
}

/* Writes the text of an odd column into buf; returns its length. */
static inline int bench_text(int row, int col, char* buf, int size) {
  long long key = col == 9 ? row % 100 : (long long)row * 10 + col;
  return snprintf(buf, (size_t)size, "customer name %lld", key);
}
#endif
