/*
 * First-generation tempo detector. Each block is band-filtered in chunks and resampled to 441
 * onset points per second. At the end the envelope is cleaned, a tempo is chosen by segment
 * autocorrelation within a BPM range and refined to a beat period. A beat grid is then walked
 * forward and backward from the strongest onset, writing marks into the display array.
 * MarkBeatOffsets recurses into stretches where a walk stopped after losing and refinding the
 * beat. The walks add their measured tempos to beatTempoSum and beatTempoCount, which ProcessBpm
 * resets before marking and averages afterwards.
 */
#include "dsp/zr_audio_detection_zerlin.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/zr_engine_rate.h"
#include "dsp/onset_envelope.h"
#include "dsp/resample.h"
#include "dsp/vector_ops.h"

namespace {

// The filters run on whole chunks only, so a block's tail shorter than kChunk samples is resampled
// unfiltered.
constexpr int kChunk = 8820;
// Deep enough for any real track; bounds the stack on pathological input.
constexpr int kMaxRecursion = 64;

// Removes one beat mark (ordinary 55, accented 65, or both 75) from a value.
void removeMark(float& v) {
  // The bands are exclusive, so values of exactly 50, 60, 70 or 80 are left as they are. What lay
  // under the mark remains; for example, 57 becomes 2.
  if (v > 50 && v < 60) {
    v -= 55;
  } else if (v > 60 && v < 70) {
    v -= 65;
  } else if (v > 70 && v < 80) {
    v -= 75;
  }
}

// The strongest onset above threshold within [centre - h, centre + h) of the onsets, or -1.
int strongestOnsetNear(const float* onsets, int count, int centre, int h, float threshold) {
  // Ties keep the earlier index, since only a strictly larger magnitude replaces best. The window
  // is clipped to 0 and count.
  int found = -1;
  float best = threshold;
  for (int k = std::max(centre - h, 0); k < centre + h && k < count; ++k) {
    if (fabsf(onsets[k]) > best) {
      best = fabsf(onsets[k]);
      found = k;
    }
  }
  return found;
}

}  // namespace

// Filter settings and the smoothing kernel are fixed per instance; resetInternal clears only the
// filter state.
ZRAudioDetectionZerlin::ZRAudioDetectionZerlin(bool smooth)
    : ZRAudioDetection(smooth), beatTempoSum(0), beatTempoCount(0), averageBpm(0), recursionDepth(0) {
  lowPassFilter.change_frequency(215, 1, 0.5f);
  highPassFilter.change_frequency(132, 0, 0.5f);
  fillOnsetSmoothingKernel(smoothingKernel);
}

void ZRAudioDetectionZerlin::resetInternal() {
  // Each track starts from silent filters and without the previous result.
  lowPassFilter.clearBpmFilterState();
  highPassFilter.clearBpmFilterState();
  averageBpm = 0;
}

void ZRAudioDetectionZerlin::processInternal(const float* mono, int frames, float* onsetOut) {
  if (onsetOut == nullptr || mono == nullptr || frames <= 0) return;
  // Filtering a copy in workBuffer leaves monoBuffer intact for the gain and key analysis that
  // follow.
  memcpy(workBuffer, mono, sizeof(float) * frames);
  for (int c = 0; c < frames / kChunk; ++c) {
    lowPassFilter.process_BPM_Filter(workBuffer + c * kChunk, kChunk);
    highPassFilter.process_BPM_Filter(workBuffer + c * kChunk, kChunk);
  }
  // The output count is frames x 0.01, rounded; for example, 44100 frames give 441 onset points,
  // so onsetOut needs that much room.
  resample_mono_floats(kEngineFrameRate, 441, static_cast<int>(lrint(frames * 0.01)), workBuffer, onsetOut);
}

int ZRAudioDetectionZerlin::detectAudioFeaturesInternal(float* onsets, int count, int suggestedBpm,
                                                        float* marks) {
  // Missing onsets still report success, with a zero average.
  if (onsets == nullptr || count <= 0) {
    averageBpm = 0;
    return 1;
  }
  normalize_float_vector(onsets, count, 0.75f);
  // The analysed length is the track's whole seconds, truncated.
  const float bpm = ProcessBpm(count, onsets, totalFrames / kEngineFrameRate, suggestedBpm, marks);
  // A -1 from ProcessBpm (no usable tempo) is stored as 0.
  averageBpm = std::max(0.0f, bpm);
  return 1;
}

float ZRAudioDetectionZerlin::ProcessBpm(int count, float* onsets, int seconds, int suggestedBpm,
                                         float* marks) {
  if (seconds < 2) return 0;
  // Only the whole seconds before the last are cleaned and normalised; for example, a 180-second
  // track uses 441 x 179 = 78939 points.
  const int m = std::min(441 * (seconds - 1), count);
  rectifyOnsetEnvelope(onsets, m, count, smoothingKernel);
  float peak = 0;
  for (int i = 0; i < m; ++i) peak = std::max(peak, onsets[i]);
  // The envelope is rescaled to a peak of 1 only when its peak exceeds 0.5, so quiet envelopes
  // keep their scale.
  if (peak > 0.5f) {
    for (int i = 0; i < m; ++i) onsets[i] /= peak;
  }
  // Tracks under 10 seconds get cleaned onsets but no tempo.
  if (seconds < 10) return 0;
  // Silence has no tempo.
  if (peak <= 0) return 0;

  int lo, hi;
  // Any value other than -1, -2 or -3 searches one BPM either side; for example, 128 searches 127
  // to 129. A range giving no tempo above 9 ends with -1 below.
  switch (suggestedBpm) {
    case -1:
      lo = 76, hi = 150;
      break;
    case -2:
      lo = 56, hi = 100;
      break;
    case -3:
      lo = 101, hi = 195;
      break;
    default:
      lo = suggestedBpm - 1, hi = suggestedBpm + 1;
      break;
  }
  // Segments are 30 seconds long from 30 seconds on, otherwise 10. For example, 100 seconds give
  // (100 - 9) / 30 = 3 segments starting at points 0, 13230 and 26460.
  const int length = seconds >= 30 ? 30 : 10;
  const int stride = length * 441;
  const int segments = (seconds - 9) / length;

  int bestB = 0, bestP = 0;
  double bestScore = -1, best1 = 0, best4 = 0, best8 = 0;
  for (int b = std::max(lo, 1); b <= hi; ++b) {
    const int p = static_cast<int>(lrintf(BPMToBeatSize(static_cast<float>(b), 441)));
    double s1 = 0, s4 = 0, s8 = 0;
    for (int s = 0; s < segments; ++s) {
      s1 += clampedAutoCorrelation(onsets, count, s * stride, stride, p);
      s4 += clampedAutoCorrelation(onsets, count, s * stride, stride, 4 * p);
      s8 += clampedAutoCorrelation(onsets, count, s * stride, stride, 8 * p);
    }
    // The one-beat lag counts twice against the four- and eight-beat lags. Because the test is >=,
    // a later, faster candidate wins a tie.
    const double score = 2 * s1 + s4 + s8;
    if (score >= bestScore) {
      bestScore = score;
      bestB = b;
      bestP = p;
      best1 = s1, best4 = s4, best8 = s8;
    }
  }
  if (bestB <= 9) return -1;

  // The lag multiple whose sum is largest scales the period search below, so each one-point change
  // of period moves the lag by that many points. 16 remains only when no sum is positive.
  int multiple = 16;
  double strongest = 0;
  const double sums[3] = {best1, best4, best8};
  const int multiples[3] = {1, 4, 8};
  for (int k = 0; k < 3; ++k) {
    if (sums[k] > strongest) {
      strongest = sums[k];
      multiple = multiples[k];
    }
  }

  // A faster tempo has a shorter period, so pFrom lies below pTo. span is the track's points less
  // nine seconds' worth (9 x 441 = 3969).
  const int pFrom = static_cast<int>(lrintf(BPMToBeatSize(static_cast<float>(bestB + 1), 441)));
  const int pTo = static_cast<int>(lrintf(BPMToBeatSize(static_cast<float>(bestB - 1), 441)));
  const int span = 441 * seconds - 3969;
  double bestAc = 0;
  for (int p = pFrom; p < pTo; ++p) {
    const double ac = clampedAutoCorrelation(onsets, count, 0, span, p * multiple);
    if (ac > 0 && ac >= bestAc) {
      bestAc = ac;
      bestP = p;
    }
  }
  // bestP keeps the coarse period when no autocorrelation is positive.
  float bpm = BeatSizeToBPM(static_cast<float>(bestP), 441);

  beatTempoSum = 0;
  beatTempoCount = 0;
  recursionDepth = 0;
  float measured = bpm;
  if (marks != nullptr)
    MarkBeatOffsets(onsets, count, bpm, 5, static_cast<float>(count - 5), measured, marks);
  // The walks' averaged tempo replaces the autocorrelation estimate only when their summed tempos
  // exceed 10.
  if (beatTempoSum > 10 && beatTempoCount >= 1) bpm = static_cast<float>(beatTempoSum / beatTempoCount);

  if (marks != nullptr) {
    // The kick band lags the beat: move every mark 33 points earlier,
    // carrying the marked value with it.
    for (int k = 33; k < count; ++k) {
      // Copying replaces whatever was at k - 33, and removeMark leaves k without its mark. Because
      // k rises, a moved mark is never visited again.
      if (marks[k] > 50) {
        marks[k - 33] = marks[k];
        removeMark(marks[k]);
      }
    }
  }
  return bpm;
}

void ZRAudioDetectionZerlin::MarkBeatOffsets(const float* onsets, int count, float bpm, float from, float to,
                                             float& bpmOut, float* marks) {
  // Recursion is bounded at kMaxRecursion: the counter rises on entry and falls only on the normal
  // exit.
  if (recursionDepth >= kMaxRecursion || bpm <= 0) return;
  ++recursionDepth;
  const float period = BPMToBeatSize(bpm, 441);
  float peak;
  int peakPos;
  FindMaxElement(onsets, static_cast<int>(from), static_cast<int>(to), peak, peakPos);
  // The eight trial phases start at the strongest onset, each an eighth of a period later than the
  // one before.
  const float step = period / 8;
  // Only calls whose range starts below 10 (the outermost call and those recursing into its left
  // part) may replace the tempo.
  const bool topLevel = from < 10;

  // Forward: the best of eight phases, then the marking pass.
  int bestI = 0;
  double bestScore = -1;
  float bestTempo = -1;
  // Trial walks pass mark false, so they only score and write no marks.
  for (int i = 0; i < 8; ++i) {
    float tempo;
    int stop;
    const double s = GetBeatOffsetEstimation(onsets, count, bpm, peakPos + i * step, static_cast<int>(to),
                                             peak, false, tempo, stop, marks);
    if (s > bestScore) {
      bestScore = s;
      bestI = i;
      bestTempo = tempo;
    }
  }
  const float forwardStart = peakPos + bestI * step;
  float tempo;
  int stopF;
  // A trial tempo under 10 falls back to bpm. At the top level the forward walk's tempo then
  // drives the backward trials.
  GetBeatOffsetEstimation(onsets, count, bestTempo >= 10 ? bestTempo : bpm, forwardStart,
                          static_cast<int>(to), peak, true, tempo, stopF, marks);
  if (topLevel && tempo > 10) bpmOut = bpm = tempo;

  // Backward likewise.
  bestI = 0;
  bestScore = -1;
  bestTempo = -1;
  for (int i = 0; i < 8; ++i) {
    float t;
    int stop;
    const double s = GetBeatOffsetEstimationReverse(onsets, count, bpm, peakPos + i * step,
                                                    static_cast<int>(from), peak, false, t, stop, marks);
    if (s > bestScore) {
      bestScore = s;
      bestI = i;
      bestTempo = t;
    }
  }
  const float backwardStart = peakPos + bestI * step;
  int stopB;
  GetBeatOffsetEstimationReverse(onsets, count, bestTempo >= 10 ? bestTempo : bpm, backwardStart,
                                 static_cast<int>(from), peak, true, tempo, stopB, marks);
  if (topLevel && tempo > 10) bpmOut = bpm = tempo;

  const float p2 = 2 * BPMToBeatSize(bpm, 441);
  // A call recurses only when a walk stopped early and both the unwalked rest and the walked part
  // exceed two beats.
  if (stopF != -1 && to - stopF > p2 && stopF - forwardStart > p2) {
    MarkBeatOffsets(onsets, count, bpm, static_cast<float>(stopF), to, bpmOut, marks);
  }
  if (stopB != -1 && stopB - from > p2 && backwardStart - stopB > p2) {
    MarkBeatOffsets(onsets, count, bpm, from, static_cast<float>(stopB), bpmOut, marks);
  }
  --recursionDepth;
}

void ZRAudioDetectionZerlin::recordWalkTempo(int beats, float period, float& bpmOut) {
  // Walks of 20 beats or fewer leave bpmOut at -1 and add nothing to the average.
  if (beats <= 20) return;
  bpmOut = BeatSizeToBPM(period, 441);
  beatTempoSum += bpmOut;
  ++beatTempoCount;
}

double ZRAudioDetectionZerlin::GetBeatOffsetEstimation(const float* onsets, int count, float bpm, float start,
                                                       int end, float peak, bool mark, float& bpmOut,
                                                       int& stopOut, float* marks) {
  bpmOut = -1;
  stopOut = -1;
  if (bpm <= 0) return 0;
  end = std::min(end, count);
  float period = BPMToBeatSize(bpm, 441);
  // The search window reaches period/18 either side of the expected beat, and limit ends the walk
  // before the window would pass end.
  const int h = static_cast<int>(lrintf(period / 18));
  const int limit = end - h - 1;
  if (start >= limit) return 0;

  float o = start;
  int beats = 0, misses = 0, hits = 0;
  double score = 0;
  while (o < limit) {
    const int centre = static_cast<int>(lrintf(o));
    const int found = strongestOnsetNear(onsets, count, centre, h, 0.3f * peak);
    const bool hit = found >= 0;
    // Re-anchoring needs at least four hits in total and at least four consecutive misses, since
    // each hit resets misses.
    if (hit && mark && misses >= 4 && hits >= 4) {
      // The beat was lost and is found again: undo the guesses made while
      // lost and let the caller restart from here.
      const int a = std::max(static_cast<int>(lrintf(o - period * misses)), 0);
      for (int k = a; k < centre && k < count; ++k) removeMark(marks[k]);
      if (a < count) marks[a] += 65;
      stopOut = a + 1;
      break;
    }
    if (hit) {
      misses = 0;
      // After ten beats the period becomes the elapsed span over the beat count; for example, a
      // span of 2426 over 11 beats gives 220.5.
      if (beats > 10) period = (o - start + 1) / beats;
    }
    const int t = hit ? found : centre;
    // Each beat scores the two points before it and the three from it. Beats near start or end add
    // only the points in range, and they are marked only where all five count.
    if (t > start + 3) {
      score += fabsf(onsets[t - 2]) + fabsf(onsets[t - 1]);
      if (t < end - 3) {
        score += fabsf(onsets[t]) + fabsf(onsets[t + 1]) + fabsf(onsets[t + 2]);
        if (mark) marks[t] += 55;
      }
    }
    // A hit re-anchors the next expected beat on the found onset, while a miss advances from the
    // guessed position.
    o = (hit ? static_cast<float>(t) : o) + period;
    ++beats;
    ++(hit ? hits : misses);
  }
  recordWalkTempo(beats, period, bpmOut);
  return score;
}

double ZRAudioDetectionZerlin::GetBeatOffsetEstimationReverse(const float* onsets, int count, float bpm,
                                                              float start, int end, float peak, bool mark,
                                                              float& bpmOut, int& stopOut, float* marks) {
  bpmOut = -1;
  stopOut = -1;
  if (bpm <= 0) return 0;
  // This mirrors the forward walk: start is clipped to the last point, the window moves downward,
  // and the stop point a - 1 lies just below the re-anchor mark.
  end = std::max(end, 0);
  if (start > count - 1) start = static_cast<float>(count - 1);
  float period = BPMToBeatSize(bpm, 441);
  const int h = static_cast<int>(lrintf(period / 18));
  const int limit = end + h + 1;
  if (start <= limit) return 0;

  float o = start;
  int beats = 0, misses = 0, hits = 0;
  double score = 0;
  while (o > limit) {
    const int centre = static_cast<int>(lrintf(o));
    const int found = strongestOnsetNear(onsets, count, centre, h, 0.3f * peak);
    const bool hit = found >= 0;
    if (hit && mark && misses >= 4 && hits >= 4) {
      const int a = std::min(static_cast<int>(lrintf(o + period * misses)), count - 1);
      for (int k = std::max(centre, 0); k < a; ++k) removeMark(marks[k]);
      marks[a] += 65;
      stopOut = a - 1;
      break;
    }
    if (hit) {
      misses = 0;
      if (beats > 10) period = (start - o + 1) / beats;
    }
    const int t = hit ? found : centre;
    if (t < start - 3 && t + 2 < count) {
      score += fabsf(onsets[t + 2]) + fabsf(onsets[t + 1]);
      if (t > end + 3) {
        score += fabsf(onsets[t]) + fabsf(onsets[t - 1]) + fabsf(onsets[t - 2]);
        if (mark) marks[t] += 55;
      }
    }
    o = (hit ? static_cast<float>(t) : o) - period;
    ++beats;
    ++(hit ? hits : misses);
  }
  recordWalkTempo(beats, period, bpmOut);
  return score;
}
