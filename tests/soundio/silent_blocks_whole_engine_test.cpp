// The whole engine on the manual pump leaves out the work of silent blocks (a stopped deck's strip, idle
// players, a silent master) and still gives what the full path gives: the cases run twice on fresh objects
// with the same input, once with the shortcuts and once without, and every block of the device output, the
// five buses, the recording callback's master, the meters and a recorded file must agree. The decks are real
// decks holding generated tones, through mixer channels whose equaliser and filter knob are set away from
// their defaults.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dsp/engine/sound_source.h"
#include "dsp/engine/zr_mixer.h"
#include "dsp/engine/zr_mixer_channel.h"
#include "dsp/engine/zr_sampler_player.h"
#include "dsp/silent_block.h"
#include "soundio/engine_test_rig.h"
#include "soundio/manual_audio_device.h"
#include "support/audio_test_sources.h"
#include "support/test_support.h"

namespace {

constexpr int kBuffer = 441;  // 10 ms

// A microphone: silence until it speaks, then a tone.
class Voice : public ZRAudioSignalSource {
 public:
  void GetSamples(float* buffer, int frames) override {
    for (int i = 0; i < frames; ++i) {
      const float v = speaking ? static_cast<float>(0.3 * std::sin(2 * M_PI * 330.0 * t++ / 44100.0)) : 0.0f;
      buffer[2 * i] = buffer[2 * i + 1] = v;
    }
  }
  void GetSamplesShort(short*, int) override {}
  float GetCurrentBPM() override { return 0.0f; }
  int GetCurrentPos() override { return 0; }
  int GetLength() override { return -1; }
  void BeforeGetSamples(int) override {}

  bool speaking = false;

 private:
  long t = 0;
};

// The engine as the application builds it, small: two decks through their strips, a preview and a filler
// channel that stay silent, a sampler slot, the microphone through its strip, and a master-effects strip.
struct Engine {
  explicit Engine(const orvel_test::TempDir& dir) : decks(dir, 440.0, 660.0, 1.5, 16000) {
    for (ZRMixerChannel* strip : {&stripA, &stripB}) {
      strip->SetEq(1, 4.0f);
      strip->SetEq(2, -3.0f);
      strip->SetEq(3, 2.0f);
    }
    stripB.SetFxDryWet(19, 0.35f);  // deck B's filter knob: low-pass
    mixer.AddMixerChannel(&stripA);
    mixer.AddMixerChannel(&stripB);
    mixer.AddMixerChannel(&preview);
    mixer.AddMixerChannel(&filler);
    mixer.AddMixerChannel(&slot);
    mixer.AddMixerMicrophoneChannel(&micStrip);
    mixer.SetMasterFXChannel(&masterFx);
    mixer.SetCrossfaderCurveStartPoint(50, false);
    mixer.SetCrossfaderChannel(0, 0);
    mixer.SetCrossfaderChannel(1, 1);
    for (int j = 0; j < 5; ++j) mixer.SetFaderPosition(j, 127);
    mixer.SetCuePFLFaderPosition(0, 100);  // deck A in the headphones
    mixer.SetCrossfaderPosition(64);
  }
  bool ready() {
    if (!decks.ready(std::chrono::seconds(20))) return false;
    const std::vector<float> sample = orvel_test::sineStereo(880.0, 0.3);
    return slot.Open(sample.data(), static_cast<int>(sample.size() / 2));
  }

  orvel_test::ToneDecks decks;
  ZRMixerChannel stripA{&decks.a, nullptr, 0}, stripB{&decks.b, nullptr, 0};
  orvel_test::ConstSource preview{0.0f, 0.0f}, filler{0.0f, 0.0f};
  ZRSamplerPlayer slot{0};
  Voice voice;
  ZRMixerChannel micStrip{&voice, nullptr, 0};
  ZRMixerChannel masterFx{nullptr, nullptr, 1};
  ZRMixer mixer{22050};
};

// What one case gave in one run: every block of the device output and of each bus, the recording callback's
// master, the meters as the screen reads them, and how often deck B's strip rested.
struct Outcome {
  std::vector<float> device, buses[ZRAudioMultiOutput::kBuses], recorded;
  std::vector<float> meters;
  int restedBlocks = 0;
};

int record(float* master, int frames, int, void* data) {
  auto* kept = static_cast<std::vector<float>*>(data);
  kept->insert(kept->end(), master, master + 2 * frames);
  return frames;
}

struct Case {
  const char* name;
  int blocks;
  // Called before each block with its number: what the user does then.
  std::function<void(Engine&, ZRAudioMultiOutput&, int block)> act;
};

// Runs the cases one after another on one engine (each starts with everything stopped), with the shortcuts
// or without; the recorded file of the recording case is written into dir.
std::vector<Outcome> runCases(const std::vector<Case>& cases, const orvel_test::TempDir& dir,
                              bool shortcuts) {
  setSilenceShortcuts(shortcuts);
  std::vector<Outcome> outcomes(cases.size());
  Engine engine(dir);
  EXPECT_TRUE(engine.ready());
  orvel_test::ManualEngine pump(engine.mixer, kBuffer);
  ZRAudioMultiOutput& output = *pump.output;
  output.updateRoutingForOutputHeadphones(1);
  std::vector<float> device(2 * kBuffer);
  for (size_t k = 0; k < cases.size(); ++k) {
    Outcome& run = outcomes[k];
    output.setAudioRecordingCallback(&record, &run.recorded);
    engine.decks.a.PlayPause(0);
    engine.decks.b.PlayPause(0);
    engine.slot.SetPlaying(0);
    engine.mixer.SetOnAir(0);
    for (int b = 0; b < cases[k].blocks; ++b) {
      cases[k].act(engine, output, b);
      EXPECT_TRUE(pumpManualAudioDevice(kBuffer, nullptr, device.data()));
      run.device.insert(run.device.end(), device.begin(), device.end());
      if (engine.stripB.restedLastBuffer()) ++run.restedBlocks;
      for (int bus = 0; bus < ZRAudioMultiOutput::kBuses; ++bus) {
        const float* from = output.getBus(bus);
        run.buses[bus].insert(run.buses[bus].end(), from, from + 2 * kBuffer);
      }
      if (b % 10 == 9) {
        float l, r;
        engine.mixer.VUGetMasterRms(l, r);
        run.meters.insert(run.meters.end(), {l, r});
        for (int j = 0; j < 5; ++j) {
          engine.mixer.VUGetChannelRms(j, l, r);
          run.meters.insert(run.meters.end(), {l, r});
        }
        engine.mixer.VUGetMicrophoneRms(l, r);
        run.meters.insert(run.meters.end(), {l, r});
      }
    }
    output.setAudioRecordingCallback(nullptr, nullptr);
  }
  setSilenceShortcuts(true);
  return outcomes;
}

// The largest difference between two runs of the same values; a different length counts as infinite.
double largestDifference(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return INFINITY;
  double d = 0;
  for (size_t i = 0; i < a.size(); ++i) d = std::max(d, std::fabs(static_cast<double>(a[i]) - b[i]));
  return d;
}

double peak(const std::vector<float>& v) {
  double p = 0;
  for (float x : v) p = std::max(p, static_cast<double>(std::fabs(x)));
  return p;
}

// What a silent path may differ by: the full path carries the strips' anti-denormal offset (1e-25) into the
// mix, which the shortcut leaves out; nothing a device, a file or an ear can tell (about -400 dB).
constexpr double kTolerance = 1e-20;

TEST(SilentBlocksWholeEngineTest, TheShortcutsGiveWhatTheFullPathGives) {
  orvel_test::TempDir fastDir, fullDir;
  const std::vector<Case> cases = {
      {"nothing playing", 40, [](Engine&, ZRAudioMultiOutput&, int) {}},
      {"a deck starting and stopping", 120,
       [](Engine& e, ZRAudioMultiOutput&, int b) {
         if (b == 20) e.decks.a.PlayPause(1);
         if (b == 50) e.decks.b.PlayPause(1);
         if (b == 70) e.decks.a.PlayPause(0);
         if (b == 80) e.decks.b.PlayPause(0);
         if (b == 110) e.decks.a.PlayPause(1);
       }},
      {"a sampler slot", 80,
       [](Engine& e, ZRAudioMultiOutput&, int b) {
         if (b == 20) e.slot.SetPlaying(1);
       }},
      {"the microphone", 80,
       [](Engine& e, ZRAudioMultiOutput&, int b) {
         if (b == 10) e.mixer.SetOnAir(1);
         if (b == 30) e.voice.speaking = true;
         if (b == 50) e.voice.speaking = false;
       }},
      {"a recording", 80,
       [&fastDir, &fullDir](Engine& e, ZRAudioMultiOutput& output, int b) {
         if (b == 0) {
           const orvel_test::TempDir& dir = silenceShortcutsSwitch().load() ? fastDir : fullDir;
           EXPECT_TRUE(output.startRecording(dir.file("set.wav").c_str()));
         }
         if (b == 20) e.decks.b.PlayPause(1);
         if (b == 40) e.decks.b.PlayPause(0);
         if (b == 79) output.stopRecording();
       }},
      {"an echo ringing on", 100,
       [](Engine& e, ZRAudioMultiOutput&, int b) {
         if (b == 0) e.stripA.SetFxDryWet(9, 0.5f);
         if (b == 10) e.decks.a.PlayPause(1);
         if (b == 30) e.decks.a.PlayPause(0);
       }},
  };
  const std::vector<Outcome> fast = runCases(cases, fastDir, true);
  const std::vector<Outcome> full = runCases(cases, fullDir, false);
  ASSERT_EQ(fast.size(), cases.size());
  ASSERT_EQ(full.size(), cases.size());
  for (size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.name);
    EXPECT_LE(largestDifference(fast[k].device, full[k].device), kTolerance);
    for (int bus = 0; bus < ZRAudioMultiOutput::kBuses; ++bus) {
      SCOPED_TRACE("bus " + std::to_string(bus));
      EXPECT_LE(largestDifference(fast[k].buses[bus], full[k].buses[bus]), kTolerance);
    }
    EXPECT_LE(largestDifference(fast[k].recorded, full[k].recorded), kTolerance);
    EXPECT_EQ(fast[k].recorded.size(), c.blocks * 2u * kBuffer);
    EXPECT_EQ(fast[k].meters, full[k].meters);
    // Each case is heard where it should be (a run of silence would compare equal with anything).
    if (k > 0) {
      EXPECT_GT(peak(full[k].device), 0.05);
    }
    // The shortcuts were taken: deck B's strip rested while its deck was stopped (and never without them).
    EXPECT_GT(fast[k].restedBlocks, c.blocks / 4);
    EXPECT_EQ(full[k].restedBlocks, 0);
  }
  // The recorded file holds the same samples either way.
  const std::string fastFile = orvel_test::readFile(fastDir.file("set.wav"));
  EXPECT_GT(fastFile.size(), 80u * kBuffer * 2);
  EXPECT_EQ(fastFile, orvel_test::readFile(fullDir.file("set.wav")));
}

}  // namespace
