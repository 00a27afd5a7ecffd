/*
 * Drives the pitch, key shift and key lock of player decks 0 and 1 through one control value each.
 * Action functions set a control and name the side the change came from. Watchers, connected on a
 * control's first lookup, hand each change to the player and to the captions. A slow pitch reset
 * is a per-deck flag in slow_reset_pitch: FDeck_ResetPitch raises it, glideDeckPitchReset steps
 * the slider toward 0, and user moves and syncs clear it. Key lock switches are stored as
 * settings, and publishDeckKeyLock drops the echo of that store, while sync and bend act on the
 * players directly.
 */
#include "actions_dj/deck_tempo.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "actions_dj/action_controls.h"
#include "actions_dj/action_dialogs.h"
#include "actions_dj/action_support.h"
#include "actions_dj/control_value.h"
#include "actions_dj/deck_display.h"
#include "actions_dj/deck_loading.h"
#include "actions_dj/zr_engine.h"
#include "common/action_ids.h"
#include "common/text_ids.h"
#include "dsp/engine/sound_source.h"
#include "dsp/key_names.h"

namespace {

std::atomic<bool> keyWarningShown{false};

// The binding's pitch range until the "PitchRange" setting gives its own.
constexpr int kDefaultPitchRange = 1600;
// The key slider's range in quarter semitones (an octave each way).
constexpr int kKeyRange = 48;
// Slider units moved per glide step: a glide from 35 goes to 25, 15 and 5, and the fourth call
// snaps to 0.
constexpr int kGlideStep = 10;

// pitch already has the player's sign, the negated slider position, and the percent sign is
// written unless the controls ask for pitch without it.
void showPitchText(int deck, int pitch) {
  ZRActionControls& controls = actionControls();
  char text[32];
  formatPitchText(pitch, !controls.pitchWithoutPercent(), text);
  controls.setCaption(ACT_deck_pitch_tempo, deck, ZRString(text));
}

// The warning that key shifting sounds better with high-quality time stretch, once per run. The flag is
// claimed by the one caller that shows it, so two threads never both show it and none loses it.
void warnAboutKeyShiftQuality() {
  // With high quality on, the flag stays unclaimed, so the warning can still come once that
  // setting is turned off.
  if (settingOn(settings::HighQualityTimeStretch)) return;
  bool expected = false;
  if (!keyWarningShown.compare_exchange_strong(expected, true)) return;
  showActionMessage(languageText(txt_please_enable_hq_time_pitch), ZRString());
}

void endBend(CSoundSource& d) {
  d.BendDown_UnClick();
  d.BendUp_UnClick();
}

// Bend on one deck, or on both for deck -1; a deck whose pitch glides back to 0 is not bent.
template <typename F>
void bend(int deck, bool skipGliding, F apply) {
  for (int d = 0; d < 2; d++) {
    if (deck != -1 && deck != d) continue;
    CSoundSource* source = deckAt(d);
    // Only presses pass skipGliding, so a gliding deck takes no new bend while a release always
    // reaches the player.
    if (source == nullptr || (skipGliding && slow_reset_pitch[d].load() != 0)) continue;
    apply(*source);
  }
}

// The views of a deck's pitch control, connected once.
void connectPitchViews(ZRControlValue& pitch, int deck) {
  pitch.setRange(-kDefaultPitchRange, kDefaultPitchRange, ZRControlSide::Action);
  pitch.watch(ZRControlSide::Engine, [deck](const ZRControlValue& control, int changes) {
    if ((changes & ZRControlChangeValue) == 0) return;
    // Slider position 150 plays at pitch -150, and the change goes nowhere while playerDeckAt
    // gives no player.
    if (CSoundSource* d = playerDeckAt(deck)) d->SetPitch(-control.value());
  });
  skinControl(ACT_deck_pitch, deck);
  pitch.watch(ZRControlSide::Text, [deck](const ZRControlValue& control, int changes) {
    if ((changes & ZRControlChangeValue) != 0 && playerDeckAt(deck) != nullptr)
      showPitchText(deck, -control.value());
  });
}

void connectKeyViews(ZRControlValue& key, int deck) {
  key.setRange(-kKeyRange, kKeyRange, ZRControlSide::Action);
  key.watch(ZRControlSide::Engine, [deck](const ZRControlValue& control, int changes) {
    if ((changes & ZRControlChangeValue) == 0) return;
    // The step setting is read at each change, so a new step size applies from the next move; in
    // half semitones, position 6 plays 150 cents.
    if (CSoundSource* d = playerDeckAt(deck))
      d->SetPitchKey(keyShiftCents(control.value(), settingInt(settings::KeyStepperSemitone)));
  });
  skinControl(ACT_deck_pitch_key, deck);
  key.watch(ZRControlSide::Text, [deck](const ZRControlValue&, int changes) {
    if ((changes & ZRControlChangeValue) != 0) UpdatePitchKeyLabel(deck);
  });
}

}  // namespace

ZRControlValue& deckKeyControl(int deck) {
  static std::once_flag connected[2];
  ZRControlValue& key = *controlValue(ACT_deck_pitch_key, deck);
  // call_once connects the watchers exactly once, even when two threads ask first at the same
  // time, and every later call only returns the control.
  std::call_once(connected[deck], [&key, deck] { connectKeyViews(key, deck); });
  return key;
}

bool moveDeckControlAsController(int action, int deck, int data, ZRControlSide from) {
  if (!isPlayerDeck(deck)) return false;
  if (action == ACT_deck_pitch) {
    moveDeckPitchAsController(deck, data, from);
    return true;
  }
  if (action != ACT_deck_pitch_key) return false;
  ZRControlValue& key = deckKeyControl(deck);
  key.set(key.positionOfControllerValue(data), from);
  // As a user's move of the key slider.
  FDeck_PitchKey_Track(0, -1, deck, nullptr);
  return true;
}

ZRControlValue& deckPitchControl(int deck) {
  static std::once_flag connected[2];
  ZRControlValue& pitch = *controlValue(ACT_deck_pitch, deck);
  std::call_once(connected[deck], [&pitch, deck] { connectPitchViews(pitch, deck); });
  return pitch;
}

void moveDeckPitchAsController(int deck, int data, ZRControlSide from) {
  if (!isPlayerDeck(deck)) return;
  ZRControlValue& pitch = deckPitchControl(deck);
  pitch.set(pitch.positionOfControllerValue(data), from);
  // Any glide stops here: the next glide tick finds the flag 0 and leaves the controller's
  // position in place.
  slow_reset_pitch[deck].store(0);
}

void glideDeckPitchReset(int deck) {
  if (!isPlayerDeck(deck) || slow_reset_pitch[deck].load() == 0) return;
  ZRControlValue& pitch = deckPitchControl(deck);
  const int position = pitch.value();
  // Outside the band of plus or minus 10, the slider steps toward 0 from the action side, so the
  // engine and the slider follow; -23 goes to -13 and then -3, and the next call resets.
  if (position > kGlideStep || position < -kGlideStep) {
    pitch.set(position > 0 ? position - kGlideStep : position + kGlideStep, ZRControlSide::Action);
    return;
  }
  // The flag is still set, so FDeck_ResetPitch takes its snapping branch and clears the flag
  // instead of restarting the glide.
  FDeck_ResetPitch(0, 0, deck, nullptr);
}

void FDeck_Pitch(int value, int, int deck, ZRDrawNode* node) {
  if (playerDeckAt(deck) == nullptr) return;
  deckPitchControl(deck).set(value, node != nullptr ? ZRControlSide::Slider : ZRControlSide::Action);
}

void FDeck_Pitch_Track(int, int, int deck, ZRDrawNode*) {
  if (isPlayerDeck(deck)) slow_reset_pitch[deck].store(0);
}

void FDeck_ResetPitch(int, int, int deck, ZRDrawNode*) {
  CSoundSource* d = playerDeckAt(deck);
  if (d == nullptr) return;
  if (d->IsBending()) endBend(*d);
  // With the glide setting on, a first reset starts the glide and returns, and a second reset
  // during the glide finds the flag set and snaps to 0.
  if (slow_reset_pitch[deck].load() == 0 && settingInt(settings::UseSlowPitchReset) != 0) {
    slow_reset_pitch[deck].store(1);
    return;
  }
  slow_reset_pitch[deck].store(0);
  deckPitchControl(deck).set(0, ZRControlSide::Action);
}

namespace {

const ZRIntSetting* const kKeyLockSettings[] = {&settings::KeyLockA, &settings::KeyLockB, &settings::KeyLockC,
                                                &settings::KeyLockD};
// The lock (0 or 1) each deck's control stored as its setting, until the setting's reaction publishes it
// (-1: none). The reaction runs at once on the main thread, later when the store was made on the render
// thread; either way it is the control's own lock coming back, which it does not hand on again.
std::atomic<int> keyLockStored[2] = {-1, -1};

}  // namespace

ZRControlValue& deckKeyLockControl(int deck) {
  static std::once_flag connected[2];
  ZRControlValue& lock = *controlValue(ACT_deck_key_lock, deck);
  std::call_once(connected[deck], [&lock, deck] {
    lock.watch(ZRControlSide::Engine, [deck](const ZRControlValue& control, int changes) {
      if ((changes & ZRControlChangeSwitched) == 0 || theEngine().preferences == nullptr) return;
      // The mark comes first because on the main thread the setting's reaction runs inside
      // setSettingInt and must already find it.
      keyLockStored[deck].store(control.switched() ? 1 : 0);
      setSettingInt(*kKeyLockSettings[deck], control.switched() ? 1 : 0);
    });
    skinControl(ACT_deck_key_lock, deck);
  });
  return lock;
}

void publishDeckKeyLock(int deck, bool on) {
  if (!isPlayerDeck(deck)) return;
  ZRControlValue& lock = deckKeyLockControl(deck);
  // Every call takes the mark back. Switching on marks 1, so the reaction's call with on finds 1
  // and stops, while a later off from elsewhere finds -1 and switches the control from the engine
  // side.
  if (keyLockStored[deck].exchange(-1) == (on ? 1 : 0)) return;
  lock.setSwitched(on, ZRControlSide::Engine);
}

void FDeck_KeyLock(int value, int, int deck, ZRDrawNode* node) {
  if (isPlayerDeck(deck)) {
    deckKeyLockControl(deck).setSwitched(value != 0,
                                         node != nullptr ? ZRControlSide::Slider : ZRControlSide::Action);
    return;
  }
  // Deck -1 switches both controls, whose watchers store KeyLockA and KeyLockB, and then stores
  // decks 2 and 3 below; deck 2 or 3 alone only writes its setting, and any other deck does
  // nothing.
  if (deck == -1) {
    for (int d = 0; d < 2; d++) deckKeyLockControl(d).setSwitched(value != 0, ZRControlSide::Action);
  }
  for (int d = 2; d < 4; d++) {
    if (deck == -1 || deck == d) setSettingInt(*kKeyLockSettings[d], value != 0 ? 1 : 0);
  }
}

// Integer division truncates toward 0: position 7 gives 100 cents in whole semitones, 150 in half
// and 175 in quarters, and -7 in whole gives -100; any setting but 1 or 2 counts quarters.
int keyShiftCents(int position, int stepSetting) {
  if (stepSetting == 1) return position / 4 * 100;
  if (stepSetting == 2) return position / 2 * 50;
  return position * 25;
}

void FDeck_PitchKey(int value, int, int deck, ZRDrawNode* node) {
  if (playerDeckAt(deck) == nullptr) return;
  deckKeyControl(deck).set(value, node != nullptr ? ZRControlSide::Slider : ZRControlSide::Action);
}

void FDeck_PitchKey_Track(int, int, int, ZRDrawNode*) {
  warnAboutKeyShiftQuality();
}

void FDeck_PitchKey_StepAdjust(int, int param, int deck, ZRDrawNode*) {
  warnAboutKeyShiftQuality();
  if (!isPlayerDeck(deck)) return;
  const int setting = settingInt(settings::KeyStepperSemitone);
  // The step in quarter-semitone slider units is 1 for setting 3, 2 for setting 2 and 4 for
  // setting 1; any other setting leaves the key alone.
  const int step = setting == 3 ? 1 : setting == 2 ? 2 : setting == 1 ? 4 : 0;
  if (step == 0) return;
  ZRControlValue& key = deckKeyControl(deck);
  // At 46 with param 1 in whole semitones, the sum 50 is held to the range end 48.
  key.set(key.clamped(key.value() + param * step), ZRControlSide::Action);
}

void formatKeyText(int cents, const char* keyName, char* out) {
  const bool named = keyName != nullptr && keyName[0] != 0;
  if (cents == 0) {
    std::snprintf(out, 64, named ? "= (%s)" : "=", named ? keyName : "");
    return;
  }
  const int magnitude = std::abs(cents);
  const char sign = cents > 0 ? '+' : '-';
  if (named) {
    // Cents print as semitones with two decimals: -150 gives "-1.50" and 5 gives "+0.05".
    std::snprintf(out, 64, "%c%d.%02d (%s)", sign, magnitude / 100, magnitude % 100, keyName);
  } else {
    std::snprintf(out, 64, "%c%d.%02d", sign, magnitude / 100, magnitude % 100);
  }
}

void UpdatePitchKeyLabel(int deck) {
  CSoundSource* d = playerDeckAt(deck);
  if (d == nullptr) return;
  char key[kPitchKeyNameMaxLength] = {0};
  if (!getPitchKeyNameForUI(d->GetCurrentKeyIndex(), key, false, false)) key[0] = 0;
  char text[64];
  formatKeyText(d->GetPitchKey(), key, text);
  actionControls().setCaption(ACT_deck_pitch_key_label, deck, ZRString(text));
}

void syncDeckTo(int deck, int target, bool phaseToo) {
  if (!isPlayerDeck(deck) || !isPlayerDeck(target) || deck == target) return;
  CSoundSource* d = deckAt(deck);
  CSoundSource* other = deckAt(target);
  if (d == nullptr || other == nullptr) return;
  // Both glides stop, since either one would move a pitch the sync is computed from.
  slow_reset_pitch[0].store(0);
  slow_reset_pitch[1].store(0);
  const bool done = phaseToo ? d->SyncDeckToOtherDeck(other) : d->MatchDeckToOtherDeck(other);
  if (!done) return;
  // This is set from the engine's side because the player already plays this pitch, and the slider
  // position is its negation.
  deckPitchControl(deck).set(-d->GetPitch(), ZRControlSide::Engine);
}

void FDeck_Sync(int, int, int deck, ZRDrawNode*) {
  // Every check before the deck is touched: scripts and MIDI pass any deck.
  CSoundSource* d = playerDeckAt(deck);
  if (d == nullptr) return;
  // With sync lock on and a suitable beat grid, the press toggles always-in-sync instead, and
  // turning it on starts a stopped deck that has a track loaded.
  if (settingInt(settings::UseSyncLock) != 0 && d->getIsBeatGridSuitableForAlwaysInSync()) {
    const bool on = !d->getIsAlwaysInSync();
    d->setIsAlwaysInSync(on);
    if (on && !d->IsPlaying() && d->GetLength() > 0) d->PlayPause(1);
    return;
  }
  syncDeckTo(deck, 1 - deck, true);
}

void FDeck_SyncToA(int, int, int deck, ZRDrawNode*) {
  // Deck 0 asking to sync to A does nothing, because syncDeckTo refuses a deck and a target that
  // are the same.
  syncDeckTo(deck, 0, true);
}
void FDeck_SyncToB(int, int, int deck, ZRDrawNode*) {
  syncDeckTo(deck, 1, true);
}
void FDeck_Match(int, int, int deck, ZRDrawNode*) {
  if (isPlayerDeck(deck)) syncDeckTo(deck, 1 - deck, false);
}

void FDeck_BendDown_Click(int, int, int deck, ZRDrawNode*) {
  bend(deck, true, [](CSoundSource& d) { d.BendDown_Click(); });
}
void FDeck_BendDown_UnClick(int, int, int deck, ZRDrawNode*) {
  bend(deck, false, [](CSoundSource& d) { d.BendDown_UnClick(); });
}
void FDeck_BendUp_Click(int, int, int deck, ZRDrawNode*) {
  bend(deck, true, [](CSoundSource& d) { d.BendUp_Click(); });
}
void FDeck_BendUp_UnClick(int, int, int deck, ZRDrawNode*) {
  bend(deck, false, [](CSoundSource& d) { d.BendUp_UnClick(); });
}

bool keyShiftWarningShown() {
  return keyWarningShown.load();
}
void resetKeyShiftWarning() {
  keyWarningShown.store(false);
}
