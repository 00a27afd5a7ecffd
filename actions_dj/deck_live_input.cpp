/*
 * Switches a player deck's mixer channel between the deck's own sound source and its live input,
 * and turns timecode control of that input on and off. FDeck_TimecodeIn builds on FDeck_AnalogIn.
 * Turning timecode on first routes the channel to the input. Turning it off comes back through
 * FDeck_AnalogIn with kLiveInputInternalCall, so neither handler repeats the other's button and
 * mode resets. Each handler reports its new state to the controllers.
 */
#include "actions_dj/deck_live_input.h"

#include "actions_dj/action_controls.h"
#include "actions_dj/action_support.h"
#include "actions_dj/controller_notify.h"
#include "actions_dj/deck_display.h"
#include "actions_dj/zr_engine.h"
#include "common/action_ids.h"
#include "dsp/engine/live_input_source.h"
#include "dsp/engine/sound_source.h"
#include "dsp/engine/zr_mixer_channel.h"

namespace {

CLiveInputSource* liveInputAt(int deck) {
  // Gives nullptr for any deck isPlayerDeck rejects, so DeckLiveIn is only indexed for player
  // decks.
  return isPlayerDeck(deck) ? theEngine().DeckLiveIn[deck] : nullptr;
}

}  // namespace

void FDeck_AnalogIn(int value, int param, int deck, ZRDrawNode*) {
  CSoundSource* d = playerDeckAt(deck);
  ZRMixerChannel* channel = deckChannelAt(deck);
  CLiveInputSource* input = liveInputAt(deck);
  // Without all three, nothing changes and no controller is told.
  if (d == nullptr || channel == nullptr || input == nullptr) return;
  ZRActionControls& controls = actionControls();
  if (value != 0) {
    // The input takes over the master tempo state of the deck's source before it replaces that
    // source in the channel.
    input->UpdateMasterTempoStateFromOriginalSource();
    d->SetTimecodedVinylMode(1);
    channel->ChangeSource(input);
  } else {
    d->SetTimecodedVinylMode(0);
    channel->ChangeSource(d);
    // Any caller other than FDeck_TimecodeIn ending analog input also ends timecode, because
    // timecode works only through the input.
    if (param != kLiveInputInternalCall) {
      controls.setSwitched(ACT_deck_timecodein, deck, false, false);
      input->SetTimeCodeMode(0);
      notifyControllers("timecodeIn", deck, 0);
    }
    // Timecode may have moved the pitch: the text shows the player's own again.
    char text[32];
    formatPitchText(d->GetPitch(), !controls.pitchWithoutPercent(), text);
    controls.setCaption(ACT_deck_pitch_tempo, deck, ZRString(text));
  }
  notifyControllers("analogIn", deck, value);
}

void FDeck_TimecodeIn(int value, int param, int deck, ZRDrawNode* node) {
  CLiveInputSource* input = liveInputAt(deck);
  if (playerDeckAt(deck) == nullptr || deckChannelAt(deck) == nullptr || input == nullptr) return;
  ZRActionControls& controls = actionControls();
  if (value != 0) {
    controls.setSwitched(ACT_deck_analogin, deck, true, false);
    // Routes the channel to the input before timecode mode is set on it.
    FDeck_AnalogIn(1, 0, deck, node);
    input->SetTimeCodeMode(1);
  } else {
    input->SetTimeCodeMode(0);
    if (param != kLiveInputInternalCall) {
      controls.setSwitched(ACT_deck_analogin, deck, false, false);
      FDeck_AnalogIn(0, kLiveInputInternalCall, deck, node);
    }
  }
  notifyControllers("timecodeIn", deck, value);
}

void FDeck_TimecodeRelative(int value, int, int deck, ZRDrawNode*) {
  if (CLiveInputSource* input = liveInputAt(deck)) input->SetRelativeMode(value);
}
