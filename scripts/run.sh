#!/usr/bin/env bash
# Builds the application alone and starts it (the README's run command); scripts/test.sh builds the
# test programs and benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --run

BUILD_DIR=${BUILD_DIR:-build}
# A folder the run command makes builds the program alone, with line tables only (all a crash report's
# stack needs, README) where the full debug information would make the build a fifth dearer; a folder
# scripts/test.sh made keeps its options (switching them would compile everything again).
options=()
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  options=(-DORVEL_BUILD_TESTS=OFF -DORVEL_BUILD_BENCH=OFF -DORVEL_LINE_DEBUG_INFO=ON)
fi
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" --target orvel

exec "$BUILD_DIR/app/orvel" "$@"
