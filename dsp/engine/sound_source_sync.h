#pragma once
// A deck's beats and its sync with the other deck, their state: the nearest-beat information the audio
// thread works out at the start of every buffer, a beat sync waiting for the speed to settle, and the
// always-in-sync flag. CSoundSource is made of this part; GetNearestBeatsInfo and
// the deck's calls (GetCurrentBPM, GetCurrentBeatSize, SyncDeckToOtherDeck, MatchDeckToOtherDeck,
// setIsAlwaysInSync, SetForceLockBPM, the beat and bar skips, declared with the deck) are written in
// sound_source_sync.cpp and reached from actions_dj/deck_tempo.cpp (sync, match, always in sync),
// deck_transport.cpp (skips) and bpm_editor.cpp (a typed tempo).
//
// Threads: SyncDeckToOtherDeck and MatchDeckToOtherDeck run on the main thread or the render thread;
// the sync stores its target, then raises syncPending (both release); the audio thread's
// BeforeGetSamples(1) takes the request (acquire) once the speed has settled, moves the play position by
// the phase difference and clears syncPending. BeforeGetSamples(0) (audio thread) writes the
// nearest-beat fields, one relaxed atomic each, which any thread reads (GetNearestBeatsInfo; the
// display and the other deck's sync); a reader may see the fields of two neighbouring buffers. The
// beat grid the audio thread snaps to is the analysis' beat bit set (sound_source_analysis.h).

#include <atomic>

class CSoundSource;

class CDeckSync {
 public:
  bool getIsAlwaysInSync() const { return alwaysInSync.load(); }

  // The nearest-beat information of the audio thread's last buffer.
  void GetNearestBeatsInfo(int& position, int& beatLength, float& phase, int& beatInBar) const;

 protected:
  CDeckSync() = default;
  ~CDeckSync() = default;
  CDeckSync(const CDeckSync&) = delete;
  CDeckSync& operator=(const CDeckSync&) = delete;

  std::atomic<int> syncPending{0};
  std::atomic<CSoundSource*> syncTarget{nullptr};
  std::atomic<bool> alwaysInSync{false};
  // Frames per beat, last worked out for a skip or a loop size.
  std::atomic<int> beatFrames{22050};
  std::atomic<int> nearestPosition{0};
  std::atomic<int> nearestBeatLength{22050};
  std::atomic<float> beatPhase{0.0f};
  std::atomic<int> beatInBar{-1};
  // The beat length behind nearestBeatLength, unrounded (for the sync).
  std::atomic<double> nearestBeatLengthExact{22050.0};
};
