// The engine start: initApp and InitializeApplication.

#include <wx/frame.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "actions_dj/action_controls.h"
#include "actions_dj/action_dialogs.h"
#include "actions_dj/background_analysis.h"
#include "actions_dj/deck_loading.h"
#include "actions_dj/deck_scratch.h"
#include "actions_dj/player_actions.h"
#include "actions_dj/recording_action.h"
#include "actions_dj/sampler_actions.h"
#include "actions_dj/skin/zr_library_layout.h"
#include "actions_dj/skin/zr_library_nodes.h"
#include "actions_dj/skin/zr_node_table_controls.h"
#include "actions_dj/skin/zr_search_box.h"
#include "actions_dj/zr_engine.h"
#include "codecs/zr_ffmpeg_lib.h"
#include "codecs/zr_karaoke_package.h"
#include "common/language_tables.h"
#include "common/text_ids.h"
#include "common/zr_curl.h"
#include "common/zr_desktop.h"
#include "common/zr_global_task_dispatch.h"
#include "common/zr_logging.h"
#include "common/zr_thread.h"
#include "common/zr_thread_utils.h"
#include "database/zr_database.h"
#include "database/zr_singer_name_history.h"
#include "dsp/engine/effect.h"
#include "dsp/engine/sound_source.h"
#include "dsp/engine/zr_mixer_channel.h"
#include "dsp/vector_ops.h"
#include "gui/skin_engine_hooks.h"
#include "gui/zr_message_dialogs.h"
#include "gui/zr_node_manager.h"
#include "gui_nodes/zr_node_browser.h"
#include "gui_nodes/zr_node_jog_wheel.h"
#include "gui_nodes/zr_node_play_live.h"
#include "gui_nodes/zr_node_playlist.h"
#include "gui_nodes/zr_node_slider_knob.h"
#include "main_dj/action_bindings.h"
#include "main_dj/audio_device_choice.h"
#include "main_dj/bpm_editor_window.h"
#include "main_dj/controllers_start.h"
#include "main_dj/engine_lifecycle.h"
#include "main_dj/engine_nodes.h"
#include "main_dj/engine_objects.h"
#include "main_dj/gui_tick.h"
#include "main_dj/karaoke_singers_output.h"
#include "main_dj/library_dialogs_window.h"
#include "main_dj/main_thread_messages.h"
#include "main_dj/main_window_place.h"
#include "main_dj/overlay_actions.h"
#include "main_dj/settings_keys.h"
#include "main_dj/shader_actions.h"
#include "main_dj/shell_folders.h"
#include "main_dj/shell_state.h"
#include "main_dj/skin_choice.h"
#include "main_dj/startup_problems.h"
#include "main_dj/video_actions.h"
#include "main_dj/zr_keyboard_shortcuts.h"
#include "main_dj/zr_main_frame.h"
#include "main_dj/zr_shell.h"
#include "main_dj/zr_shortcut_files.h"
#include "main_dj/zr_singer_name_dialog.h"
#include "soundio/audio_device_table.h"
#include "soundio/zr_audio_io.h"
#include "soundio/zr_audio_multi_output.h"
#include "video_mixing/zr_live_video_capture.h"
#include "video_mixing/zr_v4l2_capture.h"
#include "video_mixing/zr_video_output.h"
#include "video_mixing/zr_video_simple_renderer.h"

namespace {

constexpr float kMinimumPlaySeconds = 20.0f;

// Files and folders dragged from other applications onto the window join the table under the point.
bool dropFilesOnMainWindow(int x, int y, const wxArrayString& files, void*) {
  std::vector<ZRString> paths;
  for (const wxString& file : files) paths.emplace_back(std::string(file.utf8_str()));
  FMainWindowOnDropFiles(static_cast<float>(x), static_cast<float>(y), paths);
  return true;
}

ZRString inFolder(const ZRString& folder, const char* name) {
  return folder + ZRString(name);
}

void engineGuiTick(float seconds) {
  if (theShell().engineGuiTicks.fetch_add(1, std::memory_order_relaxed) == 0) ZRLOG("GUI tick running");
  updatingGUICallback(seconds);
}

template <typename T>
T* shellNodeAs(const char* action) {
  ZRNodeManager* manager = theShell().MainFrame != nullptr ? theShell().MainFrame->getNodeManager() : nullptr;
  return manager != nullptr ? dynamic_cast<T*>(manager->getNode(action, -1)) : nullptr;
}

bool screenLargeEnough() {
  int width = 0, height = 0;
  getMainDisplaySize(width, height);
  if (width >= kMinimumScreenWidth && height >= kMinimumScreenHeight) return true;
  ZRLOG("the display is %d x %d, below %d x %d", width, height, kMinimumScreenWidth, kMinimumScreenHeight);
  return false;
}

// The internal effects' sliders show what the deck channels start with.
void showDeckEffectSettings(ZRNodeManager* manager) {
  if (manager == nullptr) return;
  for (int deck = 0; deck < 2; deck++) {
    ZRMixerChannel* channel = theEngine().MixerChannelDeck[deck];
    if (channel == nullptr) continue;
    for (const ZRInternalFx& fx : internalFx) {
      const float values[3] = {channel->GetFxDryWet(fx.slot), channel->GetFxParam1(fx.slot),
                               channel->GetFxParam2(fx.slot)};
      const int actions[3] = {fx.dryWet, fx.param1, fx.param2};
      for (int k = 0; k < 3; k++) {
        if (auto* slider = dynamic_cast<ZRNodeSliderKnob*>(engineNode(manager, actions[k], deck)))
          slider->SetPos(static_cast<int>(std::lrintf(values[k] * 1000.0f)), false);
      }
    }
  }
}

// The jog wheels at the start of a record at 33 rpm and the play buttons off, until the first tick.
void showDecksStopped(ZRNodeManager* manager) {
  if (manager == nullptr) return;
  for (int deck = 0; deck < 2; deck++) {
    if (auto* wheel = dynamic_cast<ZRNodeJogWheel*>(manager->getNode("deck_wheel", deck)))
      wheel->updatePos(0, 33);
    if (auto* play = dynamic_cast<ZRNodePlayLive*>(manager->getNode("deck_playlive", deck)))
      play->updateState(false);
  }
}

void loadLibrary(ZRNodeBrowser* browser) {
  ZRDatabase* database = ZRDatabase::getInstance();
  if (browser != nullptr) browser->loadPluginsPre();
  if (database != nullptr) {
    const ZRString path = inFolder(theShell().theDatabaseDir, "database.xml");
    database->load(path, loadListInBrowserCallback, browser);
    // A damaged library file must not pass unnoticed: the user learns what was lost and where the
    // original is kept.
    const std::string problem = database->loadReport().messageForUser();
    theShell().startLoads.library = true;
    // What could be read is saved before the user is asked anything: a kill or a quit while the box is
    // up must not leave the next start with nothing, the damaged file being aside.
    if (!problem.empty()) {
      database->save(path, true);
      tellUserAboutProblem(ZRString(problem), ZRString(), nullptr);
    }
    // From now on the library saves itself shortly after every change: a killed process loses little.
    database->startAutoSave(path, kLibraryQuietSaveMs, kLibraryLatestSaveMs);
  }
  if (browser != nullptr) {
    browser->loadPluginsPost();
    browser->loadFavorites(inFolder(theShell().theDatabaseDir, "favorites.xml"));
    theShell().startLoads.favorites = true;
  }
  auto* playlist = shellNodeAs<ZRNodePlaylist>("playlist");
  auto* sidelist = shellNodeAs<ZRNodePlaylist>("sidelist");
  if (playlist != nullptr)
    playlist->loadColumns(inFolder(theShell().theDatabaseDir, "columns_currentlist.xml"));
  if (sidelist != nullptr) sidelist->loadColumns(inFolder(theShell().theDatabaseDir, "columns_sidelist.xml"));
  theShell().startLoads.columns = true;
  ZRLOG("dbg5-1");
}

}  // namespace

ZRList* loadListInBrowserCallback(const ZRString& name, int32_t type, int32_t subtype, void* user) {
  if (user == nullptr) return nullptr;
  return static_cast<ZRNodeBrowser*>(user)->loadListCallback(name, type, subtype);
}

constexpr double kLiveVideoFramesPerSecond = 59.94;

// What the video output reads of the engine: nothing before the engine start has finished (the decks
// and the recorder are made on the main thread while the render thread already draws).
const ZRVideoOutputEngine kVideoOutputEngine{
    [](int index) -> ZRAudioSignalSource* {
      return theShell().appCompletelyLoaded.load() ? theEngine().decks[index] : nullptr;
    },
    []() -> ZRVideoRecorder* {
      return theShell().appCompletelyLoaded.load() ? theEngine().videoRecorder : nullptr;
    },
    [](bool useOpenGL) {
      // A 1080-line picture at the broadcast rate, interlaced as such rates are.
      return new ZRLiveVideoCapture(-1, useOpenGL, 1920, 1080, kLiveVideoFramesPerSecond,
                                    kLiveVideoFramesPerSecond > 30, 4096, &discoverV4L2CaptureDevices);
    },
    [](int index) {
      return theShell().appCompletelyLoaded.load() && theEngine().decks[index] != nullptr &&
             theEngine().decks[index]->IsPlaying();
    },
};

void initApp(ZRMainFrame* frame, bool ra) {
  ZRLOG("initApp ra=%d", ra ? 1 : 0);
  if (ra) return;
  theShell().MainFrame = frame;
  installVideoOutputEngine(&kVideoOutputEngine);
  installTestEnableVideoButtonHook(refreshVideoWindowButton);
  installVideoOutput();
  ZRVideoSimpleRenderer::install();
  frame->createAndStartRenderingSystem();
  InitializeApplication();
  ZRLOG("initApp (after 'InitializeApplication')");
}

void InitializeApplication() {
  theShell().deinitStarted = false;
  theShell().appCompletelyLoaded = false;
  for (std::atomic<bool>* loaded :
       {&theShell().startLoads.preferences, &theShell().startLoads.shortcuts, &theShell().startLoads.library,
        &theShell().startLoads.favorites, &theShell().startLoads.columns, &theShell().startLoads.effectList})
    loaded->store(false);
  theShell().engineGuiTicks = 0;
  ACC_DetectCPU();
  ZRCurlGlobalInit();
  theShell().the_app_start_time = static_cast<long>(std::time(nullptr));
  std::srand(static_cast<unsigned>(theShell().the_app_start_time));
  if (theShell().MainFrame != nullptr)
    theShell().MainFrame->setAsyncCallHandler(asyncInMainThreadFunctionCallback);
  // A controller script's skin change arrives on the main thread through that handler.
  theShell().skinChangeFunction = changeSkin;

  if (!screenLargeEnough()) {
    tellUserAboutProblem(getTextName(txt_screenres_low), ZRString(""), nullptr);
    // The close runs the shut-down at once; it finds no engine and nothing loaded, so it writes nothing.
    if (theShell().MainFrame != nullptr) theShell().MainFrame->Close(true);
    return;
  }
  initFFmpegLib();
  installKaraokeSupport();
  ZRKaraokePackages::removeLeftoversOfEndedRuns();
  screenSaverInit();

  ZRNodeManager* manager = theShell().MainFrame != nullptr ? theShell().MainFrame->getNodeManager() : nullptr;
  if (manager != nullptr) bindActionsStageA(*manager);
  resetGuiTickState();

  for (int deck = 0; deck < 2; deck++) {
    slow_reset_pitch[deck] = 0;
    PlayAfterLoading[deck] = 0;
  }
  createEngineObjects();
  // The user actions write to the skin's controls and ask their questions through these.
  if (manager != nullptr) installActionControls(std::make_shared<ZRNodeTableControls>(manager));
  installActionDialogs({askConfirmationOnMainThread, showMessageOnMainThread, chooseSaveFileOnMainThread});
  installChooseFileDialog(chooseFileOnMainThread);
  installLibraryNodes(manager);
  // The singer history reads singers.xml at its first use (the first singer asked for).
  setSingerNameHistoryFolder(theShell().theDatabaseDir);
  installSingerNameDialog(theShell().MainFrame);
  installLibraryDialogsWindow(theShell().MainFrame);
  installBpmEditorWindow(theShell().MainFrame);
  theShell().searchStopHook = [] { FSearchStop(0, 0, -1, nullptr); };
  ZRGlobalTaskDispatch* dispatcher = ZRGlobalTaskDispatch::getInstance();
  for (int deck = 0; deck < 2; deck++) {
    theEngine().decks[deck]->setTrackPlayedCallback(DecksCallbackTrackPlayed, &dispatcher->mainQueue);
    theEngine().decks[deck]->setTrackPlayedMinimumDuration(kMinimumPlaySeconds);
  }

  setUpOwnAudioDevices();
  showDeckEffectSettings(manager);
  scanAudioDevices();
  if (getAudioDeviceTotal(1, 1) < 1) ZRLOG("no audio devices found");

  ZRLOG("dbg1");
  // Loads the skin (through the main window) and opens the sound device, which starts the audio thread.
  createPreferencesSystem(nullptr, inFolder(theShell().theSettingsDir, "preferences.xml").utf8().c_str());
  theShell().startLoads.preferences = theEngine().preferences != nullptr;
  tellUserWhenNoSoundDeviceExists();
  wxSafeYield();

  ZRLOG("dbg11");
  ZRLOG("dbg12");
  FLoadShortcuts_KB(inFolder(theShell().theSettingsDir, "shortcuts_kb.xml").utf8().c_str());
  ZRLOG("dbg2");
  FLoadShortcuts_MIDI(inFolder(theShell().theSettingsDir, "shortcuts_midi.xml").utf8().c_str());
  theShell().startLoads.shortcuts = true;
  // Controllers, and the learned MIDI shortcuts of inputs without a script, work from here on.
  startControllers();
  ZRLOG("dbg3");
  wxSafeYield();
  ZRLOG("dbg5");

  auto* browser = shellNodeAs<ZRNodeBrowser>("browser");
  loadLibrary(browser);

  auto* playlist = shellNodeAs<ZRNodePlaylist>("playlist");
  if (manager != nullptr) bindActionsStageB(*manager);
  if (theShell().MainFrame != nullptr)
    theShell().MainFrame->getFileDropCallbacks().onDrop = dropFilesOnMainWindow;
  ZRLOG("dbg5-2");
  if (browser != nullptr && theShell().startLoads.library) {
    ZRList* history = browser->getSpecialList(kSpecialHistory);
    if (history != nullptr) ZRDatabase::getInstance()->setHistoryList(history);
    if (ZRList* collection = browser->getSpecialList(kSpecialCollection))
      ZRDatabase::getInstance()->setCollectionList(collection);
  }
  startKaraokeSingersList();
  ZRLOG("dbg5-3");
  if (manager != nullptr && playlist != nullptr) manager->changeKBFocusToNode(playlist);
  showDecksStopped(manager);
  ZRLOG("dbg6");

  if (theShell().loadingProgressFrame != nullptr) theShell().loadingProgressFrame->Close(true);
  theShell().loadingProgressFrame = nullptr;
  ZRLOG("dbg7");

  if (manager != nullptr) bindActionsStageC(*manager);
  ZRLOG("dbg8");
  LoadPluginsList(inFolder(theShell().theSettingsDir, "fx_scanned.xml"));
  theShell().startLoads.effectList = true;
  ZRLOG("dbg9");
  ZRLOG("dbg10");
  samplerRecordingFolder = theShell().theSamplesDir;
  recordingFolder = theShell().theRecordingsDir;
  LoadSamplerBanks(inFolder(theShell().theSettingsDir, "sampler.xml"), ZRString());
  theShell().startLoads.samplerBanks = true;
  ZRLOG("dbg11");
  setThreadName("mainThread");
  // The players' scratch inertia, while a deck scratches.
  theEngine().scratchThread = startScratchThread();
  setBackgroundAnalysisStopped(false);
  // The library's tracks analysed ahead of time, while any are queued.
  theEngine().analyzeThread = startAnalyzeThread(&theShell().theStripesDir);
  ZRLOG("dbg12");
  loadVideoWindowSettings();
  loadMainWindowSettings();
  theShell().startLoads.windowPlaces = true;
  fillVideoChoiceLists();
  loadOverlaysAtStart();
  theShell().startLoads.overlays = true;
  startShaderLayer();
  ZRLOG("dbg13 (init finished ok)");

  if (theShell().MainFrame != nullptr) {
    theShell().MainFrame->setGuiTickCallback(engineGuiTick);
    // Half a second after the first tick the lists are initialised (and a first run's content loaded).
    theShell().addNewTracksTimer = 0;
    if (!theShell().MainFrame->IsActive()) theShell().MainFrame->Raise();
    theShell().MainFrame->setFocusToManager();
  }
  if (theEngine().audioOutput != nullptr)
    theEngine().audioOutput->setAudioRecordingCallback(audioVideoRecCallback, theEngine().videoRecorder);
  // Once more now that the GUI tick runs: the first ask may have come before the output had its layers.
  requestKaraokeSingersListRefresh();
  theShell().appCompletelyLoaded = true;
}
