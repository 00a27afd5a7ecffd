#include "actions_dj/engine_globals.h"

CSoundSource* decks[4] = {nullptr, nullptr, nullptr, nullptr};
ZRMixer* mixer = nullptr;
ZRAudioMultiOutput* audioOutput = nullptr;
ZRMixerChannel* MixerChannelDeck[2] = {nullptr, nullptr};
ZRMixerChannel* MixerChannelMicrophone = nullptr;
CLiveInputSource* DeckLiveIn[4] = {nullptr, nullptr, nullptr, nullptr};
ZRPreferences* preferences = nullptr;
