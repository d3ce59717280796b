#!/usr/bin/env bash
# Installs what is missing, builds Quillet (release) and starts it.
# Any arguments go to the program (one optional address).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset release -DQUILLET_BUILD_TESTS=OFF >/dev/null
cmake --build --preset release -j"$(nproc)"
exec build/release/quillet "$@"
