#!/usr/bin/env bash
# The query window's grid over a million rows, drawn offscreen: seconds to the
# first rows, to every row with the last current, to scroll from the first row
# to the last in 500 drawn steps, and the peak memory.
#   bench/grid/run.sh [build-dir]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
cmake --build "$build" --target kx_bench_grid >/dev/null
eval "$("$here/scripts/mariadb-sandbox" start "$build/sandbox/mariadb")"
bench="$build/bench/grid/kx_bench_grid"
"$bench" fill
for _ in 1 2 3; do "$bench" show; done
