#pragma once
// A deck's cues, loops and markers, their state: 18 cue slots (16 hot cues, the mix-in and the mix-out
// cue) with the CUE button's preview and return, the active loop with a pending next loop (changes of
// short loops wait for a beat boundary), the last loop for ReLoop, 8 saved loops, the slip of the
// performance pads, and the sorted marker list for drawing. CSoundSource is made of this part; its own
// calls (below) and the deck's cue, loop and marker calls (getCuePos .. BackToTop, GetLoopInfo,
// SaveOrRecallLoopNo, GetTrackMarkers, declared with the deck) are written in
// sound_source_cues_loops.cpp and reached from actions_dj/deck_cues.cpp, deck_loops.cpp and deck_pads.cpp.
//
// Threads: cues are single words that any thread may write; the CUE button and the cue calls run on
// the main thread or the render thread, and the audio thread reads the slots and takes a cue return
// (cueReturnRequest) or the cue-set arming at the start of its next buffer. Loops belong to the audio
// thread: every loop operation (and a beat skip, which must respect the loop) is queued as a
// DeckCommand on a lock-free queue, which the audio thread carries out at the start of its next buffer
// (after a cue return and the pending seek, so a loop asked for after a seek starts where the seek
// landed); the loop state it keeps (loop, loopDirty, slipActive, slipPosition) is its own, and it
// publishes it whole after every change (loopPublished, read by GetLoopInfo), so no thread ever sees
// half of a loop. Commands carry the count of the track they were queued for (trackGeneration) and are
// dropped once another track opens. "SC-streaming" resets the state while the deck is closed (the audio
// thread then leaves it alone). The markers belong to one thread, the GUI's.

#include <atomic>
#include <cstdint>

#include "common/zr_lock_free_queue.h"
#include "common/zr_published_value.h"
#include "common/zr_string.h"

// One entry of a deck's marker list (GetTrackMarkers).
struct TTrackMarker {
  ZRString label;  // "In", "Out", "1".."16", ">" or empty
  // How the marker is drawn: the deck writes opaque white and 1; the caller may change them in place.
  float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
  float position = 0.0f;  // 0..1 of the track length
  int penWidth = 1;
  int kind = 0;  // one of CDeckCuesLoops::MarkerKind
};

// A deck's loop state as the audio thread last published it. Frames at
// 44100 Hz; start and end both inside the loop (the end is the last frame
// played).
struct TLoopInfo {
  bool active = false;
  bool inMarked = false;  // a loop-in point waits for the second press
  bool changePending = false;
  bool exitPending = false;
  int start = 0, end = 0, length = 0;
  // The loop that takes over at the next allowed moment (equal to the active
  // loop when nothing is pending).
  int nextStart = 0, nextEnd = 0, nextLength = 0;
  // The last loop left, for ReLoop (lastLength -1: none).
  int lastStart = 0, lastEnd = 0, lastLength = -1;
  int slipFrames = 0;  // frames playback would have moved on while looping
  int wraps = 0;       // wraps since the loop (or its last change) started
};

class CDeckCuesLoops {
 public:
  // Cue slots: 0..15 hot cues, 16 the mix-in cue, 17 the mix-out cue.
  static constexpr int kHotCueCount = 16;
  static constexpr int kMixInCue = 16;
  static constexpr int kMixOutCue = 17;
  static constexpr int kCueSlots = 18;
  static constexpr int kSavedLoops = 8;
  static constexpr int kMaxMarkers = 32;

  enum MarkerKind {
    kMarkerMixIn = 1,
    kMarkerMixOut = 2,
    kMarkerHotCue = 4,
    kMarkerCurrentCue = 8,
    kMarkerSavedLoopStart = 16,
    kMarkerSavedLoopEnd = 32,
    kMarkerLoopStart = 64,
    kMarkerLoopEnd = 128,
  };

  int GetCurrentCue() const { return currentCue.load(); }
  // 0 normal, 1 slip (a fixed loop plays as an instant loop and leaving a
  // loop jumps to where playback would have been).
  void setLoopMode(int mode) { loopMode.store(mode); }
  int getLoopMode() const { return loopMode.load(); }
  // The GUI's refresh flag for the loop buttons (taken and reset).
  bool takeLoopStateChanged() { return loopStateChanged.exchange(false); }
  // Whether a slip runs, as of the audio thread's last buffer.
  bool IsSlipping() const { return slipPublished.load(std::memory_order_acquire); }

  // Makes a slot the current cue (slots outside 0..17 are ignored).
  void SetCurrentCue(int cue);

  // --- Loops (queued; the audio thread carries them out at its next buffer) ---
  void DoLoopInEnd();
  // A loop of sixtyfourths / 64 beats from the play position (from the beat
  // behind it with fromBeat, for a beat or more); the same size again exits.
  void DoLoopFixed(int sixtyfourths, bool fromBeat);
  // A loop of sixtyfourths / 64 beats ending at the play position.
  void DoInstantLoopFixed(int sixtyfourths);
  void ResizeLoop(int deltaFrames);
  void MoveLoop(int deltaFrames);
  void ReLoop();
  void ExitLoop(int immediate);
  int GetLoopNoStart(int slot) const;
  int GetLoopNoEnd(int slot) const;

  // --- Performance pads (slip; carried out by the audio thread at its next buffer, in order with the
  // loop commands) ---
  // While a pad is held the track runs on unheard from where the first pad was pressed, and letting go
  // lands where it would have been.
  // Starts the slip (when none runs), leaves any loop at once and jumps to frames.
  void SlipJump(int frames);
  // Starts the slip (when none runs), leaves any loop at once, jumps to frames (-1: stays) and loops
  // sixtyfourths / 64 beats from there.
  void SlipLoop(int frames, int sixtyfourths);
  // Leaves any loop at once and goes on where the track would have been; nothing without a slip.
  void SlipEnd();
  // The unheard track runs at the deck's speed divided by ratio (a pitch pad speeds the deck up without
  // moving the track on faster); 1 unless set, ratios at or below 0 are ignored.
  void SetSlipSpeedRatio(double ratio);

  // Sorts markers by position, keeping the order of equal ones.
  static void insertionSort_Markers(TTrackMarker* list, int count);

 protected:
  CDeckCuesLoops() = default;
  ~CDeckCuesLoops() = default;
  CDeckCuesLoops(const CDeckCuesLoops&) = delete;
  CDeckCuesLoops& operator=(const CDeckCuesLoops&) = delete;

  struct DeckCommand {
    int type = 0;
    int a = 0;
    int b = 0;
    uint32_t generation = 0;
  };
  enum CommandType {
    kCmdLoopInEnd = 1,
    kCmdLoopFixed,
    kCmdInstantLoop,
    kCmdResizeLoop,
    kCmdMoveLoop,
    kCmdReLoop,
    kCmdExitLoop,
    kCmdRecallLoop,
    kCmdLeaveSavedLoop,
    kCmdSkip,
    kCmdSlipJump,
    kCmdSlipLoop,
    kCmdSlipEnd,
  };
  // Queues a command for the audio thread, tagged with the open track's count. Any thread but the
  // audio thread.
  void queueCommand(int type, int a = 0, int b = 0);

  TTrackMarker markers[kMaxMarkers];
  std::atomic<int> cues[kCueSlots] = {};
  std::atomic<int> currentCue{0};
  std::atomic<int> cueSetArmed{0};
  std::atomic<int> playSwallow{0};
  // A cue return the audio thread carries out at the start of its next buffer.
  std::atomic<int> cueReturnRequest{0};
  // Each saved loop as one word: start in the low, end in the high 32 bits.
  std::atomic<uint64_t> savedLoops[kSavedLoops] = {};
  std::atomic<int> loopMode{0};
  ZRLockFreeQueue<DeckCommand> commands;
  TLoopInfo loop;  // audio thread (and the streaming thread while the deck is closed)
  ZRPublishedValue<TLoopInfo> loopPublished;
  bool loopDirty = false;  // audio thread
  // The slip: where the unheard track is (audio thread, and the streaming thread while the deck is
  // closed), and its published state.
  bool slipActive = false;
  double slipPosition = 0.0;
  std::atomic<bool> slipPublished{false};
  std::atomic<double> slipSpeedRatio{1.0};
  // Frames per beat for the buffer being rendered (audio thread).
  double bufferBeatSize = 22050.0;
  // The GUI's refresh flag for the loop buttons.
  std::atomic<bool> loopStateChanged{false};
  // Counts the tracks opened; commands carry the count of their track.
  std::atomic<uint32_t> trackGeneration{0};
};
