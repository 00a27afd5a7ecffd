/*
 * Implements a one-knob sweep filter. setparam stores amount, resonance or mode and raises dirty.
 * On the audio thread, process consumes dirty once, maps mode and knob to a corner through
 * frequencyFor, and publishes lowPass and frequency for display. It then retunes the CIIRFilter.
 * The retune happens even while stopped, so a later start filters with current settings, while the
 * filtering itself only runs while running. getparamdetails formats the last applied corner, not
 * the knob's pending value.
 */
#include "dsp/engine/effect_cutoff_filter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "dsp/flush_denormals.h"
#include "dsp/iir_filters.h"

namespace {

// Corners are kStep^k Hz, so each knob step moves the corner by 10.6 %; 1.106^35 is about 34 Hz.
constexpr double kStep = 1.106;

// Knob steps are rounded to the nearest integer, ties to even.
int knobStep(double p, int steps) {
  // With ties to even, p = 0.5 in 127 steps gives 63.5, which rounds to 64: the bypass position of
  // mode 0 sits exactly at the knob's middle.
  return static_cast<int>(std::nearbyint(p * steps));
}

}  // namespace

CEffectCutoffFilter::CEffectCutoffFilter(void* owner, ZRAudioSignalSource* source)
    : CEffect(owner, source), filter(new CIIRFilter()) {}

CEffectCutoffFilter::~CEffectCutoffFilter() = default;

void CEffectCutoffFilter::edit() {}

void CEffectCutoffFilter::start() {
  filter->clear();
  CEffect::start();
}

void CEffectCutoffFilter::stop() {
  CEffect::stop();
}

void CEffectCutoffFilter::clear() {
  filter->clear();
}

int CEffectCutoffFilter::allowdrywetmix() {
  return 0;
}

void CEffectCutoffFilter::setparam(int index, int value) {
  switch (index) {
    case 0:
      amount.store(value, std::memory_order_relaxed);
      break;
    case 1:
      resonance.store(value, std::memory_order_relaxed);
      break;
    case 10:
      mode.store(value, std::memory_order_relaxed);
      break;
    default:
      return;
  }
  dirty.store(true, std::memory_order_release);
}

int CEffectCutoffFilter::getparam(int index) {
  switch (index) {
    case 0:
      return amount.load(std::memory_order_relaxed);
    case 1:
      return resonance.load(std::memory_order_relaxed);
    case 10:
      return mode.load(std::memory_order_relaxed);
    default:
      return 0;
  }
}

float CEffectCutoffFilter::frequencyFor(int mode, int amount, int& lowPass) {
  // Knob positions outside 0..1000 are held at the ends, keeping the corner inside the audio band.
  const double p = std::clamp(amount, 0, 1000) / 1000.0;
  switch (mode) {
    case 0: {
      // In mode 0, steps 0..63 give a low-pass from 1.106^35 (about 34 Hz) up to 1.106^98, step 64
      // bypasses, and steps 65..127 give a high-pass rising again from 1.106^35. Each half
      // therefore opens toward the middle.
      const int k = knobStep(p, 127);
      if (k <= 63) {
        lowPass = 1;
        return static_cast<float>(std::pow(kStep, k + 35));
      }
      if (k == 64) {
        lowPass = 0;
        return -1.0f;
      }
      lowPass = 0;
      return static_cast<float>(std::pow(kStep, k - 30));
    }
    case 1: {
      // In mode 1, step 1 gives 1.106^98 and step 64 gives 1.106^35, so the low-pass corner falls
      // as the knob rises, and step 0 bypasses.
      const int k = knobStep(p, 64);
      lowPass = 1;
      if (k == 0) return -1.0f;
      return static_cast<float>(std::pow(kStep, 99 - k));
    }
    case 2: {
      // In mode 2, steps 1..63 raise the high-pass corner from 1.106^35 to 1.106^97, and step 0
      // bypasses.
      const int k = knobStep(p, 63);
      lowPass = 0;
      if (k == 0) return -1.0f;
      return static_cast<float>(std::pow(kStep, k + 34));
    }
    default:
      // An unknown mode gives a fixed 1000 Hz low-pass.
      lowPass = 1;
      return 1000.0f;
  }
}

bool CEffectCutoffFilter::isAtRest() {
  // When not running, the base rule applies: with no dry/wet, that means at rest while getparam(0)
  // is 0 or less.
  if (!isRunning()) return CEffect::isAtRest();
  // processNormal stops a running filter whose knob went to 0: that clears it, so it is not at rest.
  if (getparam(0) <= 0 || dirty.load(std::memory_order_acquire)) return false;
  return filter->isCutOffQuiet(kRestLevel);
}

void CEffectCutoffFilter::process(float buffer[][2], int frames, float) {
  ScopedFlushDenormals flush;
  // Clearing dirty before reading the values means a change posted during this retune leaves dirty
  // set, and it is applied on the next buffer.
  if (dirty.exchange(false, std::memory_order_acquire)) {
    int low = 0;
    const float hz =
        frequencyFor(mode.load(std::memory_order_relaxed), amount.load(std::memory_order_relaxed), low);
    lowPass.store(low, std::memory_order_relaxed);
    frequency.store(hz, std::memory_order_relaxed);
    // Resonance 100 gives Q = 0.207 + 0.5 = 0.707.
    filter->change_frequency(hz, low, 0.207f + 5.0f * resonance.load(std::memory_order_relaxed) / 1000.0f);
  }
  if (isRunning()) filter->process_CutOff_Filter(buffer, frames * 4);
}

bool CEffectCutoffFilter::getparamdetails(int index, char* name, char* value, char* unit) {
  if (name == nullptr) return false;
  name[0] = '\0';
  if (value != nullptr) value[0] = '\0';
  if (unit != nullptr) unit[0] = '\0';
  // The callers pass 128-character buffers.
  constexpr size_t kText = 128;
  switch (index) {
    case 10: {
      std::snprintf(name, kText, "Type");
      static const char* const kTypes[] = {"LP & HP", "LP", "HP"};
      const int m = mode.load(std::memory_order_relaxed);
      // A mode outside 0..2 leaves the value empty but still returns true.
      if (value != nullptr && m >= 0 && m <= 2) std::snprintf(value, kText, "%s", kTypes[m]);
      return true;
    }
    case 1:
      std::snprintf(name, kText, "Resonance");
      if (unit != nullptr) std::snprintf(unit, kText, "%%");
      return true;
    case 0: {
      std::snprintf(name, kText, "Frequency");
      const float hz = frequency.load(std::memory_order_relaxed);
      if (hz == -1.0f) {
        if (value != nullptr) std::snprintf(value, kText, "OFF");
        return true;
      }
      // Kilohertz values are truncated to one decimal: 1234.6 Hz rounds to 1235 and shows "1.2";
      // 999.6 Hz rounds to 1000 and shows "1.0" kHz.
      const long n = std::lround(hz);
      if (n < 1000) {
        if (value != nullptr) std::snprintf(value, kText, "%d", static_cast<int>(n));
        if (unit != nullptr) std::snprintf(unit, kText, "Hz");
      } else {
        if (value != nullptr)
          std::snprintf(value, kText, "%d.%d", static_cast<int>(n / 1000),
                        static_cast<int>((n % 1000) / 100));
        if (unit != nullptr) std::snprintf(unit, kText, "kHz");
      }
      return true;
    }
    default:
      return false;
  }
}
