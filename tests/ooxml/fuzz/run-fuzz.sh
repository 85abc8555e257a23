#!/bin/sh
# Builds the fuzz targets of the XML tokenizer, the plain tree and the zip reader
# with libFuzzer and AddressSanitizer (clang), and runs each for a few seconds.
# Usage: run-fuzz.sh SOURCE_DIR WORK_DIR [SECONDS]
set -eu
src=$1
work=$2
seconds=${3:-5}
if ! command -v clang++ >/dev/null 2>&1; then
  echo "clang++ not installed: fuzzing skipped"
  exit 77
fi
mkdir -p "$work/obj"
cxx="clang++"
command -v ccache >/dev/null 2>&1 && cxx="ccache clang++"
flags="-std=c++20 -g -O1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -I$src"
units="ooxml/oxPXML ooxml/oxPXMLUtils ooxml/oxPWriteXML ooxml/oxPSimpleDOM ooxml/XLSZlib ooxml/XLSZip ooxml/XLSPackageZIP
platform/rtl/SysUtils platform/rtl/AtomicFile platform/rtl/CompanionFiles platform/rtl/FolderWalk platform/rtl/StopSignals platform/rtl/Classes platform/rtl/StrUtils platform/rtl/Utf"
pids=""
for u in $units; do
  o="$work/obj/$(echo "$u" | tr / _).o"
  $cxx $flags -c "$src/$u.cpp" -o "$o" &
  pids="$pids $!"
done
for p in $pids; do wait "$p"; done
status=0
for t in FuzzTokenizer FuzzSimpleDom FuzzZipReader; do
  $cxx $flags -fsanitize=fuzzer "$src/tests/ooxml/fuzz/$t.cpp" "$work"/obj/*.o -lz -o "$work/$t"
  mkdir -p "$work/corpus-$t"
  if ! "$work/$t" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=65536 -artifact_prefix="$work/" \
      "$work/corpus-$t" > "$work/$t.log" 2>&1; then
    echo "== $t found a fault:"
    tail -60 "$work/$t.log"
    status=1
  else
    tail -1 "$work/$t.log"
  fi
done
exit $status
