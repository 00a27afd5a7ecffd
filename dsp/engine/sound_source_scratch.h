#pragma once
// A deck moved by hand, its state: scratching with the mouse, a skin jog wheel or a controller's jog
// wheel, nudging a playing deck with the wheel, the pitch bend buttons, the fast search buttons,
// searching by bars with a wheel, and timecoded vinyl driving the speed. CSoundSource is made of this
// part; the search buttons and the deck's gestures (ScratchMouseBegin .. ScratchTimerUpdate,
// declared with the deck) are written in sound_source_scratch.cpp and reached from
// actions_dj/deck_scratch.cpp (scratch), deck_tempo.cpp (bend), deck_transport.cpp (search),
// deck_live_input.cpp (timecode) and the controller scripts' jog wheels (main_dj/script_node_access.cpp).
//
// None of the gestures moves the play position itself: they set the speed the audio thread moves
// towards (towards a target position while scratching), so that the reader's ramps and interpolation
// turn the gesture into sound.
//
// Threads: the gestures run on the main thread (mouse, skin jog wheel) or the render thread (MIDI,
// scripts); BendAndSearch_TimerFunction on the render thread at every GUI tick; ScratchTimerUpdate on
// the "scratch" thread every 25 ms while a deck scratches (it rests otherwise and the scratch-begun
// hook wakes it); "SC-streaming" resets the fields when a track opens or closes. The audio thread only
// reads scratching, playingBeforeScratch and timecodeMode, and clears jogScratchMode when play stops.
// Every field is one atomic word written without a lock; when two clocks set the speed during a
// scratch the last write wins, and no field is handed over in pieces.

#include <atomic>

class CDeckScratch {
 public:
  int GetJogScratchMode() const { return jogScratchMode.load(); }
  int GetTimecodedVinylMode() const { return timecodeMode.load(); }
  bool IsScratching() const { return scratching.load() != 0; }
  bool IsBending() const { return bendingDown.load() || bendingUp.load(); }
  double GetSpeedBeforeBend() const { return speedBeforeBend.load(); }

  // The fast search buttons: BendAndSearch_TimerFunction moves the deck while one is held.
  void SearchLeft_Click();
  void SearchLeft_UnClick();
  void SearchRight_Click();
  void SearchRight_UnClick();
  // Called each time a scratch begins on any deck, on the gesture's thread, once IsScratching answers
  // true: the "scratch" thread rests while no deck scratches and this wakes it. Null: nothing called.
  static void setScratchBegunHook(void (*hook)());

 protected:
  CDeckScratch() = default;
  ~CDeckScratch() = default;
  CDeckScratch(const CDeckScratch&) = delete;
  CDeckScratch& operator=(const CDeckScratch&) = delete;

  // A scratch runs: the audio thread moves towards the scratch target instead of playing on.
  std::atomic<int> scratching{0};
  std::atomic<int> timecodeMode{0};
  std::atomic<int> bendingDown{0};
  std::atomic<int> bendingUp{0};
  std::atomic<int> jogScratchMode{0};
  std::atomic<int> nudgeActive{0};
  std::atomic<int> jogTouched{0};
  std::atomic<int> nudgeUpTicks{0};
  std::atomic<int> nudgeDownTicks{0};
  std::atomic<double> speedBeforeBend{1.0};
  std::atomic<int> pitchBeforeBend{0};
  std::atomic<float> bendAmount{0.0f};
  std::atomic<int> bendLimit{0};
  std::atomic<int> searchLeftTicks{-1};
  std::atomic<int> searchRightTicks{-1};
  std::atomic<int> jogSearchSum{0};
  std::atomic<int> playingBeforeScratch{0};
  std::atomic<int> scratchLastValue{0};
  std::atomic<int> scratchStartValue{0};
  std::atomic<int> scratchStartPosition{0};
  std::atomic<int> scratchLastDelta{0};
  std::atomic<int> scratchRelative{0};
  std::atomic<int> scratchOffset{0};
  std::atomic<int> jogScratching{0};
  std::atomic<float> jogTotal{0.0f};
  std::atomic<float> jogLastStep{1.0f};
  std::atomic<int> jogIdleTicks{0};
  std::atomic<int> jogLastDirection{-1};  // 1 backwards, 0 forwards
};
