#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine and passes the whole test suite: a plain build and a build
# under AddressSanitizer and UndefinedBehaviorSanitizer, then a short run of every fuzz target,
# then the shipped file proven on a clean system (scripts/clean-system-test.sh: the release
# build, a whole installation in a fresh minimal Debian 12 and one without libcurl; it needs root,
# and is run through sudo otherwise). Servers the tests need (nginx, Xvfb) are started and
# stopped by the tests themselves.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc)

run_suite() {  # <build dir> <extra cmake args...>
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVANTORIA_PROFILE=local "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600
}

echo "== plain build and tests"
run_suite build/test

echo "== sanitized build and tests"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite build/asan -DVANTORIA_SANITIZE=ON

echo "== fuzz targets (short runs)"
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVANTORIA_FUZZ=ON -DVANTORIA_PROFILE=local
cmake --build build/fuzz -j "$jobs" --target fuzz_targets
ctest --test-dir build/fuzz -L fuzz --output-on-failure

echo "== the installer file on a clean system"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
$SUDO env RELEASE_JOBS="$jobs" scripts/clean-system-test.sh
echo "== all tests passed"
