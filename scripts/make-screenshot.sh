#!/usr/bin/env bash
# Makes the README's pictures from real runs of the application, each the built program on a display of
# its own driven with real clicks, keys and drops on the "File output" device: the DJ's set end to end
# writes the main window while both decks play (docs/orvel.png); the karaoke night, which opened the
# video window with the skin's button, writes that window while a singer's karaoke song shows its graphics
# (docs/orvel-video.png) and, between two singers, with the next singers listed (docs/orvel-singers.png).
# Each is cut from one XGetImage of the screen, where ORVEL_E2E_SCREENSHOT, ORVEL_E2E_VIDEO_SCREENSHOT
# and ORVEL_E2E_SINGERS_SCREENSHOT say. Run it after a change to the skin or the video output and commit
# the pictures.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j "${JOBS:-$(nproc)}" --target test_e2e_set test_e2e_night

mkdir -p docs
main="$PWD/docs/orvel.png"
video="$PWD/docs/orvel-video.png"
singers="$PWD/docs/orvel-singers.png"
rm -f "$main.new" "$video.new" "$singers.new"
ORVEL_E2E_SCREENSHOT="$main.new" \
  "$BUILD_DIR/tests/e2e/test_e2e_set" --gtest_filter='*DjSet*FileOutput*' >/dev/null
ORVEL_E2E_VIDEO_SCREENSHOT="$video.new" ORVEL_E2E_SINGERS_SCREENSHOT="$singers.new" \
  "$BUILD_DIR/tests/e2e/test_e2e_night" --gtest_filter='*KaraokeNight*FileOutput*' >/dev/null
# Only runs that wrote every picture replace the old ones.
for picture in "$main" "$video" "$singers"; do
  if [ ! -s "$picture.new" ]; then
    echo "the run wrote no $(basename "$picture")" >&2
    exit 1
  fi
done
for picture in "$main" "$video" "$singers"; do mv "$picture.new" "$picture"; done
echo "docs/orvel.png, docs/orvel-video.png and docs/orvel-singers.png written"
