#!/usr/bin/env bash
# Reads the sanitizer reports of a test run and fails on any report that has
# a frame in Quillet's own code (any of its source folders, tests and
# benchmarks included). Leaks entirely inside GLib, GTK and the engine (their caches and
# one-time initialisation, often with no frames to suppress by) are counted
# but do not fail the run.
# usage: check_reports.sh REPORT_DIR SOURCE_DIR
set -uo pipefail
dir="$1"
src="$2"
[ -d "$dir" ] || { echo "no sanitizer reports: clean run"; exit 0; }
# Every top folder of the source tree that holds C or C++ of the project's
# own, read from the tree so that a new feature's folder counts at once.
folders=$(cd "$src" && for d in */; do
  d="${d%/}"
  [ "$d" = build ] && continue
  [ -n "$(find "$d" \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print -quit)" ] && echo "$d"
done | tr '\n' ' ')
ours=0
theirs=0
for f in "$dir"/*; do
  [ -f "$f" ] || continue
  # One block per report ("Direct leak", "Indirect leak", "ERROR:", "runtime error").
  result=$(awk -v src="$src/" -v folders="$folders" '
    BEGIN { nfolders = split(folders, folder, " ") }
    function flush() { if (block != "") { if (mine) { print "OURS"; print block > "/dev/stderr" } else print "THEIRS" } block=""; mine=0 }
    /(Direct|Indirect) leak of|ERROR: AddressSanitizer|runtime error:/ { flush(); block=$0 "\n"; next }
    block != "" {
      block = block $0 "\n"
      for (i = 1; i <= nfolders; ++i) if (index($0, src folder[i] "/")) { mine=1; break }
    }
    END { flush() }' "$f")
  ours=$((ours + $(grep -c OURS <<<"$result")))
  theirs=$((theirs + $(grep -c THEIRS <<<"$result")))
done
echo "sanitizer reports: $ours in Quillet's code, $theirs inside GLib/GTK/the engine only"
[ "$ours" -eq 0 ]
