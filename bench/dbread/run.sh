#!/usr/bin/env bash
# Streams one million rows from a private MariaDB and reports time and peak
# memory per row count; then stops a large export early.
#   bench/dbread/run.sh [build-dir]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
cmake --build "$build" --target kx_bench_dbread >/dev/null
eval "$("$here/scripts/mariadb-sandbox" start "$build/sandbox/mariadb")"
"$build/bench/dbread/kx_bench_dbread" fill 1000000
for rows in 10000 100000 1000000; do
  "$build/bench/dbread/kx_bench_dbread" read "$rows"
done
"$build/bench/dbread/kx_bench_dbread" stop 1000000
