/*
 * Runs one source's audio through up to 32 fixed effect slots and then a list of extra effects,
 * and keeps a global list of live channels. User-interface setters either write effect parameters
 * directly or leave a request in atomics. GetSamples takes those requests at the top of the next
 * buffer: the pending source first, then the start/stop mask. It then leaves a silent block
 * untouched when every effect is at rest; otherwise it runs the slots in index order and then the
 * extra effects. Knob helpers turn 0..1 knob values into integer effect parameters scaled by 1000,
 * with a per-slot table of which parameter each knob drives.
 */
#include "dsp/engine/zr_mixer_channel.h"

#include <cmath>
#include <cstring>

#include "common/zr_pointer_list.h"
#include "dsp/engine/effect.h"
#include "dsp/engine/effect_amplitudes.h"
#include "dsp/engine/effect_bit_crusher.h"
#include "dsp/engine/effect_cutoff_filter.h"
#include "dsp/engine/effect_echo.h"
#include "dsp/engine/effect_equalizer.h"
#include "dsp/engine/effect_flangers.h"
#include "dsp/engine/effect_phaser.h"
#include "dsp/engine/effect_plate_reverb.h"
#include "dsp/silent_block.h"

// Null until InitializeMixerChannels; the constructor and destructor skip the list while it is
// null, so a channel made before initialization is never listed.
ZRPointerList* MixerChannelsList = nullptr;

void InitializeMixerChannels() {
  // A second call keeps the existing list, so channels already registered stay listed.
  if (MixerChannelsList == nullptr) MixerChannelsList = new ZRPointerList();
}

void DeinitializeMixerChannels() {
  // Reset to null so that channels destroyed afterwards skip the lookup instead of reaching a
  // deleted list.
  delete MixerChannelsList;
  MixerChannelsList = nullptr;
}

namespace {

// Rounds half away from zero: a knob of 0.4995 times 1000 is 499.5 and becomes 500.
int roundToInt(float v) {
  return static_cast<int>(std::lround(v));
}

// Slots whose first knob is parameter 1 of the effect (slot 10, the phaser, takes it as parameter 0).
bool knob1IsParam1(int slot) {
  switch (slot) {
    case 0:
    case 1:
    case 4:
    case 6:
    case 7:
    case 8:
    case 9:
    case 17:
    case 18:
    case 19:
      return true;
    default:
      return false;
  }
}

// Only these four slots have a second knob, on parameter 2; for every other slot SetFxParam2 does
// nothing and GetFxParam2 reads 0.
bool hasKnob2(int slot) {
  return slot == 4 || slot == 6 || slot == 8 || slot == 9;
}

}  // namespace

// Slots not filled here stay null (12..14 and 20..31 for kind 0, all 32 for kind 1), and every
// walk and setter skips a null slot.
ZRMixerChannel::ZRMixerChannel(ZRAudioSignalSource* src, void* ownerPointer, int channelKind)
    : extraEffects(new ZRPointerList()), kind(channelKind), source(src), owner(ownerPointer) {
  if (kind == 0) {
    // Indexed by slot minus 2: slot 2 gets flanger kind 5, slot 3 kind 0, up to slot 7 with kind
    // 4.
    const int flangerKinds[6] = {5, 0, 1, 2, 3, 4};
    for (int i = 0; i < 2; ++i) {
      effects[i] = new CEffectAmplitudes(owner, src);
      effects[i]->setparam(0, i);
    }
    for (int i = 0; i < 6; ++i) {
      effects[2 + i] = new CEffectFlangers(owner, src);
      effects[2 + i]->setparam(0, flangerKinds[i]);
    }
    effects[8] = new CEffectPlateReverb(owner, src);
    effects[9] = new CEffectReverbs(owner, src);
    effects[9]->setparam(0, 1);
    effects[10] = new CEffectPhaser(owner, src);
    // start() is called directly here, before the channel is listed, rather than through
    // requestSwitch; the EQ and slot 19 are running from the first buffer.
    effects[kEqSlot] = new CEffectEqualizerIIR(owner, src);
    effects[kEqSlot]->start();
    effects[19] = new CEffectCutoffFilter(owner, src);
    // Slots 19, 17 and 18 are one effect class and differ in parameter 10 (0, 1 and 2).
    effects[19]->setparam(10, 0);
    effects[19]->start();
    effects[17] = new CEffectCutoffFilter(owner, src);
    effects[17]->setparam(10, 1);
    effects[17]->setparam(0, 0);
    effects[18] = new CEffectCutoffFilter(owner, src);
    effects[18]->setparam(10, 2);
    effects[18]->setparam(0, 0);
    effects[15] = new CEffectBitCrusher(owner, src);
    effects[15]->setparam(0, 0);
    effects[16] = new CEffectBeatSplice(owner, src);
    for (int i = 0; i < kSlots; ++i) {
      // Every filled slot except the EQ starts fully dry, so an effect is heard only once EnableFx
      // or SetFxDryWet raises its mix.
      if (effects[i] != nullptr && i != kEqSlot) effects[i]->setdrywetmix(0.0f);
    }
  }
  // Registration comes after every slot has been filled.
  if (MixerChannelsList != nullptr) MixerChannelsList->insertElement(this, 0, 0, -1, false);
}

ZRMixerChannel::~ZRMixerChannel() {
  if (MixerChannelsList != nullptr) {
    const int index = MixerChannelsList->findElementNumber(this);
    // A channel that was never listed gives -1 and is left alone.
    if (index >= 0) MixerChannelsList->removeElement(index, false);
  }
  // Only the channel's own effects are deleted here and below; the source is left to whoever made
  // it.
  for (CEffect*& effect : effects) {
    delete effect;
    effect = nullptr;
  }
  {
    // The extra effects belong to the channel: each is deleted before the list that holds them.
    ZRPointerList::Enumeration e(*extraEffects, true);
    void* p;
    int a, b;
    while (e.getNextElement(p, a, b)) delete static_cast<CEffect*>(p);
  }
  delete extraEffects;
}

void ZRMixerChannel::GetSamples(float* buffer, int frames) {
  // The exchange takes the pending pointer and clears it in one step. A source handed over twice
  // between buffers yields only the later one, and a null hand-over leaves the current source in
  // place.
  if (ZRAudioSignalSource* pending = pendingSource.exchange(nullptr, std::memory_order_acq_rel)) {
    source.store(pending, std::memory_order_release);
  }
  // A start requested during the previous buffer already shapes this one.
  applySwitches();
  ZRAudioSignalSource* src = source.load(std::memory_order_relaxed);
  if (src != nullptr) {
    src->GetSamples(buffer, frames);
  } else if (kind == 0) {
    // A source strip without its source plays silence: the mixer hands it its buffer from the previous
    // pass, which would otherwise run through the effects again and again.
    std::memset(buffer, 0, sizeof(float) * 2 * frames);
  }
  // Nothing sounds and nothing in the chain still rings: the block is silence either way, and leaving the
  // chain out is what keeps a stopped deck's strip from costing anything.
  rested = mayLeaveOutSilentBlock(buffer, 2 * frames) && effectsAtRest();
  // The 1e-25 bias below is never added to a skipped block, so a rested buffer stays exact zeros.
  if (rested) return;
  // Read once per buffer so every effect in the chain sees the same tempo; 0 without a source.
  const float tempo = GetCurrentBPM();
  // Keeps the effects' recursive filters out of denormal numbers.
  for (int i = 0; i < 2 * frames; ++i) buffer[i] += 1e-25f;
  // Views the interleaved floats as frames of two values each, the layout the effects' process
  // calls take.
  auto* frames2 = reinterpret_cast<float(*)[2]>(buffer);
  for (CEffect* effect : effects) {
    if (effect == nullptr) continue;
    // Checked per effect on each buffer, so the choice follows allowdrywetmix as it is now.
    if (effect->allowdrywetmix()) {
      effect->processDryWet(frames2, frames, tempo);
    } else {
      effect->processNormal(frames2, frames, tempo);
    }
  }
  if (extraEffects->getCount() > 0) {
    // Unlocked: a locked walk takes the list's lock, which the audio thread must never wait for.
    ZRPointerList::Enumeration e(*extraEffects, true);
    void* p;
    int a, b;
    while (e.getNextElement(p, a, b)) static_cast<CEffect*>(p)->processDryWet(frames2, frames, tempo);
    e.endEnum();
  }
}

// Stops at the first busy effect; an empty extra list counts as at rest without starting a walk.
bool ZRMixerChannel::effectsAtRest() {
  for (CEffect* effect : effects) {
    if (effect != nullptr && !effect->isAtRest()) return false;
  }
  if (extraEffects->getCount() == 0) return true;
  // Unlocked, as GetSamples walks it.
  ZRPointerList::Enumeration e(*extraEffects, true);
  void* p;
  int a, b;
  bool atRest = true;
  while (atRest && e.getNextElement(p, a, b)) atRest = static_cast<CEffect*>(p)->isAtRest();
  e.endEnum();
  return atRest;
}

void ZRMixerChannel::requestSwitch(int slot, bool on) {
  switchOn[slot].store(on ? 1 : 0, std::memory_order_relaxed);
  // The wish is stored before the bit is set with release, so the audio thread that sees the bit
  // also sees the latest on/off. Two requests for one slot before the next buffer collapse into
  // the last, and the 32-bit mask covers exactly kSlots slots.
  switchPending.fetch_or(uint32_t{1} << slot, std::memory_order_release);
}

void ZRMixerChannel::applySwitches() {
  // Taking the whole mask at once puts a request that arrives mid-loop into the next buffer.
  uint32_t mask = switchPending.exchange(0, std::memory_order_acquire);
  while (mask != 0) {
    // Lowest slot first: mask 0x880 yields slot 7, mask &= mask - 1 leaves 0x800, then slot 11.
    const int slot = __builtin_ctz(mask);
    mask &= mask - 1;
    CEffect* effect = effects[slot];
    // A request for an empty slot is dropped.
    if (effect == nullptr) continue;
    if (switchOn[slot].load(std::memory_order_relaxed) != 0) {
      effect->start();
    } else {
      effect->stop();
    }
  }
}

void ZRMixerChannel::GetSamplesShort(short*, int) {}

float ZRMixerChannel::GetCurrentBPM() {
  ZRAudioSignalSource* src = source.load(std::memory_order_acquire);
  return src != nullptr ? src->GetCurrentBPM() : 0.0f;
}

int ZRMixerChannel::GetCurrentPos() {
  ZRAudioSignalSource* src = source.load(std::memory_order_acquire);
  return src != nullptr ? src->GetCurrentPos() : 0;
}

int ZRMixerChannel::GetLength() {
  ZRAudioSignalSource* src = source.load(std::memory_order_acquire);
  // -1 rather than 0 marks a channel without a source, unlike the position, which reads 0.
  return src != nullptr ? src->GetLength() : -1;
}

void ZRMixerChannel::BeforeGetSamples(int pass) {
  ZRAudioSignalSource* src = source.load(std::memory_order_acquire);
  if (src != nullptr) src->BeforeGetSamples(pass);
}

void ZRMixerChannel::ChangeSource(ZRAudioSignalSource* src) {
  pendingSource.store(src, std::memory_order_release);
}

void ZRMixerChannel::SetEq(int band, float dB) {
  CEffect* eq = effects[kEqSlot];
  if (eq == nullptr) return;
  // The start lands at the next buffer, so isRunning stays false until then and repeated calls
  // only set the same bit again.
  if (!eq->isRunning()) requestSwitch(kEqSlot, true);
  // band is 1-based: band 1 is index 0.
  eqValues[band - 1] = dB;
  // A killed band stores the new value but keeps sending -40; the value reaches the EQ when the
  // kill is lifted.
  if (eqKills[band - 1] == 0) eq->setparam(band, roundToInt(dB));
}

void ZRMixerChannel::SetEqKill(int band, int kill) {
  CEffect* eq = effects[kEqSlot];
  if (eq == nullptr) return;
  if (!eq->isRunning()) requestSwitch(kEqSlot, true);
  eqKills[band - 1] = kill;
  // Lifting the kill sends the stored value rounded to whole dB: 2.6 becomes 3.
  eq->setparam(band, kill != 0 ? -40 : roundToInt(eqValues[band - 1]));
}

float ZRMixerChannel::GetEq(int band) {
  if (effects[kEqSlot] == nullptr) return 0.0f;
  // A killed band reads -90 although the EQ itself receives -40.
  return eqKills[band - 1] != 0 ? -90.0f : eqValues[band - 1];
}

void ZRMixerChannel::SetFxDryWet(int slot, float value) {
  CEffect* e = effects[slot];
  if (e == nullptr) return;
  if (e->allowdrywetmix()) {
    e->setdrywetmix(value);
  } else {
    // Effects without a dry/wet mix take the knob as parameter 0 in thousandths: 0.25 becomes 250.
    e->setparam(0, roundToInt(value * 1000.0f));
  }
}

float ZRMixerChannel::GetFxDryWet(int slot) {
  CEffect* e = effects[slot];
  if (e == nullptr) return 0.0f;
  // The inverse of SetFxDryWet: parameter 0 of 250 reads 0.25.
  return e->allowdrywetmix() ? e->getdrywetmix() : e->getparam(0) / 1000.0f;
}

void ZRMixerChannel::SetFxParam1(int slot, float value) {
  CEffect* e = effects[slot];
  if (e == nullptr) return;
  if (knob1IsParam1(slot)) {
    e->setparam(1, roundToInt(value * 1000.0f));
  } else if (slot == 10) {
    e->setparam(0, roundToInt(value * 1000.0f));
  }
}

float ZRMixerChannel::GetFxParam1(int slot) {
  CEffect* e = effects[slot];
  if (e == nullptr) return 0.0f;
  if (knob1IsParam1(slot)) return e->getparam(1) / 1000.0f;
  if (slot == 10) return e->getparam(0) / 1000.0f;
  // 0 for slots whose first knob drives nothing.
  return 0.0f;
}

void ZRMixerChannel::SetFxParam2(int slot, float value) {
  CEffect* e = effects[slot];
  if (e != nullptr && hasKnob2(slot)) e->setparam(2, roundToInt(value * 1000.0f));
}

float ZRMixerChannel::GetFxParam2(int slot) {
  CEffect* e = effects[slot];
  return e != nullptr && hasKnob2(slot) ? e->getparam(2) / 1000.0f : 0.0f;
}

int ZRMixerChannel::GetFxParamValueUnit(int slot, int param, char* text, bool spaceBeforeUnit) {
  CEffect* e = effects[slot];
  if (text == nullptr || e == nullptr) return 0;
  // name receives the parameter name and is discarded; text must have room for the value, an
  // optional blank and the unit.
  char name[128] = {0};
  char unit[128] = {0};
  // The unit is appended only when getparamdetails reports success.
  if (e->getparamdetails(param, name, text, unit)) {
    if (spaceBeforeUnit) std::strcat(text, " ");
    std::strcat(text, unit);
  }
  return 0;
}

void ZRMixerChannel::EnableFx(int slot, int on, int useDryWet) {
  CEffect* e = effects[slot];
  if (e == nullptr) return;
  // By dry/wet the effect keeps running and only its mix moves to 1 or 0; otherwise the start or
  // stop waits for the next buffer.
  if (useDryWet != 0 && e->allowdrywetmix()) {
    e->setdrywetmix(on != 0 ? 1.0f : 0.0f);
  } else {
    requestSwitch(slot, on != 0);
  }
}
