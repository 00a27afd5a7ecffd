/*
 * Feeds a deck from a live stereo input. Without timecode mode, or without a CSoundSource behind
 * the deck, GetSamples hands out the held input unchanged. In timecode mode it treats the input as
 * a control signal and measures a speed with one of two decoders, chosen by decoderSelector. A
 * decoded position moves the deck when it drifts too far. It then sets the player's speed and
 * outputs the player's audio instead. The other stream calls forward to the deck.
 */
#include "dsp/engine/live_input_source.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/zr_engine_rate.h"
#include "common/zr_logging.h"
#include "dsp/engine/sound_source.h"
#include "dsp/engine/vinyl_decode.h"
#include "dsp/timecode_demodulator.h"

namespace {

constexpr double kNoSignalStrength = 0.025;
constexpr double kDriftSeconds = 0.05;
constexpr int kHopFrames = 32;

}  // namespace

// player is null when the deck is not a CSoundSource; every timecode path then stays off.
CLiveInputSource::CLiveInputSource(ZRAudioSignalSource* deckSource, int frames)
    : deck(deckSource),
      player(dynamic_cast<CSoundSource*>(deckSource)),
      bufferFrames(std::max(frames, kMinimumFrames)),
      inputBuffer(new float[2 * static_cast<size_t>(bufferFrames)]()),
      zeroCrossing(std::make_unique<CVinylDecode>(bufferFrames)),
      left(static_cast<size_t>(bufferFrames)),
      right(static_cast<size_t>(bufferFrames)),
      speeds(static_cast<size_t>(bufferFrames / kHopFrames + 1)),
      strengths(speeds.size()),
      positions(speeds.size()) {
  demodulator = MPVT2_CreateNew(bufferFrames * 8, kEngineFrameRate);
  MPVT2_SetVinylGeneration(demodulator, 4);
  MPVT2_SetCutoffSharpness(demodulator, 1.0);
  MPVT2_SetAbsoluteMode(demodulator, 1);
  // The deck's key-lock setting is saved now, so leaving timecode mode can restore it.
  UpdateMasterTempoStateFromOriginalSource();
}

CLiveInputSource::~CLiveInputSource() {
  MPVT2_Destruct(demodulator);
}

void CLiveInputSource::UpdateMasterTempoStateFromOriginalSource() {
  savedKeyLock.store(player != nullptr ? player->GetMasterTempo() : 0, std::memory_order_relaxed);
}

void CLiveInputSource::SetTimeCodeMode(int mode) {
  if (mode != 0 && player == nullptr) {
    ZRLOG("warning: timecode mode needs a deck; this live input stays a plain input");
    return;
  }
  timecodeMode.store(mode, std::memory_order_release);
  if (player == nullptr) return;
  // Timecode mode turns the deck's key lock off; returning to mode 0 restores the saved value.
  player->SetMasterTempo(mode != 0 ? 0 : savedKeyLock.load(std::memory_order_relaxed));
}

void CLiveInputSource::GetSamples(float* buffer, int frames) {
  const int n = std::clamp(frames, 0, bufferFrames);
  std::memcpy(buffer, inputBuffer.get(), sizeof(float) * 2 * n);
  // Frames beyond the held input come out silent: 600 asked of a 512-frame input gives 512 copied
  // and 88 zeroed.
  if (frames > n) std::memset(buffer + 2 * n, 0, sizeof(float) * 2 * (frames - n));
  if (timecodeMode.load(std::memory_order_acquire) == 0 || player == nullptr) return;

  // The decoders' filters would keep a value that is not a number for good, and never lock again.
  float* in = inputBuffer.get();
  for (int i = 0; i < 2 * n; ++i) {
    if (!std::isfinite(in[i])) in[i] = 0.0f;
  }
  double speed =
      decoderSelector.load(std::memory_order_relaxed) >= 1 ? demodulate(n) : decodeZeroCrossings(n);
  // A buffer that measured nothing (or nothing usable) keeps the deck at its last speed: a speed that is not
  // a number would carry on into the play position.
  if (!std::isfinite(speed)) speed = lastSpeed.load(std::memory_order_relaxed);
  lastSpeed.store(speed, std::memory_order_relaxed);
  player->SetSpeed(speed);
  // The player overwrites the whole buffer with its own audio at the measured speed, replacing the
  // copied input.
  player->GetSamples(buffer, frames);
}

double CLiveInputSource::demodulate(int n) {
  for (int i = 0; i < n; ++i) {
    left[i] = inputBuffer[2 * i];
    right[i] = inputBuffer[2 * i + 1];
  }
  // count goes in as the capacity for hop results and comes back as the number produced.
  long count = n / kHopFrames;
  MPVT2_ProcessBuffer(demodulator, left.data(), right.data(), n, speeds.data(), strengths.data(),
                      positions.data(), &count);
  if (count <= 0) return lastSpeed.load(std::memory_order_relaxed);
  double speed = 0.0, strength = 0.0, position = 0.0;
  int found = 0;
  for (long i = 0; i < count; ++i) {
    speed += speeds[i];
    strength += strengths[i];
    // Only positive positions enter the mean, so hops without a readable position do not pull it
    // toward zero.
    if (positions[i] > 0) {
      position += positions[i];
      ++found;
    }
  }
  speed /= static_cast<double>(count);
  strength /= static_cast<double>(count);
  if (!std::isfinite(speed) || !std::isfinite(strength)) return lastSpeed.load(std::memory_order_relaxed);
  // No signal: the deck stops.
  if (strength < kNoSignalStrength) speed = 0.0;
  if (found > 0) {
    const double wordsPerSecond =
        decoderSelector.load(std::memory_order_relaxed) == 2 ? kShortCodeWordsPerSecond : kCodeWordsPerSecond;
    double seconds = position / found / wordsPerSecond;
    // One wrap is taken off, so a reading past kWrapSeconds maps back near the start.
    if (seconds >= kWrapSeconds) seconds -= kWrapSeconds;
    // A deck at 10.00 s decoded at 10.08 s is moved; decoded at 10.03 s it is left alone.
    if (std::isfinite(seconds) &&
        std::fabs(seconds - player->GetCurrentPos() / static_cast<double>(kEngineFrameRate)) >
            kDriftSeconds) {
      followPosition(std::nearbyint(seconds * kEngineFrameRate));
    }
  }
  return speed;
}

double CLiveInputSource::decodeZeroCrossings(int n) {
  const double speed = zeroCrossing->process(inputBuffer.get(), n);
  const int a = zeroCrossing->getPosition(), b = zeroCrossing->getPreviousPosition();
  // A reading counts only when the new and previous positions are positive and within 2 units. It
  // moves the deck only when it lies 2 or more units from the last accepted one. After 497, a
  // reading of 500 (previous 499) jumps, while 498 (previous 497) only updates lastPosition.
  if (a > 0 && b > 0 && std::abs(a - b) <= 2) {
    if (std::abs(a - lastPosition) >= 2) followPosition(static_cast<double>(a) * kZeroCrossingUnitFrames);
    lastPosition = a;
  }
  return speed;
}

void CLiveInputSource::followPosition(double targetFrames) {
  // The negated test also rejects a target that is not a number, as well as one at or past the
  // track's end.
  if (!(targetFrames < player->GetLength())) return;
  // Play starts for every accepted reading; the seek itself happens only in absolute mode
  // (relative 0).
  player->PlayPause(1);
  if (relative.load(std::memory_order_relaxed) == 0) player->SetPositionAsync(targetFrames);
}

void CLiveInputSource::GetSamplesShort(short*, int) {}

float CLiveInputSource::GetCurrentBPM() {
  return deck != nullptr ? deck->GetCurrentBPM() : 0.0f;
}

int CLiveInputSource::GetCurrentPos() {
  return deck != nullptr ? deck->GetCurrentPos() : 0;
}

int CLiveInputSource::GetLength() {
  // Without a deck the length is -1, while the position and tempo read 0.
  return deck != nullptr ? deck->GetLength() : -1;
}

void CLiveInputSource::BeforeGetSamples(int pass) {
  if (deck != nullptr) deck->BeforeGetSamples(pass);
}
