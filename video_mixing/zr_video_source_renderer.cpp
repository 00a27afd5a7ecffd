/*
 * Keeps a deck's video pictures in step with its audio position: a worker pass (DVThreadFunction)
 * decodes frames from the deck's ZRDecoderVideo into a ring of pixel buffers, and RenderToTexture
 * picks the buffered frame nearest the position and uploads it. StartPlayback sizes and allocates
 * the ring and starts the worker; StopPlayback stops the worker before freeing the buffers. Slot
 * times and lastWritten_ are shared under ringLock_, the seek flag and rest state through atomics.
 * RenderToTexture also reads the decoder's state word, restarting the ring when a video opens and
 * stopping it when one closes.
 */
#include "video_mixing/zr_video_source_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "codecs/zr_decoder_video.h"
#include "common/zr_engine_rate.h"
#include "common/zr_logging.h"
#include "common/zr_texture.h"
#include "common/zr_thread.h"
#include "dsp/engine/zr_audio_signal_source.h"

namespace {

// The audio source reports positions in samples at this rate; dividing by it gives seconds.
constexpr double kSampleRate = kEngineFrameRate;
constexpr int kRingSize64Bit = 128;
constexpr int kRingSize32Bit = 64;
constexpr int kRingSizeOtherPlayers = 20;
// ringRange starts lo here, so an empty ring yields lo above any target and every target counts as
// outside the decoded range.
constexpr double kNoSlotLow = 9.2233720368547758e18;  // 2^63: above every frame time

// One seek flag per decoder id. The decoder calls its seek announcement on the thread that seeks the
// deck, possibly while a renderer goes away; the flag it sets is never freed, so a late call is harmless.
std::atomic<bool> g_seekFlags[ZRDecoderVideo::kRegistrySize + 1];

// Ids outside the registry share the one extra flag at the end, e.g. id -1 uses
// g_seekFlags[kRegistrySize].
std::atomic<bool>* seekFlagFor(int id) {
  if (id < 0 || id >= ZRDecoderVideo::kRegistrySize) return &g_seekFlags[ZRDecoderVideo::kRegistrySize];
  return &g_seekFlags[id];
}

unsigned char* allocateFrame(size_t bytes) {
  // The decoder writes with 16-byte aligned stores.
  const size_t rounded = (bytes + 15) / 16 * 16;
  return static_cast<unsigned char*>(std::aligned_alloc(16, rounded));
}

}  // namespace

// Example: 1920 x 1080 at 25 fps, look-ahead 0.5, maxSlots 128: frameBytes 8294400, needed
// ceil(1.0 x 25) + 2 = 27, affordable floor(268435456 / 8294400) = 32, so 32 slots. A rate that is
// not finite or not positive counts as 30, a rate above 240 as 240; a width of 0 gives frameBytes
// 1, so the result is maxSlots.
int ZRVideoSourceRenderer::ringSlotsFor(int width, int height, double framesPerSecond,
                                        double lookAheadSeconds, int maxSlots) {
  const double frameBytes = std::max(1.0, static_cast<double>(width) * std::max(height, 1) * 4.0);
  const double rate =
      std::isfinite(framesPerSecond) && framesPerSecond > 0 ? std::min(framesPerSecond, 240.0) : 30.0;
  const double needed = std::ceil((lookAheadSeconds + 0.5) * rate) + 2;
  const double affordable = std::floor(static_cast<double>(kRingByteBudget) / frameBytes);
  return static_cast<int>(
      std::clamp(std::max(needed, affordable), 1.0, static_cast<double>(std::max(maxSlots, 1))));
}

ZRVideoSourceRenderer::ZRVideoSourceRenderer(int id, int useOpenGL, ZRAudioSignalSource* audioSource,
                                             TextureCreatedCallback textureCreated)
    : id_(id),
      useOpenGL_(useOpenGL),
      audioSource_(audioSource),
      textureCreated_(textureCreated),
      seekAnnounced_(seekFlagFor(id)) {
  // Ids 0 and 1 get the large ring (128 slots with 8-byte pointers, else 64); every higher id gets
  // 20.
  if (id > 1) {
    ringSize_ = kRingSizeOtherPlayers;
  } else {
    ringSize_ = sizeof(void*) == 8 ? kRingSize64Bit : kRingSize32Bit;
  }
  // Without a decoder, decoder_ stays null and StartPlayback, DVThreadFunction and RenderToTexture
  // all return at once.
  decoder_ = ZRDecoderVideo::getCodecById(id);
  if (decoder_ == nullptr) {
    ZRLOG("ZRVideoSourceRenderer -- ERROR -- can not get codec object");
    return;
  }
  // Cleared before registering, so an announcement left by an earlier renderer with the same id
  // does not force a seek.
  seekAnnounced_->store(false);
  decoder_->SetOnAnnounceSeekToSampleCallBack(&ZRVideoSourceRenderer_OnAnnounceSeekToSample, seekAnnounced_);
  decoder_->attachRenderer();
}

ZRVideoSourceRenderer::~ZRVideoSourceRenderer() {
  StopPlayback();
  // A decoder no longer registered under id_ is not touched; StopPlayback has already stopped the
  // worker and freed the ring.
  if (ZRDecoderVideo* decoder = liveDecoder()) {
    decoder->SetOnAnnounceSeekToSampleCallBack(nullptr, nullptr);
    decoder->setRendererDetached();
  }
  texture_.reset();
}

ZRDecoderVideo* ZRVideoSourceRenderer::liveDecoder() const {
  if (decoder_ == nullptr || ZRDecoderVideo::getCodecById(id_) != decoder_) return nullptr;
  return decoder_;
}

// seekFlag is the pointer given at registration; the seconds and flag arguments are ignored.
void ZRVideoSourceRenderer::ZRVideoSourceRenderer_OnAnnounceSeekToSample(void* seekFlag, float, int) {
  if (seekFlag != nullptr) static_cast<std::atomic<bool>*>(seekFlag)->store(true, std::memory_order_release);
}

int ZRVideoSourceRenderer::GetVideoWidth() const {
  return playing_ != 0 ? frameWidth_ : -1;
}

void ZRVideoSourceRenderer::GetVideoSourcePosAndLen(double& position, double& length, int) const {
  if (audioSource_ == nullptr) {
    position = 0;
    length = -1;
    return;
  }
  position = audioSource_->GetCurrentPos() / kSampleRate;
  length = audioSource_->GetLength() / kSampleRate;
}

bool ZRVideoSourceRenderer::DV_thread_function(void* source) {
  static_cast<ZRVideoSourceRenderer*>(source)->DVThreadFunction();
  return true;
}

// ---- the ring -------------------------------------------------------------------------------------

void ZRVideoSourceRenderer::emptyRingLocked() {
  // Buffers are kept; lastWritten_ -1 makes the next decodeInto start at slot 0. The caller holds
  // ringLock_.
  for (int i = 0; i < ringSize_; ++i) slots_[i].time = -1;
  lastWritten_ = -1;
}

bool ZRVideoSourceRenderer::ringRange(double& lo, double& hi) {
  std::lock_guard<std::mutex> guard(ringLock_);
  lo = kNoSlotLow;
  hi = -1;
  bool any = false;
  for (int i = 0; i < ringSize_; ++i) {
    const double t = slots_[i].time;
    if (t < 0) continue;
    any = true;
    if (t < lo) lo = t;
    if (t > hi) hi = t;
  }
  return any;
}

bool ZRVideoSourceRenderer::decodeInto(int samplePos) {
  ZRDecoderVideo* decoder = decoder_;
  int slot = -1;
  {
    std::lock_guard<std::mutex> guard(ringLock_);
    // Searches from the slot after the last written one, wrapping and passing over slots without a
    // buffer. With 128 slots, 32 in use and lastWritten_ 31, steps 1 to 96 find nothing, and step
    // 97 gives slot (31 + 97) % 128 = 0.
    for (int step = 1; step <= ringSize_; ++step) {
      const int candidate = (lastWritten_ + step) % ringSize_;
      if (slots_[candidate].pixels != nullptr) {
        slot = candidate;
        break;
      }
    }
    if (slot < 0) return false;  // no buffer could be allocated
    slots_[slot].time = -1;      // out of the render thread's choice while it is written
  }
  double time = -1;
  // Decoding runs outside the lock, so the render thread can keep choosing and uploading other
  // slots meanwhile.
  const bool decoded = decoder->GetNextFrame(slots_[slot].pixels, &time, samplePos);
  // On failure the slot stays at -1 (empty) and lastWritten_ is unchanged.
  if (!decoded) return false;
  // For ids 2 and up, frame times are made relative to the first frame's time.
  if (id_ >= 2) time -= decoder->GetFirstFramePts();
  std::lock_guard<std::mutex> guard(ringLock_);
  slots_[slot].time = time;
  lastWritten_ = slot;
  return true;
}

void ZRVideoSourceRenderer::DVThreadFunction() {
  ZRDecoderVideo* decoder = decoder_;
  if (decoder == nullptr || decoder->getState() != 0) return;
  const bool cdg = decoder->IsCDG();
  const double ahead = cdg ? kLookAheadSecondsCDG : kLookAheadSeconds;
  double pos = 0, len = -1;
  GetVideoSourcePosAndLen(pos, len, 0);
  double target = pos + ahead;
  // With a known length the target wraps: length 10 s, position 9.8 s, look-ahead 0.5 s gives
  // 10.3, so the target becomes 0.3.
  if (len > 0 && target > len) target -= len;
  const double previous = lastDecodePosition_;
  lastDecodePosition_ = pos;

  // Only a CDG's reader needs to hear of seeks: a video finds its place from the position itself.
  bool seekAnnounced = seekAnnounced_->exchange(false, std::memory_order_acq_rel);
  if (!cdg) seekAnnounced = false;

  double lo = 0, hi = 0;
  ringRange(lo, hi);
  // Outside means the target is not in (lo, hi]; a CDG decodes only when the target passes its
  // newest frame.
  const bool outside = target <= lo || target > hi;
  const bool wanted = (cdg ? target > hi : outside) || seekAnnounced;
  if (!wanted) {
    // Nothing to decode at a position that stood still over a whole interval: rest until it moves.
    if (pos == previous) {
      restPosition_.store(pos, std::memory_order_relaxed);
      rests_.store(true, std::memory_order_release);
    }
    return;
  }

  bool nearPosition = false;
  {
    std::lock_guard<std::mutex> guard(ringLock_);
    for (int i = 0; i < ringSize_ && !nearPosition; ++i) {
      nearPosition = slots_[i].time >= 0 && std::fabs(slots_[i].time - pos) <= kShowWithinSeconds;
    }
  }
  int sample = -1;
  // The first pass after StartPlayback reads on from the decoder's place; a CDG seeks only on an
  // announced seek.
  if (!nearPosition && primed_ && !(cdg && !seekAnnounced)) {
    const int rate = decoder->GetSampleRate();
    sample = static_cast<int>(std::lround(rate * pos));
    {
      std::lock_guard<std::mutex> guard(ringLock_);
      emptyRingLocked();
    }
    // A pass right after a reseek cannot find the position unchanged, so it does not rest.
    lastDecodePosition_ = -1;
    // At 44100 Hz and position 10 s (sample 441000): going forward it seeks to 436590 (0.1 s
    // early); after a backward jump or for a CDG, to 396900 (1 s early). Near 0 it clamps to 0.
    if (cdg || previous > pos) {
      sample = sample > rate ? sample - rate : 0;
    } else {
      sample = sample > rate / 10 ? sample - rate / 10 : 0;
    }
  }
  const bool decoded = decodeInto(sample);
  primed_ = true;
  // Without a first frame there is no newest time to catch up from: the pass ends.
  if (!decoded || decoder->getState() != 0) return;

  // Reads on until the newest frame reaches pos + ahead / 2 (pos + 0.25 s for video), at most 64
  // frames per pass.
  for (int n = 0; n < kMaxCatchUpFrames; ++n) {
    double newest;
    {
      std::lock_guard<std::mutex> guard(ringLock_);
      if (lastWritten_ < 0) return;
      newest = slots_[lastWritten_].time;
    }
    if (newest >= pos + ahead / 2) return;
    decodeInto(-1);
    // The state word is checked after each frame, so an opening or closing video ends the
    // catch-up.
    if (decoder->getState() != 0) return;
  }
}

// ---- playback -------------------------------------------------------------------------------------

void ZRVideoSourceRenderer::StartPlayback() {
  if (playing_ != 0 || decoder_ == nullptr) return;
  const int width = decoder_->GetFrameWidth();
  const int height = decoder_->GetFrameHeight();
  if (width <= 0 || height <= 0) {
    ZRLOG("ZRVideoSourceRenderer: no picture size (%dx%d); playback not started", width, height);
    return;
  }
  seekAnnounced_->store(false);
  lastShownTime_ = -1;
  lastDecodePosition_ = -1;
  primed_ = false;
  frameWidth_ = width;
  frameHeight_ = height;
  {
    std::lock_guard<std::mutex> guard(ringLock_);
    lastWritten_ = -1;
    bool failed = false;
    // The size is computed in size_t, so width x height x 4 is not limited by int.
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    // Slots without a buffer are passed over by the decoding: the ring is as long as its buffers.
    slotsInUse_ = ringSlotsFor(width, height, decoder_->GetFrameRate(),
                               decoder_->IsCDG() ? kLookAheadSecondsCDG : kLookAheadSeconds, ringSize_);
    for (int i = 0; i < ringSize_; ++i) {
      // Slots past slotsInUse_ get no buffer, and decodeInto passes over them.
      slots_[i].pixels = i < slotsInUse_ ? allocateFrame(bytes) : nullptr;
      slots_[i].time = -1;
      if (i < slotsInUse_ && slots_[i].pixels == nullptr) failed = true;
    }
    // Playback still starts; slots whose allocation failed are passed over.
    if (failed) ZRLOG("CRITICAL ERROR -- can not allocate memory for the video frames !!!");
  }
  rests_.store(false);
  restPosition_.store(-1);
  // The last argument reports a rest only while rests_ holds and no seek is announced.
  thread_ = std::make_unique<ZRThread>(
      &ZRVideoSourceRenderer::DV_thread_function, this, 1, kDecodeIntervalMs, "videoSourceRenderer",
      [this] { return rests_.load(std::memory_order_acquire) && !seekAnnounced_->load(std::memory_order_acquire); });
  playing_ = 1;
}

void ZRVideoSourceRenderer::StopPlayback() {
  if (playing_ == 0) return;
  playing_ = 0;
  // The thread writes the buffers: it goes first.
  thread_.reset();
  // Frees all kMaxSlots slots, not only ringSize_; std::free of a null buffer does nothing.
  freeBuffers();
}

void ZRVideoSourceRenderer::endRestAt(double position) {
  if (!rests_.load(std::memory_order_acquire) || !thread_) return;
  if (position == restPosition_.load(std::memory_order_relaxed) &&
      !seekAnnounced_->load(std::memory_order_acquire))
    return;
  // rests_ is cleared before the wake-up, so the woken worker does not rest again at once.
  rests_.store(false, std::memory_order_release);
  thread_->wakeUpIfResting();
}

void ZRVideoSourceRenderer::freeBuffers() {
  std::lock_guard<std::mutex> guard(ringLock_);
  lastWritten_ = -1;
  for (int i = 0; i < kMaxSlots; ++i) {
    std::free(slots_[i].pixels);
    slots_[i].pixels = nullptr;
    slots_[i].time = -1;
  }
}

// ---- render thread --------------------------------------------------------------------------------

void ZRVideoSourceRenderer::RenderToTexture(void* device, void* context) {
  // Reset on every call, so textureChanged reports only this call.
  textureChanged_ = false;
  ZRDecoderVideo* decoder = decoder_;
  if (decoder == nullptr) return;
  uint32_t state = decoder->getState();
  if (state & ZRDecoderVideo::kStateClosing) {
    StopPlayback();
    // acknowledgeState returns the new word, so an open that arrives with the close is handled
    // just below.
    state = decoder->acknowledgeState();
  }
  if (state & ZRDecoderVideo::kStateOpened) {
    StopPlayback();  // a new video: the ring is made again for its frame size
    StartPlayback();
    decoder->acknowledgeState();
  }
  if (playing_ == 0) return;

  double pos = 0, len = -1;
  GetVideoSourcePosAndLen(pos, len, 1);
  endRestAt(pos);
  const bool cdg = decoder->IsCDG();
  bool created = false;
  bool uploaded = true;
  {
    std::lock_guard<std::mutex> guard(ringLock_);
    int best = -1;
    // Frames an hour or more from the position are never chosen, not even for a CDG.
    double bestDistance = 3600;
    for (int i = 0; i < ringSize_; ++i) {
      const double t = slots_[i].time;
      if (t < 0 || slots_[i].pixels == nullptr) continue;
      const double distance = std::fabs(t - pos);
      if (distance < bestDistance) {
        bestDistance = distance;
        best = i;
      }
    }
    if (best < 0) return;
    if (!cdg && bestDistance > kShowWithinSeconds) return;
    // The same frame with a texture already made: no upload, and textureChanged_ stays false.
    if (slots_[best].time == lastShownTime_ && texture_) return;
    lastShownTime_ = slots_[best].time;
    if (!texture_) {
      const auto engine = useOpenGL_ != 0 ? ZRRenderEngineOpenGL : ZRRenderEngineRGBA;
      texture_.reset(ZRTexture::createTexture(true, 1.0f, engine, device, context));
      created = texture_ != nullptr;
    }
    if (texture_) {
      texture_->setScallingNone(cdg);
      // The upload runs under ringLock_, so the worker cannot empty or rewrite this slot while it
      // is read.
      uploaded = texture_->initWithOrRefreshData(slots_[best].pixels, frameWidth_, frameHeight_,
                                                 ZRPixelFormatBGRA, false);
    }
  }
  // When creation failed, the next call tries again, because the repeat check needs a texture.
  if (!texture_) return;
  if (!uploaded) {
    ZRLOG("error: RenderToTexture: can not refresh data");
    texture_.reset();
    // The texture is dropped and lastShownTime_ reset, so the next call makes a new texture and
    // uploads again.
    lastShownTime_ = -1;
    return;
  }
  textureChanged_ = true;
  // The callback runs only when a new texture received its first upload.
  if (created && textureCreated_ != nullptr) textureCreated_(this);
}
