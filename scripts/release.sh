#!/usr/bin/env bash
# Builds the installer file that is shipped: a Release build of one profile, linked for desktops
# (cmake/DesktopRelease.cmake: what desktops lack is linked in, and the build fails when the file
# asks the system for more than glibc, GTK 3, cairo, pango, GLib, Xlib, OpenSSL 3 and fontconfig, or for
# a newer glibc or OpenSSL than the README promises). Writes the stripped file and its SHA-256:
#
#   <out>/VantoriaSetup  <out>/VantoriaSetup.sha256
#
#   scripts/release.sh [--profile shipped|local] [--out DIR]
#
# Defaults: the shipped profile, into build/release-<profile>/out. The local profile trusts the
# test authority at /tmp/vantoria-local/ca.pem (as the demo and the tests do).
# RELEASE_JOBS=<n> limits the build's parallel jobs (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

profile=shipped
out=""
while [ $# -gt 0 ]; do
  case $1 in
    --profile) profile=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    *) echo "usage: scripts/release.sh [--profile shipped|local] [--out DIR]" >&2; exit 2 ;;
  esac
done
case $profile in shipped|local) ;; *) echo "unknown profile: $profile" >&2; exit 2 ;; esac
build=$repo/build/release-$profile
out=${out:-$build/out}
jobs=${RELEASE_JOBS:-$(nproc)}

say() { printf '== %s\n' "$*"; }

say "dependencies"
scripts/install-deps.sh

launcher=()
if command -v ccache > /dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

say "building the $profile profile in Release ($build)"
# The logs lie beside the build folder, in build/, which a fresh clone does not have yet.
mkdir -p "$(dirname "$build")"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTORIA_RELEASE=ON -DVANTORIA_TESTS=OFF \
  -DVANTORIA_PROFILE="$profile" "${launcher[@]}" > "$build.configure.log" 2>&1 \
  || { cat "$build.configure.log"; exit 1; }
# The link step checks what the file needs from the desktop; its report is printed here.
if ! cmake --build "$build" -j "$jobs" --target VantoriaSetup > "$build.build.log" 2>&1; then
  grep -v '^\[' "$build.build.log" | tail -60
  exit 1
fi
grep -E '^-- ' "$build.build.log" || true

say "the installer file"
mkdir -p "$out"
rm -f "$out/VantoriaSetup" "$out/VantoriaSetup.sha256"
strip --strip-all -o "$out/VantoriaSetup.tmp" "$build/app/VantoriaSetup"
mv "$out/VantoriaSetup.tmp" "$out/VantoriaSetup"

# The file carries the project version of CMakeLists.txt and nothing else.
want=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
got=$(python3 - "$out/VantoriaSetup" <<'PY'
import struct, subprocess, sys
dump = subprocess.run(["objcopy", "-O", "binary", "--only-section=.file_version", sys.argv[1], "/dev/stdout"],
                      capture_output=True, check=True).stdout
print(".".join(str(n) for n in struct.unpack("<4H", dump[:8])) if len(dump) >= 8 else "none")
PY
)
if [ "$got" != "$want" ]; then
  echo "the file's version is $got, the project's $want" >&2
  exit 1
fi

(cd "$out" && sha256sum VantoriaSetup > VantoriaSetup.sha256)
echo "file:     $out/VantoriaSetup"
echo "version:  $got ($profile profile)"
echo "size:     $(stat -c %s "$out/VantoriaSetup") bytes"
echo "needs:    $(readelf -d "$out/VantoriaSetup" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p' | tr '\n' ' ')"
echo "checksum: $out/VantoriaSetup.sha256 ($(cut -d' ' -f1 "$out/VantoriaSetup.sha256"))"
