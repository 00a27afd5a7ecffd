#pragma once
// The library sizes the library benchmarks run at, their registration at
// each size, and the growth of each figure from one size to the next.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>

namespace bench_library {

// The library sizes the library benchmarks run at, smallest first: a
// large collection and a large DJ's library.
inline constexpr int kLibrarySizes[] = {100000, 1000000};

// How a figure grew from the library size before: each benchmark notes its
// figure per size, and at every size after the first one it gets the
// counters growth (the figure / the same figure at the size before) and
// nlogn_growth (what growing as n log n would give between the two sizes,
// 12 from 100,000 to 1,000,000), so that a cost growing faster shows.
inline void noteGrowth(benchmark::State& state, const std::string& figure, int size, double value) {
  static std::map<std::string, std::pair<int, double>> before;
  const auto it = before.find(figure);
  if (it != before.end() && it->second.first < size && it->second.second > 0) {
    const double a = it->second.first;
    const double b = size;
    state.counters[figure + "_growth"] = value / it->second.second;
    state.counters["nlogn_growth"] = b * std::log(b) / (a * std::log(a));
  }
  before[figure] = {size, value};
}

// A benchmark of a library and its iterations at the smallest size.
struct SizedBenchmark {
  const char* name;
  void (*run)(benchmark::State&);
  int iterations;
};

// Registers every benchmark at the first size, then every one at the next
// (the benchmarks keep one generated library in memory at a time), with at
// most three iterations beyond the first size; each reads its size as
// state.range(0).
inline void registerAtEachSize(std::initializer_list<SizedBenchmark> benchmarks) {
  for (const int size : kLibrarySizes)
    for (const SizedBenchmark& b : benchmarks)
      benchmark::RegisterBenchmark(b.name, b.run)
          ->Arg(size)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond)
          ->Iterations(size > kLibrarySizes[0] ? std::min(b.iterations, 3) : b.iterations);
}

}  // namespace bench_library
