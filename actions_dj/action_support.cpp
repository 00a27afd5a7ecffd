/*
 * Turns a deck number from any caller into engine objects only when it is inside the bounds, and
 * reads and writes integer settings through the engine's preferences store. Each falls back to
 * null, the declared default, or no effect when the deck is out of range or no store exists.
 */
#include "actions_dj/action_support.h"

#include "actions_dj/zr_engine.h"
#include "common/language_tables.h"
#include "common/zr_preferences.h"
#include "database/zr_list.h"

CSoundSource* deckAt(int deck) {
  return deck >= 0 && deck < 4 ? theEngine().decks[deck] : nullptr;
}

CSoundSource* playerDeckAt(int deck) {
  return isPlayerDeck(deck) ? theEngine().decks[deck] : nullptr;
}

ZRMixerChannel* deckChannelAt(int deck) {
  return isPlayerDeck(deck) ? theEngine().MixerChannelDeck[deck] : nullptr;
}

int settingInt(const ZRIntSetting& setting) {
  int value = setting.byDefault;
  // The default is returned explicitly on failure, so the result does not depend on what a failed
  // `getValue` leaves in `value`.
  if (theEngine().preferences == nullptr || !theEngine().preferences->getValue(setting.key, value))
    return setting.byDefault;
  return value;
}

void setSettingInt(const ZRIntSetting& setting, int value, bool fromSkin) {
  if (theEngine().preferences == nullptr) return;
  theEngine().preferences->setValue(
      setting.key, value, 0, fromSkin ? ZRPreferences::NotificationSkin : ZRPreferences::NotificationProgram);
}

ZRString languageText(int textId) {
  return getTextName(textId);
}

ZRList* automixList() {
  // This scans all lists on every call and answers the first automix list found.
  for (ZRList* list : ZRList::getLists()) {
    if (list->getType() == ZRList::kTypeAutomix) return list;
  }
  return nullptr;
}
