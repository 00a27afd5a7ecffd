// The orvel program with two demo songs playing in both decks, their waveforms moving: the whole
// process's CPU time over the wall time, as a share of one core (target 35 %), beside the same window idle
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

#include "e2e_fixture.h"
#include "support/proc_cpu.h"

namespace {

using namespace orvel_e2e;

int g_seconds = 20;
constexpr double kTargetShare = 0.35;
constexpr int kSettleMs = 3000;

struct Share {
  double share = -1;
  double load0 = 0, load1 = 0;
  std::vector<std::pair<double, std::string>> threads;  // busiest first
};

// The program's CPU share over seconds of wall time from now.
Share measure(pid_t pid, int seconds) {
  Share result;
  result.load0 = orvel_test::loadAverage();
  const double cpu0 = orvel_test::processCpuSecondsOf(pid);
  const auto threads0 = orvel_test::threadCpuSecondsOf(pid);
  const auto start = std::chrono::steady_clock::now();
  sleepMs(seconds * 1000);
  const double cpu1 = orvel_test::processCpuSecondsOf(pid);
  const auto threads1 = orvel_test::threadCpuSecondsOf(pid);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.load1 = orvel_test::loadAverage();
  if (cpu0 < 0 || cpu1 < 0) return result;
  result.share = (cpu1 - cpu0) / wall;
  for (const auto& [tid, thread] : threads1) {
    const auto before = threads0.find(tid);
    const double used = thread.second - (before != threads0.end() ? before->second.second : 0);
    if (used / wall >= 0.002) result.threads.emplace_back(used / wall, thread.first);
  }
  std::sort(result.threads.rbegin(), result.threads.rend());
  return result;
}

TEST_F(EndToEnd, TwoSongsPlayingInBothDecks) {
  const std::optional<unsigned long> mainWindow = start();
  ASSERT_TRUE(mainWindow);
  const std::optional<Rect> window = settledGeometry(*mainWindow);
  ASSERT_TRUE(window);
  SkinLayout layout;
  ASSERT_TRUE(layoutFor(*window, data + "DemoSongs", layout));
  ASSERT_TRUE(waitForSkin(*window));
  sleepMs(kSettleMs);
  const Share idle = measure(app, g_seconds);

  // The demo songs' folder in the browser tree, one song into each deck, both playing.
  ASSERT_TRUE(loadOneDemoSongIntoEachDeck(layout, *window));
  for (int deck = 0; deck < 2; ++deck) {
    const Rect play = layout.node("deck_playlive", deck);
    desktop->click(window->x + play.centerX(), window->y + play.centerY());
  }
  // Past the start of playing (the analysis of the two songs runs at their load).
  sleepMs(kSettleMs);
  const Share playing = measure(app, g_seconds);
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
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--seconds=", 10) == 0) g_seconds = std::max(1, std::atoi(argv[i] + 10));
  }
  return RUN_ALL_TESTS();
}
