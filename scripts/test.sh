#!/usr/bin/env bash
# Builds native, native-asan and win32 (and the fuzz targets) and runs every
# test on each.  Safe to run again; each build is incremental.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
scripts/deps.sh

jobs="$(nproc)"
status=0

run_preset() {
  local preset="$1"
  echo "=== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "=== $preset: test"
  ctest --preset "$preset" -j "$jobs" || status=1
}

run_preset native
run_preset native-asan

# Wine: a private prefix and one wineserver kept alive for the whole run,
# since starting wine costs a second or more per process otherwise.
export WINEPREFIX="$root/build/wineprefix"
export WINEDEBUG=-all
mkdir -p "$WINEPREFIX"
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
wineboot -i >/dev/null 2>&1 || true
run_preset win32

if [ -f fuzz/CMakeLists.txt ]; then
  echo "=== fuzz: build and bounded runs"
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "$jobs"
  ctest --test-dir build/fuzz -j "$jobs" --output-on-failure || status=1
fi

if [ $status -ne 0 ]; then
  echo "some tests failed"
fi
exit $status
