# Sourced by a benchmark script once it has set `here` (the checkout) and
# `build` (the build folder): starts the demo server of scripts/run, loading
# the demo database when needed, with the environment the tests read
# (KESTRIX_TEST_MYSQL_*), and makes a work folder `$work` on tmpfs where there
# is one, so the disk does not set the pace. However the script ends, the
# work folder goes and the server stops again; a demo server that was already
# running is left running.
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
work=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
if ! kill -0 "$(cat "$demo/mariadb/mysqld.pid" 2>/dev/null)" 2>/dev/null; then
  started=1  # set before the start, so a start that fails halfway is stopped too
fi
eval "$("$sandbox" start "$demo/mariadb")"
"$here/scripts/load-demo"
