// A deck effect and the record button, end to end in the running program with real input: a DJ plays a
// demo song on deck A, presses REC and names the recording in the save dialog, switches deck A's first
// effect slot (Flanger) ON and OFF again, each press seen to take by the switch's light, and presses REC once
// more to stop. Then, read back from the disk: the master (the File output device's file) holds the song's
// steady tone while the effect is off and the flanger's moving notch while it is on; the recording holds the
// same master from the first REC press to the second.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "e2e_support.h"
#include "wav_tones.h"

namespace fs = std::filesystem;
using namespace orvel_e2e;

namespace {

// The tone's level in windows of this many seconds.
constexpr double kLevelWindow = 0.1;

// The level of the tone at hz in each window of samples[from, end).
std::vector<double> toneLevels(const std::vector<float>& samples, int rate, size_t from, size_t end,
                               double hz) {
  const size_t window = static_cast<size_t>(rate * kLevelWindow);
  std::vector<double> levels;
  for (size_t at = from; window > 0 && at + window <= std::min(end, samples.size()); at += window)
    levels.push_back(toneAmplitude(samples, at, window, hz, rate));
  return levels;
}

// How far levels[from, end) swing: the loudest over the quietest.
double swing(const std::vector<double>& levels, size_t from, size_t end) {
  end = std::min(end, levels.size());
  if (from >= end) return 0.0;
  const auto [low, high] = std::minmax_element(levels.begin() + from, levels.begin() + end);
  return *high / std::max(*low, 1e-6);
}

double mean(const std::vector<double>& levels, size_t from, size_t end) {
  end = std::min(end, levels.size());
  double sum = 0;
  for (size_t i = from; i < end; ++i) sum += levels[i];
  return from < end ? sum / (end - from) : 0.0;
}

class EffectsAndRecording : public EndToEnd {
 protected:
  // The output file's length so far, in seconds (0 when unreadable).
  double outputSeconds() {
    std::vector<float> samples;
    int rate = 0;
    if (!readWavMono(fileOutputPath(), samples, rate, nullptr) || rate <= 0) return 0.0;
    return static_cast<double>(samples.size()) / rate;
  }
};

TEST_F(EffectsAndRecording, AFlangerSwitchedOnChangesTheMasterAndRecButtonRecordsIt) {
  const std::optional<unsigned long> mainWindow = startWithFileOutput();
  ASSERT_TRUE(mainWindow);
  std::optional<Rect> window = desktop->geometry(*mainWindow);
  ASSERT_TRUE(window);
  ASSERT_TRUE(waitForSkin(*window));
  window = settledGeometry(*mainWindow);
  ASSERT_TRUE(window);
  SkinLayout layout;
  ASSERT_TRUE(layoutFor(*window, data + "DemoSongs", layout));

  // ---- "Night Drive" (the second row) into deck A
  ASSERT_GE(layout.browseClickX, 0);
  desktop->click(window->x + layout.browseClickX, window->y + layout.browseClickY);
  for (const std::string& key : layout.browseKeys) desktop->key(key);
  ASSERT_TRUE(waitForRows(layout, *window, 2, 15000)) << "the demo songs' folder in the track table";
  const auto [rowX, rowY] = rowPoint(layout, "playlist", *window, 1);
  desktop->click(rowX, rowY);
  clickControl(*desktop, layout, *window, "deck_load", 0);
  ASSERT_TRUE(waitForText(*window, layout.node("deck_titlename", 0), 20, 15000, "deck A's title"));
  phase("deck A is loaded");

  // ---- REC: the save dialog opens in the Recordings folder with a dated name; the DJ types a name over it
  //      and presses Return; Apple AIFF, the first type, is chosen
  clickControl(*desktop, layout, *window, "recording_audio");
  const std::optional<unsigned long> dialog = desktop->waitForWindow("^Save the recording$", 200, 150, 20000);
  ASSERT_TRUE(dialog) << "no save dialog within 20 s of the REC press";
  const std::optional<Rect> dialogRect = desktop->geometry(*dialog);
  ASSERT_TRUE(dialogRect);
  desktop->moveTo(dialogRect->centerX(), dialogRect->centerY());
  sleepMs(500);
  desktop->key("ctrl+a");
  desktop->type("mix");
  desktop->key("Return");
  const std::string recording = data + "Recordings/mix.aif";
  const auto recordingBy = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!fs::exists(recording) && std::chrono::steady_clock::now() < recordingBy) sleepMs(100);
  ASSERT_TRUE(fs::exists(recording)) << "the recording did not start: " << recording;
  const double recordingFrom = outputSeconds();
  phase("recording");

  // ---- deck A plays dry, then with its first effect slot (Flanger at a first start) ON, then OFF again
  clickControl(*desktop, layout, *window, "deck_playlive", 0);
  const double playedAt = outputSeconds();
  sleepMs(5000);
  // Each press is seen to take (the switch's light) before the sound is judged.
  const double dark = lightOf(layout, *window, "deck_fx1_toggle", 0);
  ASSERT_TRUE(switchTo(layout, *window, "deck_fx1_toggle", 0, true, dark));
  const double flangerFrom = outputSeconds();
  phase("flanger on");
  // Long enough for the sweep to pass the tone's notches, short enough to leave dry song after OFF.
  sleepMs(5000);
  ASSERT_TRUE(switchTo(layout, *window, "deck_fx1_toggle", 0, false, dark));
  const double flangerTo = outputSeconds();
  phase("flanger off");
  sleepMs(5000);

  // ---- REC again stops the recording
  clickControl(*desktop, layout, *window, "recording_audio");
  const double recordingTo = outputSeconds();
  phase("recording stopped");
  sleepMs(1000);
  ASSERT_TRUE(quit(layout, *window));
  phase("the application ended");

  std::vector<float> master, recorded;
  int rate = 0, recordedRate = 0;
  std::string error;
  ASSERT_TRUE(readWavMono(fileOutputPath(), master, rate, &error)) << error;
  ASSERT_TRUE(readAiffMono(recording, recorded, recordedRate, &error)) << error;
  ASSERT_GT(rate, 0);
  ASSERT_EQ(recordedRate, rate);
  const double hz = 440.0;  // "Night Drive"'s tone
  std::cout << "recording from " << recordingFrom << " s, played at " << playedAt << " s, flanger "
            << flangerFrom << " to " << flangerTo << " s, recording to " << recordingTo << " s; output "
            << static_cast<double>(master.size()) / rate << " s, recording "
            << static_cast<double>(recorded.size()) / rate << " s\n";

  // ---- the master: a steady tone before and after, a swinging one while the flanger's notch moves
  // through it (its sweep passes the tone's notches within a few seconds). Where the presses landed is
  // read from the sound itself: the output file's length read at a press tells it only within the
  // device's catching up on a loaded machine.
  const std::vector<double> levels = toneLevels(master, rate, 0, master.size(), hz);
  const std::optional<size_t> songInMaster = firstSound(master, rate, 0.01);
  ASSERT_TRUE(songInMaster) << "the output is silent";
  const size_t perSecond = static_cast<size_t>(1.0 / kLevelWindow + 0.5);
  const size_t songAt = *songInMaster / static_cast<size_t>(rate * kLevelWindow) + 1;
  ASSERT_LT(songAt + 3 * perSecond, levels.size()) << "the song played less than 3 s";
  // The song's first 2.5 s are dry whatever the lag: the effect was pressed 5 s after PLAY.
  const double dry = mean(levels, songAt + 3, songAt + 28);
  EXPECT_GT(dry, 0.02) << "the song's tone is not in the master";
  // The effect's span: the first and last window whose level is off the dry one by more than 20 %, up to
  // the second REC press or the song's end, whichever comes first: on a loaded machine the presses' waits
  // can outlast the 23 s song, and its silence after the end is no change the effect made.
  const std::vector<std::pair<size_t, size_t>> sounding = soundingStretches(master, rate, 0.01);
  // (a window short of it: the last one may hold the song's final fade)
  const size_t songEnd = sounding.back().second / static_cast<size_t>(rate * kLevelWindow) - 1;
  std::cout << "the song ends at " << static_cast<double>(sounding.back().second) / rate << " s\n";
  const size_t searchEnd = std::min({levels.size(), static_cast<size_t>(recordingTo * perSecond), songEnd});
  std::optional<size_t> first, last;
  for (size_t i = songAt + 3; i < searchEnd; ++i) {
    if (std::fabs(levels[i] / std::max(dry, 1e-6) - 1.0) <= 0.2) continue;
    if (!first) first = i;
    last = i;
  }
  ASSERT_TRUE(first && last) << "the flanger made no audible change";
  const double onAt = static_cast<double>(*first) / perSecond,
               offAt = static_cast<double>(*last + 1) / perSecond;
  const double before = swing(levels, songAt + 3, *first), during = swing(levels, *first, *last + 1);
  // After it, once the effect's last echoes have died away (half a second), two seconds.
  const size_t afterFrom = *last + 1 + perSecond / 2, afterTo = afterFrom + 2 * perSecond;
  const double after = swing(levels, afterFrom, afterTo);
  std::cout << "the dry tone's level " << dry << "; off it from " << onAt << " s to " << offAt
            << " s; its swing " << before << " before, " << during << " then, " << after << " after\n";
  EXPECT_GE(*first, songAt + 3 * perSecond) << "the tone was not steady for 3 s before the effect";
  EXPECT_NEAR(onAt, flangerFrom, 3.0) << "the change came long before or after the ON press";
  EXPECT_NEAR(offAt, flangerTo, 3.0) << "the change ended long before or after the OFF press";
  EXPECT_NEAR(offAt - onAt, flangerTo - flangerFrom, 2.5);
  EXPECT_LT(before, 1.5) << "the tone swings before the effect was on";
  EXPECT_GT(during, 3.0) << "the flanger's notch did not move through the tone";
  EXPECT_LT(after, 1.5) << "the effect did not stop";
  EXPECT_GE(searchEnd, afterTo) << "too little dry sound after the effect";
  EXPECT_NEAR(mean(levels, afterFrom, afterTo), dry, dry * 0.2) << "the dry sound did not come back";

  // ---- the recording: the master from the first REC press to the second. It is taken before the output's
  // limiter, so each second of it is the master's times a gain near 1.
  EXPECT_NEAR(static_cast<double>(recorded.size()) / rate, recordingTo - recordingFrom, 3.0);
  size_t offset = 0;
  const std::optional<Likeness> found = recordingInMaster(master, recorded, rate, &offset);
  ASSERT_TRUE(found) << "the song is missing from the recording, or the recording holds it before the output";
  const Likeness like = *found;
  std::cout << "the recording starts at " << static_cast<double>(offset) / rate << " s of the output; "
            << like.seconds << " sounding seconds, each the output's within " << like.worstRemainder
            << " at gains " << like.lowestGain << " to " << like.highestGain << "\n";
  EXPECT_GE(like.seconds, 10) << "the recording is too short";
  EXPECT_LT(like.worstRemainder, 0.02) << "the recording is not the master";
  EXPECT_GT(like.lowestGain, 0.8);
  EXPECT_LT(like.highestGain, 1.25);
}

}  // namespace
