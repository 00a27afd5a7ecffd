#pragma once
// The value of a control, held once for every side that shows or moves it: one object per (action, deck)
// with a value, its range, a caption and a switched state. A writer names its side; each change is handed
// to the view of every other side, so a value never comes back to the side that set it.
//
// The sides: the skin control (a slider or button of the node table, reached through action_controls.h),
// learned MIDI, the controller scripts, the engine (the deck the value drives, which also publishes its
// readouts here), a text showing the value, and the program's own actions (keys, menus, the GUI tick's
// glides), which write but show nothing. Readers (the BPM text, the controllers' LEDs and getValue) read
// the object, never a widget.
//
// A view that writes the value back while it is being handed a change (a slider whose change slot runs
// when it is moved) is writing its own echo: that write is dropped. The range bounds the moves made
// relative to it (controllers, steps) and the value when the range changes; a value set outright is kept
// as it is (the engine may go beyond what a slider shows).
//
// Threads: written from the main thread (mouse, keys, menus, settings) and the render thread (MIDI,
// scripts, the GUI tick), never from the audio thread. Value, range and switched state are atomics any
// thread may read; the caption sits behind a lock. A change is handed to the views in the writer's thread
// before the setter returns (the views are the controls' own setters and the engine's, which take either
// thread); views are connected once, before their side writes, and stay.

#include <atomic>
#include <functional>
#include <mutex>

#include "common/zr_string.h"

enum class ZRControlSide : int { Engine, Slider, Text, Midi, Script, Action };
inline constexpr int kControlSideCount = 6;

// What a change touched (a view gets the bits of one change).
enum ZRControlChange : int {
  ZRControlChangeValue = 1,
  ZRControlChangeRange = 2,
  ZRControlChangeCaption = 4,
  ZRControlChangeSwitched = 8,
};

class ZRControlValue {
 public:
  // A side's view: the object and the bits of what changed.
  using View = std::function<void(const ZRControlValue& control, int changes)>;

  int value() const { return value_.load(); }
  int minimum() const { return minimum_.load(); }
  int maximum() const { return maximum_.load(); }
  bool switched() const { return switched_.load(); }
  ZRString caption() const;
  // value bounded by the range (any value while no range was set).
  int clamped(int value) const;

  // Every write reaches every other side's view, even when the value stays the same (a writer may set it
  // again to make the engine take it again).
  void set(int value, ZRControlSide from);
  // The range; a value outside it is brought inside and handed on as a value change too.
  void setRange(int minimum, int maximum, ZRControlSide from);
  void setCaption(const ZRString& text, ZRControlSide from);
  void setSwitched(bool on, ZRControlSide from);
  // A controller's 0..127 over the range, rounded; 63 and 64 are the middle of a range around 0 (as a skin
  // slider takes a control change); data itself while no range was set.
  int positionOfControllerValue(int data) const;

  // The view of side (an empty function disconnects it).
  void watch(ZRControlSide side, View view);

 private:
  void handOn(int changes, ZRControlSide from);
  bool isEcho(ZRControlSide from) const;

  std::atomic<int> value_{0};
  std::atomic<int> minimum_{1}, maximum_{0};  // minimum above maximum: no range yet
  std::atomic<bool> switched_{false};
  mutable std::mutex lock_;  // the caption and the views
  ZRString caption_;
  View views_[kControlSideCount];
};

// The control of action and deck (-1 global, 0 or 1); null outside the actions and decks. The object lives
// as long as the process.
ZRControlValue* controlValue(int action, int deck);
// The same control shown by the skin: its slider-side view, connected on the first call, writes each change
// made on another side into the installed controls (action_controls.h) as a program's write: the range, the
// position without notification, the caption, the switched state without pressing. A slider's change slot
// that writes the position back as the slider is its echo and is dropped.
ZRControlValue* skinControl(int action, int deck);
// A level meter's control shown by the skin: its value is a level in thousandths of a dB
// (levelOfDecibels), which the engine alone writes; its slider-side view, connected on the first call,
// hands each level to the meter (action_controls.h setMeter), which shows it with its ballistics. A control
// is shown either as a meter, a wheel (skinWheel below) or as the skinControl above, whichever is asked
// for first.
ZRControlValue* skinMeter(int action, int deck);
// A deck's jog wheel's control shown by the skin: its value is the deck's play position in frames at the
// engine rate, which the engine alone writes (the GUI tick publishing the deck); its slider-side view,
// connected on the first call, turns the wheel (action_controls.h setWheel) to that time at
// kDeckWheelRpm, and the wheel's angle follows from it (ZRNodeJogWheel::platterDegrees).
ZRControlValue* skinWheel(int action, int deck);
// The decks' wheels turn as 33 1/3 rpm records (33 stands for 33 1/3).
inline constexpr int kDeckWheelRpm = 33;
// A level in dB as a meter's control holds it (bounded to +-1000 dB; not a number is the bottom), and back.
int levelOfDecibels(float dB);
float decibelsOfLevel(int level);
