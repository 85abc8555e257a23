#!/usr/bin/env bash
# Exports the million-row demo table "events" with Kestrix and reports time,
# client CPU and peak memory beside a peer reading the same table, in one run:
#   - CSV (the demo session demo/sessions/events_csv.uld) beside
#     `mariadb --batch --quick`;
#   - an SQL script of one insert statement per row, with its column list,
#     beside `mysqldump --skip-extended-insert --complete-insert` (the same
#     statement shape), both writing their file into a tmpfs folder.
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
# Output on tmpfs where there is one, so the disk does not set the pace.
work=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
if ! kill -0 "$(cat "$demo/mariadb/mysqld.pid" 2>/dev/null)" 2>/dev/null; then
  started=1  # set before the start, so a start that fails halfway is stopped too
fi
eval "$("$sandbox" start "$demo/mariadb")"
"$here/scripts/load-demo"

mkdir -p "$work/demo/sessions"
cp "$here/demo/sessions/events_csv.uld" "$work/demo/sessions/"
cat > "$work/demo/sessions/events_sql.uld" <<'ULD'
[Unload]
ConvertType=TableToSelectFile
SourceType=Table
DestType=Sql
SourceStoreType=
SourceSchema=kestrix_demo
SourceTable=events
DestFile=export/events.sql
Encoding=UTF-8
DestDBType=Mysql
DestSchema=
DestTable=events
DestMode=Insert
DestUpdateKey=
LoadRowsType=All
LoadRows=0
SkipRows=0
ErrorsToAllow=50
LogFile=
ULD
mkdir -p "$work/export"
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
    """Wall time (s), client CPU (user + system, s) and peak resident memory (MiB) of one run."""
    start = time.monotonic()
    proc = subprocess.Popen(args, stdout=stdout, env=dict(env, **(extra_env or {})))
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.monotonic() - start
    if status != 0:
        sys.exit(f"{args[0]} failed with status {status}")
    return elapsed, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024


def paired(cases):
    """Runs the cases in turn, `runs` times over, and prints the fastest run of each."""
    results = {name: [] for name, _ in cases}
    for _ in range(runs):
        for name, run in cases:
            results[name].append(run())
    best = {}
    for name, _ in cases:
        b = best[name] = min(results[name], key=lambda r: r[0])
        print(f"{name:<28} {b[0]:7.2f} s  {rows / b[0]:>10,.0f} rows/s  cpu {b[1]:6.2f} s "
              f"({b[1] / rows * 1e6:4.2f} us/row)  peak {b[2]:7.1f} MiB")
    return [best[name] for name, _ in cases]


def mib(path):
    return os.path.getsize(path) / 1048576


client = ["--no-defaults", "-h", env["KESTRIX_TEST_MYSQL_HOST"], "-P", env["KESTRIX_TEST_MYSQL_PORT"],
          "-u", env["KESTRIX_TEST_MYSQL_USER"]]
password = {"MYSQL_PWD": env["KESTRIX_TEST_MYSQL_PASSWORD"]}


def kestrix_run(session):
    return lambda: measure([kestrix, f"session=demo/sessions/{session}", "logfile=bench.log"] + logon)


def batch():
    with open("/dev/null", "wb") as null:
        return measure(["mariadb"] + client + ["--batch", "--quick", "kestrix_demo", "-e", "SELECT * FROM events"],
                       stdout=null, extra_env=password)


def dump():
    with open("export/events.dump.sql", "wb") as out:
        return measure(["mysqldump"] + client + ["--skip-extended-insert", "--complete-insert", "kestrix_demo", "events"],
                       stdout=out, extra_env=password)


print(f"events: {rows:,} rows x 7 columns, best of {runs} interleaved runs")
paired([("Kestrix -> events.csv", kestrix_run("events_csv.uld")), ("mariadb --batch --quick", batch)])
print(f"{'':28} CSV file {mib('export/events.csv'):.1f} MiB")
sql, dumped = paired([("Kestrix -> events.sql", kestrix_run("events_sql.uld")),
                      ("mysqldump, a row a statement", dump)])
print(f"{'':28} SQL file {mib('export/events.sql'):.1f} MiB, mysqldump's {mib('export/events.dump.sql'):.1f} MiB")
print(f"{'':28} SQL script time / mysqldump time: {sql[0] / dumped[0]:.2f}")
PY
