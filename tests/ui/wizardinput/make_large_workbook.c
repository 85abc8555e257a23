/* A large workbook for the tests of a run that adds rows to it, written fast by
   libxlsxwriter in constant-memory mode: the sheet holds a header row and
   <rows> rows of three columns (a number, a text, a number).
     make_large_workbook <file> <sheet> <rows> */
#include <stdio.h>
#include <stdlib.h>
#include <xlsxwriter.h>

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s <file> <sheet> <rows>\n", argv[0]);
    return 2;
  }
  const int rows = atoi(argv[3]);
  lxw_workbook_options options = {.constant_memory = LXW_TRUE, .tmpdir = NULL};
  lxw_workbook* wb = workbook_new_opt(argv[1], &options);
  if (!wb) return 1;
  lxw_worksheet* ws = workbook_add_worksheet(wb, argv[2]);
  worksheet_write_string(ws, 0, 0, "id", NULL);
  worksheet_write_string(ws, 0, 1, "name", NULL);
  worksheet_write_string(ws, 0, 2, "qty", NULL);
  char text[32];
  for (int r = 1; r <= rows; ++r) {
    snprintf(text, sizeof text, "row %d", r);
    worksheet_write_number(ws, (lxw_row_t)r, 0, r, NULL);
    worksheet_write_string(ws, (lxw_row_t)r, 1, text, NULL);
    worksheet_write_number(ws, (lxw_row_t)r, 2, r % 1000, NULL);
  }
  const lxw_error err = workbook_close(wb);
  if (err) fprintf(stderr, "%s\n", lxw_strerror(err));
  return err ? 1 : 0;
}
