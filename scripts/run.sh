#!/usr/bin/env bash
# Installs what is missing, builds Quillet (release) and starts it.
# Any arguments go to the program (one optional address).
set -euo pipefail
cd "$(dirname "$0")/.."
# Said before minutes of installing and building: GTK would only fail later.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<'MSG'
Quillet is a desktop program and needs a graphical display, but neither
DISPLAY nor WAYLAND_DISPLAY is set. Start it from a desktop session, or,
on a machine without one, under a virtual X server:

    xvfb-run -a scripts/run.sh [ADDRESS]
MSG
  exit 1
fi
scripts/deps.sh run
cmake --preset release -DQUILLET_BUILD_TESTS=OFF >/dev/null
cmake --build --preset release -j"$(nproc)"
exec build/release/quillet "$@"
