#!/usr/bin/env bash
# Longer fuzzing: each fuzzer for SECONDS (default 600) from the build tree.
# usage: tests/fuzz/run_long.sh BUILD_DIR [SECONDS]
set -euo pipefail
build="$1" seconds="${2:-600}"
here="$(cd "$(dirname "$0")" && pwd)"
for corpus in "$here"/corpus/*; do
  name=$(basename "$corpus")
  echo "== $name"
  "$here/run_fuzzer.sh" "$build/fuzz/fuzz_$name" "$corpus" "$build/fuzz/long-$name" 2000000000 "$seconds"
done
