#pragma once
// A steady tone's period from its upward zero crossings (placed between samples, in double: a float
// position a minute into a recording is only good to a quarter of a sample), and the largest deviation of
// one period from the mean: a lost or repeated stretch of audio shows as a jump of a sample or more.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace orvel_test {

struct TonePeriods {
  double period = 0;   // in samples; 0 with fewer than three crossings
  double worst = 1e9;  // largest deviation of one period from `period`
};

inline TonePeriods readTonePeriods(const std::vector<float>& x, size_t from, size_t to) {
  std::vector<double> at;
  for (size_t i = from + 1; i < std::min(to, x.size()); ++i) {
    if (x[i - 1] < 0 && x[i] >= 0)
      at.push_back(static_cast<double>(i - 1) + double{x[i - 1]} / (x[i - 1] - x[i]));
  }
  TonePeriods r;
  if (at.size() < 3) return r;
  r.period = (at.back() - at.front()) / (at.size() - 1);
  r.worst = 0;
  for (size_t i = 1; i < at.size(); ++i) r.worst = std::max(r.worst, std::fabs(at[i] - at[i - 1] - r.period));
  return r;
}

}  // namespace orvel_test
