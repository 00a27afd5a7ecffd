// The orvel program with a karaoke song (an MP3 with its CDG graphics beside it) loaded into deck A and
// stopped: the whole process's CPU time over the wall time, as a share of one core (target 3 %), first with
// the video window hidden and then with it shown, each beside the same window idle before anything was
// loaded, measured in the same run. The program runs on a private Xvfb screen (Mesa's software renderer)
// with HOME in a temporary folder and no sound card; the song is loaded and the video window opened as a
// user does it, with real clicks. Run:
//   build/bench/bench_karaoke_stopped [--seconds=15]
// It also lists the threads that took CPU time in each state, with their shares.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "cpu_share.h"
#include "e2e_fixture.h"
#include "support/media_encoder.h"
#include "video_pictures.h"

namespace {

using namespace orvel_e2e;
using orvel_bench::measureShare;
using orvel_bench::Share;

int g_seconds = 15;
constexpr double kTargetShare = 0.03;
constexpr int kSettleMs = 4000;

void print(const char* what, const Share& s, const Share& idle) {
  std::printf(
      "%-40s %6.2f %% of one core   target %.0f %%   ratio to target %.2f   reference: the same window idle "
      "%.2f %% (ratio %.2f)   load average %.1f .. %.1f\n",
      what, s.share * 100, kTargetShare * 100, s.share / kTargetShare, idle.share * 100,
      idle.share > 0 ? s.share / idle.share : 0.0, s.load0, s.load1);
  for (const auto& [part, name] : s.threads)
    std::printf("   thread %-16s %6.2f %%\n", name.c_str(), part * 100);
}

TEST_F(EndToEnd, AStoppedKaraokeSong) {
  const std::string folder = data + "KaraokeSongs";
  std::filesystem::create_directories(folder);
  const std::string mp3 = orvel_test::encodeAudio(folder + "/A Song.mp3", "mp3", "libmp3lame",
                                                  tone(kPictureSongSeconds), 2, 44100);
  if (!mp3.empty()) GTEST_SKIP() << mp3;
  ASSERT_TRUE(makeSegmentsCdg(folder + "/A Song.cdg"));

  const std::optional<unsigned long> mainWindow = start();
  ASSERT_TRUE(mainWindow);
  const std::optional<Rect> window = settledGeometry(*mainWindow);
  ASSERT_TRUE(window);
  SkinLayout layout;
  ASSERT_TRUE(layoutFor(*window, folder, layout));
  ASSERT_TRUE(waitForSkin(*window));
  sleepMs(kSettleMs);
  const Share idle = measureShare(app, g_seconds);

  // The folder in the browser tree, its song into deck A, left stopped.
  ASSERT_GE(layout.browseClickX, 0) << "no way to the songs' folder in the browser tree";
  desktop->click(window->x + layout.browseClickX, window->y + layout.browseClickY);
  for (const std::string& key : layout.browseKeys) desktop->key(key);
  ASSERT_TRUE(waitForRows(layout, *window, 1, 15000));
  const auto [rowX, rowY] = rowPoint(layout, "playlist", *window, 0);
  const Rect load = layout.node("deck_load", 0);
  desktop->click(rowX, rowY);
  desktop->click(window->x + load.centerX(), window->y + load.centerY());
  ASSERT_TRUE(waitForText(*window, layout.node("deck_titlename", 0), 20, 15000, "the deck's title"));
  // Past the load's analysis.
  sleepMs(2 * kSettleMs);
  const Share hidden = measureShare(app, g_seconds);

  const std::optional<unsigned long> video = openVideoWindow(layout, *window, *mainWindow);
  ASSERT_TRUE(video);
  sleepMs(kSettleMs);
  const Share shown = measureShare(app, g_seconds);
  ASSERT_GE(idle.share, 0);
  ASSERT_GE(hidden.share, 0);
  ASSERT_GE(shown.share, 0);

  std::printf("a karaoke song loaded and stopped, shipped skin in a %dx%d window, %d s each:\n",
              window->width, window->height, g_seconds);
  print("the video window hidden:", hidden, idle);
  print("the video window shown:", shown, idle);
  ASSERT_TRUE(quitWithVideoWindow(*mainWindow));
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  orvel_bench::takeSecondsArgument(argc, argv, g_seconds);
  return RUN_ALL_TESTS();
}
