// The orvel program's window open and idle: the shipped skin at 1280 x 720 (a private Xvfb screen of that
// size, where the program shows the skin full screen) with an empty library and no sound card, HOME in a
// temporary folder. Figure: the whole process's CPU time (user + system, from /proc) over the wall time of
// the measurement, as a share of one core, after the first GUI tick and a settling pause. Run:
//   build/bench/bench_idle_window [--seconds=30]
// It also lists the threads that took CPU time or woke, with their shares and how often each woke (its
// voluntary and involuntary context switches over the same time: on a virtual machine each wake-up costs a
// tenth of a millisecond or more, so an idle thread's cost is mostly how often it wakes).
// Xvfb draws with Mesa's software renderer, as a machine without a GPU driver does. Beside the figure: the
// target (3 % of one core) and the machine's load average over the same time (the figure is a share of
// CPU time, so another process's load inflates it only through shared caches and scheduling).

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/orvel_child_process.h"
#include "support/proc_cpu.h"
#include "support/test_support.h"

namespace {

constexpr int kStartTimeoutMs = 120000;
constexpr int kSettleMs = 3000;
constexpr double kTargetShare = 0.03;

using orvel_test::loadAverage;
using orvel_test::processCpuSecondsOf;
using orvel_test::threadContextSwitchesOf;
using orvel_test::threadCpuSecondsOf;

}  // namespace

int main(int argc, char** argv) {
  int seconds = 30;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--seconds=", 10) == 0) seconds = std::max(1, std::atoi(argv[i] + 10));
  }
  orvel_test::PrivateDisplay display("1280x720x24");
  if (display.name().empty()) {
    std::printf("no Xvfb: cannot open a 1280x720 screen\n");
    return 0;
  }
  orvel_test::TempDir dir;
  const std::string home = dir.file("home"), work = dir.file("work");
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(work);
  orvel_test::OrvelRun run(ORVEL_BINARY, home, work, dir.file("run.log"), display.name());
  if (!run.waitForLog("GUI tick running", kStartTimeoutMs)) {
    std::printf("the program did not start in time\n");
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
  const double load0 = loadAverage();
  const double cpu0 = processCpuSecondsOf(run.pid());
  const auto threads0 = threadCpuSecondsOf(run.pid());
  const auto switches0 = threadContextSwitchesOf(run.pid());
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double cpu1 = processCpuSecondsOf(run.pid());
  const auto threads1 = threadCpuSecondsOf(run.pid());
  const auto switches1 = threadContextSwitchesOf(run.pid());
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double load1 = loadAverage();
  run.signal(SIGTERM);
  run.waitForExit(kStartTimeoutMs);
  if (cpu0 < 0 || cpu1 < 0) {
    std::printf("the program's CPU time could not be read\n");
    return 1;
  }
  const double share = (cpu1 - cpu0) / wall;
  // The program's own word on which skin it showed at which screen size.
  const std::string log = run.log();
  const size_t skinLine = log.find("loadSkin '");
  if (skinLine != std::string::npos)
    std::printf("the program: %s\n", log.substr(skinLine, log.find('\n', skinLine) - skinLine).c_str());
  std::printf(
      "idle window, shipped skin at 1280x720, %.0f s:  %.2f %% of one core   target %.0f %%   ratio to "
      "target %.2f   load average %.1f .. %.1f\n",
      wall, share * 100, kTargetShare * 100, share / kTargetShare, load0, load1);
  // Where it goes: the threads that took at least a tenth of a percent or woke at least once in ten
  // seconds, busiest first.
  struct Thread {
    double share;
    double wakeUps;  // per second
    std::string name;
  };
  std::vector<Thread> busiest;
  double allWakeUps = 0;
  for (const auto& [tid, thread] : threads1) {
    const auto before = threads0.find(tid);
    const double used = thread.second - (before != threads0.end() ? before->second.second : 0);
    const auto switchesAfter = switches1.find(tid), switchesBefore = switches0.find(tid);
    const long long woke = switchesAfter == switches1.end()
                               ? 0
                               : switchesAfter->second.second -
                                     (switchesBefore != switches0.end() ? switchesBefore->second.second : 0);
    allWakeUps += static_cast<double>(woke) / wall;
    if (used / wall >= 0.001 || woke / wall >= 0.1)
      busiest.push_back({used / wall, static_cast<double>(woke) / wall, thread.first});
  }
  std::sort(busiest.begin(), busiest.end(), [](const Thread& a, const Thread& b) {
    return a.share != b.share ? a.share > b.share : a.wakeUps > b.wakeUps;
  });
  std::printf("   all threads: %.1f wake-ups a second\n", allWakeUps);
  for (const Thread& t : busiest)
    std::printf("   thread %-16s %6.2f %%  %6.1f wake-ups/s\n", t.name.c_str(), t.share * 100, t.wakeUps);
  return 0;
}
