#!/usr/bin/env bash
# Installs into a temporary prefix: files where the desktop looks for them,
# valid .desktop and metainfo files, and the installed program starts.
# usage: install_test.sh BUILD_DIR
set -euo pipefail
build="$1"
prefix=$(mktemp -d /tmp/quillet-prefix-XXXXXX)
trap 'kill $pid 2>/dev/null || true; rm -rf "$prefix"' EXIT
pid=""
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/quillet share/applications/io.github.quillet.Quillet.desktop \
         share/metainfo/io.github.quillet.Quillet.metainfo.xml; do
  [ -e "$prefix/$f" ] || { echo "missing: $f"; exit 1; }
done
for s in 16 32 48 64 128 256; do
  icon="$prefix/share/icons/hicolor/${s}x${s}/apps/io.github.quillet.Quillet.png"
  [ -f "$icon" ] || { echo "missing icon $s"; exit 1; }
  file "$icon" | grep -q "PNG image data, $s x $s" || { echo "icon $s has the wrong size"; exit 1; }
done
# Nothing outside the prefix: the installer touched only these folders.
[ "$(ls "$prefix")" = "$(printf 'bin\nshare')" ] || { echo "unexpected files in the prefix"; ls "$prefix"; exit 1; }
desktop-file-validate "$prefix/share/applications/io.github.quillet.Quillet.desktop"
grep -q '^Exec=quillet %u$' "$prefix/share/applications/io.github.quillet.Quillet.desktop"
grep -q 'x-scheme-handler/http;x-scheme-handler/https;' "$prefix/share/applications/io.github.quillet.Quillet.desktop"
appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/io.github.quillet.Quillet.metainfo.xml"

# A writable prefix keeps the profile beside the executable.
"$prefix/bin/quillet" 'data:text/html,<title>Installed</title>' >/dev/null 2>&1 &
pid=$!
for _ in $(seq 1 300); do
  xdotool search --name '^Quillet \+ Installed$' >/dev/null 2>&1 && break
  sleep 0.2
done
xdotool search --name '^Quillet \+ Installed$' >/dev/null || { echo "the installed program did not load its page"; exit 1; }
[ -d "$prefix/bin/CustomCache" ] || { echo "no profile beside the executable"; exit 1; }
echo "install test passed"
