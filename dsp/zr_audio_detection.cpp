/*
 * Mixes each decoded block to mono, passes it to the subclass's tempo stage through
 * processInternal, then feeds the same buffer, scaled to 16-bit range, to the loudness analysis
 * and the key detector. resetAndStartProcessing must come before the blocks, and
 * detectAudioFeatures after the last one. That call reads the gain and the key once, latches both
 * as finished and then delegates to detectAudioFeaturesInternal. The other methods add, find and
 * remove beat marks in a display array, using the two values set by setMarkValues.
 */
#include "dsp/zr_audio_detection.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/zr_engine_rate.h"
#include "dsp/key_detector.h"
#include "dsp/key_names.h"
#include "dsp/vector_ops.h"
#include "dsp/zr_audio_detection_zerlin.h"
#include "dsp/zr_audio_detection_zerlin_new2.h"

namespace {

// Mono mix factors by channel count (1..8). The 16-bit factors are close to
// 1 / (32768 x channels).
const float kFloatMix[8] = {1.0f, 0.5f, 0.33334f, 0.25f, 0.2f, 0.16667f, 0.14286f, 0.125f};
const float kShortMix[8] = {3.052e-5f, 1.526e-5f, 1.018e-5f, 7.63e-6f,
                            6.11e-6f,  5.09e-6f,  4.36e-6f,  3.82e-6f};

// Sums the channels of each interleaved frame and scales the sum by factor. The frame offset is
// widened to long before the multiply.
template <typename T>
void mixToMono(const T* in, int frames, int channels, float factor, float* out) {
  for (int i = 0; i < frames; ++i) {
    const T* f = in + static_cast<long>(i) * channels;
    float sum = 0;
    for (int c = 0; c < channels; ++c) sum += static_cast<float>(f[c]);
    out[i] = sum * factor;
  }
}

}  // namespace

ZRAudioDetection* ZRAudioDetection::create(bool smoothRms, bool firstGeneration,
                                           bool gridSuitableForAlwaysInSync) {
  if (firstGeneration) return new ZRAudioDetectionZerlin(smoothRms);
  return new ZRAudioDetectionZerlinNew2(smoothRms, gridSuitableForAlwaysInSync);
}

// Both buffers hold kMaxBlockFrames floats, the largest block process() accepts. monoBuffer
// receives each mix; this class never touches workBuffer.
ZRAudioDetection::ZRAudioDetection(bool smooth)
    : markValue(0),
      accentMarkValue(0),
      monoBuffer(malloc_a(sizeof(float) * kMaxBlockFrames, false)),
      workBuffer(malloc_a(sizeof(float) * kMaxBlockFrames, false)),
      smoothRms(smooth),
      rmsState(0),
      audioProcessed(0),
      autoGain(0),
      gainEnabled(true),
      gainFinished(false),
      keyEnabled(0),
      keyFinished(0),
      keyDetector(new KeyDetector()),
      totalFrames(0),
      keyFrames(0) {
  keyName[0] = 0;
}

ZRAudioDetection::~ZRAudioDetection() {
  free_a(monoBuffer);
  free_a(workBuffer);
  delete keyDetector;
}

// A negative keyFramesValue becomes total, so the key covers the whole track. Key detection runs
// only for a positive count, so total 0 with -1 leaves it off. resetInternal runs last, after the
// shared state is cleared.
void ZRAudioDetection::resetAndStartProcessing(int total, int keyFramesValue) {
  if (keyFramesValue < 0) keyFramesValue = total;
  keyEnabled = keyFramesValue > 0;
  totalFrames = total;
  keyFrames = keyFramesValue;
  rmsState = 0;
  audioProcessed = 0;
  autoGain = 0;
  gainComputed = false;
  gainAnalysis.InitGainAnalysis(kEngineFrameRate);
  gainFinished = false;
  keyFinished = false;
  keyName[0] = 0;
  if (keyEnabled) keyDetector->startProcessing(keyFrames, kEngineFrameRate);
  resetInternal();
}

void ZRAudioDetection::process(const float* in, int frames, int channels, float* onsetOut, int keyFlag) {
  // Oversized, empty or null blocks are dropped whole, and no state changes.
  if (frames > kMaxBlockFrames || frames <= 0 || in == nullptr) return;
  if (channels == 1) {
    memcpy(monoBuffer, in, sizeof(float) * frames);
  } else if (channels >= 2 && channels <= 8) {
    // For example, stereo uses 0.5, so the mix is the average of the two channels.
    mixToMono(in, frames, channels, kFloatMix[channels - 1], monoBuffer);
  } else {
    // Unsupported channel counts still pass a block of silence of the same length through every
    // analyser.
    memset(monoBuffer, 0, sizeof(float) * frames);
  }
  afterMix(frames, onsetOut, keyFlag);
}

void ZRAudioDetection::process(const short* in, int frames, int channels, float* onsetOut, int keyFlag) {
  if (frames > kMaxBlockFrames || frames <= 0 || in == nullptr) return;
  if (channels >= 1 && channels <= 8) {
    mixToMono(in, frames, channels, kShortMix[channels - 1], monoBuffer);
  } else {
    memset(monoBuffer, 0, sizeof(float) * frames);
  }
  afterMix(frames, onsetOut, keyFlag);
}

void ZRAudioDetection::afterMix(int frames, float* onsetOut, int keyFlag) {
  // This order is required: processForOtherAudioFeatures scales monoBuffer in place by 32768, so
  // the tempo stage must read it first.
  processInternal(monoBuffer, frames, onsetOut);
  processForOtherAudioFeatures(monoBuffer, frames, keyFlag);
}

void ZRAudioDetection::processForOtherAudioFeatures(float* mono, int frames, int keyFlag) {
  audioProcessed = 1;
  // Scaling to 16-bit range happens only when gain or key analysis runs; otherwise the buffer is
  // left as mixed.
  if (gainEnabled || keyEnabled) multiply_float_vector(mono, 32768.0f, frames);
  if (gainEnabled) gainAnalysis.AnalyzeSamples(mono, nullptr, frames, 1);
  if (keyFlag && keyEnabled) keyDetector->processFloat(mono, frames, 1);
}

int ZRAudioDetection::detectAudioFeatures(float* onsets, int count, int suggestedBpm, float* marks) {
  // The gain is measured only on the first call after audio was fed. Later calls report 0 and
  // hasAutoGain false.
  gainComputed = gainEnabled && audioProcessed && !gainFinished;
  autoGain = gainComputed ? gainAnalysis.GetTitleGain() : 0;
  if (keyEnabled && audioProcessed && !keyFinished) {
    try {
      // The detector's text is turned into an index and back into display text. A failure or an
      // exception leaves an empty key.
      if (keyDetector->finishProcessingAndGetKey(keyName, 0)) {
        getPitchKeyNameForUI(getPitchKeyIndex(keyName), keyName, false, false);
      } else {
        keyName[0] = 0;
      }
    } catch (...) {
      keyName[0] = 0;
    }
  }
  // Both flags are latched even when disabled, so a repeated call neither re-measures nor re-reads
  // the key.
  gainFinished = true;
  keyFinished = true;
  return detectAudioFeaturesInternal(onsets, count, suggestedBpm, marks);
}

void ZRAudioDetection::getPitchKeyName(char* out) {
  if (out != nullptr) memcpy(out, keyName, sizeof(keyName));
}

void ZRAudioDetection::processForRMS(const float* mono, int count, float* out) {
  // Fewer than 100 samples produce nothing, and a trailing partial window is ignored; for example,
  // 250 samples give two values.
  if (mono == nullptr || out == nullptr || count < 100) return;
  for (int i = 0; i < count / 100; ++i) {
    float sum = 0;
    for (int j = 0; j < 100; ++j) sum += mono[100 * i + j] * mono[100 * i + j];
    float r = sqrtf(sum / 100.0f);
    // A one-pole filter with weight 0.05 on the new value. rmsState carries across calls until
    // resetAndStartProcessing clears it.
    if (smoothRms) {
      r = 0.05f * r + 0.95f * rmsState;
      rmsState = r;
    }
    out[i] = r;
  }
}

void ZRAudioDetection::setMarkValues(float mark, float accentMark) {
  markValue = mark;
  accentMarkValue = accentMark;
}

void ZRAudioDetection::markBeatsPositions(float* values, int count, const std::vector<int>& beats,
                                          int accentBeat, int groupSize) {
  markBeatsPositionsForInterval(values, count, 0, count, beats, accentBeat, groupSize);
}

void ZRAudioDetection::markBeatsPositionsForInterval(float* values, int count, int from, int to,
                                                     const std::vector<int>& beats, int accentBeat,
                                                     int groupSize) {
  if (values == nullptr) return;
  if (groupSize < 1) groupSize = 1;
  size_t j = 0;
  while (j < beats.size() && beats[j] < from) ++j;
  for (; j < beats.size() && beats[j] < to; ++j) {
    const int b = beats[j];
    if (b < 0 || b >= count) continue;
    // The 1-based position within the group must equal accentBeat; for example, groupSize 4 and
    // accentBeat 1 accent beats 0, 4 and 8.
    const bool accent = static_cast<int>(j % groupSize) + 1 == accentBeat;
    values[b] += accent ? accentMarkValue : markValue;
  }
}

int ZRAudioDetection::getMarkedBeatsPositions(const float* values, int count, std::vector<int>& out) {
  if (values == nullptr) return 0;
  // With marks of 55 and 65 the threshold is 54.999, so a value carrying only the smaller mark
  // still counts.
  const float threshold = std::min(markValue, accentMarkValue) - 0.001f;
  int n = 0;
  for (int i = 0; i < count; ++i) {
    if (values[i] >= threshold) {
      out.push_back(i);
      ++n;
    }
  }
  return n;
}

void ZRAudioDetection::clearMarkedBeats(float* values, int count) {
  if (values == nullptr) return;
  // Subtracting the larger mark first lets a value carrying both marks lose both; for example,
  // with 55 and 65, a value of 130 becomes 65 and then 10.
  float hi = accentMarkValue, lo = markValue;
  if (markValue > accentMarkValue) {
    hi = markValue;
    lo = accentMarkValue;
  }
  for (int i = 0; i < count; ++i) {
    float v = values[i];
    if (v >= hi) v -= hi;
    if (v >= lo) v -= lo;
    values[i] = v;
  }
}
