// The deck's performance controls in the running program, pressed with real clicks on the shipped skin,
// heard in the recording of the master (the File output device) and seen on screen. Two generated beat
// tracks: deck A's bursts step up in pitch beat by beat (which beat sounded can be told from the
// recording), deck B's are one high tone at another tempo. The DJ plays deck A (its PLAY button lights),
// sets hot cue 1 and jumps back to it, starts deck B, presses deck B's SYNC, and makes a 4-beat loop on
// deck A (its button lights). The recording then holds: the jump back to the cue's beat, deck B at its
// own tempo and then at deck A's, on deck A's beats, and deck A's four beats coming round every two
// seconds.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <sstream>

#include "beat_steps.h"
#include "e2e_fixture.h"
#include "e2e_support.h"
#include "wav_tones.h"

namespace fs = std::filesystem;
using namespace orvel_e2e;

namespace {

// Deck A: 120 BPM, beat k a burst at 300 + 10 k Hz. Deck B: 112 BPM, every beat at 4 kHz.
const StepTrack kSteps{120.0, 0.1, 60.0, 300.0, 10.0, 0.2};
const StepTrack kHigh{112.0, 0.2, 60.0, 4000.0, 0.0, 0.2};
// The two tracks' bursts are heard apart by band: deck A's below 2 kHz, deck B's above 3 kHz.
constexpr double kStepsBandTop = 2000, kHighBandBottom = 3000;

// How lit a control looks, measured over its rectangle on screen.
using LightMeasure = double (*)(const RgbImage& image, const Rect& rect);

// The play button's ring: while the deck plays, a green trail runs round it. The clearly green pixels
// in the rectangle (the button's own picture has a green rim and sign too, the same whether it plays or
// not).
double greenPixels(const RgbImage& image, const Rect& rect) {
  int count = 0;
  for (int y = std::max(rect.y, 0); y < std::min(rect.y + rect.height, image.height); ++y) {
    for (int x = std::max(rect.x, 0); x < std::min(rect.x + rect.width, image.width); ++x) {
      const uint8_t* p = image.pixel(x, y);
      if (p[1] > 120 && p[1] > p[0] + 50 && p[1] > p[2] + 30) ++count;
    }
  }
  return count;
}

class DeckEndToEnd : public EndToEnd {
 protected:
  std::string output() const { return data + "Recordings/File output.wav"; }

  // How many seconds of the master are on disk now.
  double recordedSeconds() const {
    std::vector<float> samples;
    int rate = 0;
    return readWavMono(output(), samples, rate, nullptr) && rate > 0
               ? static_cast<double>(samples.size()) / rate
               : 0.0;
  }

  void press(const SkinLayout& layout, const Rect& window, const std::string& action, int deck) {
    clickControl(*desktop, layout, window, action, deck);
  }

  // Presses the control; the seconds of the master on disk just before and just after (what the press
  // changed comes after the first, and the second is read once the press was sent).
  std::pair<double, double> pressTimed(const SkinLayout& layout, const Rect& window,
                                       const std::string& action, int deck) {
    const double before = recordedSeconds();
    press(layout, window, action, deck);
    return {before, recordedSeconds()};
  }

  // The light over the control's rectangle widened by margin on every side (the screen may still show the
  // skin's first layout, a few pixels off the settled one).
  double light(const SkinLayout& layout, const Rect& window, const std::string& action, int deck,
               LightMeasure measure, int margin = 0) {
    const Rect r = layout.node(action, deck);
    return measure(shot(), Rect{window.x + r.x - margin, window.y + r.y - margin, r.width + 2 * margin,
                                r.height + 2 * margin});
  }

  // Waits (at most 5 s) until the control's light is above `above`; the light seen last.
  double waitForLight(const SkinLayout& layout, const Rect& window, const std::string& action, int deck,
                      LightMeasure measure, double above, int margin = 0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    double seen = 0;
    do {
      seen = light(layout, window, action, deck, measure, margin);
      if (seen > above) break;
      sleepMs(100);
    } while (std::chrono::steady_clock::now() < deadline);
    return seen;
  }
};

TEST_F(DeckEndToEnd, SyncALoopAndAHotCueChangeWhatTheMasterPlaysAndPlayLights) {
  const std::string folder = home->path() + "/Deck Tracks";
  fs::create_directories(folder);
  ASSERT_TRUE(orvel_test::writeWav16(folder + "/Alpha Steps.wav", renderStepTrack(kSteps, 44100), 2, 44100));
  ASSERT_TRUE(orvel_test::writeWav16(folder + "/Bravo Beat.wav", renderStepTrack(kHigh, 44100), 2, 44100));
  fs::create_directories(data + "Settings");
  ASSERT_TRUE(writeText(data + "Settings/preferences.xml", kFileOutputPreferences));

  const std::optional<unsigned long> mainWindow = start();
  ASSERT_TRUE(mainWindow);
  ASSERT_TRUE(waitForSkin(*desktop->geometry(*mainWindow)));
  const std::optional<Rect> window = settledGeometry(*mainWindow);
  ASSERT_TRUE(window);
  SkinLayout layout;
  ASSERT_TRUE(layoutFor(*window, folder, layout));
  phase("the skin is drawn");

  // ---- the two tracks from the browser into the decks (the rows are in name order)
  ASSERT_GE(layout.browseClickX, 0);
  desktop->click(window->x + layout.browseClickX, window->y + layout.browseClickY);
  for (const std::string& key : layout.browseKeys) desktop->key(key);
  // The folder is listed once its second row shows a name (untagged files have no artist line, which
  // waitForRows looks at).
  const Rect table = layout.node("playlist", -1);
  const double rowHeight = layout.rows.at("playlist").second;
  const int secondRow = rowPoint(layout, "playlist", *window, 1).second - window->y;
  ASSERT_TRUE(waitForText(*window,
                          Rect{table.x, secondRow - static_cast<int>(0.9 * rowHeight), table.width,
                               static_cast<int>(1.4 * rowHeight)},
                          20, 15000, "the tracks' folder in the track table"));
  for (int deck = 0; deck < 2; ++deck) {
    const auto [x, y] = rowPoint(layout, "playlist", *window, deck);
    desktop->click(x, y);
    press(layout, *window, "deck_load", deck);
    ASSERT_TRUE(waitForText(*window, layout.node("deck_titlename", deck), 20, 15000, "the deck's title"));
  }
  phase("both tracks are loaded");

  // ---- deck A plays: its PLAY button lights
  const double dark = light(layout, *window, "deck_playlive", 0, greenPixels, 10);
  press(layout, *window, "deck_playlive", 0);
  const double lit = waitForLight(layout, *window, "deck_playlive", 0, greenPixels, dark + 20, 10);
  std::cout << "green pixels of PLAY: " << dark << " stopped, " << lit << " playing\n";
  EXPECT_GT(lit, dark + 20) << "deck A's PLAY button does not light";

  // ---- hot cue 1 set while playing, then pressed again three seconds later: back to the cue
  sleepMs(2600);
  const auto [cueSetFrom, cueSetTo] = pressTimed(layout, *window, "deck_cuepos_1", 0);
  sleepMs(3000);
  const auto [cueJumpFrom, cueJumpTo] = pressTimed(layout, *window, "deck_cuepos_1", 0);
  phase("hot cue 1 was set and recalled");

  // ---- deck B plays at its own tempo, then SYNC takes deck A's
  sleepMs(1500);
  press(layout, *window, "deck_playlive", 1);
  sleepMs(3500);
  const auto [syncFrom, syncTo] = pressTimed(layout, *window, "deck_sync", 1);
  sleepMs(3000);
  phase("deck B was synced");

  // ---- a 4-beat loop on deck A: its button lights and the loop comes round
  const double loopDark = light(layout, *window, "deck_loop_4", 0, meanBrightness);
  const auto [loopFrom, loopTo] = pressTimed(layout, *window, "deck_loop_4", 0);
  const double loopLit = waitForLight(layout, *window, "deck_loop_4", 0, meanBrightness, loopDark + 10);
  EXPECT_GT(loopLit, loopDark + 10) << "the 4-beat loop's button does not light";
  sleepMs(6000);
  const RgbImage running = shot();
  writePng(home->path() + "/running.png", crop(running, window->x, window->y, window->width, window->height));
  ASSERT_TRUE(quit(layout, *window));
  phase("the program ended");
  // ORVEL_E2E_KEEP=folder keeps the recording and the screenshot for a look.
  if (const char* keep = std::getenv("ORVEL_E2E_KEEP"); keep != nullptr && *keep != '\0') {
    fs::copy_file(output(), std::string(keep) + "/deck master.wav", fs::copy_options::overwrite_existing);
    fs::copy_file(home->path() + "/running.png", std::string(keep) + "/deck running.png",
                  fs::copy_options::overwrite_existing);
  }

  // ---- what the master played
  std::vector<float> samples;
  int rate = 0;
  std::string error;
  ASSERT_TRUE(readWavMono(output(), samples, rate, &error)) << error;
  ASSERT_GT(rate, 0);
  const std::vector<double> stepStarts = burstStarts(samples, rate, 0, kStepsBandTop);
  const std::vector<HeardBeat> steps = heardBeats(samples, rate, stepStarts, kSteps);
  const std::vector<double> highStarts = burstStarts(samples, rate, kHighBandBottom, 0);
  std::cout << "presses in the recording (s, on disk before and after): cue set " << cueSetFrom << "-"
            << cueSetTo << ", cue recalled " << cueJumpFrom << "-" << cueJumpTo << ", sync " << syncFrom
            << "-" << syncTo << ", loop " << loopFrom << "-" << loopTo << "\n"
            << "deck A's beats heard (s:beat): " << told(steps) << "\n"
            << "deck B's beats heard (s): " << told(highStarts) << "\n";
  ASSERT_GE(steps.size(), 20u);

  // Hot cue: up to the loop, deck A's beats come one after the other, but for one step back, after the
  // recall, to the beat that played when the cue was set (or the one after, or the one before: the cue
  // may snap to the nearest beat).
  std::vector<size_t> back;
  for (size_t i = 1; i < steps.size() && steps[i].seconds < loopFrom; ++i) {
    if (steps[i].beat < steps[i - 1].beat) {
      back.push_back(i);
    } else {
      EXPECT_EQ(steps[i].beat, steps[i - 1].beat + 1) << "at " << steps[i].seconds << " s";
      // The recall may land inside a burst: the next comes sooner than a beat after.
      if (back.empty() || back.back() != i - 1) {
        EXPECT_NEAR(steps[i].seconds - steps[i - 1].seconds, 60.0 / kSteps.bpm, 0.005)
            << "at " << steps[i].seconds;
      }
    }
  }
  ASSERT_EQ(back.size(), 1u) << "one step back before the loop, the recall of the cue";
  const HeardBeat landed = steps[back[0]];
  EXPECT_GT(landed.seconds, cueJumpFrom) << "the step back came before the recall";
  EXPECT_LT(landed.seconds, cueJumpTo + 1.0) << "the step back came late";
  EXPECT_GE(landed.beat, beatBefore(steps, cueSetFrom) - 1) << "the recall landed before the cue";
  EXPECT_LE(landed.beat, beatBefore(steps, cueSetTo) + 1) << "the recall landed after the cue";

  // Sync: deck B's beats came 60/112 s apart before it, and after it deck A's half second, each on one of
  // deck A's beats. After it deck B plays faster through the key lock, whose jump every 80 ms to where the
  // sound matches best may put a beat up to 3.5 ms off the tempo's grid (two neighbours up to twice that
  // off a beat's length); the grid's spacing is deck A's beat to a per mille.
  const std::vector<double> before = gaps(highStarts, 0, syncFrom);
  ASSERT_GE(before.size(), 4u) << told(highStarts);
  for (double gap : before) EXPECT_NEAR(gap, 60.0 / kHigh.bpm, 0.005) << "before the sync";
  std::vector<double> synced;
  std::copy_if(highStarts.begin(), highStarts.end(), std::back_inserter(synced),
               [&](double t) { return t >= syncTo + 0.5; });
  ASSERT_GE(synced.size(), 9u) << told(highStarts);
  const BeatGrid grid = fitGrid(synced, 60.0 / kSteps.bpm);
  EXPECT_NEAR(grid.spacing, 60.0 / kSteps.bpm, 0.0005) << "deck B's tempo after the sync";
  EXPECT_LT(grid.worstOffset, 0.004) << "deck B's beats after the sync off their grid: " << told(synced);
  for (double t : highStarts) {
    if (t < syncTo + 0.5 || t > stepStarts.back() + 0.1) continue;
    double nearest = 1e9;
    for (double s : stepStarts) nearest = std::min(nearest, std::fabs(s - t));
    EXPECT_LT(nearest, 0.015) << "deck B's beat at " << t << " s is not on one of deck A's";
  }

  // Loop: deck A's beats go round four by four from a beat next to the one playing at the press, the same
  // beat two seconds after the last.
  size_t wrap = 0;
  while (wrap < steps.size() && (steps[wrap].seconds < loopFrom || steps[wrap].beat > steps[wrap - 1].beat))
    ++wrap;
  ASSERT_LT(wrap, steps.size()) << "deck A's beats never came round";
  const int loopStart = steps[wrap].beat;
  EXPECT_GE(loopStart, beatBefore(steps, loopFrom) - 1);
  EXPECT_LE(loopStart, beatBefore(steps, loopTo) + 1);
  size_t rounds = 0;
  for (size_t i = wrap; i < steps.size(); ++i) {
    EXPECT_EQ(steps[i].beat, loopStart + static_cast<int>((i - wrap) % 4))
        << "at " << steps[i].seconds << " s";
    if (i >= wrap + 4) {
      EXPECT_NEAR(steps[i].seconds - steps[i - 4].seconds, 4 * 60.0 / kSteps.bpm, 0.003)
          << "one round of the loop, at " << steps[i].seconds << " s";
      if ((i - wrap) % 4 == 0) ++rounds;
    }
  }
  EXPECT_GE(rounds, 2u) << "the loop came round twice";
}

}  // namespace
