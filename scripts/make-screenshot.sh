#!/usr/bin/env bash
# Makes the README's pictures from a real run of the application: the DJ's set end to end (the built
# program on a display of its own, driven with real clicks, keys and drops, on the "File output" device)
# writes the main window while both decks play (docs/orvel.png) and the video window, which the DJ opened
# with the skin's video button, while it shows a karaoke song's graphics (docs/orvel-video.png), each cut
# from one XGetImage of the screen, where ORVEL_E2E_SCREENSHOT and
# ORVEL_E2E_VIDEO_SCREENSHOT say. Run it after a change to the skin or the video output and commit the
# pictures.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j "${JOBS:-$(nproc)}" --target test_e2e_set

mkdir -p docs
main="$PWD/docs/orvel.png"
video="$PWD/docs/orvel-video.png"
rm -f "$main.new" "$video.new"
ORVEL_E2E_SCREENSHOT="$main.new" ORVEL_E2E_VIDEO_SCREENSHOT="$video.new" \
  "$BUILD_DIR/tests/e2e/test_e2e_set" --gtest_filter='*DjSet*FileOutput*' >/dev/null
# Only a run that wrote both pictures replaces the old ones.
for picture in "$main" "$video"; do
  if [ ! -s "$picture.new" ]; then
    echo "the run wrote no $(basename "$picture")" >&2
    exit 1
  fi
done
mv "$main.new" "$main"
mv "$video.new" "$video"
echo "docs/orvel.png and docs/orvel-video.png written"
