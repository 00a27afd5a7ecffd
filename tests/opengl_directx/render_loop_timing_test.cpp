// The render loop's clock and pacing (no display needed): the smoothed pass time, the skin on every second
// pass with the time of both (also when the loop slept through the pass between), and deadlines one period
// apart (or as many as the loop sleeps through) that start over after a long stall; a resting loop's wait
// that a wake ends early, and when the skin may rest.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "common/zr_render_wake.h"
#include "opengl_directx/zr_render_timing.h"

namespace {

TEST(RenderLoopClock, TheSkinGetsEverySecondPassWithTheTimeOfBoth) {
  ZRRenderLoopClock clock;
  const ZRRenderLoopClock::Pass first = clock.nextPass(0);
  EXPECT_TRUE(first.drawSkin);
  EXPECT_NEAR(first.skinDt, 0.0144, 1e-9);  // 0.9 x 0.016: the first step measures nothing
  const ZRRenderLoopClock::Pass second = clock.nextPass(0.010);
  EXPECT_FALSE(second.drawSkin);
  const ZRRenderLoopClock::Pass third = clock.nextPass(0.010);
  EXPECT_TRUE(third.drawSkin);
  EXPECT_NEAR(third.skinDt, second.outputDt + third.outputDt, 1e-12);
  // A steady 10 ms pass brings the smoothed time to 10 ms and the skin's frames to 20 ms.
  ZRRenderLoopClock::Pass pass;
  for (int i = 0; i < 200; ++i) pass = clock.nextPass(0.010);
  EXPECT_NEAR(clock.smoothedStep(), 0.010, 1e-6);
  pass = clock.nextPass(0.010);
  if (!pass.drawSkin) pass = clock.nextPass(0.010);
  EXPECT_NEAR(pass.skinDt, 0.020, 1e-5);
  // One late pass moves the smoothed time by a tenth of its lateness only.
  EXPECT_NEAR(clock.nextPass(0.110).outputDt, 0.020, 1e-5);
}

TEST(FramePacer, DeadlinesStayOnePeriodApartAndStartOverAfterAStall) {
  using Clock = ZRFramePacer::Clock;
  ZRFramePacer pacer(50);  // 20 ms
  const auto period = std::chrono::milliseconds(20);
  const Clock::time_point t0 = Clock::now();
  const Clock::time_point d1 = pacer.scheduleAfter(t0);
  EXPECT_EQ(d1, t0 + period);
  // A pass that ended early or a little late keeps the rhythm: rounding never adds up.
  EXPECT_EQ(pacer.scheduleAfter(d1 + std::chrono::milliseconds(3)), d1 + period);
  EXPECT_EQ(pacer.scheduleAfter(d1 + period + std::chrono::milliseconds(19)), d1 + 2 * period);
  // More than a period behind: the next pass starts at once and the deadlines count from there.
  const Clock::time_point stalled = d1 + 2 * period + std::chrono::milliseconds(500);
  EXPECT_EQ(pacer.scheduleAfter(stalled), stalled);
  EXPECT_EQ(pacer.scheduleAfter(stalled + std::chrono::milliseconds(5)), stalled + period);
}

TEST(RenderLoopClock, APassSleptThroughKeepsTheSkinOnItsPassesAndItsTimeCounted) {
  ZRRenderLoopClock clock;
  ZRRenderLoopClock::Pass pass;
  for (int i = 0; i < 200; ++i) pass = clock.nextPass(0.010);
  ASSERT_TRUE(clock.nextDrawsSkin());  // the last of an even number of passes was not a skin pass
  pass = clock.nextPass(0.010);
  ASSERT_TRUE(pass.drawSkin);
  EXPECT_FALSE(clock.nextDrawsSkin());
  // The loop slept through the pass between: one step of two passes' time; the skin's frame covers it
  // all, and the smoothed pass time stays a pass's.
  pass = clock.nextPassAfter(0.020, 2);
  EXPECT_TRUE(pass.drawSkin);
  EXPECT_NEAR(pass.skinDt, 0.020, 1e-5);
  EXPECT_NEAR(clock.smoothedStep(), 0.010, 1e-5);
  EXPECT_FALSE(clock.nextDrawsSkin());
  // One pass covered is an ordinary pass.
  EXPECT_FALSE(clock.nextPassAfter(0.010, 1).drawSkin);
  EXPECT_TRUE(clock.nextDrawsSkin());
}

TEST(FramePacer, SleepingThroughPassesMovesTheDeadlineOnByAsManyPeriods) {
  using Clock = ZRFramePacer::Clock;
  ZRFramePacer pacer(50);  // 20 ms
  const auto period = std::chrono::milliseconds(20);
  const Clock::time_point t0 = Clock::now();
  const Clock::time_point d1 = pacer.scheduleAfter(t0, 2);
  EXPECT_EQ(d1, t0 + 2 * period);
  EXPECT_EQ(pacer.scheduleAfter(d1 + std::chrono::milliseconds(3), 2), d1 + 2 * period);
  EXPECT_EQ(pacer.scheduleAfter(d1 + 2 * period + std::chrono::milliseconds(1)), d1 + 3 * period);
  // Behind by more than a period: the next pass still starts at once.
  const Clock::time_point stalled = d1 + 3 * period + std::chrono::milliseconds(500);
  EXPECT_EQ(pacer.scheduleAfter(stalled, 2), stalled);
  EXPECT_EQ(pacer.scheduleAfter(stalled, 2), stalled + 2 * period);
}

TEST(FramePacer, StepsAreMeasuredInFractionsOfAMillisecond) {
  ZRFramePacer pacer(60);
  EXPECT_EQ(pacer.takeStep(), 0.0);
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::microseconds(1500)) {
  }
  const double step = pacer.takeStep();
  EXPECT_GE(step, 0.0015);
  EXPECT_NE(step * 1000, static_cast<double>(static_cast<long>(step * 1000)));  // not whole milliseconds
}

TEST(FramePacer, AWakeEndsARestingWaitAtTheNextDeadlineOnItsGrid) {
  using Clock = ZRFramePacer::Clock;
  const auto period = std::chrono::milliseconds(20);
  struct Case {
    const char* name;
    int nudgeAfterMs;  // -1: no nudge; 0: before the wait
    int first, step;
    int covered;
  };
  // Eight periods (160 ms) unless woken; woken, the first deadline after the wake among first, first +
  // step, ... periods on.
  const Case cases[] = {
      {"no wake", -1, 1, 2, 8},
      {"woken before the wait", 0, 1, 2, 1},
      {"woken before the wait, two periods to the first", 0, 2, 2, 2},
      {"woken in the third period", 50, 1, 2, 3},
      {"woken in the third period, steps of one", 50, 1, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZRRenderWake wake;
    ZRFramePacer pacer(50);
    const Clock::time_point start = Clock::now();
    pacer.scheduleAfter(start);  // the grid starts one period on, as a loop's first pass does
    const Clock::time_point origin = Clock::now();
    if (c.nudgeAfterMs == 0) wake.nudge();
    std::thread nudger;
    if (c.nudgeAfterMs > 0) {
      nudger = std::thread([&] {
        std::this_thread::sleep_until(origin + period + std::chrono::milliseconds(c.nudgeAfterMs));
        wake.nudge();
      });
    }
    std::this_thread::sleep_until(start + period);
    const int covered = pacer.waitForNextFrameOrWake(8, wake, c.first, c.step);
    const Clock::time_point woke = Clock::now();
    if (nudger.joinable()) nudger.join();
    // A busy machine may wake the nudging thread late: the wait then covers more, never fewer.
    if (c.nudgeAfterMs > 0) {
      EXPECT_GE(covered, c.covered);
    } else {
      EXPECT_EQ(covered, c.covered);
    }
    // Never before the deadline of the periods it covered.
    EXPECT_GE(woke, start + period + covered * period);
    EXPECT_FALSE(wake.take()) << "the nudge is taken by the wait";
  }
}

TEST(RenderWake, NudgesBeforeAWaitEndItOnceAndTakeClearsThem) {
  ZRRenderWake wake;
  EXPECT_FALSE(wake.take());
  wake.nudge();
  wake.nudge();
  const auto now = std::chrono::steady_clock::now();
  EXPECT_TRUE(wake.waitUntil(now + std::chrono::seconds(10)));
  EXPECT_LT(std::chrono::steady_clock::now() - now, std::chrono::seconds(5));
  // Both nudges were one: the next wait runs to its deadline.
  EXPECT_FALSE(wake.waitUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(30)));
  wake.nudge();
  EXPECT_TRUE(wake.take());
  EXPECT_FALSE(wake.waitUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(30)));
}

TEST(SkinRest, TheSkinRestsAfterASecondOfStillPassesUntilAPassOrAWakeMoves) {
  struct Case {
    const char* name;
    std::vector<char> events;  // s: a still pass, m: a pass that presented, w: a wake
    bool resting;
  };
  const std::vector<char> second(ZRSkinRest::kStillPasses, 's');
  auto with = [&](std::vector<char> head, std::vector<char> tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  const Case cases[] = {
      {"nothing yet", {}, false},
      {"a second of still passes", second, true},
      {"one pass short", std::vector<char>(ZRSkinRest::kStillPasses - 1, 's'), false},
      {"a pass that presented", with(second, {'m'}), false},
      {"a wake", with(second, {'w'}), false},
      {"still again for a second after a wake", with(with(second, {'w'}), second), true},
      {"a presented pass in the middle starts the count again", with(with({'s', 's'}, {'m'}), second), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZRSkinRest rest;
    for (char e : c.events) {
      if (e == 'w') {
        rest.noteWake();
      } else {
        rest.noteSkinPass(e == 's');
      }
    }
    EXPECT_EQ(rest.resting(), c.resting);
  }
}

}  // namespace
