#pragma once
// The render loop's clock. Each pass draws the video output; every second pass also draws the skin, with
// the time of both passes, so animations keep real time at half the output rate. The pass time is measured
// in fractions of a millisecond and smoothed (0.1 x newest + 0.9 x previous, from 1/60 s less 4 %) so that
// one late frame does not jerk scrolling or meters. A pass the loop slept through (the output had nothing to
// do) is still counted, with its share of the measured time, so the skin's frames keep covering real time.
//
// The loop is capped at the display rate by sleeping to absolute deadlines: a pass that ends early sleeps
// until its deadline, and the next deadline is one period later, so rounding never adds up; a loop that
// fell more than a period behind starts counting again from now instead of racing to catch up. Many
// displays (and Xvfb) have no vertical sync to pace the buffer swaps, so without the cap an idle window
// would draw as fast as the CPU allows. The loop may sleep through passes with nothing to do (to the next
// skin pass): the deadlines then move on by as many periods, still counted from the same origin.
//
// A window where nothing moves rests: once the skin has presented nothing for a while (ZRSkinRest), the loop
// sleeps through several skin passes at once and draws the skin a few times a second only, as waking costs
// more than such a pass does; whatever may change the picture (input, a MIDI message, a task for the GUI
// tick, an expose) wakes it at once (common/zr_render_wake.h), and the loop keeps its full pace until the
// skin has been still for a while again.
//
// Threads: one thread (the render thread) uses an object.

#include <chrono>

class ZRRenderWake;

class ZRRenderLoopClock {
 public:
  struct Pass {
    bool drawSkin = false;
    double skinDt = 0;    // seconds the skin's frame covers (both passes)
    double outputDt = 0;  // seconds the output frame covers (the smoothed pass time)
  };

  // The next pass after a measured step of stepSeconds (0 on the first pass).
  Pass nextPass(double stepSeconds);
  // The same after a step that covered `passes` passes, all but the last slept through: their time is
  // shared out evenly, the last pass is the one returned.
  Pass nextPassAfter(double stepSeconds, int passes);
  // Whether the next pass draws the skin.
  bool nextDrawsSkin() const { return pass_ % 2 == 0; }
  double smoothedStep() const { return average_; }

 private:
  double average_ = 0.016;
  double accumulated_ = 0;
  long long pass_ = 0;
};

class ZRFramePacer {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ZRFramePacer(double framesPerSecond);

  // Seconds since the previous call (0 on the first), with sub-millisecond resolution.
  double takeStep();
  // Sleeps until the deadline `periods` periods on (returns at once when it has passed).
  void waitForNextFrame(int periods = 1);
  // The same, ended early by a nudge of wake: the loop then wakes at the first deadline still ahead among
  // first, first + step, first + 2 step, ... periods on (first <= periods). The periods covered.
  int waitForNextFrameOrWake(int periods, ZRRenderWake& wake, int first, int step);
  // Computes the deadline `periods` periods on for a pass that ended at now (now itself when the loop is
  // more than a period behind); exposed for tests.
  Clock::time_point scheduleAfter(Clock::time_point now, int periods = 1);

 private:
  Clock::duration period_;
  Clock::time_point deadline_{};
  Clock::time_point previousStep_{};
  bool started_ = false;
  bool stepped_ = false;
};

// Whether the skin may rest: it presented nothing for kStillPasses skin passes in a row and nothing woke
// the loop since.
class ZRSkinRest {
 public:
  static constexpr int kStillPasses = 30;  // a second of skin passes
  // While resting, the skin is drawn every kRestingSkinPasses skin passes (7.5 times a second).
  static constexpr int kRestingSkinPasses = 4;

  // After each skin pass: still when it presented nothing and its window wants nothing drawn.
  void noteSkinPass(bool still) { stillPasses_ = still ? stillPasses_ + 1 : 0; }
  // Something may have changed (a wake): the full pace again.
  void noteWake() { stillPasses_ = 0; }
  bool resting() const { return stillPasses_ >= kStillPasses; }

 private:
  int stillPasses_ = 0;
};
