/*
 * Implements three recursive filter families at a fixed engine rate. Biquad computes cookbook
 * coefficients into its fields and filters through sectionSample; the loop works on local copies
 * of coefficients and state and writes the state back at the end, so consecutive blocks join
 * seamlessly. CIIRFilter holds two independent filters that share one dirty flag: change_frequency
 * only stores parameters, and the next process_CutOff_Filter rebuilds its four biquads from them,
 * while the next process_BPM_Filter rebuilds its three Chebyshev sections. CIIRFilterBessel runs
 * fixed designs with SSE2, carrying left and right in the two lanes of a double vector.
 */
#include "dsp/iir_filters.h"

#include <emmintrin.h>

#include <cmath>
#include <cstring>

#include "common/zr_engine_rate.h"

// ---------------------------------------------------------------- Biquad

namespace {

// One sample through one section: the cookbook recursion divided by a0, in
// the order of the plain formula (so every output keeps its bits). The
// state lives in locals of the caller's loop, where stores to the audio
// cannot reach it.
struct SectionState {
  // The previous two inputs (x1 newer, x2 older) and the previous two outputs (y1 newer, y2 older)
  // of one section.
  float x1, x2, y1, y2;
};

struct SectionCoefficients {
  float a0, a1, a2, b0, b1, b2;
};

inline float sectionSample(const SectionCoefficients& c, SectionState& s, float x) {
  const float y = (c.b0 * x + c.b1 * s.x1 + c.b2 * s.x2 - c.a1 * s.y1 - c.a2 * s.y2) / c.a0;
  // The history is aged only after y is computed, because the formula needs the values from before
  // this sample.
  s.x2 = s.x1;
  s.x1 = x;
  s.y2 = s.y1;
  s.y1 = y;
  return y;
}

SectionState stateOf(const Biquad& b) {
  return {b.x1, b.x2, b.y1, b.y2};
}

SectionCoefficients coefficientsOf(const Biquad& b) {
  return {b.a0, b.a1, b.a2, b.b0, b.b1, b.b2};
}

void keepState(Biquad& b, const SectionState& s) {
  b.x1 = s.x1, b.x2 = s.x2, b.y1 = s.y1, b.y2 = s.y2;
}

}  // namespace

Biquad::Biquad() : a0(1), a1(0), a2(0), b0(1), b1(0), b2(0), x1(0), x2(0), y1(0), y2(0) {
  // The gainDb of 6 has no effect here, since only the peaking and shelf types use A.
  calcCoeffs(1700.0f, 6.0f, 1.0f, kBiquadBandPass);
}

void Biquad::calcCoeffs(float freqHz, float gainDb, float q, int type) {
  // A type outside 1..9 returns before any field is written.
  if (type < kBiquadLowPass || type > kBiquadHighShelf) return;
  // Normalised angular frequency: 1000 Hz at 44100 Hz gives about 0.1425 rad per sample.
  const float w = 2.0f * static_cast<float>(M_PI) * freqHz / static_cast<float>(kEngineFrameRate);
  const float sw = sinf(w);
  const float cw = cosf(w);
  // Example: Q 0.707 at 1000 Hz gives sin w ≈ 0.142 and alpha ≈ 0.1005.
  const float alpha = sw / (2.0f * q);
  // A is the square root of the linear gain: +6 dB gives A ≈ 1.413 and sA ≈ 1.189, while 0 dB
  // makes A equal 1, which turns peaking into a flat pass.
  const float A = powf(10.0f, gainDb / 40.0f);
  const float sA = sqrtf(A);
  switch (type) {
    case kBiquadLowPass:
      b0 = (1 - cw) / 2, b1 = 1 - cw, b2 = (1 - cw) / 2;
      a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
      break;
    case kBiquadHighPass:
      b0 = (1 + cw) / 2, b1 = -(1 + cw), b2 = (1 + cw) / 2;
      a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
      break;
    case kBiquadBandPassPeakQ:
      b0 = sw / 2, b1 = 0, b2 = -sw / 2;
      a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
      break;
    case kBiquadBandPass:
      b0 = alpha, b1 = 0, b2 = -alpha;
      a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
      break;
    case kBiquadNotch:
      b0 = 1, b1 = -2 * cw, b2 = 1;
      a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
      break;
    case kBiquadAllPass:
      b0 = 1 - alpha, b1 = -2 * cw, b2 = 1 + alpha;
      a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
      break;
    case kBiquadPeaking:
      b0 = 1 + alpha * A, b1 = -2 * cw, b2 = 1 - alpha * A;
      a0 = 1 + alpha / A, a1 = -2 * cw, a2 = 1 - alpha / A;
      break;
    case kBiquadLowShelf:
      b0 = A * ((A + 1) - (A - 1) * cw + 2 * sA * alpha);
      b1 = 2 * A * ((A - 1) - (A + 1) * cw);
      b2 = A * ((A + 1) - (A - 1) * cw - 2 * sA * alpha);
      a0 = (A + 1) + (A - 1) * cw + 2 * sA * alpha;
      a1 = -2 * ((A - 1) + (A + 1) * cw);
      a2 = (A + 1) + (A - 1) * cw - 2 * sA * alpha;
      break;
    case kBiquadHighShelf:
      b0 = A * ((A + 1) + (A - 1) * cw + 2 * sA * alpha);
      b1 = -2 * A * ((A - 1) + (A + 1) * cw);
      b2 = A * ((A + 1) + (A - 1) * cw - 2 * sA * alpha);
      a0 = (A + 1) - (A - 1) * cw + 2 * sA * alpha;
      a1 = 2 * ((A - 1) - (A + 1) * cw);
      a2 = (A + 1) - (A - 1) * cw - 2 * sA * alpha;
      break;
  }
}

void Biquad::process(float* buffer, int count, int offset, int stride) {
  // Null or empty input returns with the state untouched.
  if (buffer == nullptr || count <= 0) return;
  float* p = buffer + offset;
  const SectionCoefficients c = coefficientsOf(*this);
  SectionState st = stateOf(*this);
  // With offset 1 and stride 2, count samples are taken from the right channel of interleaved
  // stereo.
  for (int i = 0; i < count; ++i, p += stride) *p = sectionSample(c, st, *p);
  // The recursion runs on the local copy, so the state must be written back here or the next block
  // would restart from the old values.
  keepState(*this, st);
}

void Biquad::processStereoCascade(Biquad& left1, Biquad& left2, Biquad& right1, Biquad& right2,
                                  float* samples, int frames) {
  // A null buffer or a count of zero or less leaves all four states untouched.
  if (samples == nullptr || frames <= 0) return;
  // The four recursions do not wait on one another: side by side their
  // latencies (the division's above all) overlap.
  const SectionCoefficients cl1 = coefficientsOf(left1), cl2 = coefficientsOf(left2);
  const SectionCoefficients cr1 = coefficientsOf(right1), cr2 = coefficientsOf(right2);
  SectionState l1 = stateOf(left1), l2 = stateOf(left2), r1 = stateOf(right1), r2 = stateOf(right2);
  for (int i = 0; i < frames; ++i) {
    float* f = samples + 2 * i;
    // The inner call is the first section and its output feeds the second; the left and right
    // chains share no state.
    f[0] = sectionSample(cl2, l2, sectionSample(cl1, l1, f[0]));
    f[1] = sectionSample(cr2, r2, sectionSample(cr1, r1, f[1]));
  }
  // All four states are written back so that a later call on any section continues from this
  // point.
  keepState(left1, l1);
  keepState(left2, l2);
  keepState(right1, r1);
  keepState(right2, r2);
}

void Biquad::resetState() {
  x1 = x2 = y1 = y2 = 0;
}

bool Biquad::isQuiet(float level) const {
  // Only the state is checked; the coefficients play no part.
  return std::fabs(x1) <= level && std::fabs(x2) <= level && std::fabs(y1) <= level && std::fabs(y2) <= level;
}

// ------------------------------------------------------------- CIIRFilter

CIIRFilter::CIIRFilter() : dirty(1), lowPass(1), frequency(19000.0f), q(0.5f) {
  // Sections stay zero until the first process_BPM_Filter, which sees dirty set and computes them.
  memset(sections, 0, sizeof(sections));
  memset(history1, 0, sizeof(history1));
  memset(history2, 0, sizeof(history2));
  memset(inputCopy, 0, sizeof(inputCopy));
  memset(sectionOut, 0, sizeof(sectionOut));
  // The biquads hold a 22 kHz low-pass only until the first cut-off block, which finds dirty set
  // and rebuilds them for the 19000 Hz default.
  for (Biquad& b : biquads) b.calcCoeffs(22000.0f, 0.0f, 0.7f, kBiquadLowPass);
}

void CIIRFilter::change_frequency(float freqHz, int lowPassFlag, float qValue) {
  frequency = freqHz;
  lowPass = lowPassFlag;
  q = qValue;
  // The flag is shared, so whichever of process_CutOff_Filter and process_BPM_Filter runs next
  // recomputes its own coefficients and clears it.
  dirty = 1;
}

void CIIRFilter::process_CutOff_Filter(float buffer[][2], int count) {
  // Changing to -1 sets dirty, so the first bypassed block clears the biquad state and later ones
  // return at once; a later change to a real frequency then rebuilds coefficients over that
  // cleared state.
  if (frequency == -1.0f) {
    if (dirty) {
      for (Biquad& b : biquads) b.resetState();
      dirty = 0;
    }
    return;
  }
  if (dirty) {
    // Coefficient updates keep the state, so sweeping the frequency does not reset the recursion
    // to zero.
    for (Biquad& b : biquads) b.calcCoeffs(frequency, 0.0f, q, lowPass ? kBiquadLowPass : kBiquadHighPass);
    dirty = 0;
  }
  // Example: a count of 1024 gives 256 stereo frames.
  const int frames = count / 4;
  if (buffer == nullptr || frames <= 0) return;
  Biquad::processStereoCascade(biquads[0], biquads[1], biquads[2], biquads[3], &buffer[0][0], frames);
}

bool CIIRFilter::isCutOffQuiet(float level) const {
  // In bypass, a pending change would still clear the state at the next block, so the filter
  // counts as quiet only once that clearing has happened.
  if (frequency == -1.0f) return dirty == 0;
  for (const Biquad& b : biquads) {
    if (!b.isQuiet(level)) return false;
  }
  // Even with quiet state, a pending recomputation makes this false.
  return dirty == 0;
}

void CIIRFilter::clear() {
  for (Biquad& b : biquads) b.resetState();
  memset(history1, 0, sizeof(history1));
  memset(history2, 0, sizeof(history2));
}

void CIIRFilter::clearBpmFilterState() {
  memset(history1, 0, sizeof(history1));
  memset(history2, 0, sizeof(history2));
  // sectionOut is cleared too, because FilterProcess2Poles reads each section's last two outputs
  // from it.
  memset(sectionOut, 0, sizeof(sectionOut));
}

// Builds three two-pole sections of a six-pole Chebyshev filter. The poles sit at 15, 45 and 75
// degrees on the half circle, and the ripple q, in percent, pushes them onto an ellipse (a ripple
// of 0 keeps the Butterworth circle). They are then mapped to z by the bilinear transform and
// moved from the prototype's corner to frequency, as low-pass or high-pass.
void CIIRFilter::computeChebyshev() {
  const double fc = frequency / static_cast<double>(kEngineFrameRate);
  const double pr = q;
  const int np = 6;
  for (int p = 1; p <= 3; ++p) {
    const double angle = M_PI / (np * 2) + (p - 1) * M_PI / np;
    double rp = -cos(angle);
    double ip = sin(angle);
    if (pr != 0) {
      const double es = sqrt(pow(100.0 / (100.0 - pr), 2) - 1.0);
      const double vx = (1.0 / np) * log(1.0 / es + sqrt(1.0 / (es * es) + 1.0));
      // This square root needs es below 1: q 29 gives es ≈ 0.992, while q 30 would give about 1.02
      // and a negative argument, hence the 0..29 range.
      double kx = (1.0 / np) * log(1.0 / es + sqrt(1.0 / (es * es) - 1.0));
      kx = cosh(kx);
      rp = rp * sinh(vx) / kx;
      ip = ip * cosh(vx) / kx;
    }
    const double t = 2.0 * tan(0.5);
    const double m = rp * rp + ip * ip;
    double d = 4.0 - 4.0 * rp * t + m * t * t;
    const double x0 = t * t / d;
    const double x1 = 2.0 * t * t / d;
    const double x2 = t * t / d;
    const double y1 = (8.0 - 2.0 * m * t * t) / d;
    const double y2 = (-4.0 - 4.0 * rp * t - m * t * t) / d;
    const double w = 2.0 * M_PI * fc;
    // k moves the digital prototype's corner to w = 2π fc, with a different mapping for low-pass
    // and high-pass.
    const double k = lowPass ? sin(0.5 - w / 2) / sin(0.5 + w / 2) : -cos(w / 2 + 0.5) / cos(w / 2 - 0.5);
    d = 1.0 + y1 * k - y2 * k * k;
    double a0 = (x0 - x1 * k + x2 * k * k) / d;
    double a1 = (-2.0 * x0 * k + x1 + x1 * k * k - 2.0 * x2 * k) / d;
    double a2 = (x0 * k * k - x1 * k + x2) / d;
    double b1 = (2.0 * k + y1 + y1 * k * k - 2.0 * y2 * k) / d;
    double b2 = (-k * k - y1 * k + y2) / d;
    // For high-pass, the odd-order terms change sign.
    if (!lowPass) {
      a1 = -a1;
      b1 = -b1;
    }
    Section& s = sections[p - 1];
    s.A0 = static_cast<float>(a0);
    s.A1 = static_cast<float>(a1);
    s.A2 = static_cast<float>(a2);
    s.B1 = static_cast<float>(b1);
    s.B2 = static_cast<float>(b2);
  }
}

void CIIRFilter::process_BPM_Filter(float* block, int count) {
  if (dirty) {
    computeChebyshev();
    dirty = 0;
  }
  // A block of fewer than two samples cannot feed the two-sample history, so it passes unchanged,
  // though any coefficient update above still happens.
  if (block == nullptr || count < 2) return;
  // Values past kMaxBpmBlock stay unfiltered, since the section buffers hold no more.
  if (count > kMaxBpmBlock) count = kMaxBpmBlock;
  const float first = block[0];
  bool constant = true;
  for (int i = 1; i < count; ++i) {
    if (block[i] != first) {
      constant = false;
      break;
    }
  }
  // A constant block, silence included, returns here unfiltered, with its history and previous
  // outputs untouched.
  if (constant) return;
  memcpy(inputCopy, block, sizeof(float) * count);
  const float* in = inputCopy;
  for (int s = 0; s < 3; ++s) {
    const Section& c = sections[s];
    // Each section writes to its own buffer, because that buffer still holds the section's
    // previous block, which FilterProcess2Poles reads to continue the recursion.
    FilterProcess2Poles(in, sectionOut[s], count, c.A0, c.A1, c.A2, c.B1, c.B2, &history1[s], &history2[s]);
    in = sectionOut[s];
  }
  // The final section's output is scaled by 1/6.
  for (int i = 0; i < count; ++i) block[i] = sectionOut[2][i] * 0.1666667f;
}

void CIIRFilter::FilterProcess2Poles(const float* in, float* out, int count, float c0, float c1, float c2,
                                     float d1, float d2, float* h1, float* h2) {
  if (count < 2) return;
  // The previous block's last outputs are read before out is overwritten; they are the true
  // previous samples only when blocks have equal length.
  const float prevOut1 = out[count - 1];
  const float prevOut2 = out[count - 2];
  // out[0] uses in[0], the previous block's last two inputs (h1 newer, h2 older) and its last two
  // outputs.
  out[0] = c0 * in[0] + c1 * *h1 + c2 * *h2 + d1 * prevOut1 + d2 * prevOut2;
  out[1] = c0 * in[1] + c1 * in[0] + c2 * *h1 + d1 * out[0] + d2 * prevOut1;
  for (int n = 2; n < count; ++n) {
    out[n] = c0 * in[n] + c1 * in[n - 1] + c2 * in[n - 2] + d1 * out[n - 1] + d2 * out[n - 2];
  }
  *h1 = in[count - 1];
  *h2 = in[count - 2];
}

// ------------------------------------------------------- CIIRFilterBessel

namespace {

using BesselSection = CIIRFilterBessel::Section;
using BesselBand = CIIRFilterBessel::Design;

// Two floats in and out of the low half of a vector (the integer forms may
// alias any type).
inline __m128 loadTwoFloats(const float* p) {
  // Loads 64 bits, two floats, into the low half and zeroes the upper half.
  return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

inline void storeTwoFloats(float* p, __m128 v) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(v));
}

// Fourth-order low-pass at 340 Hz, eighth-order band-pass 340..8000 Hz and
// fourth-order high-pass at 8000 Hz, 44100 Hz.
const BesselBand kBesselBands[3] = {
    {1.61606803597387e-6,
     2,
     {{1.902381209719362, 0.90813023596589, 2.0}, {1.871143706630871, 0.8756413532699335, 2.0}}},
    {0.06624911184645224,
     4,
     {{0.009262113814037748, 0.2432914511959453, -2.0},
      {1.961681660190477, 0.9626416678272747, -2.0},
      {0.1456873794746027, 0.02829410901906353, 2.0},
      {1.932673631143553, 0.9339131720449145, 2.0}}},
    {0.293256802062472,
     2,
     {{1.014854146667207, 0.4007327809326599, -2.0}, {0.776218060344873, 0.1662120709779701, -2.0}}},
};

// Left and right side by side in the two lanes of a double vector: each lane
// does exactly the scalar operations of its channel. The state lives in
// locals while the block runs (stores to dst may not reach it).
template <int kSections>
void runBessel(const BesselBand& b, double (&state)[2][8], const float* src, float* dst, int count) {
  // v1 and v2 hold each section's two state values, with lane 0 for left and lane 1 for right;
  // state[channel][2s] holds v1 and state[channel][2s+1] holds v2.
  __m128d v1[kSections], v2[kSections];
  for (int s = 0; s < kSections; ++s) {
    // _mm_set_pd puts its second argument in the low lane, so state[0] (left) lands in lane 0.
    v1[s] = _mm_set_pd(state[1][2 * s], state[0][2 * s]);
    v2[s] = _mm_set_pd(state[1][2 * s + 1], state[0][2 * s + 1]);
  }
  const __m128d gain = _mm_set1_pd(b.gain);
  const __m128d guard = _mm_set1_pd(1e-30);
  // Two floats form one stereo frame; with an odd count, the last float is not written.
  for (int i = 0; i + 1 < count; i += 2) {
    // The band gain is applied only at the first section's input.
    __m128d u = _mm_mul_pd(_mm_cvtps_pd(loadTwoFloats(src + i)), gain);
    for (int s = 0; s < kSections; ++s) {
      const BesselSection& sec = b.s[s];
      const __m128d v = _mm_sub_pd(_mm_add_pd(u, _mm_mul_pd(_mm_set1_pd(sec.p1), v1[s])),
                                   _mm_mul_pd(_mm_set1_pd(sec.p2), v2[s]));
      // u becomes this section's output and the next section's input.
      u = _mm_add_pd(_mm_add_pd(v, _mm_mul_pd(_mm_set1_pd(sec.z1), v1[s])), v2[s]);
      // The constant offset keeps decaying states out of denormal range.
      v2[s] = v1[s];
      v1[s] = _mm_add_pd(v, guard);
    }
    // Values are narrowed to float only at the output, and the state stays in double.
    storeTwoFloats(dst + i, _mm_cvtpd_ps(u));
  }
  for (int s = 0; s < kSections; ++s) {
    // storel writes lane 0 (left) and storeh writes lane 1 (right), reversing the layout loaded
    // above.
    _mm_storel_pd(&state[0][2 * s], v1[s]);
    _mm_storeh_pd(&state[1][2 * s], v1[s]);
    _mm_storel_pd(&state[0][2 * s + 1], v2[s]);
    _mm_storeh_pd(&state[1][2 * s + 1], v2[s]);
  }
}

}  // namespace

const CIIRFilterBessel::Design* CIIRFilterBessel::design(int band) {
  return band >= 0 && band <= 2 ? &kBesselBands[band] : nullptr;
}

CIIRFilterBessel::CIIRFilterBessel(int bandIndex) : band(bandIndex) {
  reset();
}

void CIIRFilterBessel::reset() {
  memset(state, 0, sizeof(state));
}

bool CIIRFilterBessel::isQuiet(double level) const {
  for (const auto& side : state) {
    for (double v : side) {
      if (std::fabs(v) > level) return false;
    }
  }
  return true;
}

void CIIRFilterBessel::process(const float* src, float* dst, int count) {
  // Nothing is written for an invalid band or a null pointer, and a count under 2 also writes
  // nothing.
  if (band < 0 || band > 2 || src == nullptr || dst == nullptr) return;
  const BesselBand& b = kBesselBands[band];
  // Bands 0 and 2 have two sections and band 1 has four; each gets its own instantiation so the
  // section loop has a fixed length.
  if (b.sections == 2) {
    runBessel<2>(b, state, src, dst, count);
  } else {
    runBessel<4>(b, state, src, dst, count);
  }
}
