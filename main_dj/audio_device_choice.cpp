/*
 * Applies the audio settings to the sound output and keeps the preferences dialog's device,
 * latency and routing controls in step with them. applyAudioSettingChange sends each changed key
 * on: a device key refills the routing choices, reopens the output with both device rows and the
 * latency in frames, and (except when settings are loaded) writes routing keys that fit the new
 * channel counts; a routing key reaching it is passed to the output bus by bus through
 * applyRouting. Each device choice has a "no audio" entry first, so an entry index minus one is a
 * device table row and -1 means no device. Controller scripts look devices up by name candidates,
 * and the problem handlers report devices that fail to open and move the recovery from a lost
 * device to the main thread.
 */
#include "main_dj/audio_device_choice.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "actions_dj/action_controls.h"
#include "actions_dj/zr_engine.h"
#include "common/action_ids.h"
#include "common/language_tables.h"
#include "common/text_ids.h"
#include "common/zr_engine_rate.h"
#include "common/zr_logging.h"
#include "controllers/zr_hardware_controller.h"
#include "controllers/zr_hid.h"
#include "gui/tarvo_wdr.h"
#include "gui/zr_preferences_dialog.h"
#include "gui/zr_wx_strings.h"
#include "gui_nodes/zr_control_support.h"
#include "main_dj/settings_keys.h"
#include "main_dj/shell_folders.h"
#include "main_dj/shell_window.h"
#include "main_dj/startup_problems.h"
#include "main_dj/zr_main_frame.h"
#include "main_dj/zr_shell.h"
#include "soundio/audio_device_table.h"
#include "soundio/zr_audio_io.h"
#include "soundio/zr_audio_multi_output.h"
#include "soundio/zr_midi_ports.h"

namespace {

// The dialog ids of the six output and five input routing choices, in the order
// populateComboBox_AudioDevice_Routings fills them with the same entry list.
constexpr int kOutputRoutingChoices[6] = {10008, 10010, 10012, 10014, 10016, 10018};
constexpr int kInputRoutingChoices[5] = {10020, 10022, 10024, 10026, 10028};
// The first four keys are decks A to D by index: applyRouting compares kOutputRoutingKeys[deck]
// for deck 0 to 3, and applySplitStereoMode writes all five from selectors 0 to 4.
constexpr const char* kOutputRoutingKeys[] = {"RoutingOutDeckA", "RoutingOutDeckB", "RoutingOutDeckC",
                                              "RoutingOutDeckD", "RoutingOutSamplerMic"};
// Indexed by the same 0 to 3 loop in applyRouting, so zone key i goes to extra zone i of the
// output.
constexpr const char* kZoneKeys[] = {"RoutingOutZone2", "RoutingOutZone3", "RoutingOutZone4",
                                     "RoutingOutZone5"};
constexpr const char* kInputDeckKeys[] = {"RoutingInDeckA", "RoutingInDeckB", "RoutingInDeckC",
                                          "RoutingInDeckD"};

// Null when the preferences dialog is not open, when no window has id, or when it is not a T
// (dynamic_cast), so every caller checks the result.
template <typename T>
T* dialogControl(int id) {
  return theShell().preferencesDialog != nullptr
             ? dynamic_cast<T*>(theShell().preferencesDialog->FindWindow(id))
             : nullptr;
}

wxString wx(const ZRString& text) {
  return CharTowxString(text.utf8().c_str());
}

ZRString noAudioText() {
  return getTextName(txt_no_audio);
}

// The native handle of the main window, or null before there is one; it goes to the output when
// devices are reopened.
void* mainWindowHandle() {
  wxWindow* window = GetApplicationMainWindow();
  return window != nullptr ? window->GetHandle() : nullptr;
}

// The entry of a device choice that the setting names: the stored device, when the table holds it (the
// choice mirrors the setting, but while settings are announced one by one the latency may come first).
// A stored device that is no longer present is replaced by the system's default output for the main
// device (a DJ expects sound rather than silence) and by none for the second one; the setting keeps its
// name, so the device is used again once it is back.
int deviceSelection(int choiceId, const char* key) {
  auto* choice = dialogControl<wxChoice>(choiceId);
  if (choice == nullptr) return -1;
  ZRString stored;
  // Without the settings store or the key, the choice's current selection stands, which may be
  // wxNOT_FOUND (-1).
  if (theEngine().preferences == nullptr || !theEngine().preferences->getValue(key, &stored))
    return choice->GetSelection();
  const int found = choice->FindString(wx(stored), true);
  if (found != wxNOT_FOUND) return found;
  // A missing second device, or an empty device table, gives entry 0, "no audio".
  if (choiceId != ID_CFG_AUDIO_DEVICE || CA_DEVs <= 0) return 0;
  const int fallback = getDefaultAudioDeviceIndex(true);
  // Static so the warning is logged once per missing name, not on every one of the several lookups
  // each change makes.
  static std::string warnedAbout;
  if (warnedAbout != stored.utf8()) {
    warnedAbout = stored.utf8();
    char name[kAudioDeviceNameBytes];
    getAudioDeviceNameFromIndex(fallback, name);
    ZRLOG("warning: the sound device '%s' is not present; '%s' plays instead", stored.utf8().c_str(), name);
  }
  // Plus one because entry 0 is "no audio": default table row 2 gives entry 3.
  return fallback + 1;
}

// The chosen device's channels, and after them the second device's when one is chosen (the aggregate of
// both that the output opens).
int chosenChannels(bool output) {
  auto count = [output](int row) {
    return output ? getAudioDeviceOutputChannels(row) : getAudioDeviceInputChannels(row);
  };
  // Entries minus one are table rows; -1 means no device, and no first device gives 0 channels.
  const int first = deviceSelection(ID_CFG_AUDIO_DEVICE, "AudioDevice") - 1;
  const int second = deviceSelection(ID_CFG_AUDIO_DEVICE2, "AudioDevice2") - 1;
  if (first < 0) return 0;
  // Example: a first row with 2 outputs and a different second row with 4 gives 6; the same row
  // chosen twice is counted once.
  return count(first) + (second >= 0 && second != first ? count(second) : 0);
}

void applyDefaultRoutings(bool deviceChosen);

// Both rows (-1 for none) and the latency in frames go to the output in one call; nothing happens
// before there is an output.
void reopenAudioDevices() {
  if (theEngine().audioOutput == nullptr) return;
  theEngine().audioOutput->updateAudioDevices(deviceSelection(ID_CFG_AUDIO_DEVICE, "AudioDevice") - 1,
                                              deviceSelection(ID_CFG_AUDIO_DEVICE2, "AudioDevice2") - 1,
                                              getLatencySettingInFrames(), mainWindowHandle(), 0);
}

// Routing keys are written as the program's own change, with NotificationProgram.
void setRoutingKey(const char* key, int value) {
  if (theEngine().preferences != nullptr)
    theEngine().preferences->setValue(key, value, 0, ZRPreferences::NotificationProgram);
}

void applyAudioDevice(ZRPreferences::NotificationSource source) {
  // A device chosen by hand or by a script resets the split stereo mode to 0; a loaded setting
  // keeps the saved mode.
  if (source != ZRPreferences::NotificationLoaded && theEngine().preferences != nullptr) {
    theEngine().preferences->setValue("ASplitStereoMode", 0, 0, ZRPreferences::NotificationProgram);
  }
  auto* deviceChoice = dialogControl<wxChoice>(ID_CFG_AUDIO_DEVICE);
  // Without the open dialog and its device choice, the refill, the reopening and the default
  // routings are all skipped.
  if (theShell().preferencesDialog == nullptr || deviceChoice == nullptr) return;
  populateComboBox_AudioDevice_Routings(deviceChoice);

  const int selected = deviceSelection(ID_CFG_AUDIO_DEVICE, "AudioDevice");
  // std::max clamps a choice with no selection (-1) to entry 0 for the log line.
  ZRLOG("sound device '%s' chosen",
        std::string(deviceChoice->GetString(std::max(selected, 0)).utf8_str()).c_str());
  reopenAudioDevices();
  if (auto* panel = dialogControl<wxButton>(ID_CFG_ASIO_PANEL)) panel->Hide();
  if (auto* latency = dialogControl<wxSlider>(ID_CFG_LATENCY_SLIDER)) latency->Enable(true);
  // With move 1 the latency sliders follow the latency the reopened output actually uses.
  updateLatencyTextAndSlider(1);

  // Loading keeps the saved routings; a device chosen now gets routings that fit it.
  if (source != ZRPreferences::NotificationLoaded) applyDefaultRoutings(selected >= 1);
}

void applySecondAudioDevice(ZRPreferences::NotificationSource source) {
  if (theShell().preferencesDialog == nullptr) return;
  populateComboBox_AudioDevice_Routings(dialogControl<wxChoice>(ID_CFG_AUDIO_DEVICE));
  auto channels = [] {
    return theEngine().audioOutput != nullptr ? std::make_pair(theEngine().audioOutput->getOutputChannels(),
                                                               theEngine().audioOutput->getInputChannels())
                                              : std::make_pair(0, 0);
  };
  // The output's channel counts before and after the reopening decide whether the routings are
  // reset.
  const auto before = channels();
  reopenAudioDevices();
  // The second device's channels come after the first's: with a stereo first device the headphones'
  // default, the second pair, is the second device. Routings saved for the same channels are kept (the
  // default "none" announced at start-up changes nothing).
  if (source != ZRPreferences::NotificationLoaded && channels() != before)
    applyDefaultRoutings(deviceSelection(ID_CFG_AUDIO_DEVICE, "AudioDevice") >= 1);
}

// Without a device every key gets 0, entry "none", because ZRDeviceRoutings starts at zero; the
// decks, the sampler and microphone bus and the extra zones all share routings.out.
void applyDefaultRoutings(bool deviceChosen) {
  ZRDeviceRoutings routings;
  if (deviceChosen) routings = defaultRoutingsForDevice(chosenChannels(true), chosenChannels(false));
  for (const char* key : kOutputRoutingKeys) setRoutingKey(key, routings.out);
  setRoutingKey("RoutingOutHeadphones", routings.headphones);
  for (const char* key : kZoneKeys) setRoutingKey(key, routings.out);
  for (int deck = 0; deck < 4; ++deck) setRoutingKey(kInputDeckKeys[deck], routings.inDeck[deck]);
  setRoutingKey("RoutingInMicrophone", routings.microphone);
}

void applySplitStereoMode(int value, ZRPreferences::NotificationSource source) {
  // Only a change made now rewrites the routings; loaded settings keep the saved ones.
  if (source == ZRPreferences::NotificationLoaded || theEngine().preferences == nullptr) return;
  const int selected = deviceSelection(ID_CFG_AUDIO_DEVICE, "AudioDevice");
  int selectors[6];
  // The selectors depend only on the first device's output channels; a missing device counts as 0
  // channels.
  splitStereoRoutingSelectors(selected >= 1 ? getAudioDeviceOutputChannels(selected - 1) : 0, value != 0,
                              selectors);
  for (int i = 0; i < 5; ++i) setRoutingKey(kOutputRoutingKeys[i], selectors[i]);
  setRoutingKey("RoutingOutHeadphones", selectors[5]);
}

// True for every routing key, even before there is an output, so applyAudioSettingChange treats it
// as handled; false tells the caller the key is not a routing. Only deck outputs and the sampler
// and microphone output refresh the master effects note.
bool applyRouting(const std::string& key, int value) {
  for (int deck = 0; deck < 4; ++deck) {
    if (key == kOutputRoutingKeys[deck]) {
      if (theEngine().audioOutput != nullptr)
        theEngine().audioOutput->updateRoutingForOutputDeck(deck, value);
      audioRoutingChanged();
      return true;
    }
    if (key == kInputDeckKeys[deck]) {
      if (theEngine().audioOutput != nullptr) theEngine().audioOutput->updateRoutingForInputDeck(deck, value);
      return true;
    }
    if (key == kZoneKeys[deck]) {
      if (theEngine().audioOutput != nullptr)
        theEngine().audioOutput->updateRoutingForOutputExtraZone(deck, value);
      return true;
    }
  }
  if (key == "RoutingOutSamplerMic") {
    if (theEngine().audioOutput != nullptr) theEngine().audioOutput->updateRoutingForOutputSamplerMic(value);
    audioRoutingChanged();
    return true;
  }
  if (key == "RoutingOutHeadphones") {
    if (theEngine().audioOutput != nullptr) theEngine().audioOutput->updateRoutingForOutputHeadphones(value);
    return true;
  }
  if (key == "RoutingInMicrophone") {
    if (theEngine().audioOutput != nullptr) theEngine().audioOutput->updateRoutingForInputMic(value);
    return true;
  }
  return false;
}

}  // namespace

// Without a recordings folder the file output keeps the path getBuiltInAudioDevices returned.
void setUpOwnAudioDevices() {
  ZRBuiltInAudioDevices devices = getBuiltInAudioDevices();
  if (!theShell().theRecordingsDir.empty())
    devices.fileOutputPath = theShell().theRecordingsDir.utf8() + "File output.wav";
  setBuiltInAudioDevices(devices);
}

// Each item pairs its text with the skin parameter: 0 for "no audio", then table row plus one,
// matching the entry indexes deviceSelection returns.
void populateComboBox_AudioDevice(wxChoice* choice, int action, bool all) {
  (void)all;  // the second device list is the same list here
  std::vector<std::pair<ZRString, int>> items{{noAudioText(), 0}};
  for (int i = 0; i < getAudioDeviceTotal(1, 1); ++i) {
    char name[kAudioDeviceNameBytes];
    getAudioDeviceNameFromIndex(i, name);
    items.emplace_back(ZRString(name), i + 1);
  }
  if (action >= 0) actionControls().setItems(action, -1, items);
  if (choice == nullptr) return;
  choice->Clear();
  for (const auto& item : items) choice->Append(wx(item.first));
}

// Pair k is entry k and the mono entries start at channels / 2 + 1. Example: 3 channels named L,
// R, C give "none", "1 + 2  L / R", "1 (mono) L", "2 (mono) R", "3 (mono) C"; an odd last channel
// gets only a mono entry, and " /" joins only two named channels.
std::vector<ZRString> routingChoiceEntries(int channels, const std::vector<ZRString>& names) {
  auto name = [&](int channel) {
    return channel < static_cast<int>(names.size()) ? names[channel] : ZRString();
  };
  std::vector<ZRString> entries{ZRString("none")};
  for (int k = 1; k <= channels / 2; ++k) {
    ZRString first = name(2 * k - 2);
    const ZRString second = name(2 * k - 1);
    if (!first.empty() && !second.empty()) first += ZRString(" /");
    entries.push_back(ZRString::format("%d + %d  %s %s", 2 * k - 1, 2 * k, first, second));
  }
  for (int m = 1; m <= channels; ++m) entries.push_back(ZRString::format("%d (mono) %s", m, name(m - 1)));
  return entries;
}

void populateComboBox_AudioDevice_Routings(wxChoice* deviceChoice) {
  if (deviceChoice == nullptr || theShell().preferencesDialog == nullptr) return;
  // The first device comes from the choice's current selection, the second from the stored
  // setting.
  const int device = deviceChoice->GetSelection() - 1;
  const int second = deviceSelection(ID_CFG_AUDIO_DEVICE2, "AudioDevice2") - 1;
  auto fill = [&](const int* ids, int count, bool output) {
    auto channelsOf = [output](int row) {
      return output ? getAudioDeviceOutputChannels(row) : getAudioDeviceInputChannels(row);
    };
    const int channels =
        device < 0 ? 0 : channelsOf(device) + (second >= 0 && second != device ? channelsOf(second) : 0);
    std::vector<ZRString> names;
    for (int c = 0; c < channels; ++c) {
      char name[kAudioDeviceNameBytes];
      getAudioDeviceChannelNameFromIndex(device, c, output ? 1 : 0, name);
      names.emplace_back(name);
    }
    // One entry list serves every choice of a direction, so all of them offer the same indexes.
    const std::vector<ZRString> entries = routingChoiceEntries(channels, names);
    for (int i = 0; i < count; ++i) {
      auto* choice = dialogControl<wxChoice>(ids[i]);
      if (choice == nullptr) continue;
      choice->Clear();
      for (const ZRString& entry : entries) choice->Append(wx(entry));
    }
  };
  fill(kOutputRoutingChoices, 6, true);
  fill(kInputRoutingChoices, 5, false);
}

void populateComboBox_TimecodeType(wxChoice* choice) {
  if (choice == nullptr) return;
  choice->Clear();
  // A choice index is the position of its name in this list.
  for (const char* name :
       {"Zerlin native", "MsPinky(tm)/Torq(tm) vinyl", "MsPinky(tm)/Torq(tm) CD (gen.5)",
        "MsPinky(tm) Vinyl (gen.1)", "MsPinky(tm) Vinyl (gen.2)", "MsPinky(tm) Vinyl (gen.3)",
        "MsPinky(tm) Vinyl (gen.4)", "MsPinky(tm)/Halden(tm) Reflex vinyl"}) {
    choice->Append(name);
  }
}

void populateComboBox_MidiSelection(wxListBox* list) {
  if (list == nullptr) return;
  list->Clear();
  // A copy of the table: the controllers may rebuild it meanwhile.
  const std::vector<ZRMidiPortRow> inputs = getMidiInputRows();
  for (size_t i = 0; i < inputs.size(); ++i) {
    // The controller lookup uses the row's index, so it follows the order of the copied table.
    const bool scripted =
        ZRHardwareController::IsMidiDeviceConnectedAndHasScriptAssigned(static_cast<int>(i));
    list->Append(wxString::FromUTF8(inputs[i].name + (scripted ? "  |  MIDI, using script" : "  |  MIDI")));
  }
  // HID devices are listed only when a script drives them: the rest are keyboards, mice and the like.
  const int hid = getTotalHIDControllers();
  for (int i = 0; i < hid; ++i) {
    if (!ZRHardwareController::IsHidDeviceConnectedAndHasScriptAssigned(i)) continue;
    ZRHidDeviceInfo info;
    if (getHIDController(i, info)) list->Append(wxString::FromUTF8(info.product + "  |  HID, using script"));
  }
}

// Values are entry indexes of routingChoiceEntries. Example: 2 outputs and 2 inputs give out 1,
// headphones 0, microphone 2 (the first mono entry after one pair) and decks 1, 1, 0, 0; 4 and 4
// give headphones 2, microphone 3 and decks 1, 2, 0, 0; 1 input gives microphone 1.
ZRDeviceRoutings defaultRoutingsForDevice(int outputs, int inputs) {
  ZRDeviceRoutings r;
  r.out = outputs >= 2 ? 1 : 0;
  r.headphones = outputs >= 4 ? 2 : 0;
  r.microphone = inputs >= 1 ? inputs / 2 + 1 : 0;
  if (inputs >= 2) {
    r.inDeck[0] = 1;
    r.inDeck[1] = inputs >= 4 ? 2 : 1;
    r.inDeck[2] = inputs >= 6 ? 3 : 0;
    r.inDeck[3] = inputs >= 8 ? 4 : 0;
  }
  return r;
}

// name must hold kAudioDeviceNameBytes; the second device's default, or an empty table, is the "no
// audio" text, and the result is otherwise that of the name lookup.
bool getDefaultAudioDevice(bool output, char* name) {
  if (name == nullptr) return false;
  name[0] = 0;
  if (!output || getAudioDeviceTotal(1, 1) <= 0) {
    const std::string none = noAudioText().utf8();
    std::strncpy(name, none.c_str(), kAudioDeviceNameBytes - 1);
    name[kAudioDeviceNameBytes - 1] = 0;
    return true;
  }
  return getAudioDeviceNameFromIndex(getDefaultAudioDeviceIndex(true), name);
}

// Example: 10 ms gives 441 frames, cut to 416; 23 ms gives 1014, cut to 992.
int latencyMillisecondsToFrames(int milliseconds) {
  return static_cast<int>(std::lrint(milliseconds * 44.1)) / 32 * 32;
}

int getLatencySettingInFrames() {
  int milliseconds = 0;
  if (theEngine().preferences == nullptr || !theEngine().preferences->getValue("ALatency", milliseconds))
    return 0;
  return latencyMillisecondsToFrames(milliseconds);
}

void updateLatencyTextAndSlider(int move) {
  if (theShell().preferencesDialog == nullptr || theEngine().audioOutput == nullptr) return;
  // Example: 416 frames read back as 9.43, shown as "9.4 ms", with the slider at 9.
  const double milliseconds = theEngine().audioOutput->getLatency() / 44.1;
  const ZRString text = ZRString::format("%.1f ms", milliseconds);
  actionControls().setCaption(ACT_cfg_latency_value, -1, text);
  auto* label = dialogControl<wxStaticText>(ID_CFG_LATENCY_TEXT);
  auto* slider = dialogControl<wxSlider>(ID_CFG_LATENCY_SLIDER);
  // The label is set only when the slider is found too; with move 0 the slider stays where the
  // user left it.
  if (label != nullptr && slider != nullptr) label->SetLabel(wx(text));
  if (move == 0) return;
  const int position = static_cast<int>(std::lrint(milliseconds));
  actionControls().setPos(ACT_cfg_latency, -1, position, false);
  if (slider != nullptr) slider->SetValue(position);
}

void audioRoutingChanged() {
  if (theEngine().audioOutput == nullptr) return;
  // The note exists only while the dialog is open; the text depends on whether the output mixes
  // every bus internally.
  if (auto* note = dialogControl<wxStaticText>(ID_CFG_MASTER_FX_NOTE)) {
    note->SetLabel(theEngine().audioOutput->isFullyInternalMixer()
                       ? "Current audio settings: master FX can be used"
                       : "Current audio settings: master FX can NOT be used");
  }
}

// Example with "|||": "a|||b|||" gives "a", "b" and an empty last piece, and "|||a" gives only
// "a"; an empty separator gives the whole text.
std::vector<std::string> splitByString(const std::string& text, const std::string& separator) {
  std::vector<std::string> pieces;
  if (separator.empty()) return {text};
  size_t start = 0;
  for (size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, start)) {
    if (at > start) pieces.push_back(text.substr(start, at - start));
    start = at + separator.size();
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

bool strHasEnding(const std::string& text, const std::string& ending) {
  return text.size() >= ending.size() &&
         text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

ZRString audioDeviceForCandidates(const ZRString& candidates) {
  if (theEngine().preferences == nullptr || theShell().preferencesDialog == nullptr) return {};
  int allowed = 1;
  // A missing setting leaves allowed at 1, so scripts may choose.
  if (theEngine().preferences->getValue("ControllersConfigAudio", allowed) && allowed == 0) return {};
  const int total = getAudioDeviceTotal(1, 1);
  // Candidates are tried in their order and each against the devices in table order; the first
  // match wins, and rows whose name cannot be read are skipped. A "***" candidate matches any name
  // containing the rest, the others need the whole name.
  for (const std::string& candidate : splitByString(candidates.utf8(), "|||")) {
    const bool partial = strHasEnding(candidate, "***");
    const ZRString wanted(partial ? candidate.substr(0, candidate.size() - 3) : candidate);
    for (int i = 0; i < total; ++i) {
      char name[kAudioDeviceNameBytes];
      if (!getAudioDeviceNameFromIndex(i, name)) continue;
      const ZRString entry(name);
      if (partial ? entry.contains(wanted) : entry.cmp(wanted) == 0) return entry;
    }
  }
  return {};
}

bool tryToSetAudioDevice(const ZRString& candidates) {
  const ZRString device = audioDeviceForCandidates(candidates);
  if (device.empty()) return false;
  // Reaching here means audioDeviceForCandidates found a store; the name is stored as the
  // program's change.
  theEngine().preferences->setValue("AudioDevice", device, 0, ZRPreferences::NotificationProgram);
  return true;
}

// The text argument is unused; an unknown key falls through to applyRouting, which returns false
// for anything else.
bool applyAudioSettingChange(const char* key, int value, const char*,
                             ZRPreferences::NotificationSource source) {
  const std::string k(key);
  if (k == "AudioDevice") {
    applyAudioDevice(source);
    return true;
  }
  if (k == "AudioDevice2") {
    applySecondAudioDevice(source);
    return true;
  }
  if (k == "ALatency") {
    // Without the dialog a latency change is accepted but the output is not reopened.
    if (theShell().preferencesDialog == nullptr) return true;
    const int frames = getLatencySettingInFrames();
    ZRLOG("ALatency changed to %d (%d frames = %.1f ms)", value, frames,
          frames / static_cast<double>(kEngineFrameRate) * 1000.0);
    reopenAudioDevices();
    updateLatencyTextAndSlider(0);
    return true;
  }
  if (k == "ASplitStereoMode") {
    applySplitStereoMode(value, source);
    return true;
  }
  return applyRouting(k, value);
}

void tellUserWhenNoSoundDeviceExists() {
  const ZRAudioIO* device =
      theEngine().audioOutput != nullptr ? theEngine().audioOutput->getDevice() : nullptr;
  // Only when the open device is the null device.
  if (device == nullptr || device->getDeviceIndex() != getNullAudioDeviceIndex()) return;
  // Any system device in the table means playing on "Null output" was chosen, so nothing is shown.
  for (int row = 0; row < CA_DEVs; row++) {
    if (CA_DEVICE[row].kind == ZRAudioDeviceKind::System) return;
  }
  tellUserAboutProblem(ZRString(kNoSoundDeviceMessage), ZRString(kNoSoundDeviceCaption), nullptr);
}

void installAudioDeviceProblemHandler(ZRAudioMultiOutput* output) {
  if (output == nullptr) return;
  output->setDeviceProblemHandler([](const char* failed, const char* used) {
    // used is null when no other device could open either, and the message says so.
    const std::string message =
        used != nullptr
            ? std::string("The sound device '") + failed + "' could not be opened. The sound goes to '" +
                  used + "' instead."
            : std::string("The sound device '") + failed + "' could not be opened, and no other one either.";
    tellUserAboutProblem(ZRString(message), ZRString(), GetApplicationMainWindow());
  });
  // The sound server's thread tells; the device is changed on the main thread, like every device change.
  output->setDeviceLostHandler([] {
    static const ZRLifeToken token;
    // The lost-device handler runs on the sound server's thread; the output is changed only in
    // this main-thread task, and only if an output still exists then.
    runOnMainThread(token.watch(), [] {
      if (theEngine().audioOutput != nullptr) theEngine().audioOutput->handleLostDevice();
    });
  });
}
