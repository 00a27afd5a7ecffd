#include "main_dj/gui_tick.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "actions_dj/action_controls.h"
#include "actions_dj/action_support.h"
#include "actions_dj/background_tasks_status.h"
#include "actions_dj/control_value.h"
#include "actions_dj/deck_cues.h"
#include "actions_dj/deck_display.h"
#include "actions_dj/deck_loading.h"
#include "actions_dj/deck_tempo.h"
#include "actions_dj/deck_transport.h"
#include "actions_dj/settings_mirrors.h"
#include "actions_dj/track_info_panel.h"
#include "actions_dj/zr_engine.h"
#include "common/action_ids.h"
#include "common/zr_cpu_usage.h"
#include "common/zr_desktop.h"
#include "common/zr_engine_rate.h"
#include "common/zr_global_task_dispatch.h"
#include "common/zr_logging.h"
#include "controllers/zr_hardware_controller.h"
#include "database/zr_database.h"
#include "database/zr_list.h"
#include "dsp/engine/sound_source.h"
#include "dsp/engine/zr_mixer.h"
#include "dsp/engine/zr_preview_player.h"
#include "dsp/engine/zr_sampler_player.h"
#include "dsp/engine/zr_simple_mix_zone.h"
#include "gui/zr_node_manager.h"
#include "gui_nodes/zr_node_browser.h"
#include "main_dj/controller_notifications_poll.h"
#include "main_dj/default_content.h"
#include "main_dj/karaoke_singers_output.h"
#include "main_dj/main_thread_messages.h"
#include "main_dj/overlay_actions.h"
#include "main_dj/shell_state.h"
#include "main_dj/shell_window.h"
#include "main_dj/zr_main_frame.h"
#include "main_dj/zr_midi_queue.h"
#include "main_dj/zr_shell.h"
#include "soundio/zr_audio_multi_output.h"

namespace {

// The tick's own state: only the render thread touches it.
struct TickState {
  float controllerTickTimer = 0;
  float controllersTimer = 0, samplersTimer = 0, batteryTimer = 0;
  int counterScreensaver = 0;
  // The side table's list the tabs last showed as selected; set once the tabs have been set at all.
  const ZRList* sidelistTabsList = nullptr;
  bool sidelistTabsSet = false;
  float spinnerAngle = 0;
  float fillerTimer = -1;
  bool fillerLastAnyDeckPlaying = false;
};
TickState tick;
ZRCpuUsage cpuUsage;

bool deckPlaying(CSoundSource* deck) {
  return deck != nullptr && deck->GetLength() > 0 && deck->IsPlaying();
}

constexpr float kListsTickCap = 0.05f;

// Step 7: the lists, once, half a second after start-up.
void initialiseListsOnce(float dt) {
  float timer = theShell().addNewTracksTimer.load();
  if (timer < 0) return;
  // A tick counts at most a frame's time: a late first tick (a busy machine, the skin still uploading)
  // must not end the wait before the browser's first frames have handed the track table its list, or a
  // full library would be taken for an empty one and the add dialog would open.
  timer += std::min(dt, kListsTickCap);
  if (timer <= 0.5f) {
    theShell().addNewTracksTimer.store(timer);
    return;
  }
  theShell().addNewTracksTimer.store(-1.0f);
  actionControls().initialiseHiddenLists();
  if (theShell().isFirstRun.load()) loadDefaultContent();
  ZRList* list = actionControls().playlistList();
  const int rows = list != nullptr ? list->getCount() : 0;
  // The table may not show the library yet (a large one is handed over later): the question, which says
  // the library is empty, is asked only when it is.
  ZRDatabase* library = ZRDatabase::getInstance();
  const int tracks = library != nullptr ? library->getTrackCount() : 0;
  ZRLOG("start-up: the track table shows %d rows of the library's %d tracks", rows, tracks);
  if (rows == 0 && tracks == 0) postMainThreadMessage(kAsyncAddDialog);
}

// Step 8: the side table's tabs show which list it shows. They follow the table rather than being set once:
// the table is handed its list by the browser's first frames, which on a busy machine come after the first
// ticks, and the browser may hand it the automix list again later.
void sidelistSelectionButtons() {
  ZRActionControls& controls = actionControls();
  ZRList* shown = controls.sideList();
  if (tick.sidelistTabsSet && shown == tick.sidelistTabsList) return;
  tick.sidelistTabsSet = true;
  tick.sidelistTabsList = shown;
  ZRList* automix = controls.specialList(kSpecialAutomix);
  ZRList* rotation = controls.specialList(kSpecialKaraokeRotation);
  controls.setMouseOverBlocked(ACT_sidelist_automix_list, -1, shown != nullptr && shown == automix);
  controls.setMouseOverBlocked(ACT_sidelist_rotation_list, -1, shown != nullptr && shown == rotation);
}

void backgroundTasks(float dt) {
  ZRActionControls& controls = actionControls();
  char remaining[64];
  if (takeBackgroundTasksMessage(remaining, sizeof remaining)) {
    controls.setCaption(ACT_background_tasks_remaining, -1, ZRString(remaining));
  }
  const bool spinning = backgroundTasksSpinnerShown();
  if (spinning) {
    tick.spinnerAngle += 55.0f * dt;
    if (tick.spinnerAngle > 360.0f) tick.spinnerAngle -= 360.0f;
    controls.setRotation(ACT_img_background_tasks_spinner, -1, tick.spinnerAngle);
  }
  controls.setShown(ACT_img_background_tasks_spinner, -1, spinning);
  controls.setShown(ACT_background_tasks_remaining, -1, spinning);
}

void samplers(float dt) {
  tick.samplersTimer += dt;
  if (tick.samplersTimer <= 0.066f) return;
  tick.samplersTimer -= 0.066f;
  for (int j = 0; j < 8; j++) {
    ZRSamplerPlayer* sampler = ZRSamplerPlayer::samplers[j].load();
    if (sampler == nullptr) continue;
    // A recording stops at ten seconds as its button's release would stop it.
    if (sampler->getRecordingTime() >= 10.0f)
      actionControls().setSwitched(ACT_sampler1_rec + j, -1, false, true);
    const int length = sampler->GetLength();
    const int position =
        length < 1 ? 0 : static_cast<int>(std::lround(1000.0 * sampler->GetCurrentPos() / length));
    skinControl(ACT_sampler1_pos + j, -1)->set(position, ZRControlSide::Engine);
  }
}

void trackMarkers(int deck) {
  CSoundSource* source = theEngine().decks[deck];
  if (source == nullptr) return;
  TTrackMarker* markers = nullptr;
  int count = 0;
  source->GetTrackMarkers(&markers, count);
  actionControls().setTrackMarkers(ACT_deck_pos, deck, markers, count);
}

void counterSix() {
  updateTrackInfoGraphics();
  char text[256];
  const time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  if (strftime(text, sizeof text, "%I:%M%p", &local) == 0) text[0] = 0;
  actionControls().setCaption(ACT_time, -1, ZRString(text));
  // A recording whose file cannot be written any more is stopped on the main thread, which tells the user.
  if (theEngine().audioOutput != nullptr && theEngine().audioOutput->isRecordingFailed())
    postRecordingWriteError();
  const float recording =
      theEngine().audioOutput != nullptr ? theEngine().audioOutput->getRecordingTime() : 0.0f;
  if (recording > 0) {
    const int s = static_cast<int>(std::lround(recording));
    std::snprintf(text, sizeof text, "%02d:%02d", s / 60, s % 60);
  } else {
    text[0] = 0;
  }
  actionControls().setCaption(ACT_record_time, -1, ZRString(text));
  for (int deck = 0; deck < 2; deck++) {
    advanceHoldTimers(deck);
    trackMarkers(deck);
  }
}

// Every second tick: the filler's zone runs with twice the time, and the filler fades out while a deck
// plays and back in once none does.
void fillerFollowsDecks(float dt) {
  if (theEngine().fillerPlayer == nullptr) return;
  theEngine().fillerPlayer->AutoMixUpdate(2 * dt);
  if (!fillerPlayerOn.load()) {
    tick.fillerTimer = -1;
    tick.fillerLastAnyDeckPlaying = false;
    return;
  }
  const bool anyPlaying = deckPlaying(theEngine().decks[0]) || deckPlaying(theEngine().decks[1]);
  if (anyPlaying != tick.fillerLastAnyDeckPlaying) {
    tick.fillerLastAnyDeckPlaying = anyPlaying;
    tick.fillerTimer = 0;
  } else if (tick.fillerTimer < 0) {
    return;
  }
  tick.fillerTimer += 2 * dt;
  if (anyPlaying) {
    tick.fillerTimer = -1;
    theEngine().fillerPlayer->fadeAndPlayPause(false);
  } else if (tick.fillerTimer >= 0.01f) {
    tick.fillerTimer = -1;
    theEngine().fillerPlayer->fadeAndPlayPause(true);
  }
}

// The preview slider and button show the filler player while it is enabled, else the preview player.
void previewDisplay() {
  ZRControlValue* pos = skinControl(ACT_preview, -1);
  ZRControlValue* button = skinControl(ACT_ss_preview, -1);
  if (settingOn(settings::KSREnableFillerPlayer) && theEngine().fillerPlayer != nullptr) {
    pos->set(static_cast<int>(std::lround(100.0 * theEngine().fillerPlayer->getPosPercent())),
             ZRControlSide::Engine);
    button->setSwitched(theEngine().fillerPlayer->getPlaying() || fillerPlayerOn.load(),
                        ZRControlSide::Engine);
  } else if (theEngine().previewPlayer != nullptr) {
    pos->set(static_cast<int>(std::lround(100.0 * theEngine().previewPlayer->getPosPercent())),
             ZRControlSide::Engine);
    button->setSwitched(theEngine().previewPlayer->GetPlaying(), ZRControlSide::Engine);
  }
}

// The engine publishes a level in dB into the meter's control, which the meter shows.
void publishLevel(int action, int deck, float dB) {
  skinMeter(action, deck)->set(levelOfDecibels(dB), ZRControlSide::Engine);
}

void meters() {
  if (theEngine().mixer == nullptr) return;
  float left = 0, right = 0;
  theEngine().mixer->VUGetMasterRms(left, right);
  publishLevel(ACT_vm_masterl, -1, left);
  publishLevel(ACT_vm_masterr, -1, right);
  theEngine().mixer->VUGetMicrophoneRms(left, right);
  publishLevel(ACT_vm_microphonel, -1, left);
  publishLevel(ACT_vm_microphoner, -1, right);
  publishLevel(ACT_vm_microphone, -1, std::max(left, right));
  for (int deck = 0; deck < 2; deck++) {
    theEngine().mixer->VUGetChannelRms(deck, left, right);
    publishLevel(ACT_vm_deck, deck, std::max(left, right));
    publishLevel(ACT_vm_deckl, deck, left);
    publishLevel(ACT_vm_deckr, deck, right);
  }
}

}  // namespace

void resetGuiTickState() {
  tick = TickState();
  internal_afis_counter = 0;
  lastUpdatingGUICallback_dt.store(0.025f);
  theShell().addNewTracksTimer.store(-1.0f);
  resetHoldTimers(-1);
}

void runGuiTick(ZRNodeManager* m, float dt) {
  ZRGlobalTaskDispatch::getInstance()->syncQueueGUIThread();
  lastUpdatingGUICallback_dt.store(dt);
  MIDIProcessRequestCallback();
  if (m == nullptr) return;

  // The controller tick: every 20 ms at most, once per GUI tick (a late frame does not run a burst).
  tick.controllerTickTimer += dt;
  if (tick.controllerTickTimer > 0.02f) {
    tick.controllerTickTimer -= 0.02f;
    if (tick.controllerTickTimer > 0.02f) tick.controllerTickTimer = 0.0f;
    ZRHardwareController::SendTickToAll();
  }
  tick.controllersTimer += dt;
  if (tick.controllersTimer > 0.065f) {
    tick.controllersTimer -= 0.065f;
    HandleControllerNotifications();
  }
  initialiseListsOnce(dt);
  sidelistSelectionButtons();
  pollOverlayLayer();
  showKaraokeSingersListBetweenSongs();

  const int previous = internal_afis_counter++;
  if (previous >= 9) {
    internal_afis_counter = 0;
    float first = 0, load = 0;
    cpuUsage.getUsage(first, load);
    actionControls().setMeter(ACT_vm_cpu, -1, load, false);
    actionControls().setMeter(ACT_vm_cpu2, -1, load, false);
  }
  const int counter = internal_afis_counter;

  tick.batteryTimer += dt;
  if (tick.batteryTimer > 1.55f) {
    tick.batteryTimer -= 1.55f;
    float level = 0;
    cpuUsage.getBatteryLevel(level);
    actionControls().setMeter(ACT_vm_battery, -1, level, false);
  }
  backgroundTasks(dt);

  for (int deck = 0; deck < 2; deck++) {
    CSoundSource* source = theEngine().decks[deck];
    skinWheel(ACT_deck_wheel, deck)
        ->set(source != nullptr ? source->GetCurrentPos() : 0, ZRControlSide::Engine);
    actionControls().setPlaying(ACT_deck_playlive, deck, deckPlaying(source));
  }
  Afis_TIME(0, dt);
  Afis_TIME(1, dt);
  samplers(dt);
  if (counter == 6) counterSix();
  if (counter == 7 && ++tick.counterScreensaver >= 41) {
    tick.counterScreensaver = 0;
    screenSaverHeartBeat();
  }
  // Each deck's pitch glides on its own: one deck's glide never holds up the other's.
  if (counter == 2) {
    glideDeckPitchReset(0);
    glideDeckPitchReset(1);
  }
  if (counter % 2 == 0) fillerFollowsDecks(dt);
  if (counter == 0) previewDisplay();
  meters();
  FastSearchTick(0);
  FastSearchTick(1);
  for (int deck = 0; deck < 2; deck++) {
    CSoundSource* source = theEngine().decks[deck];
    if (source == nullptr) continue;
    source->BendAndSearch_TimerFunction();
    const bool inSync = source->getIsAlwaysInSync();
    actionControls().setMouseOverBlocked(ACT_deck_sync, deck, inSync);
    actionControls().setMouseOverBlocked(ACT_deck_sync2, deck, inSync);
  }
  processAutoMix();
}

void updatingGUICallback(float dt) {
  runGuiTick(shellNodeManager(), dt);
}
