/*
 * Turns measured loop steps into frame times and sleeps the loop to absolute deadlines.
 * ZRFramePacer's deadline_ is shared by scheduleAfter and both wait methods.
 */
#include "opengl_directx/zr_render_timing.h"

#include <algorithm>
#include <thread>

#include "common/zr_render_wake.h"

ZRRenderLoopClock::Pass ZRRenderLoopClock::nextPass(double stepSeconds) {
  // With the average at 0.016 and a step of 0.020, the average becomes 0.0164.
  average_ = 0.1 * stepSeconds + 0.9 * average_;
  Pass pass;
  pass.outputDt = average_;
  if (pass_ % 2 != 0) {
    accumulated_ += average_;
  } else {
    pass.drawSkin = true;
    pass.skinDt = accumulated_ + average_;
    accumulated_ = 0;
  }
  ++pass_;
  return pass;
}

ZRRenderLoopClock::Pass ZRRenderLoopClock::nextPassAfter(double stepSeconds, int passes) {
  if (passes < 1) passes = 1;
  // With 3 passes over 0.05 s, each of the three calls gets about 0.0167 s.
  for (int i = 1; i < passes; ++i) nextPass(stepSeconds / passes);
  return nextPass(stepSeconds / passes);
}

ZRFramePacer::ZRFramePacer(double framesPerSecond)
    : period_(
          std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / framesPerSecond))) {
}

double ZRFramePacer::takeStep() {
  const Clock::time_point now = Clock::now();
  const double step = stepped_ ? std::chrono::duration<double>(now - previousStep_).count() : 0.0;
  previousStep_ = now;
  stepped_ = true;
  return step;
}

ZRFramePacer::Clock::time_point ZRFramePacer::scheduleAfter(Clock::time_point now, int periods) {
  if (!started_) {
    deadline_ = now + std::max(periods, 1) * period_;
    started_ = true;
  } else if (now - deadline_ > period_) {
    // More than a period behind: the next pass starts at once and the deadlines count from now.
    deadline_ = now;
  } else {
    deadline_ += std::max(periods, 1) * period_;
  }
  return deadline_;
}

void ZRFramePacer::waitForNextFrame(int periods) {
  std::this_thread::sleep_until(scheduleAfter(Clock::now(), periods));
}

int ZRFramePacer::waitForNextFrameOrWake(int periods, ZRRenderWake& wake, int first, int step) {
  periods = std::max(periods, 1);
  first = std::clamp(first, 1, periods);
  step = std::max(step, 1);
  const Clock::time_point deadline = scheduleAfter(Clock::now(), periods);
  if (!wake.waitUntil(deadline)) return periods;
  // Woken early: the next pass on the grid of the deadlines counted from the wait's start.
  const Clock::time_point origin = deadline - periods * period_;
  const Clock::time_point woke = Clock::now();
  int covered = first;
  while (covered + step <= periods && origin + covered * period_ < woke) covered += step;
  deadline_ = origin + covered * period_;
  std::this_thread::sleep_until(deadline_);
  return covered;
}
