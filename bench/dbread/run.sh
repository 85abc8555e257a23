#!/usr/bin/env bash
# Streams up to one million rows from a private MariaDB through the export's
# database reader and reports time and peak memory per row count (the peak must
# not grow with the rows); then stops a large export early.
#   bench/dbread/run.sh [build-dir]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
cmake --build "$build" --target kx_bench_dbread >/dev/null
eval "$("$here/scripts/mariadb-sandbox" start "$build/sandbox/mariadb")"
bench="$build/bench/dbread/kx_bench_dbread"
"$bench" fill 1000000
for rows in 10000 100000 1000000; do
  "$bench" read "$rows"
done
"$bench" rawread 1000000
"$bench" stop 1000000
