#!/usr/bin/env bash
# Builds the Debian package, installs it with apt-get, starts the installed
# program from /usr/bin (a system folder: the profile goes to the user's data
# folder), and removes the package again.
# usage: package_test.sh BUILD_DIR
set -euo pipefail
build="$1"
work=$(mktemp -d /tmp/quillet-pkg-XXXXXX)
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  if dpkg-query -W -f='${Status}' quillet 2>/dev/null | grep -q "install ok installed"; then
    DEBIAN_FRONTEND=noninteractive apt-get remove -y -q quillet >/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
if [ -x /usr/bin/quillet ] && ! dpkg -S /usr/bin/quillet >/dev/null 2>&1; then
  echo "a quillet not from a package is in /usr/bin; not touching it"; exit 1
fi
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" >/dev/null)
deb=$(ls "$work"/quillet_*.deb)
dpkg-deb -f "$deb" Depends | tee "$work/depends"
grep -q 'libwebkitgtk-6.0-4' "$work/depends" || { echo "the package does not depend on WebKitGTK"; exit 1; }
grep -q 'libgtkmm-4.0' "$work/depends" || { echo "the package does not depend on gtkmm"; exit 1; }
DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb" >/dev/null
[ -x /usr/bin/quillet ] || { echo "not installed"; exit 1; }
[ -f /usr/share/applications/io.github.quillet.Quillet.desktop ] || { echo "no .desktop file"; exit 1; }

mkdir -p "$work/data"
(cd "$work" && XDG_DATA_HOME="$work/data" /usr/bin/quillet 'data:text/html,<title>Packaged</title>' >/dev/null 2>&1) &
pid=$!
for _ in $(seq 1 300); do
  xdotool search --name '^Quillet \+ Packaged$' >/dev/null 2>&1 && break
  sleep 0.2
done
xdotool search --name '^Quillet \+ Packaged$' >/dev/null || { echo "the packaged program did not load its page"; exit 1; }
[ -d "$work/data/quillet/CustomCache" ] || { echo "the profile is not in the user's data folder"; exit 1; }
[ ! -e /usr/bin/CustomCache ] || { echo "the profile went into /usr/bin"; exit 1; }
kill "$pid"; wait "$pid" 2>/dev/null || true; pid=""

DEBIAN_FRONTEND=noninteractive apt-get remove -y -q quillet >/dev/null
[ ! -e /usr/bin/quillet ] || { echo "not removed"; exit 1; }
[ ! -e /usr/share/applications/io.github.quillet.Quillet.desktop ] || { echo "desktop file left behind"; exit 1; }
echo "package test passed"
