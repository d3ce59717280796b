#!/usr/bin/env bash
# Installs the Debian packages Quillet needs to build, run and test; skips what is present.
# usage: deps.sh [run|all] [--list]
#   run    only what building and running the browser needs (scripts/run.sh)
#   all    that and what the tests need, the npm oracle included (the default)
#   --list prints the packages the choice needs, one a line, and installs nothing
# Another package manager at work (unattended upgrades on a freshly booted
# machine, say) is waited for, up to QUILLET_APT_LOCK_WAIT seconds (600).
set -euo pipefail
mode=all list=no
for arg in "$@"; do
  case $arg in
    run|all) mode=$arg ;;
    --list) list=yes ;;
    *) echo "usage: $0 [run|all] [--list]" >&2; exit 2 ;;
  esac
done
# What the browser is built from and runs with. libsoup is the engine's own
# dependency as well as the tests' server.
run_packages=(
  build-essential cmake pkg-config git
  libwebkitgtk-6.0-dev libgtkmm-4.0-dev libsoup-3.0-dev libpoppler-glib-dev libcairo2-dev
  libgnutls28-dev libjson-glib-dev libsqlite3-dev
  glib-networking libglib2.0-bin gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  bubblewrap xdg-dbus-proxy fonts-dejavu-core
  webext-ublock-origin-firefox
)
# What only the tests and benchmarks use.
test_packages=(
  libgtest-dev libgmock-dev googletest libbenchmark-dev libx11-dev
  xvfb xauth xdotool dbus-daemon poppler-utils openssl desktop-file-utils appstream imagemagick
  locales cups-daemon cups-client
  clang libclang-rt-14-dev dpkg-dev file
  nodejs node-har-validator node-har-schema curl
  sqlite3 python3
)
packages=("${run_packages[@]}")
[ "$mode" = all ] && packages+=("${test_packages[@]}")
if [ "$list" = yes ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi
lock_wait="${QUILLET_APT_LOCK_WAIT:-600}"
SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo

# apt-get waits for the dpkg lock itself (DPkg::Lock::Timeout) and says so on
# each try, but not for the package lists' lock that "update" takes: a
# command refused for a lock is tried again, with a word to the user, until
# the wait runs out.
apt_get() {
  local deadline=$((SECONDS + lock_wait)) errors status
  errors=$(mktemp)
  while true; do
    status=0
    $SUDO env DEBIAN_FRONTEND=noninteractive \
      apt-get -o DPkg::Lock::Timeout="$lock_wait" "$@" 2>"$errors" || status=$?
    if [ $status -eq 0 ]; then
      cat "$errors" >&2; rm -f "$errors"; return 0
    fi
    if ! grep -q "Could not get lock" "$errors" || [ $SECONDS -ge $deadline ]; then
      cat "$errors" >&2; rm -f "$errors"; return $status
    fi
    echo "Waiting for another package manager to finish: $(grep -m1 -o 'Could not get lock.*' "$errors")"
    sleep 5
  done
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  apt_get update -qq
  apt_get install -y --no-install-recommends "${missing[@]}"
fi

[ "$mode" = run ] && exit 0

# The content-blocking comparison's oracle, an independent filter-matching
# library from npm (tests/contentblock/oracle/package.json).
oracle="$(cd "$(dirname "$0")/.." && pwd)/tests/contentblock/oracle"
if [ ! -d "$oracle/node_modules/@ghostery/adblocker" ]; then
  # Debian's own nodejs comes without npm; a nodejs that brings it is kept.
  command -v npm >/dev/null || apt_get install -y --no-install-recommends npm
  echo "Installing the filter-matching oracle from npm"
  npm install --no-audit --no-fund --prefix "$oracle" >/dev/null || echo "The filter-matching oracle could not be installed; its comparison test will say so."
fi
