#!/usr/bin/env bash
# Measures the installer against its peers and writes docs/BENCHMARKS.md:
#   1. installs what is missing (scripts/install-deps.sh),
#   2. builds a release configuration with the local profile and the benchmark programs
#      (build/bench, RelWithDebInfo at -O2: the development build the installer file is compared with),
#   3. makes the installer file with the release command (scripts/release.sh --profile local),
#   4. makes the benchmark's packages from a fixed seed (build/bench-data, kept while unchanged),
#   5. runs every row (scripts/bench/run_bench.py): extraction, the commit alone, download, whole
#      installation (its time and its processor time), the whole installation against the longer of
#      its download alone and its extraction alone, and against the download alone over a 20 MB/s
#      link, the 1 GB whole installation against the 100 MB one, a signed whole installation against
#      an unsigned one, an upgrade by the difference against the whole-package upgrade (bytes, time
#      at 20 MB/s, hashing the installed files), peak memory, first painted frame, the installer
#      file's size and first frame, UI updates a second, the UI thread's longest stall.
# Exits non-zero when a row misses its target. Takes about a quarter of an hour on two cores.
#
#   scripts/bench.sh [--reps N] [--rows extract,commit,download,install,overlap,link,scale,signed,difference,
#                     memory,frame,release,updates,stall]
# BENCH_JOBS=<n> limits the build's parallel jobs (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
# The harness package (scripts/vantoria_harness) that run_bench.py imports.
export PYTHONPATH="$repo/scripts${PYTHONPATH:+:$PYTHONPATH}"
build=$repo/build/bench
data=$repo/build/bench-data
ca=/tmp/vantoria-local/ca.pem
signing_key=/tmp/vantoria-local/minisign.key
jobs=${BENCH_JOBS:-$(nproc)}

say() { printf '\n== %s\n' "$*"; }

say "dependencies"
scripts/install-deps.sh

say "test certificate authority"
python3 -m vantoria_harness.local_site ca --ca "$ca"

say "building a release configuration in $build"
mkdir -p "$build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g -DNDEBUG" \
  -DVANTORIA_PROFILE=local -DVANTORIA_LOCAL_CA="$ca" -DVANTORIA_LOCAL_SIGNING_KEY="$signing_key" \
  -DVANTORIA_TESTS=OFF -DVANTORIA_BENCH=ON \
  > "$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" -j "$jobs" --target VantoriaSetup toolkit_render vantoria_bench first_frame_probe \
  minimal_window vantoria_setup_probe

say "the installer file (release command, local profile)"
RELEASE_JOBS=$jobs scripts/release.sh --profile local --out "$build/release"

say "benchmark packages (fixed seed) in $data"
python3 scripts/bench/make_packages.py "$data"

say "running the benchmarks"
python3 scripts/bench/run_bench.py --build "$build" --data "$data" --release "$build/release/VantoriaSetup" \
  --out "$repo/docs/BENCHMARKS.md" --signing-key "$signing_key" "$@"
