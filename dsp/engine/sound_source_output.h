#pragma once
// A deck's transport and rate, their state: play and pause, the seek, the direction, the pitch and the
// speed with its ramps, the brake and the fade-out, and the fractional play position the audio thread
// moves through the decoded blocks. CSoundSource is made of this part; SetBrake and the deck's calls
// (PlayPause .. SetEqGainValues, GetAudioData and the audio thread's GetSamples, declared with the deck)
// are written in sound_source_output.cpp and reached from actions_dj/deck_transport.cpp, deck_tempo.cpp
// (pitch), deck_pads.cpp, automix_actions.cpp and preview_actions.cpp.
//
// Threads: the setters run on the main thread or the render thread and store single atomic words (the
// desired speed, the pitch, the direction, the brake, the play state) that the audio thread takes up at
// its next buffer, ramping the current speed towards the desired one. A seek is a request
// (asyncPosition, release) that the audio thread takes whole with an exchange at the start of its next
// buffer, after a cue return and before the queued loop commands; positionRequests counts the requests.
// The audio thread writes the play position (relaxed; the sync's AdvanceDeckPosition also runs on it),
// the current speed and the buffer clock ("SC-streaming" resets them while the deck is closed), which any
// thread reads to show them (GetCurrentPosSmoothed adds the time since the buffer began). The fields marked
// "audio thread only" are its own. A block that is not decoded plays as silence while time goes on.

#include <atomic>
#include <cstdint>

class CDeckTransport {
 public:
  static constexpr int kMaxFramesPerBuffer = 4410;
  static constexpr int kFullOutputLevel = 441;
  // 16-bit samples become floats by this factor (full scale about 0.983).
  static constexpr float kSampleScale = 3e-5f;

  bool IsPlaying() const { return playing.load(std::memory_order_acquire) != 0; }
  int GetDirection() const { return direction.load(std::memory_order_relaxed); }
  int GetBrake() const { return brake.load(std::memory_order_relaxed); }
  double GetNominalSpeed() const { return nominalSpeed.load(std::memory_order_relaxed); }
  double GetCurrentSpeed() const { return currentSpeed.load(std::memory_order_relaxed); }
  double GetPlayPosition() const { return playPosition.load(std::memory_order_relaxed); }

  // 1 brakes the deck to a stop; 0 lets it run up to its nominal speed again.
  void SetBrake(int on);

 protected:
  CDeckTransport() = default;
  ~CDeckTransport() = default;
  CDeckTransport(const CDeckTransport&) = delete;
  CDeckTransport& operator=(const CDeckTransport&) = delete;

  float lastSampleLeft = 0.0f;  // audio thread only
  float lastSampleRight = 0.0f;
  std::atomic<double> playPosition{0.0};
  std::atomic<double> desiredSpeed{1.0};
  double lastDesiredSpeed = 1.0;  // audio thread only (reset while no track is open)
  std::atomic<double> currentSpeed{1.0};
  double speedStep = 0.0;  // audio thread only
  std::atomic<double> nominalSpeed{1.0};
  std::atomic<int> direction{1};
  std::atomic<int> pitch{0};
  std::atomic<int> brake{0};
  int outputLevel = kFullOutputLevel;  // audio thread only
  std::atomic<int> stopNow{0};
  std::atomic<float> speedRampActive{0.0f};
  std::atomic<double> asyncPosition{-1.0};
  // Counts position requests, so that the analysis' seek to the mix-in cue can tell whether anyone has
  // moved the deck since its track opened.
  std::atomic<uint32_t> positionRequests{0};
  std::atomic<uint32_t> positionRequestsAtOpen{0};
  std::atomic<int64_t> bufferClockNs{0};
  std::atomic<int> playing{0};
  std::atomic<int> firstPlayReported{0};
};
