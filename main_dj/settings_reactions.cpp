/*
 * Carries each preference change to what it affects. applyPreferenceChange copies the key and text
 * and, when called off the main thread while a wxApp exists, posts the work with CallAfter. There
 * the open preferences dialog is told first, then the key is found by binary search in the sorted
 * kReactions table. Keys without a row go to applyAudioSettingChange. The reactions push the value
 * into the decks, mixer, filler player and action controls, and rewrite dialog labels found by
 * numeric window id. The conversions at the end (pitch range, cutoff range, fade and limit texts)
 * are shared with those reactions.
 */
#include "main_dj/settings_reactions.h"

#include <wx/app.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/thread.h>
#include <wx/tooltip.h>

#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>

#include "actions_dj/action_controls.h"
#include "actions_dj/automix_actions.h"
#include "actions_dj/background_analysis.h"
#include "actions_dj/control_value.h"
#include "actions_dj/controller_notify.h"
#include "actions_dj/deck_tempo.h"
#include "actions_dj/settings_mirrors.h"
#include "actions_dj/zr_engine.h"
#include "common/action_ids.h"
#include "common/language_tables.h"
#include "common/text_ids.h"
#include "common/zr_logging.h"
#include "database/zr_database.h"
#include "dsp/engine/live_input_source.h"
#include "dsp/engine/sound_source.h"
#include "dsp/engine/zr_batch_audio_detection.h"
#include "dsp/engine/zr_mixer.h"
#include "dsp/engine/zr_simple_mix_zone.h"
#include "gui/zr_node_manager.h"
#include "gui/zr_preferences_dialog.h"
#include "gui/zr_wx_strings.h"
#include "main_dj/audio_device_choice.h"
#include "main_dj/engine_objects.h"
#include "main_dj/karaoke_singers_output.h"
#include "main_dj/settings_keys.h"
#include "main_dj/shader_actions.h"
#include "main_dj/shell_state.h"
#include "main_dj/shell_window.h"
#include "main_dj/skin_choice.h"
#include "main_dj/startup_problems.h"
#include "main_dj/video_actions.h"
#include "main_dj/zr_main_frame.h"
#include "main_dj/zr_shell.h"
#include "opengl_directx/zr_video_preview_frame.h"
#include "soundio/zr_audio_multi_output.h"

namespace {

// Does nothing when the dialog is closed or the id is not a wxStaticText, so reactions may call it
// whether or not the dialog is open.
void setDialogLabel(int id, const ZRString& text) {
  if (theShell().preferencesDialog == nullptr) return;
  if (auto* label = dynamic_cast<wxStaticText*>(theShell().preferencesDialog->FindWindow(id))) {
    label->SetLabel(CharTowxString(text.utf8().c_str()));
  }
}

// Only dialog and skin changes count as the user's; this gates the restart message and the
// singers-list refreshes.
bool fromUser(ZRPreferences::NotificationSource source) {
  return source == ZRPreferences::NotificationDialog || source == ZRPreferences::NotificationSkin;
}

// Decks 0 and 1, when they exist.
template <typename F>
void forTwoDecks(F apply) {
  for (int deck = 0; deck < 2; ++deck) {
    if (theEngine().decks[deck] != nullptr) apply(deck, theEngine().decks[deck]);
  }
}

// Both automix switches mirror the value.
void applyAutoMixOn(int value) {
  actionControls().setSwitched(ACT_autodj, -1, value != 0, false);
  actionControls().setSwitched(ACT_autodj2, -1, value != 0, false);
  // Asks for the next track only when switching on while neither deck 0 nor deck 1 has a loaded
  // (length > 0) track playing. For example, switching on while deck 0 plays makes no FAutoMixNext
  // call.
  bool somethingPlays = false;
  forTwoDecks([&](int, CSoundSource* deck) { somethingPlays |= deck->GetLength() > 0 && deck->IsPlaying(); });
  if (value != 0 && !somethingPlays) FAutoMixNext(0, 0, -1, nullptr);
  notifyControllers("autoDj", -1, value);
}

// value is in tenths of a second: 45 shows "4.5 s" and gives the filler player a mix duration of
// 4.5f.
void applyAutoMixFadeTime(int value) {
  const ZRString text = autoMixFadeTimeText(value);
  setDialogLabel(10056, text);
  actionControls().setCaption(ACT_cfg_automix_duration_value, -1, text);
  if (theEngine().fillerPlayer != nullptr) theEngine().fillerPlayer->setMixDuration(value * 0.1f);
}

void applyShowHints(int value) {
  // wxToolTip::Enable switches tooltips for the whole application, not only for one window.
  wxToolTip::Enable(value != 0);
  if (ZRNodeManager* manager = shellNodeManager()) manager->showHints = value != 0;
}

void applyPitchRange(int value) {
  // Both decks reread the stored PitchRange setting rather than value.
  updatePitchRangeFromSettings(0);
  updatePitchRangeFromSettings(1);
  const char* labels[] = {"4%", "8%", "16%", "24%", "32%", "50%"};
  // The index is value - 1, so setting 3 shows "16%"; anything outside 1..6 clears the label.
  setDialogLabel(10062, value >= 1 && value <= 6 ? labels[value - 1] : "");
  notifyControllers("pitchRange", -1, value);
}

void applyCrossfaderCurve(int value) {
  if (theEngine().mixer != nullptr) theEngine().mixer->SetCrossfaderCurveStartPoint(value, false);
  // The mixer takes the curve even with no dialog; captions and the curve control only follow
  // while the dialog exists.
  if (theShell().preferencesDialog == nullptr) return;
  // 0..29 is soft, 30..70 normal and above 70 hard; for example, 50 shows the normal text.
  const ZRString text = getTextName(value <= 29 ? txt_soft : value <= 70 ? txt_normal : txt_hard);
  setDialogLabel(10071, text);
  actionControls().setCaption(ACT_cf_curve_val, -1, text);
  actionControls().setPos(ACT_cf_curve, -1, value, false);
}

void applyFillerPlayerVolume(int value, ZRPreferences::NotificationSource source) {
  // The fader moves only when the filler player has a mixer channel (index 0 or more).
  if (theEngine().mixer != nullptr && theEngine().fillerPlayerChIndex >= 0) {
    theEngine().mixer->SetFaderPosition(theEngine().fillerPlayerChIndex, value);
    ZRLOG("KSRFillerPlayerVolume fillerPlayerChIndex=%d, valuei=%d", theEngine().fillerPlayerChIndex, value);
  }
  if (theShell().preferencesDialog == nullptr) return;
  // The value text (10214) belongs to the Karaoke page, which the dialog does not keep.
  if (source != ZRPreferences::NotificationDialog) {
    if (auto* slider = dynamic_cast<wxSlider*>(theShell().preferencesDialog->FindWindow(10213)))
      slider->SetValue(value);
  }
  if (source != ZRPreferences::NotificationSkin)
    actionControls().setPos(ACT_filler_player_volume, -1, value, false);
}

// A nonzero value removes the browser plugin at once, while zero needs a restart and warns only
// for the user's own change.
void applyRestartSetting(int value, ZRPreferences::NotificationSource source, int pluginId) {
  if (value != 0) {
    actionControls().removeBrowserPlugin(ACT_browser, -1, pluginId);
  } else if (fromUser(source)) {
    tellUserAboutProblem("You must restart the app before this setting will take effect", ZRString(),
                         GetApplicationMainWindow());
  }
}

void applySlipMode(int value) {
  // The switch is updated for both decks even when a deck is null, but controllers are notified
  // once, on deck 0, with deck -1.
  for (int deck = 0; deck < 2; ++deck) {
    if (theEngine().decks[deck] != nullptr) theEngine().decks[deck]->setLoopMode(value != 0);
    actionControls().setSwitched(ACT_deck_loop_mode, deck, value != 0, false);
    if (deck == 0) notifyControllers("loopMode", -1, value);
  }
}

void applyVideoEnabled(int value, ZRPreferences::NotificationSource source) {
  // The mirror is stored for every source; the window is shown or hidden only once the app is
  // completely loaded.
  cfg_enable_video_mixing_window.store(value);
  // The program stores the window's state after showing or hiding it itself.
  if (theShell().appCompletelyLoaded.load() && source != ZRPreferences::NotificationProgram)
    showVideoWindow(value != 0);
}

using Source = ZRPreferences::NotificationSource;
using Reaction = void (*)(int value, const char* text, Source source);

// The react member is a function pointer; the captureless lambdas in kReactions convert to it,
// which lets the table be constexpr.
struct KeyReaction {
  std::string_view key;
  Reaction react;
};

// index = value - first: CutoffFilter 2 with first 1 picks "LowPass && HighPass", which wx shows
// with a single ampersand. Out of range, the label is cleared only when clear is true and
// otherwise stays as it was.
void labelOf(int id, int value, int first, std::initializer_list<const char*> labels, bool clear) {
  const int index = value - first;
  if (index >= 0 && index < static_cast<int>(labels.size())) {
    setDialogLabel(id, labels.begin()[index]);
  } else if (clear) {
    setDialogLabel(id, "");
  }
}

void expandBrowserNode(int node, int value) {
  actionControls().expandBrowserSpecialNode(ACT_browser, -1, node, value != 0);
}

// Only switching off acts: it clears fillerPlayerOn and fades the player out. Switching on starts
// nothing here.
void keepFillerPlayerOn(int value) {
  if (value == 0 && theEngine().fillerPlayer != nullptr) {
    fillerPlayerOn.store(false);
    theEngine().fillerPlayer->fadeAndPlayPause(false);
  }
}

void applyDetectMusicalKey(int value) {
  // Unlike forTwoDecks, this covers every deck in the engine's array.
  for (CSoundSource* deck : theEngine().decks) {
    if (deck != nullptr) deck->setDetectMusicalKey(value != 0);
  }
  // Only the analyze thread touches its analyser: it takes the setting before its next file.
  requestBatchDetectMusicalKey(value != 0);
}

void applySoftAutoCueDetection(int value) {
  // Soft detection uses -48 for both thresholds; otherwise in is -10 and out is -12.
  const float in = value != 0 ? -48.0f : -10.0f;
  const float out = value != 0 ? -48.0f : -12.0f;
  forTwoDecks([&](int, CSoundSource* deck) { deck->setAutoCueDetectParams(value != 0, in, out); });
}

// What a change of each key does at once, sorted by key; keys without a row are read where they are used.
// The sound device's keys react in audio_device_choice.cpp.
// clang-format off
constexpr KeyReaction kReactions[] = {
  {"AutoMixFadeTime", [](int v, const char*, Source) { applyAutoMixFadeTime(v); }},
  {"AutoMixLimitTrack", [](int v, const char*, Source) { setDialogLabel(10059, autoMixLimitTrackText(v)); }},
  {"AutoMixOn", [](int v, const char*, Source) { applyAutoMixOn(v); }},
  {"BrowserExpandedExplorer", [](int v, const char*, Source) { expandBrowserNode(3, v); }},
  {"BrowserExpandedFavorites", [](int v, const char*, Source) { expandBrowserNode(2, v); }},
  {"BrowserExpandedPulselocker", [](int v, const char*, Source) { expandBrowserNode(4, v); }},
  {"BrowserExpandedUserLists", [](int v, const char*, Source) { expandBrowserNode(0, v); }},
  {"BrowserExpandediTunes", [](int v, const char*, Source) { expandBrowserNode(1, v); }},
  {"CrossfaderCurve", [](int v, const char*, Source) { applyCrossfaderCurve(v); }},
  {"CutoffFilter", [](int v, const char*, Source) {
     // Reads the stored CutoffFilter setting to reset and re-range the deck controls.
     updateCutoffFilterModeForAllDecks();
     labelOf(10065, v, 1, {"LowPass", "LowPass && HighPass", "HighPass"}, true);
   }},
  {"DetectMusicalKey", [](int v, const char*, Source) { applyDetectMusicalKey(v); }},
  {"DisableCrossfaderAndVolumes", [](int v, const char*, Source) {
     // The setting disables, so the mixer gets 1 (enabled) when v is 0.
     if (theEngine().mixer != nullptr) theEngine().mixer->SetEnableCrossfaderAndVolume(v == 0 ? 1 : 0);
   }},
  {"DisableGalaTune", [](int v, const char*, Source s) { applyRestartSetting(v, s, 4); }},
  {"DisablePulselocker", [](int v, const char*, Source s) { applyRestartSetting(v, s, 2); }},
  {"HighQualityTimeStretch", [](int, const char*, Source) {}},
  {"KSRBackgroundEnabled", [](int, const char*, Source s) { if (fromUser(s)) requestKaraokeSingersListRefresh(); }},
  {"KSRBackgroundFile", [](int, const char*, Source s) { if (fromUser(s)) requestKaraokeSingersListRefresh(); }},
  {"KSREnableFillerPlayer", [](int v, const char*, Source) { keepFillerPlayerOn(v); }},
  {"KSRFillerPlayerVolume", [](int v, const char*, Source s) { applyFillerPlayerVolume(v, s); }},
  {"KSRSingersNum", [](int v, const char*, Source s) {
     // 1 shows "1 singer"; 3 shows "3 singers".
     setDialogLabel(10211, ZRString::format("%d singer%s", v, v == 1 ? "" : "s"));
     if (fromUser(s)) requestKaraokeSingersListRefresh();
   }},
  {"KeyLockA", [](int v, const char*, Source) { setKeyLock(0, v != 0); }},
  {"KeyLockB", [](int v, const char*, Source) { setKeyLock(1, v != 0); }},
  {"KeyLockC", [](int, const char*, Source) {}},
  {"KeyLockD", [](int, const char*, Source) {}},
  {"KeyStepperSemitone", [](int v, const char*, Source) {
     labelOf(10068, v, 1, {"Full semitone", "Half semitone", "Quarter semitone"}, false);
   }},
  {"Limiter", [](int v, const char*, Source) {
     actionControls().setSwitched(ACT_limiter, -1, v != 0, false);
     if (theEngine().audioOutput != nullptr) theEngine().audioOutput->setLimiter(v != 0);
   }},
  {"LinkVideoFolder", [](int, const char* t, Source) { refreshLinkVideoFiles(ZRString(t != nullptr ? t : "")); }},
  {"PitchRange", [](int v, const char*, Source) { applyPitchRange(v); }},
  {"Random", [](int v, const char*, Source) { actionControls().setSwitched(ACT_random, -1, v != 0, false); }},
  {"RemainingTime", [](int v, const char*, Source) { cfg_elapsed_time_displays_remain.store(v); }},
  {"SamplerMode", [](int v, const char*, Source) { labelOf(10074, v, 0, {"Normal", "Stutter", "Instant"}, false); }},
  {"SearchInMiddleOfWords", [](int v, const char*, Source) {
     if (ZRDatabase* database = ZRDatabase::getInstance()) database->setSearchInMiddleOfWords(v != 0);
   }},
  {"ShadersOnTop", [](int v, const char*, Source) {
     cfg_show_shaders_on_top.store(v);
     UpdateShadersOnTopState();
   }},
  {"ShowHints", [](int v, const char*, Source) { applyShowHints(v); }},
  {"TimecodeType", [](int, const char*, Source) {}},
  {"UseAutoCueing", [](int v, const char*, Source) {
     forTwoDecks([&](int, CSoundSource* deck) { deck->setAutoCueEnabled(v != 0); });
   }},
  {"UseSlipModeForLoops", [](int v, const char*, Source) { applySlipMode(v); }},
  {"UseSoftAutoCueDetection", [](int v, const char*, Source) { applySoftAutoCueDetection(v); }},
  {"UseSteadyBpmDetection", [](int v, const char*, Source) {
     forTwoDecks([&](int, CSoundSource* deck) { deck->setSteadyBpmDetectionMode(v != 0); });
     // Raises updateBatchAudioDetection as well as changing the two decks.
     updateBatchAudioDetection.store(true);
   }},
  {"UseSyncLock", [](int v, const char*, Source) {
     // Only switching off acts, clearing always-in-sync on both decks.
     if (v == 0) forTwoDecks([](int, CSoundSource* deck) { deck->setIsAlwaysInSync(false); });
   }},
  {"UserInterface", [](int, const char* t, Source) { loadSkin(t); }},
  {"UserInterfaceDisplayModeCurrentList", [](int v, const char*, Source) {
     actionControls().setTableDisplayMode(ACT_playlist, -1, v);
   }},
  {"UserInterfaceDisplayModeSideList", [](int v, const char*, Source) {
     actionControls().setTableDisplayMode(ACT_sidelist, -1, v);
   }},
  {"UserInterfaceFontAdjust", [](int v, const char*, Source) {
     actionControls().setTableFont(ACT_playlist, -1, v);
     actionControls().setTableFont(ACT_sidelist, -1, v);
   }},
  {"VideoEnabled", [](int v, const char*, Source s) { applyVideoEnabled(v, s); }},
};
// clang-format on

constexpr bool sortedByKey() {
  // A strict < between neighbours checks the order and rejects duplicates; the lower_bound in
  // react depends on both.
  for (size_t i = 1; i < std::size(kReactions); ++i) {
    if (!(kReactions[i - 1].key < kReactions[i].key)) return false;
  }
  return true;
}
// A row added out of order or twice stops the build.
static_assert(sortedByKey(), "the reactions are sorted by key, each key once");

// The reaction of key; false when the key has none.
bool react(const std::string& key, int value, const char* text, Source source) {
  const auto* end = std::end(kReactions);
  // Rows with empty reactions still count as found, so those keys never reach
  // applyAudioSettingChange.
  const auto* row = std::lower_bound(std::begin(kReactions), end, std::string_view(key),
                                     [](const KeyReaction& r, std::string_view k) { return r.key < k; });
  if (row != end && row->key == key) {
    row->react(value, text, source);
    return true;
  }
  // Its result becomes react's: false means no reaction anywhere.
  return applyAudioSettingChange(key.c_str(), value, text, source);
}

void applyOnThisThread(const std::string& key, int value, const std::string& text,
                       ZRPreferences::NotificationSource source) {
  // The dialog hears of the change before the reaction runs.
  if (theShell().preferencesDialog != nullptr)
    theShell().preferencesDialog->preferenceHasChanged(key.c_str(), source);
  react(key, value, text.c_str(), source);
}

}  // namespace

void applyPreferenceChange(void*, const char* key, ZRPreferenceType, int value, float, const char* text,
                           ZRPreferences::NotificationSource source) {
  // A null key is ignored; a null text becomes an empty string.
  if (key == nullptr) return;
  const std::string k(key);
  const std::string t(text != nullptr ? text : "");
  if (wxTheApp != nullptr && !wxIsMainThread()) {
    // The posted lambda captures the copies, not the caller's pointers.
    wxTheApp->CallAfter([k, value, t, source] { applyOnThisThread(k, value, t, source); });
    return;
  }
  applyOnThisThread(k, value, t, source);
}

// The results are 100 times the percent labels of applyPitchRange: 2 gives 800 for "8%". Setting 3
// and any unknown value give 1600.
int pitchRangeFromSetting(int setting) {
  switch (setting) {
    case 1:
      return 400;
    case 2:
      return 800;
    case 4:
      return 2400;
    case 5:
      return 3200;
    case 6:
      return 5000;
    default:
      return 1600;
  }
}

void cutoffRangeFromSetting(int setting, int& minimum, int& maximum) {
  // 1 (LowPass) gives -64..0, 3 (HighPass) gives 0..63, and 2 or anything else gives -64..63.
  minimum = setting == 3 ? 0 : -64;
  maximum = setting == 1 ? 0 : 63;
}

void setKeyLock(int deck, bool on) {
  for (int d = 0; d < 2; ++d) {
    // Deck -1 applies to both decks; null decks are skipped.
    if (deck != -1 && deck != d) continue;
    if (theEngine().decks[d] == nullptr) continue;
    theEngine().decks[d]->SetMasterTempo(on ? 1 : 0);
    if (theEngine().DeckLiveIn[d] != nullptr)
      theEngine().DeckLiveIn[d]->UpdateMasterTempoStateFromOriginalSource();
    // The lock's control, and the button with it, shows the lock as it is, whatever switched it.
    publishDeckKeyLock(d, on);
  }
}

void updatePitchRangeFromSettings(int deck) {
  const int range = pitchRangeFromSetting(getIntPreference(settings::PitchRange));
  // The range is symmetric: setting 4 gives -2400..2400.
  deckPitchControl(deck).setRange(-range, range, ZRControlSide::Action);
}

void updateCutoffFilterModeForAllDecks() {
  // Without a node manager nothing changes. The positions go to 0 before the range is set.
  if (shellNodeManager() == nullptr) return;
  for (int deck = 0; deck < 2; ++deck) actionControls().setPos(ACT_deck_cutoff_filter, deck, 0, false);
  int minimum = 0, maximum = 0;
  cutoffRangeFromSetting(getIntPreference(settings::CutoffFilter), minimum, maximum);
  for (int deck = 0; deck < 2; ++deck)
    actionControls().setRange(ACT_deck_cutoff_filter, deck, minimum, maximum);
}

ZRString autoMixFadeTimeText(int tenths) {
  // 125 gives "12.5 s".
  return ZRString::format("%d.%d s", tenths / 10, tenths % 10);
}

ZRString autoMixLimitTrackText(int halfMinutes) {
  if (halfMinutes == 0) return ZRString("no limit");
  if (halfMinutes == 1) return ZRString("30s");
  // 5 gives "2m30s" and 4 gives "2m0s".
  return ZRString::format("%dm%ds", halfMinutes / 2, (halfMinutes % 2) * 30);
}
