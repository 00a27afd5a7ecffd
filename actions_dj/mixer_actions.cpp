#include "actions_dj/mixer_actions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "actions_dj/action_controls.h"
#include "actions_dj/action_support.h"
#include "actions_dj/automix_actions.h"
#include "actions_dj/control_value.h"
#include "actions_dj/controller_notify.h"
#include "actions_dj/zr_engine.h"
#include "common/action_ids.h"
#include "common/action_vocabulary.h"
#include "dsp/engine/sound_source.h"
#include "dsp/engine/zr_mixer.h"
#include "dsp/engine/zr_mixer_channel.h"

int cfg_crossfaders_locked = 1;

namespace {

// The control of the global slider action, over its row's range; connect gives it its views, once.
template <typename Connect>
ZRControlValue& rowControl(int action, std::once_flag& connected, Connect connect) {
  ZRControlValue& control = *controlValue(action, -1);
  std::call_once(connected, [&control, action, &connect] {
    const ZRActionRow& row = CZRGETACTIONS[action];
    control.setRange(row.minimum, row.maximum, ZRControlSide::Action);
    connect(control);
  });
  return control;
}

constexpr int kBandLow = 1, kBandMid = 2, kBandHigh = 3;
// The channel slot of the cut-off filter knob.
constexpr int kCutoffFxSlot = 19;
constexpr int kMonitorCueLevel = 110;

ZRString gainText(float dB) {
  char text[16];
  dB_to_char(dB, text);
  return ZRString(text);
}

// The value text beside a band's knob.
int deckEqValueAction(int band) {
  return band == kBandLow ? ACT_deck_eq_low_val : band == kBandMid ? ACT_deck_eq_mid_val : ACT_deck_eq_high_val;
}
int micEqValueAction(int band) {
  return band == kBandLow ? ACT_mic_eq_low_val : band == kBandMid ? ACT_mic_eq_mid_val : ACT_mic_eq_high_val;
}

// The band of a deck's EQ knob (0 for any other action).
int deckEqBand(int action) {
  return action == ACT_deck_eq_low    ? kBandLow
         : action == ACT_deck_eq_mid  ? kBandMid
         : action == ACT_deck_eq_high ? kBandHigh
                                      : 0;
}

void deckEq(int band, int value, int deck) {
  ZRMixerChannel* channel = deckChannelAt(deck);
  if (theEngine().mixer == nullptr || channel == nullptr) return;
  const float dB = deckEqCurve(value);
  channel->SetEq(band, dB);
  // The track remembers its EQ; the load of the same track puts the knobs back.
  if (CSoundSource* d = deckAt(deck)) {
    d->SetEqGainValues(band == kBandLow ? dB : -1000.0f, band == kBandMid ? dB : -1000.0f,
                       band == kBandHigh ? dB : -1000.0f, -1000.0f);
  }
  actionControls().setCaption(deckEqValueAction(band), deck, gainText(channel->GetEq(band)));
}

void deckKill(int band, int value, int deck, const char* notification) {
  ZRMixerChannel* channel = deckChannelAt(deck);
  if (theEngine().mixer == nullptr || channel == nullptr) return;
  channel->SetEqKill(band, value);
  actionControls().setCaption(deckEqValueAction(band), deck, gainText(channel->GetEq(band)));
  notifyControllers(notification, deck, value);
}

void micEq(int band, int value) {
  ZRMixerChannel* channel = theEngine().MixerChannelMicrophone;
  if (theEngine().mixer == nullptr || channel == nullptr) return;
  channel->SetEq(band, micEqCurve(value));
  actionControls().setCaption(micEqValueAction(band), -1, gainText(channel->GetEq(band)));
}

void micKill(int band, int value, const char* notification) {
  ZRMixerChannel* channel = theEngine().MixerChannelMicrophone;
  if (theEngine().mixer == nullptr || channel == nullptr) return;
  channel->SetEqKill(band, value);
  actionControls().setCaption(micEqValueAction(band), -1, gainText(channel->GetEq(band)));
  notifyControllers(notification, -1, value);
}

void crossfaderSide(int side, int deck) {
  if (theEngine().mixer == nullptr || !isPlayerDeck(deck)) return;
  theEngine().mixer->SetCrossfaderChannel(side, deck);
}

}  // namespace

float deckEqCurve(int value) {
  return value >= 0 ? static_cast<float>(value) / 20.0f : -0.0025f * static_cast<float>(value * value);
}

int deckEqPositionForGain(float dB) {
  const double v = dB >= 0 ? 20.0 * dB : -20.0 * std::sqrt(-static_cast<double>(dB));
  return static_cast<int>(std::lround(v));
}

float micEqCurve(int value) {
  return value >= 0 ? static_cast<float>(value) / 10.0f : 3.0f * static_cast<float>(value) / 10.0f;
}

float cutoffDryWet(int value) {
  // In floating point: as integers the quotient is 0 for every knob position but the top.
  return static_cast<float>(std::max(value, -63) + 64) / 127.0f;
}

void dB_to_char(float dB, char* out) {
  if (dB <= -38.0f) {
    std::snprintf(out, 16, "- oo");
    return;
  }
  const int n = static_cast<int>(std::nearbyint(dB * 10.0f));
  const int m = std::abs(n);
  const char* sign = dB < -0.01f ? "-" : "";
  if (m < 100) {
    std::snprintf(out, 16, "%s%d.%d dB", sign, m / 10, m % 10);
  } else {
    std::snprintf(out, 16, "%s%d dB", sign, m / 10);
  }
}

bool isDeckEqKnob(int action, int deck) {
  return deckEqBand(action) != 0 && isPlayerDeck(deck);
}

ZRControlValue& deckEqControl(int action, int deck) {
  static std::once_flag connected[3][2];
  const int band = deckEqBand(action);
  ZRControlValue& knob = *controlValue(action, deck);
  std::call_once(connected[band - kBandLow][deck], [&knob, action, band, deck] {
    const ZRActionRow& row = CZRGETACTIONS[action];
    knob.setRange(row.minimum, row.maximum, ZRControlSide::Action);
    knob.watch(ZRControlSide::Engine, [band, deck](const ZRControlValue& control, int changes) {
      if ((changes & ZRControlChangeValue) != 0) deckEq(band, control.value(), deck);
    });
    skinControl(action, deck);
  });
  return knob;
}

void setDeckEq(int action, int deck, int position) {
  if (!isDeckEqKnob(action, deck)) return;
  ZRControlValue& knob = deckEqControl(action, deck);
  knob.set(knob.clamped(position), ZRControlSide::Action);
}

namespace {

// A knob's change slot: whoever runs it with the knob stands for the knob, which is not written back.
void eqKnobMoved(int action, int value, int deck, ZRDrawNode* node) {
  if (!isDeckEqKnob(action, deck)) return;
  deckEqControl(action, deck).set(value, node != nullptr ? ZRControlSide::Slider : ZRControlSide::Action);
}

}  // namespace

void FDeck_EqLow(int value, int, int deck, ZRDrawNode* node) {
  eqKnobMoved(ACT_deck_eq_low, value, deck, node);
}
void FDeck_EqMid(int value, int, int deck, ZRDrawNode* node) {
  eqKnobMoved(ACT_deck_eq_mid, value, deck, node);
}
void FDeck_EqHigh(int value, int, int deck, ZRDrawNode* node) {
  eqKnobMoved(ACT_deck_eq_high, value, deck, node);
}
void FDeck_KillLow(int value, int, int deck, ZRDrawNode*) { deckKill(kBandLow, value, deck, "killLow"); }
void FDeck_KillMid(int value, int, int deck, ZRDrawNode*) { deckKill(kBandMid, value, deck, "killMid"); }
void FDeck_KillHigh(int value, int, int deck, ZRDrawNode*) { deckKill(kBandHigh, value, deck, "killHigh"); }

void FGainDeck(int value, int, int deck, ZRDrawNode*) {
  if (theEngine().mixer == nullptr || !isPlayerDeck(deck)) return;
  const float dB = static_cast<float>(value) / 10.0f;
  theEngine().mixer->SetChannelGain(deck, dB);
  // On the auto-gain scale, so that loading the track again puts the knob back where it is now.
  if (CSoundSource* d = deckAt(deck)) d->SetEqGainValues(-1000.0f, -1000.0f, -1000.0f, dB - 7.5f);
  actionControls().setCaption(ACT_deck_gain_val, deck, gainText(theEngine().mixer->GetChannelGain(deck)));
}

void FFaderDeck(int value, int, int deck, ZRDrawNode*) {
  if (theEngine().mixer == nullptr || !isPlayerDeck(deck)) return;
  theEngine().mixer->SetFaderPosition(deck, value);
}

void FDeck_Cutoff(int value, int, int deck, ZRDrawNode*) {
  ZRMixerChannel* channel = deckChannelAt(deck);
  if (theEngine().mixer == nullptr || channel == nullptr) return;
  channel->SetFxDryWet(kCutoffFxSlot, cutoffDryWet(value));
  char text[64] = {0};
  channel->GetFxParamValueUnit(kCutoffFxSlot, 0, text, false);
  actionControls().setCaption(ACT_deck_cutoff, deck, ZRString(text));
}

ZRControlValue& deckMonitorControl(int deck) {
  static std::once_flag connected[2];
  ZRControlValue& monitor = *controlValue(ACT_deck_monitor, deck);
  std::call_once(connected[deck], [&monitor, deck] {
    monitor.watch(ZRControlSide::Engine, [deck](const ZRControlValue& control, int changes) {
      if ((changes & ZRControlChangeSwitched) == 0 || theEngine().mixer == nullptr) return;
      theEngine().mixer->SetCuePFLFaderPosition(deck, control.switched() ? kMonitorCueLevel : 0);
    });
    skinControl(ACT_deck_monitor, deck);
  });
  return monitor;
}

// The button's press: the button has switched itself (from the slider's side when node is set).
void FDeck_Monitor(int value, int, int deck, ZRDrawNode* node) {
  if (!isPlayerDeck(deck)) return;
  deckMonitorControl(deck).setSwitched(value != 0,
                                       node != nullptr ? ZRControlSide::Slider : ZRControlSide::Action);
}

void FDeck_CFAssignToLeft(int, int, int deck, ZRDrawNode*) { crossfaderSide(0, deck); }
void FDeck_CFAssignToThru(int, int, int deck, ZRDrawNode*) { crossfaderSide(-1, deck); }
void FDeck_CFAssignToRight(int, int, int deck, ZRDrawNode*) { crossfaderSide(1, deck); }

void FMic_EqLow(int value, int, int, ZRDrawNode*) { micEq(kBandLow, value); }
void FMic_EqMid(int value, int, int, ZRDrawNode*) { micEq(kBandMid, value); }
void FMic_EqHigh(int value, int, int, ZRDrawNode*) { micEq(kBandHigh, value); }
void FMic_KillLow(int value, int, int, ZRDrawNode*) { micKill(kBandLow, value, "micKillLow"); }
void FMic_KillMid(int value, int, int, ZRDrawNode*) { micKill(kBandMid, value, "micKillMid"); }
void FMic_KillHigh(int value, int, int, ZRDrawNode*) { micKill(kBandHigh, value, "micKillHigh"); }

void FGainMic(int value, int, int, ZRDrawNode*) {
  if (theEngine().mixer == nullptr) return;
  theEngine().mixer->SetMicrophoneGain(static_cast<float>(value) * 1.5f / 10.0f);
  actionControls().setCaption(ACT_mic_gain_val, -1, gainText(theEngine().mixer->GetMicrophoneGain()));
}

void FMasterBalance(int value, int, int, ZRDrawNode*) {
  if (theEngine().mixer == nullptr) return;
  theEngine().mixer->SetMasterBalance(static_cast<float>(value) / 64.0f);
}

void FMasterMode(int value, int, int, ZRDrawNode*) {
  if (theEngine().mixer == nullptr || value < ChannelModeStereo || value > ChannelModeRight) return;
  theEngine().mixer->SetMasterChannelMode(static_cast<ChannelMode>(value));
  updateMixerModeTexts();
}

void FMasterKaraokeMode(int value, int, int, ZRDrawNode*) {
  if (theEngine().mixer == nullptr) return;
  theEngine().mixer->SetMasterChannelMode(value == -1  ? ChannelModeLeft
                                          : value == 1 ? ChannelModeRight
                                                       : ChannelModeStereo);
  updateMixerModeTexts();
}

void updateMixerModeTexts() {
  if (theEngine().mixer == nullptr) return;
  static const char* const kModeTexts[][2] = {
      {"Stereo", "Normal (stereo)"},
      {"Stereo Reversed", "Reversed (stereo reversed)"},
      {"Mono Mixed", "Normal (mono mixed)"},
      {"Mono Left", "Instruments only"},
      {"Mono Right", "Instruments + Voice"},
  };
  const int mode = theEngine().mixer->GetMasterChannelMode();
  if (mode < 0 || mode > 4) return;
  actionControls().setCaption(ACT_master_mode_text, -1, ZRString(kModeTexts[mode][0]));
  actionControls().setCaption(ACT_master_karaoke_mode_text, -1, ZRString(kModeTexts[mode][1]));
}

void FVolumeMaster(int value, int, int, ZRDrawNode*) {
  if (theEngine().mixer != nullptr) theEngine().mixer->SetMasterVolume(value);
}
ZRControlValue& monitorVolumeControl() {
  static std::once_flag connected;
  return rowControl(ACT_monitor_volume, connected, [](ZRControlValue& volume) {
    volume.watch(ZRControlSide::Engine, [](const ZRControlValue& control, int changes) {
      if ((changes & ZRControlChangeValue) != 0 && theEngine().mixer != nullptr)
        theEngine().mixer->SetMonitorVolume(control.value());
    });
    skinControl(ACT_monitor_volume, -1);
  });
}

// The slider's change slot: whoever runs it with the slider stands for the slider, which is not written
// back.
void FVolumeMonitor(int value, int, int, ZRDrawNode* node) {
  monitorVolumeControl().set(value, node != nullptr ? ZRControlSide::Slider : ZRControlSide::Action);
}
void FVolumeMicrophone(int value, int, int, ZRDrawNode*) {
  if (theEngine().mixer != nullptr) theEngine().mixer->SetMicrophoneVolume(value);
}

void FVolumeFillerPlayer(int value, int, int, ZRDrawNode*) {
  setSettingInt(settings::KSRFillerPlayerVolume, value, true);
}

void FGainMaster(int value, int, int, ZRDrawNode*) {
  if (theEngine().mixer == nullptr) return;
  theEngine().mixer->SetMasterGain(static_cast<float>(value) / 10.0f);
  actionControls().setCaption(ACT_master_gain_val, -1, gainText(theEngine().mixer->GetMasterGain()));
}

ZRControlValue& monitorGainControl() {
  static std::once_flag connected;
  return rowControl(ACT_monitor_gain, connected, [](ZRControlValue& gain) {
    gain.watch(ZRControlSide::Engine, [](const ZRControlValue& control, int changes) {
      if ((changes & ZRControlChangeValue) == 0 || theEngine().mixer == nullptr) return;
      theEngine().mixer->SetMonitorGain(static_cast<float>(control.value()));
      actionControls().setCaption(ACT_monitor_gain_val, -1, gainText(theEngine().mixer->GetMonitorGain()));
    });
    // Both knobs show the one gain (positions written as the program's, which runs no slot of theirs).
    gain.watch(ZRControlSide::Slider, [](const ZRControlValue& control, int changes) {
      if ((changes & ZRControlChangeValue) == 0) return;
      for (int knob : {ACT_monitor_gain, ACT_monitor_gain2})
        actionControls().setPos(knob, -1, control.value(), false);
    });
  });
}

// A knob's track slot: whoever runs it with a knob stands for the knobs; the other knob follows at once.
void FGainMonitor(int value, int param, int, ZRDrawNode* node) {
  monitorGainControl().set(value, node != nullptr ? ZRControlSide::Slider : ZRControlSide::Action);
  if (node != nullptr)
    actionControls().setPos(param == 0 ? ACT_monitor_gain2 : ACT_monitor_gain, -1, value, false);
}

void FCFCurve(int value, int, int, ZRDrawNode*) {
  setSettingInt(settings::CrossfaderCurve, value);
}

namespace {

// The crossfader's engine view: the mixer, and the crossfaders that follow it (the video crossfader as the
// program's move while locked).
void applyCrossfader(int value) {
  if (theEngine().mixer == nullptr) return;
  theEngine().mixer->SetCrossfaderPosition(value);
  if (cfg_crossfaders_locked) videoCrossfaderControl().set(value, ZRControlSide::Action);
  actionControls().setPos(ACT_cf_audio, -1, value, false);
}

}  // namespace

ZRControlValue& videoCrossfaderControl() {
  static std::once_flag connected;
  return rowControl(ACT_cf_video, connected, [](ZRControlValue& fader) {
    // Where the binding puts its sliders, before any view takes it.
    fader.set(CZRGETACTIONS[ACT_cf_video].start, ZRControlSide::Action);
    fader.watch(ZRControlSide::Engine, [](const ZRControlValue& control, int changes) {
      if ((changes & ZRControlChangeValue) != 0)
        actionControls().setVideoFader(static_cast<double>(control.value()) / 127.0);
    });
    // Both sliders show it (positions written as the program's, which runs no slot of theirs).
    fader.watch(ZRControlSide::Slider, [](const ZRControlValue& control, int changes) {
      if ((changes & ZRControlChangeValue) == 0) return;
      for (int slider : {ACT_cf_video, ACT_cf_video_alt})
        actionControls().setPos(slider, -1, control.value(), false);
    });
  });
}

ZRControlValue& crossfaderControl() {
  static std::once_flag connected;
  return rowControl(ACT_crossfader, connected, [](ZRControlValue& fader) {
    fader.watch(ZRControlSide::Engine, [](const ZRControlValue& control, int changes) {
      if ((changes & ZRControlChangeValue) != 0) applyCrossfader(control.value());
    });
    skinControl(ACT_crossfader, -1);
  });
}

namespace {

// The control a controller's move of the mixer slider of action and deck sets, where it lives in one (null
// for any other); the crossfader's own slider apart, whose move also ends an automix fade.
ZRControlValue* mixerSliderControl(int action, int deck) {
  if (isDeckEqKnob(action, deck)) return &deckEqControl(action, deck);
  if (deck != -1) return nullptr;
  if (action == ACT_monitor_volume) return &monitorVolumeControl();
  if (action == ACT_monitor_gain || action == ACT_monitor_gain2) return &monitorGainControl();
  // The audio crossfader is the crossfader's; the video crossfaders are it too while locked.
  const bool video = action == ACT_cf_video || action == ACT_cf_video_alt;
  if (action == ACT_cf_audio || (video && cfg_crossfaders_locked)) return &crossfaderControl();
  if (video) return &videoCrossfaderControl();
  return nullptr;
}

}  // namespace

bool moveMixerControlAsController(int action, int deck, int data, ZRControlSide from) {
  ZRControlValue* moved = mixerSliderControl(action, deck);
  if (moved != nullptr) {
    moved->set(moved->positionOfControllerValue(data), from);
    return true;
  }
  if (action != ACT_crossfader || deck != -1) return false;
  ZRControlValue& fader = crossfaderControl();
  fader.set(fader.positionOfControllerValue(data), from);
  // As a user's move of the slider: its track slot ends an automix fade.
  FCrossFaderTrack(0, -1, -1, nullptr);
  return true;
}

// The slider's change slot: whoever runs it stands for the slider, which is not written back.
void FCrossFader(int value, int, int, ZRDrawNode*) {
  crossfaderControl().set(value, ZRControlSide::Slider);
}

void FCFAudioTrack(int value, int, int, ZRDrawNode*) { actionControls().setPos(ACT_crossfader, -1, value, false); }

// A video slider's track slot: while locked the crossfader's slider takes the move (and the video
// crossfader follows the crossfader); else whoever runs it with a slider stands for the sliders, and the
// other slider follows at once.
void FCFVideoTrack(int value, int, int, ZRDrawNode* node) {
  ZRActionControls& controls = actionControls();
  if (cfg_crossfaders_locked) {
    controls.setPos(ACT_crossfader, -1, value, false);
    return;
  }
  videoCrossfaderControl().set(value, node != nullptr ? ZRControlSide::Slider : ZRControlSide::Action);
  if (node == nullptr) return;
  const bool fromMain = controls.isNode(node, ACT_cf_video, -1);
  controls.setPos(fromMain ? ACT_cf_video_alt : ACT_cf_video, -1, value, false);
}

void FLockCrossfaders(int value, int, int, ZRDrawNode* node) {
  cfg_crossfaders_locked = value;
  ZRActionControls& controls = actionControls();
  const bool fromAlt = controls.isNode(node, ACT_lock_crossfaders_alt, -1);
  controls.setSwitched(fromAlt ? ACT_lock_crossfaders : ACT_lock_crossfaders_alt, -1, value != 0, false);
}

void FCuePgmMixFader(int value, int, int, ZRDrawNode*) {
  if (theEngine().mixer != nullptr) theEngine().mixer->SetCuePgmMixPosition(value);
}

void FPhonesSplitClick(int value, int, int, ZRDrawNode*) {
  if (theEngine().mixer != nullptr) theEngine().mixer->SetMonitorSplitMode(value);
}

void FTalkOver(int value, int, int, ZRDrawNode*) {
  if (theEngine().mixer == nullptr) return;
  theEngine().mixer->SetTalkOver(value);
  notifyControllers("talkOver", -1, value);
  // Talking over the music puts the microphone on air: the on-air button lights and its action runs (as the
  // button's own notification would run it, but also where the skin has no such button).
  actionControls().setSwitched(ACT_onair, -1, value != 0, false);
  FOnAir(value, -1, -1, nullptr);
}

void FOnAir(int value, int, int, ZRDrawNode*) {
  if (theEngine().mixer == nullptr) return;
  theEngine().mixer->SetOnAir(value);
  notifyControllers("onAir", -1, value);
}

void FAudioMasterLimiter(int value, int, int, ZRDrawNode*) {
  setSettingInt(settings::Limiter, value != 0 ? 1 : 0);
}

void FRandom(int value, int, int, ZRDrawNode*) {
  setSettingInt(settings::Random, value);
}
