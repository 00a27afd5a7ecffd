/*
 * Tempo-synced amplitude modulation with a raised-cosine gain v between 0 and 1. Kind 0 scales
 * both channels by v (tremolo); kind 1 gives the left channel v and the right 1 - v (auto-pan).
 * The phase is a frame counter since the last tempo change plus an accumulated phaseOffset, and
 * clear resets both. start clears before it sets the running flag.
 */
#include "dsp/engine/effect_amplitudes.h"

#include <cmath>
#include <numbers>

#include "common/zr_engine_rate.h"
#include "dsp/flush_denormals.h"

CEffectAmplitudes::CEffectAmplitudes(void* owner, ZRAudioSignalSource* source) : CEffect(owner, source) {}

CEffectAmplitudes::~CEffectAmplitudes() = default;

void CEffectAmplitudes::edit() {}

void CEffectAmplitudes::start() {
  clear();
  CEffect::start();
}

void CEffectAmplitudes::stop() {
  CEffect::stop();
}

void CEffectAmplitudes::clear() {
  counter = -1;
  phaseOffset = 0.0;
}

void CEffectAmplitudes::setparam(int index, int value) {
  // Kinds other than 0 and 1 are ignored, so the previous kind stays.
  if (index == 0 && (value == 0 || value == 1)) kind.store(value, std::memory_order_relaxed);
  if (index == 1) speed.store(value, std::memory_order_relaxed);
}

int CEffectAmplitudes::getparam(int index) {
  return index == 1 ? speed.load(std::memory_order_relaxed) : 0;
}

void CEffectAmplitudes::process(float buffer[][2], int frames, float bpmArgument) {
  ScopedFlushDenormals flush;
  if (!isRunning()) return;
  const int k = kind.load(std::memory_order_relaxed);
  const double beats = mapParamToBeats1__16(speed.load(std::memory_order_relaxed) / 1000.0f);
  // Kind 0 uses the beat count as cycles per beat, and kind 1 uses its inverse. At 120 BPM with
  // speed 500 (4 beats), kind 0 modulates at 8 Hz and kind 1 at 0.5 Hz.
  const double cyclesPerBeat = k == 0 ? beats : 1.0 / beats;
  // A bpm of 0 means the source has no tempo, and 120 is used instead.
  const float bpm = bpmArgument == 0.0f ? 120.0f : bpmArgument;
  constexpr double kTwoPi = 2.0 * std::numbers::pi;
  if (bpm != lastBpm) {
    // Keep the phase reached at the old tempo so that the modulation continues without a jump.
    phaseOffset += cyclesPerBeat * lastBpm * counter * kTwoPi / kEngineFrameRate / 60.0;
    lastBpm = bpm;
    counter = 0;
  }
  const double perFrame = kTwoPi / kEngineFrameRate * bpm / 60.0 * cyclesPerBeat;
  for (int i = 0; i < frames; ++i) {
    const double v = 0.5 + 0.5 * std::cos(counter * perFrame + phaseOffset);
    ++counter;
    if (k == 0) {
      buffer[i][0] = static_cast<float>(buffer[i][0] * v);
      buffer[i][1] = static_cast<float>(buffer[i][1] * v);
    } else {
      buffer[i][0] = static_cast<float>(buffer[i][0] * v);
      buffer[i][1] = static_cast<float>(buffer[i][1] * (1.0 - v));
    }
  }
}
