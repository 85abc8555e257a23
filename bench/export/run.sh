#!/usr/bin/env bash
# Exports the million-row demo table "events" to CSV with Kestrix (the demo
# session demo/sessions/events_csv.uld) and reports rows per second and peak
# memory beside `mariadb --batch --quick` reading the same table.
#   bench/export/run.sh [build-dir] [runs]
# Starts the demo server of scripts/run (loading the demo database when
# needed) and stops it again, however the run ends; a demo server that was
# already running is left running.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
# The run works in a folder of its own: a relative build folder is taken from
# where the script was started.
build=$(realpath -m "${1:-$here/build}")
runs=${2:-3}
cmake --build "$build" --target Kestrix >/dev/null
demo=$build/demo
sandbox=$here/scripts/mariadb-sandbox
work=
started=
cleanup() {
  if [ -n "$started" ]; then "$sandbox" stop "$demo/mariadb" || true; fi
  if [ -n "$work" ]; then rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
work=$(mktemp -d)
if ! kill -0 "$(cat "$demo/mariadb/mysqld.pid" 2>/dev/null)" 2>/dev/null; then
  started=1  # set before the start, so a start that fails halfway is stopped too
fi
eval "$("$sandbox" start "$demo/mariadb")"
"$here/scripts/load-demo"

mkdir -p "$work/demo/sessions"
cp "$here/demo/sessions/events_csv.uld" "$work/demo/sessions/"
cd "$work"
/usr/bin/python3 - "$build/app/Kestrix" "$runs" <<'PY'
import os, subprocess, sys, time

kestrix, runs = sys.argv[1], int(sys.argv[2])
env = os.environ
rows = 1000000
logon = [f"mysql_server={env['KESTRIX_TEST_MYSQL_HOST']}", f"mysql_port={env['KESTRIX_TEST_MYSQL_PORT']}",
         f"mysql_username={env['KESTRIX_TEST_MYSQL_USER']}", f"mysql_password={env['KESTRIX_TEST_MYSQL_PASSWORD']}",
         "mysql_database=kestrix_demo"]


def measure(args, stdout=subprocess.DEVNULL, extra_env=None):
    """Wall time (s) and peak resident memory (MiB) of one run of the command."""
    start = time.monotonic()
    proc = subprocess.Popen(args, stdout=stdout, env=dict(env, **(extra_env or {})))
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.monotonic() - start
    if status != 0:
        sys.exit(f"{args[0]} failed with status {status}")
    return elapsed, usage.ru_maxrss / 1024


def report(name, args, **kw):
    best = min((measure(args, **kw) for _ in range(runs)), key=lambda r: r[0])
    print(f"{name:<28} {best[0]:7.2f} s  {rows / best[0]:>10,.0f} rows/s  peak {best[1]:7.1f} MiB")


print(f"events: {rows:,} rows x 7 columns, best of {runs} runs")
report("Kestrix -> events.csv", [kestrix, "session=demo/sessions/events_csv.uld", "logfile=bench.log"] + logon)
size = os.path.getsize("export/events.csv")
print(f"{'':28} CSV file {size / 1048576:.1f} MiB")
with open("/dev/null", "wb") as null:
    report("mariadb --batch --quick", ["mariadb", "--no-defaults", "-h", env["KESTRIX_TEST_MYSQL_HOST"],
                                       "-P", env["KESTRIX_TEST_MYSQL_PORT"], "-u", env["KESTRIX_TEST_MYSQL_USER"],
                                       "--batch", "--quick", "kestrix_demo", "-e", "SELECT * FROM events"],
           stdout=null, extra_env={"MYSQL_PWD": env["KESTRIX_TEST_MYSQL_PASSWORD"]})
PY
