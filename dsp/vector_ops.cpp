/*
 * Plain loops for scaling, multiplying and offsetting float vectors, a 16-byte-aligned allocator,
 * Goertzel single-bin magnitudes and small numeric helpers for tempo work. goertzelStates runs the
 * recurrences and goertzelFinish turns the two final states into magnitude and phase.
 * goertzel_mag_new and goertzel_mags both go through these two helpers, so their magnitudes agree.
 * goertzel_mags_near takes a cheaper, approximate route instead: it shifts the values down by k[0]
 * and sums them in runs. The only shared state is the flag that ACC_DetectCPU sets once.
 */
#include "dsp/vector_ops.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

int FACC_CAN_USE_ACCELARATE_FRAMEWORK = 0;

void ACC_DetectCPU() {
  static bool ACC_DetectCPU_done = false;
  // A static flag lets only the first call set the vector flag; later calls return at once.
  if (ACC_DetectCPU_done) return;
  ACC_DetectCPU_done = true;
  // The plain loops below are written for the compiler's vectoriser, so the
  // vector path is always available.
  FACC_CAN_USE_ACCELARATE_FRAMEWORK = 1;
}

void multiply_float_vector(float* __restrict values, float factor, int n) {
  for (int i = 0; i < n; ++i) values[i] *= factor;
}

void multiply_float_vectors(float* __restrict a, const float* __restrict b, int n) {
  for (int i = 0; i < n; ++i) a[i] *= b[i];
}

void add_float_vector16(float* __restrict values, float addend, int n) {
  for (int i = 0; i < n; ++i) values[i] += addend;
}

void normalize_float_vector(float* values, int n, float target) {
  if (n <= 0) return;
  // Floor at 0.01: with a largest value of 0.005 and target 1 the factor is 100, so that value
  // becomes 0.5 rather than 1.
  float m = 0.01f;
  for (int i = 0; i < n; ++i) m = values[i] > m ? values[i] : m;
  multiply_float_vector(values, target / m, n);
}

float* malloc_a(size_t bytes, bool zero) {
  void* p = nullptr;
  // A zero-byte request asks for 16 bytes so that a usable pointer still comes back; the memset
  // below clears only the requested bytes.
  if (posix_memalign(&p, 16, bytes == 0 ? 16 : bytes) != 0) return nullptr;
  if (zero) memset(p, 0, bytes);
  return static_cast<float*>(p);
}

void free_a(void* block) {
  // Blocks from posix_memalign are released with plain free.
  free(block);
}

namespace {

// The Goertzel recurrences of up to kMany frequencies over the same values,
// side by side (each one's operations exactly those of a recurrence by
// itself).
constexpr int kMany = 8;

void goertzelStates(const float* values, int n, const double* coeff, int count, double* s1Out,
                    double* s2Out) {
  // Zeroed arrays keep slots past count inert.
  double s1[kMany] = {}, s2[kMany] = {};
  double c[kMany] = {};
  for (int j = 0; j < count; ++j) c[j] = coeff[j];
  // A full batch interleaves the eight independent recurrences per value; a partial batch runs
  // each frequency alone. Each recurrence does the same operations either way, so the states are
  // identical.
  if (count == kMany) {
    for (int i = 0; i < n; ++i) {
      const double v = values[i];
      for (int j = 0; j < kMany; ++j) {
        const double s = c[j] * s1[j] - s2[j] + v;
        s2[j] = s1[j];
        s1[j] = s;
      }
    }
  } else {
    for (int j = 0; j < count; ++j) {
      for (int i = 0; i < n; ++i) {
        const double s = c[j] * s1[j] - s2[j] + values[i];
        s2[j] = s1[j];
        s1[j] = s;
      }
    }
  }
  for (int j = 0; j < count; ++j) {
    s1Out[j] = s1[j];
    s2Out[j] = s2[j];
  }
}

// Final states become the bin's complex value; its magnitude does not depend on the phase
// reference.
double goertzelFinish(double s1, double s2, double w, int n, double& phase, bool normalize) {
  double re = s1 - cos(w) * s2;
  double im = sin(w) * s2;
  if (normalize) {
    re /= n * 0.5;
    im /= n * 0.5;
  }
  phase = atan2(im, re);
  return sqrt(re * re + im * im);
}

}  // namespace

double goertzel_mag_new(const float* values, int n, double k, double& phase, bool normalize) {
  phase = 0;
  if (values == nullptr || n <= 0) return 0;
  // w is radians per sample: k = 2, n = 8 gives w = π/2 and coeff = 0.
  const double w = 2.0 * M_PI * k / n;
  const double coeff = 2.0 * cos(w);
  double s1, s2;
  goertzelStates(values, n, &coeff, 1, &s1, &s2);
  return goertzelFinish(s1, s2, w, n, phase, normalize);
}

void goertzel_mags(const float* values, int n, const double* k, int count, double* magnitudes) {
  // Batches of eight: count = 19 gives 8, 8 and 3, and the last batch takes the per-frequency
  // loop.
  for (int first = 0; first < count; first += kMany) {
    const int m = std::min(kMany, count - first);
    if (values == nullptr || n <= 0) {
      for (int j = 0; j < m; ++j) magnitudes[first + j] = 0;
      continue;
    }
    double w[kMany], coeff[kMany], s1[kMany], s2[kMany];
    for (int j = 0; j < m; ++j) {
      w[j] = 2.0 * M_PI * k[first + j] / n;
      coeff[j] = 2.0 * cos(w[j]);
    }
    goertzelStates(values, n, coeff, m, s1, s2);
    double phase;
    for (int j = 0; j < m; ++j) magnitudes[first + j] = goertzelFinish(s1[j], s2[j], w[j], n, phase, false);
  }
}

void goertzel_mags_near(const float* values, int n, const double* k, int count, double* magnitudes) {
  if (count <= 0) return;
  if (values == nullptr || n <= 0) {
    std::fill(magnitudes, magnitudes + count, 0.0);
    return;
  }
  double spread = 0;
  for (int j = 0; j < count; ++j) spread = std::max(spread, std::fabs(k[j] - k[0]));
  // Runs short enough that the farthest frequency turns by at most a tenth of a radian over one.
  const int run = static_cast<int>(std::clamp(n / (64.0 * std::max(spread, 1.0)), 1.0, 512.0));
  // Ceiling division; the last run may be shorter than run.
  const int runs = (n + run - 1) / run;
  // The values turned down by k[0], summed per run. The turn is taken afresh at each run's start
  // (from the fraction of a cycle, exact in double) so that no error piles up over long inputs.
  std::vector<double> sumRe(runs), sumIm(runs);
  // c and s advance one sample each step by complex multiplication with this rotation.
  const double step = -2.0 * M_PI * k[0] / n;
  const double stepCos = std::cos(step), stepSin = std::sin(step);
  for (int r = 0; r < runs; ++r) {
    const int first = r * run, last = std::min(n, first + run);
    const double cycles = k[0] * static_cast<double>(first) / n;
    const double angle = -2.0 * M_PI * (cycles - std::floor(cycles));
    double c = std::cos(angle), s = std::sin(angle), re = 0, im = 0;
    for (int i = first; i < last; ++i) {
      re += values[i] * c;
      im += values[i] * s;
      const double nc = c * stepCos - s * stepSin;
      s = c * stepSin + s * stepCos;
      c = nc;
    }
    sumRe[r] = re;
    sumIm[r] = im;
  }
  // Each frequency's remaining turn, constant over a run and taken at its middle.
  std::vector<double> accRe(count, 0.0), accIm(count, 0.0), turnRe(count), turnIm(count), stepRe(count),
      stepIm(count);
  for (int j = 0; j < count; ++j) {
    // Per-sample residual angle of frequency j; the turn starts at the middle of the first run and
    // advances a whole run each step.
    const double w = -2.0 * M_PI * (k[j] - k[0]) / n;
    turnRe[j] = std::cos(w * (run - 1) * 0.5);
    turnIm[j] = std::sin(w * (run - 1) * 0.5);
    stepRe[j] = std::cos(w * run);
    stepIm[j] = std::sin(w * run);
  }
  for (int r = 0; r < runs; ++r) {
    const double re = sumRe[r], im = sumIm[r];
    for (int j = 0; j < count; ++j) {
      accRe[j] += re * turnRe[j] - im * turnIm[j];
      accIm[j] += re * turnIm[j] + im * turnRe[j];
      const double nr = turnRe[j] * stepRe[j] - turnIm[j] * stepIm[j];
      turnIm[j] = turnRe[j] * stepIm[j] + turnIm[j] * stepRe[j];
      turnRe[j] = nr;
    }
  }
  // Unnormalised, like goertzel_mags.
  for (int j = 0; j < count; ++j) magnitudes[j] = std::hypot(accRe[j], accIm[j]);
}

float BPMToBeatSize(float bpm, float rate) {
  // 120 BPM at rate 441 gives 220.5 units per beat.
  return rate * 60.0f / bpm;
}

float BeatSizeToBPM(float beatSize, float rate) {
  return rate * 60.0f / beatSize;
}

void FindMaxElement(const float* values, int from, int to, float& max, int& index) {
  max = 0;
  index = from;
  if (values == nullptr) return;
  for (int i = from; i < to; ++i) {
    const float v = values[i];
    // Strict comparison keeps the first of equal maxima; values of 50 or more are skipped.
    if (v < 50.0f && v > max) {
      max = v;
      index = i;
    }
  }
}

double AutoCorrelation(const float* values, int n, int lag) {
  if (values == nullptr || lag < 0 || n < 2) return 0;
  double sum = 0;
  // n - 1 terms, reading up to values[n - 2 + lag].
  for (int i = 0; i < n - 1; ++i) sum += values[i] * values[i + lag];
  return sum;
}

double ResonateAndGetEnergy(const float* src, float* dst, int n, int period) {
  if (n <= 0 || period < 1) return 0;
  // The feedback halves every 386 samples' worth: period 386 gives alpha 0.5 and period 193 gives
  // 0.25.
  const float alpha = static_cast<float>(pow(0.5, 386.0 / period));
  double energy = 0;
  for (int i = 0; i < n; ++i) {
    float d;
    if (i >= period) {
      d = dst[i - period];
    } else {
      // For n = 1000 and period 300, i = 0 reads src[700].
      const int j = n + i - period;
      d = j >= 0 ? src[j] : 0.0f;  // a period longer than the input has no stand-in
    }
    dst[i] = (1.0f - alpha) * src[i] + alpha * d;
    energy += static_cast<double>(dst[i]) * dst[i];
  }
  return energy;
}
