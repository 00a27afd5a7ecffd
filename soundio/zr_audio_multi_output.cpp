/*
 * Runs the engine's side of one open sound device. updateAudioDevices and openDevice build a
 * ZRAudioIO whose two static callbacks receive this object as userData. When the chosen row fails,
 * they fall back to the null-output row. On the device thread, samplesRecorded copies routed input
 * channels into the live inputs' buffers. samplesToBePlayed zeroes the output and mixes it in
 * pieces through mixPiece, which fills the buses from the mixer, feeds recording and limiter, then
 * adds buses to channels. Routing, limiter and recording-callback changes cross from the main
 * thread only through atomics that mixPiece reads once per piece.
 */
#include "soundio/zr_audio_multi_output.h"

#include <algorithm>
#include <cstring>

#include "codecs/zr_audio_recorder.h"
#include "common/zr_logging.h"
#include "common/zr_string.h"
#include "dsp/engine/effect_dynamics.h"
#include "dsp/engine/live_input_source.h"
#include "dsp/engine/zr_mixer.h"
#include "soundio/zr_audio_io.h"

namespace {
// Relaxed order is used for values read one word at a time with no other data depending on them:
// routes, the internal-mixer flag, channel counts and the recording pair once taken.
constexpr auto kRelaxed = std::memory_order_relaxed;
}

ZRAudioMultiOutput::ZRAudioMultiOutput(ZRMixer* mix, CLiveInputSource** decks, CLiveInputSource* microphone,
                                       ZRSimpleMixZone** zones)
    : mixer(mix),
      deckInputs(decks),
      microphoneInput(microphone),
      recorder(std::make_unique<ZRAudioRecorder>(1, 0)),
      extraZones(zones),
      limiter(std::make_unique<CEffectDynamics>(nullptr, nullptr)) {
  limiter->setparam(0, 2);
  // -1 means no channel, so nothing is heard or captured until the routing calls run.
  for (auto& r : routes) r.store(-1);
  // The trailing () zero-fills each bus: kBusFrames interleaved stereo frames, so a bus reads as
  // silence before the first mix.
  for (auto& b : buses) b.reset(new float[2 * kBusFrames]());
}

ZRAudioMultiOutput::~ZRAudioMultiOutput() {
  // The device first: its destructor stops the callbacks before anything they touch goes away.
  device.reset();
}

int ZRAudioMultiOutput::updateAudioDevices(int dev, int second, int frames, void* handle, int force) {
  // A second device equal to the first is stored as -1, so repeating the same pair does not count
  // as a change.
  if (second == dev) second = -1;
  if (force != 0 || lostDevice || dev != deviceIndex || second != secondDeviceIndex ||
      frames != bufferFrames) {
    // The old stream is destroyed before the new one is made, so two devices never run the
    // callbacks on the shared buses at once.
    device.reset();
    lostDevice = false;
    deviceIndex = dev;
    secondDeviceIndex = second;
    openDevice(dev, second, frames, handle);
    // Routes already stored are not recomputed here; they follow the new counts only when the
    // routing calls run again.
    outputChannels.store(device ? device->getOutputChannels() : 0, kRelaxed);
    inputChannels.store(device ? device->getInputChannels() : 0, kRelaxed);
  }
  // Stored even when nothing reopened, so reinitAudioDevices and handleLostDevice use the latest
  // values.
  bufferFrames = frames;
  platformHandle = handle;
  return 1;
}

void ZRAudioMultiOutput::openDevice(int dev, int second, int frames, void* handle) {
  // The caller has already reset device, so a negative row leaves no device and both channel
  // counts become 0.
  if (dev < 0) return;
  device = std::make_unique<ZRAudioIO>(dev, &ZRAudioMultiOutput::callbackSamplesRecorded,
                                       &ZRAudioMultiOutput::callbackSamplesToBePlayed, frames, this, handle,
                                       0, second);
  if (device->isRunning()) {
    device->setLostNotice(&ZRAudioMultiOutput::deviceLostNotice, this);
    return;
  }
  // The choice stays as the user made it (a re-open tries it again); meanwhile the engine runs on the
  // device that always opens, so decks, meters and recordings keep going.
  char failed[kAudioDeviceNameBytes] = "";
  // The clamped row names the device that was really tried; without any devices that row is -1, so
  // the requested row is looked up instead, and failed stays empty if it is outside the table.
  getAudioDeviceNameFromIndex(device->getDeviceIndex() >= 0 ? device->getDeviceIndex() : dev, failed);
  device.reset();
  const int fallback = getNullAudioDeviceIndex();
  // If the null-output row itself was the one that failed, it is not tried a second time.
  if (fallback >= 0 && fallback != dev) {
    device = std::make_unique<ZRAudioIO>(fallback, &ZRAudioMultiOutput::callbackSamplesRecorded,
                                         &ZRAudioMultiOutput::callbackSamplesToBePlayed, frames, this, handle,
                                         0, -1);
    if (!device->isRunning()) device.reset();
  }
  char used[kAudioDeviceNameBytes] = "";
  if (device) getAudioDeviceNameFromIndex(device->getDeviceIndex(), used);
  if (device) {
    ZRLOG("error: sound device '%s' can not be used, playing on '%s' instead", failed, used);
  } else {
    ZRLOG("error: sound device '%s' can not be used and no other device opens: no audio", failed);
  }
  // usedDevice is null when nothing runs; the handler is called on whatever thread called
  // updateAudioDevices.
  if (problemHandler) problemHandler(failed, device ? used : nullptr);
}

void ZRAudioMultiOutput::setDeviceProblemHandler(ZRAudioDeviceProblemHandler handler) {
  problemHandler = std::move(handler);
}

void ZRAudioMultiOutput::setDeviceLostHandler(ZRAudioDeviceLostHandler handler) {
  std::lock_guard<std::mutex> guard(lostHandlerMutex);
  lostHandler = std::move(handler);
}

void ZRAudioMultiOutput::deviceLostNotice(void* self) {
  auto* output = static_cast<ZRAudioMultiOutput*>(self);
  // The mutex keeps setDeviceLostHandler from replacing the function while this thread is calling
  // it.
  std::lock_guard<std::mutex> guard(output->lostHandlerMutex);
  if (output->lostHandler) output->lostHandler();
}

bool ZRAudioMultiOutput::handleLostDevice() {
  if (!device || !device->isLost()) return false;
  char lost[kAudioDeviceNameBytes] = "";
  getAudioDeviceNameFromIndex(device->getDeviceIndex(), lost);
  const int frames = bufferFrames;
  device.reset();
  const int fallback = getNullAudioDeviceIndex();
  if (fallback >= 0) {
    device = std::make_unique<ZRAudioIO>(fallback, &ZRAudioMultiOutput::callbackSamplesRecorded,
                                         &ZRAudioMultiOutput::callbackSamplesToBePlayed, frames, this,
                                         platformHandle, 0, -1);
    if (!device->isRunning()) device.reset();
  }
  // Makes the next updateAudioDevices reopen the chosen device even when its arguments did not
  // change.
  lostDevice = true;
  // The routes keep their selectors' channels; a channel the fallback lacks is simply not written.
  outputChannels.store(device ? device->getOutputChannels() : 0, kRelaxed);
  inputChannels.store(device ? device->getInputChannels() : 0, kRelaxed);
  if (device) {
    ZRLOG("warning: sound device '%s' has gone away; playing on 'Null output' until it is chosen again",
          lost);
  } else {
    ZRLOG("warning: sound device '%s' has gone away and no other device opens: no audio", lost);
  }
  return true;
}

int ZRAudioMultiOutput::reinitAudioDevices() {
  // force=1 makes updateAudioDevices close and reopen even though every setting matches.
  return updateAudioDevices(deviceIndex, secondDeviceIndex, bufferFrames, platformHandle, 1);
}

int ZRAudioMultiOutput::getLatency() {
  return device ? device->getLatency() : 0;
}

void ZRAudioMultiOutput::setRoutePair(int first, int selector, int channels) {
  // Example with 6 channels (3 pairs): selector 2 gives left 2, right 3; selector 5 gives channel
  // 5-3-1=1 for both sides, a mono route; selector 0 gives -1, -1. A mono channel past the
  // device's count is stored as it is and simply never matches a channel later.
  const int pairs = channels / 2;
  int left = -1, right = -1;
  if (selector >= 1 && selector <= pairs) {
    left = 2 * selector - 2;
    right = 2 * selector - 1;
  } else if (selector > pairs) {
    left = right = selector - pairs - 1;
  }
  routes[first].store(left, kRelaxed);
  routes[first + 1].store(right, kRelaxed);
}

void ZRAudioMultiOutput::checkForFullyInternalMixerMode() {
  const int l = routes[0].load(kRelaxed), r = routes[1].load(kRelaxed);
  // A mono route (l == r) or an unrouted deck A never counts as internal. Example: routes 0..5 =
  // 0,1,0,1,0,1 sets the flag; 0,1,2,3,0,1 clears it.
  const bool pair = l >= 0 && l != r;
  const bool same = routes[2].load(kRelaxed) == l && routes[3].load(kRelaxed) == r &&
                    routes[4].load(kRelaxed) == l && routes[5].load(kRelaxed) == r;
  fullyInternalMixer.store(pair && same ? 1 : 0, kRelaxed);
}

void ZRAudioMultiOutput::updateRoutingForOutputDeck(int deck, int selector) {
  if (deck != 0 && deck != 1) return;
  // Route slots: 0-1 deck A, 2-3 deck B, 4-5 sampler and microphone, 6-7 headphones, 8-9 and 10-11
  // the deck inputs, 12-13 the microphone input.
  setRoutePair(2 * deck, selector, outputChannels.load(kRelaxed));
  checkForFullyInternalMixerMode();
}

void ZRAudioMultiOutput::updateRoutingForOutputSamplerMic(int selector) {
  setRoutePair(4, selector, outputChannels.load(kRelaxed));
  checkForFullyInternalMixerMode();
}

void ZRAudioMultiOutput::updateRoutingForOutputHeadphones(int selector) {
  // Headphones are always added on their own, so they do not take part in the internal-mixer
  // check.
  setRoutePair(6, selector, outputChannels.load(kRelaxed));
}

void ZRAudioMultiOutput::updateRoutingForOutputExtraZone(int, int) {}

void ZRAudioMultiOutput::updateRoutingForInputDeck(int deck, int selector) {
  if (deck != 0 && deck != 1) return;
  // Input routes are checked against the device's input channel count, not its output count.
  setRoutePair(8 + 2 * deck, selector, inputChannels.load(kRelaxed));
}

void ZRAudioMultiOutput::updateRoutingForInputMic(int selector) {
  setRoutePair(12, selector, inputChannels.load(kRelaxed));
}

int ZRAudioMultiOutput::getRoute(int index) const {
  return index >= 0 && index < kRoutes ? routes[index].load(kRelaxed) : -1;
}

void ZRAudioMultiOutput::setLimiter(bool on) {
  limiterRequest.store(on ? kLimiterOn : kLimiterOff, std::memory_order_release);
}

void ZRAudioMultiOutput::applyLimiterRequest() {
  // Exchange consumes the request so each applies once; if several arrive between buffers, only
  // the last counts. Acquire pairs with setLimiter's release.
  switch (limiterRequest.exchange(kLimiterNoRequest, std::memory_order_acquire)) {
    case kLimiterOn:
      // Starting clears the limiter's state; a running one is left as it is.
      if (!limiter->isRunning()) limiter->start();
      break;
    case kLimiterOff:
      limiter->stop();
      break;
    default:
      break;
  }
}

void ZRAudioMultiOutput::setAudioRecordingCallback(ZRAudioRecordingCallback callback, void* data) {
  // Odd while the pair changes. The pair is stored with release so that an audio thread that sees a new
  // half also sees the odd count afterwards and leaves the pair for a later buffer.
  const unsigned sequence = pendingSequence.load(kRelaxed);
  // Example: from 4 the count goes to 5 while the pair is written, then to 6; a reader that sees
  // 5, or sees the count change between its reads, takes nothing.
  pendingSequence.store(sequence + 1, kRelaxed);
  pendingCallback.store(callback, std::memory_order_release);
  pendingData.store(data, std::memory_order_release);
  pendingSequence.store(sequence + 2, std::memory_order_release);
}

bool ZRAudioMultiOutput::startRecording(const char* path) {
  if (path == nullptr) return false;
  return recorder->open(ZRString(path));
}

void ZRAudioMultiOutput::stopRecording() {
  recorder->close();
}

float ZRAudioMultiOutput::getRecordingTime() {
  return recorder ? recorder->getSeconds() : 0.0f;
}

bool ZRAudioMultiOutput::isRecordingFailed() const {
  return recorder && recorder->isRecording() && recorder->isFailed();
}

int ZRAudioMultiOutput::callbackSamplesRecorded(float* input, int frames, int channels, void* self) {
  return static_cast<ZRAudioMultiOutput*>(self)->samplesRecorded(input, frames, channels);
}

int ZRAudioMultiOutput::callbackSamplesToBePlayed(float* output, int frames, int channels, void* self) {
  return static_cast<ZRAudioMultiOutput*>(self)->samplesToBePlayed(output, frames, channels);
}

int ZRAudioMultiOutput::samplesToBePlayed(float* output, int frames, int channels) {
  if (frames <= 0) return 0;
  // Output starts at zero, so unrouted channels and buses the mixer reports silent stay silent; a
  // negative channel count clears nothing.
  std::memset(output, 0, sizeof(float) * frames * std::max(channels, 0));
  // Without a mixer the buffer stays silent and 0 reports that nothing was mixed.
  if (mixer == nullptr) return 0;
  for (int done = 0; done < frames;) {
    // Example: 9000 frames are mixed as 4410, 4410 and 180, each piece fitting the kBusFrames
    // buses.
    const int n = std::min(kMaxPieceFrames, frames - done);
    mixPiece(output + static_cast<size_t>(done) * channels, n, channels);
    done += n;
  }
  return frames;
}

void ZRAudioMultiOutput::takePendingRecordingCallback() {
  const unsigned sequence = pendingSequence.load(std::memory_order_acquire);
  // Odd: a pair is being written right now; it is taken at a later buffer.
  if (sequence == takenSequence || (sequence & 1u) != 0) return;
  const ZRAudioRecordingCallback callback = pendingCallback.load(std::memory_order_acquire);
  void* const data = pendingData.load(std::memory_order_acquire);
  // Changed while read: the pair may be torn, so it is left for a later buffer.
  if (pendingSequence.load(kRelaxed) != sequence) return;
  recordingCallback.store(callback, kRelaxed);
  recordingData.store(data, kRelaxed);
  takenSequence = sequence;
}

void ZRAudioMultiOutput::mixPiece(float* output, int frames, int channels) {
  using Frames = float(*)[2];
  Frames deckBuses[2] = {reinterpret_cast<Frames>(buses[kBusDeckA].get()),
                         reinterpret_cast<Frames>(buses[kBusDeckB].get())};
  float* master = buses[kBusMaster].get();
  // The mixer fills all five buses and returns a bitmask of the buses it left silent.
  const int silent = mixer->GetOutputSignalForExternalMixer(
      deckBuses, reinterpret_cast<Frames>(buses[kBusSamplerMic].get()),
      reinterpret_cast<Frames>(buses[kBusHeadphones].get()), reinterpret_cast<Frames>(master), frames);
  takePendingRecordingCallback();
  if (ZRAudioRecordingCallback callback = recordingCallback.load(kRelaxed)) {
    // The callback and the recorder both get the master before the limiter runs on it in place.
    callback(master, frames, 2, recordingData.load(kRelaxed));
  }
  if (recorder->isRecording()) recorder->putSamples(master, frames);
  applyLimiterRequest();
  limiter->process(reinterpret_cast<Frames>(master), frames, 0.0f);

  int r[kRoutes];
  for (int i = 0; i < kRoutes; ++i) r[i] = routes[i].load(kRelaxed);
  const bool internal = fullyInternalMixer.load(kRelaxed) != 0;
  // Adds bus to channel c by the route pair (left, right): a mono route takes the two sides' mean. A bus the
  // mix left silent would add zeros to the output, which starts silent.
  auto addBus = [&](const float* bus, int silentBit, int left, int right, int c) {
    if ((silent & silentBit) != 0) return;
    if (left == c && right == c) {
      for (int i = 0; i < frames; ++i) output[i * channels + c] += (bus[2 * i] + bus[2 * i + 1]) * 0.5f;
      return;
    }
    if (left == c) {
      for (int i = 0; i < frames; ++i) output[i * channels + c] += bus[2 * i];
    }
    if (right == c) {
      for (int i = 0; i < frames; ++i) output[i * channels + c] += bus[2 * i + 1];
    }
  };
  for (int c = 0; c < channels; ++c) {
    // In internal mode the master replaces decks A, B and the sampler on r[0] and r[1]; if the
    // master is silent, none of them is added.
    if (internal && (silent & ZRMixer::kSilentMaster) == 0) {
      if (r[0] == c) {
        for (int i = 0; i < frames; ++i) output[i * channels + c] += master[2 * i];
      }
      if (r[1] == c) {
        for (int i = 0; i < frames; ++i) output[i * channels + c] += master[2 * i + 1];
      }
    } else if (!internal) {
      addBus(buses[kBusDeckA].get(), ZRMixer::kSilentDeckA, r[0], r[1], c);
      addBus(buses[kBusDeckB].get(), ZRMixer::kSilentDeckB, r[2], r[3], c);
      addBus(buses[kBusSamplerMic].get(), ZRMixer::kSilentSampler, r[4], r[5], c);
    }
    // Headphones are added in every mode, after the other buses for the same channel.
    addBus(buses[kBusHeadphones].get(), ZRMixer::kSilentHeadphones, r[6], r[7], c);
  }
}

int ZRAudioMultiOutput::samplesRecorded(float* input, int frames, int channels) {
  CLiveInputSource* targets[3] = {deckInputs != nullptr ? deckInputs[0] : nullptr,
                                  deckInputs != nullptr ? deckInputs[1] : nullptr, microphoneInput};
  // Returns 0 only when there is no live input at all; otherwise all frames count as taken, even
  // though each target gets only as many as its buffer holds.
  if (targets[0] == nullptr && targets[1] == nullptr && targets[2] == nullptr) return 0;
  for (int t = 0; t < 3; ++t) {
    CLiveInputSource* target = targets[t];
    if (target == nullptr) continue;
    // A live input takes no more than its buffer holds; the device layer never hands over more than that.
    const int n = std::min(frames, target->getInputBufferFrames());
    float* buf = target->getInputBuffer();
    const int left = routes[8 + 2 * t].load(kRelaxed);
    const int right = routes[9 + 2 * t].load(kRelaxed);
    // A side whose channel is unrouted or past the device's count is filled with zeros rather than
    // left stale.
    const bool leftReached = channels > 0 && left >= 0 && left < channels;
    const bool rightReached = channels > 0 && right >= 0 && right < channels;
    for (int i = 0; i < n; ++i) {
      buf[2 * i] = leftReached ? input[i * channels + left] : 0.0f;
      buf[2 * i + 1] = rightReached ? input[i * channels + right] : 0.0f;
    }
  }
  return frames;
}

void splitStereoRoutingSelectors(int w, bool split, int selectors[6]) {
  // With fewer than 2 channels every selector is 0, so nothing is routed.
  if (w < 2) {
    std::fill(selectors, selectors + 6, 0);
    return;
  }
  if (split) {
    // Example with 6 channels (3 pairs): split gives 4 for the decks and sampler, which is mono
    // channel 0, and 5 for the headphones, which is channel 1. Unsplit gives pair 1 and, from 4
    // channels up, pair 2 for the headphones.
    std::fill(selectors, selectors + 5, w / 2 + 1);
    selectors[5] = w / 2 + 2;
  } else {
    std::fill(selectors, selectors + 5, 1);
    selectors[5] = w >= 4 ? 2 : 0;
  }
}
