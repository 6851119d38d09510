#!/usr/bin/env bash
# Installs everything the build, the tests, the demo and the benchmarks need (Debian 12).
# Idempotent; runs as root or through sudo.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ninja-build
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev
  libcurl4-openssl-dev libcurl3-gnutls libssl-dev zlib1g-dev libdeflate-dev libpugixml-dev
  libc-ares-dev glib-networking gsettings-desktop-schemas libglib2.0-bin
  libgtk-3-dev libcairo2-dev libpango1.0-dev
  fonts-wqy-microhei
  nginx-light openssl curl tinyproxy-bin python3-dnslib minisign
  zip unzip libarchive-tools p7zip-full python3
  xvfb xauth xdotool x11-utils imagemagick xcompmgr
  desktop-file-utils
  at-spi2-core python3-pyatspi dbus weston
  mmdebstrap bubblewrap
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
