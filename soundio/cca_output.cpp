/*
 * Opens one row of the device table (or an aggregate of it with a second device, falling back to
 * the first alone) as a backend stream, and serves each device callback through ioProc. When the
 * stream runs at the requested rate, buffers pass straight to the callbacks in pieces of at most
 * kMaxCallbackFrames. Otherwise two libsamplerate converters and two FIFOs sit between the device
 * and engine rates. The constructor allocates every buffer and converter before start(), so the
 * device thread only reads and shifts them. realtimeState is the only state handed between the
 * device thread and the main thread, and the destructor stops the stream before freeing the
 * converters.
 */
#include "soundio/cca_output.h"

#include <pthread.h>
#include <samplerate.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "common/zr_logging.h"
#include "dsp/flush_denormals.h"
#include "dsp/resample.h"
#include "platform/thread_platform.h"
#include "soundio/audio_backend.h"
#include "soundio/audio_device_table.h"

namespace {

// Used only to time each callback for the stats histogram.
int64_t monotonicNanos() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

}  // namespace

CCAoutput::CCAoutput(int device, int secondDevice, uint32_t rate, uint32_t& inChannels, uint32_t& outChannels,
                     Callback recordedCallback, Callback toBePlayedCallback, int bufferFrames, void* user)
    : userData(user),
      requestedRate(rate),
      recorded(recordedCallback),
      toBePlayed(toBePlayedCallback),
      deviceIndex(device) {
  // Zeroed first so that every early return below reports a closed output.
  inChannels = outChannels = 0;
  // An out-of-range row leaves stream null, running false and latency 0.
  if (device < 0 || device >= CA_DEVs) return;
  int openRow = device;
  if (secondDevice >= 0) {
    uint32_t aggregate = 0;
    // A second index outside the table passes id 0 to the aggregate call.
    const uint32_t secondId = secondDevice < CA_DEVs ? CA_DEVICE[secondDevice].deviceId : 0;
    if (CA_CreateAggregateDevice(CA_DEVICE[device].deviceId, secondId, aggregate) != 0) {
      ZRLOG("error creating aggregate audio device - using only the first initial device instead");
    } else {
      openRow = audioDeviceRowFromId(aggregate);
      aggregateId = aggregate;
    }
  }
  // The first device's name in messages, also for an aggregate.
  const char* name = CA_DEVICE[device].name != nullptr ? CA_DEVICE[device].name : "";
  if (openRow >= 0 && aggregateId != 0) {
    TCAdevice& row = CA_DEVICE[openRow];
    // The requested size is clamped to the row's range, e.g. 64 frames against a minimum of 128
    // asks for 128.
    stream = openAudioBackendStream(
        row, std::clamp(bufferFrames, row.minimumBufferFrames, row.maximumBufferFrames), &CCAoutput::ioProc,
        this);
    if (!stream) {
      ZRLOG("error opening aggregate audio device - using only the first initial device instead");
      // Destroyed at once so that isAggregate() reports false for the fallback.
      CA_DestroyAggregateDevice(aggregateId);
      aggregateId = 0;
    }
  }
  // Also reached when no second device was asked for or the aggregate was never made.
  if (!stream) {
    openRow = device;
    TCAdevice& row = CA_DEVICE[device];
    stream = openAudioBackendStream(
        row, std::clamp(bufferFrames, row.minimumBufferFrames, row.maximumBufferFrames), &CCAoutput::ioProc,
        this);
  }
  if (!stream) return;
  TCAdevice& row = CA_DEVICE[openRow];
  // The stream's accepted size can differ from the clamped request; it is written back to the row
  // for others to read.
  latency = stream->bufferFrames();
  row.currentBufferFrames = latency;
  outputRate = inputRate = stream->rate();
  ownsThread = stream->ownsCallbackThread();
  // The callbacks then run on the caller's thread, so enterRealtime is never called and
  // reportRealtime logs nothing.
  if (!ownsThread) realtimeState.store(Realtime::kNotWanted, std::memory_order_release);
  // The stream may have dropped its input side or opened fewer output channels than the row lists.
  inputChannels = static_cast<uint32_t>(stream->inputChannels());
  outputChannels = static_cast<uint32_t>(stream->outputChannels());

  // At least one channel, so that the buffer exists even for a stream without input.
  engineInput.assign(static_cast<size_t>(kMaxCallbackFrames) * std::max(1u, inputChannels), 0.0f);
  // The rate is truncated before the comparison, so a rate of 44100.4 counts as equal and nothing
  // is converted.
  if (static_cast<uint32_t>(outputRate) != requestedRate) {
    int error = 0;
    outConverter = src_new(SRC_SINC_FASTEST, static_cast<int>(outputChannels), &error);
    if (inputChannels > 0) inConverter = src_new(SRC_SINC_FASTEST, static_cast<int>(inputChannels), &error);
    // A failure of either converter closes the whole output; the converter that was made is freed
    // by the destructor.
    if (outConverter == nullptr || (inputChannels > 0 && inConverter == nullptr)) {
      ZRLOG("error: no sample-rate converter for the sound device (%s)", src_strerror(error));
      stream.reset();
      destroyAggregate();
      latency = 0;
      inputChannels = outputChannels = 0;
      return;
    }
    // Device frames per engine frame, e.g. 48000 / 44100 ≈ 1.088.
    const double ratio = outputRate / requestedRate;
    engineChunk = static_cast<int>(std::clamp<long>(
        CalculateDestinationSamples(outputRate, latency, requestedRate), 1, kMaxCallbackFrames));
    engineOutput.assign(static_cast<size_t>(kMaxCallbackFrames) * outputChannels, 0.0f);
    // One device buffer, plus the converted output of a largest engine piece, plus a margin. For
    // example, at 48000 Hz with 512-frame buffers this is about 512 + 4800 + 512 = 5824 frames.
    const int outCapacity = latency + static_cast<int>(std::ceil(kMaxCallbackFrames * ratio)) + 512;
    outFifo.assign(static_cast<size_t>(outCapacity) * outputChannels, 0.0f);
    // Twice one engine piece plus one device buffer in engine frames, plus a margin. At 48000 Hz
    // with 512-frame buffers that buffer is ceil(512 / 1.088) = 471 frames.
    const int inCapacity = 2 * (engineChunk + static_cast<int>(std::ceil(latency / ratio))) + 1024;
    inFifo.assign(static_cast<size_t>(inCapacity) * std::max(1u, inputChannels), 0.0f);
    // The output side asks for engine pieces as the device consumes, which can run a piece (and the
    // converters' delay) ahead of the input converted so far. Without a cushion the input queue ran dry
    // every few buffers at many buffer sizes and silence was spliced into the input (a timecode read from
    // it jumped); with one piece plus a few frames of silence queued at the start it never runs dry.
    inFifoFrames = engineChunk + kInputCushionFrames;
  }
  // Started only after every buffer exists, so that no callback can find one unallocated.
  if (!stream->start()) {
    ZRLOG("error: sound device '%s' opens but does not start", name);
    stream.reset();
    destroyAggregate();
    latency = 0;
    inputChannels = outputChannels = 0;
    return;
  }
  // Set only after a successful start; every failure path above leaves it false.
  running = true;
  inChannels = inputChannels;
  outChannels = outputChannels;
  if (ownsThread) {
    // A few buffers' time is enough for a running device to call back once.
    const double periodSeconds = static_cast<double>(latency) / std::max(outputRate, 1.0);
    // For example, 512 frames at 48000 Hz is a period of about 10.7 ms, so the wait is 200 + 42 =
    // 242 ms at most.
    const auto bound = std::chrono::milliseconds(200 + static_cast<int>(4000 * periodSeconds));
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (realtimeState.load(std::memory_order_acquire) == Realtime::kUnknown &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (realtimeState.load(std::memory_order_acquire) == Realtime::kUnknown) {
      ZRLOG("warning: sound device '%s' started but has not called back within %d ms", name,
            static_cast<int>(bound.count()));
    }
    // Logs now if the first callback already decided; otherwise the destructor tries again.
    reportRealtime();
  }
}

// Returns without marking while the outcome is unknown, so a later call can still log it; a known
// outcome is logged at most once.
void CCAoutput::reportRealtime() {
  if (realtimeReported) return;
  const Realtime state = realtimeState.load(std::memory_order_acquire);
  if (state == Realtime::kUnknown) return;
  realtimeReported = true;
  if (state == Realtime::kRefused) {
    ZRLOG(
        "warning: the sound device's thread runs at normal priority, the system refused real-time "
        "scheduling (%s); under load the sound may break up",
        std::strerror(realtimeError));
  }
}

// Runs on the device thread at its first callback. A thread whose policy is already real-time is
// left untouched. realtimeError is written before the release store, so a reader that acquires a
// refused state also sees the error.
void CCAoutput::enterRealtime() {
  PlatformThreadScheduling now;
  if (platformGetThreadScheduling(pthread_self(), now) == 0 && platformIsRealtimePolicy(now.policy)) {
    realtimeState.store(Realtime::kAlready, std::memory_order_release);
    return;
  }
  realtimeError = platformEnterRealtimeClassAt(pthread_self(), kRealtimePriority);
  realtimeState.store(realtimeError == 0 ? Realtime::kGranted : Realtime::kRefused,
                      std::memory_order_release);
}

bool CCAoutput::isLost() const {
  return stream != nullptr && stream->lost();
}

void CCAoutput::setLostNotice(void (*notice)(void* data), void* data) {
  if (stream) stream->setLostNotice(notice, data);
}

unsigned CCAoutput::xruns() const {
  return stream ? stream->xruns() : 0;
}

// Safe to call repeatedly: the id is zeroed after the first destruction.
void CCAoutput::destroyAggregate() {
  if (aggregateId == 0) return;
  CA_DestroyAggregateDevice(aggregateId);
  aggregateId = 0;
}

CCAoutput::~CCAoutput() {
  // Stopped before the converters are deleted below, so that no callback can still be using them.
  if (stream) stream->stop();
  stream.reset();
  destroyAggregate();
  // Covers a first callback that came after the constructor's wait ran out.
  if (ownsThread) reportRealtime();
  if (outConverter != nullptr) src_delete(outConverter);
  if (inConverter != nullptr) src_delete(inConverter);
}

// Static trampoline: client is the this pointer the constructor gave the stream.
void CCAoutput::ioProc(const float* input, float* output, int frames, void* client) {
  auto* self = static_cast<CCAoutput*>(client);
  const int64_t began = monotonicNanos();
  // Read and written only on the device thread.
  if (!self->firstCallbackDone) {
    self->firstCallbackDone = true;
    if (self->ownsThread) self->enterRealtime();
  }
  // Recursive filters fading out would otherwise turn denormal and slow the whole mix down.
  ScopedFlushDenormals flushDenormals;
  // Non-null exactly when the rates differ and both converters were made.
  if (self->outConverter != nullptr) {
    self->converted(input, output, frames);
  } else {
    self->passThrough(input, output, frames);
  }
  // The recorded duration covers the conversion and both engine callbacks.
  self->stats.record(monotonicNanos() - began);
}

// Splits a long buffer into pieces; e.g. 10000 frames go as 4410, 4410 and 1180. The input is
// copied because the device's is const and the callback takes writable samples. Each piece's input
// is delivered before its output, and the output is written in place into the device buffer.
void CCAoutput::passThrough(const float* input, float* output, int frames) {
  for (int done = 0; done < frames;) {
    const int n = std::min(kMaxCallbackFrames, frames - done);
    // A buffer without input (null or no input channels) skips the recorded callback for that
    // piece.
    if (inputChannels > 0 && input != nullptr) {
      std::memcpy(engineInput.data(), input + static_cast<size_t>(done) * inputChannels,
                  sizeof(float) * n * inputChannels);
      recorded(engineInput.data(), n, static_cast<int>(inputChannels), userData);
    }
    toBePlayed(output + static_cast<size_t>(done) * outputChannels, n, static_cast<int>(outputChannels),
               userData);
    done += n;
  }
}

void CCAoutput::converted(const float* input, float* output, int frames) {
  // The queues are sized for buffers of the accepted size; a device whose buffers vary (a server's period
  // changed under us) is served in slices of at most that size.
  const int slice = std::max(1, latency);
  for (int done = 0; done < frames;) {
    const int n = std::min(slice, frames - done);
    convertedSlice(input != nullptr ? input + static_cast<size_t>(done) * inputChannels : nullptr,
                   output + static_cast<size_t>(done) * outputChannels, n);
    done += n;
  }
}

// Converts the device input to the engine rate and appends it to inFifo. It then pulls engine
// pieces until outFifo covers this buffer, and hands out the front of outFifo. Both FIFOs always
// begin at index 0 and count whole frames.
void CCAoutput::convertedSlice(const float* input, float* output, int frames) {
  const int inCh = static_cast<int>(inputChannels);
  const int outCh = static_cast<int>(outputChannels);
  // Device input to 44100 Hz, queued for the engine pieces below.
  if (inCh > 0 && input != nullptr) {
    const int capacity = static_cast<int>(inFifo.size()) / inCh;
    SRC_DATA d{};
    d.data_in = input;
    d.input_frames = frames;
    d.src_ratio = requestedRate / inputRate;
    while (d.input_frames > 0) {
      // Less than 64 frames of room left: e.g. 2000 queued frames become the newest 1000.
      if (capacity - inFifoFrames < 64) {
        // The engine fell behind the device: drop the oldest half rather than stall.
        const int drop = inFifoFrames / 2;
        std::memmove(inFifo.data(), inFifo.data() + static_cast<size_t>(drop) * inCh,
                     sizeof(float) * (inFifoFrames - drop) * inCh);
        inFifoFrames -= drop;
      }
      d.data_out = inFifo.data() + static_cast<size_t>(inFifoFrames) * inCh;
      d.output_frames = capacity - inFifoFrames;
      // On a converter error the rest of this slice's input is skipped.
      if (src_process(inConverter, &d) != 0) break;
      inFifoFrames += static_cast<int>(d.output_frames_gen);
      d.data_in += d.input_frames_used * inCh;
      d.input_frames -= d.input_frames_used;
      // No progress either way: stops instead of spinning.
      if (d.input_frames_used == 0 && d.output_frames_gen == 0) break;
    }
  }
  // Engine pieces until the device buffer can be filled; the bound only matters if the converter stalls.
  for (int guard = 0; outFifoFrames < frames && guard < 256; ++guard) pullEngineChunk(engineChunk);
  // Any shortfall, e.g. after the guard ran out, is played as silence.
  const int have = std::min(frames, outFifoFrames);
  std::memcpy(output, outFifo.data(), sizeof(float) * have * outCh);
  std::fill(output + static_cast<size_t>(have) * outCh, output + static_cast<size_t>(frames) * outCh, 0.0f);
  // The unplayed remainder moves to the front for the next buffer.
  std::memmove(outFifo.data(), outFifo.data() + static_cast<size_t>(have) * outCh,
               sizeof(float) * (outFifoFrames - have) * outCh);
  outFifoFrames -= have;
}

// The recorded callback always gets n frames; those inFifo cannot supply are silence. The
// converted output is appended to outFifo until it is full, and any output beyond that is not
// kept.
void CCAoutput::pullEngineChunk(int n) {
  const int inCh = static_cast<int>(inputChannels);
  const int outCh = static_cast<int>(outputChannels);
  if (inCh > 0) {
    const int take = std::min(n, inFifoFrames);
    std::memcpy(engineInput.data(), inFifo.data(), sizeof(float) * take * inCh);
    std::fill(engineInput.begin() + static_cast<size_t>(take) * inCh,
              engineInput.begin() + static_cast<size_t>(n) * inCh, 0.0f);
    std::memmove(inFifo.data(), inFifo.data() + static_cast<size_t>(take) * inCh,
                 sizeof(float) * (inFifoFrames - take) * inCh);
    inFifoFrames -= take;
    recorded(engineInput.data(), n, inCh, userData);
  }
  toBePlayed(engineOutput.data(), n, outCh, userData);
  const int capacity = static_cast<int>(outFifo.size()) / outCh;
  SRC_DATA d{};
  d.data_in = engineOutput.data();
  d.input_frames = n;
  d.src_ratio = outputRate / requestedRate;
  // Loops because the converter may not take the whole piece in one call.
  while (d.input_frames > 0 && outFifoFrames < capacity) {
    d.data_out = outFifo.data() + static_cast<size_t>(outFifoFrames) * outCh;
    d.output_frames = capacity - outFifoFrames;
    if (src_process(outConverter, &d) != 0) break;
    outFifoFrames += static_cast<int>(d.output_frames_gen);
    d.data_in += d.input_frames_used * outCh;
    d.input_frames -= d.input_frames_used;
    if (d.input_frames_used == 0 && d.output_frames_gen == 0) break;
  }
}
