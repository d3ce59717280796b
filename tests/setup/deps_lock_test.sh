#!/usr/bin/env bash
# scripts/deps.sh while another package manager holds apt's locks: it waits,
# says so, and goes on once they are free; it gives up when the wait runs out.
# What apt and dpkg touch here is a stand-in in a scratch folder (APT_CONFIG,
# DPKG_ADMINDIR): the machine's own locks are never held and nothing is
# installed (the stand-in has no package lists, so an install that got past
# the locks ends with "Unable to locate package").
# usage: deps_lock_test.sh SOURCE_DIR HOLD_FILE_LOCK
set -uo pipefail
source_dir="$1"
holder="$2"
scratch=$(mktemp -d /tmp/quillet-deps-XXXXXX)
holders=()
trap 'for p in "${holders[@]}"; do kill "$p" 2>/dev/null; done; rm -rf "$scratch"' EXIT
mkdir -p "$scratch/dpkg" "$scratch/lists/partial" "$scratch/cache/archives/partial"
: >"$scratch/dpkg/status"
: >"$scratch/sources.list"
cat >"$scratch/apt.conf" <<EOF
Dir::State::status "$scratch/dpkg/status";
Dir::State::Lists "$scratch/lists/";
Dir::Cache "$scratch/cache/";
Dir::Etc::sourcelist "$scratch/sources.list";
Dir::Etc::sourceparts "$scratch/no-parts";
EOF
export APT_CONFIG="$scratch/apt.conf" DPKG_ADMINDIR="$scratch/dpkg"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Takes the lock on FILE in the background until told to let go; returns once
# it is held. The holder's process id is in $held.
hold() {
  local out="$scratch/holder.$RANDOM"
  "$holder" "$1" 600 >"$out" &
  held=$!
  holders+=("$held")
  for _ in $(seq 1 100); do
    grep -q locked "$out" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "the lock on $1 was never taken"; exit 1
}

# Waits until deps.sh has said TEXT (fixed string) in its output file.
wait_for_output() {
  for _ in $(seq 1 600); do
    grep -qF "$1" "$scratch/deps.out" && return 0
    kill -0 "$deps" 2>/dev/null || break
    sleep 0.1
  done
  return 1
}

# 1. The lists' lock (taken by "apt-get update") and the dpkg front-end lock
#    (taken by "apt-get install") are busy: each is waited for, with a word,
#    and let go only once deps.sh has said it is waiting.
hold "$scratch/lists/lock"; lists_holder=$held
hold "$scratch/dpkg/lock-frontend"; frontend_holder=$held
QUILLET_APT_LOCK_WAIT=60 "$source_dir/scripts/deps.sh" >"$scratch/deps.out" 2>&1 &
deps=$!
if wait_for_output "Waiting for another package manager to finish: Could not get lock $scratch/lists/lock"; then
  kill "$lists_holder"
else
  fail "no word of waiting for the package lists' lock"
fi
if wait_for_output "Waiting for cache lock: Could not get lock $scratch/dpkg/lock-frontend"; then
  kill "$frontend_holder"
else
  fail "no word of waiting for the dpkg lock"
fi
status=0
wait "$deps" || status=$?
output=$(cat "$scratch/deps.out")
echo "$output"
[ $status -ne 0 ] || fail "the stand-in install cannot succeed, yet deps.sh exited 0"
grep -q "Unable to locate package build-essential" <<<"$output" || fail "the install never got past the locks"
grep -q "Unable to acquire the dpkg frontend lock" <<<"$output" && fail "gave up on the dpkg lock"

# 2. A lock that stays busy past the wait: deps.sh gives up with apt's own
#    error instead of waiting for ever (the test's time limit would end it).
hold "$scratch/lists/lock"
status=0
output=$(QUILLET_APT_LOCK_WAIT=2 "$source_dir/scripts/deps.sh" 2>&1) || status=$?
echo "$output"
[ $status -ne 0 ] || fail "a lock never freed still let deps.sh succeed"
grep -q "E: Could not get lock $scratch/lists/lock" <<<"$output" || fail "no error for the lock never freed"

[ $failures -eq 0 ] && echo "passed" || exit 1
