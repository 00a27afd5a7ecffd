#pragma once
// The CPU share of a running program over seconds of wall time, for the benchmarks that start the orvel
// program: the whole process's CPU time over the wall time (a share of one core), each busy thread's share,
// and the load average around the measurement.

#include <sys/types.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "e2e_support.h"
#include "support/proc_cpu.h"

namespace orvel_bench {

struct Share {
  double share = -1;
  double load0 = 0, load1 = 0;
  std::vector<std::pair<double, std::string>> threads;  // busiest first, those above 0.2 %
};

// The program's CPU share over seconds of wall time from now.
inline Share measureShare(pid_t pid, int seconds) {
  Share result;
  result.load0 = orvel_test::loadAverage();
  const double cpu0 = orvel_test::processCpuSecondsOf(pid);
  const auto threads0 = orvel_test::threadCpuSecondsOf(pid);
  const auto start = std::chrono::steady_clock::now();
  orvel_e2e::sleepMs(seconds * 1000);
  const double cpu1 = orvel_test::processCpuSecondsOf(pid);
  const auto threads1 = orvel_test::threadCpuSecondsOf(pid);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.load1 = orvel_test::loadAverage();
  if (cpu0 < 0 || cpu1 < 0) return result;
  result.share = (cpu1 - cpu0) / wall;
  for (const auto& [tid, thread] : threads1) {
    const auto before = threads0.find(tid);
    const double used = thread.second - (before != threads0.end() ? before->second.second : 0);
    if (used / wall >= 0.002) result.threads.emplace_back(used / wall, thread.first);
  }
  std::sort(result.threads.rbegin(), result.threads.rend());
  return result;
}

// The measurement's length from a "--seconds=N" argument, when one is given (at least 1).
inline void takeSecondsArgument(int argc, char** argv, int& seconds) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--seconds=", 10) == 0) seconds = std::max(1, std::atoi(argv[i] + 10));
  }
}

}  // namespace orvel_bench
