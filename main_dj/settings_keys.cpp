/*
 * Holds the table of every setting and wires it to the preferences dialog, the settings store and
 * the skin's configuration controls. kSettingKeys gives each row's key, how its default is found,
 * its dialog control and its optional skin control. createPreferencesSystem builds the dialog
 * once, registers every row that has a control, installs the hooks, then creates the store, loads
 * the saved values and declares each default. The skin's sliders and drop-downs write back into
 * the store by finding their key through the dialog's action-to-setting lookup, so they do nothing
 * until the dialog exists and has its rows. The shared state is theShell().preferencesDialog,
 * theEngine().preferences and the first-show flag.
 */
#include "main_dj/settings_keys.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <string>

#include "actions_dj/action_controls.h"
#include "actions_dj/skin/zr_library_nodes.h"
#include "actions_dj/zr_engine.h"
#include "common/action_ids.h"
#include "common/language_tables.h"
#include "common/shell_hooks.h"
#include "common/text_ids.h"
#include "common/zr_logging.h"
#include "gui/tarvo_wdr.h"
#include "gui/zr_draw_node.h"
#include "gui/zr_message_dialogs.h"
#include "gui/zr_preferences_dialog.h"
#include "gui/zr_wx_strings.h"
#include "gui_nodes/zr_control_settings.h"
#include "gui_nodes/zr_node_drop_down.h"
#include "gui_nodes/zr_node_slider_knob.h"
#include "main_dj/audio_device_choice.h"
#include "main_dj/settings_reactions.h"
#include "main_dj/shell_state.h"
#include "main_dj/shell_window.h"
#include "main_dj/skin_choice.h"
#include "main_dj/video_overlays_dialog.h"
#include "main_dj/zr_main_frame.h"
#include "main_dj/zr_shell.h"
#include "soundio/zr_audio_io.h"

namespace {

// Set by FCfgApp on the first show so the dialog is centred only once; destroyPreferencesSystem
// clears it so a rebuilt dialog is centred again.
bool cfgShownForFirstTime = false;

using D = ZRSettingDefault;
// createPreferencesSystem skips only kUnbound rows when registering with the dialog, so a
// kNoControl row is still registered and getPreferenceForActionId can find its key from its skin
// action. Rows of both kinds still get their default declared.
constexpr int kNoControl = -1;  // mirrored by a skin control only
constexpr int kUnbound = -2;    // read by its users, shown nowhere

// An integer setting's row: key and default from its declaration (common/setting_declarations.h).
#define INT_SETTING(name, controlId, guiType, skinAction, skinNodeKind)                            \
  {                                                                                                \
    settings::name.key, D::Int, settings::name.byDefault, nullptr, controlId, guiType, skinAction, \
        skinNodeKind                                                                               \
  }

// clang-format off
const TZRSettingKey kSettingKeys[] = {
  INT_SETTING(HighQualityTimeStretch, 10050, PREF_GUI_CHECKBOX, 0, 0),
  INT_SETTING(ResetDeckAfterLoad, 10040, PREF_GUI_CHECKBOX, ACT_cfg_reset_deck_after_load, 7),
  INT_SETTING(ResetPitchAfterAutoMix, 10041, PREF_GUI_CHECKBOX, ACT_cfg_automix_reset_pitch, 7),
  INT_SETTING(ShowHints, 10038, PREF_GUI_CHECKBOX, 0, 0),
  INT_SETTING(UseSlowPitchReset, 10042, PREF_GUI_CHECKBOX, ACT_cfg_slow_pitch_reset, 7),
  INT_SETTING(UseAutoGain, 10045, PREF_GUI_CHECKBOX, 0, 0),
  INT_SETTING(DetectMusicalKey, 10046, PREF_GUI_CHECKBOX, 0, 0),
  INT_SETTING(RememberSongEq, 10044, PREF_GUI_CHECKBOX, 0, 0),
  INT_SETTING(SearchInMiddleOfWords, 10039, PREF_GUI_CHECKBOX, 0, 0),
  INT_SETTING(UseAutoCueing, 10047, PREF_GUI_CHECKBOX, 0, 0),
  INT_SETTING(UseSyncLock, 10052, PREF_GUI_CHECKBOX, 0, 0),
  INT_SETTING(UseSoftAutoCueDetection, 10048, PREF_GUI_CHECKBOX, 0, 0),
  INT_SETTING(UseSlipModeForLoops, 10049, PREF_GUI_CHECKBOX, 0, 0),
  INT_SETTING(BeatMatchingWhenAutoMix, 10043, PREF_GUI_CHECKBOX, ACT_cfg_automix_beatmatch, 7),
  INT_SETTING(UseSteadyBpmDetection, 10051, PREF_GUI_CHECKBOX, 0, 0),
  INT_SETTING(DisablePulselocker, 10053, PREF_GUI_CHECKBOX, 0, 0),
  INT_SETTING(DisableGalaTune, 10218, PREF_GUI_CHECKBOX, 0, 0),
  INT_SETTING(AutoMixFadeTime, 10055, PREF_GUI_SLIDER, ACT_cfg_automix_duration, 2),
  INT_SETTING(AutoMixLimitTrack, 10058, PREF_GUI_SLIDER, 0, 0),
  INT_SETTING(PitchRange, 10061, PREF_GUI_SLIDER, ACT_cfg_pitch_range, 7),
  INT_SETTING(CutoffFilter, 10064, PREF_GUI_SLIDER, 0, 0),
  INT_SETTING(KeyStepperSemitone, 10067, PREF_GUI_SLIDER, 0, 0),
  INT_SETTING(CrossfaderCurve, 10070, PREF_GUI_SLIDER, 0, 0),
  INT_SETTING(SamplerMode, 10073, PREF_GUI_SLIDER, 0, 0),
  {"UserInterface", D::Skin, 0, nullptr, ID_CFG_SKIN_CHOICE, PREF_GUI_CHOICE_TEXT, 0, 0},
  INT_SETTING(ALatency, ID_CFG_LATENCY_SLIDER, PREF_GUI_SLIDER, ACT_cfg_latency, 2),
  INT_SETTING(DisableCrossfaderAndVolumes, 10029, PREF_GUI_CHECKBOX, 0, 0),
  INT_SETTING(ASplitStereoMode, kNoControl, PREF_GUI_CHECKBOX, ACT_cfg_split_stereo_mode, 7),
  {"AudioDevice", D::OutputDevice, 0, nullptr, ID_CFG_AUDIO_DEVICE, PREF_GUI_CHOICE_TEXT, ACT_cfg_audio_device, 7},
  {"AudioDevice2", D::NoSecondDevice, 0, nullptr, ID_CFG_AUDIO_DEVICE2, PREF_GUI_CHOICE_TEXT, 0, 0},
  INT_SETTING(RoutingOutDeckA, 10008, PREF_GUI_CHOICE_INDEX, 0, 0),
  INT_SETTING(RoutingOutDeckB, 10010, PREF_GUI_CHOICE_INDEX, 0, 0),
  INT_SETTING(RoutingOutDeckC, 10012, PREF_GUI_CHOICE_INDEX, 0, 0),
  INT_SETTING(RoutingOutDeckD, 10014, PREF_GUI_CHOICE_INDEX, 0, 0),
  INT_SETTING(RoutingOutSamplerMic, 10016, PREF_GUI_CHOICE_INDEX, 0, 0),
  INT_SETTING(RoutingOutHeadphones, 10018, PREF_GUI_CHOICE_INDEX, 0, 0),
  INT_SETTING(RoutingOutZone2, kUnbound, PREF_GUI_NONE, 0, 0),
  INT_SETTING(RoutingOutZone3, kUnbound, PREF_GUI_NONE, 0, 0),
  INT_SETTING(RoutingOutZone4, kUnbound, PREF_GUI_NONE, 0, 0),
  INT_SETTING(RoutingOutZone5, kUnbound, PREF_GUI_NONE, 0, 0),
  INT_SETTING(RoutingInDeckA, 10020, PREF_GUI_CHOICE_INDEX, 0, 0),
  INT_SETTING(RoutingInDeckB, 10022, PREF_GUI_CHOICE_INDEX, 0, 0),
  INT_SETTING(RoutingInDeckC, 10024, PREF_GUI_CHOICE_INDEX, 0, 0),
  INT_SETTING(RoutingInDeckD, 10026, PREF_GUI_CHOICE_INDEX, 0, 0),
  INT_SETTING(RoutingInMicrophone, 10028, PREF_GUI_CHOICE_INDEX, 0, 0),
  INT_SETTING(KSREnableSingersScroll, 10216, PREF_GUI_CHECKBOX, 0, 0),
  INT_SETTING(KSREnableFillerPlayer, 10215, PREF_GUI_CHECKBOX, 0, 0),
  INT_SETTING(KSRBackgroundEnabled, 10219, PREF_GUI_CHECKBOX, 0, 0),
  INT_SETTING(KSRKeepEmptySingers, 10217, PREF_GUI_CHECKBOX, 0, 0),
  INT_SETTING(KSRSingersNum, 10210, PREF_GUI_SLIDER, 0, 0),
  INT_SETTING(KSRFillerPlayerVolume, 10213, PREF_GUI_SLIDER, 0, 0),
  INT_SETTING(ControllersConfigAudio, 10128, PREF_GUI_CHECKBOX, 0, 0),
  INT_SETTING(TimecodeType, ID_CFG_TIMECODE_CHOICE, PREF_GUI_CHOICE_INDEX, 0, 0),
  INT_SETTING(BroadcastType, 10152, PREF_GUI_CHOICE_INDEX, 0, 0),
  {"BroadcastHost", D::Text, 0, "127.0.0.1", 10154, PREF_GUI_TEXT, 0, 0},
  {"BroadcastPort", D::Text, 0, "8000", 10155, PREF_GUI_TEXT, 0, 0},
  {"BroadcastUser", D::Text, 0, "source", 10156, PREF_GUI_TEXT, 0, 0},
  {"BroadcastPass", D::Text, 0, "plumbo", 10157, PREF_GUI_TEXT, 0, 0},
  {"BroadcastMount", D::Text, 0, "/stream1", 10158, PREF_GUI_TEXT, 0, 0},
  INT_SETTING(BroadcastEncFormat, 10159, PREF_GUI_CHOICE_INDEX, 0, 0),
  INT_SETTING(BroadcastEncBitrate, 10160, PREF_GUI_CHOICE_INDEX, 0, 0),
  INT_SETTING(BroadcastEncChannels, 10161, PREF_GUI_CHOICE_INDEX, 0, 0),
  {"BroadcastStreamName", D::Text, 0, "stream1", 10162, PREF_GUI_TEXT, 0, 0},
  {"BroadcastStreamDesc", D::Text, 0, "Live DJ mixing stream", 10163, PREF_GUI_TEXT, 0, 0},
  {"BroadcastStreamWeb", D::Text, 0, kBroadcastDefaultWebsite, 10164, PREF_GUI_TEXT, 0, 0},
  {"BroadcastStreamGenre", D::Text, 0, "Live", 10165, PREF_GUI_TEXT, 0, 0},
  INT_SETTING(BroadcastUpdateMetadata, 10166, PREF_GUI_CHECKBOX, 0, 0),
  INT_SETTING(RemainingTime, kUnbound, PREF_GUI_NONE, 0, 0),
  INT_SETTING(Random, kUnbound, PREF_GUI_NONE, 0, 0),
  INT_SETTING(KeyLockA, kUnbound, PREF_GUI_NONE, 0, 0),
  INT_SETTING(KeyLockB, kUnbound, PREF_GUI_NONE, 0, 0),
  INT_SETTING(KeyLockC, kUnbound, PREF_GUI_NONE, 0, 0),
  INT_SETTING(KeyLockD, kUnbound, PREF_GUI_NONE, 0, 0),
  INT_SETTING(UserInterfaceFontAdjust, kUnbound, PREF_GUI_NONE, 0, 0),
  INT_SETTING(UserInterfaceDisplayModeCurrentList, kUnbound, PREF_GUI_NONE, 0, 0),
  INT_SETTING(UserInterfaceDisplayModeSideList, kUnbound, PREF_GUI_NONE, 0, 0),
  INT_SETTING(BrowserExpandedUserLists, kUnbound, PREF_GUI_NONE, 0, 0),
  INT_SETTING(BrowserExpandediTunes, kUnbound, PREF_GUI_NONE, 0, 0),
  INT_SETTING(BrowserExpandedFavorites, kUnbound, PREF_GUI_NONE, 0, 0),
  INT_SETTING(BrowserExpandedExplorer, kUnbound, PREF_GUI_NONE, 0, 0),
  INT_SETTING(VideoEnabled, 10167, PREF_GUI_CHECKBOX, 0, 0),
  INT_SETTING(ShadersOnTop, 10168, PREF_GUI_CHECKBOX, 0, 0),
  INT_SETTING(VideoFullScreen, kUnbound, PREF_GUI_NONE, 0, 0),
  INT_SETTING(VideoX, kUnbound, PREF_GUI_NONE, 0, 0),
  INT_SETTING(VideoY, kUnbound, PREF_GUI_NONE, 0, 0),
  INT_SETTING(VideoW, kUnbound, PREF_GUI_NONE, 0, 0),
  INT_SETTING(VideoH, kUnbound, PREF_GUI_NONE, 0, 0),
  INT_SETTING(MainWindowW, kUnbound, PREF_GUI_NONE, 0, 0),
  INT_SETTING(MainWindowH, kUnbound, PREF_GUI_NONE, 0, 0),
  INT_SETTING(MainWindowFullScreen, kUnbound, PREF_GUI_NONE, 0, 0),
  INT_SETTING(AutoMixOn, kUnbound, PREF_GUI_NONE, 0, 0),
  INT_SETTING(Limiter, kUnbound, PREF_GUI_NONE, 0, 0),
  // Shown in the dialog, absent until set.
  {settings::LinkVideoEnabled.key, D::None, 0, nullptr, 10169, PREF_GUI_CHECKBOX, 0, 0},
  {settings::LinkVideoRandom.key, D::None, 0, nullptr, 10170, PREF_GUI_CHECKBOX, 0, 0},
  {"LinkVideoFolder", D::None, 0, nullptr, 10171, PREF_GUI_TEXT, 0, 0},
  {"KSRBackgroundFile", D::None, 0, nullptr, 10220, PREF_GUI_TEXT, 0, 0},
};
// clang-format on

#undef INT_SETTING

// Converts through UTF-8 into the toolkit's string type.
wxString wx(const ZRString& text) {
  return CharTowxString(text.utf8().c_str());
}

// Null when the dialog is null, when no child has the id, or when the child is not a T (the
// dynamic_cast fails), so callers only need to test the result.
template <typename T>
T* dialogControl(wxWindow* dialog, int id) {
  return dialog != nullptr ? dynamic_cast<T*>(dialog->FindWindow(id)) : nullptr;
}

// The skin's configuration controls: their param is their own action, and a user's change stores the
// setting bound to it.
void setUpSkinConfigurationNodes() {
  // A slider the skin lacks is skipped. Setting actionCode to the action makes the action itself
  // the param that onTrack_SkinCfgSlider receives and uses to look up the bound key. The range is
  // 1..90 for latency and 10..200 for the auto-mix duration, on deck -1.
  for (int action : {ACT_cfg_latency, ACT_cfg_automix_duration}) {
    ZRDrawNode* node = shellNode(action, -1);
    if (node == nullptr) continue;
    node->actionCode = action;
    actionControls().setRange(action, -1, action == ACT_cfg_latency ? 1 : 10,
                              action == ACT_cfg_latency ? 90 : 200);
    node->setActionSlot(ZRNodeSliderKnob::SlotValue, onTrack_SkinCfgSlider);
  }
  // Each item pairs its shown text with a param: yes 1, no 0; the pitch ranges 4% to 50% take
  // params 1 to 6.
  const std::vector<std::pair<ZRString, int>> yesNo{{getTextName(txt_yes), 1}, {getTextName(txt_no), 0}};
  const std::vector<std::pair<ZRString, int>> pitchRanges{{"4%", 1},  {"8%", 2},  {"16%", 3},
                                                          {"24%", 4}, {"32%", 5}, {"50%", 6}};
  for (int action : {ACT_cfg_audio_device, ACT_cfg_split_stereo_mode, ACT_cfg_automix_beatmatch,
                     ACT_cfg_automix_reset_pitch, ACT_cfg_reset_deck_after_load, ACT_cfg_slow_pitch_reset,
                     ACT_cfg_pitch_range}) {
    ZRDrawNode* node = shellNode(action, -1);
    if (node == nullptr) continue;
    node->actionCode = action;
    // The audio-device drop-down is given no items here; the other drop-downs get either the pitch
    // ranges or the yes/no pair.
    if (action == ACT_cfg_pitch_range) {
      actionControls().setItems(action, -1, pitchRanges);
    } else if (action != ACT_cfg_audio_device) {
      actionControls().setItems(action, -1, yesNo);
    }
    node->setActionSlot(ZRNodeDropDown::SlotAfterChange, onChange_SkinCfgDropDown);
  }
}

// The dialog's buttons and lists that are not bound to a setting.
void onPreferenceGuiControl(void* dialog, int controlId) {
  // The dialog arrives as void*, so it is cast first to ZRPreferencesDialog and only then to its
  // wxWindow base, which keeps the pointer adjustment through the class hierarchy correct.
  auto* window = static_cast<wxWindow*>(static_cast<ZRPreferencesDialog*>(dialog));
  switch (controlId) {
    case ID_CFG_MIDI_LIST:
      // The list only informs: a selection is taken back at once.
      if (auto* list = dialogControl<wxListBox>(window, ID_CFG_MIDI_LIST)) list->DeselectAll();
      break;
    // The folder chooser fills text control 10171, the LinkVideoFolder row; cancelling leaves the
    // text as it was.
    case 10172: {
      wxDirDialog chooser(GetApplicationMainWindow(), wx(getTextName(txt_addfolder_title)));
      if (runDialogModal(chooser) != wxID_OK) break;
      if (auto* folder = dialogControl<wxTextCtrl>(window, 10171)) folder->SetValue(chooser.GetPath());
      break;
    }
    case 10173:
      showVideoOverlaysDialog(0, 0, -1, nullptr);
      break;
    // The file chooser accepts only existing image or video files of the listed extensions. On OK
    // it first switches KSRBackgroundEnabled on in the store, then puts the path into text control
    // 10220, the KSRBackgroundFile row.
    case 10221: {
      const wxString filter =
          wx(getTextName(txt_all_supported_files)) +
          "|*.jpg;*.jpeg;*.png;*.mp4;*.mpg;*.m4v;*.avi;*.asf;*.wmv;*.m2v;*.mkv;*.flv;*.mpeg;*.divx;*.mov";
      wxFileDialog chooser(GetApplicationMainWindow(), wx(getTextName(txt_addfile_title)), wxEmptyString,
                           wxEmptyString, filter, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
      if (runDialogModal(chooser) != wxID_OK) break;
      if (theEngine().preferences != nullptr) {
        theEngine().preferences->setValue("KSRBackgroundEnabled", 1, 0, ZRPreferences::NotificationProgram);
      }
      if (auto* file = dialogControl<wxTextCtrl>(window, 10220)) file->SetValue(chooser.GetPath());
      break;
    }
    default:
      break;
  }
}

// Change notifications go to applyPreferenceChange and unbound dialog controls go to
// onPreferenceGuiControl. The three skin hooks push a stored value back into a skin control on
// deck -1: a slider's position, or a drop-down's selection found by param or by shown text.
void installShellHooks() {
  installPreferenceChangedHook(applyPreferenceChange);
  installPreferenceGuiControlChangedHook(onPreferenceGuiControl);
  installSkinCfgSliderPosHook(
      [](int action, int position) { actionControls().setPos(action, -1, position, false); });
  installSkinCfgDropDownValueHook(
      [](int action, int param) { actionControls().selectByParam(action, -1, param); });
  installSkinCfgDropDownValueStringHook(
      [](int action, const ZRString& text) { actionControls().selectByText(action, -1, text); });
}

// Called once per row after loading. Every store call passes 1 where the other callers pass 0; per
// the loading comment below, a saved value stays and only a missing key gets this default. A
// D::None row stores nothing, so its key stays absent until set.
void declareDefault(const TZRSettingKey& setting) {
  switch (setting.kind) {
    case D::Int:
      theEngine().preferences->setValue(setting.key, setting.intDefault, 1,
                                        ZRPreferences::NotificationProgram);
      break;
    case D::Text:
      theEngine().preferences->setValue(setting.key, setting.textDefault, 1,
                                        ZRPreferences::NotificationProgram);
      break;
    case D::Skin: {
      // The buffer is zero-filled and one byte larger than the store's text limit, so the skin
      // name is terminated even at full length.
      char skin[ZRPreferences::kMaxTextBytes + 1] = {0};
      getDefaultSkin(skin);
      theEngine().preferences->setValue(setting.key, skin, 1, ZRPreferences::NotificationProgram);
      break;
    }
    case D::OutputDevice:
    case D::NoSecondDevice: {
      char device[kAudioDeviceNameBytes];
      // true asks for the system's output device and false for the second-device entry; both fill
      // the same fixed-size name buffer.
      getDefaultAudioDevice(setting.kind == D::OutputDevice, device);
      theEngine().preferences->setValue(setting.key, device, 1, ZRPreferences::NotificationProgram);
      break;
    }
    case D::None:
      break;
  }
}

}  // namespace

// count is optional; std::size gives the table's element count at compile time.
const TZRSettingKey* getSettingKeys(int* count) {
  if (count != nullptr) *count = static_cast<int>(std::size(kSettingKeys));
  return kSettingKeys;
}

// The dialog is built only when none exists. The skin nodes are prepared first, so their action
// codes and items are in place before the dialog and its drop-downs are filled. Hooks are
// installed before the dialog's callback is set, and rows are registered last.
int createPreferencesSystem(wxWindow*, const char* path) {
  if (theShell().preferencesDialog == nullptr) {
    setUpSkinConfigurationNodes();
    theShell().preferencesDialog =
        new ZRPreferencesDialog(GetApplicationMainWindow(), wxID_ANY, wx(getTextName(txt_preferences)),
                                wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "-");
    CfgDialogFunc(theShell().preferencesDialog, true, true);
    translatePreferencesDialog(theShell().preferencesDialog);
    scanAllSkins(dialogControl<wxChoice>(theShell().preferencesDialog, ID_CFG_SKIN_CHOICE));
    populateComboBox_AudioDevice(dialogControl<wxChoice>(theShell().preferencesDialog, ID_CFG_AUDIO_DEVICE),
                                 ACT_cfg_audio_device, true);
    populateComboBox_AudioDevice(dialogControl<wxChoice>(theShell().preferencesDialog, ID_CFG_AUDIO_DEVICE2),
                                 -1, false);
    populateComboBox_TimecodeType(
        dialogControl<wxChoice>(theShell().preferencesDialog, ID_CFG_TIMECODE_CHOICE));
    populateComboBox_MidiSelection(dialogControl<wxListBox>(theShell().preferencesDialog, ID_CFG_MIDI_LIST));
    installShellHooks();
    theShell().preferencesDialog->setCallback(preferenceGuiControlChanged);
    for (const TZRSettingKey& setting : kSettingKeys) {
      if (setting.controlId == kUnbound) continue;
      theShell().preferencesDialog->addPreference(setting.key, setting.controlId, setting.guiType,
                                                  setting.skinAction, setting.skinNodeKind);
    }
  }
  // A store that already exists is kept, and its values are not reloaded, even when the dialog was
  // only just built.
  if (theEngine().preferences != nullptr) return 1;

  // The device-problem handler goes in before the store because loading may open the saved sound
  // device. Giving the dialog the store lets its controls show and change the values.
  installAudioDeviceProblemHandler(theEngine().audioOutput);
  theEngine().preferences = new ZRPreferences(path, preferenceChanged);
  theShell().preferencesDialog->setPreferencesObject(theEngine().preferences);
  // The track table's controls (key step, karaoke rotation) read the settings through this.
  setControlSettingsReader(getIntPreference);
  // Every saved setting is applied (the saved skin loads, the saved device opens), then each missing one
  // gets its default and is applied the same way.
  theEngine().preferences->loadAll(nullptr);
  for (const TZRSettingKey& setting : kSettingKeys) declareDefault(setting);
  return theEngine().preferences != nullptr ? 1 : 0;
}

// The dialog drops its reference to the store before it is destroyed and the store deleted, so it
// never holds a deleted store. The store is deleted without being saved.
void destroyPreferencesSystem() {
  if (theShell().preferencesDialog != nullptr) {
    theShell().preferencesDialog->setPreferencesObject(nullptr);
    theShell().preferencesDialog->Destroy();
    theShell().preferencesDialog = nullptr;
  }
  delete theEngine().preferences;
  theEngine().preferences = nullptr;
  cfgShownForFirstTime = false;
}

// Shows the dialog on the main thread, centred only the first time.
void FCfgApp(int value, int param, int deck, ZRDrawNode*) {
  // Pressed from a learned MIDI message or a key on the render thread: the dialog is the toolkit's.
  RUN_ON_MAIN_THREAD(FCfgApp, value, param, deck);
  // Without a dialog, from before createPreferencesSystem or after destroyPreferencesSystem,
  // nothing is shown.
  if (theShell().preferencesDialog == nullptr) return;
  if (!cfgShownForFirstTime) {
    cfgShownForFirstTime = true;
    theShell().preferencesDialog->CentreOnScreen(wxBOTH);
  }
  // Refilled on every show so controllers connected since the last show appear in the list.
  populateComboBox_MidiSelection(dialogControl<wxListBox>(theShell().preferencesDialog, ID_CFG_MIDI_LIST));
  theShell().preferencesDialog->Show();
}

// param is the slider's action, set as its actionCode at setup; an action with no bound row is
// ignored. The value is stored marked as coming from the skin.
void onTrack_SkinCfgSlider(int value, int param, int, ZRDrawNode*) {
  if (theShell().preferencesDialog == nullptr || theEngine().preferences == nullptr) return;
  char key[ZRPreferences::kMaxTextBytes + 1];
  if (!theShell().preferencesDialog->getPreferenceForActionId(param, key, nullptr)) return;
  theEngine().preferences->setValue(key, value, 0, ZRPreferences::NotificationSkin);
}

// A missing dialog, store or node, an action with no bound row, or a drop-down with nothing
// selected stores nothing.
void onChange_SkinCfgDropDown(int, int param, int, ZRDrawNode* node) {
  if (theShell().preferencesDialog == nullptr || theEngine().preferences == nullptr || node == nullptr)
    return;
  char key[ZRPreferences::kMaxTextBytes + 1];
  PreferenceGuiType guiType = PREF_GUI_NONE;
  if (!theShell().preferencesDialog->getPreferenceForActionId(param, key, &guiType)) return;
  ZRString text;
  int selected = 0;
  if (!actionControls().getSelected(param, -1, &text, &selected)) return;
  // Text-choice rows store the chosen item's text and the others store its number. For example,
  // the AudioDevice row is PREF_GUI_CHOICE_TEXT, so the device name is stored, while the
  // PitchRange row is a slider, so a number is stored.
  if (guiType == PREF_GUI_CHOICE_TEXT) {
    theEngine().preferences->setValue(key, text, 0, ZRPreferences::NotificationSkin);
  } else {
    theEngine().preferences->setValue(key, selected, 0, ZRPreferences::NotificationSkin);
  }
}

void translatePreferencesDialog(wxDialog* dialog) {
  if (dialog == nullptr) return;
  auto hide = [dialog](int id) {
    if (wxWindow* control = dialog->FindWindow(id)) control->Hide();
  };
  // Besides hiding, the checkbox is unticked and disabled, so its control shows off.
  auto untickHideDisable = [dialog](int id) {
    if (auto* box = dialogControl<wxCheckBox>(dialog, id)) {
      box->SetValue(false);
      box->Hide();
      box->Disable();
    }
  };
  auto disable = [dialog](int id) {
    if (wxWindow* control = dialog->FindWindow(id)) control->Disable();
  };
  // 1. Features this system does not have.
  for (int id : {10216, 10053, 10218}) hide(id);
  for (int id : {10046, 10050, 10049}) untickHideDisable(id);
  // 2. Key stepper, sampler mode, timecode engine and the master-effects note.
  for (int id : {10067, 10073, 10068, 10074, 10066, 10072, int{ID_CFG_TIMECODE_CHOICE}, 10129,
                 int{ID_CFG_MASTER_FX_NOTE}}) {
    hide(id);
  }
  // 3. Routing: two decks, no inputs to choose.
  for (int id : {10020, 10022, 10024, 10026, 10028, 10012, 10014, 10016}) disable(id);
  for (int id : {10012, 10014, 10016, 10011, 10013, 10015, 10024, 10026, 10028, 10023, 10025, 10027})
    hide(id);
  // 4. The Video, Karaoke and Broadcast pages go.
  if (auto* notebook = dialogControl<wxNotebook>(dialog, ID_CFG_NOTEBOOK)) {
    // Pages are deleted from the highest index down (5, 3, 2) so each deletion leaves the lower
    // indices still to be deleted in place. Each index is checked against the current page count
    // first.
    if (notebook->GetPageCount() > 2) notebook->GetPage(2)->Fit();
    for (size_t page : {5u, 3u, 2u}) {
      if (page < notebook->GetPageCount()) notebook->DeletePage(page);
    }
    // Only the first two remaining pages are re-fitted before the notebook.
    for (size_t page = 0; page < notebook->GetPageCount() && page < 2; ++page) notebook->GetPage(page)->Fit();
    notebook->Fit();
  }
  // After pages and controls go, the sizer recomputes the dialog's minimum size from what is left.
  if (wxSizer* sizer = dialog->GetSizer()) sizer->SetSizeHints(dialog);
  // 5. The version.
  if (auto* version = dialogControl<wxStaticText>(dialog, ID_CFG_VERSION_TEXT)) {
    // The label reads "v" plus the version, with " (IDE)" appended when the shell's runFromIDE
    // flag is set.
    version->SetLabel(wxString("v") + kOrvelVersion + (theShell().runFromIDE.load() ? " (IDE)" : ""));
  }
}

// The fallback is returned for a missing store, a null key, or a getValue failure, such as an
// absent key or one of another type.
int getIntPreference(const char* key, int fallback) {
  int value = 0;
  if (theEngine().preferences == nullptr || key == nullptr || !theEngine().preferences->getValue(key, value))
    return fallback;
  return value;
}

// Same as the int form, but the key is a ZRString passed to the store as UTF-8.
float getFloatPreference(const ZRString& key, float fallback) {
  float value = 0;
  if (theEngine().preferences == nullptr || !theEngine().preferences->getValue(key.utf8().c_str(), value))
    return fallback;
  return value;
}

// Null before createPreferencesSystem and after destroyPreferencesSystem.
ZRPreferences* getPreferencesObject() {
  return theEngine().preferences;
}
