#pragma once
// A deck's key lock and key shift, their state. The key lock in use is the overlap method inside the
// variable-speed reader: the position moves one frame per output frame, and every 3528 frames it jumps
// by what the speed must skip (or repeat), at the offset where the audio matches best, with a 400-frame
// crossfade. The look-ahead key lock runs a time-stretcher ahead of the play position on "SC-dsp" into
// one of two 16-second buffers, from which the audio thread copies. It is built and reset with every
// track and is what makes a key shift heard: the overlap method keeps the pitch but cannot move it, so
// while a key shift is set the deck plays from the look-ahead buffer (when it holds the frames due;
// otherwise, right after a seek or the shift's first step, from the variable-speed reader until "SC-dsp"
// has caught up, rather than in silence). CSoundSource is made of this part; its calls are written in
// sound_source_key_lock.cpp; actions_dj/deck_tempo.cpp (key lock, key shift) and deck_pads.cpp (key pads)
// reach it.
//
// Threads: SetMasterTempo and SetPitchKey run on the main thread or the render thread and store single
// words the audio thread reads at its next buffer. The overlap key lock's counters are the audio
// thread's own; it publishes the next jump (keyLockJumpPublished) for anyone to read. "SC-dsp" prepares
// the look-ahead buffers: it writes frames and then publishes the buffer's meta data (ZRPublishedValue);
// it re-prepares only a buffer that is not the active one and whose in-use bit the audio thread has
// cleared; the audio thread claims the active buffer (and the one it crossfades from) in lookAheadInUse
// before reading, and checks that it is still active after claiming it. "SC-dsp" and "SC-streaming"'s
// open and close of a track exclude each other with lookAheadLock, which the audio thread never takes.
// With neither a key shift nor setLookAheadKeyLockEnabled, "SC-dsp" only relays the audio thread's
// requests to wake "SC-streaming".

#include <atomic>
#include <memory>
#include <mutex>

#include "common/zr_published_value.h"

class ZRRingBuffer;
class ZRTimePitchScaling;

class CDeckKeyLock {
 public:
  static constexpr int kKeyLockSegment = 3528;
  static constexpr int kKeyLockCrossfade = 400;
  // The look-ahead buffer: 16 s of output frames.
  static constexpr int kLookAheadFrames = 705600;

  void SetMasterTempo(int on) { masterTempo.store(on, std::memory_order_release); }
  int GetMasterTempo() const { return masterTempo.load(std::memory_order_relaxed); }
  int GetPitchKey() const { return keyShiftCents.load(std::memory_order_relaxed); }
  double GetPitchRatio() const { return pitchRatio.load(std::memory_order_relaxed); }
  // The key-lock jump (frames) that the next segment boundary applies.
  int GetKeyLockJump() const { return keyLockJumpPublished.load(std::memory_order_relaxed); }
  // The look-ahead key lock (time-stretching ahead of the play position on
  // "SC-dsp") carries every key shift: while the shift is not 0 it plays the
  // deck (with key lock off its pitch also follows the speed). This switch
  // turns it on for the key lock too, for diagnostics and tests.
  void setLookAheadKeyLockEnabled(bool on) { lookAheadKeyLockEnabled.store(on ? 1 : 0); }

  // The key shift in cents (the look-ahead key lock plays it).
  void SetPitchKey(int cents);

 protected:
  // Out of line, where the ring buffer and the scaler are complete types.
  CDeckKeyLock();
  ~CDeckKeyLock();
  CDeckKeyLock(const CDeckKeyLock&) = delete;
  CDeckKeyLock& operator=(const CDeckKeyLock&) = delete;

  std::atomic<int> keyShiftCents{0};
  std::atomic<double> pitchRatio{1.0};
  std::atomic<int> masterTempo{0};
  // Overlap key lock (audio thread only).
  int keyLockCounter = 0;
  int keyLockJump = 0;
  int keyLockCorrection = 0;
  int keyLockBestOffset = 0;
  std::atomic<int> keyLockJumpPublished{0};

  // Look-ahead key lock: built and reset with every track.
  // What a look-ahead buffer holds: output frames made from the track
  // frames [start, end) at tempo and pitch, fill of them from readBase on
  // (modulo kLookAheadFrames).
  struct LookAheadMeta {
    double start = 0, end = 0;
    int readBase = 0, fill = 0;
    double tempo = 1.0, pitch = 0.0;
  };
  // Written by "SC-dsp", read by the audio thread: frames are written first
  // and then announced by publishing the meta data, and "SC-dsp" writes only
  // frames that the published meta data does not show (or the oldest ones,
  // far behind the play position).
  struct LookAheadBuffer {
    std::unique_ptr<ZRRingBuffer> ring;  // "SC-dsp"
    std::unique_ptr<float[]> frames;     // kLookAheadFrames stereo frames
    LookAheadMeta meta;                  // "SC-dsp"'s working copy
    ZRPublishedValue<LookAheadMeta> published;
    double inputPosition = 0;  // "SC-dsp": the scaler's next input frame
    int discard = 0;           // "SC-dsp": output frames still to drop (the scaler's latency)
  };
  std::atomic<int> lookAheadKeyLockEnabled{0};
  std::unique_ptr<LookAheadBuffer> lookAhead[2];
  // "SC-dsp" and the streaming thread's open and close exclude each other.
  std::mutex lookAheadLock;
  bool lookAheadTrackOpen = false;  // under lookAheadLock
  // Written by "SC-dsp": the buffer the audio thread reads.
  std::atomic<int> lookAheadActive{0};
  // Written by the audio thread: one bit per buffer it is reading or will
  // crossfade from; "SC-dsp" prepares a buffer only while its bit is clear.
  std::atomic<int> lookAheadInUse{0};
  int lookAheadPrevious = -1;  // audio thread: the buffer of its last look-ahead buffer
  int lookAheadLastPath = -1;  // audio thread: 0 variable speed, 1 look-ahead
  std::atomic<bool> lookAheadStarved{false};
  std::atomic<double> lookAheadSpeed{1.0};
  std::unique_ptr<ZRTimePitchScaling> scaler;
  // The outgoing path of a path switch renders here (audio thread).
  std::unique_ptr<float[]> pathSwitchBuffer;
};
