#!/usr/bin/env bash
# The main job: builds the native target and runs the corvane tool with the
# given arguments (default: "version -a").
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
scripts/deps.sh
cmake --preset native >/dev/null
cmake --build --preset native --target corvane >/dev/null
if [ $# -eq 0 ]; then set -- version -a; fi
exec build/native/bin/corvane "$@"
