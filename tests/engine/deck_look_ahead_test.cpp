// The look-ahead key lock: switched on (for diagnostics) it time-stretches
// ahead of the play position on "SC-dsp", keeps the pitch at another tempo,
// applies key shift, and switches paths without a click. A key shift puts a
// deck on it by itself, with key lock on or off, so that the shift is heard.

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "deck_test_util.h"

namespace {

using namespace deck_test;

class DeckLookAheadTest : public DeckFixture {
 protected:
  // Renders chunks as a device would, a little faster than real time, and
  // returns the frequencies measured in those chunks the look-ahead buffer
  // had ready whole. A chunk it had only in part moves the deck over the
  // part it had and is silent after it; one it had not at all is silence and
  // does not move the deck. keptMoved is how far the deck moved in the
  // chunks returned. How many chunks "SC-dsp" has ready in time depends on
  // the machine's pace, so the tries grow by the build's slowdown, and so do
  // the pauses between chunks: the device's pace is measured against the
  // stretching thread's work, which a sanitizer's build does several times
  // slower (at the plain pace, on a loaded machine, it never got far enough
  // ahead there to take over: every chunk came from the unshifted reader).
  std::vector<double> playChunks(int chunks, int frames) {
    std::vector<double> frequencies;
    keptMoved = 0.0;
    const int tries = orvel_test::scaledBound(chunks * 4);
    for (int i = 0; i < tries && static_cast<int>(frequencies.size()) < chunks; ++i) {
      const double before = deck->GetPlayPosition();
      const std::vector<float> out = render(frames);
      const double moved = deck->GetPlayPosition() - before;
      pause(frames * 1000 / 44100 / 2);
      if (out[2 * (frames - 1)] == 0.0f && out[2 * (frames - 2)] == 0.0f) continue;
      frequencies.push_back(dominantFrequency(out));
      keptMoved += moved;
    }
    return frequencies;
  }
  double keptMoved = 0.0;

  // A device's pause between two chunks, ms at the plain build's pace.
  static void pause(int ms) {
    std::this_thread::sleep_for(orvel_test::scaledBound(std::chrono::milliseconds(ms)));
  }

  // Plays 100 ms chunks at about the pace of a device until one reads within
  // 0.5 % of expected (the look-ahead buffer has taken over), then measures
  // the next ones: their frequencies, and in keptMoved how far the deck
  // moved per output frame.
  std::vector<double> settledFrequencies(double expected, int chunks) {
    constexpr int kChunk = 4410;
    const int tries = orvel_test::scaledBound(40);
    for (int i = 0; i < tries; ++i) {
      const std::vector<float> out = render(kChunk);
      pause(100);
      if (std::fabs(dominantFrequency(out) / expected - 1.0) < 0.005) break;
    }
    std::vector<double> frequencies;
    const double before = deck->GetPlayPosition();
    for (int i = 0; i < chunks; ++i) {
      frequencies.push_back(dominantFrequency(render(kChunk)));
      pause(100);
    }
    keptMoved = (deck->GetPlayPosition() - before) / (chunks * kChunk);
    return frequencies;
  }
};

TEST_F(DeckLookAheadTest, KeepsThePitchAndShiftsTheKey) {
  const std::string path = dir.file("sine.wav");
  ASSERT_TRUE(orvel_test::writeWav16(path, sine(440.0, 30.0), 2, 44100));
  loadAndDecode(path);
  deck->setLookAheadKeyLockEnabled(true);
  deck->SetMasterTempo(1);
  deck->SetPitch(1000);  // speed 1.1
  deck->PlayPause(1);
  const std::vector<double> kept = playChunks(8, 8820);
  ASSERT_GE(kept.size(), 8u);
  for (double f : kept) EXPECT_NEAR(f, 440.0, 6.0);
  // Time runs at the deck's speed while the deck is heard.
  EXPECT_NEAR(keptMoved / (8 * 8820.0), 1.1, 0.15);

  deck->SetPitchKey(1200);  // an octave up, same tempo
  playChunks(4, 8820);      // the new buffer takes over
  const std::vector<double> shifted = playChunks(6, 8820);
  ASSERT_GE(shifted.size(), 6u);
  for (size_t i = 2; i < shifted.size(); ++i) EXPECT_NEAR(shifted[i], 880.0, 12.0);
}

// The shift is heard without the diagnostics switch, at the tempo the deck
// plays; without a shift the deck sounds as before (the overlap key lock
// keeps the pitch, the variable-speed reader moves it with the speed).
TEST_F(DeckLookAheadTest, KeyShiftIsHeardAtTheDecksTempo) {
  struct Case {
    int keyLock, pitch, cents;
  };
  const Case cases[] = {{0, 0, 200},  {1, 0, 200},  {1, 1000, 200}, {0, 1000, 200},
                        {0, 0, -300}, {1, 1000, 0}, {0, 1000, 0}};
  const std::string path = dir.file("sine.wav");
  ASSERT_TRUE(orvel_test::writeWav16(path, sine(440.0, 60.0), 2, 44100));
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "key lock " << c.keyLock << ", pitch " << c.pitch << ", cents " << c.cents);
    loadAndDecode(path);
    deck->SetMasterTempo(c.keyLock);
    deck->SetPitch(c.pitch);
    deck->SetPitchKey(c.cents);
    deck->PlayPause(1);
    const double speed = 1.0 + c.pitch / 10000.0;
    const double expected = 440.0 * std::pow(2.0, c.cents / 1200.0) * (c.keyLock ? 1.0 : speed);
    for (double f : settledFrequencies(expected, 6)) EXPECT_NEAR(f, expected, expected * 0.005);
    EXPECT_NEAR(keptMoved, speed, 0.02);
    deck->PlayPause(0);
  }
}

TEST_F(DeckLookAheadTest, SwitchingPathsDoesNotClick) {
  const std::string path = dir.file("sine.wav");
  ASSERT_TRUE(orvel_test::writeWav16(path, sine(440.0, 30.0), 2, 44100));
  loadAndDecode(path);
  deck->setLookAheadKeyLockEnabled(true);
  deck->SetMasterTempo(1);
  deck->SetPitch(500);
  deck->PlayPause(1);
  ASSERT_GE(playChunks(4, 4410).size(), 4u);
  for (int round = 0; round < 4; ++round) {
    // Key lock off: back to the variable-speed reader; on again: the
    // look-ahead path. The first buffer of each crossfades the two.
    deck->SetMasterTempo(round % 2);
    const std::vector<float> out = render(512);
    float largest = 0;
    for (int k = 1; k < 512; ++k) largest = std::max(largest, std::fabs(out[2 * k] - out[2 * (k - 1)]));
    // A 440 Hz sine at this level moves at most 0.03 per frame.
    EXPECT_LT(largest, 0.06f) << "round " << round;
    playChunks(2, 4410);
  }
}

}  // namespace
