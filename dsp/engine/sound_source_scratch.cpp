// Moving a deck by hand: the gestures and the clocks that carry them on. Their state, and which thread
// calls what, is in sound_source_scratch.h.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

#include "common/zr_engine_rate.h"
#include "dsp/engine/sound_source.h"

namespace {

// Frames of track per unit of pointer movement in coordinate mode.
constexpr int kFramesPerPointerUnit = 31;
// Frames of target per jog-wheel step.
constexpr float kFramesPerJogStep = 41.0f;
// The speed that closes the distance to the target: distance / these frames.
constexpr double kMouseApproach = 2250.0;
// Speed is distance over these frames: with kMouseApproach a target 2250 frames ahead asks for
// speed 1.0, and with this one 1890 frames does; behind the target the speed turns negative and
// the deck plays backwards.
constexpr double kJogApproach = 1890.0;
// Told when a scratch begins (the "scratch" thread's wake-up).
std::atomic<void (*)()> scratchBegunHook{nullptr};

// The acquire load pairs with the release store in setScratchBegunHook, so a hook set on another
// thread is seen whole; a null hook calls nothing.
void tellScratchBegun() {
  if (void (*hook)() = scratchBegunHook.load(std::memory_order_acquire)) hook();
}

// A nudge holds a 2 % bend for this many GUI ticks.
constexpr int kNudgeTicks = 4;
// Added to the pitch held before the bend while a nudge is active, in the same units as the bend
// limits below.
constexpr int kNudgePitch = 200;

}  // namespace

// ---------------------------------------------------------------------------
// Mouse and skin jog wheel

void CSoundSource::ScratchMouseBegin(int startValue, int relative) {
  // An empty deck has nothing to scratch, and must not start playing.
  if (jogScratching.load() || (loadFlag.load(std::memory_order_acquire) & 1) ||
      !opened.load(std::memory_order_acquire)) {
    return;
  }
  scratchRelative.store(relative);
  scratchOffset.store(0);
  scratchLastValue.store(startValue);
  scratchStartValue.store(startValue);
  // Both modes measure the target from the whole frame the deck stood on when the gesture began.
  scratchStartPosition.store(static_cast<int>(std::floor(playPosition.load(std::memory_order_relaxed))));
  speedRampActive.store(0.0f);
  scratchLastDelta.store(0);
  // ScratchMouseEnd restores this play state unless the release is a throw.
  const int wasPlaying = playing.load(std::memory_order_acquire);
  playingBeforeScratch.store(wasPlaying);
  if (!wasPlaying) stopNow.store(1);
  // The speed is zeroed before the release stores of playing and scratching, so the audio thread,
  // once it sees them, also sees speed 0 and does not run on at the old speed.
  desiredSpeed.store(0.0);
  playing.store(1, std::memory_order_release);
  scratching.store(1, std::memory_order_release);
  // Called after scratching is set, so the woken "scratch" thread finds IsScratching true.
  tellScratchBegun();
}

void CDeckScratch::setScratchBegunHook(void (*hook)()) {
  scratchBegunHook.store(hook, std::memory_order_release);
}

// In relative mode the summed movements are added to the start frame; in coordinate mode the
// pointer's travel becomes frames, e.g. start frame 1000, start value 50, last value 40: (50 - 40)
// * 31 + 1000 = 1310. The result is clamped to 0 .. length - 1, and to 0 when the length is 0.
int CSoundSource::scratchTarget() const {
  const int start = scratchStartPosition.load();
  const long target =
      scratchRelative.load()
          ? static_cast<long>(start) + scratchOffset.load()
          : static_cast<long>(scratchStartValue.load() - scratchLastValue.load()) * kFramesPerPointerUnit +
                start;
  const int length = lengthFrames.load(std::memory_order_acquire);
  return static_cast<int>(std::clamp(target, 0L, static_cast<long>(std::max(0, length - 1))));
}

void CSoundSource::ScratchMouseMove(int value) {
  if (!scratching.load() || jogScratching.load()) return;
  if (scratchRelative.load()) {
    // A relative move leaves no last delta, so ScratchMouseEnd never takes it for a throw.
    scratchOffset.fetch_add(value);
    scratchLastDelta.store(0);
  } else {
    // Moving the pointer up or left moves forward.
    scratchLastDelta.store(scratchLastValue.load() - value);
    scratchLastValue.store(value);
  }
  // For example, a target 4500 frames ahead asks for speed 2.0.
  desiredSpeed.store((scratchTarget() - playPosition.load(std::memory_order_relaxed)) / kMouseApproach);
}

void CSoundSource::ScratchMouseEnd() {
  if (!scratching.load() || jogScratching.load()) return;
  // A throw needs both a fast speed at release and a large last pointer step; while keyLock is set
  // the deck still plays but gets no glide.
  const double s = std::fabs(desiredSpeed.load());
  const int delta = std::abs(scratchLastDelta.load());
  const bool keyLock = masterTempo.load() != 0;
  int nowPlaying = playingBeforeScratch.load();
  if (nowPlaying) {
    if (s > 1.5 && delta > 14 && !keyLock) speedRampActive.store(1.0f);
  } else if (s > 0.25 && delta > 20) {
    // A throw: the paused deck starts, gliding to its speed.
    nowPlaying = 1;
    if (!keyLock) speedRampActive.store(1.0f);
  }
  // scratching is cleared and the nominal speed restored before playing is published with release.
  scratching.store(0, std::memory_order_release);
  desiredSpeed.store(nominalSpeed.load());
  playing.store(nowPlaying, std::memory_order_release);
}

// ---------------------------------------------------------------------------
// Controller jog wheels

void CSoundSource::ScratchJogWheelMove(int value, int previous, int encoding, int touch, int rate) {
  if (loadFlag.load(std::memory_order_acquire) & 1) return;
  // Any wheel movement restarts the bar search's sum.
  jogSearchSum.store(0);
  int steps = 0;
  // A message with no direction of its own keeps the last one.
  bool backwards = jogLastDirection.load() == 1;
  if (previous == -100) {
    // A script's signed movement.
    steps = std::max(1, std::abs(value) * 22 * 88 / std::max(rate, 4));
    backwards = value < 0;
  } else if (encoding == 2 || encoding == 0x10000 || encoding == 0x100000) {
    // Offsets from 64: value 66 gives 20 steps forward with encoding 2 and 12 with the others; 64
    // gives none.
    const int unit = encoding == 2 ? 10 : 6;
    if (value > 64) {
      backwards = false;
      steps = unit * (value - 64);
    } else if (value < 64) {
      backwards = true;
      steps = unit * (64 - value);
    }
  } else if (encoding == 0x8000) {
    // Value 60 gives 12 steps backwards.
    backwards = value < 64;
    steps = 3 * std::abs(value - 64);
  } else if (value != previous) {
    // Absolute 7-bit positions, wrapping round.
    backwards = (previous - value >= 1 && previous - value <= 96) || value - previous > 96;
    int difference = backwards ? previous - value : value - previous;
    if (difference < 0) difference += 128;
    if (difference >= 1 && difference <= 69) steps = 6 * difference;
  } else if (previous == 64) {
    backwards = true;
    steps = 10;
  } else if (previous == 65) {
    backwards = false;
    steps = 10;
  }
  jogLastDirection.store(backwards ? 1 : 0);

  if (jogScratching.load()) {
    // A message without steps still moves 10 in the stored direction.
    const float step = steps != 0 ? static_cast<float>(steps) : 10.0f;
    jogLastStep.store(step);
    jogTotal.store(jogTotal.load() + (backwards ? -step : step));
    const int length = lengthFrames.load(std::memory_order_acquire);
    // For example, a total of 60 steps puts the target 2460 frames past the start frame, clamped
    // to the track.
    const long target = std::clamp(lrintf(jogTotal.load() * kFramesPerJogStep + scratchStartPosition.load()),
                                   0L, static_cast<long>(std::max(0, length - 1)));
    desiredSpeed.store((target - playPosition.load(std::memory_order_relaxed)) / kJogApproach);
    // ScratchTimerUpdate counts up from here and ends an untouched scratch at its limit, so a
    // script's scratch ends two ticks sooner after its last move.
    jogIdleTicks.store(previous == -100 ? 5 : 3);
  } else if (touch || jogScratchMode.load() || !playing.load(std::memory_order_acquire)) {
    // This message starts the scratch; the next ones move it.
    ScratchJogWheelBegin();
    jogIdleTicks.store(3);
  } else if (backwards) {
    // An opposite nudge still running is cut to its last tick, so the timer releases it at once.
    if (nudgeUpTicks.load() > 0) nudgeUpTicks.store(1);
    nudgeDownTicks.store(kNudgeTicks);
    nudgeActive.store(1);
  } else {
    if (nudgeDownTicks.load() > 0) nudgeDownTicks.store(1);
    nudgeUpTicks.store(kNudgeTicks);
    nudgeActive.store(1);
  }
}

void CSoundSource::ScratchJogWheelBegin() {
  // A mouse scratch keeps the wheel out, and an empty deck cannot start one.
  if (scratching.load() || !opened.load(std::memory_order_acquire)) return;
  jogScratching.store(1);
  jogSearchSum.store(0);
  jogIdleTicks.store(0);
  scratchStartValue.store(0);
  scratchStartPosition.store(static_cast<int>(std::floor(playPosition.load(std::memory_order_relaxed))));
  speedRampActive.store(0.0f);
  const int wasPlaying = playing.load(std::memory_order_acquire);
  playingBeforeScratch.store(wasPlaying);
  if (!wasPlaying) stopNow.store(1);
  // -1: no direction yet, so the first message's steps default to forwards.
  jogLastDirection.store(-1);
  desiredSpeed.store(0.0);
  playing.store(1, std::memory_order_release);
  scratching.store(1, std::memory_order_release);
  tellScratchBegun();
}

void CSoundSource::endJogScratch() {
  // Unlike the mouse, ending a jog scratch never throws: the deck returns to its earlier play
  // state.
  playing.store(playingBeforeScratch.load(), std::memory_order_release);
  desiredSpeed.store(nominalSpeed.load());
  scratching.store(0, std::memory_order_release);
  jogScratching.store(0);
  jogTotal.store(0.0f);
  jogSearchSum.store(0);
  jogIdleTicks.store(0);
}

void CSoundSource::ScratchJogWheelHold(int touched) {
  jogTouched.store(touched);
  if (touched) {
    ScratchJogWheelBegin();
  } else if (jogScratching.load()) {
    endJogScratch();
  }
}

void CSoundSource::SearchJogWheelMove(int delta, int range) {
  // A wheel without a range cannot say how far it turned.
  if (range == 0) return;
  const auto sign = [](int v) { return (v > 0) - (v < 0); };
  // A change of direction starts the sum again; for example, with range 1000, deltas adding to 41
  // exceed 0.04 and skip one bar forward.
  if (sign(delta) != sign(jogSearchSum.load())) jogSearchSum.store(0);
  const int sum = jogSearchSum.fetch_add(delta) + delta;
  if (std::fabs(static_cast<double>(sum) / range) > 0.04) {
    if (sum < 0) {
      SkipBarPrev();
    } else {
      SkipBarNext();
    }
    jogSearchSum.store(0);
  }
}

void CSoundSource::ToggleJogScratchMode() {
  if (!playing.load(std::memory_order_acquire) || scratching.load()) return;
  // Only while playing and not scratching.
  jogScratchMode.store(jogScratchMode.load() ? 0 : 1);
}

// ---------------------------------------------------------------------------
// Bend and search buttons

void CSoundSource::BendDown_Click() {
  if (bendingDown.load() || bendingUp.load()) return;
  const int p = GetPitch();
  speedBeforeBend.store(nominalSpeed.load());
  pitchBeforeBend.store(p);
  // The bend runs down to -limit, so the pitch never goes below -10000.
  bendLimit.store(10000 + p);  // the speed stays above 0
  bendAmount.store(-20.0f);
  bendingDown.store(1);
}

void CSoundSource::BendUp_Click() {
  if (bendingDown.load() || bendingUp.load()) return;
  const int p = GetPitch();
  speedBeforeBend.store(nominalSpeed.load());
  pitchBeforeBend.store(p);
  bendLimit.store(10000 - p);  // the speed stays below 2
  bendAmount.store(20.0f);
  bendingUp.store(1);
}

void CSoundSource::BendDown_UnClick() {
  // The exchange makes sure the earlier pitch is restored once per bend.
  if (!bendingDown.exchange(0)) return;
  SetPitch(pitchBeforeBend.load());
  nudgeActive.store(0);
}

void CSoundSource::BendUp_UnClick() {
  if (!bendingUp.exchange(0)) return;
  SetPitch(pitchBeforeBend.load());
  nudgeActive.store(0);
}

void CDeckScratch::SearchLeft_Click() {
  // 0 starts searching at the next tick; -1 stops the other button.
  searchLeftTicks.store(0);
  searchRightTicks.store(-1);
}

void CDeckScratch::SearchRight_Click() {
  searchRightTicks.store(0);
  searchLeftTicks.store(-1);
}

void CDeckScratch::SearchLeft_UnClick() {
  searchLeftTicks.store(-1);
}

void CDeckScratch::SearchRight_UnClick() {
  searchRightTicks.store(-1);
}

void CSoundSource::SetTimecodedVinylMode(int on) {
  timecodeMode.store(on);
  if (!on) {
    // Leaving timecode mode puts both speeds back to nominal.
    desiredSpeed.store(nominalSpeed.load());
    lookAheadSpeed.store(nominalSpeed.load());
  }
}

// ---------------------------------------------------------------------------
// Clocks

void CSoundSource::BendAndSearch_TimerFunction() {
  const bool down = bendingDown.load() != 0, up = bendingUp.load() != 0;
  if (down || up) {
    const int sign = up ? 1 : -1;
    if (nudgeActive.load()) {
      SetPitch(pitchBeforeBend.load() + sign * kNudgePitch);
    } else {
      const float amount = bendAmount.load();
      const float limit = static_cast<float>(bendLimit.load());
      // The bend grows by 2 % each tick, plus 25 while within a third of its limit: 20 becomes
      // 45.4, then clamped to the limit.
      float b = amount * 1.02f;
      if (std::fabs(amount) <= limit / 3.0f) b += 25.0f * sign;
      b = std::clamp(b, -limit, limit);
      bendAmount.store(b);
      SetPitch(pitchBeforeBend.load() + static_cast<int>(lrintf(b)));
    }
  }

  // A nudge presses its bend at the next tick and releases it after its
  // ticks have run out.
  const int downTicks = nudgeDownTicks.load();
  // Positive ticks press the bend, and clicks while it is held are ignored; 0 releases it; -1 is
  // idle.
  if (downTicks == 0) {
    BendDown_UnClick();
    nudgeDownTicks.store(-1);
  } else if (downTicks > 0) {
    BendDown_Click();
    nudgeDownTicks.store(downTicks - 1);
  }
  const int upTicks = nudgeUpTicks.load();
  if (upTicks == 0) {
    BendUp_UnClick();
    nudgeUpTicks.store(-1);
  } else if (upTicks > 0) {
    BendUp_Click();
    nudgeUpTicks.store(upTicks - 1);
  }

  // Search: a step that grows with every tick the button is held.
  const auto stepFor = [](int t) -> long {
    // Ticks 0 and 1 step kEngineFrameRate frames; then t times as many, capped at 300 times.
    return t < 2 ? long{kEngineFrameRate} : (t < 300 ? t * long{kEngineFrameRate} : 300L * kEngineFrameRate);
  };
  // Up to 20 the tick count grows by one, then by a tenth, e.g. 30 becomes 33.
  const auto grow = [](int t) { return t < 20 ? t + 1 : t + t / 10; };
  const long position = lrint(playPosition.load(std::memory_order_relaxed));
  const int length = lengthFrames.load(std::memory_order_acquire);
  const int left = searchLeftTicks.load();
  if (left >= 0) {
    // Clamped at the track's start; the right search clamps at its last frame.
    SetPositionAsync(static_cast<double>(std::max(0L, position - stepFor(left))));
    searchLeftTicks.store(grow(left));
  }
  const int right = searchRightTicks.load();
  if (right >= 0) {
    SetPositionAsync(static_cast<double>(std::min(static_cast<long>(length) - 1, position + stepFor(right))));
    searchRightTicks.store(grow(right));
  }
}

void CSoundSource::ScratchTimerUpdate(int idleLimit) {
  // The target speed is recomputed each run because the position moves: a mouse held still slows
  // the deck to rest on its target.
  if (!scratching.load()) return;
  if (jogScratching.load()) {
    const int length = lengthFrames.load(std::memory_order_acquire);
    const long target = std::clamp(lrintf(jogTotal.load() * kFramesPerJogStep + scratchStartPosition.load()),
                                   0L, static_cast<long>(std::max(0, length - 1)));
    desiredSpeed.store((target - playPosition.load(std::memory_order_relaxed)) / kJogApproach);
    // fetch_add returns the count before this tick.
    const int idle = jogIdleTicks.fetch_add(1);
    if (idle >= idleLimit && !jogTouched.load()) endJogScratch();
    return;
  }
  // A held mouse brings the platter to rest at the target.
  desiredSpeed.store((scratchTarget() - playPosition.load(std::memory_order_relaxed)) / kMouseApproach);
}
