#pragma once
// The engine objects of the application. The shell creates them at start-up and deletes them at shut-down;
// they are null before and after. The user actions act on them on the user-interface side. The mixer and
// its channels, the sound output, the live inputs, the players, the sampler slots, the broadcaster and the
// analyser are held by their one owner, theEngine().

#include "actions_dj/zr_engine.h"

class CSoundSource;
class ZRPreferences;

// Slots 0 and 1 hold the two decks; 2 and 3 stay null.
extern CSoundSource* decks[4];
// The settings store (null: settings read as absent).
extern ZRPreferences* preferences;
