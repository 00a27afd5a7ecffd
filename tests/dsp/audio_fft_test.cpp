/*
 * Tests ZRAppleAccelerateFFT, a real transform of power-of-two size, against a double-precision
 * DFT and known spectra, and ZRComplexSplitFFT, a complex transform over separate real and
 * imaginary arrays. A transform is set up with init(n); fft then writes n/2 + 1 real and imaginary
 * bins and ifft goes back. signal(), spectrum(), forwardInPlace and inverseInPlace work in the
 * instance's own buffers, with the spectrum interleaved as real and imaginary pairs. Plans are
 * shared between instances and counted by ZRSharedFFTPlanCount, and a size that is not a power of
 * two ends the process.
 */
#include "dsp/audio_fft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// Plain DFT in double precision: the layout and scaling the transform must keep.
void plainDft(const std::vector<float>& x, std::vector<double>& re, std::vector<double>& im) {
  const size_t n = x.size();
  // Only bins 0 to n/2 are computed, the ones the real transform writes.
  re.assign(n / 2 + 1, 0);
  im.assign(n / 2 + 1, 0);
  for (size_t k = 0; k <= n / 2; ++k) {
    for (size_t t = 0; t < n; ++t) {
      // Reducing k * t mod n in integers keeps the angle within one turn, so cos and sin stay
      // accurate for large k and t.
      const double a = -2 * M_PI * static_cast<double>(k * t % n) / n;
      re[k] += x[t] * cos(a);
      im[k] += x[t] * sin(a);
    }
  }
}

TEST(AudioFftTest, MatchesPlainDftForSeveralSizes) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> dist(-1, 1);
  for (size_t n : {2u, 8u, 64u, 512u, 2048u}) {
    std::vector<float> x(n);
    for (float& v : x) v = dist(rng);
    ZRAppleAccelerateFFT fft;
    fft.init(n);
    // Outputs start at 99, so a bin the transform failed to write fails the comparison.
    std::vector<float> re(n / 2 + 1, 99), im(n / 2 + 1, 99);
    fft.fft(x.data(), re.data(), im.data());
    std::vector<double> dre, dim;
    plainDft(x, dre, dim);
    // The tolerance grows with sqrt(n): for n = 2048 it is 4e-4 × 45.25, about 0.018.
    const double tol = 1e-4 * sqrt(static_cast<double>(n)) * 4;
    for (size_t k = 0; k <= n / 2; ++k) {
      EXPECT_NEAR(re[k], dre[k], tol) << "n=" << n << " k=" << k;
      EXPECT_NEAR(im[k], dim[k], tol) << "n=" << n << " k=" << k;
    }
    // For real input the imaginary parts of bins 0 and n/2 must be exactly zero.
    EXPECT_EQ(im[0], 0.0f);
    EXPECT_EQ(im[n / 2], 0.0f);
  }
}

TEST(AudioFftTest, KnownSpectra) {
  const size_t n = 256;
  ZRAppleAccelerateFFT fft;
  fft.init(n);
  std::vector<float> re(n / 2 + 1), im(n / 2 + 1);

  std::vector<float> ones(n, 1.0f);
  fft.fft(ones.data(), re.data(), im.data());
  // A constant 1 puts everything in bin 0 with value n, 256 here, so the forward transform is
  // unscaled.
  EXPECT_NEAR(re[0], n, 1e-3);
  for (size_t k = 1; k <= n / 2; ++k) EXPECT_NEAR(re[k], 0, 1e-3);

  std::vector<float> alt(n);
  for (size_t i = 0; i < n; ++i) alt[i] = (i & 1) ? -1.0f : 1.0f;
  fft.fft(alt.data(), re.data(), im.data());
  // Alternating plus and minus one is the highest frequency, so everything lands in bin n/2.
  EXPECT_NEAR(re[n / 2], n, 1e-3);
  for (size_t k = 0; k < n / 2; ++k) EXPECT_NEAR(re[k], 0, 1e-3);

  std::vector<float> c(n);
  for (size_t i = 0; i < n; ++i) c[i] = 0.5f * static_cast<float>(cos(2 * M_PI * 10 * i / n));
  fft.fft(c.data(), re.data(), im.data());
  // A cosine of amplitude 0.5 at bin 10 gives 0.5 × n / 2 = 64 in re[10].
  EXPECT_NEAR(re[10], 0.5 * n / 2, 1e-3);
  EXPECT_NEAR(im[10], 0, 1e-3);
}

TEST(AudioFftTest, InverseRestoresInputAndLeavesSpectrumAlone) {
  const size_t n = 2048;
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> dist(-1, 1);
  std::vector<float> x(n), back(n);
  for (float& v : x) v = dist(rng);
  ZRAppleAccelerateFFT fft;
  fft.init(n);
  std::vector<float> re(n / 2 + 1), im(n / 2 + 1);
  fft.fft(x.data(), re.data(), im.data());
  const std::vector<float> re0 = re, im0 = im;
  // ifft must restore x within 1e-5 and leave re and im exactly as they were.
  fft.ifft(back.data(), re.data(), im.data());
  for (size_t i = 0; i < n; ++i) EXPECT_NEAR(back[i], x[i], 1e-5);
  EXPECT_EQ(re, re0);
  EXPECT_EQ(im, im0);
}

// The transforms in the instance's own buffers give fft's spectrum, bit for bit, and the way back N times
// the signal; an empty transform has no buffers and does nothing.
TEST(AudioFftTest, InPlaceTransformsMatchTheSplitOnes) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> dist(-1, 1);
  for (size_t n : {8u, 512u, 1u << 16}) {
    SCOPED_TRACE(n);
    std::vector<float> x(n), re(n / 2 + 1), im(n / 2 + 1);
    for (float& v : x) v = dist(rng);
    ZRAppleAccelerateFFT fft;
    fft.init(n);
    fft.fft(x.data(), re.data(), im.data());
    std::copy(x.begin(), x.end(), fft.signal());
    fft.forwardInPlace();
    for (size_t k = 0; k <= n / 2; ++k) {
      // The in-place spectrum holds bin k's real part at 2k and imaginary part at 2k + 1; the
      // imaginary slots of bins 0 and n/2 are not compared.
      ASSERT_EQ(fft.spectrum()[2 * k], re[k]) << k;
      if (k != 0 && k != n / 2) {
        ASSERT_EQ(fft.spectrum()[2 * k + 1], im[k]) << k;
      }
    }
    fft.inverseInPlace();
    // The way back is not scaled: each sample comes back n times larger, with the tolerance scaled
    // by n as well.
    for (size_t t = 0; t < n; ++t) ASSERT_NEAR(fft.signal()[t], x[t] * static_cast<float>(n), 1e-3 * n) << t;
  }
  ZRAppleAccelerateFFT empty;
  EXPECT_EQ(empty.signal(), nullptr);
  EXPECT_EQ(empty.spectrum(), nullptr);
  // On an instance never set up, both in-place calls must return without touching anything.
  empty.forwardInPlace();
  empty.inverseInPlace();
}

TEST(AudioFftTest, ReinitAndEmpty) {
  ZRAppleAccelerateFFT fft;
  EXPECT_EQ(fft.getSize(), 0u);
  fft.init(1024);
  // A second init with the same size must leave a working transform.
  fft.init(1024);
  EXPECT_EQ(fft.getSize(), 1024u);
  EXPECT_EQ(fft.getLog2Size(), 10u);
  std::vector<float> x(1024, 1.0f), re(513), im(513);
  fft.fft(x.data(), re.data(), im.data());
  EXPECT_NEAR(re[0], 1024, 1e-3);
  // After init(0), fft does nothing, so re[0] keeps the 5 written next.
  fft.init(0);
  EXPECT_EQ(fft.getSize(), 0u);
  re[0] = 5;
  fft.fft(x.data(), re.data(), im.data());  // an empty transform does nothing
  EXPECT_EQ(re[0], 5);
  // With one point, bin 0 is the sample itself and its imaginary part 0.
  fft.init(1);
  float one = 3, r1[1], i1[1];
  fft.fft(&one, r1, i1);
  EXPECT_EQ(r1[0], 3);
  EXPECT_EQ(i1[0], 0);
}

// A plan of more than 2^19 points (the envelope of a long mix: tables of megabytes) lives while an
// instance holds it and is destroyed when the last one lets go; smaller ones stay for the process. Made
// again, a plan gives the same results to the last bit.
TEST(AudioFftTest, LargePlansLiveWhileHeldAndGiveTheSameResultsWhenMadeAgain) {
  struct Case {
    size_t n;
    bool kept;
  };
  // Two sizes at or below 2^19 have plans that stay; the two above are released when no longer
  // held.
  for (const Case& c : {Case{size_t{1} << 12, true}, Case{size_t{1} << 19, true}, Case{size_t{1} << 20, false},
                        Case{size_t{1} << 21, false}}) {
    std::vector<float> x(c.n);
    std::mt19937 rng(static_cast<unsigned>(c.n));
    std::uniform_real_distribution<float> dist(-1, 1);
    for (float& v : x) v = dist(rng);
    std::vector<float> re(c.n / 2 + 1), im(c.n / 2 + 1), again(c.n / 2 + 1), im2(c.n / 2 + 1);
    // The count before is taken because plans of smaller sizes from earlier tests may still be
    // alive.
    const int before = ZRSharedFFTPlanCount();
    int withSplit = 0;
    {
      ZRAppleAccelerateFFT first, second;
      first.init(c.n);
      const int held = ZRSharedFFTPlanCount();
      if (!c.kept) {
        EXPECT_EQ(held, before + 2) << c.n << ": a forward and an inverse plan";
      }
      second.init(c.n);
      // first lets go of the plans, but second still holds them, so the count must not fall.
      first.init(0);
      EXPECT_EQ(ZRSharedFFTPlanCount(), held) << c.n << ": the second instance still holds the plans";
      second.fft(x.data(), re.data(), im.data());
      {
        const ZRComplexSplitFFT split(c.n);
        withSplit = ZRSharedFFTPlanCount();
        if (!c.kept) {
          // ZRComplexSplitFFT adds one plan of its own for a large size.
          EXPECT_EQ(withSplit, held + 1) << c.n;
        }
      }
      // Leaving the scope frees the large split plan; a kept one stays, so the count stays at
      // withSplit.
      EXPECT_EQ(ZRSharedFFTPlanCount(), c.kept ? withSplit : held) << c.n;
    }
    // With both instances gone, large plans are destroyed and the count is back to before.
    EXPECT_EQ(ZRSharedFFTPlanCount(), c.kept ? withSplit : before) << c.n;
    ZRAppleAccelerateFFT third;
    third.init(c.n);
    third.fft(x.data(), again.data(), im2.data());
    // third makes the large plans anew, and its output must match the earlier one exactly.
    EXPECT_EQ(again, re) << c.n;
    EXPECT_EQ(im2, im) << c.n;
  }
}

TEST(AudioFftTest, ComplexSplitTransformMatchesPlainDftOnAnyArrays) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> dist(-1, 1);
  for (size_t n : {8u, 256u}) {
    const ZRComplexSplitFFT fft(n);
    EXPECT_EQ(fft.getSize(), n);
    // Real and imaginary parts side by side in one block, and in two separate blocks: a plan made for
    // arrays at one distance must not write past arrays at another.
    std::vector<float> block(2 * n + 8, 7.0f), re2(n), im2(n);
    float* re1 = block.data();
    float* im1 = block.data() + n;
    for (size_t i = 0; i < n; ++i) {
      re1[i] = re2[i] = dist(rng);
      im1[i] = im2[i] = dist(rng);
    }
    std::vector<double> dre(n), dim(n);
    for (size_t k = 0; k < n; ++k) {
      for (size_t t = 0; t < n; ++t) {
        const double a = -2 * M_PI * static_cast<double>(k * t % n) / n;
        dre[k] += re1[t] * cos(a) - im1[t] * sin(a);
        dim[k] += re1[t] * sin(a) + im1[t] * cos(a);
      }
    }
    fft.forward(re1, im1);
    // The two layouts must give identical results, compared exactly below.
    fft.forward(re2.data(), im2.data());
    for (size_t k = 0; k < n; ++k) {
      EXPECT_NEAR(re1[k], dre[k], 1e-3) << k;
      EXPECT_NEAR(im1[k], dim[k], 1e-3) << k;
      EXPECT_EQ(re2[k], re1[k]);
      EXPECT_EQ(im2[k], im1[k]);
    }
    // The guard floats after the arrays must still hold 7.
    for (size_t i = 2 * n; i < block.size(); ++i) EXPECT_EQ(block[i], 7.0f);
  }
}

TEST(AudioFftDeathTest, NonPowerOfTwoStopsTheProcess) {
  ZRAppleAccelerateFFT fft;
  // 1000 is not a power of two; the death message must name the failed IsPowerOf2 check.
  EXPECT_DEATH(fft.init(1000), "internal::IsPowerOf2\\(size\\)");
}

}  // namespace
