// The orvel program's window open and idle costs next to nothing: the shipped skin at 1280 x 720 on a
// private Xvfb (Mesa's software renderer) with nothing loaded. A window that draws and presents its whole
// skin on every frame takes most of a core here; one that draws only what changed, a few per cent. The
// bound is loose enough for a machine busy with other tests (the figure is CPU time, which others' load
// inflates only through shared caches and scheduling) and still far below a window drawn whole.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "support/display_required.h"
#include "support/orvel_child_process.h"
#include "support/proc_cpu.h"
#include "support/test_support.h"

namespace {

constexpr int kStartTimeoutMs = 60000;
constexpr int kStopTimeoutMs = 30000;
// Past the first frames and the start-up's own work (a caption that scrolls once, the library's first
// look at its folders).
constexpr int kSettleMs = 10000;
constexpr int kMeasureMs = 10000;
constexpr double kBound = 0.25;

TEST(IdleWindow, TheShippedSkinOpenAndIdleTakesAFewPerCentOfACore) {
  if (std::getenv("DISPLAY") == nullptr) {
    ORVEL_SKIP_WITHOUT_DISPLAY() << "no display";
  }
  orvel_test::PrivateDisplay display("1280x720x24");
  if (display.name().empty()) ORVEL_SKIP_WITHOUT_DISPLAY() << "no Xvfb";
  orvel_test::TempDir dir;
  const std::string home = dir.file("home"), work = dir.file("work");
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(work);
  orvel_test::OrvelRun run(ORVEL_BINARY, home, work, dir.file("run.log"), display.name());
  ASSERT_TRUE(run.waitForLog("GUI tick running", kStartTimeoutMs)) << run.log();
  std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
  const double cpu0 = orvel_test::processCpuSecondsOf(run.pid());
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(kMeasureMs));
  const double cpu1 = orvel_test::processCpuSecondsOf(run.pid());
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.signal(SIGTERM);
  EXPECT_EQ(run.waitForExit(kStopTimeoutMs), 0);
  ASSERT_GE(cpu0, 0);
  ASSERT_GE(cpu1, 0);
  const double share = (cpu1 - cpu0) / wall;
  std::printf("idle window: %.2f %% of one core over %.0f s (load average %.1f)\n", share * 100, wall,
              orvel_test::loadAverage());
  EXPECT_LT(share, kBound);
}

}  // namespace
