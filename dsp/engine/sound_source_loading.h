#pragma once
// A deck's loading side, its state: the load request, the track decoded whole into one-second 16-bit
// blocks from the shared block pool (the blocks around the play position first, then the rest in
// order), the open and close of a track, the library records, the play events told to a streaming
// service and the events the GUI reads. CSoundSource is made of this part; its own calls (below) and the
// deck's (OpenFileName, OpenSource .. CloseSource and the streaming pass, declared with the deck) are
// written in sound_source_loading.cpp and reached from actions_dj/deck_loading.cpp, deck_display.cpp and
// preview_actions.cpp; main_dj/engine_creation.cpp makes the decks and sets their hooks.
//
// Threads: OpenFileName runs on the main thread; it writes the request without a lock, since
// "SC-streaming" reads it only while the load flag is set (release/acquire). "SC-streaming" opens,
// closes and fills blocks; "SC-dsp" passes on the audio thread's requests to wake it. Both rest while the
// deck is empty (no track open, no load pending) and nothing waits for them: a load request wakes both
// (OpenFileName, or the stream a streaming service hands over); a play event for the service and a new
// played minimum wake "SC-streaming". While a track is open or a load pending they look every 157 and
// 110 ms, since the audio thread's hand-overs (a missing block, a beat mark, the frames played) wake
// nobody. The audio thread reads the block pointers, the load flag and the open state with acquire
// loads; it raises audioInside while it is inside GetSamples, and closing waits for it to leave before
// the blocks go back to the pool. It queues its play events through its own producer, made in advance
// so that it never allocates (an event finding the queue full is counted and dropped). The records
// are shared between "SC-streaming" and the main thread under detailsLock, the load error text under
// loadErrorLock; the audio thread takes neither.
//
// Events (pendingEvent, a set of bits taken and reset to 0 by the GUI, so
// that events arriving faster than the GUI takes them are all seen): 1 load
// requested, 2 track open, 4 deck empty (failure, unload, streaming-service
// error, empty or too long track), 8 a block decoded, 16 analysing, 32
// analysis finished, 8192 streaming-service download progress.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "codecs/zr_codec_base.h"
#include "common/zr_dispatch_queue_base.h"
#include "common/zr_engine_rate.h"
#include "common/zr_lock_free_queue.h"
#include "common/zr_string.h"
#include "database/zr_database_track.h"
#include "dsp/engine/zr_audio_block_pool.h"

class CSoundSource;
class ZRMasterCodec;
class ZRThread;

class CDeckLoading {
 public:
  static constexpr int kBlockFrames = kEngineFrameRate;
  static constexpr int kMaxBlocks = 18000;
  // The longest track a deck takes: 18000 blocks less one frame.
  static constexpr int kMaxTrackFrames = 793799999;

  enum Event {
    kEventLoadRequested = 1,
    kEventTrackOpen = 2,
    kEventDeckEmpty = 4,
    kEventBlockDecoded = 8,
    kEventAnalysing = 16,
    kEventAnalysisFinished = 32,
    kEventDownloadProgress = 8192,
  };

  struct TQueueItemPlayEvent {
    int type = 0;  // 0 play, 1 pause, 2 seek, 3 eject
    int from = 0;  // frames
    int to = -1;   // seek target in frames, -1 otherwise
  };

  // Called with 0 pause, 1 play, 2 first play since the track opened
  // (play-state hook), or 1 opened, 0 closed (open/close hook).
  using NotifyHook = void (*)(unsigned long code, CSoundSource* deck);
  using TrackPlayedCallback = std::function<bool(int deckId, ZRString path)>;

  bool isStream() const { return isStreamSource.load(std::memory_order_acquire); }
  // The play-state hook is called on the audio thread when auto-play starts the deck: it must neither
  // allocate nor block.
  // Either hook may be set or cleared at any time, also while the deck's threads run and call it.
  void setPlayStateHook(NotifyHook hook) { playStateHook.store(hook, std::memory_order_release); }
  void setOpenCloseHook(NotifyHook hook) { openCloseHook.store(hook, std::memory_order_release); }

  // The events raised since the last take (bits); the GUI takes them and resets them to 0.
  int getPendingEvent() const { return pendingEvent.load(std::memory_order_acquire); }
  int takePendingEvent() { return pendingEvent.exchange(0, std::memory_order_acq_rel); }
  float getBufferingProgress() const { return bufferingProgress.load(std::memory_order_acquire); }
  // Whether the track the last accepted request replaces has been closed (true also when none was open).
  bool isTrackClosed() const { return trackClosed.load(std::memory_order_acquire); }
  // Whether an accepted request is still being carried out (the streaming thread clears it once the new
  // track is open or the load failed); while it is, the deck may show no track between the two.
  bool isLoadPending() const { return (loadFlag.load(std::memory_order_acquire) & 1) != 0; }
  bool isTrackReady() const { return trackReady.load(std::memory_order_acquire) != 0; }
  int getBlockCount() const { return blockCount.load(std::memory_order_acquire); }
  int getDeckId() const { return deckId; }

  // Main thread (the track's texts and record under detailsLock, the error text under loadErrorLock;
  // the rest are atomic reads).
  int GetLoadingProgressPercent() const;
  ZRString GetFileName() const;
  ZRString GetArtist();
  ZRString GetTitle();
  void setTrackPlayedCallback(TrackPlayedCallback callback, ZRDispatchQueueBase* queue);
  void setTrackPlayedMinimumDuration(float seconds);
  ZRString getLoadErrorText();
  void clearLoadErrorText();
  bool isBlockDecoded(int index) const;
  // A copy of the loaded track's record.
  TZRDatabaseTrack getCurrentTrack();
  // The track's stored EQ and gain (gain 0 without a stored one); all 0 while no track is open.
  void GetEqGainValues(float& low, float& mid, float& high, float& gain);

 protected:
  CDeckLoading(int deckId, const ZRString& stripesFolder);
  ~CDeckLoading() = default;
  CDeckLoading(const CDeckLoading&) = delete;
  CDeckLoading& operator=(const CDeckLoading&) = delete;

  TrackPlayedCallback trackPlayedCallback;
  ZRDispatchQueueBase* trackPlayedQueue = nullptr;
  std::atomic<float> trackPlayedMinimumDuration{20.0f};
  std::atomic<NotifyHook> playStateHook{nullptr};
  std::atomic<NotifyHook> openCloseHook{nullptr};
  std::atomic<int> pendingEvent{0};
  std::atomic<float> bufferingProgress{0.0f};
  std::mutex loadErrorLock;  // never taken on the audio thread
  ZRString loadErrorText;
  std::atomic<bool> trackRecordValid{false};  // of desiredSong_Details
  // Of currentSong_Details: taken from trackRecordValid when the track opens,
  // so that the next request (which sets trackRecordValid for its own
  // record) cannot keep the closing track's cues and results from the library.
  std::atomic<bool> currentRecordValid{false};
  std::mutex detailsLock;  // the records, between "SC-streaming" and the main thread
  TZRDatabaseTrack currentSong_Details;
  TZRDatabaseTrack desiredSong_Details;
  std::atomic<float> autoPlayTimer{-1.0f};
  std::unique_ptr<std::atomic<uint8_t>[]> blockState;
  int deckId;
  ZRString stripesFolder;
  std::atomic<bool> trackClosed{false};
  ZRThread* streamingThread = nullptr;
  ZRThread* analysisThread = nullptr;
  ZRThread* dspThread = nullptr;
  std::atomic<int> diskBusy{0};
  std::atomic<uint8_t> loadFlag{0};
  std::atomic<int> stopping{0};
  ZRMasterCodec* codec = nullptr;
  ZRCodecBase::OpenStruct openRequest;
  std::atomic<bool> requestHasStream{false};
  bool autoPlayRequested = false;
  float keyShiftRequested = 0.0f;
  int keyShiftAtOpen = 0;  // cents OpenSource sets in place of the last track's key (the loading thread's)
  ZRString lastStreamPath;
  std::atomic<bool> isStreamSource{false};
  std::unique_ptr<std::atomic<ZRAudioBlock*>[]> blocks;
  std::atomic<int> opened{0};
  std::atomic<int> blockCount{0};
  std::atomic<int> trackReady{1};
  std::atomic<int> lengthFrames{0};
  // "SC-streaming" only: the length was found by decoding to the end (until then lengthFrames is the
  // container's announcement, an estimate that may be wrong either way).
  bool lengthKnown = false;
  ZRLockFreeQueue<TQueueItemPlayEvent> playEvents;
  // The audio thread's own producer, made here so that its events never allocate.
  ZRLockFreeQueue<TQueueItemPlayEvent>::Producer audioPlayEvents{playEvents};
  // Events the audio thread dropped; the streaming pass reports them.
  std::atomic<int> droppedPlayEvents{0};
  std::atomic<int> sourceKind{0};
  std::atomic<int64_t> playedFrames{0};
  bool trackPlayedReported = false;
  // The audio thread is inside GetSamples; closing waits for it to leave
  // before the blocks go back to the pool.
  std::atomic<int> audioInside{0};
  // The audio thread found a block missing; "SC-dsp" passes the wake-up on,
  // since waking a thread takes a lock the audio thread must not take.
  std::atomic<bool> streamingWakeRequested{false};
};
