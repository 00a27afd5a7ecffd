/*
 * Decodes the pictures of one video or CDG stream with FFmpeg, read from a file path or a caller's
 * istream, and writes them one at a time into a caller's buffer, scaled and converted by swscale,
 * each with a time on the audio's time line. openVideoStream runs openInput, which builds the
 * format context, the decoder context and a reusable frame and packet; closeVideoStream and
 * closeInput free them again. getNextFrame may first reposition the reader: a seek plus
 * fastForwardTo for a video, a reopen plus fastForwardTo for CDG. It then pulls one frame with
 * decodePicture, writes it with convertPicture and dates it with pictureTimestamp and
 * streamSeconds. A stream must be open before any frame call, and each object initialises the
 * FFmpeg library in its constructor and releases it in its destructor.
 */
#include "codecs/zr_ffmpeg_video.h"

#include <cmath>
#include <cstdint>

#include "codecs/zr_ffmpeg_lib.h"
#include "common/zr_engine_rate.h"
#include "common/zr_logging.h"
#include "common/zr_texture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

namespace {

// The layout is chosen at each conversion from the render engine current at that moment, so a
// change of engine applies from the next picture. Any byte count but 3 or 4 gets 4-byte BGRA,
// which matches getBytesPerPixel() returning 4 for such values.
AVPixelFormat targetPixelFormat(int bytesPerPixel) {
  const bool rgbaEngine =
      ZRTexture::defaultRenderEngine.load(std::memory_order_acquire) == ZRRenderEngineRGBA;
  if (bytesPerPixel == 4) return rgbaEngine ? AV_PIX_FMT_RGBA : AV_PIX_FMT_BGRA;
  if (bytesPerPixel == 3) return rgbaEngine ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_RGB24;
  return AV_PIX_FMT_BGRA;
}

}  // namespace

ZRFFMpegVideo::ZRFFMpegVideo() {
  initFFmpegLib();
}

ZRFFMpegVideo::~ZRFFMpegVideo() {
  // Closing before deinitFFmpegLib frees every FFmpeg object while the library is still
  // initialised.
  closeVideoStream();
  deinitFFmpegLib();
}

// These values are only stored here. getFrameWidth/Height and convertPicture read them for each
// picture, and sws_getCachedContext rebuilds the scaler when they change.
void ZRFFMpegVideo::setTargetFrameSize(int width, int height, int bytesPerPixel) {
  targetWidth_ = width;
  targetHeight_ = height;
  bytesPerPixel_ = bytesPerPixel;
}

float ZRFFMpegVideo::getSeconds() const {
  return opened_ ? static_cast<float>(duration_) : 1.0f;
}

double ZRFFMpegVideo::getFrameRate() const {
  if (!opened_) return 1.0;
  // av_guess_frame_rate combines the stream's and the container's rate fields. An unknown rate
  // (numerator or denominator not positive) falls back to 1.
  const AVRational rate = av_guess_frame_rate(formatCtx_, formatCtx_->streams[streamIndex_], nullptr);
  return (rate.num > 0 && rate.den > 0) ? av_q2d(rate) : 1.0;
}

int ZRFFMpegVideo::getFrameWidth() const {
  if (!opened_) return -1;
  // With target -1 and a 352x240 source this gives 352; with a target of 640 it gives 640 whatever
  // the source is.
  return targetWidth_ > 0 ? targetWidth_ : sourceWidth_;
}

int ZRFFMpegVideo::getFrameHeight() const {
  if (!opened_) return -1;
  return targetHeight_ > 0 ? targetHeight_ : sourceHeight_;
}

bool ZRFFMpegVideo::openVideoStream(const ZRString& path, std::istream* stream, bool isCDG) {
  if (opened_) {
    ZRLOG("warning: ZRFFMpegVideo::Open - already opened (1)");
    return false;
  }
  isCDG_ = isCDG;
  stream_ = stream;
  firstFrameDelivered_ = false;
  firstFramePts_ = 0.0;
  // The path is kept as UTF-8 so that reopen can open the same input again.
  path_ = path.utf8();
  // On any failure the partly built FFmpeg objects are freed and opened_ stays false, so the
  // getters keep returning their closed values.
  if (!openInput()) {
    closeInput();
    return false;
  }
  opened_ = true;
  return true;
}

bool ZRFFMpegVideo::openInput() {
  formatCtx_ = avformat_alloc_context();
  if (!formatCtx_) {
    ZRLOG("error: video format ctx temp is NULL");
    return false;
  }
  const char* name = path_.c_str();
  const AVInputFormat* probed = nullptr;
  // With a stream, zrAttachStreamInput installs a custom I/O context and may report a probed
  // format, and the name then passed to avformat_open_input is empty.
  if (stream_) {
    if (zrAttachStreamInput(formatCtx_, stream_, &ioCtx_, &probed) != ZRStreamInputResult::kReady)
      return false;
    name = "";
  }
  // On failure avformat_open_input frees the context (but not a custom I/O context).
  if (avformat_open_input(&formatCtx_, name, probed, nullptr) < 0) return false;
  // GENPTS makes the demuxer fill in missing packet pts, which fastForwardTo compares against its
  // target time.
  formatCtx_->flags |= AVFMT_FLAG_GENPTS;
  if (avformat_find_stream_info(formatCtx_, nullptr) < 0) {
    ZRLOG("error - couldn't find stream information [video]");
    return false;
  }
  const AVCodec* decoder = nullptr;
  // FFmpeg picks the best video stream together with its decoder; if either is missing, the open
  // ends.
  streamIndex_ = av_find_best_stream(formatCtx_, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (streamIndex_ < 0 || !decoder) {
    streamIndex_ = -1;
    ZRLOG("error - couldn't find a video stream/decoder [v]");
    return false;
  }
  AVStream* st = formatCtx_->streams[streamIndex_];
  // Cover art in an audio file appears as a one-picture video stream; it is refused so that such a
  // file is not played as a video.
  if (st->disposition & AV_DISPOSITION_ATTACHED_PIC) {
    ZRLOG("error - video stream is actually an attached pic [v]");
    return false;
  }
  codecCtx_ = avcodec_alloc_context3(decoder);
  if (!codecCtx_ || avcodec_parameters_to_context(codecCtx_, st->codecpar) < 0) return false;
  // The decoder is made tolerant: it auto-detects encoder quirks and conceals damaged blocks by
  // guessing motion vectors and deblocking.
  codecCtx_->workaround_bugs = FF_BUG_AUTODETECT;
  codecCtx_->error_concealment = FF_EC_GUESS_MVS | FF_EC_DEBLOCK;
  // The container duration is in AV_TIME_BASE units, so 183500000 gives 183.5 s. An unknown
  // duration gives 0, which turns off the loop arithmetic in getNextFrame.
  duration_ =
      formatCtx_->duration != AV_NOPTS_VALUE ? static_cast<double>(formatCtx_->duration) / AV_TIME_BASE : 0.0;
  if (avcodec_open2(codecCtx_, decoder, nullptr) < 0) return false;
  st->discard = AVDISCARD_DEFAULT;
  lastDeliveredPts_ = -1.0;
  frame_ = av_frame_alloc();
  if (!frame_) {
    ZRLOG("error - couldn't allocate frame (1)");
    return false;
  }
  packet_ = av_packet_alloc();
  if (!packet_) {
    ZRLOG("error - couldn't allocate frame (2)");
    return false;
  }
  // This is the decoder's size at open; getFrameWidth/Height fall back to it when no target is
  // set.
  sourceWidth_ = codecCtx_->width;
  sourceHeight_ = codecCtx_->height;
  draining_ = false;
  return true;
}

void ZRFFMpegVideo::closeInput() {
  try {
    if (codecCtx_) avcodec_free_context(&codecCtx_);
    // avformat_close_input releases the demuxer but not a custom I/O context, so zrFreeStreamInput
    // frees that next.
    if (formatCtx_) avformat_close_input(&formatCtx_);
    zrFreeStreamInput(&ioCtx_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    sws_freeContext(scaler_);
  } catch (...) {
    // Closing must always complete; a failure while closing has nothing left to report to.
  }
  // The pointers are nulled again here, including the scaler, which sws_freeContext cannot null,
  // so a later open starts from a clean state.
  codecCtx_ = nullptr;
  formatCtx_ = nullptr;
  ioCtx_ = nullptr;
  frame_ = nullptr;
  packet_ = nullptr;
  scaler_ = nullptr;
  streamIndex_ = -1;
}

void ZRFFMpegVideo::closeVideoStream() {
  if (!opened_) return;
  opened_ = false;
  duration_ = 0.0;
  loopCount_ = 0;
  // A CDG's target is reset to the stream's own size at 4 bytes per pixel, so the next file does
  // not inherit it; reopen restores the saved target afterwards.
  if (isCDG_) setTargetFrameSize(-1, -1, 4);
  closeInput();
}

bool ZRFFMpegVideo::reopen(const char* failureMessage) {
  // An internal reopen keeps what the renderer set up: the target size and the loops done so far.
  const int width = targetWidth_;
  const int height = targetHeight_;
  const int bpp = bytesPerPixel_;
  const int loops = loopCount_;
  // These are copied before closing because closeVideoStream and openVideoStream rewrite them;
  // path_ is then set again from this copy.
  const std::string path = path_;
  closeVideoStream();
  setTargetFrameSize(width, height, bpp);
  if (!openVideoStream(ZRString(path), stream_, isCDG_)) {
    ZRLOG("%s", failureMessage);
    return false;
  }
  // closeVideoStream zeroed loopCount_, so the saved count is put back after a successful open.
  loopCount_ = loops;
  return true;
}

double ZRFFMpegVideo::streamSeconds(int64_t ts) const {
  // A ts of 90000 with a time base of 1/90000 gives 1.0 s. This needs an open stream, since it
  // indexes streams[streamIndex_].
  return static_cast<double>(ts) * av_q2d(formatCtx_->streams[streamIndex_]->time_base);
}

int64_t ZRFFMpegVideo::pictureTimestamp() const {
  // The best-effort stamp is preferred, then the frame's pts, then the packet dts; -1 counts as no
  // value, and with none at all the result is 0.
  int64_t ts = frame_->best_effort_timestamp;
  if (ts == -1 || ts == AV_NOPTS_VALUE) ts = frame_->pts;
  if (ts == AV_NOPTS_VALUE) ts = frame_->pkt_dts;
  return ts == AV_NOPTS_VALUE ? 0 : ts;
}

bool ZRFFMpegVideo::decodePicture() {
  for (;;) {
    // The decoder is asked first because it may still hold a picture from an earlier packet.
    // EAGAIN falls through to reading more input.
    const int got = avcodec_receive_frame(codecCtx_, frame_);
    if (got == 0) return true;
    if (got == AVERROR_EOF) return false;
    // After the flush packet no more packets are read, so any result other than a frame means the
    // decoder is empty.
    if (draining_) return false;
    const int r = av_read_frame(formatCtx_, packet_);
    if (r < 0) {
      // The end of the stream: let the decoder give up what it still holds.
      avcodec_send_packet(codecCtx_, nullptr);
      draining_ = true;
      continue;
    }
    // Packets of other streams are dropped, and send errors are ignored.
    if (packet_->stream_index == streamIndex_) avcodec_send_packet(codecCtx_, packet_);
    av_packet_unref(packet_);
  }
}

void ZRFFMpegVideo::convertPicture(void* dst) {
  // The caller's buffer holds getFrameWidth() x getFrameHeight() pictures: a stream whose pictures change
  // size on the way is scaled to that size, never written at its own.
  const int outWidth = getFrameWidth();
  const int outHeight = getFrameHeight();
  // Nothing is written when the output size is unknown or the frame is empty; dst then keeps its
  // previous contents.
  if (outWidth <= 0 || outHeight <= 0 || frame_->width <= 0 || frame_->height <= 0) return;
  // The cached context is reused while the source size, source format, output size and layout stay
  // the same, and rebuilt otherwise, so a size change mid-stream costs one rebuild.
  scaler_ = sws_getCachedContext(scaler_, frame_->width, frame_->height,
                                 static_cast<AVPixelFormat>(frame_->format), outWidth, outHeight,
                                 targetPixelFormat(bytesPerPixel_), SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!scaler_) {
    ZRLOG("error: frameConverter NOT created !!!");
    return;
  }
  uint8_t* planes[4] = {static_cast<uint8_t*>(dst), nullptr, nullptr, nullptr};
  // The output is packed into one plane with no row padding; for example, 640 pixels x 4 bytes
  // gives rows of 2560 bytes.
  int strides[4] = {outWidth * getBytesPerPixel(), 0, 0, 0};
  sws_scale(scaler_, frame_->data, frame_->linesize, 0, frame_->height, planes, strides);
}

void ZRFFMpegVideo::fastForwardTo(double t, double frameDuration) {
  // A video skips its bidirectional frames on the way, CDG everything but key packets.
  const AVDiscard level = isCDG_ ? AVDISCARD_NONKEY : AVDISCARD_BIDIR;
  codecCtx_->skip_loop_filter = level;
  codecCtx_->skip_idct = level;
  codecCtx_->skip_frame = level;
  const AVRational tb = formatCtx_->streams[streamIndex_]->time_base;
  bool reached = false;
  // Packets are read until one of the stream comes within one frame of t, or input ends. For t =
  // 10 s at 25 fps this stops at the first packet at or after 9.96 s; a packet without a time
  // counts as -1 and never reaches the target.
  while (!reached && av_read_frame(formatCtx_, packet_) >= 0) {
    if (packet_->stream_index == streamIndex_) {
      const int64_t ts = packet_->pts != AV_NOPTS_VALUE ? packet_->pts : packet_->dts;
      const double time = ts != AV_NOPTS_VALUE ? static_cast<double>(ts) * av_q2d(tb) : -1.0;
      reached = time >= t - frameDuration;
      if (reached) {
        codecCtx_->skip_loop_filter = AVDISCARD_DEFAULT;
        codecCtx_->skip_idct = AVDISCARD_DEFAULT;
        codecCtx_->skip_frame = AVDISCARD_DEFAULT;
      }
      // The packet at the target is decoded too (its picture is the one delivered next): dropping it
      // would lose for good whatever a CDG packet draws there.
      avcodec_send_packet(codecCtx_, packet_);
      if (!reached) {
        while (avcodec_receive_frame(codecCtx_, frame_) == 0) av_frame_unref(frame_);
      }
    }
    av_packet_unref(packet_);
  }
  // The default skip levels are restored here too for the case where input ended before the target
  // was reached.
  codecCtx_->skip_loop_filter = AVDISCARD_DEFAULT;
  codecCtx_->skip_idct = AVDISCARD_DEFAULT;
  codecCtx_->skip_frame = AVDISCARD_DEFAULT;
}

bool ZRFFMpegVideo::getNextFrame(void* dst, double* pts, int samplePos, int sampleRate, double audioStart,
                                 bool backToTop) {
  // dst must be 16-byte aligned; an address ending in 0x8, for example, is refused.
  if (!opened_ || (reinterpret_cast<uintptr_t>(dst) & 15) != 0 || !pts) return false;
  // A non-positive sampleRate is replaced by kEngineFrameRate, since samplePos is divided by it
  // below.
  if (sampleRate <= 0) sampleRate = kEngineFrameRate;
  const double rate = getFrameRate();
  // At 25 fps the frame duration is 0.04 s; with an unknown rate getFrameRate returns 1, which
  // gives 1 s.
  const double frameDuration = rate > 0.0 ? 1.0 / rate : 0.04;

  // Starting a video over seeks to time 0 and flushes the decoder, or reopens the file if the seek
  // fails. samplePos becomes -1 so the new loop is read on from the top and not positioned again.
  if (backToTop) {
    ++loopCount_;
    if (av_seek_frame(formatCtx_, streamIndex_, 0, AVSEEK_FLAG_BACKWARD) < 0) {
      ZRLOG("ZRFFMpegVideo -- backToTop ERROR -- re-opening file !!!");
      if (!reopen("STD reopening ERROR !!")) return false;
    } else {
      avcodec_flush_buffers(codecCtx_);
      draining_ = false;
    }
    samplePos = -1;
  }

  // Positioning happens only after a first picture has been delivered; the first call after an
  // open reads from wherever the open left the reader.
  if (samplePos >= 0 && firstFrameDelivered_) {
    // The loop count is rebuilt from the requested time and stays 0 unless that time lies past the
    // video's end.
    loopCount_ = 0;
    double t = static_cast<double>(samplePos) / sampleRate;
    if (!isCDG_ && duration_ > 0.0) {
      double target = t;
      bool moved = false;
      // With a 60 s video, t = 150 s gives loop 2 and target 30 s. At 25 fps, t = 59.98 s lies
      // past 60 - 0.04, so it gives loop 1 and target 0, starting the next loop.
      if (t >= duration_) {
        loopCount_ = static_cast<int>(std::floor(t / duration_));
        target = std::fmod(t, duration_);
        moved = true;
      } else if (t > duration_ - frameDuration) {
        loopCount_ = 1;
        target = 0.0;
        moved = true;
      }
      if (moved) {
        ZRLOG("ZRFFMpegVideo -- seekTo = %f s (neededPts=%f s, posMultiplier=%d)", t, target, loopCount_);
        t = target;
        // samplePos is rebuilt from the wrapped time for the seek below; 30 s at 44100 gives
        // 1323000.
        samplePos = static_cast<int>(std::lrint(target * sampleRate));
      }
    }
    if (!isCDG_) {
      const AVRational tb = formatCtx_->streams[streamIndex_]->time_base;
      // This converts samples to stream units as samplePos / rate x den / num: 1323000 at 44100
      // with a 1/90000 time base gives 2700000. BACKWARD lands on the key frame at or before that
      // point.
      const auto ts = static_cast<int64_t>(static_cast<double>(samplePos) * tb.den / sampleRate / tb.num);
      if (av_seek_frame(formatCtx_, streamIndex_, ts, AVSEEK_FLAG_BACKWARD) < 0) {
        ZRLOG("ZRFFMpegVideo -- seekTo ERROR -- re-opening file !!!");
        if (!reopen("STD reopening ERROR !!")) return false;
      } else {
        avcodec_flush_buffers(codecCtx_);
        draining_ = false;
      }
    } else if (lastDeliveredPts_ > t) {
      if (!reopen("CDG reopening ERROR !!")) return false;
    }
    fastForwardTo(t, frameDuration);
    if (isCDG_) ZRLOG("ZRFFMpegVideo -- seekTo = %f s", static_cast<double>(samplePos) / sampleRate);
  }

  *pts = 0.0;
  bool delivered = decodePicture();
  if (!delivered && !isCDG_ && !backToTop) {
    // The video ended before its audio: it starts over and loops behind the audio.
    return getNextFrame(dst, pts, -1, sampleRate, audioStart, true);
  }
  // This is where a CDG, or a video that has just been rewound, ends when it yields no picture.
  if (!delivered) return false;
  convertPicture(dst);
  *pts = streamSeconds(pictureTimestamp()) + (isCDG_ ? 0.0 : loopCount_ * duration_);
  // The frame is released after conversion so that frame_ is empty for the next receive.
  av_frame_unref(frame_);
  if (!firstFrameDelivered_) {
    firstFramePts_ = *pts;
    firstFrameDelivered_ = true;
  }
  *pts -= audioStart;
  // This is stored after audioStart is subtracted; the CDG backward test compares it with the next
  // requested time.
  lastDeliveredPts_ = *pts;
  return true;
}
