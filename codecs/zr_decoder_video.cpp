/*
 * Turns a video or CDG karaoke file into picture frames and a sample stream behind the codec
 * interface. open sends the pictures through video_ and the sound through audio_. When no sound
 * opens, it generates silence as long as the pictures. A registry by id lets other code find a
 * decoder. open and close wait, up to kRendererWaitMs, until state_ reads 0 or no attached
 * renderer waits. pictureLock_ keeps GetNextFrame apart from opening and closing the pictures.
 */
#include "codecs/zr_decoder_video.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "common/zr_engine_rate.h"
#include "common/zr_logging.h"
#include "common/zr_memory_istream.h"

namespace {

// A function-local static, built on first use, so the registry works whatever the order of static
// initialisation.
std::mutex& registryLock() {
  static std::mutex lock;
  return lock;
}

// Indexed by decoder id. Ids outside 0..kRegistrySize-1 are never stored, so getCodecById gives
// nullptr for them.
ZRDecoderVideo** registry() {
  static ZRDecoderVideo* slots[ZRDecoderVideo::kRegistrySize] = {};
  return slots;
}

bool readable(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

// The sound of a CDG: the .mp3, else the .wav of the same name. Both letter cases of the ending are
// tried, as the name's case matters on this system and packages often carry upper-case endings.
std::string cdgAudioPath(const std::string& cdgPath) {
  // The stem keeps the dot: "song.cdg" gives "song.", then "song.mp3", "song.MP3", "song.wav" and
  // "song.WAV" are tried in turn. open calls this only for names ending in "cdg".
  const std::string stem = cdgPath.substr(0, cdgPath.size() - 3);
  for (const char* ending : {"mp3", "MP3", "wav", "WAV"}) {
    if (readable(stem + ending)) return stem + ending;
  }
  // Returned even when unreadable: the audio open then fails and the track plays silence.
  return stem + "wav";
}

}  // namespace

ZRCodecBase* makeVideoDecoder(int id) {
  return new ZRDecoderVideo(id);
}

ZRDecoderVideo::ZRDecoderVideo(int id) : ZRCodecBase(id) {
  // A later decoder with the same id takes over the slot; the destructor clears it only while it
  // still points here.
  if (id >= 0 && id < kRegistrySize) {
    std::lock_guard<std::mutex> g(registryLock());
    registry()[id] = this;
  }
}

ZRDecoderVideo::~ZRDecoderVideo() {
  close();
  if (id_ >= 0 && id_ < kRegistrySize) {
    std::lock_guard<std::mutex> g(registryLock());
    if (registry()[id_] == this) registry()[id_] = nullptr;
  }
}

ZRDecoderVideo* ZRDecoderVideo::getCodecById(int id) {
  if (id < 0 || id >= kRegistrySize) return nullptr;
  std::lock_guard<std::mutex> g(registryLock());
  return registry()[id];
}

void ZRDecoderVideo::attachRenderer() {
  rendererDetached_.store(false, std::memory_order_release);
  rendererAttached_.store(true, std::memory_order_release);
}

void ZRDecoderVideo::setRendererDetached() {
  rendererDetached_.store(true, std::memory_order_release);
}

bool ZRDecoderVideo::rendererWaits() const {
  return rendererAttached_.load(std::memory_order_acquire) &&
         !rendererDetached_.load(std::memory_order_acquire);
}

// True once state_ is 0 or the renderer is detached; on timeout it logs and returns false, and
// both callers carry on regardless.
bool ZRDecoderVideo::waitForAcknowledgement(const char* what) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRendererWaitMs);
  while (state_.load(std::memory_order_acquire) != 0 && rendererWaits()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ZRLOG("warning: ZRDecoderVideo - no acknowledgement of the video renderer (%s) within %d ms", what,
            kRendererWaitMs);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

bool ZRDecoderVideo::open(OpenStruct* request) {
  if (!request) return false;
  if (opened_.load()) {
    ZRLOG("warning: ZRDecoderVideo::Open - already opened (1)");
    return false;
  }
  silent_ = false;
  bool isCDG = false;
  if (!request->stream) {
    ZRString lowered = request->path;
    lowered.makeLowercase();
    const std::string lower = lowered.utf8();
    // Compared on a lowercased copy, so "CDG" matches too; without a stream, the name must end in
    // cdg or a secondPath must be given.
    const bool endsCdg = lower.size() >= 3 && lower.compare(lower.size() - 3, 3, "cdg") == 0;
    if (request->secondPath.empty() && !endsCdg) return false;
    isCDG = endsCdg;
    if (opened_.load()) {
      ZRLOG("warning: ZRDecoderVideo::Open - already opened (2)");
      return false;
    }
  }
  waitForAcknowledgement("open");
  // The pictures open from secondPath, the sound from path (or a CDG's sibling file).
  if (request->secondPath.empty()) request->secondPath = request->path;

  std::string audioPath = request->path.utf8();
  if (isCDG) audioPath = cdgAudioPath(audioPath);

  // For these addresses the stream feeds only the sound and the pictures open by name; otherwise
  // the stream feeds the pictures.
  const bool serviceUrl = request->path.contains(ZRString("pulselocker://"));
  std::istream* pictureStream = serviceUrl ? nullptr : request->stream;
  bool pictures;
  {
    std::lock_guard<std::mutex> g(pictureLock_);
    pictures = video_.openVideoStream(request->secondPath, pictureStream, isCDG);
  }
  if (!pictures) {
    ZRLOG("error - OpenVideoStream");
    // After a failed picture open the stream is rewound to its start before it is handed back.
    if (request->stream) {
      request->stream->clear();
      request->stream->seekg(0);
    }
    return false;
  }

  std::istream* audioStream = nullptr;
  if (serviceUrl) {
    audioStream = request->stream;
  } else if (auto* memory = dynamic_cast<ZRMemoryIStream*>(request->stream)) {
    duplicatedStream_ = memory->duplicateStream(false);
    audioStream = duplicatedStream_;
  }
  if (!audio_.openAudioStream(ZRString(audioPath), audioStream, &request->format)) {
    ZRLOG("video without an audio stream/track - generating silence");
    silent_ = true;
    // Stereo 16-bit at the engine rate, as long as the pictures: 3.5 s at 44100 gives 154350
    // frames.
    request->format = TDSPAudioFormat{
        kEngineFrameRate, 2, 16, 16, 0, static_cast<int32_t>(lrintf(video_.getSeconds() * kEngineFrameRate))};
  }
  opened_.store(true, std::memory_order_release);
  // The opened bit is set only after opened_, once both streams are ready.
  state_.fetch_or(kStateOpened, std::memory_order_acq_rel);
  return true;
}

void ZRDecoderVideo::close() {
  if (!opened_.load()) return;
  opened_.store(false, std::memory_order_release);
  state_.fetch_or(kStateClosing, std::memory_order_acq_rel);
  // Only the two decks have renderers that acknowledge a close.
  if ((id_ == 0 || id_ == 1) && rendererWaits()) {
    waitForAcknowledgement("close");
  } else {
    // Without a waiting renderer, the state is cleared at once.
    state_.exchange(0, std::memory_order_acq_rel);
  }
  {
    std::lock_guard<std::mutex> g(pictureLock_);
    video_.closeVideoStream();
  }
  audio_.closeAudioStream();
  delete duplicatedStream_;
  duplicatedStream_ = nullptr;
  silent_ = false;
}

int ZRDecoderVideo::getSamples(char* dst, int frames, int pos) {
  if (silent_) {
    // 4 bytes per frame (two 16-bit channels, as in the silent format); it returns frames every
    // time, so silence never ends on its own.
    if (dst && frames > 0) std::memset(dst, 0, static_cast<size_t>(frames) * 4);
    return frames;
  }
  return audio_.getSamples(dst, frames, pos);
}

int64_t ZRDecoderVideo::getDecodedLength() {
  // Silence lasts exactly as long as the pictures: its length is known from the start (and reads past
  // it still deliver silence, so nothing else would ever tell its end).
  if (silent_) return opened_.load() ? lrintf(video_.getSeconds() * kEngineFrameRate) : -1;
  return audio_.getDecodedLength();
}

// Writing is not supported: nothing is taken.
int ZRDecoderVideo::putSamples(const char* /*src*/, int /*frames*/) {
  return 0;
}

float ZRDecoderVideo::getSeconds() {
  return silent_ ? video_.getSeconds() : audio_.getSeconds();
}

// The frame becomes seconds at the current rate: frame 88200 at 44100 gives 2.0 s.
void ZRDecoderVideo::announceSeekToSample(int frame, bool flag) {
  const SeekCallback callback = seekCallback_.load(std::memory_order_acquire);
  if (callback) {
    callback(seekUser_.load(std::memory_order_acquire), static_cast<float>(frame) / GetSampleRate(),
             flag ? 1 : 0);
  }
}

void ZRDecoderVideo::SetTargetFrameSize(int width, int height, int bytesPerPixel) {
  video_.setTargetFrameSize(width, height, bytesPerPixel);
}

void ZRDecoderVideo::SetOnAnnounceSeekToSampleCallBack(SeekCallback callback, void* user) {
  // The user is stored before the callback, so a reader that sees the new callback also sees its
  // user.
  seekUser_.store(user, std::memory_order_release);
  seekCallback_.store(callback, std::memory_order_release);
}

int ZRDecoderVideo::GetSampleRate() {
  return silent_ ? kEngineFrameRate : audio_.getSampleRate();
}

double ZRDecoderVideo::GetFrameRate() {
  return video_.getFrameRate();
}

int ZRDecoderVideo::GetFrameWidth() {
  return video_.getFrameWidth();
}

int ZRDecoderVideo::GetFrameHeight() {
  return video_.getFrameHeight();
}

double ZRDecoderVideo::GetFirstFramePts() {
  return video_.getFirstFramePts();
}

bool ZRDecoderVideo::IsCDG() {
  return video_.isCDG();
}

bool ZRDecoderVideo::GetNextFrame(void* dst, double* pts, int samplePos) {
  std::lock_guard<std::mutex> g(pictureLock_);
  if (!opened_.load(std::memory_order_acquire) || !video_.isOpened()) return false;
  // Pictures follow the sound's clock while it is open; otherwise the engine rate with a start of
  // 0.
  const bool audioOpen = audio_.isOpened();
  return video_.getNextFrame(dst, pts, samplePos, audioOpen ? audio_.getSampleRate() : kEngineFrameRate,
                             audioOpen ? audio_.getAudioPtsStart() : 0.0, false);
}
