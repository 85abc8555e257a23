#!/usr/bin/env bash
# Loads and saves a 188 MB session file in two shapes and reports the times
# (the load must stay under 2 s).
#   bench/session/run.sh [build-dir] [megabytes]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
megabytes=${2:-188}
cmake --build "$build" --target kx_bench_session >/dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
HOME=$out XDG_CONFIG_HOME=$out/config XDG_DATA_HOME=$out/data "$build/bench/session/kx_bench_session" "$megabytes" "$out"
