#!/usr/bin/env bash
# A million rows exported from the wizard as the window runs them (offscreen)
# beside the command line's run of the same session: the demo session of the
# events table (CSV) opened on the wizard's summary page, Next, the run page
# showing the rows go; and `Kestrix session=...` with the same logon. Each
# pair runs the two in turn (the order alternating), each timed as a whole
# process; the two files must be identical. Prints each pair, then the
# medians of both sides and of the pairs' ratios (wizard / command line).
#   bench/wizard/run.sh [build-dir] [runs]
# Starts the demo server of scripts/run (loading the demo database when
# needed) and stops it again, however the run ends; a demo server that was
# already running is left running.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath -m "${1:-$here/build}")
runs=${2:-5}
cmake --build "$build" --target kx_bench_wizard Kestrix >/dev/null
# shellcheck source=bench/demo-server.sh
. "$here/bench/demo-server.sh"
mkdir -p "$work/wizard" "$work/cli"
for side in wizard cli; do
  sed "s|^DestFile=.*|DestFile=$work/$side/events.csv|" "$here/demo/sessions/events_csv.uld" >"$work/$side/events_csv.uld"
done
export HOME=$work XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_DOCUMENTS_DIR=$work/docs
wizard() { "$build/bench/wizard/kx_bench_wizard" "$work/wizard/events_csv.uld" >"$work/wizard/out.txt"; }
cli() {
  "$build/app/Kestrix" "session=$work/cli/events_csv.uld" "logfile=$work/cli/run.log" \
    "mysql_server=$KESTRIX_TEST_MYSQL_HOST" "mysql_port=$KESTRIX_TEST_MYSQL_PORT" \
    "mysql_username=$KESTRIX_TEST_MYSQL_USER" "mysql_password=$KESTRIX_TEST_MYSQL_PASSWORD" >/dev/null
}
# Whole-process wall seconds of a side.
timed() {
  local start end
  start=$(date +%s%N)
  "$1"
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.3f\n", ns / 1e9 }'
}
pairs=()
for n in $(seq "$runs"); do
  if [ $((n % 2)) -eq 1 ]; then
    w=$(timed wizard)
    c=$(timed cli)
  else
    c=$(timed cli)
    w=$(timed wizard)
  fi
  cmp "$work/wizard/events.csv" "$work/cli/events.csv"
  ratio=$(awk -v w="$w" -v c="$c" 'BEGIN { printf "%.2f\n", w / c }')
  echo "pair $n: wizard $w s  command line $c s  ratio $ratio  ($(cat "$work/wizard/out.txt"))"
  pairs+=("$w $c $ratio")
done
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
echo "median of $runs pairs: wizard $(printf '%s\n' "${pairs[@]}" | cut -d' ' -f1 | median) s," \
  "command line $(printf '%s\n' "${pairs[@]}" | cut -d' ' -f2 | median) s," \
  "ratio $(printf '%s\n' "${pairs[@]}" | cut -d' ' -f3 | median); the files identical"
