#!/usr/bin/env bash
# scripts/run.sh without a display says so, and how to run it under
# xvfb-run, before installing or building anything; with one it goes on,
# installing only what running needs.
# It runs from a copy whose deps.sh only leaves a mark, so nothing is
# installed or built here.
# usage: run_display_test.sh SOURCE_DIR
set -uo pipefail
source_dir="$1"
scratch=$(mktemp -d /tmp/quillet-run-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/scripts"
cp "$source_dir/scripts/run.sh" "$scratch/scripts/"
cat >"$scratch/scripts/deps.sh" <<'EOF'
#!/usr/bin/env bash
echo "$*" >"$(dirname "$0")/../deps-ran"
exit 3
EOF
chmod +x "$scratch/scripts/deps.sh"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# name | environment | whether set-up should start
cases=(
  "no display||no"
  "X display|DISPLAY=:99|yes"
  "Wayland display|WAYLAND_DISPLAY=wayland-9|yes"
  "empty X display|DISPLAY=|no"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name setting starts <<<"$c"
  rm -f "$scratch/deps-ran"
  status=0
  output=$(env -u DISPLAY -u WAYLAND_DISPLAY $setting "$scratch/scripts/run.sh" 2>&1) || status=$?
  if [ "$starts" = yes ]; then
    [ -e "$scratch/deps-ran" ] || fail "$name: set-up did not start"
    [ "$(cat "$scratch/deps-ran" 2>/dev/null)" = run ] || fail "$name: set-up not asked for running only"
    [ $status -eq 3 ] || fail "$name: exit $status, not the set-up's 3"
  else
    [ ! -e "$scratch/deps-ran" ] || fail "$name: set-up started before the display was checked"
    [ $status -ne 0 ] || fail "$name: exit 0"
    grep -q "needs a graphical display" <<<"$output" || fail "$name: does not say a display is needed: $output"
    grep -q "xvfb-run -a scripts/run.sh" <<<"$output" || fail "$name: does not say how to use xvfb-run: $output"
  fi
done

# Running needs none of the tests' packages nor their npm oracle; the tests
# need everything running needs.
run_list=$("$source_dir/scripts/deps.sh" run --list) || fail "deps.sh run --list failed"
all_list=$("$source_dir/scripts/deps.sh" --list) || fail "deps.sh --list failed"
for p in libgtest-dev xvfb xdotool node-har-validator nodejs; do
  grep -qx "$p" <<<"$run_list" && fail "running installs the tests' $p"
  grep -qx "$p" <<<"$all_list" || fail "the tests lack $p"
done
for p in $run_list; do
  grep -qx "$p" <<<"$all_list" || fail "the tests lack running's $p"
done
grep -qx libwebkitgtk-6.0-dev <<<"$run_list" || fail "running lacks the engine"
"$source_dir/scripts/deps.sh" bogus >/dev/null 2>&1 && fail "an unknown choice was taken"

[ $failures -eq 0 ] && echo "passed" || exit 1
