// White noise through a deck and its channel strip, measured as band energies against the file: the deck
// plays bit for bit at a steady speed of 1 wherever a tempo change left its position, the EQ at its centre
// passes the bands, and each kill takes its own band down and leaves the others.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "deck_test_util.h"
#include "dsp/audio_fft.h"
#include "dsp/engine/zr_mixer_channel.h"

namespace {

using namespace deck_test;

struct Band {
  double from, to;
};

// Energy per band of the left channel, from Hann-windowed 4096-point spectra.
std::vector<double> bandEnergies(const std::vector<float>& stereo, const std::vector<Band>& bands) {
  constexpr int kSize = 4096;
  ZRAppleAccelerateFFT fft;
  fft.init(kSize);
  std::vector<float> x(kSize), re(kSize / 2 + 1), im(kSize / 2 + 1);
  std::vector<double> energy(bands.size(), 0.0);
  const long frames = static_cast<long>(stereo.size() / 2);
  for (long start = 0; start + kSize <= frames; start += kSize) {
    for (int i = 0; i < kSize; ++i) {
      x[i] = stereo[2 * (start + i)] * static_cast<float>(0.5 - 0.5 * std::cos(2 * M_PI * i / kSize));
    }
    fft.fft(x.data(), re.data(), im.data());
    for (int k = 1; k <= kSize / 2; ++k) {
      const double f = k * 44100.0 / kSize;
      for (size_t b = 0; b < bands.size(); ++b) {
        if (f >= bands[b].from && f < bands[b].to) energy[b] += re[k] * re[k] + im[k] * im[k];
      }
    }
  }
  return energy;
}

class DeckSpectrumTest : public DeckFixture {
 protected:
  void SetUp() override {
    DeckFixture::SetUp();
    InitializeMixerChannels();
    std::mt19937 random(7);
    std::uniform_int_distribution<int> value(-12000, 12000);
    noise.resize(2 * kFrames);
    for (int16_t& v : noise) v = static_cast<int16_t>(value(random));
    const std::string path = dir.file("noise.wav");
    ASSERT_TRUE(orvel_test::writeWav16(path, noise, 2, 44100));
    loadAndDecode(path);
  }
  void TearDown() override {
    DeckFixture::TearDown();
    DeinitializeMixerChannels();
  }

  // The file's frames from frame first on, as the deck scales them.
  std::vector<float> fileFrames(long first, long frames) const {
    std::vector<float> out(2 * frames);
    for (long i = 0; i < 2 * frames; ++i) out[i] = noise[2 * first + i] * kScale;
    return out;
  }

  // dB of each band of out against the same frames of the file.
  std::vector<double> levels(const std::vector<float>& out, long first,
                             const std::vector<Band>& bands) const {
    const std::vector<double> got = bandEnergies(out, bands);
    const std::vector<double> ref = bandEnergies(fileFrames(first, static_cast<long>(out.size() / 2)), bands);
    std::vector<double> db(bands.size());
    for (size_t b = 0; b < bands.size(); ++b) db[b] = 10 * std::log10(got[b] / ref[b]);
    return db;
  }

  // Half a frame off: what a tempo change or a sync leaves behind.
  void playFromBetweenFrames() {
    deck->SetPositionAsync(44100.5);
    deck->PlayPause(1);
    render(1);
  }

  static constexpr long kFrames = 12 * 44100;
  std::vector<int16_t> noise;
};

TEST_F(DeckSpectrumTest, AtSpeedOneTheDeckPlaysTheFileWhereverItsPositionWas) {
  const std::vector<Band> bands = {{40, 250}, {600, 4000}, {4000, 8000}, {8000, 16000}, {16000, 18000}};
  playFromBetweenFrames();
  const long first = static_cast<long>(std::floor(deck->GetPlayPosition())) - 1;
  const std::vector<double> db = levels(render(4 * 44100), first, bands);
  for (size_t b = 0; b < bands.size(); ++b) {
    EXPECT_NEAR(db[b], 0.0, 0.5) << bands[b].from << "-" << bands[b].to << " Hz";
  }
}

TEST_F(DeckSpectrumTest, EachKillTakesItsBandDownAndLeavesTheOthers) {
  // Low, mid and high as the crossover splits them (at 340 Hz and 8 kHz), away from the split points.
  const std::vector<Band> bands = {{60, 200}, {1000, 3000}, {12000, 18000}};
  struct Case {
    const char* what;
    int killed;  // band 1..3, 0 for none
  } cases[] = {{"flat", 0}, {"low kill", 1}, {"mid kill", 2}, {"high kill", 3}};
  // How far at least a kill takes its band down (the crossover's slopes).
  const double killedAtLeast[] = {12.0, 20.0, 15.0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    playFromBetweenFrames();
    ZRMixerChannel strip(deck.get(), nullptr, 0);
    if (c.killed) strip.SetEqKill(c.killed, 1);
    // The EQ rises from silence over its first 110 frames: that buffer is left out.
    std::vector<float> out(2 * 4 * 44100);
    strip.GetSamples(out.data(), 441);
    const long first = static_cast<long>(std::floor(deck->GetPlayPosition())) - 1;
    for (long done = 0; done < 4 * 44100; done += 441) strip.GetSamples(out.data() + 2 * done, 441);
    const std::vector<double> db = levels(out, first, bands);
    for (size_t b = 0; b < bands.size(); ++b) {
      if (static_cast<int>(b) + 1 == c.killed) {
        EXPECT_LT(db[b], -killedAtLeast[b]) << bands[b].from << "-" << bands[b].to << " Hz";
      } else {
        EXPECT_NEAR(db[b], 0.0, 0.5) << bands[b].from << "-" << bands[b].to << " Hz";
      }
    }
    deck->PlayPause(0);
    render(1024);
  }
}

}  // namespace
