#!/bin/sh
# Appends rows to a workbook of a million rows through the export's Excel writer:
# the workbook is made first (its own run), then the rows are appended (the run
# measured); the rows of the result are counted in the package (past 1,048,576
# rows a sheet continues on the next one, each with its header row).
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
