#!/usr/bin/env bash
# Exports a million rows with Kestrix and reports time, client CPU and peak
# memory beside a peer reading the same table, in one run:
#   - CSV (the demo session demo/sessions/events_csv.uld) beside
#     `mariadb --batch --quick`;
#   - an SQL script of one insert statement per row, with its column list,
#     of a million-row table of ten columns (numbers, decimals, doubles,
#     texts, dates, a TEXT column; made once in the database kx_bench) beside
#     `mysqldump --skip-extended-insert --complete-insert` (the same statement
#     shape), both writing their file into a tmpfs folder.
# Each case runs beside its peer as interleaved pairs; the medians of wall
# time and client CPU (user + system, the steadier figure on a busy machine)
# are printed, with the median of the pairs' time ratios and the load average
# before and after.
#   bench/export/run.sh [build-dir] [runs] [csv|sql|all]
# Starts the demo server of scripts/run (loading the demo database when
# needed) and stops it again, however the run ends; a demo server that was
# already running is left running.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
# The run works in a folder of its own: a relative build folder is taken from
# where the script was started.
build=$(realpath -m "${1:-$here/build}")
runs=${2:-5}
cases=${3:-all}
cmake --build "$build" --target Kestrix >/dev/null
# shellcheck source=bench/demo-server.sh
. "$here/bench/demo-server.sh"
# The ten-column table, made once from a number sequence.
client() {
  MYSQL_PWD=$KESTRIX_TEST_MYSQL_PASSWORD mariadb --no-defaults -h "$KESTRIX_TEST_MYSQL_HOST" \
    -P "$KESTRIX_TEST_MYSQL_PORT" -u "$KESTRIX_TEST_MYSQL_USER" "$@"
}
if [ "$(client -N -e 'SELECT COUNT(*) FROM kx_bench.rows10' 2>/dev/null || true)" != 1000000 ]; then
  echo "export bench: making kx_bench.rows10 (a million rows, ten columns)" >&2
  client <<'SQL'
CREATE DATABASE IF NOT EXISTS kx_bench CHARACTER SET utf8mb4;
USE kx_bench;
DROP TABLE IF EXISTS kx_bench.rows10;
CREATE TABLE kx_bench.rows10 (id INT PRIMARY KEY, name VARCHAR(40), city VARCHAR(30),
  amount DECIMAL(12,2), ratio DOUBLE, created DATETIME, flag TINYINT, code CHAR(8),
  note TEXT, qty INT UNSIGNED);
INSERT INTO kx_bench.rows10 SELECT seq, CONCAT('name ', seq), ELT(1 + seq % 4, 'Oslo', 'Lyon', 'Graz',
  'Porto'), seq * 1.25, seq / 7, '2024-01-01' + INTERVAL seq SECOND, seq % 2, LPAD(seq, 8, '0'),
  REPEAT('x', seq % 50), seq % 1000 FROM seq_1_to_1000000;
SQL
fi

mkdir -p "$work/demo/sessions"
cp "$here/demo/sessions/events_csv.uld" "$work/demo/sessions/"
cat > "$work/demo/sessions/rows10_sql.uld" <<'ULD'
[Unload]
ConvertType=TableToSelectFile
SourceType=Table
DestType=Sql
SourceStoreType=
SourceSchema=kx_bench
SourceTable=rows10
DestFile=export/rows10.sql
Encoding=UTF-8
DestDBType=Mysql
DestSchema=
DestTable=rows10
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
/usr/bin/python3 - "$build/app/Kestrix" "$runs" "$cases" <<'PY'
import os, statistics, subprocess, sys, time

kestrix, runs, cases = sys.argv[1], int(sys.argv[2]), sys.argv[3]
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


def load():
    return " ".join(f"{x:.2f}" for x in os.getloadavg())


def paired(ours, peer):
    """Runs our case and its peer as `runs` interleaved pairs (the order alternating)
    and prints the medians of each side and of the pairs' ratios."""
    results = {ours[0]: [], peer[0]: []}
    for n in range(runs):
        for name, run in (ours, peer) if n % 2 == 0 else (peer, ours):
            results[name].append(run())
    medians = []
    for name, _ in (ours, peer):
        r = results[name]
        wall, cpu = statistics.median(x[0] for x in r), statistics.median(x[1] for x in r)
        peak = max(x[2] for x in r)
        print(f"{name:<28} {wall:7.2f} s  {rows / wall:>10,.0f} rows/s  cpu {cpu:6.2f} s "
              f"({cpu / rows * 1e6:4.2f} us/row)  peak {peak:7.1f} MiB")
        medians.append((wall, cpu))
    pairs = list(zip(results[ours[0]], results[peer[0]]))
    print(f"{'':28} time ratio (median of {runs} pairs): "
          f"{statistics.median(a[0] / b[0] for a, b in pairs):.2f}, "
          f"CPU ratio: {statistics.median(a[1] / b[1] for a, b in pairs):.2f}")
    return medians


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
    with open("export/rows10.dump.sql", "wb") as out:
        return measure(["mysqldump"] + client + ["--skip-extended-insert", "--complete-insert", "kx_bench", "rows10"],
                       stdout=out, extra_env=password)


print(f"{runs} interleaved pairs a case, medians; {os.cpu_count()} CPUs, load average {load()}")
if cases in ("all", "csv"):
    print(f"events: {rows:,} rows x 7 columns")
    paired(("Kestrix -> events.csv", kestrix_run("events_csv.uld")), ("mariadb --batch --quick", batch))
    print(f"{'':28} CSV file {mib('export/events.csv'):.1f} MiB")
if cases in ("all", "sql"):
    print(f"rows10: {rows:,} rows x 10 columns")
    paired(("Kestrix -> rows10.sql", kestrix_run("rows10_sql.uld")), ("mysqldump, a row a statement", dump))
    print(f"{'':28} SQL file {mib('export/rows10.sql'):.1f} MiB, "
          f"mysqldump's {mib('export/rows10.dump.sql'):.1f} MiB")
print(f"load average after: {load()}")
PY
