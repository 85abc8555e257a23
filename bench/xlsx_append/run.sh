#!/bin/sh
# Appends rows to a workbook of a million rows through the export's Excel writer:
# the workbook is made first (its own run), then the rows are appended (the run
# measured); the rows of the result are counted in the package (past 1,048,576
# rows a sheet continues on the next one, each with its header row).
# Then six rows are appended to a small workbook whose other sheet inflates
# to BOMB_MIB MiB (1536 unless set): it goes through as it lies compressed.
#   bench/xlsx_append/run.sh [build-dir] [rows] [appended rows]
set -eu
build=${1:-build}
rows=${2:-1000000}
more=${3:-100000}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$build/bench/xlsx_append/kx_bench_xlsx_append" make "$dir/big.xlsx" "$rows"
"$build/bench/xlsx_append/kx_bench_xlsx_append" append "$dir/big.xlsx" "$more"
/usr/bin/python3 - "$dir/big.xlsx" "$((rows + more))" <<'PY'
import re, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
records = 0
for name in sorted(n for n in z.namelist() if n.startswith("xl/worksheets/sheet")):
    with z.open(name) as f:
        tail = b""
        for chunk in iter(lambda: f.read(1 << 20), b""):
            tail = (tail + chunk)[-4096:]
    last = int(re.findall(rb'<row r="(\d+)"', tail)[-1])
    records += last - 1
    print("%s: %d rows, header included" % (name, last))
assert records == int(sys.argv[2]), (records, sys.argv[2])
print("records: %d, zip ok" % records)
PY
"$build/bench/xlsx_append/kx_bench_xlsx_append" bomb "$dir/bomb.xlsx" "${BOMB_MIB:-1536}"
/usr/bin/python3 - "$dir/bomb.xlsx" <<'PY'
import sys, zipfile, openpyxl
z = zipfile.ZipFile(sys.argv[1])
blank = z.getinfo("xl/worksheets/sheet2.xml")
rows = list(openpyxl.load_workbook(sys.argv[1], read_only=True)["rows"].iter_rows(values_only=True))
assert len(rows) == 10, len(rows)
print("bomb: %d rows in \"rows\", \"Blank\" %d bytes from %d, zip ok" % (len(rows), blank.file_size, blank.compress_size))
PY
