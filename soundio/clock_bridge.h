#pragma once
// ZRClockBridge: carries interleaved float audio from one sound device's thread to another's when the two
// devices run on clocks of their own (two sound cards, or a card and a server): even at the same nominal
// rate their clocks drift apart by some parts per million, so one side would slowly run dry or overflow.
// The consumer resamples what it takes from the producer's rate to its own, and steers the ratio by how
// much audio waits in between: a little faster while more than the target waits, a little slower while
// less does, never by more than kMaxCorrection. The level counts what the producer has made since its last
// buffer (from the time of that buffer: each side says when it runs), so it does not follow the saw-tooth
// of the producer's buffers, which sampled at the consumer's pace beats slowly when the two buffer periods
// are nearly multiples; it is then smoothed over about a second (no audible wobble).
//
// The consumer starts taking once the target level is reached (silence until then) and starts over the
// same way after running dry; a put that finds no room is dropped. Both are counted.
//
// Threads: exactly one producer thread (put) and one consumer thread (take), each never blocking and never
// allocating: the ring and the converter are made in the constructor. reset() is for when neither runs.

#include <atomic>
#include <vector>

#include "common/zr_spsc_byte_ring.h"

struct SRC_STATE_tag;

class ZRClockBridge {
 public:
  // The largest change of the nominal ratio the steering makes: ±0.5 %, far above real clocks' drift.
  static constexpr double kMaxCorrection = 0.005;

  // channels: interleaved channels carried (at least 1). producerRate, consumerRate: nominal rates.
  // producerFrames, consumerFrames: the largest buffer either side moves at once.
  ZRClockBridge(int channels, double producerRate, double consumerRate, int producerFrames,
                int consumerFrames);
  ~ZRClockBridge();
  ZRClockBridge(const ZRClockBridge&) = delete;
  ZRClockBridge& operator=(const ZRClockBridge&) = delete;

  // False when the converter could not be made (then take() gives silence).
  bool valid() const { return converter_ != nullptr; }

  // Producer: appends frames (at most producerFrames); dropped whole when there is no room. now: the
  // time of the call in seconds, on the clock take() is given.
  void put(const float* frames, int n, double now);
  // Consumer: fills out with n frames (at most consumerFrames) at the consumer's rate; now as for put.
  void take(float* out, int n, double now);

  // The level the steering holds, in producer frames.
  int targetFrames() const { return target_; }
  // The steering's last factor (above 1: the consumer takes faster than nominal). Any thread.
  double correction() const { return correction_.load(std::memory_order_relaxed); }
  // Times the consumer ran dry after it had started, and puts dropped for want of room. Any thread.
  unsigned underruns() const { return underruns_.load(std::memory_order_relaxed); }
  unsigned overruns() const { return overruns_.load(std::memory_order_relaxed); }
  // Neither side may run: empties the bridge and starts the steering afresh.
  void reset();

 private:
  int queuedFrames() const;
  void steer(int n, double now);

  const int channels_;
  const double nominalRatio_;  // consumer frames per producer frame
  const double consumerRate_;
  const double producerRate_;
  const int producerFrames_;
  int target_ = 0;
  std::atomic<double> lastPut_{0};  // when the producer last put
  ZRSpscByteRing ring_;
  SRC_STATE_tag* converter_ = nullptr;
  // Consumer side only.
  std::vector<float> staging_;
  int stagingFrames_ = 0;
  bool started_ = false;
  double level_ = 0;     // smoothed queued frames
  double integral_ = 0;  // of the level's error, seconds x seconds
  std::atomic<double> correction_{1.0};
  std::atomic<unsigned> underruns_{0};
  std::atomic<unsigned> overruns_{0};
};
