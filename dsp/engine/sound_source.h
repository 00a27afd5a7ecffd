#pragma once
// CSoundSource: one deck. A deck decodes its whole track into one-second 16-bit blocks from the shared
// block pool, on its own "SC-streaming" thread, so that the audio thread can jump, loop and play
// backwards anywhere without touching the disk. On the audio thread GetSamples moves a fractional play
// position at a variable speed through those blocks and interpolates; key lock joins 3528-frame
// segments at the best-matching offset.
//
// The deck is made of one part per feature, each with its state, its own small calls and a paragraph
// saying which thread touches what and how values are handed over:
// - transport and rate: sound_source_output.h (sound_source_output.cpp);
// - cues, loops, slip and markers: sound_source_cues_loops.h;
// - beats and sync: sound_source_sync.h;
// - key lock and key shift: sound_source_key_lock.h;
// - scratch, bend and search: sound_source_scratch.h;
// - loading: sound_source_loading.h; track analysis: sound_source_analysis.h.
// A call that reads or sets one part's fields only is declared in that part. The calls declared here
// reach across parts; they are grouped by the part they mostly belong to, each group saying which other
// parts it needs. Each .cpp writes one part's calls, both kinds.
//
// Threads, in short (each part's header has the details):
// - main thread: OpenFileName, the transport setters, cues, loops, sync, the scratch, bend and search
//   gestures, the getters; render thread (GUI tick, MIDI, scripts): the same gestures,
//   BendAndSearch_TimerFunction, markers, display data; "scratch" thread: ScratchTimerUpdate;
// - "SC-streaming": loading, opening, closing, block filling, analysis input, beat marks handed over by
//   the audio thread, a forced re-analysis; "SC-bpm2": the final analysis of a track without stripe
//   data; "SC-dsp": the look-ahead key lock and the audio thread's requests to wake "SC-streaming";
//   both at rest while the deck is empty;
// - audio thread: BeforeGetSamples and GetSamples. It never allocates, never takes a lock and never
//   waits. Every field it shares with another thread is an atomic or a published value; hand-overs
//   (block pointers, the load flag, the open state, a seek request) use release/acquire, and requests
//   (a seek, a cue return, loop commands, a beat sync) are taken up at the start of its next buffer.

#include <atomic>

#include "codecs/zr_codec_base.h"
#include "common/zr_dispatch_queue_base.h"
#include "common/zr_string.h"
#include "database/zr_database_track.h"
#include "dsp/engine/sound_source_analysis.h"
#include "dsp/engine/sound_source_cues_loops.h"
#include "dsp/engine/sound_source_key_lock.h"
#include "dsp/engine/sound_source_loading.h"
#include "dsp/engine/sound_source_output.h"
#include "dsp/engine/sound_source_scratch.h"
#include "dsp/engine/sound_source_sync.h"
#include "dsp/engine/zr_audio_block_pool.h"
#include "dsp/engine/zr_audio_signal_source.h"

class CSoundSource : public ZRAudioSignalSource,
                     public CDeckAnalysis,
                     public CDeckCuesLoops,
                     public CDeckKeyLock,
                     public CDeckLoading,
                     public CDeckScratch,
                     public CDeckTransport,
                     public CDeckSync {
 public:
  // Starts "SC-streaming" (priority 0, every 157 ms) and "SC-dsp" (priority
  // 5, every 110 ms), both at rest while the deck is empty.
  CSoundSource(int deckId, const ZRString& stripesFolder);
  // Stops the threads, then closes the track.
  ~CSoundSource() override;
  CSoundSource(const CSoundSource&) = delete;
  CSoundSource& operator=(const CSoundSource&) = delete;

  // --- Loading (main thread; the state and its threads: sound_source_loading.h) ---
  // A load resets the cues and loops, the key lock and the scratch, and may start play.
  // Asks for a load; false, and nothing changes, while an earlier request is
  // pending. A path ending in "$" (the unload path "---$") leaves the deck
  // empty. track: the library record of the request, or null to look it up.
  bool OpenFileName(const ZRCodecBase::OpenStruct* request, const TZRDatabaseTrack* track);

  // --- Used by the streaming pass (on "SC-streaming") ---
  // Opening, filling and closing feed the analysis, reset the cues and loops, the key lock and the
  // transport, and wait for the audio thread.
  bool OpenSource();
  bool FillBlock(int index);
  void ClearBlock(int index, int release);
  // Closes the open track; nothing when none is open. Its blocks go back to
  // the pool only after the audio thread has left a buffer it began on them.
  void CloseSource();

  // --- ZRAudioSignalSource (audio thread) ---
  // The mixer's interface to the whole deck.
  void GetSamples(float* buffer, int frames) override;
  void GetSamplesShort(short* buffer, int frames) override;
  // The track's analysed tempo (pitch not applied) once the analysis is done,
  // the deck is ready and the block at the play position is decoded; else 0.
  // Any thread.
  float GetCurrentBPM() override;
  int GetCurrentPos() override;
  int GetLength() override;
  // Pass 0: the nearest-beat information; pass 1: a pending beat sync.
  void BeforeGetSamples(int pass) override;

  // --- Transport and rate (user-interface side, taken up by the audio thread; the state and its threads:
  // sound_source_output.h) ---
  // These also move the key lock's look-ahead, the sync's nominal speed, the cue preview and the play
  // events of the loading side.
  // mode -1 toggles, 0 pauses, 1 plays.
  void PlayPause(int mode);
  void PlayStatusChanged(int on);
  // A seek, performed at the start of the next buffer.
  void SetPositionAsync(double frames);
  // Tells the codec (and a streaming service) that the position jumps; does
  // not move the position. Audio thread only: GetSamples calls it when it
  // applies a seek.
  void announceSeek(double frames);
  void SetDirection(int dir);
  // pitch in 1/100 %: speed = direction x (1 + pitch / 10000).
  void SetPitch(int pitch);
  // In timecode mode the pitch follows the speed.
  int GetPitch() const;
  void SetSpeed(double speed);
  int GetCurrentPosSmoothed();
  void SetEqGainValues(float low, float mid, float high, float gain);
  // Copies frames stereo frames from frame start (wrapping at the track's
  // length), x 3e-5; frames of blocks not decoded are 0.
  void GetAudioData(float* out, int start, int frames);

  // --- Analysis (display data and stripe; the state and its threads: sound_source_analysis.h) ---
  // Places (in the cues part) the mix-in and mix-out cues from the display data of a track of
  // at least 60 s whose analysis is done or whose stripe was read (a cue the
  // user placed is kept). On "SC-streaming" or "SC-bpm2".
  void calculateAutoCueInOutPoints(bool useArrayA, float thresholdIn, float thresholdOut);

  // --- Cues (user-interface side; the state and its threads: sound_source_cues_loops.h) ---
  // These read the open track's length, or move the transport.
  // Frames of a slot (-1 = the current cue); 0 without a track or for a slot
  // outside -1..17.
  int getCuePos(int cue);
  // Sets a slot (-1 = the current cue; others outside 0..17 are ignored).
  void setCuePos(int frames, int cue);
  void SetCueAtCurrentPos();
  void ClearCurrentCue();
  // "#RRGGBB" of a slot (-1 = current) into out (8 bytes).
  void getCueColor(int cue, char out[8]);
  // The mix-in cue when it lies in the first half of the track, else 0.
  int GetMixInCue();
  // The mix-out cue when it lies in the second half and before the end, else
  // the track length.
  int GetMixOutCue();
  // The CUE button: returns to the cue, or on a paused deck at the cue
  // starts a preview that releasing the button ends.
  void CUE();
  void CUEClick() { CUE(); }
  void CUEUnClick();
  // Plays from the current cue.
  void CUEplay();
  // Stops and goes to the start of the track.
  void BackToTop();
  bool GetCanSetCuePointNow() const;

  // --- Loops (user-interface side; carried out by the audio thread at its
  // next buffer) ---
  // These read the beat size or the open track, or start play.
  int GetCurrentLoopSize();
  int GetLoopSizeIn64Divisions();
  TLoopInfo GetLoopInfo() const;
  void SaveOrRecallLoopNo(int slot);
  void SetLoopNo(int slot, int start, int end);

  // --- Markers (one thread, the GUI's) ---
  // Drawn from the cues, the loops, the track's length and the analysis.
  void GetTrackMarkers(TTrackMarker** out, int& count);

  // --- Beats, sync and tempo (the state and its threads: sound_source_sync.h) ---
  // The beats come from the analysis, the tempo from the transport's pitch, the keys from the track's
  // record and the key shift; a skip goes through the loop commands.
  // 2646000 / BPM, or 22050 without a BPM; 0 while loading or not ready.
  float GetCurrentBeatSize();
  // Frames in 1/64 beats (a power of two when powerOfTwo, or for a beat or
  // less); 0 for frames <= 0, without a beat length or below 1/64 beat.
  int ConvertSamplesTo64BeatDivisions(int frames, bool powerOfTwo);
  // The first beat mark from back frames before the position up to forward
  // frames after it (forward -1: back), else the position. Any thread.
  int getNearestBeatSample(int back, int forward);
  // Moves the play position by delta frames (kept inside an active loop).
  // Audio thread only (it writes the position directly).
  void AdvanceDeckPosition(float delta);
  // Takes the other deck's tempo and, once the speed has settled, its beat
  // phase; starts play. False, and nothing changes, when loading, not ready,
  // without tempos, or when more than 50 % of pitch would be needed.
  bool SyncDeckToOtherDeck(CSoundSource* other);
  // The tempo only (no play start, no phase).
  bool MatchDeckToOtherDeck(CSoundSource* other);
  bool setIsAlwaysInSync(bool on);
  // Analyses the track again with this tempo as the suggestion (done by
  // "SC-streaming" at its next pass).
  void SetForceLockBPM(float bpm);
  void SkipBeatPrev();
  void SkipBeatNext();
  void SkipBarPrev();
  void SkipBarNext();
  int GetOriginalKeyIndex();
  int GetCurrentKeyIndex();

  // --- Scratch, bend and search (the state and its threads: sound_source_scratch.h) ---
  // The gestures set the transport's speed, pitch and position.
  // Mouse or skin jog wheel (main thread). relative 1: values are frame
  // offsets; 0: pointer coordinates (31 frames per unit).
  void ScratchMouseBegin(int startValue, int relative);
  void ScratchMouseMove(int value);
  void ScratchMouseEnd();
  // Controller jog wheels.
  void ScratchJogWheelMove(int value, int previous, int encoding, int touch, int rate);
  void ScratchJogWheelBegin();
  void ScratchJogWheelHold(int touched);
  void SearchJogWheelMove(int delta, int range);
  // The application's jog-mode action: toggles only while playing and not
  // scratching.
  void ToggleJogScratchMode();
  void BendDown_Click();
  void BendDown_UnClick();
  void BendUp_Click();
  void BendUp_UnClick();
  void SetTimecodedVinylMode(int on);
  // Every GUI tick (render thread).
  void BendAndSearch_TimerFunction();
  // Every 25 ms on the "scratch" thread (idleLimit 7), while a deck scratches.
  void ScratchTimerUpdate(int idleLimit);

 private:
  // Streaming pass and its parts.
  bool UnSyncThreadProc_DISK();
  void reportTrackPlayed();
  void drainPlayEvents();
  void handleLoadRequest();
  void fillAroundPosition();
  bool fillLoop(int from, int to);
  // "SC-streaming": the decode found the track's true length (frames): the block table, the length
  // and the display data follow it.
  void adoptTrackLength(int frames);
  // Waits until the audio thread is outside GetSamples (memory it read may then be freed).
  void waitForAudioThreadToLeave();
  void sendServiceEvent(int type, int fromFrames, int toFrames);
  // From any thread but the audio thread (may allocate).
  void queuePlayEvent(int type, int from, int to);
  // From the audio thread: never allocates; an event finding the queue full is counted and dropped.
  void queuePlayEventFromAudio(int type, int from, int to);
  void wakeStreaming();
  // A load was asked for: wakes "SC-streaming", and "SC-dsp" from its rest.
  void wakeForLoad();
  // No track is open and no load is pending (the load flag is read before the open state: the pass that
  // opens a track sets the state before it clears the flag, so one of the two is always seen).
  bool emptyAndIdle() const;
  // "SC-streaming" (asked on that thread): the deck is empty and idle, no play event waits for the
  // streaming service and no played report is due: the pass would do nothing.
  bool streamingMayRest() const;
  // "SC-streaming": the open track has played long enough and has not been reported.
  bool trackPlayedDue() const;
  // "SC-dsp": the deck is empty and idle and the audio thread asked for no wake-up: no look-ahead to
  // prepare and nothing to pass on.
  bool dspMayRest() const;

  // Look-ahead key lock ("SC-dsp"): on while a key shift is set (or the
  // switch above is on).
  bool lookAheadOn() const;
  // The scaler's pitch for a buffer made at tempo: the key shift, times the
  // tempo when key lock is off (the speed moves the pitch as it does on the
  // variable-speed reader).
  double lookAheadPitch(double tempo) const;
  // Audio thread: the active buffer holds the frames the next frames output
  // frames play (from the pending seek's position when one waits).
  bool lookAheadCovers(int frames) const;
  bool UnSyncThreadProc_DSP();
  void resetKeyLockState();
  void closeLookAhead();
  void prepareLookAhead(LookAheadBuffer& b, double position, double speed, double ratio);
  void fillLookAhead(LookAheadBuffer& b);
  bool lookAheadPathWanted() const;
  void renderLookAhead(float* buffer, int frames, bool commit);
  void readLookAhead(const LookAheadMeta& meta, const LookAheadBuffer& b, double position, float& left,
                     float& right, bool& covered) const;

  // Audio thread.
  // The start of a buffer: queued commands, a cue return, cue-set arming and
  // the pending seek.
  void beginBuffer();
  void renderVariableSpeed(float* buffer, int frames);
  void renderVariableSpeedDry(float* buffer, int frames);
  void announceSeekFrom(double from, double to);
  bool neighbourhoodDecoded(double position, double speed, int frames) const;
  void readFrame(long frame, float& left, float& right) const;
  void readFrameWrapped(long frame, int length, float& left, float& right) const;
  void readJumpFrame(long frame, int length, float& left, float& right) const;
  int levelFor(double speed, bool withTimecode) const;
  void planKeyLockJump(double position, double speed, int length);
  // Whether the key lock's correlation of frames [a, a + n) with the frames lag later has all its frames
  // (it counts 0 otherwise).
  bool correlationReady(int a, int n, int lag) const;
  void applyNominalSpeed();
  // PlayPause and PlayStatusChanged for either side; audioThread picks the non-allocating event path.
  void setPlaying(int mode, bool audioThread);
  void reportPlayStatus(int on, bool audioThread);

  // Analysis hooks of the decoding path.
  void prepareAnalysis();
  // The display data of a track whose block count changed while it is decoded.
  void resizeAnalysis(int blocks);
  // The blocks of the stored stripe data of the track being opened (its true length when it was
  // analysed), -1 when it has none.
  int storedStripeBlocks();
  bool loadDetailsFromDatabase();
  void analyseBlock(int index, const ZRAudioBlock* block);
  void finishDecoding();
  bool UnSyncThreadProc_BPM();
  // A track too short for a tempo: its length goes to the record and the library (no tempo, no gain).
  void recordDurationWithoutTempo(int durationMs);
  void saveDetailsToDatabase();
  void releaseAnalysis();
  void takeOverCuesAndLoops(const TZRDatabaseTrack& record);
  void placeAutoCues(bool useArrayA, float thresholdIn, float thresholdOut);
  void applyForcedAnalysis();
  void applyHandedOverBeatMark();
  void setBeatBitsFromDisplay(int from, int to);
  bool beatMarkedAt(int point) const;
  int findBeatMark(int from, int to) const;
  int nearestBeatSample(int back, int forward);

  // Cues and loops.
  bool readyForCommands() const;
  void runCommands(double& position);
  void runCommand(const DeckCommand& c, double& position);
  void loopInEnd(double position);
  int fixedLoopBeat(int sixtyfourths);
  void loopFixed(int sixtyfourths, bool fromBeat, double position);
  void instantLoop(int sixtyfourths, double position);
  void resizeLoop(int delta, double position);
  void moveLoop(int delta, double position);
  void reLoop();
  void exitLoop(bool immediate);
  void leaveLoop();
  // Leaves the loop as a pending exit does: in slip mode the position goes on by the frames playback would
  // have moved meanwhile.
  void leaveLoopWithSlip(double& position);
  // A paused deck plays no wrap that would carry a pending change of its loop or its exit: it takes them
  // at once.
  void settlePausedLoop(double& position);
  void recallLoop(int start, int end);
  void skipFrames(int delta, double& position);
  // Audio thread: the slip's start (when none runs) and its end.
  void beginSlip(double position);
  void endSlip(double& position);
  bool loopChangeAllowed();
  // Loop housekeeping and wrap for one frame of the reader; readOffset 1
  // when the reader outputs frame floor(position) - 1, 0 when it outputs
  // floor(position). True while a loop is active (the reader then skips its
  // end-of-track check).
  bool loopFrame(double& position, double speed, int readOffset);
  void publishLoop();
  void resetCuesAndLoops(int length);
  void storeSavedLoop(int slot, int start, int end);
  void cueReturn(double& position);
  void endJogScratch();

  // Beats and sync (audio thread).
  void CalculateNearestBeatsInfo();
  // How far the overlap key lock's splicing has put the play position from
  // the middle it moves round at the deck's speed (audio thread).
  double keyLockSpliceOffset() const;
  void TryToSyncToOtherDeck(bool force);
  bool syncChecks(CSoundSource* other, int& newPitch);
  void skipBeats(int beats);
  int scratchTarget() const;
};
