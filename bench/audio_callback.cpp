// One whole device callback of the sound output: two decks (sine sources) through their mixer channels with
// EQ, filter knob, echo and plate reverb running, a sampler channel, the microphone on air, the master
// limiter and the recording callback, routed to a stereo device; then the same engine with nothing sounding.
// The counter "dsp_load" is the callback's CPU time as a share of the buffer's duration at 44100 Hz (1.0 =
// the whole buffer period).

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/engine_rig.h"
#include "dsp/flush_denormals.h"
#include "soundio/audio_device_table.h"
#include "soundio/zr_audio_io.h"

namespace {

// Settles the engine over warmUp blocks, then times its callback: CPU per block and "dsp_load". The device
// layer's callback runs with denormals flushed, as the system's sound threads do.
void measureCallback(benchmark::State& state, ZRAudioMultiOutput& output, int frames, int warmUp) {
  std::vector<float> device(2 * static_cast<size_t>(frames));
  ScopedFlushDenormals flushDenormals;
  for (int i = 0; i < warmUp; ++i)
    ZRAudioMultiOutput::callbackSamplesToBePlayed(device.data(), frames, 2, &output);

  const double cpuStart = orvel_bench::threadCpuSeconds();
  for (auto _ : state) {
    ZRAudioMultiOutput::callbackSamplesToBePlayed(device.data(), frames, 2, &output);
    benchmark::DoNotOptimize(device.data());
  }
  const double cpu = orvel_bench::threadCpuSeconds() - cpuStart;
  const double audio = static_cast<double>(state.iterations()) * frames / 44100.0;
  state.counters["dsp_load"] = cpu / audio;
}

void BM_AudioCallback(benchmark::State& state) {
  const int frames = static_cast<int>(state.range(0));
  // A stereo device of our own to route to; the callback is then driven directly, not by the device.
  orvel_bench::ManualPumpScope devices;
  {
    orvel_bench::EngineRig rig;
    rig.open(getAudioDeviceIndexFromName("Manual pump"), frames);
    measureCallback(state, rig.output, frames, 50);
  }
}

BENCHMARK(BM_AudioCallback)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);

// The same engine with nothing sounding, as it waits between songs: both decks, the sampler and the preview
// silent, the decks' equalisers still set and their filter knobs in the middle, echo and reverb off, the
// microphone off air, the limiter off; the recording callback still takes the master. The figure beside
// BM_AudioCallback's (the whole engine playing, the reference of the same run).
void BM_AudioCallbackSilent(benchmark::State& state) {
  const int frames = static_cast<int>(state.range(0));
  orvel_bench::ManualPumpScope devices;
  {
    orvel_bench::EngineRig rig;
    rig.open(getAudioDeviceIndexFromName("Manual pump"), frames);
    for (orvel_bench::Sine* tone : {&rig.toneA, &rig.toneB, &rig.toneS}) *tone = orvel_bench::Sine(0.0);
    for (ZRMixerChannel* strip : {&rig.deckA, &rig.deckB}) {
      strip->SetFxDryWet(19, 0.5f);
      strip->SetFxDryWet(9, 0.0f);
      strip->SetFxDryWet(8, 0.0f);
    }
    rig.mixer.SetOnAir(0);
    rig.output.setLimiter(false);
    // Long enough for the echo and reverb to stop and the filters to settle.
    measureCallback(state, rig.output, frames, 2000);
  }
}

BENCHMARK(BM_AudioCallbackSilent)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);

}  // namespace
