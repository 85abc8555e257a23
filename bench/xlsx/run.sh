#!/bin/sh
# Writes the same generated rows with Kestrix's XLSX writer and with libxlsxwriter
# (constant-memory mode), then checks both files with Python's zipfile.
#   bench/xlsx/run.sh [build-dir] [rows]
set -eu
build=${1:-build}
rows=${2:-1048576}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$build/bench/xlsx/kx_bench_xlsx" "$rows" "$dir/kestrix.xlsx"
if [ -x "$build/bench/xlsx/kx_bench_xlsx_libxlsxwriter" ]; then
  "$build/bench/xlsx/kx_bench_xlsx_libxlsxwriter" "$rows" "$dir/libxlsxwriter.xlsx"
fi
for f in "$dir"/*.xlsx; do
  /usr/bin/python3 -c "import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); assert z.testzip() is None" "$f"
  echo "$(basename "$f"): $(stat -c %s "$f") bytes, zip ok"
done
