// Aggregates of two devices, for real: "Null output" as the first device and "File output" as the second,
// each with its own clock thread, the second at 44100 or 48000 Hz. The engine's callback sees four output
// channels; what it writes to the last two must come out of the second device whole (no gap, no jump) at the
// right pitch, and nothing of the first two. Also: an aggregate that cannot be made or opened leaves the
// first device playing alone, as the log says, and closing frees the aggregate's row.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "soundio/audio_device_table.h"
#include "soundio/cca_output.h"
#include "soundio/zr_audio_io.h"
#include "support/log_capture.h"
#include "support/test_support.h"
#include "support/tone_periods.h"

namespace {

struct AggregateCase {
  const char* label;
  double secondRate;
};

void PrintTo(const AggregateCase& c, std::ostream* out) {
  *out << c.label;
}

std::string caseName(const testing::TestParamInfo<AggregateCase>& info) {
  return info.param.label;
}

// Our own devices only: the null output first, the file device second.
struct OwnDevices {
  OwnDevices(const std::string& outputPath, double fileRate) {
    ZRBuiltInAudioDevices settings;
    settings.systemDevices = false;
    settings.fileOutputPath = outputPath;
    settings.fileRate = fileRate;
    settings.fileInputChannels = 0;
    setBuiltInAudioDevices(settings);
    scanAudioDevices();
  }
  ~OwnDevices() {
    freeScanAudioDevices();
    setBuiltInAudioDevices(ZRBuiltInAudioDevices{});
  }
};

constexpr double kTones[4] = {500, 700, 1000, 1500};

// The engine's side: a tone of its own on each of the aggregate's channels, counted at 44100 Hz.
struct ToneSource {
  long frame = 0;
  int channelsSeen = 0;
  static int play(float* out, int frames, int channels, void* self) {
    auto* s = static_cast<ToneSource*>(self);
    s->channelsSeen = channels;
    for (int f = 0; f < frames; ++f, ++s->frame) {
      for (int c = 0; c < channels; ++c)
        out[f * channels + c] =
            static_cast<float>(0.4 * std::sin(2 * M_PI * kTones[c % 4] * s->frame / 44100.0));
    }
    return frames;
  }
  static int ignore(float*, int frames, int, void*) { return frames; }
};

// The file device's recording: 32-bit float, header of 44 bytes (as it writes it).
std::vector<float> readChannel(const std::string& path, int channel, int channels) {
  std::vector<float> out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return out;
  std::fseek(f, 44, SEEK_SET);
  float frame[8];
  while (std::fread(frame, sizeof(float), static_cast<size_t>(channels), f) == static_cast<size_t>(channels))
    out.push_back(frame[channel]);
  std::fclose(f);
  return out;
}

class AggregateDeviceTest : public testing::TestWithParam<AggregateCase> {};

INSTANTIATE_TEST_SUITE_P(OwnDevices, AggregateDeviceTest,
                         testing::Values(AggregateCase{"SecondAt44100", 44100},
                                         AggregateCase{"SecondAt48000", 48000}),
                         caseName);

TEST_P(AggregateDeviceTest, TheSecondDevicePlaysTheLastChannelsWholeAtItsOwnRate) {
  const AggregateCase& c = GetParam();
  orvel_test::TempDir dir;
  const std::string path = dir.file("second.wav");
  OwnDevices devices(path, c.secondRate);
  const int first = getNullAudioDeviceIndex(), second = getAudioDeviceIndexFromName("File output");
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);

  // A loaded machine may hold a device's thread past the bridge's cushion or past what the device catches
  // up on (its clock then starts afresh, and the bridge steers the level that moved back at up to 0.5 %
  // off pitch): such a run says so in its lost buffers and is run again. A gap or a pitch off without a
  // lost buffer fails, and so do lost buffers in every run.
  constexpr int kAttempts = 6;
  unsigned lost = 0;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    orvel_test::LogCapture log;
    ToneSource tones;
    {
      uint32_t in = 0, out = 0;
      CCAoutput output(first, second, 44100, in, out, &ToneSource::ignore, &ToneSource::play, 512, &tones);
      ASSERT_TRUE(output.isRunning());
      EXPECT_TRUE(output.isAggregate());
      EXPECT_EQ(out, 4u);
      EXPECT_EQ(in, 0u);
      EXPECT_EQ(CA_DEVICE[CA_DEVs].kind, ZRAudioDeviceKind::Aggregate);
      EXPECT_EQ(CA_DEVICE[CA_DEVs].outputChannels, 4);
      std::this_thread::sleep_for(std::chrono::milliseconds(2500));
      lost = output.xruns();
    }
    EXPECT_EQ(tones.channelsSeen, 4);
    EXPECT_EQ(log.count("CA_CreateAggregateDevice - starting id"), 1);
    EXPECT_EQ(log.count("CA_DestroyAggregateDevice - finishing"), 1);
    EXPECT_NE(CA_DEVICE[CA_DEVs].kind, ZRAudioDeviceKind::Aggregate) << "the aggregate's row stays in use";
    if (lost > 0) continue;

    for (int ch = 0; ch < 2; ++ch) {
      const std::vector<float> x = readChannel(path, ch, 2);
      size_t firstSound = 0;
      while (firstSound < x.size() && std::fabs(x[firstSound]) < 0.01f) ++firstSound;
      ASSERT_GT(x.size(), firstSound + static_cast<size_t>(c.secondRate)) << "less than a second of sound";
      // After the steering's first moments, to the end the file device wrote.
      const size_t from = firstSound + static_cast<size_t>(c.secondRate / 4);
      const orvel_test::TonePeriods tone = orvel_test::readTonePeriods(x, from, x.size() - 64);
      const double expected = kTones[2 + ch];
      EXPECT_NEAR(c.secondRate / tone.period, expected, expected * 0.003) << "channel " << ch;
      EXPECT_LT(tone.worst, 0.5) << "channel " << ch << ": a gap or a jump";
    }
    return;
  }
  FAIL() << "buffers were lost in each of " << kAttempts << " runs (" << lost << " in the last)";
}

TEST(AggregateDeviceFailureTest, WhatCannotBeAggregatedPlaysOnTheFirstDeviceAlone) {
  struct Case {
    const char* label;
    bool secondOpens;    // the file device's folder exists
    bool sameDevice;     // the second device is the first one again
    const char* logged;  // the line that says why
  };
  const Case cases[] = {
      {"second device does not open", false, false,
       "error opening aggregate audio device - using only the first initial device instead"},
      {"one device twice", true, true,
       "error creating aggregate audio device - using only the first initial device instead"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    orvel_test::TempDir dir;
    OwnDevices devices(c.secondOpens ? dir.file("second.wav") : dir.file("missing/second.wav"), 44100);
    const int first = getNullAudioDeviceIndex();
    const int second = c.sameDevice ? first : getAudioDeviceIndexFromName("File output");
    ASSERT_GE(second, 0);
    orvel_test::LogCapture log;
    ToneSource tones;
    uint32_t in = 0, out = 0;
    {
      CCAoutput output(first, second, 44100, in, out, &ToneSource::ignore, &ToneSource::play, 512, &tones);
      EXPECT_TRUE(output.isRunning());
      EXPECT_FALSE(output.isAggregate());
      EXPECT_EQ(out, 2u);
      EXPECT_NE(CA_DEVICE[CA_DEVs].kind, ZRAudioDeviceKind::Aggregate);
    }
    EXPECT_EQ(log.count(c.logged), 1);
  }
}

}  // namespace
