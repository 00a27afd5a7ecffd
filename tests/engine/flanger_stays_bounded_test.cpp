// A deck's flanger slot switched on and off under the conditions a loaded machine makes likely: blocks of
// every size from one frame to far more than one effect call takes (a device catching up), sizes that change
// from block to block, the speed and feed knobs at their ends and moved while it sweeps, and tempos from none
// to very fast. Its output stays finite and bounded while on, and once off the deck plays the plain tone
// again, exactly: nothing the effect did lingers in the channel.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "dsp/engine/effect.h"
#include "dsp/engine/zr_audio_signal_source.h"
#include "dsp/engine/zr_mixer_channel.h"

namespace {

constexpr int kFlangerSlot = 4;

// A 440 Hz stereo tone at a settable tempo.
class ToneSource : public ZRAudioSignalSource {
 public:
  explicit ToneSource(float bpm) : bpm(bpm) {}
  void GetSamples(float* buffer, int frames) override {
    for (int i = 0; i < frames; ++i) {
      const float s =
          static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 440.0 * position++ / 44100.0));
      buffer[2 * i] = s;
      buffer[2 * i + 1] = s;
    }
  }
  void GetSamplesShort(short*, int) override {}
  float GetCurrentBPM() override { return bpm; }
  int GetCurrentPos() override { return static_cast<int>(position); }
  int GetLength() override { return -1; }
  void BeforeGetSamples(int) override {}
  float bpm;
  int64_t position = 0;
};

// Block sizes: every size up to 64, then irregular ones up to several effect calls long.
std::vector<int> blockSizes() {
  std::vector<int> sizes;
  for (int n = 1; n <= 64; ++n) sizes.push_back(n);
  uint32_t seed = 12345;
  for (int i = 0; i < 120; ++i) {
    seed = seed * 1664525u + 1013904223u;
    sizes.push_back(1 + static_cast<int>(seed >> 8) % (3 * CEffect::kMaxFrames + 7));
  }
  sizes.push_back(CEffect::kMaxFrames);
  sizes.push_back(CEffect::kMaxFrames + 1);
  sizes.push_back(4 * CEffect::kMaxFrames);
  return sizes;
}

struct Knobs {
  float bpm, speed, feed;
};

}  // namespace

TEST(FlangerStaysBounded, AnyBlocksKnobsAndTempoThenOffGivesTheDryToneBack) {
  const Knobs cases[] = {{124.0f, 1.0f, 0.5f}, {124.0f, 0.0f, 1.0f},  {0.0f, 1.0f, 1.0f},
                         {300.0f, 0.0f, 1.0f}, {2000.0f, 0.0f, 0.0f}, {60.0f, 0.5f, 1.0f}};
  const std::vector<int> sizes = blockSizes();
  std::vector<float> buffer(2 * 4 * CEffect::kMaxFrames), plain(buffer.size());
  for (const Knobs& knobs : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "bpm " << knobs.bpm << " speed " << knobs.speed << " feed " << knobs.feed);
    // The same tone through a channel whose flanger is never on, in the same blocks: what OFF must give.
    ToneSource tone(knobs.bpm), dryTone(knobs.bpm);
    ZRMixerChannel channel(&tone, nullptr, 0), dryChannel(&dryTone, nullptr, 0);
    size_t block = 0;
    const auto run = [&](int frames) {
      channel.GetSamples(buffer.data(), frames);
      dryChannel.GetSamples(plain.data(), frames);
      ++block;
    };
    for (int round = 0; round < 3; ++round) {
      channel.SetFxParam1(kFlangerSlot, knobs.speed);
      channel.SetFxParam2(kFlangerSlot, knobs.feed);
      channel.EnableFx(kFlangerSlot, 1, 1);
      float loudest = 0.0f, changed = 0.0f;
      bool finite = true;
      for (size_t b = 0; b < sizes.size(); ++b) {
        // The knobs move while the sweep runs, to their ends and back.
        if (b % 37 == 36) {
          channel.SetFxParam1(kFlangerSlot, (b / 37) % 2 == 0 ? 0.0f : 1.0f);
          channel.SetFxParam2(kFlangerSlot, (b / 37) % 2 == 0 ? 1.0f : knobs.feed);
        }
        const int n = sizes[(block + round * 11) % sizes.size()];
        run(n);
        for (int i = 0; i < 2 * n; ++i) {
          finite = finite && std::isfinite(buffer[i]);
          loudest = std::max(loudest, std::fabs(buffer[i]));
          changed = std::max(changed, std::fabs(buffer[i] - plain[i]));
        }
      }
      EXPECT_TRUE(finite) << "round " << round;
      EXPECT_GT(changed, 0.05f) << "the flanger was not on, round " << round;
      // A tone of 0.5 through dry 0.6, wet 0.5 and a feedback below one stays within a few times its size.
      EXPECT_LT(loudest, 10.0f) << "round " << round;

      // OFF: after a second for the channel's own filters to forget the effect, the plain tone.
      channel.EnableFx(kFlangerSlot, 0, 1);
      for (int settled = 0; settled < 44100;) {
        const int n = std::min(sizes[(block * 7) % sizes.size()], 2048);
        run(n);
        settled += n;
      }
      float farthest = 0.0f;
      for (int b = 0; b < 40; ++b) {
        const int n = sizes[(block * 7) % sizes.size()];
        run(n);
        for (int i = 0; i < 2 * n; ++i)
          farthest = std::max(farthest, std::isfinite(buffer[i]) ? std::fabs(buffer[i] - plain[i]) : 1e9f);
      }
      EXPECT_LT(farthest, 1e-3f) << "the dry tone did not come back after OFF, round " << round;
    }
  }
}
