#!/usr/bin/env bash
# Runs the installer through a real installation on this machine:
#   1. installs what is missing (scripts/install-deps.sh),
#   2. builds the installer with the local profile (build/demo, Release),
#   3. makes the demo package (demo/: Brellix.exe, a small GTK program, its uninstaller and a few
#      files and folders), signs it with minisign as its publisher would (the local signing key
#      /tmp/vantoria-local/minisign.key, whose public key the build compiled into the installer),
#      and serves both with an unprivileged nginx on https://127.0.0.1:47443, whose certificate the
#      test certificate authority at /tmp/vantoria-local/ca.pem signed, which also answers and
#      logs the statistics requests,
#   4. runs the installer: in your display when there is one (you click through it), otherwise
#      in an Xvfb of its own, driven by this script, with a screenshot of every page in
#      build/demo/screens/,
#   5. prints where the product, its links, its registry entries, its install record and the
#      received statistics events are, and that the package's signature was checked. The server
#      is stopped when the script ends.
#
#   scripts/demo.sh [--headless]     --headless: use Xvfb even when a display is available
# DEMO_JOBS=<n> limits the build's parallel jobs (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
# The harness package (scripts/vantoria_harness), run as python3 -m vantoria_harness.<module>.
export PYTHONPATH="$repo/scripts${PYTHONPATH:+:$PYTHONPATH}"

headless=0
for arg in "$@"; do
  case $arg in
    --headless) headless=1 ;;
    *) echo "usage: scripts/demo.sh [--headless]" >&2; exit 2 ;;
  esac
done

build=$repo/build/demo
ca=/tmp/vantoria-local/ca.pem
signing_key=/tmp/vantoria-local/minisign.key
site=$build/site
screens=$build/screens
jobs=${DEMO_JOBS:-$(nproc)}

say() { printf '\n== %s\n' "$*"; }

server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  # Should the server's supervisor have died first, nginx itself must not be left running.
  if [ -s "$site/logs/nginx.pid" ]; then
    local pid
    pid=$(cat "$site/logs/nginx.pid")
    if [ -r "/proc/$pid/cmdline" ] && tr '\0' ' ' < "/proc/$pid/cmdline" | grep -q -- "-p $site/"; then
      kill "$pid" 2>/dev/null || true
    fi
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

say "dependencies"
scripts/install-deps.sh

say "test certificate authority"
python3 -m vantoria_harness.local_site ca --ca "$ca"

say "building the installer (local profile, Release) in $build"
mkdir -p "$build"
# -O2 rather than CMake's -O3: GCC 12 reports false -Wrestrict findings in std::string at -O3,
# which -Werror turns into a failed build.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DVANTORIA_PROFILE=local -DVANTORIA_LOCAL_CA="$ca" -DVANTORIA_LOCAL_SIGNING_KEY="$signing_key" \
  -DVANTORIA_TESTS=OFF > "$build/configure.log" 2>&1 \
  || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" -j "$jobs" --target VantoriaSetup toolkit_render
installer=$(find "$build" -type f -name VantoriaSetup -perm -u+x -print -quit)
# The key its statistics events are signed with, to check the events the site receives.
stats_key=$(python3 -m vantoria_harness.local_site build-setting "$build" VANTORIA_STATS_SIGNING_KEY)
[ -n "$installer" ] || { echo "the build made no VantoriaSetup" >&2; exit 1; }
skin=$build/resources/skin

say "demo package"
tree=$build/package-tree
rm -rf "$tree"
mkdir -p "$tree"
cp -a demo/package/. "$tree/"
# shellcheck disable=SC2046  # pkg-config prints several words on purpose
cc -std=c11 -O2 -Wall -Wextra -Wpedantic -Werror -o "$tree/Brellix.exe" demo/brellix/brellix.c \
  $(pkg-config --cflags --libs gtk+-3.0)
# What the package brings, for its uninstaller.
(cd "$tree" && find . -type f ! -name uninst.manifest | sed 's|^\./||' | LC_ALL=C sort > uninst.manifest)
python3 -m vantoria_harness.local_site package "$tree" "$build/package.zip"
unzip -Z "$build/package.zip" | sed 's/^/   /'

say "the publisher's signature (minisign, key $signing_key)"
python3 -m vantoria_harness.local_site sign "$build/package.zip" --key "$signing_key"
sed 's/^/   /' "$build/package.zip.minisig"

say "serving https://127.0.0.1:47443 (nginx, prefix $site)"
rm -rf "$site"
python3 -m vantoria_harness.local_site serve "$site" --package "$build/package.zip" --signature "$build/package.zip.minisig" \
  --ca "$ca" > "$build/site.log" 2>&1 &
server_pid=$!
for _ in $(seq 100); do
  grep -q '^serving' "$build/site.log" 2>/dev/null && break
  kill -0 "$server_pid" 2>/dev/null || { cat "$build/site.log" >&2; exit 1; }
  sleep 0.1
done
grep -q '^serving' "$build/site.log" || { echo "the server did not come up:" >&2; cat "$build/site.log" >&2; exit 1; }
echo "   package: https://127.0.0.1:47443/dl/qmvt/package.zip"
echo "   its signature: https://127.0.0.1:47443/dl/qmvt/package.zip.minisig"
echo "   statistics: https://127.0.0.1:47443/api/count/flow (logged in $site/logs/stats.log)"

# Run as root, the installer installs for every user of the machine; the demo keeps those
# machine folders (/opt, /usr/local/share/applications, /var/lib/winreg) in build/demo/machine.
if [ "$(id -u)" -eq 0 ]; then
  export VANTORIA_MACHINE_ROOT=$build/machine
  rm -rf "$VANTORIA_MACHINE_ROOT"
  mkdir -p "$VANTORIA_MACHINE_ROOT"
  echo "   run as root: installing for every user, machine folders under $VANTORIA_MACHINE_ROOT"
fi

# The installer reads its channel values from its own file name (..._<pos>_<bdvid>).
setup=$build/VantoriaSetup_demo_local
cp -f "$installer" "$setup"

if [ "$headless" -eq 0 ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -n "${DISPLAY:-}" ] && ! xdpyinfo > /dev/null 2>&1; then
  echo "   DISPLAY=$DISPLAY does not answer: running without it"
  headless=1
fi
if [ "$headless" -eq 0 ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  say "running the installer in your display: click 立即安装, then 安装完成"
  "$setup" || echo "   the installer exited with code $?"
else
  say "running the installer in Xvfb, driven by this script (screenshots in $screens)"
  python3 -m vantoria_harness.demo_drive --installer "$setup" --render-tool "$build/toolkit/toolkit_render" \
    --skin "$skin" --shots "$screens" --site "$site"
fi

say "what the installation left"
sleep 0.5  # a statistics request still on its way
status=0
python3 -m vantoria_harness.demo_report --site "$site" --stats-key "$stats_key" --package "$build/package.zip" \
  --signing-key "$signing_key" || status=$?
if [ "$status" -eq 0 ]; then
  say "done; the server stops now"
else
  say "done, with missing pieces (see above); the server stops now"
fi
exit "$status"
