#include "soundio/clock_bridge.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Steering: a proportional term (per second of level error) and an integral one that settles on the
// clocks' real drift, with the level smoothed over kLevelSeconds first.
constexpr double kProportional = 0.3;
constexpr double kIntegral = 0.05;
constexpr double kLevelSeconds = 1.0;

int ringBytes(int channels, int frames) {
  return static_cast<int>(sizeof(float)) * channels * frames;
}

}  // namespace

ZRClockBridge::ZRClockBridge(int channels, double producerRate, double consumerRate, int producerFrames,
                             int consumerFrames)
    : channels_(std::max(1, channels)),
      nominalRatio_(consumerRate / producerRate),
      consumerRate_(consumerRate),
      producerRate_(producerRate),
      producerFrames_(std::max(1, producerFrames)),
      // Both sides' buffers may come at once on either side of the level: hold twice their sum, so that
      // neither a late consumer nor a burst of the producer reaches an edge.
      target_(2 * (std::max(1, producerFrames) +
                   static_cast<int>(std::ceil(std::max(1, consumerFrames) / nominalRatio_))) +
              64),
      ring_(ringBytes(std::max(1, channels), 4 * target_)) {
  int error = 0;
  converter_ = src_new(SRC_SINC_FASTEST, channels_, &error);
  const int stagingFrames =
      static_cast<int>(std::ceil(std::max(1, consumerFrames) / (nominalRatio_ * (1 - kMaxCorrection)))) + 64;
  staging_.assign(static_cast<size_t>(stagingFrames) * channels_, 0.0f);
  level_ = target_;
}

ZRClockBridge::~ZRClockBridge() {
  if (converter_ != nullptr) src_delete(converter_);
}

void ZRClockBridge::put(const float* frames, int n, double now) {
  if (n <= 0) return;
  if (!ring_.putBlock(frames, ringBytes(channels_, n))) overruns_.fetch_add(1, std::memory_order_relaxed);
  lastPut_.store(now, std::memory_order_release);
}

int ZRClockBridge::queuedFrames() const {
  return ring_.getUsed() / ringBytes(channels_, 1) + stagingFrames_;
}

void ZRClockBridge::steer(int n, double now) {
  const double seconds = n / consumerRate_;
  const double weight = std::min(1.0, seconds / kLevelSeconds);
  const double made = std::clamp((now - lastPut_.load(std::memory_order_acquire)) * producerRate_, 0.0,
                                 static_cast<double>(producerFrames_));
  level_ += (queuedFrames() + made - level_) * weight;
  const double error = (level_ - target_) / producerRate_;
  integral_ =
      std::clamp(integral_ + error * seconds, -kMaxCorrection / kIntegral, kMaxCorrection / kIntegral);
  const double factor =
      1.0 + std::clamp(kProportional * error + kIntegral * integral_, -kMaxCorrection, kMaxCorrection);
  correction_.store(factor, std::memory_order_relaxed);
}

void ZRClockBridge::take(float* out, int n, double now) {
  if (n <= 0) return;
  const size_t frameFloats = static_cast<size_t>(channels_);
  if (converter_ == nullptr || (!started_ && queuedFrames() < target_)) {
    std::fill(out, out + n * frameFloats, 0.0f);
    return;
  }
  if (!started_) {
    // Start at the target exactly: the consumer may first look well past it (its buffers may be many of
    // the producer's), and the surplus would otherwise be steered away audibly fast.
    const int surplus = queuedFrames() - target_;
    if (surplus > 0) ring_.getBlock(nullptr, ringBytes(channels_, surplus));
    started_ = true;
    level_ = target_;
    integral_ = 0;
  }
  steer(n, now);
  const double ratio = nominalRatio_ / correction_.load(std::memory_order_relaxed);
  const int stagingCapacity = static_cast<int>(staging_.size() / frameFloats);
  int produced = 0;
  for (int round = 0; produced < n && round < 8; ++round) {
    // Just the input the rest needs: the converter takes in whatever it is given, and audio hidden in it
    // would be missing from the level the steering reads.
    const int needed = static_cast<int>(std::ceil((n - produced) / ratio)) - stagingFrames_;
    const int available = ring_.getUsed() / ringBytes(channels_, 1);
    const int moved = std::min({std::max(0, needed), available, stagingCapacity - stagingFrames_});
    if (moved > 0 &&
        ring_.getBlock(staging_.data() + stagingFrames_ * frameFloats, ringBytes(channels_, moved)))
      stagingFrames_ += moved;
    if (stagingFrames_ == 0) break;
    SRC_DATA d{};
    d.data_in = staging_.data();
    d.input_frames = stagingFrames_;
    d.data_out = out + produced * frameFloats;
    d.output_frames = n - produced;
    d.src_ratio = ratio;
    if (src_process(converter_, &d) != 0) break;
    const int used = static_cast<int>(d.input_frames_used);
    std::memmove(staging_.data(), staging_.data() + used * frameFloats,
                 sizeof(float) * (stagingFrames_ - used) * frameFloats);
    stagingFrames_ -= used;
    produced += static_cast<int>(d.output_frames_gen);
    if (used == 0 && d.output_frames_gen == 0 && moved == 0) break;
  }
  if (produced < n) {
    // Ran dry: silence for the rest, and wait for the level again before going on.
    std::fill(out + produced * frameFloats, out + n * frameFloats, 0.0f);
    underruns_.fetch_add(1, std::memory_order_relaxed);
    started_ = false;
    stagingFrames_ = 0;
    src_reset(converter_);
  }
}

void ZRClockBridge::reset() {
  ring_.clear();
  stagingFrames_ = 0;
  started_ = false;
  level_ = target_;
  integral_ = 0;
  correction_.store(1.0, std::memory_order_relaxed);
  if (converter_ != nullptr) src_reset(converter_);
}
