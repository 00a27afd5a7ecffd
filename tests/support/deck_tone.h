#pragma once
// The pitch a playing deck is heard at: its output pulled in 100 ms buffers at about the pace of a device,
// until a buffer reads within 0.5 % of the pitch expected (a key shift takes over once "SC-dsp" has made the
// audio for it) or a bounded number of buffers has passed; then the tone's frequency over the next half
// second.

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "dsp/engine/sound_source.h"
#include "support/tone_periods.h"
#include "support/wait_bounds.h"

namespace orvel_test {

inline double heardFrequency(CSoundSource& deck, double expected) {
  constexpr int kBuffer = 4410;
  std::vector<float> stereo(2 * kBuffer), left;
  const auto pull = [&](int buffers) {
    left.clear();
    for (int b = 0; b < buffers; ++b) {
      deck.GetSamples(stereo.data(), kBuffer);
      for (int i = 0; i < kBuffer; ++i) left.push_back(stereo[2 * i]);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const TonePeriods p = readTonePeriods(left, 0, left.size());
    return p.period > 0 ? 44100.0 / p.period : 0.0;
  };
  const int tries = scaledBound(40);
  for (int i = 0; i < tries; ++i) {
    if (std::fabs(pull(1) / expected - 1.0) < 0.005) break;
  }
  return pull(5);
}

}  // namespace orvel_test
