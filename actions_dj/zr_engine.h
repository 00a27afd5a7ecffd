#pragma once
// ZREngine: the one owner of the application's engine objects. The shell makes them at start-up and deletes
// them at shut-down (main_dj/engine_objects.h, in the order given there); every other piece of code reaches
// them through theEngine(). Each pointer is null before the start and again after the shut-down.
//
// Threads: the main thread sets and clears the pointers, while no GUI tick runs; the user actions read them
// on the user-interface side (main thread, render thread). The audio thread only reads objects the shell
// handed to the sound output before it opened the device and deletes only after the device is closed, so
// it never sees a pointer change under it.

class CLiveInputSource;
class ZRMixerChannel;
class ZRThread;
class ZRVideoRecorder;

struct ZREngine {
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
