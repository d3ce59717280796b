#!/usr/bin/env bash
# Runs one fuzzer for a bounded number of executions over its checked-in
# corpus; new inputs go to a scratch folder, never into the corpus.
# usage: run_fuzzer.sh FUZZER CORPUS SCRATCH RUNS [MAX_SECONDS]
set -euo pipefail
fuzzer="$1" corpus="$2" scratch="$3" runs="$4" seconds="${5:-60}"
rm -rf "$scratch" "$scratch.log"; mkdir -p "$scratch"
log="$scratch.log"
if ! "$fuzzer" -runs="$runs" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$scratch/" "$scratch" "$corpus" >"$log" 2>&1; then
  tail -60 "$log"
  exit 1
fi
grep -E 'stat::number_of_executed_units|Done [0-9]+ runs' "$log" | tail -2
