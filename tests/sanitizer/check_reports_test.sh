#!/usr/bin/env bash
# The sanitizer report check fails a run on a report with a frame in any of
# the project's own source folders, and only counts reports whose frames are
# all outside them (GLib, GTK, the engine, or another copy of the tree).
# usage: check_reports_test.sh SOURCE_DIR
set -uo pipefail
source_dir="$1"
check="$source_dir/tests/sanitizer/check_reports.sh"
scratch=$(mktemp -d /tmp/quillet-reports-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
# A stand-in source tree: the check reads its folders from the tree.
tree="$scratch/src"
for d in app engine toolkit contentblock tests; do mkdir -p "$tree/$d"; touch "$tree/$d/x.cpp"; done
mkdir -p "$tree/resources" "$tree/build/gen"
touch "$tree/build/gen/quillet_resources.c"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# name | the frame that is not GLib's | the check's exit status
cases=(
  "a frame in app|$tree/app/main.cpp:12|1"
  "a frame in a feature folder|$tree/contentblock/filter_translation.cpp:40|1"
  "a frame in the toolkit|$tree/toolkit/stale_pointer_filter.cpp:7|1"
  "a frame in a test|$tree/tests/support/gtk_main.cpp:20|1"
  "only GLib and the engine|/usr/lib/x86_64-linux-gnu/libwebkitgtk-6.0.so.4+0x1234|0"
  "a folder without code|$tree/resources/quillet.gresource.xml:1|0"
  "generated code in the build tree|$tree/build/gen/quillet_resources.c:3|0"
  "another copy of the tree|/elsewhere/src/app/main.cpp:12|0"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name frame expected <<<"$c"
  reports="$scratch/reports"
  rm -rf "$reports"; mkdir -p "$reports"
  cat >"$reports/report.1" <<REPORT
==1==ERROR: LeakSanitizer: detected memory leaks

Direct leak of 64 byte(s) in 1 object(s) allocated from:
    #0 0x7f0000000001 in malloc (/usr/lib/x86_64-linux-gnu/libasan.so.8+0xd9b8f)
    #1 0x7f0000000002 in g_malloc (/usr/lib/x86_64-linux-gnu/libglib-2.0.so.0+0x5e6d8)
    #2 0x7f0000000003 in frame $frame
REPORT
  out=$("$check" "$reports" "$tree" 2>/dev/null); status=$?
  [ "$status" = "$expected" ] || fail "$name: exit $status, expected $expected ($out)"
done
# No reports at all: a clean run.
"$check" "$scratch/none" "$tree" >/dev/null || fail "no report folder: not a clean run"

[ "$failures" -eq 0 ] && echo "all cases passed"
exit $((failures > 0))
