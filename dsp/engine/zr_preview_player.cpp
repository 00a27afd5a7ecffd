/*
 * Streams one decoded file through a ring buffer to the audio thread. A worker thread made in the
 * constructor calls AsyncStreamingFunction on each timed pass or wake. Under fileLock, each pass
 * decodes one block onward from the streamed frame. GetSamples copies whole buffers out of the
 * ring and advances the position. The open, playing and end-pending flags share one atomic word
 * with a count of opens, changed by compare and swap, so the end mark GetSamples sets lands only
 * if nothing paused, closed or reopened the player meanwhile. deliverEvents, run from
 * GetCurrentPos, hands that mark to the callback.
 */
#include "dsp/engine/zr_preview_player.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "codecs/zr_master_codec.h"
#include "common/zr_engine_rate.h"
#include "common/zr_logging.h"
#include "common/zr_ring_buffer.h"
#include "common/zr_thread.h"

namespace {

// Two floats per stereo frame; every ring byte count is converted with it.
constexpr int kBytesPerFrame = 2 * sizeof(float);
constexpr ZRThreadPriority kStreamingPriority = 1;

// A steady clock, so the smoothed position does not jump when the wall clock is set.
int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

ZRPreviewPlayer::ZRPreviewPlayer(int playerId, bool playAfterOpening, bool timerOnly)
    : id(playerId),
      playAfterOpen(playAfterOpening),
      codec(std::make_unique<ZRMasterCodec>(playerId + 40)),
      decodeBuffer(std::make_unique<float[]>(2 * kDecodeFrames)),
      ring(std::make_unique<ZRRingBuffer>(kRingBytes, true)) {
  request.format = TDSPAudioFormat{kEngineFrameRate, 2, 32, 32, 0, 0};
  if (timerOnly) ZRLOG("ZRPreviewPlayer: the timer-only mode is left out; the player streams");
  // The rest predicate lets the thread sleep between wakes while streamingMayRest holds.
  streamingThread = std::make_unique<ZRThread>(&ZRPreviewPlayer::streaming_thread_function, this,
                                               kStreamingPriority, kStreamingIntervalMs, "streamingPreview",
                                               [this] { return streamingMayRest(); });
}

ZRPreviewPlayer::~ZRPreviewPlayer() {
  // The thread is stopped before fileLock is taken, so the close does not race a decode step.
  streamingThread.reset();
  std::lock_guard<std::mutex> lock(fileLock);
  closeLocked();
}

uint32_t ZRPreviewPlayer::changeState(uint32_t set, uint32_t clear, bool newGeneration) {
  uint32_t old = state.load(std::memory_order_acquire);
  for (;;) {
    // Example: old 0x0B (count 1, open, playing), set 4, clear 2: (0x0B & ~2) | 4 = 0x0D. With
    // newGeneration, +8 moves only the count above the flag bits, wrapping as unsigned arithmetic
    // does.
    uint32_t next = (old & ~clear) | set;
    if (newGeneration) next += kGenerationStep;
    // On failure, spurious ones included, old is reloaded and the next word is computed again from
    // it.
    if (state.compare_exchange_weak(old, next, std::memory_order_acq_rel, std::memory_order_acquire)) {
      return old;
    }
  }
}

bool ZRPreviewPlayer::OpenFileName(const ZRString& name) {
  std::lock_guard<std::mutex> lock(fileLock);
  if (state.load(std::memory_order_acquire) & kOpen) {
    // Exact: two paths that differ only in case are two files.
    const bool same = fileName == name;
    closeLocked();
    if (same) return true;
  }
  request.path = name;
  request.secondPath = ZRString();
  request.stream = nullptr;
  request.ownsStream = false;
  request.format = TDSPAudioFormat{kEngineFrameRate, 2, 32, 32, 0, 0};
  // On failure any previous file is already closed, so the player ends up closed.
  if (!codec->openFileOrStream(&request, 1.0f)) {
    ZRLOG("ZRPreviewPlayer::OpenFileName -- file not opened '%s', selfId=%d, tag=%d", name, id, tag.load());
    return false;
  }
  const int frames = request.format.totalFrames;
  // No frames counts as no audio; the end-pending bit is cleared so no stale end is reported.
  if (frames <= 0) {
    codec->close();
    changeState(0, kEndPending, false);
    ZRLOG("ZRPreviewPlayer::OpenFileName -- file size 0");
    return false;
  }
  length.store(frames);
  lengthSeconds.store(frames / static_cast<double>(kEngineFrameRate));
  // Ring, counters and position are reset while the player is not open, before kOpen is set.
  ring->clear();
  streamed.store(0);
  endKnown.store(false);
  position.store(0);
  fileName = name;
  // A new count of opens: nothing the audio thread decided about the previous file applies to this one.
  changeState(kOpen | (playAfterOpen ? kPlaying : 0), kEndPending | kPlaying, true);
  // Decoding starts now instead of at the thread's next timed pass.
  wakeStreaming();
  return true;
}

void ZRPreviewPlayer::Close() {
  std::lock_guard<std::mutex> lock(fileLock);
  closeLocked();
}

void ZRPreviewPlayer::closeLocked() {
  // Already closed: nothing changes, and the count of opens stays.
  if (!(state.load(std::memory_order_acquire) & kOpen)) return;
  // The count moves before the codec closes, so an end mark the audio thread is about to set for
  // this file fails its compare.
  changeState(0, kOpen | kPlaying | kEndPending, true);
  codec->close();
  length.store(0);
  lengthSeconds.store(0.0);
  fileName = ZRString();
}

ZRString ZRPreviewPlayer::GetFileName() {
  std::lock_guard<std::mutex> lock(fileLock);
  return fileName;
}

void ZRPreviewPlayer::SetPlaying(bool on) {
  if (on) {
    // On a closed player only the bit is set; GetPlaying stays false, and OpenFileName sets
    // kPlaying afresh from play-after-open.
    changeState(kPlaying, 0, false);
    // A paused player's thread rests; playing, the audio thread takes from the ring.
    if (streamingThread) streamingThread->wakeUpIfResting();
  } else {
    changeState(0, kPlaying, false);
  }
}

bool ZRPreviewPlayer::GetPlaying() const {
  const uint32_t s = state.load(std::memory_order_acquire);
  return (s & kOpen) && (s & kPlaying);
}

bool ZRPreviewPlayer::IsOpen() const {
  return (state.load(std::memory_order_acquire) & kOpen) != 0;
}

void ZRPreviewPlayer::GetSamples(float* buffer, int frames) {
  // Stamped before any early return, so the smoothed position measures from the latest buffer even
  // when it is silent.
  lastBufferNs.store(nowNs(), std::memory_order_relaxed);
  const uint32_t s = state.load(std::memory_order_acquire);
  const int bytes = frames * kBytesPerFrame;
  if (!(s & kOpen) || !(s & kPlaying) || frames <= 0) {
    if (frames > 0) std::memset(buffer, 0, static_cast<size_t>(bytes));
    return;
  }
  const int startPosition = position.load(std::memory_order_acquire);
  // Read before the ring: once everything is decoded, what the ring holds is all there is.
  const bool allDecoded = IsFullyStreamed();
  // Rounded down to whole frames: 23 bytes with 4-byte floats count as 16.
  const int used = ring->getUsed() / kBytesPerFrame * kBytesPerFrame;
  int taken = 0;
  // A full buffer is taken only when the ring holds it all, and a short tail only once decoding is
  // complete, so an underrun plays silence rather than a partial read.
  if (used >= bytes) {
    taken = ring->getBlock(buffer, bytes) ? frames : 0;
  } else if (allDecoded && used > 0) {
    // The file's last frames, fewer than a buffer.
    taken = ring->getBlock(buffer, used) ? used / kBytesPerFrame : 0;
  }
  // Interleaved: frame n starts at float 2n, so silence starts at float 2 * taken.
  if (taken < frames)
    std::memset(buffer + 2 * taken, 0, static_cast<size_t>(frames - taken) * kBytesPerFrame);
  if (taken > 0) {
    // Only from the value this buffer started with: a seek made meanwhile stands.
    int expected = startPosition;
    // Position 1000 with 512 frames taken becomes 1512; if a seek stored another value meanwhile,
    // the compare fails and the seek's value stays.
    position.compare_exchange_strong(expected, startPosition + taken, std::memory_order_acq_rel);
  }
  // Short of a buffer while still decoding: an underrun, silence until the streaming thread's next pass.
  if (taken == frames || !allDecoded) return;
  // The end: only for the file this buffer started with, and only while it still plays.
  uint32_t expected = s;
  // Also reached with nothing taken at the very end. The compare uses the word read at the top,
  // count included: a pause, close or reopen since then makes it fail. On success playback stops
  // and the end waits for deliverEvents.
  state.compare_exchange_strong(expected, (s & ~kPlaying) | kEndPending, std::memory_order_acq_rel);
}

void ZRPreviewPlayer::GetSamplesShort(short*, int) {}

void ZRPreviewPlayer::BeforeGetSamples(int) {}

void ZRPreviewPlayer::deliverEvents() {
  // Clearing the bit and learning whether it was set happen in one step, so two threads reading
  // the position report one end at most once.
  const uint32_t old = changeState(0, kEndPending, false);
  if (!(old & kEndPending)) return;
  // The tag passed is the one current at delivery.
  if (EndCallback callback = endCallback.load()) callback(kEventEnd, tag.load(), id);
}

int ZRPreviewPlayer::GetCurrentPos() {
  deliverEvents();
  return GetCurrentPosNoCallbacks();
}

int ZRPreviewPlayer::GetCurrentPosNoCallbacks() {
  return IsOpen() ? position.load(std::memory_order_acquire) : 0;
}

int ZRPreviewPlayer::GetLength() {
  return IsOpen() ? length.load(std::memory_order_acquire) : 0;
}

float ZRPreviewPlayer::GetCurrentPosSmoothed() {
  // Not open: GetCurrentPos still delivers pending events and yields 0.
  if (!IsOpen()) return static_cast<float>(GetCurrentPos() / static_cast<double>(kEngineFrameRate));
  double seconds = position.load(std::memory_order_acquire) / static_cast<double>(kEngineFrameRate);
  if (GetPlaying()) {
    const int64_t last = lastBufferNs.load(std::memory_order_relaxed);
    // Clamped at zero against clock skew; a position one second in, read 20 ms after the last
    // buffer, gives 1.02 s.
    if (last > 0) seconds += std::max<int64_t>(0, nowNs() - last) * 1e-9;
  }
  return static_cast<float>(seconds);
}

void ZRPreviewPlayer::SetPosition1(int frames) {
  std::lock_guard<std::mutex> lock(fileLock);
  if (!IsOpen()) return;
  // Negative targets clamp to 0.
  const int target = std::max(0, frames);
  // Position and streamed move together and the ring is emptied under fileLock: the next decode
  // step starts at the target, and the audio thread's advance from its old start fails its
  // compare.
  position.store(target, std::memory_order_release);
  streamed.store(target, std::memory_order_release);
  ring->clear();
  wakeStreaming();
}

double ZRPreviewPlayer::getPosPercent() {
  const int pos = GetCurrentPos();
  const int len = GetLength();
  // Zero length, closed included, gives 0 instead of a division by zero.
  return len > 0 ? static_cast<double>(pos) / len : 0.0;
}

void ZRPreviewPlayer::setPosPercent(double fraction) {
  const double target = fraction * GetLength();
  // Rejects NaN and infinite targets; the rest is rounded and clamped to 0..INT32_MAX, so 0.5 of
  // 1001 frames rounds 500.5 to 501.
  if (!std::isfinite(target)) return;
  SetPosition1(static_cast<int>(std::clamp(std::lround(target), 0L, static_cast<long>(INT32_MAX))));
}

int ZRPreviewPlayer::GetBufferedFrames() const {
  return ring->getUsed() / kBytesPerFrame;
}

void ZRPreviewPlayer::SetMixInPoint(double seconds) {
  mixInSeconds.store(seconds);
  // Both units are kept in step so each getter reads without converting; seconds to frames rounds
  // to the nearest frame.
  mixInFrames.store(static_cast<int>(std::lround(seconds * kEngineFrameRate)));
}

void ZRPreviewPlayer::SetMixOutPoint(double seconds) {
  mixOutSeconds.store(seconds);
  mixOutFrames.store(static_cast<int>(std::lround(seconds * kEngineFrameRate)));
}

void ZRPreviewPlayer::SetMixInPointFrames(int frames) {
  mixInFrames.store(frames);
  mixInSeconds.store(frames / static_cast<double>(kEngineFrameRate));
}

void ZRPreviewPlayer::SetMixOutPointFrames(int frames) {
  mixOutFrames.store(frames);
  mixOutSeconds.store(frames / static_cast<double>(kEngineFrameRate));
}

void ZRPreviewPlayer::wakeStreaming() {
  if (streamingThread) streamingThread->wakeUpNow();
}

bool ZRPreviewPlayer::streamingMayRest() const {
  const uint32_t s = state.load(std::memory_order_acquire);
  // Closed rests; playing never rests, since the audio thread drains the ring; paused rests once
  // the ring is above the refill mark or the whole file is streamed.
  if (!(s & kOpen)) return true;
  if (s & kPlaying) return false;
  return ring->getUsed() > kRefillBelowBytes || IsFullyStreamed();
}

void ZRPreviewPlayer::AsyncStreamingFunction() {
  std::lock_guard<std::mutex> lock(fileLock);
  // A step only decodes while the ring holds at most kRefillBelowBytes.
  if (!IsOpen() || ring->getUsed() > kRefillBelowBytes) return;
  const int from = streamed.load(std::memory_order_acquire);
  int total = length.load(std::memory_order_acquire);
  // The container's announced length is an estimate (a VBR MP3 without its header is off by a second
  // or more): once the decoder has met the end, its length holds; until then the sound goes on as long
  // as the decoder delivers.
  const int decoded = codec->getDecodedLength();
  // A negative decoded length means the decoder has not met the end; a known one replaces the
  // estimate but never drops below what was already streamed.
  if (decoded > 0 && decoded != total) {
    total = std::max(decoded, from);
    setLength(total);
  }
  if (decoded >= 0) endKnown.store(true, std::memory_order_release);
  // The end is known and everything up to it is streamed: nothing to decode.
  if (from >= total && decoded >= 0) return;
  const int got = codec->getSamples(decodeBuffer.get(), kDecodeFrames, from);
  // The stream ends at from: a longer estimate shrinks to it, so IsFullyStreamed turns true and
  // GetSamples can mark the end.
  if (got < 1) {
    // The decoder stopped delivering: the stream ends here.
    if (from < total) setLength(from);
    endKnown.store(true, std::memory_order_release);
    streamed.store(std::min(from, total), std::memory_order_release);
    return;
  }
  // With the end known, the block is cut to what remains: total 1000, from 900 and got 300 keep
  // 100. Before that every delivered frame is kept and the length grows to cover it.
  const int frames = codec->getDecodedLength() >= 0 ? std::min(got, std::max(total, from) - from) : got;
  if (from + frames > total) setLength(from + frames);
  ring->putBlock(decodeBuffer.get(), frames * kBytesPerFrame);
  // streamed moves only after the ring holds the frames, so IsFullyStreamed never counts frames
  // the audio thread cannot read yet.
  streamed.store(from + frames, std::memory_order_release);
}

void ZRPreviewPlayer::setLength(int frames) {
  length.store(frames, std::memory_order_release);
  lengthSeconds.store(frames / static_cast<double>(kEngineFrameRate));
}

bool ZRPreviewPlayer::streaming_thread_function(void* player) {
  static_cast<ZRPreviewPlayer*>(player)->AsyncStreamingFunction();
  return true;
}
