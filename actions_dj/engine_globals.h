#pragma once
// The engine objects of the application. The shell creates them at start-up and deletes them at shut-down;
// they are null before and after. The user actions act on them on the user-interface side. The players,
// the sampler slots, the broadcaster and the analyser are held by their one owner, theEngine().

#include "actions_dj/zr_engine.h"

class CLiveInputSource;
class CSoundSource;
class ZRAudioMultiOutput;
class ZRMixer;
class ZRMixerChannel;
class ZRPreferences;

// Slots 0 and 1 hold the two decks; 2 and 3 stay null.
extern CSoundSource* decks[4];
// The main mixer.
extern ZRMixer* mixer;
// The sound output: the device, the bus routing and the master recording.
extern ZRAudioMultiOutput* audioOutput;
// The mixer channels of deck 0 and deck 1 (index = deck), and of the microphone.
extern ZRMixerChannel* MixerChannelDeck[2];
extern ZRMixerChannel* MixerChannelMicrophone;
// Each deck's live input (line or timecode; inputs 2 and 3 have no deck).
extern CLiveInputSource* DeckLiveIn[4];
// The settings store (null: settings read as absent).
extern ZRPreferences* preferences;
