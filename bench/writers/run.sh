#!/usr/bin/env bash
# Writes one million rows of ten columns through each file writer and
# encoding and reports the time per format.
#   bench/writers/run.sh [build-dir] [rows]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
rows=${2:-1000000}
cmake --build "$build" --target kx_bench_writers >/dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$build/bench/writers/kx_bench_writers" "$out" "$rows"
