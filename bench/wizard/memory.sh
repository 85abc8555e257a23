#!/usr/bin/env bash
# The memory a window keeps of its runs: the demo's events table (about a
# million rows) exported to XLSX by one wizard window again and again (Back
# to the summary page, Next), each run's peak resident memory (the process's
# high-water mark, reset just before the run) and the idle window's after
# it; the same with each run in a wizard opened anew on the session, whose
# Excel page reads the workbook the runs before wrote; then the session
# opened and cancelled again and again; and the command line's peak for the
# same session. The tenth run should peak where the first did, and the idle
# window after it stay near its size after the first.
#   bench/wizard/memory.sh [build-dir] [runs] [opens]
# Starts the demo server of scripts/run as bench/wizard/run.sh does.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath -m "${1:-$here/build}")
runs=${2:-10}
opens=${3:-5}
cmake --build "$build" --target kx_bench_wizard Kestrix >/dev/null
# shellcheck source=bench/demo-server.sh
. "$here/bench/demo-server.sh"
mkdir -p "$work/wizard" "$work/cli"
for side in wizard cli; do
  sed -e "s|^DestType=.*|DestType=Excel|" -e "s|^DestFile=.*|DestFile=$work/$side/events.xlsx\nSheetName=events\nSaveType=Replace\nRecordLimit=1048576\nReplaceExistFile=-1|" \
    "$here/demo/sessions/events_csv.uld" >"$work/$side/events_xlsx.uld"
done
export HOME=$work XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_DOCUMENTS_DIR=$work/docs
echo "one window, $runs XLSX runs:"
"$build/bench/wizard/kx_bench_wizard" --runs "$runs" "$work/wizard/events_xlsx.uld"
echo "one program, $runs XLSX runs, each in a wizard opened on the session (the target there since the first):"
"$build/bench/wizard/kx_bench_wizard" --wizards "$runs" "$work/wizard/events_xlsx.uld"
echo "the session opened and cancelled $opens times, its target a workbook of $(($(stat -c %s "$work/wizard/events.xlsx") / 1048576)) MB:"
"$build/bench/wizard/kx_bench_wizard" --opens "$opens" "$work/wizard/events_xlsx.uld"
python3 - "$build/app/Kestrix" "$work/cli" <<'PY'
import resource, subprocess, sys, os, time
exe, folder = sys.argv[1], sys.argv[2]
env = os.environ
start = time.monotonic()
subprocess.run([exe, f"session={folder}/events_xlsx.uld", f"logfile={folder}/run.log",
                f"mysql_server={env['KESTRIX_TEST_MYSQL_HOST']}", f"mysql_port={env['KESTRIX_TEST_MYSQL_PORT']}",
                f"mysql_username={env['KESTRIX_TEST_MYSQL_USER']}", f"mysql_password={env['KESTRIX_TEST_MYSQL_PASSWORD']}"],
               check=True, stdout=subprocess.DEVNULL)
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
print(f"command line: {time.monotonic() - start:.3f} s  peak {peak:.0f} MB")
PY
