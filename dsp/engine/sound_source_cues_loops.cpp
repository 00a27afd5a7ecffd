// The deck's cues, loops and markers. Their state, and how the loop operations reach the audio thread,
// is in sound_source_cues_loops.h.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/zr_logging.h"
#include "dsp/engine/sound_source.h"
#include "dsp/fast_log2.h"

namespace {

// Holds a deck's cue slots, saved loops, active loop and track markers. Button and UI calls either
// write the atomic cue slots directly or, for loop work, enqueue a DeckCommand stamped with the
// track generation. The audio thread drains that queue in runCommands and edits the one loop
// struct. Loop changes are staged in the next* fields and take effect at a loop wrap in loopFrame,
// or at once in settlePausedLoop while paused. Other threads see the loop only through
// loopPublished, and each saved loop is one packed 64-bit atomic, so its start and end are always
// read together.
constexpr const char* kCueColors[12] = {"#FF0000", "#00FF00", "#0000FF", "#FFFF00", "#FF00FF", "#00FFFF",
                                        "#FF3F3F", "#3FFF3F", "#3F3FFF", "#FFFF3F", "#FF3FFF", "#3FFFFF"};

// Start goes in the low 32 bits and end in the high 32, each cast through uint32, so an empty
// slot's -1 survives the round trip: packLoop(-1, -1) sets every bit and loopStartOf and loopEndOf
// both give back -1.
uint64_t packLoop(int start, int end) {
  return static_cast<uint64_t>(static_cast<uint32_t>(start)) |
         (static_cast<uint64_t>(static_cast<uint32_t>(end)) << 32);
}

int loopStartOf(uint64_t packed) {
  return static_cast<int32_t>(static_cast<uint32_t>(packed & 0xffffffffu));
}

int loopEndOf(uint64_t packed) {
  return static_cast<int32_t>(static_cast<uint32_t>(packed >> 32));
}

}  // namespace

// ---------------------------------------------------------------------------
// Cues

int CSoundSource::getCuePos(int cue) {
  // A closed deck reports 0 for every cue slot.
  if (!opened.load(std::memory_order_acquire)) return 0;
  // -1 stands for the currently selected cue slot.
  if (cue == -1) cue = currentCue.load();
  if (cue < 0 || cue >= kCueSlots) return 0;
  return cues[cue].load();
}

void CSoundSource::setCuePos(int frames, int cue) {
  if (cue == -1) cue = currentCue.load();
  if (cue < 0 || cue >= kCueSlots) return;
  cues[cue].store(frames);
  // Mix-in and mix-out set by hand are flagged as the user's (frames > 0) so that placeAutoCues
  // keeps them; setting them to 0 hands them back to automatic placement.
  if ((cue == kMixInCue || cue == kMixOutCue) && currentRecordValid.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> guard(detailsLock);
    (cue == kMixInCue ? currentSong_Details.cueInUser : currentSong_Details.cueOutUser) = frames > 0;
  }
}

void CSoundSource::SetCueAtCurrentPos() {
  // Setting the cue consumes the armed state; the play position is floored to a whole frame.
  cueSetArmed.store(0);
  setCuePos(static_cast<int>(std::floor(playPosition.load(std::memory_order_relaxed))), -1);
}

void CSoundSource::ClearCurrentCue() {
  setCuePos(0, -1);
}

void CDeckCuesLoops::SetCurrentCue(int cue) {
  if (cue >= 0 && cue < kCueSlots) currentCue.store(cue);
}

void CSoundSource::getCueColor(int cue, char out[8]) {
  if (!out) return;
  if (cue == -1) cue = currentCue.load();
  const char* color = "#000000";
  if (opened.load(std::memory_order_acquire) && cue >= 0 && cue < kCueSlots) {
    // The first 12 slots have their own entry in kCueColors; higher valid slots share one fixed
    // string, and a closed deck or bad slot gets another.
    color = cue < 12 ? kCueColors[cue] : "#FFFFFF";
  }
  // Every colour string is 7 characters plus its terminator, so copying 8 bytes always
  // NUL-terminates out.
  std::memcpy(out, color, 8);
}

int CSoundSource::GetMixInCue() {
  if (!opened.load(std::memory_order_acquire)) return 0;
  const int cue = cues[kMixInCue].load();
  // A mix-in cue in the second half of the track counts as none: with a length of 1,000,000
  // frames, a stored cue of 600,000 returns 0.
  return cue < lengthFrames.load(std::memory_order_acquire) / 2 ? cue : 0;
}

int CSoundSource::GetMixOutCue() {
  const int length = GetLength();
  const int cue = cues[kMixOutCue].load();
  // The mix-out cue must lie after the midpoint and before the end, otherwise the length itself is
  // returned: length 1000 with a cue at 400 gives 1000.
  return cue > length / 2 && cue < length ? cue : length;
}

void CSoundSource::CUE() {
  if (!trackReady.load(std::memory_order_acquire)) return;
  const double position = playPosition.load(std::memory_order_relaxed);
  const bool isPlaying = playing.load(std::memory_order_acquire) != 0;
  // At exactly the cue: playing does nothing; paused starts a preview and sets playSwallow so that
  // CUEUnClick can bring the deck back.
  if (position == static_cast<double>(getCuePos(-1))) {
    if (isPlaying) return;
    // A cue preview: releasing CUE returns to the cue.
    PlayPause(-1);
    playSwallow.store(1);
    return;
  }
  // Paused away from the cue with cue-set armed: the press moves the cue here instead of
  // returning.
  if (!isPlaying && cueSetArmed.load()) {
    setCuePos(static_cast<int>(std::floor(position)), -1);
    cueSetArmed.store(0);
    return;
  }
  cueSetArmed.store(0);
  playSwallow.store(0);
  // Otherwise the return itself is done on the audio thread by cueReturn.
  cueReturnRequest.store(1, std::memory_order_release);
}

void CSoundSource::CUEUnClick() {
  if (!playSwallow.load()) return;
  // Acts only after a preview; once the deck is 4 or more frames off the cue, CUE runs again from
  // a position off the cue and ends in a return request.
  if (std::abs(getCuePos(-1) - GetCurrentPos()) >= 4) CUE();
}

void CSoundSource::CUEplay() {
  // Starts playback if stopped, drops any loop at once and seeks to the cue, so the deck plays
  // from the cue.
  if (!playing.load(std::memory_order_acquire)) {
    playing.store(1, std::memory_order_release);
    PlayStatusChanged(1);
  }
  cueSetArmed.store(0);
  queueCommand(kCmdExitLoop, 1);
  SetPositionAsync(getCuePos(-1));
  alwaysInSync.store(false);
  cueReturnRequest.store(0, std::memory_order_release);
}

void CSoundSource::BackToTop() {
  // Stops the deck, clears jog search and scratch state, drops any loop and seeks to frame 0.
  if (playing.load(std::memory_order_acquire)) {
    playing.store(0, std::memory_order_release);
    PlayStatusChanged(0);
  }
  jogSearchSum.store(0);
  jogScratchMode.store(0);
  queueCommand(kCmdExitLoop, 1);
  SetPositionAsync(0.0);
  cueReturnRequest.store(0, std::memory_order_release);
  cueSetArmed.store(0);
}

bool CSoundSource::GetCanSetCuePointNow() const {
  // A cue may be set while armed and either paused or scratching.
  return cueSetArmed.load() && (!playing.load(std::memory_order_acquire) || scratching.load());
}

// Audio thread: the CUE button's return.
void CSoundSource::cueReturn(double& position) {
  // Audio thread. Stops playback and drops the loop immediately, so the deck rests on the cue.
  if (playing.load(std::memory_order_acquire)) {
    playing.store(0, std::memory_order_release);
    reportPlayStatus(0, true);
  }
  jogSearchSum.store(0);
  jogScratchMode.store(0);
  alwaysInSync.store(false);
  exitLoop(true);
  // The slot index is clamped, so a stray currentCue cannot index past cues.
  const int cue = cues[std::clamp(currentCue.load(), 0, kCueSlots - 1)].load();
  // A cue at or past the track's end leaves the position where it is.
  if (cue < lengthFrames.load(std::memory_order_acquire)) {
    announceSeekFrom(position, cue);
    position = cue;
  }
  // A load request cleared the ready flag; only its own open sets it again.
  if (!(loadFlag.load(std::memory_order_acquire) & 1)) trackReady.store(1, std::memory_order_release);
}

// ---------------------------------------------------------------------------
// Loop operations: queued for the audio thread

void CDeckCuesLoops::queueCommand(int type, int a, int b) {
  // The generation stamp lets runCommands drop commands that were queued before resetCuesAndLoops
  // opened a new track.
  commands.enqueue(DeckCommand{type, a, b, trackGeneration.load(std::memory_order_acquire)});
}

void CDeckCuesLoops::DoLoopInEnd() {
  queueCommand(kCmdLoopInEnd);
}

void CDeckCuesLoops::DoLoopFixed(int sixtyfourths, bool fromBeat) {
  // In loop mode 1 a fixed loop becomes an instant loop, ending at the play position instead of
  // starting there.
  if (loopMode.load() == 1) {
    DoInstantLoopFixed(sixtyfourths);
    return;
  }
  queueCommand(kCmdLoopFixed, sixtyfourths, fromBeat ? 1 : 0);
}

void CDeckCuesLoops::DoInstantLoopFixed(int sixtyfourths) {
  queueCommand(kCmdInstantLoop, sixtyfourths);
}

void CDeckCuesLoops::ResizeLoop(int deltaFrames) {
  queueCommand(kCmdResizeLoop, deltaFrames);
}

void CDeckCuesLoops::MoveLoop(int deltaFrames) {
  queueCommand(kCmdMoveLoop, deltaFrames);
}

void CDeckCuesLoops::ReLoop() {
  queueCommand(kCmdReLoop);
}

void CDeckCuesLoops::ExitLoop(int immediate) {
  queueCommand(kCmdExitLoop, immediate ? 1 : 0);
}

void CDeckCuesLoops::SlipJump(int frames) {
  queueCommand(kCmdSlipJump, frames);
}

void CDeckCuesLoops::SlipLoop(int frames, int sixtyfourths) {
  queueCommand(kCmdSlipLoop, frames, sixtyfourths);
}

void CDeckCuesLoops::SlipEnd() {
  queueCommand(kCmdSlipEnd);
}

void CDeckCuesLoops::SetSlipSpeedRatio(double ratio) {
  // A ratio of zero or less is ignored.
  if (ratio > 0) slipSpeedRatio.store(ratio, std::memory_order_relaxed);
}

void CSoundSource::SaveOrRecallLoopNo(int slot) {
  // Commands are refused while a load is pending or the deck is stopping, not ready or closed.
  if (slot < 0 || slot >= kSavedLoops || !readyForCommands()) return;
  const uint64_t saved = savedLoops[slot].load();
  const int start = loopStartOf(saved), end = loopEndOf(saved);
  const TLoopInfo now = GetLoopInfo();
  // A filled slot toggles: if its loop is the active one (same start) the deck leaves it at the
  // saved end, otherwise it is recalled and playback is started.
  if (start >= 0 && end >= 0) {
    if (now.active && now.start == start) {
      queueCommand(kCmdLeaveSavedLoop, end);
    } else {
      queueCommand(kCmdRecallLoop, start, end);
      PlayPause(1);
    }
  } else if (now.active) {
    storeSavedLoop(slot, now.start, now.end);
  }
}

void CSoundSource::SetLoopNo(int slot, int start, int end) {
  if (slot < 0 || slot >= kSavedLoops || !readyForCommands()) return;
  storeSavedLoop(slot, start, end);
}

void CSoundSource::storeSavedLoop(int slot, int start, int end) {
  savedLoops[slot].store(packLoop(start, end));
}

int CDeckCuesLoops::GetLoopNoStart(int slot) const {
  if (slot < 0 || slot >= kSavedLoops) return -1;
  return loopStartOf(savedLoops[slot].load());
}

int CDeckCuesLoops::GetLoopNoEnd(int slot) const {
  if (slot < 0 || slot >= kSavedLoops) return -1;
  return loopEndOf(savedLoops[slot].load());
}

TLoopInfo CSoundSource::GetLoopInfo() const {
  // A closed deck reports no loop.
  if (!opened.load(std::memory_order_acquire)) return TLoopInfo{};
  return loopPublished.read();
}

int CSoundSource::GetCurrentLoopSize() {
  const TLoopInfo info = GetLoopInfo();
  // -1 means no active loop, unlike GetLoopSizeIn64Divisions which reports 0.
  return info.active ? info.length : -1;
}

int CSoundSource::GetLoopSizeIn64Divisions() {
  const TLoopInfo info = GetLoopInfo();
  return info.active ? ConvertSamplesTo64BeatDivisions(info.length, true) : 0;
}

bool CSoundSource::readyForCommands() const {
  // Bit 0 of loadFlag marks a pending load.
  return !(loadFlag.load(std::memory_order_acquire) & 1) && !stopping.load(std::memory_order_acquire) &&
         trackReady.load(std::memory_order_acquire) && opened.load(std::memory_order_acquire);
}

// ---------------------------------------------------------------------------
// Loop state on the audio thread

void CSoundSource::publishLoop() {
  loopPublished.publish(loop);
  // loopDirty is set by every loop change on the audio thread and cleared only here.
  loopDirty = false;
}

// On "SC-streaming" while the deck is closed (the audio thread leaves a closed
// deck alone): the state of a newly opened track.
void CSoundSource::resetCuesAndLoops(int length) {
  // All cues go to 0 except mix-out, which starts at the track's end; every saved loop becomes
  // empty (-1, -1).
  for (int i = 0; i < kCueSlots; ++i) cues[i].store(0);
  cues[kMixOutCue].store(length);
  currentCue.store(0);
  for (int i = 0; i < kSavedLoops; ++i) storeSavedLoop(i, -1, -1);
  playSwallow.store(0);
  cueSetArmed.store(0);
  // The previous track's loop, last loop included, means nothing here.
  loop = TLoopInfo{};
  publishLoop();
  slipActive = false;
  slipPublished.store(false, std::memory_order_release);
  // Commands queued for the previous track are dropped from now on.
  trackGeneration.fetch_add(1, std::memory_order_acq_rel);
}

void CSoundSource::runCommands(double& position) {
  const uint32_t generation = trackGeneration.load(std::memory_order_acquire);
  DeckCommand c;
  // The queue is drained completely on each call; stale or unready commands are discarded, not
  // kept for later.
  while (commands.try_dequeue(c)) {
    if (c.generation != generation || !readyForCommands()) continue;
    runCommand(c, position);
  }
  // loopFrame does not run while paused, so staged loop changes and exits are applied here
  // instead.
  if (!playing.load(std::memory_order_acquire)) settlePausedLoop(position);
}

void CSoundSource::settlePausedLoop(double& position) {
  if (!loop.active) return;
  if (loop.exitPending) {
    leaveLoopWithSlip(position);
    return;
  }
  // Nothing is staged when next and current bounds agree.
  if (loop.nextStart == loop.start && loop.nextEnd == loop.end) return;
  loop.wraps = 0;
  loop.start = loop.nextStart;
  loop.end = loop.nextEnd;
  loop.length = loop.nextLength;
  loop.changePending = false;
  loopDirty = true;
  loopStateChanged.store(true);
}

void CSoundSource::runCommand(const DeckCommand& c, double& position) {
  switch (c.type) {
    case kCmdLoopInEnd:
      loopInEnd(position);
      break;
    case kCmdLoopFixed:
      loopFixed(c.a, c.b != 0, position);
      break;
    case kCmdInstantLoop:
      instantLoop(c.a, position);
      break;
    case kCmdResizeLoop:
      resizeLoop(c.a, position);
      break;
    case kCmdMoveLoop:
      moveLoop(c.a, position);
      break;
    case kCmdReLoop:
      reLoop();
      break;
    case kCmdExitLoop:
      exitLoop(c.a != 0);
      break;
    case kCmdRecallLoop:
      recallLoop(c.a, c.b);
      break;
    case kCmdLeaveSavedLoop:
      // The loop is cut to the saved end and then left; exitLoop(false) only marks the exit, so
      // loopFrame ends it at the next allowed wrap.
      if (loop.active) {
        loop.end = loop.nextEnd = c.a;
        loop.length = loop.nextLength = loop.end - loop.start + 1;
        exitLoop(false);
      }
      break;
    case kCmdSkip:
      skipFrames(c.a, position);
      break;
    case kCmdSlipJump:
    case kCmdSlipLoop: {
      // Slip keeps the position the deck would have reached, so a jump is taken even if the target
      // is refused.
      beginSlip(position);
      if (loop.active || loop.inMarked) leaveLoop();
      const int length = lengthFrames.load(std::memory_order_acquire);
      // A target outside the track is ignored, but slip has already begun.
      if (c.a >= 0 && c.a < length) {
        announceSeekFrom(position, c.a);
        position = c.a;
      }
      // A slip loop then starts a fixed loop at the new position.
      if (c.type == kCmdSlipLoop && c.b > 0) loopFixed(c.b, false, position);
      break;
    }
    case kCmdSlipEnd:
      endSlip(position);
      break;
    default:
      break;
  }
  // Set after every command, including ones that changed nothing.
  loopDirty = true;
}

void CSoundSource::loopInEnd(double position) {
  // loopInEnd has three states: an active loop is halved, a marked loop-in gets its end, and
  // otherwise a loop-in is marked on a beat.
  if (loop.active) {
    resizeLoop(-loop.length / 2, position);
    return;
  }
  const int beat = static_cast<int>(lrintf(GetCurrentBeatSize()));
  if (beat <= 0) return;
  beatFrames.store(beat);
  if (loop.inMarked) {
    loop.inMarked = false;
    const double d = std::fabs(position - loop.nextStart);
    // Worked example: beat 22050 frames, 30000 frames from the loop-in: a sixteenth is 1378.125
    // frames, n = 21, floor(log2 21) = 4, k = 5, so the loop is 22050 * 32 / 16 = 44100 frames,
    // two beats.
    const double n = std::floor(d / (beat / 16.0));
    // The next power of two of sixteenth beats above the distance.
    const int k = static_cast<int>(std::floor(fastLog2(static_cast<float>(n)))) + 1;
    const int64_t frames = (static_cast<int64_t>(beat) << (k & 31)) / 16;
    const double g = loop.nextStart + static_cast<double>(frames);
    // An end past the track drops the loop-in, since inMarked was already cleared.
    if (lrint(g) >= lengthFrames.load(std::memory_order_acquire)) {
      loop.nextEnd = 0;
      return;
    }
    // The end is inclusive, so the length comes out as exactly the computed frame count.
    loop.end = loop.nextEnd = static_cast<int>(lrint(g - 1));
    loop.length = loop.nextLength = loop.end - loop.start + 1;
    loop.slipFrames = 0;
    loop.active = true;
    loopStateChanged.store(true);
    return;
  }
  loop.wraps = 0;
  loop.inMarked = true;
  // The loop-in is snapped by nearestBeatSample with a window of three quarters of a beat.
  loop.start = loop.nextStart = nearestBeatSample(beat * 3 / 4, -1);
}

// The common start of the fixed-size loops: the size of the active loop
// again leaves it; otherwise the beat length in frames (0: nothing to do).
int CSoundSource::fixedLoopBeat(int sixtyfourths) {
  if (sixtyfourths <= 0) return 0;
  if (loop.active && ConvertSamplesTo64BeatDivisions(loop.length, true) == sixtyfourths) {
    exitLoop(false);
    return 0;
  }
  loop.inMarked = false;
  const int beat = static_cast<int>(lrintf(GetCurrentBeatSize()));
  beatFrames.store(beat);
  return beat;
}

void CSoundSource::loopFixed(int sixtyfourths, bool fromBeat, double position) {
  const int beat = fixedLoopBeat(sixtyfourths);
  if (beat <= 0) return;
  // The loop length in frames: 32 sixty-fourths at 22050 frames a beat give 11025.
  const int64_t x = static_cast<int64_t>(sixtyfourths) * beat / 64;
  int g;
  // An active loop keeps its start and only its end is staged, so the change waits for a wrap.
  if (loop.active) {
    g = loop.nextStart;
  } else {
    loop.wraps = 0;
    // A new loop of a beat or more with fromBeat starts on a beat; shorter ones start at the play
    // position.
    g = sixtyfourths >= 64 && fromBeat ? nearestBeatSample(beat - 1, 1)
                                       : static_cast<int>(std::floor(position));
    loop.start = loop.nextStart = g;
  }
  // A loop that would run past the track is not made.
  if (lrint(static_cast<double>(x + g)) >= lengthFrames.load(std::memory_order_acquire)) {
    if (!loop.active) loop.nextEnd = 0;
    return;
  }
  // The end is inclusive: start + x - 1, so the length is x frames.
  const int end = static_cast<int>(lrint(static_cast<double>(x + g - 1)));
  loop.nextEnd = end;
  loop.nextLength = end - g + 1;
  if (loop.active) {
    loop.changePending = loop.nextEnd != loop.end;
  } else {
    loop.end = end;
    loop.length = loop.nextLength;
    loop.slipFrames = 0;
  }
  loop.active = true;
  loopStateChanged.store(true);
}

void CSoundSource::instantLoop(int sixtyfourths, double position) {
  const int beat = fixedLoopBeat(sixtyfourths);
  if (beat <= 0) return;
  const int x = static_cast<int>(static_cast<int64_t>(sixtyfourths) * beat / 64);
  // An active loop keeps its end and moves its start, staged for the next wrap.
  if (loop.active) {
    // Clamped at the track's start, where the loop may already begin.
    loop.nextStart = std::max(0, static_cast<int>(lrint(static_cast<double>(loop.nextEnd) - x + 1)));
    loop.nextLength = loop.nextEnd - loop.nextStart + 1;
    loop.changePending = loop.nextStart != loop.start;
  } else {
    loop.wraps = 0;
    // A new loop ends at the play position and reaches back x frames.
    loop.end = loop.nextEnd = static_cast<int>(std::floor(position));
    // A loop longer than what was played starts at the track's start.
    loop.start = loop.nextStart = std::max(0, loop.end - x);
    loop.length = loop.nextLength = loop.end + 1 - loop.start;
    loop.slipFrames = 0;
  }
  loop.active = true;
  loopStateChanged.store(true);
}

void CSoundSource::resizeLoop(int delta, double position) {
  // Only one staged change at a time; a second resize waits until the first has taken effect.
  if (!loop.active || loop.changePending) return;
  // The new length must stay above 3/64 of a beat, and the end must stay inside the track.
  if (ConvertSamplesTo64BeatDivisions(delta + loop.nextLength, true) <= 3) return;
  if (loop.nextEnd + delta >= lengthFrames.load(std::memory_order_acquire)) return;
  loop.nextEnd += delta;
  loop.nextLength = loop.nextEnd - loop.start + 1;
  loop.changePending = true;
  // Paused with the position inside the new bounds, the change applies at once, since no wrap will
  // come.
  if (!playing.load(std::memory_order_acquire) && loop.nextStart < position && position < loop.nextEnd) {
    loop.wraps = 0;
    loop.start = loop.nextStart;
    loop.end = loop.nextEnd;
    loop.length = loop.nextLength;
    loop.changePending = false;
    loopStateChanged.store(true);
  }
}

void CSoundSource::moveLoop(int delta, double position) {
  if (!loop.active || loop.changePending) return;
  // Moving needs nothing already staged in the next bounds, and both moved ends must stay inside
  // the track.
  if (loop.nextStart != loop.start || loop.nextEnd != loop.end) return;
  if (loop.end + delta >= lengthFrames.load(std::memory_order_acquire) || loop.start + delta < 0) return;
  loop.nextStart = loop.start + delta;
  loop.nextEnd = loop.end + delta;
  loop.nextLength = loop.length;
  loop.changePending = true;
  if (!playing.load(std::memory_order_acquire) && loop.nextStart < position && position < loop.nextEnd) {
    loop.wraps = 0;
    loop.start = loop.nextStart;
    loop.end = loop.nextEnd;
    loop.changePending = false;
    loopStateChanged.store(true);
  }
}

void CSoundSource::reLoop() {
  // A last length of 43 frames or less, including none ever stored, leaves nothing to re-enter.
  if (loop.lastLength <= 43) return;
  loop.start = loop.nextStart = loop.lastStart;
  loop.end = loop.nextEnd = loop.lastEnd;
  loop.length = loop.nextLength = loop.lastLength;
  loop.active = true;
  loop.inMarked = false;
  loop.changePending = loop.exitPending = false;
  loop.slipFrames = loop.wraps = 0;
  loopStateChanged.store(true);
}

void CSoundSource::exitLoop(bool immediate) {
  // The loop is remembered for reLoop before anything else.
  if (loop.active) {
    loop.lastStart = loop.start;
    loop.lastEnd = loop.end;
    loop.lastLength = loop.length;
  } else if (!loop.inMarked) {
    return;
  }
  // An ordinary loop is not left here but marked, and loopFrame leaves it at an allowed wrap.
  if (!immediate && loop.active && !loop.inMarked) {
    loop.exitPending = true;
    return;
  }
  if (!immediate && loop.inMarked) {
    const int s = ConvertSamplesTo64BeatDivisions(loop.active ? loop.length : -1, true);
    // A loop shorter than a beat exits only after whole beats: at 16 sixty-fourths it needs a wrap
    // count divisible by 4.
    if (s > 0 && s < 64 && loop.wraps % (64 / s) != 0) {
      loop.exitPending = true;
      return;
    }
  }
  leaveLoop();
}

void CSoundSource::leaveLoop() {
  const bool was = loop.active;
  loop.nextEnd = 0;
  loop.active = false;
  loop.inMarked = false;
  loop.exitPending = false;
  loop.changePending = false;
  loop.slipFrames = loop.wraps = 0;
  loopDirty = true;
  // loopStateChanged is raised only if a loop was actually active.
  if (was) loopStateChanged.store(true);
}

void CSoundSource::leaveLoopWithSlip(double& position) {
  // In loop mode 1, leaving jumps ahead by the frames the loop held back, as if playback had never
  // looped.
  const int slip = loopMode.load(std::memory_order_relaxed) == 1 ? loop.slipFrames : 0;
  leaveLoop();
  if (slip != 0) {
    announceSeekFrom(position, position + slip);
    position += slip;
  }
}

void CSoundSource::recallLoop(int start, int end) {
  loop.start = loop.nextStart = start;
  loop.end = loop.nextEnd = end;
  loop.length = loop.nextLength = end - start + 1;
  loop.active = true;
  loop.inMarked = false;
  loop.changePending = loop.exitPending = false;
  loop.slipFrames = loop.wraps = 0;
  loopStateChanged.store(true);
}

void CSoundSource::beginSlip(double position) {
  // A second begin keeps the first slip position.
  if (slipActive) return;
  slipActive = true;
  slipPosition = position;
  slipPublished.store(true, std::memory_order_release);
}

void CSoundSource::endSlip(double& position) {
  if (!slipActive) return;
  slipActive = false;
  slipPublished.store(false, std::memory_order_release);
  if (loop.active || loop.inMarked) leaveLoop();
  const int length = lengthFrames.load(std::memory_order_acquire);
  // The return target is held inside the track.
  const double target = std::clamp(slipPosition, 0.0, std::max(0.0, length - 1.0));
  announceSeekFrom(position, target);
  position = target;
}

// A beat skip: kept inside an active loop, refused outside the track.
void CSoundSource::skipFrames(int delta, double& position) {
  if (loop.inMarked || scratching.load(std::memory_order_relaxed)) return;
  double target = position + delta;
  if (loop.active) {
    // A skip of a loop's length or more is refused; smaller ones wrap once: loop 1000..1999,
    // position 1900, delta 300 gives 2200, then 1200.
    if (std::abs(delta) >= loop.length) return;
    if (target > loop.end) {
      target -= loop.length;
    } else if (target < loop.start) {
      target += loop.length;
    }
  } else if (target < 0 || target >= lengthFrames.load(std::memory_order_acquire)) {
    return;
  }
  position = target;
}

// Changes of a loop shorter than a beat wait until it has played a whole
// number of beats.
bool CSoundSource::loopChangeAllowed() {
  const int s = ConvertSamplesTo64BeatDivisions(loop.length, true);
  // Worked example: 16 sixty-fourths (a quarter beat) allows changes only when wraps is a multiple
  // of 4.
  return s < 1 || s >= 64 || loop.wraps % (64 / s) == 0;
}

bool CSoundSource::loopFrame(double& position, double speed, int readOffset) {
  // Returns true while the loop governs the position.
  if (!loop.active && !loop.inMarked) return false;
  // Moving 32 bufferBeatSize or more from a marked loop-in abandons it.
  if (loop.inMarked && std::fabs(position - loop.start) >= 32.0 * bufferBeatSize) {
    exitLoop(false);
    loopDirty = true;
  }
  if (!loop.active) return false;
  // While scratching the loop stays active but nothing wraps.
  if (scratching.load(std::memory_order_relaxed)) return true;

  const bool nextDiffers = loop.nextStart != loop.start || loop.nextEnd != loop.end;
  if (nextDiffers || loop.exitPending) {
    const bool allowed = loopChangeAllowed();
    if (allowed && nextDiffers) {
      loop.wraps = 0;
      const bool inside = position > loop.nextStart && position < loop.nextEnd;
      // A loop moved nearly its own length or more takes effect at once when playback is outside
      // the old bounds, since it may never reach a wrap.
      const bool jumpedOver = std::abs(loop.nextStart - loop.start) > loop.length - 50 &&
                              (position < loop.start || position > loop.end);
      if (inside || jumpedOver) {
        loop.start = loop.nextStart;
        loop.end = loop.nextEnd;
        loop.length = loop.nextLength;
        loop.changePending = false;
        loopStateChanged.store(true);
      }
      loopDirty = true;
    }
    if (allowed && loop.exitPending) {
      leaveLoopWithSlip(position);
      return false;
    }
  }

  // Wrap, so that the frames heard are exactly start..end: the reader
  // outputs frame floor(position) - readOffset.
  const double lo = speed < 0 ? loop.start + readOffset : loop.start;
  // Forward example: start 1000, end 1999, readOffset 0, length 1000: position 2000.5 wraps to
  // 1000.5.
  const double hi = speed < 0 ? loop.end + readOffset + 1 : loop.end + readOffset;
  double target = position;
  if (position > hi) {
    target = position - loop.length;
    // A position more than a loop length outside falls back to the loop's edge.
    if (target < lo || target > hi) target = loop.start + readOffset;
  } else if (position < lo) {
    target = position + loop.length;
    if (target < lo || target > hi) target = loop.end + readOffset;
  } else {
    return true;
  }
  announceSeekFrom(position, target);
  position = target;
  ++loop.wraps;
  // Slip counts the frames playback would have moved on, in its direction.
  loop.slipFrames += speed < 0 ? -loop.length : loop.length;
  loopDirty = true;
  return true;
}

// ---------------------------------------------------------------------------
// Markers

void CSoundSource::GetTrackMarkers(TTrackMarker** out, int& count) {
  count = 0;
  // The list lives in the deck's markers array and is rebuilt on each call; at most kMaxMarkers
  // entries are added.
  if (out) *out = markers;
  const int length = GetLength();
  if (length <= 0) return;
  const int current = currentCue.load();
  const auto add = [&](int frames, const ZRString& label, int kind) {
    if (count >= kMaxMarkers) return;
    TTrackMarker& m = markers[count++];
    m.label = label;
    m.r = m.g = m.b = m.a = 1.0f;
    // Positions are fractions of the track length.
    m.position = static_cast<float>(frames) / static_cast<float>(length);
    m.penWidth = 1;
    m.kind = kind;
  };
  if (autoCueEnabled.load()) {
    // A selected mix cue shows its raw value; otherwise the checked getters are used, which return
    // 0 or the length for a cue that is out of place.
    const int in = current == kMixInCue ? cues[kMixInCue].load() : GetMixInCue();
    if (in >= 1) add(in, ZRString("In"), kMarkerMixIn);
    const int out = current == kMixOutCue ? cues[kMixOutCue].load() : GetMixOutCue();
    // A mix-out at the track's end gives no marker.
    if (out > 0 && out < length - 1) add(out, ZRString("Out"), kMarkerMixOut);
  }
  for (int i = 0; i < kHotCueCount; ++i) {
    const int cue = cues[i].load();
    // The selected hot cue is skipped here and added below with its own kind.
    if (cue > 0 && i != current) add(cue, ZRString::format("%d", i + 1), kMarkerHotCue);
  }
  if (current < kHotCueCount && cues[current].load() > 0) {
    add(cues[current].load(), ZRString::format("%d", current + 1), kMarkerCurrentCue);
  }
  const TLoopInfo info = GetLoopInfo();
  if (info.active) {
    add(info.start, ZRString(">"), kMarkerLoopStart);
    add(info.end, ZRString(), kMarkerLoopEnd);
  }
  for (int i = 0; i < kSavedLoops; ++i) {
    const uint64_t saved = savedLoops[i].load();
    const int start = loopStartOf(saved), end = loopEndOf(saved);
    // A saved loop starting where the active loop starts is left out, so that its start is not
    // drawn twice.
    if (start < 0 || end < 0 || (info.active && start == info.start)) continue;
    add(start, ZRString::format("%d", i + 1), kMarkerSavedLoopStart);
    add(end, ZRString(), kMarkerSavedLoopEnd);
  }
  insertionSort_Markers(markers, count);
}

void CDeckCuesLoops::insertionSort_Markers(TTrackMarker* list, int count) {
  // Ascending by position; the strict comparison keeps markers at equal positions in the order
  // they were added.
  for (int i = 1; i < count; ++i) {
    TTrackMarker m = list[i];
    int j = i - 1;
    while (j >= 0 && list[j].position > m.position) {
      list[j + 1] = list[j];
      --j;
    }
    list[j + 1] = m;
  }
}
