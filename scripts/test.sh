#!/usr/bin/env bash
# Installs what is missing, builds Quillet with its tests and runs them all
# under a virtual X server. Usage: scripts/test.sh [preset] [extra ctest args]
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-debug}"
shift || true
scripts/deps.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j"$(nproc)"
# The engine's processes and GTK need a display; the tests start their own
# servers on 127.0.0.1. No session bus is needed. -noreset: an X server
# resets when its last client leaves and drops every connection that arrives
# during the reset; between two tests there is often no client left.
export NO_AT_BRIDGE=1
extra=()
if [ "$preset" = asan ]; then
  rm -rf build/asan/sanitizer; mkdir -p build/asan/sanitizer
  # The package tests build and install a release package: nothing of the
  # sanitized build runs in them, and building takes longer than they allow.
  extra=(-LE desktop)
fi
status=0
xvfb-run -a -s "-noreset -screen 0 1280x1024x24" \
  ctest --preset "$preset" -j"$(nproc)" --timeout 300 "${extra[@]}" "$@" || status=$?
if [ "$preset" = asan ]; then
  tests/sanitizer/check_reports.sh build/asan/sanitizer "$PWD" || status=1
fi
exit $status
