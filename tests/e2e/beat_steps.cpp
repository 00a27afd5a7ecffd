/*
 * Renders step tracks as stereo tone bursts, then reads a recording back: burstStarts band-filters
 * the samples and gates their level to find where bursts begin, heardBeats names the beat behind
 * each start by its strongest step tone, and fitGrid fits an even grid to the times. Each
 * burstStarts call builds fresh Biquad filters, so no filter state carries between calls. The
 * starts it returns are what heardBeats expects.
 */
#include "beat_steps.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "wav_tones.h"

namespace orvel_e2e {

namespace {

// A second-order section (the audio cookbook's low and high pass at Q 1/sqrt 2).
struct Biquad {
  // Coefficients are already divided by a0, so a0 is not kept; the defaults pass input through
  // unchanged.
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  // Previous two inputs and outputs; the state persists across calls, so an instance must be fed
  // samples in order.
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

  Biquad(bool highPass, double hz, int rate) {
    // 2 * M_SQRT1_2 is 2Q for Q = 1/sqrt 2, so alpha = sin(w) / (2Q).
    const double w = 2.0 * M_PI * hz / rate, alpha = std::sin(w) / (2.0 * M_SQRT1_2), c = std::cos(w);
    const double a0 = 1 + alpha;
    b1 = (highPass ? -(1 + c) : (1 - c)) / a0;
    b0 = b2 = (highPass ? (1 + c) / 2 : (1 - c) / 2) / a0;
    a1 = -2 * c / a0;
    a2 = (1 - alpha) / a0;
  }
  // Direct form I: the new output mixes the current and two past inputs with the two past outputs.
  double operator()(double x) {
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

}  // namespace

double stepFrequency(const StepTrack& track, int beat) {
  return track.baseHz + track.stepHz * beat;
}

int stepCount(const StepTrack& track) {
  // Counts only beats whose whole burst ends by the track's end: 60 s, first beat 0.1, burst 0.2,
  // 120 BPM gives floor(59.7 * 2) + 1 = 120 beats, the last at 59.6 s ending at 59.8 s.
  return static_cast<int>(
             std::floor((track.seconds - track.firstBeatSeconds - track.burstSeconds) * track.bpm / 60.0)) +
         1;
}

std::vector<int16_t> renderStepTrack(const StepTrack& track, int rate) {
  const size_t frames = static_cast<size_t>(track.seconds * rate);
  std::vector<int16_t> out(frames * 2, 0);
  const size_t burst = static_cast<size_t>(track.burstSeconds * rate);
  // A 2 ms rise and 10 ms fall; taking the minimum with 1 shapes each burst into a trapezoid.
  const double attack = 0.002 * rate, release = 0.01 * rate;
  for (int k = 0; k < stepCount(track); ++k) {
    const size_t first =
        static_cast<size_t>(std::lround((track.firstBeatSeconds + k * 60.0 / track.bpm) * rate));
    const double w = 2.0 * M_PI * stepFrequency(track, k) / rate;
    for (size_t i = 0; i < burst && first + i < frames; ++i) {
      const double envelope = std::min({1.0, i / attack, (burst - i) / release});
      const auto v = static_cast<int16_t>(std::lround(16000.0 * envelope * std::sin(w * i)));
      // Both channels get the same value; a later burst overwrites an earlier one rather than
      // adding to it.
      out[2 * (first + i)] = out[2 * (first + i) + 1] = v;
    }
  }
  return out;
}

std::vector<double> burstStarts(const std::vector<float>& samples, int rate, double lowHz, double highHz,
                                const std::vector<std::pair<double, double>>& levelSpans) {
  std::vector<Biquad> filters;
  // Two passes of each second-order section give the fourth-order slopes; each stage keeps its own
  // state.
  for (int stage = 0; stage < 2; ++stage) {
    if (lowHz > 0) filters.emplace_back(true, lowHz, rate);
    if (highHz > 0) filters.emplace_back(false, highHz, rate);
  }
  std::vector<float> band(samples.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    double v = samples[i];
    for (Biquad& f : filters) v = f(v);
    band[i] = static_cast<float>(std::fabs(v));
  }
  float loudest = 0;
  if (levelSpans.empty()) {
    loudest = band.empty() ? 0.0f : *std::max_element(band.begin(), band.end());
  } else {
    for (const auto& [from, to] : levelSpans) {
      // Span ends are clamped to 0 and to the band's length, so spans outside the recording are
      // ignored.
      const size_t first = std::min(band.size(), static_cast<size_t>(std::max(0.0, from) * rate));
      const size_t end = std::min(band.size(), static_cast<size_t>(std::max(0.0, to) * rate));
      if (first < end)
        loudest = std::max(loudest, *std::max_element(band.begin() + first, band.begin() + end));
    }
  }
  std::vector<double> starts;
  // A band with no level at all yields no starts.
  if (loudest <= 0) return starts;
  const size_t quietNeeded = static_cast<size_t>(0.04 * rate);
  // Blocks of 1 ms: a quiet one peaks below 15 %. After enough quiet ones the next burst may start; it
  // starts at the first sample above 30 % (the rise between may take a block or two).
  const size_t block = static_cast<size_t>(rate) / 1000;
  // A burst lasts: the band stays above 15 % for the next 30 ms, where the click of a jump (a step in the
  // other band's tone, heard in this band for a moment) dies away at once.
  const auto sustained = [&](size_t from) {
    for (size_t at = from + block; at < from + 30 * block; at += block) {
      if (at + block > band.size()) return false;
      if (*std::max_element(band.begin() + at, band.begin() + at + block) < 0.15f * loudest) return false;
    }
    return true;
  };
  size_t quiet = 0;
  bool armed = false;
  // At rates under 1000 the block is 0 and nothing is scanned; because armed starts false, a burst
  // within the first 40 ms is never reported.
  for (size_t from = 0; block > 0 && from + block <= band.size(); from += block) {
    const float peak = *std::max_element(band.begin() + from, band.begin() + from + block);
    if (peak < 0.15f * loudest) {
      quiet += block;
      armed = armed || quiet >= quietNeeded;
      continue;
    }
    quiet = 0;
    if (armed && peak >= 0.3f * loudest && sustained(from)) {
      size_t at = from;
      while (band[at] < 0.3f * loudest) ++at;
      starts.push_back(static_cast<double>(at) / rate);
      armed = false;
    }
  }
  return starts;
}

std::vector<HeardBeat> heardBeats(const std::vector<float>& samples, int rate,
                                  const std::vector<double>& starts, const StepTrack& track, double speed) {
  std::vector<HeardBeat> heard;
  // The tone is read from 5 ms after the start to 30 ms short of the burst's length at this speed:
  // 0.2 s at speed 1 gives 0.17 s.
  const size_t skip = static_cast<size_t>(0.005 * rate);
  const size_t length = static_cast<size_t>((track.burstSeconds / speed - 0.03) * rate);
  for (double start : starts) {
    const size_t from = static_cast<size_t>(start * rate) + skip;
    HeardBeat beat{start, -1};
    double strongest = 0;
    for (int k = 0; k < stepCount(track); ++k) {
      const double amplitude = toneAmplitude(samples, from, length, stepFrequency(track, k) * speed, rate);
      // Strictly greater: on a tie the lower beat stays, and the beat stays -1 if every amplitude
      // is 0.
      if (amplitude > strongest) {
        strongest = amplitude;
        beat.beat = k;
      }
    }
    heard.push_back(beat);
  }
  return heard;
}

std::string told(const std::vector<HeardBeat>& heard) {
  std::ostringstream out;
  for (const HeardBeat& b : heard) out << b.seconds << ":" << b.beat << " ";
  return out.str();
}

std::string told(const std::vector<double>& times) {
  std::ostringstream out;
  for (double t : times) out << t << " ";
  return out.str();
}

// The gaps between neighbouring times in [from, to).
std::vector<double> gaps(const std::vector<double>& times, double from, double to) {
  std::vector<double> out;
  for (size_t i = 1; i < times.size(); ++i)
    if (times[i - 1] >= from && times[i] < to) out.push_back(times[i] - times[i - 1]);
  return out;
}

BeatGrid fitGrid(const std::vector<double>& times, double nominal) {
  BeatGrid grid;
  if (times.size() < 2 || nominal <= 0) return grid;
  std::vector<double> beats;
  // Rounding lets a missed beat leave a gap: nominal 0.5 and times 0, 0.5, 1.52 give beats 0, 1,
  // 3.
  for (double t : times) beats.push_back(std::round((t - times.front()) / nominal));
  const double n = static_cast<double>(times.size());
  double meanBeat = 0, meanTime = 0;
  for (size_t i = 0; i < times.size(); ++i) {
    meanBeat += beats[i] / n;
    meanTime += times[i] / n;
  }
  double covariance = 0, variance = 0;
  for (size_t i = 0; i < times.size(); ++i) {
    covariance += (beats[i] - meanBeat) * (times[i] - meanTime);
    variance += (beats[i] - meanBeat) * (beats[i] - meanBeat);
  }
  // All times rounding to one beat leave no slope to fit, so 0, 0 is returned.
  if (variance <= 0) return grid;
  grid.spacing = covariance / variance;
  for (size_t i = 0; i < times.size(); ++i)
    grid.worstOffset =
        std::max(grid.worstOffset, std::fabs(times[i] - (meanTime + (beats[i] - meanBeat) * grid.spacing)));
  return grid;
}

int beatBefore(const std::vector<HeardBeat>& heard, double seconds) {
  int beat = -1;
  // Later matches overwrite earlier ones, so for heard in time order this is the latest.
  for (const HeardBeat& b : heard)
    if (b.seconds <= seconds) beat = b.beat;
  return beat;
}

}  // namespace orvel_e2e
