#!/usr/bin/env bash
# Builds the whole tree with ThreadSanitizer (option ORVEL_TSAN, in build-tsan/) and runs the tests that
# share data between threads: the engine's queues, rings, hand-overs, decks, sampler, preview and batch
# analysis, and the toolkit layers' node tree, render thread, tables, GUI tick, main-thread messages and
# the whole engine started under a window (under a private Xvfb). Any race report fails its test.
#
#   bash scripts/tsan.sh              build and run the filter below
#   bash scripts/tsan.sh -R <regex>   build and run other tests instead
#
# The end-to-end tests (label e2e) are left out of every run: they drive the whole program through its
# window with real-time bounds of their own, which the sanitizer's slowness breaks; the program's threads
# are covered by the layers' tests here (the whole engine under a window included). Waits on real work
# grow under the sanitizer (tests/support/wait_bounds.h), and so does each test's bound.
#
# scripts/tsan_suppressions.txt names third-party internals only (each with the reason); a race in our
# own code is mended, never suppressed.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${TSAN_BUILD_DIR:-build-tsan}
JOBS=${JOBS:-$(nproc)}
filter='Thread|Queue|Dispatch|Ring|PublishedValue|Deck|Batch|HandOver|Sampler|Preview|NodeManager|MainWindow'
filter+='|Render|TableView|TrackTable|ListControls|GuiTick|MainThread|ControlThreads|WholeEngine|AudioThread'
filter+='|EngineStart|DrawContext|TextLayout'
args=(-R "$filter")
[ $# -gt 0 ] && args=("$@")

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVEL_TSAN=ON -DORVEL_BUILD_BENCH=OFF \
  >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS"

source scripts/private_display.sh
# second_deadlock_stack: both stacks of a lock-order report. A report makes the test program exit with 66.
export TSAN_OPTIONS="suppressions=$PWD/scripts/tsan_suppressions.txt:second_deadlock_stack=1:history_size=4"
ctest --test-dir "$BUILD_DIR" -j "$JOBS" -LE e2e --output-on-failure "${args[@]}"
