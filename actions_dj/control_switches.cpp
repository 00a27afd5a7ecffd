/*
 * Maps an (action, deck) pair to the control object that holds a switch's state. Only a player
 * deck's monitor and key lock have one. Callers set or read the state through that object.
 */
#include "actions_dj/control_switches.h"

#include "actions_dj/action_support.h"
#include "actions_dj/control_value.h"
#include "actions_dj/deck_tempo.h"
#include "actions_dj/mixer_actions.h"
#include "common/action_ids.h"

ZRControlValue* switchControl(int action, int deck) {
  if (!isPlayerDeck(deck)) return nullptr;
  if (action == ACT_deck_monitor) return &deckMonitorControl(deck);
  if (action == ACT_deck_key_lock) return &deckKeyLockControl(deck);
  return nullptr;
}

bool setSwitchControl(int action, int deck, bool on, ZRControlSide from) {
  ZRControlValue* control = switchControl(action, deck);
  if (control == nullptr) return false;
  control->setSwitched(on, from);
  return true;
}

bool switchControlOn(int action, int deck) {
  const ZRControlValue* control = switchControl(action, deck);
  // A pair without a control reads as off.
  return control != nullptr && control->switched();
}
