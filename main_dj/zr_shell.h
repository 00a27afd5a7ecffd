#pragma once
// ZRShell: the one owner of the application shell's own state: its windows and dialogs, the skin catalogue,
// the overlay layer, the folders, the start's flags and what the start has read. theEngine()
// (actions_dj/zr_engine.h) holds the engine objects; theShell() holds what only the shell knows. Every
// member keeps the name it had as a global of its own, so a search for it finds the one place it lives.
//
// Made before main (constant-initialised, like the engine's holder) and living as long as the process; its
// pointers are null before their window is made and again after it is gone. Start-up sets them in this
// order: the folders (InitializeApplicationFolders, before any other thread starts), the "Loading..."
// window (the application object), the main window (the init callback), the preferences dialog and the
// skin catalogue (the settings), then appCompletelyLoaded. Shut-down (engine_lifecycle.h) sets
// deinitStarted first, deletes the preferences dialog, closes the tempo editor, empties the lower layers'
// hooks and then clears MainFrame, before the engine objects go.
//
// Threads: the pointers and the folders are written on the main thread only; the folders are read from any
// thread once set. The atomics say which threads write them; any thread reads them.

#include <atomic>
#include <cstdint>
#include <vector>

#include "common/zr_string.h"

class CCatchEventsDialog;
class wxFrame;
class ZRDrawNode;
class ZRMainFrame;
class ZRNodeManager;
class ZROverlayGraphicsSimple;
class ZRPreferencesDialog;
class ZRSkinManager;

// The files the start has read (each set once its load step ran, also when the file did not exist yet):
// the shut-down writes only these.
struct ZRStartLoads {
  std::atomic<bool> preferences{false};
  std::atomic<bool> shortcuts{false};
  std::atomic<bool> library{false};
  std::atomic<bool> favorites{false};
  std::atomic<bool> columns{false};
  std::atomic<bool> effectList{false};
  std::atomic<bool> samplerBanks{false};
  std::atomic<bool> overlays{false};
  // The main and video windows' places and states, applied from the settings (not a file of their own).
  std::atomic<bool> windowPlaces{false};
};

struct ZRShell {
  // --- Windows ---
  // The application's main window: set by the shell's init callback before the engine is created and
  // cleared when the engine is shut down. Readers test it for null first.
  ZRMainFrame* MainFrame = nullptr;
  // The "Loading..." picture window shown during start-up; the engine start closes it once the library
  // and settings are loaded (null after that, or when it could not be shown).
  wxFrame* loadingProgressFrame = nullptr;
  // The preferences dialog, made hidden by createPreferencesSystem; null before.
  ZRPreferencesDialog* preferencesDialog = nullptr;
  // The open tempo editor, null when none is open.
  CCatchEventsDialog* EditBPMWindow_dialog = nullptr;

  // --- Skin ---
  // The catalogue; made by the first scanAllSkins.
  ZRSkinManager* skinManager = nullptr;
  // The track list (playlist or side list) that last took the keyboard focus; list commands act on it.
  ZRDrawNode* lastFocusedPlaylist = nullptr;
  // What changes the skin by (part of) its name when a controller script asks (main_thread_messages.h):
  // changeSkin (skin_choice.h), set by the engine start before any script runs, unless a test puts its
  // own; null ignores the request. Main thread.
  std::atomic<void (*)(const char* partialName)> skinChangeFunction{nullptr};
  // The node manager the shell works on while there is no main window (shell_window.h): a skin engine run
  // without a window (tests, the fuzzer); null: none. Read on the main and render threads.
  std::atomic<ZRNodeManager*> windowlessManager{nullptr};

  // --- Keys ---
  // What Esc does (zr_keyboard_shortcuts.h): ends the library search. The engine start sets it with the
  // library and the shut-down clears it; null: Esc has no search to end. Main thread.
  std::atomic<void (*)()> searchStopHook{nullptr};

  // --- Overlays ---
  // The user-overlay layer (null until the first refresh after the output's layer stack exists; made
  // again when the output makes a new stack).
  ZROverlayGraphicsSimple* overlayGraphicsLayerSimple = nullptr;
  // The full paths behind the overlay drop-down's items, in item order.
  std::vector<ZRString> overlaysFiles;

  // --- Folders (shell_folders.h; every folder path ends in "/", except theAppDir) ---
  // The folder the language chooser reads its "languages" folder from (no trailing separator): the
  // working folder, the resources folder or the executable's folder, whichever has a "languages" folder
  // (the working folder first, then the executable's, then the resources), else the working folder.
  ZRString theAppDir;
  ZRString UsrHomeDir;
  ZRString UsrDocumentsDir;
  ZRString theAppDataDir;
  ZRString theDatabaseDir;
  ZRString theSettingsDir;
  ZRString theControllersDir;
  ZRString theSkinsDir;
  ZRString theSamplesDir;
  ZRString theShadersDir;
  ZRString theStripesDir;
  ZRString theOverlaysDir;
  ZRString theDemoSongsDir;
  ZRString theRecordingsDir;

  // --- Flags (main thread writes) ---
  // The first command-line argument was "runFromIDE": adds " (IDE)" to the version texts.
  std::atomic<bool> runFromIDE{false};
  // The data folder did not exist at this start (set by InitializeApplicationFolders).
  std::atomic<bool> isFirstRun{false};
  // Start-up has finished: the settings reactions may show and hide windows from now on.
  std::atomic<bool> appCompletelyLoaded{false};
  // Shut-down has begun.
  std::atomic<bool> deinitStarted{false};

  // --- The engine's run ---
  // Seconds since the epoch when the engine start began.
  long the_app_start_time = 0;
  // The files the start has read.
  ZRStartLoads startLoads;
  // GUI ticks run since the engine start installed the tick (render thread writes).
  std::atomic<uint64_t> engineGuiTicks{0};
  // -1 idle; the engine creation sets 0 as its last step: half a second later the tick initialises the
  // lists once (and loads the default content on a first run). The render thread's tick advances it.
  std::atomic<float> addNewTracksTimer{-1.0f};
  // The deck (0, 1) and value of the latest tap-tempo request, written before the tap message is posted
  // to the main thread (main_thread_messages.h); a second tap before the handler runs overwrites them.
  std::atomic<int> execute__callDj_DeckTapBpm_deck{0};
  std::atomic<int> execute__callDj_DeckTapBpm_param{0};
};

// The application shell's state; the holder lives as long as the process (constant-initialised, so it is
// usable before main and from any thread without a guard).
ZRShell& theShell();
