#!/usr/bin/env bash
# Start-up: a command-line export of one row beside mysqldump dumping the same
# row, as interleaved paired runs (Kestrix, mysqldump, Kestrix, ...). Prints
# each side's median wall time and client CPU, and the median of the pairs'
# time ratios, for a CSV file and for an SQL script of one insert statement
# with its column list (mysqldump --skip-extended-insert --complete-insert,
# the same statement shape). Also lists the shared libraries a command-line
# run has mapped at its end.
#   bench/startup/run.sh [build-dir] [pairs]
# Uses a private server of its own (build/sandbox/startup) and stops it
# again, however the run ends. The exported files go to tmpfs where there is
# one; the runs' home folder (the per-user store and lists) is on the build
# folder's disk, as a user's home would be.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath -m "${1:-$here/build}")
pairs=${2:-41}
cmake --build "$build" --target Kestrix >/dev/null
sandbox=$here/scripts/mariadb-sandbox
server=$build/sandbox/startup
work=
home=
started=
cleanup() {
  if [ -n "$started" ]; then "$sandbox" stop "$server" || true; fi
  if [ -n "$work" ]; then rm -rf "$work"; fi
  if [ -n "$home" ]; then rm -rf "$home"; fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
work=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
home=$(mktemp -d -p "$build")
if ! kill -0 "$(cat "$server/mysqld.pid" 2>/dev/null)" 2>/dev/null; then
  started=1
fi
eval "$("$sandbox" start "$server")"
MYSQL_PWD=$KESTRIX_TEST_MYSQL_PASSWORD mariadb --no-defaults -h "$KESTRIX_TEST_MYSQL_HOST" \
  -P "$KESTRIX_TEST_MYSQL_PORT" -u "$KESTRIX_TEST_MYSQL_USER" <<'SQL'
CREATE DATABASE IF NOT EXISTS kx_bench CHARACTER SET utf8mb4;
DROP TABLE IF EXISTS kx_bench.one_row;
CREATE TABLE kx_bench.one_row (id INT PRIMARY KEY, name VARCHAR(40), city VARCHAR(30),
  amount DECIMAL(12,2), ratio DOUBLE, created DATETIME, flag TINYINT, code CHAR(8),
  note TEXT, qty INT UNSIGNED);
INSERT INTO kx_bench.one_row VALUES (1, 'name 1', 'Oslo', 1.25, 0.142857, '2024-01-01 00:00:01', 1,
  '00000001', 'x', 1);
SQL

mkdir -p "$work/sessions" "$work/export"
for kind in csv sql; do
  {
    echo "[Unload]"
    echo "ConvertType=TableToSelectFile"
    echo "SourceType=Table"
    echo "SourceSchema=kx_bench"
    echo "SourceTable=one_row"
    echo "DestFile=export/one_row.$kind"
    echo "Encoding=UTF-8"
    if [ "$kind" = csv ]; then
      printf '%s\n' "DestType=Csv" "DestDelimiter=," 'DestQuotedBy="' "DestHeader=-1"
    else
      printf '%s\n' "DestType=Sql" "DestDBType=Mysql" "DestTable=one_row" "DestMode=Insert"
    fi
    echo "LoadRowsType=All"
    echo "ErrorsToAllow=50"
  } > "$work/sessions/one_row_$kind.uld"
done
cd "$work"
# The runs use a home of their own, so the user's settings and lists play no part.
HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share XDG_DOCUMENTS_DIR=$home/Documents \
  /usr/bin/python3 - "$build/app/Kestrix" "$pairs" <<'PY'
import os, statistics, subprocess, sys, time

kestrix, pairs = sys.argv[1], int(sys.argv[2])
env = os.environ
logon = [f"mysql_server={env['KESTRIX_TEST_MYSQL_HOST']}", f"mysql_port={env['KESTRIX_TEST_MYSQL_PORT']}",
         f"mysql_username={env['KESTRIX_TEST_MYSQL_USER']}", f"mysql_password={env['KESTRIX_TEST_MYSQL_PASSWORD']}",
         "mysql_database=kx_bench"]
dump = ["mysqldump", "--no-defaults", "-h", env["KESTRIX_TEST_MYSQL_HOST"], "-P", env["KESTRIX_TEST_MYSQL_PORT"],
        "-u", env["KESTRIX_TEST_MYSQL_USER"], "--skip-extended-insert", "--complete-insert", "kx_bench", "one_row"]
dump_env = dict(env, MYSQL_PWD=env["KESTRIX_TEST_MYSQL_PASSWORD"])


def measure(args, run_env, out):
    """Wall time and client CPU (user + system) of one run, in ms."""
    with open(out, "wb") as stdout:
        start = time.monotonic()
        proc = subprocess.Popen(args, stdout=stdout, stderr=subprocess.DEVNULL, env=run_env)
        _, status, usage = os.wait4(proc.pid, 0)
        elapsed = time.monotonic() - start
    if status != 0:
        sys.exit(f"{args[0]} failed with status {status}")
    return elapsed * 1e3, (usage.ru_utime + usage.ru_stime) * 1e3


def libraries(kind):
    """The shared objects a command-line run has opened, from the loader's own trace."""
    trace = subprocess.run([kestrix, f"session=sessions/one_row_{kind}.uld", "logfile=bench.log"] + logon,
                           env=dict(env, LD_DEBUG="files"), capture_output=True, text=True).stderr
    names = set()
    for line in trace.splitlines():
        if "file=" in line and ("needed by" in line or "dynamically loaded by" in line):
            names.add(os.path.basename(line.split("file=")[1].split()[0]))
    return sorted(names)


print(f"1-row export, {pairs} interleaved pairs, medians (ms); load average %.2f %.2f %.2f" % os.getloadavg())
for kind in ("csv", "sql"):
    run = [kestrix, f"session=sessions/one_row_{kind}.uld", "logfile=bench.log"] + logon
    measure(run, env, os.devnull)  # warm-up, not counted
    measure(dump, dump_env, os.devnull)
    ours, theirs = [], []
    for _ in range(pairs):
        ours.append(measure(run, env, os.devnull))
        theirs.append(measure(dump, dump_env, "export/one_row.dump.sql"))
    ratio = statistics.median(a[0] / b[0] for a, b in zip(ours, theirs))
    med = lambda rows, i: statistics.median(r[i] for r in rows)
    print(f"Kestrix -> one_row.{kind:<4} wall {med(ours, 0):6.1f}  cpu {med(ours, 1):6.1f}")
    print(f"mysqldump, the same row   wall {med(theirs, 0):6.1f}  cpu {med(theirs, 1):6.1f}")
    print(f"{'':26}Kestrix / mysqldump time (median of pairs): {ratio:.2f}")
print("load average at the end %.2f %.2f %.2f" % os.getloadavg())
libs = libraries("csv")
print(f"libraries a command-line run loads ({len(libs)}): {' '.join(libs)}")
PY
