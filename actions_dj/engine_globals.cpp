#include "actions_dj/engine_globals.h"

CSoundSource* decks[4] = {nullptr, nullptr, nullptr, nullptr};
ZRPreferences* preferences = nullptr;
