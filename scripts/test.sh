#!/usr/bin/env bash
# Builds everything and runs the whole test suite (the README's test command).
#
#   bash scripts/test.sh               both
#   bash scripts/test.sh --build-only  the build and the test names' check
#   bash scripts/test.sh --tests-only  the suite on what is built
set -euo pipefail
cd "$(dirname "$0")/.."
phase=${1:-all}
case "$phase" in
  all | --build-only | --tests-only) ;;
  *) echo "test.sh: unknown argument $phase" >&2; exit 2 ;;
esac
bash scripts/install-deps.sh

BUILD_DIR=${BUILD_DIR:-build}
JOBS=${JOBS:-$(nproc)}
if [ "$phase" != --tests-only ]; then
  # The whole tree, whatever an earlier run chose (scripts/run.sh's folder has no tests);
  # ORVEL_CMAKE_ARGS (CI's, .ci/run) come last and win.
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVEL_BUILD_TESTS=ON \
    -DORVEL_BUILD_BENCH=ON -DORVEL_BUILD_ENGINE_TESTS=ON -DORVEL_LINE_DEBUG_INFO=OFF ${ORVEL_CMAKE_ARGS:-} >/dev/null
  cmake --build "$BUILD_DIR" -j "$JOBS"
fi

# Test names must be the same in every build (CTest's filters and cost data go by them): a parameter
# without a readable name prints as its bytes, pointers and padding included.
if ctest --test-dir "$BUILD_DIR" -N | grep -q 'byte object <'; then
  echo "error: parameterised tests whose names print raw bytes (give the parameter a PrintTo):" >&2
  ctest --test-dir "$BUILD_DIR" -N | grep 'byte object <' | head -5 >&2
  exit 1
fi

[ "$phase" = --build-only ] && exit 0

source scripts/private_display.sh
# The tests that need a display to themselves (OWN_DISPLAY, cmake/OrvelTargets.cmake) take one of these, as
# a CTest resource: one display for each test that may run at once, each test's alone while it runs.
resources=()
displays=()
for _ in $(seq 1 "$JOBS"); do
  command -v Xvfb >/dev/null && start_xvfb && displays+=("{\"id\": \"x${xvfb_display#:}\", \"slots\": 1}")
done
if [ ${#displays[@]} -gt 0 ]; then
  # An absolute path: CTest reads it from inside the build folder.
  displays_file="$(cd "$BUILD_DIR" && pwd)/own_displays.json"
  (IFS=,; echo "{\"version\": {\"major\": 1, \"minor\": 0}, \"local\": [{\"displays\": [${displays[*]}]}]}") >"$displays_file"
  resources=(--resource-spec-file "$displays_file")
fi

ctest --test-dir "$BUILD_DIR" -j "$JOBS" --timeout 300 --output-on-failure "${resources[@]}"
