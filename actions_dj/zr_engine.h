#pragma once
// ZREngine: the one owner of the application's engine objects and of the settings store. The shell makes
// them at start-up and deletes them at shut-down (main_dj/engine_objects.h, in the order given there, and
// main_dj/settings_keys.h for the store); every other piece of code reaches them through theEngine(). Each
// pointer is null before the start and again after the shut-down.
//
// Threads: the main thread sets and clears the pointers, while no GUI tick runs; the user actions read them
// on the user-interface side (main thread, render thread). The audio thread only reads objects the shell
// handed to the sound output before it opened the device and deletes only after the device is closed, so
// it never sees a pointer change under it.

class CLiveInputSource;
class CSoundSource;
class ZRAudioBroadcast;
class ZRAudioMultiOutput;
class ZRBatchAudioDetection;
class ZRMixer;
class ZRMixerChannel;
class ZRPreferences;
class ZRPreviewPlayer;
class ZRSamplerPlayer;
class ZRSimpleMixZone;
class ZRThread;
class ZRVideoRecorder;

inline constexpr int kSamplerSlots = 8;

struct ZREngine {
  // Slots 0 and 1 hold the two decks; 2 and 3 stay null.
  CSoundSource* decks[4] = {};
  // The main mixer.
  ZRMixer* mixer = nullptr;
  // The sound output: the device, the bus routing and the master recording.
  ZRAudioMultiOutput* audioOutput = nullptr;
  // The mixer channels of deck 0 and deck 1 (index = deck), and of the microphone.
  ZRMixerChannel* MixerChannelDeck[2] = {};
  ZRMixerChannel* MixerChannelMicrophone = nullptr;
  // Each deck's live input (line or timecode; inputs 2 and 3 have no deck).
  CLiveInputSource* DeckLiveIn[4] = {};
  // The headphone preview player and its mixer channel (-1 none).
  ZRPreviewPlayer* previewPlayer = nullptr;
  int previewPlayerChIndex = -1;
  // The karaoke filler player and its mixer channel (-1 none).
  ZRSimpleMixZone* fillerPlayer = nullptr;
  int fillerPlayerChIndex = -1;
  // The sampler's slots; slot n's mixer channel follows the filler's and the preview's.
  ZRSamplerPlayer* Sampler[kSamplerSlots] = {};
  // The broadcaster of the master output; the recording callback on the audio thread reads it, so the
  // shell sets it before it installs that callback and clears it only after removing the callback.
  ZRAudioBroadcast* audioBroadcast = nullptr;
  // The background analyser of library tracks; null until it is first needed, then touched by the
  // "analyze" thread only (actions_dj/background_analysis.h) until the shut-down has stopped that thread.
  ZRBatchAudioDetection* batchAudioDetection = nullptr;
  // The settings store the engine objects are set from (null: settings read as absent).
  ZRPreferences* preferences = nullptr;
  // The microphone's live input and its mixer place for the master effects.
  CLiveInputSource* MicrophoneLiveIn = nullptr;
  ZRMixerChannel* MasterFxChannel = nullptr;
  // The recorder of the video output with the master sound.
  ZRVideoRecorder* videoRecorder = nullptr;
  // The decks' scratch worker and the background analysis worker.
  ZRThread* scratchThread = nullptr;
  ZRThread* analyzeThread = nullptr;
};

// The application's engine objects; the holder lives as long as the process (constant-initialised, so it is
// usable before main and from any thread without a guard).
ZREngine& theEngine();
