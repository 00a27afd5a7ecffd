/*
 * Puts a list of decoders behind one reader, which opens a file, stream or karaoke package with
 * the first decoder that accepts it and delivers its audio as interleaved floats or shorts at the
 * requested rate and channel count. openFileOrStream checks the path, repairs unfinished WAV/AIFF
 * recordings, switches an mp3/wav to a .cdg beside it, extracts zip packages, then tries the
 * decoders in order. It also checks the source format and sizes the conversion buffers from
 * maxSecondsPerRequest, and only then stores openIndex_. Reads go through decodeToFloat, and
 * through converter_ when the rates differ. close undoes the open and releases any package and
 * owned stream.
 */
#include "codecs/zr_master_codec.h"

#include <algorithm>
#include <climits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cmath>
#include <cstring>

#include "codecs/zr_decoder_ffmpeg.h"
#include "codecs/zr_karaoke_package.h"
#include "codecs/zr_unfinished_recordings.h"
#include "common/zr_files.h"
#include "common/zr_logging.h"
#include "dsp/resample.h"
#include "dsp/sample_formats.h"

// Taken exclusively through ReadSessionGuard by openFileOrStream, getSamples and close, across all
// master codec instances, so those operations run one at a time.
ZRCriticalSection ReadSession;

namespace {

// Set by installKaraokeSupport and read when each codec is built; the atomics let codecs made on
// other threads load a whole pointer. A null factory leaves only the FFmpeg decoder.
std::atomic<ZRVideoDecoderFactory> g_videoDecoderFactory{nullptr};
std::atomic<ZRZipCdgExtractor> g_zipExtractor{nullptr};
std::atomic<ZRZipCdgExtractor> g_zipExtractorFallback{nullptr};

// Only ids up to this value try the video decoder factory.
constexpr int kVideoCodecMaxId = 49;
// This is the upper bound on maxSecondsPerRequest, from which the buffers are sized.
constexpr float kMaxSecondsPerRequest = 2.0f;
// What a source may claim: buffers and work are sized from its rate and channel count, so a broken or
// hostile header must not reach them. 64 channels is the most the FFmpeg converter takes.
constexpr int kMinSourceRate = 1000;
constexpr int kMaxSourceRate = 768000;
constexpr int kMaxSourceChannels = 64;

// Streaming-service track URLs: nothing exists on disk for them.
const char* const kSchemes[] = {"pulselocker://song/", "lirra://track/", "ipod-library://item/"};

// dst[i] = lrintf(src[i] x 32767) held to -32768..32767 (NaN gives -32768): the product is held in the
// 16-bit range, then rounded to the nearest (even) integer, four at a time where SSE2 is there.
void floatsToShorts(const float* src, short* dst, long count) {
  long i = 0;
#if defined(__SSE2__)
  const __m128 scale = _mm_set1_ps(32767.0f);
  const __m128 low = _mm_set1_ps(-32768.0f);
  const __m128 high = _mm_set1_ps(32767.0f);
  // Each round handles eight samples: two vectors of four are converted with the current rounding
  // mode (nearest-even by default) and packed into eight shorts with signed saturation. The scalar
  // loop does the rest, so 13 samples take one round plus 5 scalar steps.
  for (; i + 8 <= count; i += 8) {
    // max_ps gives its second operand for NaN.
    const __m128 a = _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_loadu_ps(src + i), scale), low), high);
    const __m128 b = _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_loadu_ps(src + i + 4), scale), low), high);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                     _mm_packs_epi32(_mm_cvtps_epi32(a), _mm_cvtps_epi32(b)));
  }
#endif
  for (; i < count; ++i) {
    float v = src[i] * 32767.0f;
    // This is written as a negated comparison so that NaN, which fails every comparison, becomes
    // -32768 just as in the vector path.
    if (!(v >= -32768.0f)) v = -32768.0f;
    if (v > 32767.0f) v = 32767.0f;
    dst[i] = static_cast<short>(lrintf(v));
  }
}

// Holds ReadSession for its scope and releases it on every return path.
class ReadSessionGuard {
 public:
  ReadSessionGuard() { ReadSession.enterExclusive(); }
  ~ReadSessionGuard() { ReadSession.leaveExclusive(); }
  ReadSessionGuard(const ReadSessionGuard&) = delete;
  ReadSessionGuard& operator=(const ReadSessionGuard&) = delete;
};

}  // namespace

void ZRMasterCodec::setVideoDecoderFactory(ZRVideoDecoderFactory factory) {
  g_videoDecoderFactory.store(factory);
}

void ZRMasterCodec::setZipCdgExtractors(ZRZipCdgExtractor primary, ZRZipCdgExtractor fallback) {
  g_zipExtractor.store(primary);
  g_zipExtractorFallback.store(fallback);
}

ZRMasterCodec::ZRMasterCodec(int id) {
  addAllCodecs(id);
}

ZRMasterCodec::~ZRMasterCodec() {
  close();
  // Decoders are deleted only after close, which still uses them, in reverse order of addition.
  for (int i = count_ - 1; i >= 0; --i) {
    delete decoders_[i];
    decoders_[i] = nullptr;
  }
  count_ = 0;
}

void ZRMasterCodec::addAllCodecs(int id) {
  // For these ids the factory's picture decoder is added first, so it gets the first try, and the
  // FFmpeg decoder comes after it.
  if (id <= kVideoCodecMaxId) {
    if (ZRVideoDecoderFactory factory = g_videoDecoderFactory.load()) addCodec(factory(id));
  }
  addCodec(new ZRDecoderFFMpeg(id));
}

bool ZRMasterCodec::addCodec(ZRCodecBase* codec) {
  if (!codec) return false;
  // addCodec owns the codec either way: one added to a full list or while open is deleted on the
  // spot. A null codec is just refused.
  if (count_ >= kMaxDecoders || isOpen()) {
    delete codec;
    return false;
  }
  decoders_[count_++] = codec;
  return true;
}

ZRCodecBase* ZRMasterCodec::getOpenCodec() const {
  // The acquire load pairs with the release store at the end of an open, so a reader that sees an
  // index also sees that decoder fully opened.
  const int index = openIndex_.load(std::memory_order_acquire);
  return index >= 0 ? decoders_[index] : nullptr;
}

void ZRMasterCodec::releasePackage() {
  // The extracted files go with the package's last user.
  if (extractedPackage_.endsWithNoCase("cdg")) ZRKaraokePackages::release(extractedPackage_);
  extractedPackage_ = ZRString();
}

void ZRMasterCodec::dropOwnedStream(ZRCodecBase::OpenStruct* request) {
  // The stream is deleted only when the request hands over ownership; nulling it stops a later
  // call from deleting it twice.
  if (request->ownsStream && request->stream) {
    delete request->stream;
    request->stream = nullptr;
  }
}

bool ZRMasterCodec::extractPackage(ZRCodecBase::OpenStruct* request) {
  const ZRZipCdgExtractor primary = g_zipExtractor.load();
  const ZRZipCdgExtractor fallback = g_zipExtractorFallback.load();
  if (!primary && !fallback) {
    ZRLOG("error: zip karaoke packages cannot be opened (no extractor) '%s'", request->path);
    return false;
  }
  // Shared and counted: a package another player has open is not extracted over its files again.
  const ZRString path = ZRKaraokePackages::acquire(request->path, primary, fallback);
  if (path.empty()) {
    ZRLOG("error: the karaoke package '%s' holds no CDG graphics that could be unpacked", request->path);
    return false;
  }
  // The request now names the extracted .cdg, which the decoders open; extractedPackage_ keeps it
  // so it can be released at close or when the open fails.
  request->path = path;
  extractedPackage_ = path;
  return true;
}

bool ZRMasterCodec::openFileOrStream(ZRCodecBase::OpenStruct* request, float maxSecondsPerRequest) {
  if (!request) return false;
  // A value of 5 s is clamped to 2 s; a negative value becomes 0 later, where the buffers are
  // sized.
  if (maxSecondsPerRequest > kMaxSecondsPerRequest) {
    ZRLOG("WARNING: maxSecondsOnRequest=%.3fs is too high, clamping to 2s", maxSecondsPerRequest);
    maxSecondsPerRequest = kMaxSecondsPerRequest;
  }
  ZRLOG("ZRMasterCodec opening '%s'", request->path);
  if (isOpen()) {
    // An open codec refuses a second open, but a stream the caller handed over is still freed.
    dropOwnedStream(request);
    return false;
  }

  bool isServiceUrl = false;
  // Service URLs skip both the existence check and the recording repair.
  for (const char* scheme : kSchemes) isServiceUrl = isServiceUrl || request->path.contains(scheme);
  // A plain path must exist, unless the request writes, reads a stream, or the path ends in '$'.
  if (!isServiceUrl && !request->writeMode && !request->stream && !FileExists(request->path) &&
      !request->path.endsWith("$")) {
    return false;
  }

  // A WAV or AIFF recording that a kill left with sizes short of its samples is repaired before reading.
  if (!isServiceUrl && !request->stream && !request->writeMode &&
      (request->path.endsWithNoCase("wav") || request->path.endsWithNoCase("aif") ||
       request->path.endsWithNoCase("aiff"))) {
    ZRUnfinishedRecordings::repair(request->path);
  }

  // Karaoke: an mp3 or wav with a .cdg beside it opens as CDG (the picture decoder takes the sound from
  // the audio file); a zip package is first extracted into a private folder of its own.
  if (!request->stream) {
    if (request->path.endsWithNoCase("mp3") || request->path.endsWithNoCase("wav")) {
      const ZRString cdg = request->path.getPathAndName() + ZRString(".cdg");
      // For example, song.mp3 with song.cdg beside it opens song.cdg instead.
      if (FileExists(cdg)) request->path = cdg;
    } else if (request->path.endsWithNoCase("zip")) {
      if (!extractPackage(request)) return false;
    }
  }

  // The guard is held for the rest of the open, so no read, open or close of another instance runs
  // meanwhile.
  ReadSessionGuard guard;
  // The winning decoder's open fills request->format with the source's format, while requested_
  // keeps what the caller asked for.
  source_ = request->format;
  requested_ = request->format;
  int winner = -1;
  // The first decoder whose open succeeds wins; a stream request skips decoders that cannot read
  // streams.
  for (int i = 0; i < count_ && winner < 0; ++i) {
    ZRCodecBase* codec = decoders_[i];
    if (!codec) continue;
    if (request->stream && !codec->canOpenStream()) continue;
    if (codec->open(request)) winner = i;
  }
  if (winner < 0) {
    ZRLOG("no suitable codec found");
    dropOwnedStream(request);
    releasePackage();
    return false;
  }

  source_ = request->format;
  // The rate and channels are checked before any buffer size is computed from them; a source of
  // 500 Hz or 0 channels, for example, is closed again.
  if (source_.sampleRate < kMinSourceRate || source_.sampleRate > kMaxSourceRate || source_.channels < 1 ||
      source_.channels > kMaxSourceChannels) {
    ZRLOG("error: unsupported audio format (%d Hz, %d channels) in '%s'", source_.sampleRate,
          source_.channels, request->path);
    decoders_[winner]->close();
    dropOwnedStream(request);
    releasePackage();
    return false;
  }
  // A zero or negative value in the request means the source's value is kept.
  if (requested_.sampleRate <= 0) requested_.sampleRate = source_.sampleRate;
  if (requested_.channels <= 0) requested_.channels = source_.channels;
  request->format = requested_;
  // The reported total frame count is converted from the source rate to the requested rate.
  request->format.totalFrames = static_cast<int32_t>(
      CalculateDestinationSamples(source_.sampleRate, source_.totalFrames, requested_.sampleRate));

  maxSecondsPerRequest_ = std::max(0.0f, maxSecondsPerRequest);
  const int channels = std::max(source_.channels, requested_.channels);
  const int rate = std::max(source_.sampleRate, requested_.sampleRate);
  // The size covers the larger channel count and the larger rate over maxSecondsPerRequest, with
  // one spare frame per second: stereo at 48000 Hz for 2 s gives 2 x 2 x 48001 = 192004 floats.
  const int needed =
      static_cast<int>(lrintf(static_cast<float>(channels) * (maxSecondsPerRequest_ * (rate + 1))));
  // The buffers only grow; a later open that needs less reuses them.
  if (capacity_ < needed) {
    convertBuffer_.reset(new float[needed]);
    shortPathBuffer_.reset(new float[needed]);
    capacity_ = needed;
  }
  if (source_.sampleRate != requested_.sampleRate) {
    // This is the number of frames the converter may pull at once, bounded by the buffer: 192004 /
    // 2 = 96002.
    const int sourceFrames = capacity_ / std::max(source_.channels, requested_.channels);
    const bool converting =
        converter_.open(source_.sampleRate, requested_.sampleRate, requested_.channels, sourceFrames,
                        [this](int64_t pos, int frames, int* got) {
                          *got = decodeToFloat(frames, static_cast<int>(std::min<int64_t>(pos, INT_MAX)));
                          return static_cast<const float*>(convertBuffer_.get());
                        });
    if (!converting) {
      decoders_[winner]->close();
      dropOwnedStream(request);
      releasePackage();
      return false;
    }
  }
  // The stream is kept so that close deletes it; the request's own pointer is left as it is.
  if (request->ownsStream) ownedStream_ = request->stream;
  // openIndex_ is published last with release order, so isOpen and reads see the codec only once
  // the buffers and the converter are ready.
  openIndex_.store(winner, std::memory_order_release);
  return true;
}

int ZRMasterCodec::decodeToFloat(int n, int p) {
  ZRCodecBase* codec = decoders_[openIndex_.load(std::memory_order_relaxed)];
  const int srcChannels = source_.channels;
  const int dstChannels = requested_.channels;
  const int bits = source_.bitsPerSample2;
  float* buffer = convertBuffer_.get();
  const int read = codec->getSamples(reinterpret_cast<char*>(buffer), n, p);
  const int samples = n * srcChannels;
  // What the source did not fill is silence (zero bytes, converted like the rest).
  const size_t width = bits == 8 || bits == 16 || bits == 24 ? static_cast<size_t>(bits / 8) : sizeof(float);
  const size_t filled = static_cast<size_t>(std::clamp(read, 0, n)) * srcChannels * width;
  std::memset(reinterpret_cast<char*>(buffer) + filled, 0, static_cast<size_t>(samples) * width - filled);
  if (codec->getNeedEndianConversion()) ReverseEndianInplace(reinterpret_cast<char*>(buffer), samples, bits);

  // Widen in place from the last sample to the first, so that the wider floats never overwrite raw
  // samples not yet read.
  auto* raw = reinterpret_cast<unsigned char*>(buffer);
  switch (bits) {
    case 8:
      // 8-bit samples are unsigned around 128: 0 gives -1.0 and 255 gives 0.9921875.
      for (int i = samples - 1; i >= 0; --i) buffer[i] = (static_cast<float>(raw[i]) - 128.0f) * 0.0078125f;
      break;
    case 16:
      for (int i = samples - 1; i >= 0; --i) {
        int16_t v;
        std::memcpy(&v, raw + 2 * static_cast<size_t>(i), 2);
        // For example, 16384 gives about 0.5.
        buffer[i] = static_cast<float>(v) * 3.0518e-5f;
      }
      break;
    case 24:
      for (int i = samples - 1; i >= 0; --i) {
        myInt24 v;
        std::memcpy(v.b, raw + 3 * static_cast<size_t>(i), 3);
        buffer[i] = Int24ToFloat(v);
      }
      break;
    default:
      break;  // already floats
  }

  // For fewer channels, each frame keeps its first dstChannels; walking forward is fine because
  // every write lands at or before its read.
  if (dstChannels < srcChannels) {
    for (int f = 0; f < n; ++f) {
      for (int c = 0; c < dstChannels; ++c) buffer[f * dstChannels + c] = buffer[f * srcChannels + c];
    }
  } else if (srcChannels == 1 && dstChannels == 2) {
    // Mono to stereo walks backwards so that frame f is read before positions 2f and 2f+1
    // overwrite it.
    for (int f = n - 1; f >= 0; --f) {
      const float v = buffer[f];
      buffer[2 * f] = v;
      buffer[2 * f + 1] = v;
    }
  } else if (dstChannels > srcChannels) {
    // Other up-mixes repeat the last source channel, walking backwards for the same reason; going
    // from 2 to 4 channels, channels 2 and 3 copy channel 1.
    for (int f = n - 1; f >= 0; --f) {
      for (int c = dstChannels - 1; c >= 0; --c) {
        buffer[f * dstChannels + c] = buffer[f * srcChannels + std::min(c, srcChannels - 1)];
      }
    }
  }
  return read;
}

bool ZRMasterCodec::fitsBuffers(int frames) const {
  // The buffers hold maxSecondsPerRequest; a longer request would overrun them.
  const long sourceFrames = CalculateDestinationSamples(requested_.sampleRate, frames, source_.sampleRate);
  // The check counts the larger of the request and its source-rate frame count, times the larger
  // channel count, against the floats allocated at open.
  const long needed = std::max<long>(sourceFrames, frames) * std::max(source_.channels, requested_.channels);
  if (needed <= capacity_) return true;
  ZRLOG("error: read of %d frames exceeds the %.3fs per request the codec was opened for", frames,
        maxSecondsPerRequest_);
  return false;
}

int ZRMasterCodec::getSamples(float* dst, int frames, int pos) {
  if (frames < kMinFramesPerRequest || pos < 0 || !dst || !isOpen()) return 0;
  if (!fitsBuffers(frames)) return 0;
  ReadSessionGuard guard;
  // With different rates the converter serves the read, calling decodeToFloat itself for source
  // frames.
  if (source_.sampleRate != requested_.sampleRate) return converter_.read(dst, frames, pos);
  const int read = decodeToFloat(frames, pos);
  // The whole request is copied, including the zero-filled part past what the decoder read.
  std::memcpy(dst, convertBuffer_.get(), static_cast<size_t>(frames) * requested_.channels * sizeof(float));
  return read;
}

int ZRMasterCodec::getDecodedLength() {
  ZRCodecBase* codec = getOpenCodec();
  const int64_t length = codec ? codec->getDecodedLength() : -1;
  if (length < 0) return -1;
  // The decoder's length is converted to the requested rate and held to INT_MAX; an unknown
  // (negative) length gives -1.
  return static_cast<int>(std::min<long>(
      INT_MAX,
      CalculateDestinationSamples(source_.sampleRate, static_cast<double>(length), requested_.sampleRate)));
}

int ZRMasterCodec::getSamplesShort(short* dst, int frames, int pos) {
  if (frames < kMinFramesPerRequest || pos < 0 || !dst || !isOpen()) return 0;
  const int channels = requested_.channels;
  // On the fast path (same rate, 16-bit, same channel count) the decoder writes straight into dst,
  // without ReadSession, the fitsBuffers check or any float conversion.
  if (source_.sampleRate == requested_.sampleRate && source_.bitsPerSample2 == 16 &&
      source_.channels == channels) {
    ZRCodecBase* codec = getOpenCodec();
    const int read = codec->getSamples(reinterpret_cast<char*>(dst), frames, pos);
    if (codec->getNeedEndianConversion())
      ReverseEndianInplace(reinterpret_cast<char*>(dst), frames * channels, 16);
    return read;
  }
  if (!fitsBuffers(frames)) return 0;
  float* floats = shortPathBuffer_.get();
  // getSamples does its own checks and locking. It fills shortPathBuffer_, which stays separate
  // from the convertBuffer_ that getSamples uses inside.
  const int read = getSamples(floats, frames, pos);
  const long count = static_cast<long>(frames) * channels;
  floatsToShorts(floats, dst, count);
  return read;
}

void ZRMasterCodec::announceSeekToSample(int frame, bool flag) {
  if (ZRCodecBase* codec = getOpenCodec()) codec->announceSeekToSample(frame, flag);
}

void ZRMasterCodec::close() {
  // Nothing happens when the codec is not open, so close can run twice, since the destructor also
  // calls it.
  const int index = openIndex_.load(std::memory_order_acquire);
  if (index < 0) return;
  ReadSessionGuard guard;
  decoders_[index]->close();
  converter_.close();
  // The index is cleared while ReadSession is still held, after the decoder and the converter have
  // closed.
  openIndex_.store(-1, std::memory_order_release);
  releasePackage();
  delete ownedStream_;
  ownedStream_ = nullptr;
}
