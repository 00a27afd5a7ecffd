// The orvel program with two demo songs playing in both decks, their waveforms moving: the whole
// process's CPU time over the wall time, as a share of one core (target 15 %), beside the same window idle
// measured in the same run (before anything is loaded). The program runs on a private Xvfb screen (Mesa's
// software renderer, as a machine without a GPU driver) with HOME in a temporary folder and no sound card
// (the null output paces the engine); the songs are loaded and started as a user does it, with real
// clicks (the end-to-end fixture's hands). Run:
//   build/bench/bench_two_songs_playing [--seconds=20]
// It also lists the threads that took CPU time while the songs played, with their shares, and the load
// average over the measurement.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cpu_share.h"
#include "e2e_fixture.h"

namespace {

using namespace orvel_e2e;
using orvel_bench::measureShare;
using orvel_bench::Share;

int g_seconds = 20;
constexpr double kTargetShare = 0.15;
constexpr int kSettleMs = 3000;

TEST_F(EndToEnd, TwoSongsPlayingInBothDecks) {
  const std::optional<unsigned long> mainWindow = start();
  ASSERT_TRUE(mainWindow);
  const std::optional<Rect> window = settledGeometry(*mainWindow);
  ASSERT_TRUE(window);
  SkinLayout layout;
  ASSERT_TRUE(layoutFor(*window, data + "DemoSongs", layout));
  ASSERT_TRUE(waitForSkin(*window));
  sleepMs(kSettleMs);
  const Share idle = measureShare(app, g_seconds);

  // The demo songs' folder in the browser tree, one song into each deck, both playing.
  ASSERT_TRUE(loadOneDemoSongIntoEachDeck(layout, *window));
  for (int deck = 0; deck < 2; ++deck) {
    const Rect play = layout.node("deck_playlive", deck);
    desktop->click(window->x + play.centerX(), window->y + play.centerY());
  }
  // Past the start of playing (the analysis of the two songs runs at their load).
  sleepMs(kSettleMs);
  const Share playing = measureShare(app, g_seconds);
  ASSERT_GE(idle.share, 0);
  ASSERT_GE(playing.share, 0);

  std::printf(
      "two songs playing, shipped skin in a %dx%d window, %d s:  %.2f %% of one core   target %.0f %%   "
      "ratio to target %.2f   reference: the same window idle %.2f %%   load average %.1f .. %.1f\n",
      window->width, window->height, g_seconds, playing.share * 100, kTargetShare * 100,
      playing.share / kTargetShare, idle.share * 100, playing.load0, playing.load1);
  for (const auto& [part, name] : playing.threads)
    std::printf("   thread %-16s %6.2f %%\n", name.c_str(), part * 100);
  ASSERT_TRUE(quit(layout, *window));
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  orvel_bench::takeSecondsArgument(argc, argv, g_seconds);
  return RUN_ALL_TESTS();
}
