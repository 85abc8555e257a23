#!/usr/bin/env bash
# A million rows exported from the wizard as the window runs them (offscreen):
# the demo session of the events table (CSV) opened on its summary page, Next,
# the run page showing the rows go. Prints the seconds from Next to the end of
# each run and their median.
#   bench/wizard/run.sh [build-dir] [runs]
# Starts the demo server of scripts/run (loading the demo database when
# needed) and stops it again, however the run ends; a demo server that was
# already running is left running.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath -m "${1:-$here/build}")
runs=${2:-5}
cmake --build "$build" --target kx_bench_wizard >/dev/null
# shellcheck source=bench/demo-server.sh
. "$here/bench/demo-server.sh"
sed "s|^DestFile=.*|DestFile=$work/events.csv|" "$here/demo/sessions/events_csv.uld" >"$work/events_csv.uld"
export HOME=$work XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_DOCUMENTS_DIR=$work/docs
times=()
for _ in $(seq "$runs"); do
  line=$("$build/bench/wizard/kx_bench_wizard" "$work/events_csv.uld")
  echo "$line"
  times+=("${line%% *}")
done
printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print "median " a[int((NR+1)/2)] " s of " NR " runs"}'
