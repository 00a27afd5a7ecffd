// The orvel program's window open and idle: the shipped skin at 1280 x 720 (a private Xvfb screen of that
// size, where the program shows the skin full screen) with an empty library and no sound card, HOME in a
// temporary folder. Figure: the whole process's CPU time (user + system, from /proc) over the wall time of
// the measurement, as a share of one core, after the first GUI tick and a settling pause. Run:
//   build/bench/bench_idle_window [--seconds=30] [--jack[=<period frames>]]
// It also lists the threads that took CPU time or woke, with their shares and how often each woke (its
// voluntary and involuntary context switches over the same time: on a virtual machine each wake-up costs a
// tenth of a millisecond or more, so an idle thread's cost is mostly how often it wakes).
// Xvfb draws with Mesa's software renderer, as a machine without a GPU driver does. Beside the figure: the
// target (3 % of one core) and the machine's load average over the same time (the figure is a share of
// CPU time, so another process's load inflates it only through shared caches and scheduling).
// With --jack the same window runs twice: first with no JACK server (the reference), then with a private
// JACK server's dummy device at 44100 Hz (1024 frames a period unless told) on the machine, where the
// program plays to the server; the targets there: 2 % of a core and 60 wake-ups a second. The figures
// beside each other, with the resident memory of each.

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/jack_dummy_server.h"
#include "support/orvel_child_process.h"
#include "support/proc_cpu.h"
#include "support/test_support.h"

namespace {

constexpr int kStartTimeoutMs = 120000;
constexpr int kSettleMs = 3000;
constexpr double kTargetShare = 0.03;
constexpr double kJackTargetShare = 0.02;
constexpr double kJackTargetWakeUps = 60;

using orvel_test::loadAverage;
using orvel_test::processCpuSecondsOf;
using orvel_test::threadContextSwitchesOf;
using orvel_test::threadCpuSecondsOf;

struct Thread {
  double share;
  double wakeUps;  // per second
  std::string name;
};

struct Idle {
  bool measured = false;
  double share = 0;
  double wakeUps = 0;  // all threads, per second
  double residentMb = 0;
  double load0 = 0, load1 = 0;
  double wall = 0;
  std::string skinLine;
  std::vector<Thread> busiest;
};

double residentMbOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  }
  return 0;
}

// One start of the program, idle for `seconds` after it settled.
Idle measureIdle(const std::string& displayName, int seconds) {
  Idle idle;
  orvel_test::TempDir dir;
  const std::string home = dir.file("home"), work = dir.file("work");
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(work);
  orvel_test::OrvelRun run(ORVEL_BINARY, home, work, dir.file("run.log"), displayName);
  if (!run.waitForLog("GUI tick running", kStartTimeoutMs)) {
    std::printf("the program did not start in time\n");
    return idle;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
  idle.load0 = loadAverage();
  const double cpu0 = processCpuSecondsOf(run.pid());
  const auto threads0 = threadCpuSecondsOf(run.pid());
  const auto switches0 = threadContextSwitchesOf(run.pid());
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double cpu1 = processCpuSecondsOf(run.pid());
  const auto threads1 = threadCpuSecondsOf(run.pid());
  const auto switches1 = threadContextSwitchesOf(run.pid());
  idle.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  idle.residentMb = residentMbOf(run.pid());
  idle.load1 = loadAverage();
  run.signal(SIGTERM);
  run.waitForExit(kStartTimeoutMs);
  if (cpu0 < 0 || cpu1 < 0) {
    std::printf("the program's CPU time could not be read\n");
    return idle;
  }
  idle.share = (cpu1 - cpu0) / idle.wall;
  // The program's own word on which skin it showed at which screen size.
  const std::string log = run.log();
  const size_t skinLine = log.find("loadSkin '");
  if (skinLine != std::string::npos) idle.skinLine = log.substr(skinLine, log.find('\n', skinLine) - skinLine);
  // Where it goes: the threads that took at least a tenth of a percent or woke at least once in ten
  // seconds, busiest first.
  for (const auto& [tid, thread] : threads1) {
    const auto before = threads0.find(tid);
    const double used = thread.second - (before != threads0.end() ? before->second.second : 0);
    const auto switchesAfter = switches1.find(tid), switchesBefore = switches0.find(tid);
    const long long woke = switchesAfter == switches1.end()
                               ? 0
                               : switchesAfter->second.second -
                                     (switchesBefore != switches0.end() ? switchesBefore->second.second : 0);
    idle.wakeUps += static_cast<double>(woke) / idle.wall;
    if (used / idle.wall >= 0.001 || woke / idle.wall >= 0.1)
      idle.busiest.push_back({used / idle.wall, static_cast<double>(woke) / idle.wall, thread.first});
  }
  std::sort(idle.busiest.begin(), idle.busiest.end(), [](const Thread& a, const Thread& b) {
    return a.share != b.share ? a.share > b.share : a.wakeUps > b.wakeUps;
  });
  idle.measured = true;
  return idle;
}

void printThreads(const Idle& idle) {
  std::printf("   all threads: %.1f wake-ups a second, resident memory %.0f MB\n", idle.wakeUps, idle.residentMb);
  for (const Thread& t : idle.busiest)
    std::printf("   thread %-16s %6.2f %%  %6.1f wake-ups/s\n", t.name.c_str(), t.share * 100, t.wakeUps);
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 30;
  int jackPeriod = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--seconds=", 10) == 0) seconds = std::max(1, std::atoi(argv[i] + 10));
    if (std::strcmp(argv[i], "--jack") == 0) jackPeriod = 1024;
    if (std::strncmp(argv[i], "--jack=", 7) == 0) jackPeriod = std::max(16, std::atoi(argv[i] + 7));
  }
  orvel_test::PrivateDisplay display("1280x720x24");
  if (display.name().empty()) {
    std::printf("no Xvfb: cannot open a 1280x720 screen\n");
    return 0;
  }
  const Idle idle = measureIdle(display.name(), seconds);
  if (!idle.measured) return 1;
  if (!idle.skinLine.empty()) std::printf("the program: %s\n", idle.skinLine.c_str());
  std::printf(
      "idle window, shipped skin at 1280x720, %.0f s:  %.2f %% of one core   target %.0f %%   ratio to "
      "target %.2f   load average %.1f .. %.1f\n",
      idle.wall, idle.share * 100, kTargetShare * 100, idle.share / kTargetShare, idle.load0, idle.load1);
  printThreads(idle);
  if (jackPeriod == 0) return 0;
  orvel_test::JackDummyServer server(44100, jackPeriod);
  if (!server.running()) {
    std::printf("no JACK server can run here: %s\n", server.failure().c_str());
    return 0;
  }
  const Idle jack = measureIdle(display.name(), seconds);
  if (!jack.measured) return 1;
  std::printf(
      "idle window with a JACK server (44100 Hz, %d frames a period, %.1f periods a second), %.0f s:  "
      "%.2f %% of one core (%.2f without a server)   target %.0f %%;  %.1f wake-ups a second (%.1f "
      "without)   target %.0f;  %.0f MB resident (%.0f without)   load average %.1f .. %.1f\n",
      jackPeriod, 44100.0 / jackPeriod, jack.wall, jack.share * 100, idle.share * 100, kJackTargetShare * 100,
      jack.wakeUps, idle.wakeUps, kJackTargetWakeUps, jack.residentMb, idle.residentMb, jack.load0, jack.load1);
  printThreads(jack);
  return 0;
}
