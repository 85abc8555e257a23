#!/bin/sh
# Writes the same generated rows with Kestrix's XLSX writer and with libxlsxwriter
# (constant-memory mode), side by side, then checks every file with Python's
# zipfile (and the XLS file with xlrd). For each row count: the streamed path
# of new workbooks (worker threads, then the calling thread only, then with
# texts drawn from 1,000 values), the streamed path of new XLS workbooks,
# libxlsxwriter, and the time ratio of the first to libxlsxwriter. Each case
# reports its time and its peak memory. MODEL=1 adds the workbook model's path.
#   bench/xlsx/run.sh [build-dir] [rows...]
set -eu
build=${1:-build}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] || set -- 1048576
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
seconds() { sed -n 's/.*total \([0-9.]*\) s.*/\1/p; s/.*columns: \([0-9.]*\) s,.*/\1/p' "$1" | head -n 1; }
for rows in "$@"; do
  echo "== $rows rows"
  "$build/bench/xlsx/kx_bench_xlsx" "$rows" "$dir/stream.xlsx" stream | tee "$dir/stream.txt"
  "$build/bench/xlsx/kx_bench_xlsx" "$rows" "$dir/stream1.xlsx" stream 0
  "$build/bench/xlsx/kx_bench_xlsx" "$rows" "$dir/repeat.xlsx" stream -1 repeat
  "$build/bench/xlsx/kx_bench_xlsx" "$rows" "$dir/stream.xls" xls
  /usr/bin/python3 -c "import sys, xlrd; b = xlrd.open_workbook(sys.argv[1], on_demand=True); print('stream.xls: %d sheets, xlrd ok' % b.nsheets)" "$dir/stream.xls"
  rm -f "$dir/stream.xls"
  if [ "${MODEL:-0}" = 1 ]; then "$build/bench/xlsx/kx_bench_xlsx" "$rows" "$dir/model.xlsx" model; fi
  if [ -x "$build/bench/xlsx/kx_bench_xlsx_libxlsxwriter" ]; then
    "$build/bench/xlsx/kx_bench_xlsx_libxlsxwriter" "$rows" "$dir/libxlsxwriter.xlsx" | tee "$dir/lxw.txt"
    awk -v a="$(seconds "$dir/stream.txt")" -v b="$(seconds "$dir/lxw.txt")" \
      'BEGIN { printf "time ratio streamed / libxlsxwriter: %.2f\n", a / b }'
  fi
  for f in "$dir"/*.xlsx; do
    /usr/bin/python3 -c "import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); assert z.testzip() is None" "$f"
    echo "$(basename "$f"): $(stat -c %s "$f") bytes, zip ok"
    rm -f "$f"
  done
done
