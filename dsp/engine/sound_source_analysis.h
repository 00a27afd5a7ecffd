#pragma once
// A deck's track analysis, its state: the display arrays (amplitudes, beat marks, colours) filled from
// each decoded block or from the track's stored stripe data, the beat bit set the audio thread snaps
// to, the tempo, key and grid the final analysis finds, the automatic mix-in and mix-out cues, and a
// forced re-analysis with a typed tempo. CSoundSource is made of this part; the decoding path's hooks
// (prepareAnalysis .. saveDetailsToDatabase, declared with the deck) are written in
// sound_source_analysis.cpp; the displays read it through actions_dj/deck_display.cpp and
// gui_nodes/zr_node_sound_display.cpp, the tempo editor through actions_dj/bpm_editor.cpp and the
// settings through main_dj/settings_reactions.cpp.
//
// Threads: "SC-streaming" feeds the analysis each decoded block, reads the stripe data, applies a
// forced re-analysis and puts into displayArrayB a beat mark the audio thread handed over in
// pendingBeatMark; "SC-bpm2" runs the final analysis of a track without stripe data (on a copy of the
// arrays, whose marks are then copied in). The render thread and the overview refresh read the display
// arrays, the gain and the point count between StartUseDisplayData and StopUseDisplayData; the deck
// holds the same display lock to allocate or free them and for every write of their values. The audio
// thread never reads the float arrays nor takes that lock: it reads the beat bit set (one atomic bit per
// display point, allocated and freed with the arrays), sets a bit there for a beat it adds and hands
// the point over. The settings are single atomic words any thread may set;
// SetForceLockBPM's requests are counted and "SC-streaming" notes the count it has carried out.

#include <atomic>
#include <cstdint>
#include <vector>

#include "common/zr_critical_section.h"

class ZRAudioDetection;
class ZRAudioDisplayProcessing;

class CDeckAnalysis {
 public:
  // Tempos read from files (the library, stripe data) are held to this range
  // before any beat arithmetic uses them.
  static constexpr float kMinTempoBpm = 40.0f;
  static constexpr float kMaxTempoBpm = 300.0f;

  // Hold the display lock while reading the display arrays, the gain and
  // the point count; the deck takes it to allocate or free them and for
  // every write of their values: each decoded block's values, the stripe's
  // amplitudes, the final analysis' marks (found on a copy, then copied in),
  // a beat added to fill a gap, the marks removed for a forced re-analysis.
  void StartUseDisplayData();
  void StopUseDisplayData();
  int getDisplayPointCount() const { return displayPointCount; }
  const float* getDisplayArrayA() const { return displayArrayA; }
  const float* getDisplayArrayB() const { return displayArrayB; }
  const float* getDisplayArrayC() const { return displayArrayC; }
  float getDisplayGain() const { return displayGain.load(std::memory_order_relaxed); }
  bool isStripeLoaded() const { return stripeLoaded.load(std::memory_order_acquire); }
  bool isAnalysisDone() const { return analysisDone.load(std::memory_order_acquire); }
  // Analysis settings (any thread); the detector follows a change of the
  // steady mode at the next open.
  void setSteadyBpmDetectionMode(bool on);
  void setDetectMusicalKey(bool on) { detectMusicalKey.store(on); }
  void setAutoCueEnabled(bool on) { autoCueEnabled.store(on); }
  void setAutoCueDetectParams(bool useArrayA, float thresholdIn, float thresholdOut);
  bool getSteadyBpmDetectionMode() const { return steadyBpmDetection.load(); }
  bool getDetectMusicalKey() const { return detectMusicalKey.load(); }
  bool getAutoCueEnabled() const { return autoCueEnabled.load(); }
  void getAutoCueDetectParams(bool& useArrayA, float& thresholdIn, float& thresholdOut) const {
    useArrayA = autoCueUseArrayA.load();
    thresholdIn = autoCueThresholdIn.load();
    thresholdOut = autoCueThresholdOut.load();
  }
  bool getIsBeatGridSuitableForAlwaysInSync() const { return gridSuitable.load(); }
  // A forced re-analysis was asked for and "SC-streaming" has not yet started
  // it (isAnalysisDone is false from then until it has finished).
  bool isForcedAnalysisPending() const { return forceLockRequests.load() != forceLockApplied.load(); }

 protected:
  CDeckAnalysis() = default;
  ~CDeckAnalysis() = default;
  CDeckAnalysis(const CDeckAnalysis&) = delete;
  CDeckAnalysis& operator=(const CDeckAnalysis&) = delete;

  ZRAudioDetection* detector = nullptr;  // "SC-streaming" (and "SC-bpm2" while it runs)
  ZRAudioDisplayProcessing* displayProcessing = nullptr;
  ZRCriticalSection displayLock;
  // Written by the analysis while the render thread and the overview refresh read it.
  std::atomic<float> displayGain{1.0f};
  float* displayArrayA = nullptr;
  float* displayArrayB = nullptr;
  float* displayArrayC = nullptr;
  float* onsetArray = nullptr;
  int displayPointCount = 0;
  // One bit per display point: the beat marks of displayArrayB, which the
  // audio thread reads (it never reads the float arrays). Allocated and freed
  // with the display arrays.
  std::atomic<uint64_t>* beatBits = nullptr;
  int beatBitWords = 0;
  // A beat mark the audio thread added, for "SC-streaming" to put into
  // displayArrayB (-1 none).
  std::atomic<int> pendingBeatMark{-1};
  std::atomic<float> detectedBpm{0.0f};
  std::atomic<bool> analysisDone{false};
  bool analysisStarted = false;
  std::atomic<bool> stripeLoaded{false};
  bool needsAnalysis = true;
  std::vector<int> beatGrid;
  std::vector<uint8_t> analysedBlocks;  // "SC-streaming" only
  float suggestedBpm = -1.0f;
  std::atomic<bool> gridSuitable{false};
  std::atomic<bool> steadyBpmDetection{false};
  std::atomic<bool> recreateDetector{false};
  std::atomic<bool> detectMusicalKey{false};
  std::atomic<bool> autoCueEnabled{true};
  std::atomic<bool> autoCueUseArrayA{false};
  std::atomic<float> autoCueThresholdIn{-10.0f};
  std::atomic<float> autoCueThresholdOut{-12.0f};
  // SetForceLockBPM's requests, counted; "SC-streaming" notes the count it
  // has carried out once the analysis state is reset.
  std::atomic<int> forceLockRequests{0};
  std::atomic<int> forceLockApplied{0};
  std::atomic<float> forceLockBpm{0.0f};
};
