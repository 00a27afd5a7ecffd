/*
 * Keeps one ZRControlValue per (action, deck), each created on first request in a table of atomic
 * slots, and hands every write to the views of the other sides. A thread-local record of which
 * control and side is being delivered to lets a setter spot a view's write-back and drop it. The
 * skin helpers connect a slider-side view once per slot, and that view forwards changes to the
 * installed controls as positions, meters or wheels.
 */
#include "actions_dj/control_value.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "actions_dj/action_controls.h"
#include "common/action_vocabulary.h"
#include "common/zr_controller_range.h"
#include "common/zr_engine_rate.h"

namespace {

// The control and side being handed a change on this thread: a write from that side to that control is
// the view's echo.
struct Delivery {
  const ZRControlValue* control = nullptr;
  ZRControlSide side = ZRControlSide::Action;
};
// handOn saves and restores this around each delivery, so after a view writes to a different
// control the outer record is current again.
thread_local Delivery delivering;

// A slot index is action + CACTION_NODE_STRIDE * (deck + 1): deck -1 uses the first block, deck 0
// the second, deck 1 the third.
constexpr int kControlCount = CACTION_COUNT + 2 * CACTION_NODE_STRIDE;
std::atomic<ZRControlValue*> controls[kControlCount];
std::once_flag skinViews[kControlCount];

}  // namespace

ZRString ZRControlValue::caption() const {
  std::lock_guard guard(lock_);
  return caption_;
}

int ZRControlValue::clamped(int value) const {
  const int low = minimum(), high = maximum();
  // While minimum is still above maximum (the initial 1 and 0) the value passes through unchanged;
  // with a range of 0..100, 150 becomes 100.
  return low <= high ? std::clamp(value, low, high) : value;
}

int ZRControlValue::positionOfControllerValue(int data) const {
  const int low = minimum(), high = maximum();
  return low <= high ? controllerValueInRange(low, high, data) : data;
}

bool ZRControlValue::isEcho(ZRControlSide from) const {
  // Only a write on this same thread, to this control, from the side now being delivered to,
  // counts as an echo.
  return delivering.control == this && delivering.side == from;
}

void ZRControlValue::set(int value, ZRControlSide from) {
  if (isEcho(from)) return;
  value_.store(value);
  handOn(ZRControlChangeValue, from);
}

void ZRControlValue::setRange(int minimum, int maximum, ZRControlSide from) {
  if (isEcho(from)) return;
  minimum_.store(minimum);
  maximum_.store(maximum);
  const int before = value_.load();
  // With a value of 120 and a new range of 0..100, the value becomes 100 and the views get
  // Range|Value; an unmoved value sends Range alone.
  const int inside = clamped(before);
  value_.store(inside);
  handOn(ZRControlChangeRange | (inside != before ? ZRControlChangeValue : 0), from);
}

void ZRControlValue::setCaption(const ZRString& text, ZRControlSide from) {
  if (isEcho(from)) return;
  {
    std::lock_guard guard(lock_);
    caption_ = text;
  }
  handOn(ZRControlChangeCaption, from);
}

void ZRControlValue::setSwitched(bool on, ZRControlSide from) {
  if (isEcho(from)) return;
  switched_.store(on);
  handOn(ZRControlChangeSwitched, from);
}

void ZRControlValue::watch(ZRControlSide side, View view) {
  std::lock_guard guard(lock_);
  views_[static_cast<int>(side)] = std::move(view);
}

void ZRControlValue::handOn(int changes, ZRControlSide from) {
  // The views are copied under the lock and called after it is released: the skin view calls
  // caption(), which takes the same non-recursive mutex.
  View views[kControlSideCount];
  {
    std::lock_guard guard(lock_);
    std::copy(std::begin(views_), std::end(views_), views);
  }
  const Delivery outer = delivering;
  for (int side = 0; side < kControlSideCount; ++side) {
    // The writer's own side is skipped, and so is any side without a view.
    if (side == static_cast<int>(from) || !views[side]) continue;
    delivering = {this, static_cast<ZRControlSide>(side)};
    views[side](*this, changes);
  }
  delivering = outer;
}

namespace {

// The control of action and deck with the skin's view made by makeView(action, deck), connected on the
// first call of any of the skin's kinds (a control is shown one way).
template <typename MakeView>
ZRControlValue* withSkinView(int action, int deck, MakeView makeView) {
  ZRControlValue* control = controlValue(action, deck);
  if (control == nullptr) return nullptr;
  // call_once is keyed by the same slot index as controlValue. Whichever of skinControl, skinMeter
  // or skinWheel runs first installs the slider view, and later calls of any kind only return the
  // control.
  std::call_once(skinViews[action + CACTION_NODE_STRIDE * (deck + 1)],
                 [&] { control->watch(ZRControlSide::Slider, makeView(action, deck)); });
  return control;
}

}  // namespace

ZRControlValue* skinControl(int action, int deck) {
  return withSkinView(action, deck, [](int action, int deck) {
    return [action, deck](const ZRControlValue& c, int changes) {
      ZRActionControls& controls = actionControls();
      if ((changes & ZRControlChangeRange) != 0) controls.setRange(action, deck, c.minimum(), c.maximum());
      if ((changes & ZRControlChangeValue) != 0) controls.setPos(action, deck, c.value(), false);
      if ((changes & ZRControlChangeCaption) != 0) controls.setCaption(action, deck, c.caption());
      if ((changes & ZRControlChangeSwitched) != 0) controls.setSwitched(action, deck, c.switched(), false);
    };
  });
}

int levelOfDecibels(float dB) {
  constexpr float kBound = 1000.0f;
  // NaN maps to the bottom, -1,000,000; otherwise -6.02 dB becomes -6020.
  if (std::isnan(dB)) return static_cast<int>(-kBound * 1000.0f);
  return static_cast<int>(std::lround(std::clamp(dB, -kBound, kBound) * 1000.0f));
}

float decibelsOfLevel(int level) {
  return static_cast<float>(level) / 1000.0f;
}

ZRControlValue* skinMeter(int action, int deck) {
  return withSkinView(action, deck, [](int action, int deck) {
    return [action, deck](const ZRControlValue& c, int changes) {
      if ((changes & ZRControlChangeValue) != 0)
        actionControls().setMeter(action, deck, decibelsOfLevel(c.value()), true);
    };
  });
}

ZRControlValue* skinWheel(int action, int deck) {
  return withSkinView(action, deck, [](int action, int deck) {
    return [action, deck](const ZRControlValue& c, int changes) {
      if ((changes & ZRControlChangeValue) != 0)
        actionControls().setWheel(action, deck, c.value() / static_cast<double>(kEngineFrameRate),
                                  kDeckWheelRpm);
    };
  });
}

ZRControlValue* controlValue(int action, int deck) {
  if (action < 0 || action >= CACTION_COUNT || deck < -1 || deck > 1) return nullptr;
  std::atomic<ZRControlValue*>& slot = controls[action + CACTION_NODE_STRIDE * (deck + 1)];
  if (ZRControlValue* existing = slot.load(std::memory_order_acquire)) return existing;
  auto made = std::make_unique<ZRControlValue>();
  ZRControlValue* expected = nullptr;
  // Two threads may both build an object. Only one compare_exchange succeeds; the loser's
  // unique_ptr deletes its copy, and the loser returns the winner's pointer, which the failed
  // exchange loaded into expected.
  if (slot.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel)) return made.release();
  return expected;
}
