/*
 * Joins two backend streams into one. The first device's callback runs the client procedure over
 * the combined interleaved channels, piece by piece. For each piece it takes the second device's
 * input from fromSecond_, places it after the first device's columns, and puts the output's
 * trailing columns into toSecond_. The second device's callback only puts its input into
 * fromSecond_ and takes its output from toSecond_. open must succeed before start. start resets
 * both bridges, then starts the second device before the first.
 */
#include "soundio/aggregate_audio_device.h"

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/zr_logging.h"
#include "platform/thread_platform.h"
#include "soundio/cca_output.h"
#include "soundio/clock_bridge.h"

namespace {

// The bridges' clock: both devices' threads read it (without entering the kernel).
double monotonicSeconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

class AggregateStream : public ZRAudioBackendStream {
 public:
  AggregateStream(ZRAudioStreamProc proc, void* client) : proc_(proc), client_(client) {}
  ~AggregateStream() override {
    // stop ends all callbacks before anything is freed. Without the explicit resets, reverse
    // declaration order would destroy the bridges before first_ and second_.
    stop();
    // The members first: their threads use the bridges.
    first_.reset();
    second_.reset();
  }

  bool open(const TCAdevice& first, const TCAdevice& second, int bufferFrames) {
    first_ = openAudioBackendStream(
        first, std::clamp(bufferFrames, first.minimumBufferFrames, first.maximumBufferFrames),
        &AggregateStream::firstProc, this);
    // On either failure the half-opened stream is left to the destructor, which frees whichever
    // member was opened.
    if (!first_) return false;
    second_ = openAudioBackendStream(
        second, std::clamp(bufferFrames, second.minimumBufferFrames, second.maximumBufferFrames),
        &AggregateStream::secondProc, this);
    if (!second_) return false;
    first_->setLostNotice(&AggregateStream::memberLost, this);
    second_->setLostNotice(&AggregateStream::memberLost, this);
    // The aggregate takes the first device's rate and buffer size; the second device's rate
    // reaches only the bridges.
    rate_ = first_->rate();
    bufferFrames_ = first_->bufferFrames();
    firstIn_ = first_->inputChannels();
    firstOut_ = first_->outputChannels();
    secondIn_ = second_->inputChannels();
    secondOut_ = second_->outputChannels();
    inputChannels_ = firstIn_ + secondIn_;
    outputChannels_ = firstOut_ + secondOut_;
    // A device's buffers may vary (a server's period): the procedure is run in pieces of at most this.
    piece_ = std::max({bufferFrames_, kMinPieceFrames});
    const int secondPiece = std::max({second_->bufferFrames(), kMinPieceFrames});
    toSecond_ = std::make_unique<ZRClockBridge>(secondOut_, rate_, second_->rate(), piece_, secondPiece);
    if (secondIn_ > 0)
      fromSecond_ = std::make_unique<ZRClockBridge>(secondIn_, second_->rate(), rate_, secondPiece, piece_);
    if (!toSecond_->valid() || (fromSecond_ && !fromSecond_->valid())) {
      ZRLOG("error: no sample-rate converter between the aggregate's two devices");
      return false;
    }
    // Each buffer holds one piece of interleaved frames and is sized here, so the callbacks never
    // allocate. The input buffers keep room for at least one channel.
    input_.assign(static_cast<size_t>(piece_) * std::max(1, inputChannels_), 0.0f);
    output_.assign(static_cast<size_t>(piece_) * outputChannels_, 0.0f);
    secondInput_.assign(static_cast<size_t>(piece_) * std::max(1, secondIn_), 0.0f);
    secondOutput_.assign(static_cast<size_t>(piece_) * secondOut_, 0.0f);
    secondPiece_ = secondPiece;
    return true;
  }

  bool start() override {
    toSecond_->reset();
    if (fromSecond_) fromSecond_->reset();
    // The second device first: the first one's procedure feeds it from its first call on.
    if (!second_->start()) return false;
    if (!first_->start()) {
      second_->stop();
      return false;
    }
    return true;
  }

  void stop() override {
    if (first_) first_->stop();
    if (second_) second_->stop();
  }

  // The client procedure runs on the first device's thread, so that device's answer stands for the
  // aggregate.
  bool ownsCallbackThread() const override { return first_ == nullptr || first_->ownsCallbackThread(); }

 private:
  static constexpr int kMinPieceFrames = 1024;

  // Installed on both members, so either device's loss marks the whole aggregate lost.
  static void memberLost(void* self) { static_cast<AggregateStream*>(self)->markLost(); }

  static void firstProc(const float* input, float* output, int frames, void* self) {
    auto* s = static_cast<AggregateStream*>(self);
    for (int done = 0; done < frames;) {
      // Example: with piece_ 1024 and a 1500-frame callback, firstPiece runs on 1024 frames, then
      // on 476.
      const int n = std::min(s->piece_, frames - done);
      s->firstPiece(input != nullptr ? input + static_cast<size_t>(done) * s->firstIn_ : nullptr,
                    output + static_cast<size_t>(done) * s->firstOut_, n);
      done += n;
    }
  }

  void firstPiece(const float* input, float* output, int n) {
    const double now = monotonicSeconds();
    if (inputChannels_ > 0) {
      if (fromSecond_) fromSecond_->take(secondInput_.data(), n, now);
      // Example: firstIn_ 2 and secondIn_ 2 make four columns per frame. Columns 0 and 1 come from
      // the first device (zeros when it gave no input), and columns 2 and 3 come from the bridge.
      for (int f = 0; f < n; ++f) {
        float* row = input_.data() + static_cast<size_t>(f) * inputChannels_;
        if (firstIn_ > 0) {
          if (input != nullptr) {
            std::memcpy(row, input + static_cast<size_t>(f) * firstIn_, sizeof(float) * firstIn_);
          } else {
            std::fill(row, row + firstIn_, 0.0f);
          }
        }
        if (secondIn_ > 0)
          std::memcpy(row + firstIn_, secondInput_.data() + static_cast<size_t>(f) * secondIn_,
                      sizeof(float) * secondIn_);
      }
    }
    proc_(inputChannels_ > 0 ? input_.data() : nullptr, output_.data(), n, client_);
    // Output rows are split the same way: the first firstOut_ columns go to the device, the rest
    // to the bridge's buffer.
    for (int f = 0; f < n; ++f) {
      const float* row = output_.data() + static_cast<size_t>(f) * outputChannels_;
      std::memcpy(output + static_cast<size_t>(f) * firstOut_, row, sizeof(float) * firstOut_);
      std::memcpy(secondOutput_.data() + static_cast<size_t>(f) * secondOut_, row + firstOut_,
                  sizeof(float) * secondOut_);
    }
    toSecond_->put(secondOutput_.data(), n, now);
    // Buffers lost by either device or in the bridges (a bridge that ran dry or overflowed).
    unsigned lostBuffers =
        first_->xruns() + second_->xruns() + toSecond_->underruns() + toSecond_->overruns();
    if (fromSecond_) lostBuffers += fromSecond_->underruns() + fromSecond_->overruns();
    // A running total rebuilt each piece from the members' and bridges' counts, not added to.
    xruns_.store(lostBuffers, std::memory_order_relaxed);
  }

  static void secondProc(const float* input, float* output, int frames, void* self) {
    auto* s = static_cast<AggregateStream*>(self);
    // secondThreadSet_ is read and written only on the second device's thread, so this one-time
    // setup needs no atomics.
    if (!s->secondThreadSet_) {
      // The second device's thread carries sound too: it asks for the priority the first one gets.
      s->secondThreadSet_ = true;
      if (s->second_->ownsCallbackThread()) {
        PlatformThreadScheduling now;
        // Priority is raised only when reading the thread's scheduling returns nonzero or its
        // policy is not a real-time one.
        if (platformGetThreadScheduling(pthread_self(), now) != 0 || !platformIsRealtimePolicy(now.policy))
          platformEnterRealtimeClassAt(pthread_self(), CCAoutput::kRealtimePriority);
      }
    }
    const double now = monotonicSeconds();
    for (int done = 0; done < frames;) {
      // Pieces here follow the second device's own size, the piece length its bridge ends were
      // built with.
      const int n = std::min(s->secondPiece_, frames - done);
      // The second device's input is dropped when no return bridge exists or the device delivered
      // none.
      if (s->fromSecond_ && input != nullptr)
        s->fromSecond_->put(input + static_cast<size_t>(done) * s->secondIn_, n, now);
      s->toSecond_->take(output + static_cast<size_t>(done) * s->secondOut_, n, now);
      done += n;
    }
  }

  ZRAudioStreamProc proc_;
  void* client_;
  std::unique_ptr<ZRAudioBackendStream> first_, second_;
  std::unique_ptr<ZRClockBridge> toSecond_, fromSecond_;
  int firstIn_ = 0, firstOut_ = 0, secondIn_ = 0, secondOut_ = 0;
  int piece_ = 0, secondPiece_ = 0;
  bool secondThreadSet_ = false;  // second device's thread
  std::vector<float> input_, output_, secondInput_, secondOutput_;
};

}  // namespace

std::unique_ptr<ZRAudioBackendStream> openAggregateAudioStream(const TCAdevice& first,
                                                               const TCAdevice& second, int bufferFrames,
                                                               ZRAudioStreamProc proc, void* client) {
  auto stream = std::make_unique<AggregateStream>(proc, client);
  if (!stream->open(first, second, bufferFrames)) return nullptr;
  return stream;
}
