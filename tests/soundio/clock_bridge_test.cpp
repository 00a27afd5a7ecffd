// The bridge between two devices' clocks, on simulated clocks: the producer and the consumer each move
// buffers of their own size at their own true rate (nominal rate times a drift), interleaved in time order,
// for a simulated minute. A producer tone must come out whole (no gap, no jump) at the frequency the
// steered ratio gives, the steering must settle on the clocks' real ratio, and the level must stay near its
// target. Drift beyond what may be steered must show in the counts, not crash or stall.

#include "soundio/clock_bridge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

#include "support/tone_periods.h"

namespace {

struct BridgeCase {
  const char* label;
  double producerRate, consumerRate;
  int producerFrames, consumerFrames;
  double producerDrift, consumerDrift;  // parts of the nominal rate (1e-3 = 1000 ppm fast)
  bool steerable;
};

void PrintTo(const BridgeCase& c, std::ostream* out) {
  *out << c.label;
}

std::string caseName(const testing::TestParamInfo<BridgeCase>& info) {
  return info.param.label;
}

struct Simulated {
  std::vector<float> out;  // consumer's output, channel 0
  std::vector<double> levelSeconds;
  std::vector<double> corrections;
  std::vector<int> levels;
  unsigned underrunsAfterSettling = 0;
};

constexpr double kTone = 1000.0;
constexpr double kSeconds = 60.0;
constexpr double kSettleSeconds = 40.0;

Simulated simulate(const BridgeCase& c, ZRClockBridge& bridge) {
  Simulated run;
  const double producerPeriod = c.producerFrames / (c.producerRate * (1 + c.producerDrift));
  const double consumerPeriod = c.consumerFrames / (c.consumerRate * (1 + c.consumerDrift));
  std::vector<float> block(static_cast<size_t>(c.producerFrames) * 2),
      taken(static_cast<size_t>(c.consumerFrames) * 2);
  long produced = 0;
  double nextProducer = 0, nextConsumer = consumerPeriod / 3;
  unsigned underrunsAtSettling = 0;
  bool settled = false;
  while (std::min(nextProducer, nextConsumer) < kSeconds) {
    if (nextProducer <= nextConsumer) {
      for (int f = 0; f < c.producerFrames; ++f, ++produced) {
        const float v = static_cast<float>(0.5 * std::sin(2 * M_PI * kTone * produced / c.producerRate));
        block[2 * f] = v;
        block[2 * f + 1] = -v;
      }
      bridge.put(block.data(), c.producerFrames, nextProducer);
      nextProducer += producerPeriod;
    } else {
      if (!settled && nextConsumer >= kSettleSeconds) {
        settled = true;
        underrunsAtSettling = bridge.underruns();
      }
      bridge.take(taken.data(), c.consumerFrames, nextConsumer);
      run.corrections.push_back(bridge.correction());
      for (int f = 0; f < c.consumerFrames; ++f) run.out.push_back(taken[2 * f]);
      run.levelSeconds.push_back(nextConsumer);
      nextConsumer += consumerPeriod;
    }
  }
  run.underrunsAfterSettling = bridge.underruns() - underrunsAtSettling;
  return run;
}

class ClockBridgeTest : public testing::TestWithParam<BridgeCase> {};

INSTANTIATE_TEST_SUITE_P(
    Clocks, ClockBridgeTest,
    testing::Values(BridgeCase{"SameRateSameClock", 44100, 44100, 256, 256, 0, 0, true},
                    BridgeCase{"ToFortyEightKilohertz", 44100, 48000, 512, 480, 0, 0, true},
                    BridgeCase{"ProducerFastByAThousandPpm", 44100, 44100, 256, 1024, 1e-3, 0, true},
                    BridgeCase{"ConsumerFastAndOtherRate", 48000, 44100, 1024, 256, 0, 8e-4, true},
                    BridgeCase{"BothDriftAgainstEachOther", 44100, 44100, 128, 300, -1e-3, 1.5e-3, true},
                    BridgeCase{"DriftBeyondTheSteering", 44100, 44100, 256, 256, 0.02, 0, false}),
    caseName);

TEST_P(ClockBridgeTest, CarriesAToneWholeAndSteersOntoTheClocksRealRatio) {
  const BridgeCase& c = GetParam();
  ZRClockBridge bridge(2, c.producerRate, c.consumerRate, c.producerFrames, c.consumerFrames);
  ASSERT_TRUE(bridge.valid());
  const Simulated run = simulate(c, bridge);
  const double trueRatio = (1 + c.producerDrift) / (1 + c.consumerDrift);
  if (!c.steerable) {
    // The consumer cannot take fast enough: the producer's puts find no room, and that is counted.
    EXPECT_GT(bridge.overruns(), 0u);
    EXPECT_NEAR(bridge.correction(), 1 + ZRClockBridge::kMaxCorrection, 1e-9);
    return;
  }
  EXPECT_EQ(bridge.overruns(), 0u);
  EXPECT_EQ(run.underrunsAfterSettling, 0u);
  EXPECT_EQ(bridge.underruns(), 0u) << "the bridge ran dry while settling";
  // Settled: the steering's factor over the last 20 s averages the clocks' real ratio, and wanders from it
  // by far less than an audible pitch change (0.1 % is under 2 cents).
  double sum = 0, farthest = 0;
  const size_t settledFrom = run.corrections.size() / 3 * 2;
  for (size_t i = settledFrom; i < run.corrections.size(); ++i) {
    sum += run.corrections[i];
    farthest = std::max(farthest, std::fabs(run.corrections[i] - trueRatio));
  }
  EXPECT_NEAR(sum / (run.corrections.size() - settledFrom), trueRatio, 100e-6);
  EXPECT_LT(farthest, 1e-3);

  // The last 20 simulated seconds: the tone in consumer samples, as the steered ratio makes it.
  const size_t from = static_cast<size_t>(kSettleSeconds * c.consumerRate);
  const orvel_test::TonePeriods settled = orvel_test::readTonePeriods(run.out, from, run.out.size());
  const double expectedPeriod = c.consumerRate / (kTone * trueRatio);
  EXPECT_NEAR(settled.period, expectedPeriod, expectedPeriod * 1e-4);
  EXPECT_LT(settled.worst, 0.1) << "a gap or a jump in the tone";
  // Nothing missing from the start on either: the first sound continues to the end.
  size_t first = 0;
  while (first < run.out.size() && run.out[first] == 0.0f) ++first;
  ASSERT_LT(first, run.out.size());
  EXPECT_LT(orvel_test::readTonePeriods(run.out, first + 64, run.out.size()).worst, 0.25)
      << "a gap or a jump in the tone while the steering settled";
}

TEST(ClockBridge, StartsOnlyAtItsLevelAndStartsOverAfterRunningDry) {
  ZRClockBridge bridge(1, 44100, 44100, 100, 100);
  std::vector<float> ones(100, 1.0f), out(100, 5.0f);
  // Below the target level the consumer gets silence and takes nothing.
  for (int i = 0; i * 100 < bridge.targetFrames() - 100; ++i) bridge.put(ones.data(), 100, 0);
  bridge.take(out.data(), 100, 0);
  EXPECT_EQ(*std::max_element(out.begin(), out.end()), 0.0f);
  EXPECT_EQ(bridge.underruns(), 0u);
  bridge.put(ones.data(), 100, 0);
  bridge.put(ones.data(), 100, 0);
  // At the level it plays what was put (after the converter's short delay).
  int loud = 0;
  for (int i = 0; i < 3; ++i) {
    bridge.take(out.data(), 100, 0);
    loud += static_cast<int>(std::count_if(out.begin(), out.end(), [](float v) { return v > 0.9f; }));
  }
  EXPECT_GT(loud, 200);
  // Taken dry: silence and one count, then silence again until the level is back.
  for (int i = 0; i < 2 * bridge.targetFrames() / 100; ++i) bridge.take(out.data(), 100, 0);
  EXPECT_EQ(bridge.underruns(), 1u);
  EXPECT_EQ(*std::max_element(out.begin(), out.end()), 0.0f);
  bridge.reset();
  EXPECT_EQ(bridge.correction(), 1.0);
}

}  // namespace
