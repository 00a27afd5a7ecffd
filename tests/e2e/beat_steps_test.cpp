// The deck end-to-end test's ears for beat tracks, on "recordings" spliced here from the generated tracks
// as a deck would play them (a jump back, a loop, a second track at another tempo on top), so that a wrong
// verdict cannot make the end-to-end run pass or fail for the wrong reason.

#include "beat_steps.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orvel_e2e;

namespace {

constexpr int kRate = 44100;
const StepTrack kSteps{120.0, 0.1, 20.0, 300.0, 10.0, 0.2};
const StepTrack kHigh{112.0, 0.2, 20.0, 4000.0, 0.0, 0.2};

std::vector<float> mono(const std::vector<int16_t>& stereo, double gain) {
  std::vector<float> out(stereo.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<float>(gain * stereo[2 * i] / 32768.0);
  return out;
}

// Frames [from, to) of the track, appended to out.
void play(std::vector<float>& out, const std::vector<float>& track, double from, double to) {
  out.insert(out.end(), track.begin() + static_cast<long>(from * kRate),
             track.begin() + static_cast<long>(to * kRate));
}

TEST(BeatSteps, AJumpBackAndALoopAreHeardBeatByBeatUnderAnotherTrack) {
  const std::vector<float> steps = mono(renderStepTrack(kSteps, kRate), 0.6);
  // Beats 0..7, a jump back into beat 2's burst at its tone's crest (1.1508 s: a click), on to beat 5, then
  // beats 5..8 looped twice.
  std::vector<float> heard;
  play(heard, steps, 0.0, 3.95);
  play(heard, steps, 1.1508, 2.6);
  play(heard, steps, 2.6, 4.6);
  play(heard, steps, 2.6, 4.6);
  // The other track at its own tempo on top, softer: the jump's click must not count as one of its bursts.
  const std::vector<float> high = mono(renderStepTrack(kHigh, kRate), 0.5);
  for (size_t i = 0; i < heard.size() && i < high.size(); ++i) heard[i] += high[i];

  const std::vector<double> starts = burstStarts(heard, kRate, 0, 2000);
  std::vector<int> beats;
  for (const HeardBeat& b : heardBeats(heard, kRate, starts, kSteps)) beats.push_back(b.beat);
  EXPECT_EQ(beats, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 2, 3, 4, 5, 6, 7, 8, 5, 6, 7, 8}));
  // A burst starts where it starts, within two milliseconds: beat 1 at 0.6 s, the landing inside beat 2's
  // burst at 3.95 s.
  ASSERT_GE(starts.size(), 9u);
  EXPECT_NEAR(starts[1], 0.6, 0.002);
  EXPECT_NEAR(starts[8], 3.95, 0.002);

  // The other track's bursts, every 60/112 s from 0.2 s, whatever deck A plays.
  const std::vector<double> highStarts = burstStarts(heard, kRate, 3000, 0);
  ASSERT_GE(highStarts.size(), 10u);
  for (size_t i = 0; i < highStarts.size(); ++i)
    EXPECT_NEAR(highStarts[i], 0.2 + i * 60.0 / 112.0, 0.002) << i;
}

TEST(BeatSteps, AFasterDeckIsReadAtItsSpeed) {
  // Played 8 % faster without key lock: every tone 8 % higher and the bursts shorter.
  const std::vector<float> steps = mono(renderStepTrack(kSteps, kRate), 0.6);
  std::vector<float> fast;
  for (double at = 0; at * kRate + 1 < steps.size(); at += 1.08 / kRate) {
    const size_t i = static_cast<size_t>(at * kRate);
    const double f = at * kRate - i;
    fast.push_back(static_cast<float>((1 - f) * steps[i] + f * steps[i + 1]));
  }
  const std::vector<double> starts = burstStarts(fast, kRate, 0, 2000);
  const std::vector<HeardBeat> heard = heardBeats(fast, kRate, starts, kSteps, 1.08);
  ASSERT_GE(heard.size(), 30u);
  for (size_t i = 0; i < heard.size(); ++i) EXPECT_EQ(heard[i].beat, static_cast<int>(i));
}

}  // namespace
