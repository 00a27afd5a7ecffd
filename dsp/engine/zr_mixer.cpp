/*
 * Mixes the channels' audio sources into the output buses on the audio thread, using amplitudes
 * the control side works out. Setters turn fader, crossfader, gain and cue positions into linear
 * amplitudes and store them in atomics; a channel's product of gain, fader and crossfader becomes
 * a ramp target that the audio thread approaches multiplicatively, frame by frame. Each output
 * call splits its request into pieces of at most maximumFrames, runs every source's
 * BeforeGetSamples passes, then pulls and meters each channel. It then builds the deck, sampler,
 * headphone and master buses, adds the microphone, runs the master effect and applies balance and
 * channel mode. Silent channels skip the summing loops, and meters accumulate until the VU getters
 * read and reset them.
 */
#include "dsp/engine/zr_mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/zr_geometry_utils.h"
#include "dsp/engine/zr_audio_signal_source.h"
#include "dsp/engine/zr_mixer_channel.h"
#include "dsp/fast_log2.h"
#include "dsp/silent_block.h"

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
// At or below this level, ampFromDb and SetChannelGain give zero without calling pow.
constexpr float kSilentDb = -318.8f;

template <class T>
T ld(const std::atomic<T>& a) {
  return a.load(kRelaxed);
}

float ampFromDb(double dB) {
  // For example, 0 dB gives 1.0 and -20 dB gives 0.1.
  return dB > kSilentDb ? static_cast<float>(std::pow(10.0, dB / 20.0)) : 0.0f;
}

// Flushes numbers too small to be heard to zero before they turn denormal further down.
// (Not folded away: without fast-math the compiler keeps both operations.)
inline float flush(float v) {
  // For example, 1e-30 comes back as 0, while 0.5 comes back exactly.
  return (v + 1e-18f) - 1e-18f;
}

void zero(float (*bus)[2], int frames) {
  // A null bus is left alone, so callers may pass buses they do not use.
  if (bus != nullptr) std::memset(bus, 0, sizeof(float) * 2 * frames);
}

}  // namespace

// Sums of squares and frame counts accumulate until read, each as its own relaxed value.
void ZRMixer::Meter::add(float l, float r, int frames) {
  left.store(left.load(kRelaxed) + l, kRelaxed);
  right.store(right.load(kRelaxed) + r, kRelaxed);
  count.store(count.load(kRelaxed) + frames, kRelaxed);
}

void ZRMixer::Meter::read(float& l, float& r) {
  const float n = static_cast<float>(count.load(kRelaxed));
  // The value is half the decibel readout of the mean square per frame, with -159.35 as the floor.
  l = 0.5f * decibelReadout(left.load(kRelaxed) / n, -159.35f);
  r = 0.5f * decibelReadout(right.load(kRelaxed) / n, -159.35f);
  left.store(0.0f, kRelaxed);
  right.store(0.0f, kRelaxed);
  // The count restarts at 1, not 0, so a read with no blocks since the last one divides by 1.
  count.store(1, kRelaxed);
}

float ZRMixer::decibelReadout(float x, float floor) {
  return fastDecibels(x, floor);
}

// Channel buffers are sized from maximumFrames, which is at least 32; longer requests are mixed in
// pieces.
ZRMixer::ZRMixer(int maxFrames) : maximumFrames(std::max(32, maxFrames)) {
  for (int i = 0; i < kMaxChannels; ++i) {
    gainAmp[i].store(1.0f);
    cueAmp[i].store(0.0f);
    veto[i].store(0);
    crossfaderAmp[i] = 1.0f;
    crossfaderSide[i].store(-1);
    // Ramp values hold the channel amplitude plus 1, so 1.0 is silence; this keeps the
    // multiplicative steps away from zero, and ramp hands current - 1 to its callback.
    rampGoal[i] = 1.0;
    rampTarget[i].store(1.0);
    rampCurrent[i].store(1.0);
    rampFactor[i].store(1.0);
  }
  SetCrossfaderCurveStartPoint(0, false);
  // Sets the fader coefficient and every stored amplitude from the default positions.
  SetFadersTotalPositions(128);
}

ZRMixer::~ZRMixer() {
  channelCount.store(0);
  for (float*& b : channelBuffers) {
    delete[] b;
    b = nullptr;
  }
  delete[] microphoneBuffer;
}

// Returns -1 once kMaxChannels channels exist.
int ZRMixer::AddMixerChannel(ZRAudioSignalSource* source) {
  const int index = channelCount.load();
  if (index >= kMaxChannels) return -1;
  sources[index] = source;
  channelBuffers[index] = new float[2 * static_cast<size_t>(maximumFrames)]();
  channelMeters[index].left.store(0.0f);
  channelMeters[index].right.store(0.0f);
  channelMeters[index].count.store(1);
  // The count is published last, with release, so the audio thread's acquire load sees the source,
  // the zeroed buffer and the reset meter before it uses the channel.
  channelCount.store(index + 1, std::memory_order_release);
  return index;
}

int ZRMixer::AddMixerMicrophoneChannel(ZRAudioSignalSource* source) {
  // The buffer is made on the first call only; a later call just replaces the source.
  if (microphoneBuffer == nullptr) microphoneBuffer = new float[2 * static_cast<size_t>(maximumFrames)]();
  microphoneSource.store(source, std::memory_order_release);
  return 1;
}

void ZRMixer::SetMasterFXChannel(ZRMixerChannel* channel) {
  masterFxChannel.store(channel, std::memory_order_release);
}

// The top position is 0 dB and position 0 or below is -320 dB. In between, attenuation grows
// geometrically per step down: one step below the top gives -(k - 1) dB, two steps give -(k^2 -
// 1).
float ZRMixer::faderDb(int position) const {
  if (position >= fadersTotal - 1) return 0.0f;
  if (position <= 0) return -320.0f;
  return static_cast<float>(
      -(std::pow(static_cast<double>(faderCoefficient), fadersTotal - 1 - position) - 1.0));
}

float ZRMixer::calculateAmpFromFaderPosAndGain(int position, float dB) {
  // The gain in dB is added before the conversion, so gain and fader position combine as decibels.
  return ampFromDb(static_cast<double>(faderDb(position)) + dB);
}

void ZRMixer::SetFadersTotalPositions(int n) {
  // At least 2 positions, so the top and bottom differ. The new coefficient changes every
  // position's level, so all stored positions are converted again.
  fadersTotal = std::max(2, n);
  faderCoefficient = static_cast<float>(calculate_mul_coefficient(1, 91, fadersTotal - 1));
  for (int j = 0; j < channelCount.load(kRelaxed); ++j) {
    SetFaderPosition(j, faderPositions[j]);
    SetCuePFLFaderPosition(j, cueFaderPositions[j]);
  }
  masterAmp.store(calculateAmpFromFaderPosAndGain(masterVolume, masterGainDb), kRelaxed);
  monitorAmp.store(calculateAmpFromFaderPosAndGain(monitorVolume, monitorGainDb), kRelaxed);
  microphoneAmp.store(calculateAmpFromFaderPosAndGain(microphoneVolume, microphoneGainDb), kRelaxed);
}

void ZRMixer::SetCrossfaderTotalPositions(int n) {
  crossfaderTotal = std::max(2, n);
  SetCrossfaderCurveStartPoint(curveStart, false);
}

void ZRMixer::CalculateAndSetChannelGlobalAmp(int j) {
  // For example, a gain amplitude of 1 with the fader at the top and the crossfader open gives a
  // goal of 2.0.
  const double goal = static_cast<double>(ld(gainAmp[j])) * faderAmp[j] * crossfaderAmp[j] + 1.0;
  rampGoal[j] = goal;
  if (goal != ld(rampTarget[j])) {
    // The factor takes the ramp from where it stands now to the new goal over rampLength frames;
    // an unchanged goal leaves a ramp in progress alone.
    const double factor = calculate_mul_coefficient(ld(rampCurrent[j]), goal, rampLength);
    // Factor before target: the audio thread clamps at whichever target it sees, so a new target with the
    // old factor at worst lands one step early.
    rampFactor[j].store(factor, kRelaxed);
    rampTarget[j].store(goal, std::memory_order_release);
  }
}

void ZRMixer::SetFaderPosition(int channel, int position) {
  if (!valid(channel)) return;
  faderPositions[channel] = position;
  // The fader amplitude leaves out the channel gain; the two multiply in
  // CalculateAndSetChannelGlobalAmp.
  faderAmp[channel] = calculateAmpFromFaderPosAndGain(position, 0.0f);
  CalculateAndSetChannelGlobalAmp(channel);
}

void ZRMixer::SetCuePFLFaderPosition(int channel, int position) {
  if (!valid(channel)) return;
  cueFaderPositions[channel] = position;
  cueAmp[channel].store(calculateAmpFromFaderPosAndGain(position, 0.0f), kRelaxed);
}

int ZRMixer::GetCuePFLFaderPosition(int channel) {
  return valid(channel) ? cueFaderPositions[channel] : -320;
}

void ZRMixer::SetChannelGain(int channel, float dB) {
  if (!valid(channel)) return;
  // For example, -6 dB stores about 0.501.
  gainAmp[channel].store(dB <= kSilentDb ? 0.0f : static_cast<float>(std::pow(10.0, dB / 20.0)), kRelaxed);
  CalculateAndSetChannelGlobalAmp(channel);
}

float ZRMixer::GetChannelGain(int channel) {
  if (!valid(channel)) return -320.0f;
  // The readout floor sits just above kSilentDb.
  return decibelReadout(ld(gainAmp[channel]), -318.7f);
}

float ZRMixer::GetChannelFader(int channel) {
  if (!valid(channel)) return -320.0f;
  return decibelReadout(faderAmp[channel], -318.7f);
}

void ZRMixer::SetCrossfaderChannel(int side, int channel) {
  if (!valid(channel)) return;
  // Any side but 0 or 1 takes the channel off the crossfader. All channels are then recomputed at
  // the current position.
  crossfaderSide[channel].store(side == 0 || side == 1 ? side : -1, kRelaxed);
  SetCrossfaderPosition(crossfaderPosition);
}

int ZRMixer::GetCrossfaderChannel(int channel) {
  return valid(channel) ? ld(crossfaderSide[channel]) : -1;
}

void ZRMixer::SetVetoPgmMix(int channel, int v) {
  if (valid(channel)) veto[channel].store(v, kRelaxed);
}

// a counts the steps past the curve start toward the far end: with 128 positions and start 0, side
// 0 at p = 10 gives -(k^10 - 1) dB, and p = 127 gives -320 dB. Side 1 is the mirror image,
// measured from position 0.
float ZRMixer::crossfaderDb(int side, int p) const {
  const int m = crossfaderTotal;
  const int s = curveStart;
  const double k = crossfaderCoefficient;
  const int a = side == 0 ? std::max(p - s, 0) : std::max(m - 1 - p - s, 0);
  if (a == 0) return 0.0f;
  if ((side == 0 && p == m - 1) || (side == 1 && p == 0)) return -320.0f;
  return static_cast<float>(-(std::pow(k, a) - 1.0));
}

void ZRMixer::SetCrossfaderPosition(int p) {
  crossfaderPosition = p;
  const int m = crossfaderTotal;
  for (int j = 0; j < kMaxChannels; ++j) {
    const int side = ld(crossfaderSide[j]);
    float amp = 1.0f;
    if (side == 0 || side == 1) {
      if (curveStart == -1) {
        // With no curve the crossfader is a hard cut at the middle: with 128 positions, side 0 is
        // silent from p = 64 and side 1 is silent below 64.
        const bool silent = side == 0 ? p >= m / 2 : p < m / 2;
        amp = silent ? 0.0f : 1.0f;
      } else {
        amp = ampFromDb(crossfaderDb(side, p));
      }
    }
    // The amplitude is kept for every slot, so a channel added later picks it up the next time its
    // fader or gain is set.
    crossfaderAmp[j] = amp;
    if (j < channelCount.load(kRelaxed)) CalculateAndSetChannelGlobalAmp(j);
  }
}

void ZRMixer::SetCrossfaderCurveStartPoint(int start, bool custom) {
  customCurve = custom;
  // customCurve is stored even when the start point is refused; a refused start changes nothing
  // else. Allowed starts run from -1 to crossfaderTotal - 3.
  if (start < -1 || start > crossfaderTotal - 3) return;
  curveStart = start;
  if (start != -1) {
    // The curve spans the positions after the start; start -1 keeps the previous coefficient,
    // which the cue and PFL mixes still use.
    crossfaderCoefficient = static_cast<float>(calculate_mul_coefficient(1, 91, crossfaderTotal - 1 - start));
  }
  SetCrossfaderPosition(crossfaderPosition);
  SetCuePgmMixPosition(cuePgmMixPosition);
}

void ZRMixer::SetCuePgmMixPosition(int p) {
  cuePgmMixPosition = p;
  const double k = crossfaderCoefficient;
  // The cue falls as p moves up past the curve start, and the program falls as p moves down toward
  // it: with start 0, p = 0 gives the cue 0 dB and the program its lowest level.
  const int a = p >= curveStart ? p - curveStart : 0;
  const int b = std::max(crossfaderTotal - 1 - p - curveStart, 0);
  cueLevel.store(ampFromDb(-(std::pow(k, a) - 1.0)), kRelaxed);
  programLevel.store(ampFromDb(-(std::pow(k, b) - 1.0)), kRelaxed);
}

void ZRMixer::SetCuePFLMixPosition(int p) {
  pflMixPosition = p;
  const double k = crossfaderCoefficient;
  // Overwrites the cueAmp values that SetCuePFLFaderPosition stores for channels on a crossfader
  // side; whichever setter runs last decides. Channels off the crossfader keep their fader value.
  for (int j = 0; j < kMaxChannels; ++j) {
    const int side = ld(crossfaderSide[j]);
    if (side != 0 && side != 1) continue;
    const int a = side == 0 ? std::max(p - curveStart, 0) : std::max(crossfaderTotal - 1 - p - curveStart, 0);
    cueAmp[j].store(ampFromDb(-(std::pow(k, a) - 1.0)), kRelaxed);
  }
}

void ZRMixer::SetMonitorSplitMode(int mode) {
  monitorSplitMode.store(mode, kRelaxed);
}

void ZRMixer::SetMasterVolume(int position) {
  masterVolume = position;
  masterAmp.store(calculateAmpFromFaderPosAndGain(masterVolume, masterGainDb), kRelaxed);
}
void ZRMixer::SetMasterGain(float dB) {
  masterGainDb = dB;
  masterAmp.store(calculateAmpFromFaderPosAndGain(masterVolume, masterGainDb), kRelaxed);
}
void ZRMixer::SetMonitorVolume(int position) {
  monitorVolume = position;
  monitorAmp.store(calculateAmpFromFaderPosAndGain(monitorVolume, monitorGainDb), kRelaxed);
}
void ZRMixer::SetMonitorGain(float dB) {
  monitorGainDb = dB;
  monitorAmp.store(calculateAmpFromFaderPosAndGain(monitorVolume, monitorGainDb), kRelaxed);
}
void ZRMixer::SetMicrophoneVolume(int position) {
  microphoneVolume = position;
  microphoneAmp.store(calculateAmpFromFaderPosAndGain(microphoneVolume, microphoneGainDb), kRelaxed);
}
void ZRMixer::SetMicrophoneGain(float dB) {
  microphoneGainDb = dB;
  microphoneAmp.store(calculateAmpFromFaderPosAndGain(microphoneVolume, microphoneGainDb), kRelaxed);
}

float ZRMixer::GetMicrophoneGain() {
  return decibelReadout(ld(microphoneAmp), -318.7f);
}

void ZRMixer::SetMasterBalance(float b) {
  balance = std::clamp(b, -1.0f, 1.0f);
  float l = 1.0f, r = 1.0f;
  // Only the opposite side is lowered: -0.25 gives left 1.0 and right 0.75.
  if (balance < 0) r = 1.0f + balance;
  if (balance > 0) l = 1.0f - balance;
  leftAmp.store(l, kRelaxed);
  rightAmp.store(r, kRelaxed);
}

void ZRMixer::SetMasterChannelMode(ChannelMode mode) {
  channelMode.store(static_cast<int>(mode), kRelaxed);
}
ChannelMode ZRMixer::GetMasterChannelMode() const {
  return static_cast<ChannelMode>(ld(channelMode));
}
void ZRMixer::SetTalkOver(int on) {
  talkOver.store(on, kRelaxed);
}
void ZRMixer::SetOnAir(int on) {
  onAir.store(on, kRelaxed);
}
void ZRMixer::SetEnableCrossfaderAndVolume(int enable) {
  enableCrossfaderAndVolume.store(enable, kRelaxed);
}

void ZRMixer::VUGetMasterRms(float& left, float& right) {
  masterMeter.read(left, right);
}
void ZRMixer::VUGetMicrophoneRms(float& left, float& right) {
  microphoneMeter.read(left, right);
}

void ZRMixer::VUGetChannelRms(int channel, float& left, float& right) {
  if (!valid(channel)) {
    left = right = -320.0f;
    return;
  }
  channelMeters[channel].read(left, right);
  // The meter measures the channel before its gain, so the gain's decibels are added to the
  // readout.
  const float gainDb = decibelReadout(ld(gainAmp[channel]), -318.7f);
  left += gainDb;
  right += gainDb;
}

float ZRMixer::silentMeterSum(int frames) {
  // The sum the meters' loops make of a silent block, added up the same way, once per block length.
  if (frames != silentSumFrames) {
    float sum = 0.0f;
    // Each frame adds 1e-25 as in the sounding loops, so a silent block meters exactly as a block
    // of zeros would; the sum is cached for the last block length.
    for (int i = 0; i < frames; ++i) sum += 0.0f * 0.0f + 1e-25f;
    silentSum = sum;
    silentSumFrames = frames;
  }
  return silentSum;
}

bool ZRMixer::pullChannel(int j, int frames) {
  float* buf = channelBuffers[j];
  sources[j]->GetSamples(buf, frames);
  // A block that mayLeaveOutSilentBlock lets go skips flushing and summing, and the channel counts
  // as silent for this piece.
  if (mayLeaveOutSilentBlock(buf, 2 * frames)) {
    addSilence(channelMeters[j], frames);
    return false;
  }
  float l = 0.0f, r = 0.0f;
  for (int i = 0; i < frames; ++i) {
    const float a = flush(buf[2 * i]);
    const float b = flush(buf[2 * i + 1]);
    buf[2 * i] = a;
    buf[2 * i + 1] = b;
    // Sums of squares per side, measured before gain, fader or crossfader.
    l += a * a + 1e-25f;
    r += b * b + 1e-25f;
  }
  channelMeters[j].add(l, r, frames);
  return true;
}

void ZRMixer::advanceRamp(int j, int frames) {
  // A ramp that has arrived stays where it is; one still moving takes its steps as if it were heard.
  if (ld(rampCurrent[j]) != rampTarget[j].load(std::memory_order_acquire)) ramp(j, frames, [](int, float) {});
}

template <class F>
void ZRMixer::ramp(int j, int frames, F&& f) {
  // Target and factor are read once per piece; a target change from the control side takes effect
  // in the next piece.
  const double target = rampTarget[j].load(std::memory_order_acquire);
  const double factor = ld(rampFactor[j]);
  double current = ld(rampCurrent[j]);
  for (int i = 0; i < frames; ++i) {
    if (current != target) {
      current *= factor;
      // The ramp steps by the factor once per frame and stops at the target once it passes it; a
      // factor of 1 jumps straight there. Example: from 1.0 toward 2.0 with a factor of 1.01,
      // frame 70 passes 2.0 and lands on it.
      if ((factor > 1.0 && current > target) || (factor <= 1.0 && current < target) || factor == 1.0) {
        current = target;
      }
    }
    f(i, static_cast<float>(current - 1.0));
  }
  // The position is kept between pieces, so a ramp runs on across buffers.
  rampCurrent[j].store(current, kRelaxed);
}

int ZRMixer::GetOutputSignalForExternalMixer(float (**deckBuses)[2], float (*samplerBus)[2],
                                             float (*headphoneBus)[2], float (*masterBus)[2], int frames) {
  int silent = kSilentAll;
  // Longer requests than the channel buffers hold are mixed in pieces.
  for (int done = 0; done < frames;) {
    const int n = std::min(maximumFrames, frames - done);
    float(*decks[2])[2] = {nullptr, nullptr};
    for (int d = 0; d < 2; ++d) {
      if (deckBuses != nullptr && deckBuses[d] != nullptr) decks[d] = deckBuses[d] + done;
    }
    silent &= mixPiece(decks, samplerBus + done, headphoneBus + done, masterBus + done, n);
    done += n;
  }
  return silent;
}

int ZRMixer::mixPiece(float (**deckBuses)[2], float (*samplerBus)[2], float (*headphoneBus)[2],
                      float (*master)[2], int frames) {
  // Every bus starts at zero, so the branches below only add to it.
  zero(deckBuses[0], frames);
  zero(deckBuses[1], frames);
  zero(samplerBus, frames);
  zero(headphoneBus, frames);
  zero(master, frames);
  const int count = channelCount.load(std::memory_order_acquire);
  for (int pass = 0; pass < 3; ++pass) {
    // All sources run pass 0 before any runs pass 1, so a deck's pending sync in pass 1 reads the
    // other deck's beat phase for this same buffer.
    for (int j = 0; j < count; ++j) sources[j]->BeforeGetSamples(pass);
  }
  const bool talk = ld(talkOver) != 0;
  const float masterA = ld(masterAmp);
  // A is the level for the deck and sampler bus outputs, lowered by talk-over; the master bus gets
  // masterA further down.
  const float A = talk ? masterA * kTalkOverAmp : masterA;
  const bool normal = ld(enableCrossfaderAndVolume) != 0;

  // A silent channel adds nothing anywhere: what is left out of the loops below is adding zeros. Each flag
  // says a bus still holds only the zeros it started the piece with.
  bool sounding[kMaxChannels];
  bool deckSilent[2] = {true, true};
  bool samplerSilent = true, headphoneSilent = true, masterSilent = true;
  for (int j = 0; j < count; ++j) {
    sounding[j] = pullChannel(j, frames);
    float(*ch)[2] = reinterpret_cast<float(*)[2]>(channelBuffers[j]);
    // Channels 0 and 1 are the decks and 3 upward the samplers; channel 2 is pulled and can reach
    // the headphones below, but takes no bus here.
    if (j <= 1) {
      float(*bus)[2] = deckBuses[j];
      if (bus == nullptr) continue;
      if (!sounding[j]) {
        // With crossfader and volume disabled, a deck's ramp stands still, and it resumes from
        // where it stood.
        if (normal) advanceRamp(j, frames);
        continue;
      }
      deckSilent[j] = false;
      masterSilent = false;
      if (normal) {
        // The deck bus gets the ramped signal at master level; the master bus gets it unscaled,
        // and masterA is applied later.
        ramp(j, frames, [&](int i, float g) {
          const float L = ch[i][0] * g, R = ch[i][1] * g;
          bus[i][0] = A * L;
          bus[i][1] = A * R;
          master[i][0] += L;
          master[i][1] += R;
        });
      } else {
        // The fallback path uses the gain only, with no fader, crossfader or ramp, and feeds the
        // master at 0.75 of the deck bus.
        const float gain = ld(gainAmp[j]);
        for (int i = 0; i < frames; ++i) {
          bus[i][0] = ch[i][0] * gain;
          bus[i][1] = ch[i][1] * gain;
          master[i][0] += bus[i][0] * 0.75f;
          master[i][1] += bus[i][1] * 0.75f;
        }
      }
    } else if (j >= 3) {
      if (!sounding[j]) {
        advanceRamp(j, frames);
        continue;
      }
      samplerSilent = false;
      masterSilent = false;
      ramp(j, frames, [&](int i, float g) {
        const float L = ch[i][0] * g, R = ch[i][1] * g;
        samplerBus[i][0] += A * L;
        samplerBus[i][1] += A * R;
        master[i][0] += L;
        master[i][1] += R;
      });
    }
  }

  if (ZRAudioSignalSource* mic = microphoneSource.load(std::memory_order_acquire)) {
    // The master is lowered before the microphone is added, so the voice itself is not lowered.
    if (talk && !masterSilent) {
      for (int i = 0; i < frames; ++i) {
        master[i][0] *= kTalkOverAmp;
        master[i][1] *= kTalkOverAmp;
      }
    }
    if (ld(onAir) != 0) {
      mic->GetSamples(microphoneBuffer, frames);
      if (mixMicrophone(samplerBus, headphoneBus, master, masterA, frames)) {
        samplerSilent = headphoneSilent = masterSilent = false;
      }
    } else {
      // Off air, the buffer is zeroed, so a later read of it finds no stale voice.
      std::memset(microphoneBuffer, 0, sizeof(float) * 2 * frames);
    }
  }

  const float level = ld(cueLevel);
  for (int j = 0; j < count; ++j) {
    // A vetoed channel reaches the headphones at full cue level; any other is scaled by the
    // cue/program mix's cue level.
    const float amp = ld(cueAmp[j]) * ld(gainAmp[j]) * (ld(veto[j]) != 0 ? 1.0f : level);
    if (amp == 0.0f || !sounding[j]) continue;
    headphoneSilent = false;
    const float* ch = channelBuffers[j];
    float* hp = &headphoneBus[0][0];
    for (int i = 0; i < 2 * frames; ++i) hp[i] += ch[i] * amp;
  }
  const float program = ld(programLevel);
  // The program tap reads the master before masterA, so the headphones' program level does not
  // follow the master volume.
  if (program > 0.0f && !masterSilent) {
    headphoneSilent = false;
    for (int i = 0; i < frames; ++i) {
      headphoneBus[i][0] += master[i][0] * program;
      headphoneBus[i][1] += master[i][1] * program;
    }
  }
  if (!headphoneSilent) {
    const float monitor = ld(monitorAmp);
    float* hp = &headphoneBus[0][0];
    // Monitor volume and denormal flushing are applied together, in one pass over the headphone
    // bus.
    for (int i = 0; i < 2 * frames; ++i) hp[i] = flush(hp[i] * monitor);
  }

  float* m = &master[0][0];
  if (!masterSilent) {
    // masterA comes after the cue and program taps and before the master effect.
    for (int i = 0; i < 2 * frames; ++i) m[i] *= masterA;
  }
  // An effect's tail can turn a silent master into a sounding one, but never the other way.
  masterSilent = runMasterEffects(m, frames, masterSilent);
  if (masterSilent) {
    addSilence(masterMeter, frames);
  } else {
    meterMaster(master, frames);
    applyBalanceAndMode(master, frames);
  }
  // One bit per bus that held only zeros for this piece.
  return (deckSilent[0] ? kSilentDeckA : 0) | (deckSilent[1] ? kSilentDeckB : 0) |
         (samplerSilent ? kSilentSampler : 0) | (headphoneSilent ? kSilentHeadphones : 0) |
         (masterSilent ? kSilentMaster : 0);
}

bool ZRMixer::mixMicrophone(float (*samplerBus)[2], float (*headphoneBus)[2], float (*master)[2],
                            float masterA, int frames) {
  if (mayLeaveOutSilentBlock(microphoneBuffer, 2 * frames)) {
    addSilence(microphoneMeter, frames);
    return false;
  }
  float(*mb)[2] = reinterpret_cast<float(*)[2]>(microphoneBuffer);
  const float micA = ld(microphoneAmp);
  float l = 0.0f, r = 0.0f;
  for (int i = 0; i < frames; ++i) {
    const float mL = mb[i][0] * micA, mR = mb[i][1] * micA;
    // The sampler bus gets the voice at master level, while the headphones and master get it at
    // microphone level only; the meter reads it after the microphone gain.
    samplerBus[i][0] += masterA * mL;
    samplerBus[i][1] += masterA * mR;
    headphoneBus[i][0] += mL;
    headphoneBus[i][1] += mR;
    master[i][0] += mL;
    master[i][1] += mR;
    l += mL * mL + 1e-25f;
    r += mR * mR + 1e-25f;
  }
  microphoneMeter.add(l, r, frames);
  return true;
}

bool ZRMixer::runMasterEffects(float* master, int frames, bool silent) {
  ZRMixerChannel* fx = masterFxChannel.load(std::memory_order_acquire);
  // With no master effect, the silence state passes through unchanged.
  if (fx == nullptr) return silent;
  fx->GetSamples(master, frames);
  // A master effect still ringing (an echo's tail) sounds on a silent master.
  return silent && fx->restedLastBuffer();
}

void ZRMixer::addSilence(Meter& meter, int frames) {
  const float quiet = silentMeterSum(frames);
  meter.add(quiet, quiet, frames);
}

void ZRMixer::meterMaster(float (*master)[2], int frames) {
  float l = 0.0f, r = 0.0f;
  for (int i = 0; i < frames; ++i) {
    master[i][0] = flush(master[i][0]);
    master[i][1] = flush(master[i][1]);
    l += master[i][0] * master[i][0] + 1e-25f;
    r += master[i][1] * master[i][1] + 1e-25f;
  }
  masterMeter.add(l, r, frames);
}

void ZRMixer::applyBalanceAndMode(float (*master)[2], int frames) {
  const float la = ld(leftAmp), ra = ld(rightAmp);
  // Each side is skipped when its amplitude is 1, which is the case for at least one side.
  if (la != 1.0f) {
    for (int i = 0; i < frames; ++i) master[i][0] *= la;
  }
  if (ra != 1.0f) {
    for (int i = 0; i < frames; ++i) master[i][1] *= ra;
  }
  switch (ld(channelMode)) {
    case ChannelModeSwap:
      for (int i = 0; i < frames; ++i) std::swap(master[i][0], master[i][1]);
      break;
    case ChannelModeMono:
      // Mono averages the sides: 0.8 and 0.2 become 0.5 on both.
      for (int i = 0; i < frames; ++i) master[i][0] = master[i][1] = (master[i][0] + master[i][1]) * 0.5f;
      break;
    case ChannelModeLeft:
      for (int i = 0; i < frames; ++i) master[i][1] = master[i][0];
      break;
    case ChannelModeRight:
      for (int i = 0; i < frames; ++i) master[i][0] = master[i][1];
      break;
    default:
      break;
  }
}

void ZRMixer::GetOutputSignal(float (*master)[2], float (*cue)[2], int frames) {
  for (int done = 0; done < frames;) {
    const int n = std::min(maximumFrames, frames - done);
    // The cue bus is optional; without it, only the master is produced.
    zonePiece(master + done, cue != nullptr ? cue + done : nullptr, n);
    done += n;
  }
}

// Mixes every channel into one master, whatever its index, without deck or sampler buses. The
// master effect runs before masterA here, and the cue mix reads the master after masterA.
void ZRMixer::zonePiece(float (*master)[2], float (*cue)[2], int frames) {
  zero(master, frames);
  zero(cue, frames);
  const int count = channelCount.load(std::memory_order_acquire);
  for (int pass = 0; pass < 3; ++pass) {
    for (int j = 0; j < count; ++j) sources[j]->BeforeGetSamples(pass);
  }
  bool sounding[kMaxChannels];
  bool masterSilent = true;
  for (int j = 0; j < count; ++j) {
    sounding[j] = pullChannel(j, frames);
    if (!sounding[j]) {
      // A silent channel's ramp still moves, so it stands where it would if it had been heard.
      advanceRamp(j, frames);
      continue;
    }
    masterSilent = false;
    float(*ch)[2] = reinterpret_cast<float(*)[2]>(channelBuffers[j]);
    ramp(j, frames, [&](int i, float g) {
      master[i][0] += ch[i][0] * g;
      master[i][1] += ch[i][1] * g;
    });
  }
  ZRAudioSignalSource* mic = microphoneSource.load(std::memory_order_acquire);
  const bool micOnAir = mic != nullptr && ld(onAir) != 0;
  const float micA = ld(microphoneAmp);
  float(*mb)[2] = reinterpret_cast<float(*)[2]>(microphoneBuffer);
  bool micSounding = false;
  if (mic != nullptr) {
    if (micOnAir) {
      mic->GetSamples(microphoneBuffer, frames);
      // Only an on-air microphone is read and metered; one off air counts as silent and leaves its
      // meter untouched.
      micSounding = !mayLeaveOutSilentBlock(microphoneBuffer, 2 * frames);
    } else {
      std::memset(microphoneBuffer, 0, sizeof(float) * 2 * frames);
    }
    // Talk-over lowers the channels' mix before the voice is added, as in mixPiece.
    if (ld(talkOver) != 0 && !masterSilent) {
      for (int i = 0; i < frames; ++i) {
        master[i][0] *= kTalkOverAmp;
        master[i][1] *= kTalkOverAmp;
      }
    }
    if (micSounding) {
      masterSilent = false;
      float l = 0.0f, r = 0.0f;
      for (int i = 0; i < frames; ++i) {
        const float mL = mb[i][0] * micA, mR = mb[i][1] * micA;
        master[i][0] += mL;
        master[i][1] += mR;
        l += mL * mL + 1e-25f;
        r += mR * mR + 1e-25f;
      }
      microphoneMeter.add(l, r, frames);
    } else if (micOnAir) {
      addSilence(microphoneMeter, frames);
    }
  }
  float* m = &master[0][0];
  masterSilent = runMasterEffects(m, frames, masterSilent);
  if (masterSilent) {
    addSilence(masterMeter, frames);
  } else {
    const float masterA = ld(masterAmp);
    for (int i = 0; i < 2 * frames; ++i) m[i] *= masterA;
    // Flush and meter here; balance and channel mode follow the cue mix, which reads the master before them.
    meterMaster(master, frames);
  }

  if (cue != nullptr) {
    // As in the main mix, silent channels and a silent master add nothing to the cue.
    bool cueSilent = true;
    const int split = ld(monitorSplitMode);
    const float level = ld(cueLevel);
    for (int j = 0; j < count; ++j) {
      if (!sounding[j]) continue;
      cueSilent = false;
      const float* ch = channelBuffers[j];
      const int side = ld(crossfaderSide[j]);
      const float gain = ld(gainAmp[j]);
      // In split mode, a channel on a crossfader side goes to one ear as mono at its gain: side 0
      // to the left cue and side 1 to the right. No cue amplitude or program tap applies.
      if (split != 0 && (side == 0 || side == 1)) {
        for (int i = 0; i < frames; ++i) cue[i][side] += (ch[2 * i] + ch[2 * i + 1]) * 0.5f * gain;
      } else {
        const float amp = ld(cueAmp[j]) * gain * (ld(veto[j]) != 0 ? 1.0f : level);
        for (int i = 0; i < frames; ++i) {
          cue[i][0] += ch[2 * i] * amp;
          cue[i][1] += ch[2 * i + 1] * amp;
        }
      }
    }
    const float program = ld(programLevel);
    // The program tap is left out in split mode, so the two ears carry only the channels of their
    // sides and the microphone.
    if (split == 0 && program > 0.0f && !masterSilent) {
      cueSilent = false;
      for (int i = 0; i < frames; ++i) {
        cue[i][0] += master[i][0] * program;
        cue[i][1] += master[i][1] * program;
      }
    }
    if (micSounding) {
      cueSilent = false;
      for (int i = 0; i < frames; ++i) {
        cue[i][0] += mb[i][0] * micA;
        cue[i][1] += mb[i][1] * micA;
      }
    }
    if (!cueSilent) {
      const float monitor = ld(monitorAmp);
      float* c = &cue[0][0];
      for (int i = 0; i < 2 * frames; ++i) c[i] = flush(c[i] * monitor);
    }
  }
  // Balance and channel mode come last, so neither the meter nor the cue hears them.
  if (!masterSilent) applyBalanceAndMode(master, frames);
}
