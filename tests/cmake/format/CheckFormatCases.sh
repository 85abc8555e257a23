#!/usr/bin/env bash
# scripts/check-format on a small tree of its own: it must fail on a file that
# is not formatted (naming it and the command that fixes it), fix it with
# --fix, find the files without git while leaving build folders out, and
# refuse a clang-format of another version.
#   CheckFormatCases.sh SOURCE_DIR WORK_DIR
set -euo pipefail
src=$1 work=$2
rm -rf "$work"
mkdir -p "$work/tree/scripts" "$work/tree/engine" "$work/tree/build-x" "$work/bin"
cp "$src/scripts/check-format" "$work/tree/scripts/"
cp "$src/.clang-format" "$work/tree/"
cd "$work/tree"

fail() { echo "FAILED: $*" >&2; exit 1; }

printf 'int  Twice(int x){return x*2;}\n' >engine/Bad.cpp
printf 'int Once(int x) { return x; }\n' >engine/Good.h
cp engine/Bad.cpp build-x/Generated.cpp

# Not a git checkout: the source folders are searched, build-x is not.
set +e
scripts/check-format >out.txt 2>&1
rc=$?
set -e
[ $rc = 1 ] || { cat out.txt; fail "an unformatted file gave exit $rc"; }
grep -qx '  engine/Bad.cpp' out.txt || { cat out.txt; fail "engine/Bad.cpp not listed"; }
grep -q 'Generated.cpp\|Good.h' out.txt && { cat out.txt; fail "a build folder's or a formatted file listed"; }
grep -qx 'Fix them with: scripts/check-format --fix engine/Bad.cpp' out.txt || { cat out.txt; fail "no fix line"; }

# Only the files named are checked; other kinds of files are skipped.
scripts/check-format engine/Good.h .clang-format || fail "a formatted file named alone did not pass"

scripts/check-format --fix engine/Bad.cpp
[ "$(cat engine/Bad.cpp)" = 'int Twice(int x) { return x * 2; }' ] || { cat engine/Bad.cpp; fail "--fix did not format"; }
scripts/check-format || fail "the tree still fails after --fix"

# Another major version formats differently: refused, whatever it would say.
printf '#!/bin/sh\necho "clang-format version 15.0.7"\n' >"$work/bin/clang-format-14"
chmod +x "$work/bin/clang-format-14"
set +e
PATH="$work/bin:$PATH" scripts/check-format >out.txt 2>&1
rc=$?
set -e
[ $rc = 2 ] && grep -q 'not version 14' out.txt || { cat out.txt; fail "version 15 gave exit $rc"; }
echo "check-format cases passed"
