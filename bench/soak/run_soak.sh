#!/bin/bash
# Builds the release preset's soak program and runs it under a virtual
# display; the figures go to stdout and to soak-<date>.log in the build folder.
# usage: bench/soak/run_soak.sh [NAVIGATIONS]   (default 1000)
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset release >/dev/null
cmake --build build/release -j"$(nproc)" --target quillet_soak >/dev/null
log="build/release/soak-$(date +%Y%m%d-%H%M%S).log"
xvfb-run -a build/release/bench/quillet_soak "${1:-1000}" 2>&1 | tee "$log"
