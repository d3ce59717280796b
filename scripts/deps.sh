#!/usr/bin/env bash
# Installs the Debian packages Quillet needs to build, run and test; skips what is present.
set -euo pipefail
packages=(
  build-essential cmake pkg-config git
  libwebkitgtk-6.0-dev libgtkmm-4.0-dev libsoup-3.0-dev libpoppler-glib-dev libcairo2-dev
  libgnutls28-dev
  glib-networking libglib2.0-bin gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  bubblewrap xdg-dbus-proxy fonts-dejavu-core
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth xdotool poppler-utils openssl desktop-file-utils appstream imagemagick
  locales cups-daemon cups-client
  clang libclang-rt-14-dev dpkg-dev file
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
