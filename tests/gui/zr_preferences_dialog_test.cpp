/*
 * Tests that the preferences dialog ties named preference keys to wx controls in both directions.
 * A user event on a registered control writes its key to a ZRPreferences store with the dialog
 * source. The store's notification callback passes every change to preferenceHasChanged, which
 * moves the matching control. For keys registered with an action it also calls the skin hooks, for
 * dialog and program changes but not for skin changes. Each test's fixture builds the controls,
 * registers the keys, and only then attaches the store.
 */
#include "gui/zr_preferences_dialog.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/slider.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/action_vocabulary.h"
#include "common/shell_hooks.h"
#include "support/display_required.h"
#include "support/test_support.h"
#include "wx_test_app.h"

namespace {

// Control ids, consecutive from 1100. Only the first six are registered with addPreference. The
// Apply button and the list box are not, so their events go to the callback set by setCallback.
enum { kBox = 1100, kSlider, kPitchSlider, kDeviceChoice, kNameField, kModeChoice, kApplyButton, kList };

class PreferencesDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!orvel_test::ensureWxApp()) ORVEL_SKIP_WITHOUT_DISPLAY() << "no display";
    prefsPath = dir.file("preferences.xml");
    // The lambda reads dialog when it is called, not when it is built. So the store can exist
    // before the dialog as long as no value is set before the dialog is created.
    store = std::make_unique<ZRPreferences>(
        prefsPath.c_str(), [this](void*, const char* key, ZRPreferenceType, int, float, const char*,
                                  ZRPreferences::NotificationSource source) {
          // The source of each notification is kept so tests can tell which path made a change and
          // count the notifications.
          sources.push_back(source);
          dialog->preferenceHasChanged(key, source);
        });
    // The hooks stand in for the skin's controls. Each call is recorded as a string of the hook
    // kind, the action it received and the value, which the tests compare as whole lists.
    installSkinCfgSliderPosHook(
        [this](int a, int v) { skin.push_back("slider " + std::to_string(a) + " " + std::to_string(v)); });
    installSkinCfgDropDownValueHook(
        [this](int a, int v) { skin.push_back("dd " + std::to_string(a) + " " + std::to_string(v)); });
    installSkinCfgDropDownValueStringHook(
        [this](int a, const ZRString& t) { skin.push_back("ddt " + std::to_string(a) + " " + t.utf8()); });

    dialog = new ZRPreferencesDialog(nullptr, wxID_ANY, "Preferences", wxDefaultPosition, wxSize(300, 300));
    box = new wxCheckBox(dialog, kBox, "Auto gain");
    slider = new wxSlider(dialog, kSlider, 27, 1, 90);
    pitchSlider = new wxSlider(dialog, kPitchSlider, 1, 0, 20);
    const wxString devices[] = {"Built-in Output", "USB Card"};
    deviceChoice = new wxChoice(dialog, kDeviceChoice, wxDefaultPosition, wxDefaultSize, 2, devices);
    nameField = new wxTextCtrl(dialog, kNameField, "");
    const wxString modes[] = {"a", "b", "c"};
    modeChoice = new wxChoice(dialog, kModeChoice, wxDefaultPosition, wxDefaultSize, 3, modes);
    button = new wxButton(dialog, kApplyButton, "Apply");
    list = new wxListBox(dialog, kList);

    // Keys with action 0 produce no skin calls in any test. PitchRange pairs a dialog slider with
    // a drop-down skin element, and ASplitStereoMode has no dialog control (id -1), so it reaches
    // only the skin.
    dialog->addPreference("UseAutoGain", kBox, PREF_GUI_CHECKBOX, 0, 0);
    dialog->addPreference("ALatency", kSlider, PREF_GUI_SLIDER, ACT_cfg_latency, ELEMENT_slider);
    dialog->addPreference("PitchRange", kPitchSlider, PREF_GUI_SLIDER, ACT_cfg_pitch_range,
                          ELEMENT_dropdownlist);
    dialog->addPreference("ASplitStereoMode", -1, PREF_GUI_CHOICE_INDEX, ACT_cfg_split_stereo_mode,
                          ELEMENT_dropdownlist);
    dialog->addPreference("AudioDevice", kDeviceChoice, PREF_GUI_CHOICE_TEXT, ACT_cfg_audio_device,
                          ELEMENT_dropdownlist);
    dialog->addPreference("UserName", kNameField, PREF_GUI_TEXT, 0, 0);
    dialog->addPreference("Mode", kModeChoice, PREF_GUI_CHOICE_INDEX, 0, 0);
    dialog->setPreferencesObject(store.get());
  }

  void TearDown() override {
    // The hooks are removed before the dialog goes, so later tests cannot append to this fixture's
    // vector.
    installSkinCfgSliderPosHook(nullptr);
    installSkinCfgDropDownValueHook(nullptr);
    installSkinCfgDropDownValueStringHook(nullptr);
    if (dialog != nullptr) dialog->Destroy();
    // Pending events are flushed so events queued during this test, such as the cross-thread
    // update, are handled before the next fixture starts.
    if (wxTheApp != nullptr) wxTheApp->ProcessPendingEvents();
  }

  // Sends a control's event the way the toolkit does after user input.
  void userEvent(wxWindow* control, wxEventType type, int intValue = 0) {
    // The event carries the control's id, which is what addPreference maps a key to. The int
    // carries the checked state, slider position or choice index as the toolkit would.
    wxCommandEvent event(type, control->GetId());
    event.SetEventObject(control);
    event.SetInt(intValue);
    // ProcessEvent runs the handler at once, so the store is updated before the next line reads
    // it.
    control->GetEventHandler()->ProcessEvent(event);
  }

  orvel_test::TempDir dir;
  std::string prefsPath;
  std::unique_ptr<ZRPreferences> store;
  ZRPreferencesDialog* dialog = nullptr;
  wxCheckBox* box = nullptr;
  wxSlider* slider = nullptr;
  wxSlider* pitchSlider = nullptr;
  wxChoice* deviceChoice = nullptr;
  wxTextCtrl* nameField = nullptr;
  wxChoice* modeChoice = nullptr;
  wxButton* button = nullptr;
  wxListBox* list = nullptr;
  std::vector<ZRPreferences::NotificationSource> sources;
  std::vector<std::string> skin;
};

TEST_F(PreferencesDialog, TickingTheCheckBoxStoresOneWithDialogSource) {
  box->SetValue(true);
  userEvent(box, wxEVT_CHECKBOX, 1);
  int value = 0;
  EXPECT_TRUE(store->getValue("UseAutoGain", value));
  EXPECT_EQ(value, 1);
  EXPECT_EQ(sources, (std::vector<ZRPreferences::NotificationSource>{ZRPreferences::NotificationDialog}));
  EXPECT_TRUE(box->GetValue());
  box->SetValue(false);
  userEvent(box, wxEVT_CHECKBOX, 0);
  EXPECT_TRUE(store->getValue("UseAutoGain", value));
  EXPECT_EQ(value, 0);
}

TEST_F(PreferencesDialog, UserControlsWriteTheirKeysAndReachOnlyTheSkin) {
  slider->SetValue(40);
  userEvent(slider, wxEVT_SLIDER, 40);
  deviceChoice->SetSelection(1);
  userEvent(deviceChoice, wxEVT_CHOICE, 1);
  modeChoice->SetSelection(2);
  userEvent(modeChoice, wxEVT_CHOICE, 2);
  nameField->SetValue("dj one");  // the control itself reports the text change
  int latency = 0, mode = 0;
  char device[128], name[128];
  EXPECT_TRUE(store->getValue("ALatency", latency));
  EXPECT_TRUE(store->getValue("AudioDevice", device));
  EXPECT_TRUE(store->getValue("Mode", mode));
  EXPECT_TRUE(store->getValue("UserName", name));
  EXPECT_EQ(latency, 40);
  EXPECT_STREQ(device, "USB Card");
  EXPECT_EQ(mode, 2);
  EXPECT_STREQ(name, "dj one");
  // Only the two keys with actions reach the skin. The device goes through the text hook because
  // it is registered as PREF_GUI_CHOICE_TEXT, and the mode and the name, with action 0, do not.
  EXPECT_EQ(skin, (std::vector<std::string>{"slider 716 40", "ddt 720 USB Card"}));
  EXPECT_EQ(slider->GetValue(), 40);
  EXPECT_EQ(nameField->GetValue(), "dj one");
  for (auto source : sources) EXPECT_EQ(source, ZRPreferences::NotificationDialog);
}

TEST_F(PreferencesDialog, ProgramChangesMoveDialogAndSkinControls) {
  store->setValue("ALatency", 33, 0, ZRPreferences::NotificationProgram);
  store->setValue("PitchRange", 6, 0, ZRPreferences::NotificationProgram);
  store->setValue("ASplitStereoMode", 1, 0, ZRPreferences::NotificationProgram);
  store->setValue("UseAutoGain", 1, 0, ZRPreferences::NotificationLoaded);
  store->setValue("UserName", "Zoë", 0, ZRPreferences::NotificationProgram);
  EXPECT_EQ(slider->GetValue(), 33);
  EXPECT_EQ(pitchSlider->GetValue(), 6);
  EXPECT_TRUE(box->GetValue());
  EXPECT_EQ(nameField->GetValue(), wxString::FromUTF8("Zoë"));
  // PitchRange uses the drop-down hook although its dialog control is a slider, because its
  // element is a drop-down list. ASplitStereoMode has no dialog control but still reaches the
  // skin.
  EXPECT_EQ(skin, (std::vector<std::string>{"slider 716 33", "dd 724 6", "dd 721 1"}));
  // Showing the text in its field did not come back as a dialog change.
  EXPECT_EQ(sources.size(), 5u);
  // Five notifications for five setValue calls: filling the name field added none.
  for (auto source : sources) EXPECT_NE(source, ZRPreferences::NotificationDialog);
}

// With the skin as the source, the dialog control moves but no skin hook is called.
TEST_F(PreferencesDialog, SkinChangesMoveOnlyTheDialogControl) {
  store->setValue("ALatency", 12, 0, ZRPreferences::NotificationSkin);
  store->setValue("AudioDevice", "USB Card", 0, ZRPreferences::NotificationSkin);
  EXPECT_EQ(slider->GetValue(), 12);
  EXPECT_EQ(deviceChoice->GetSelection(), 1);
  EXPECT_TRUE(skin.empty());
}

TEST_F(PreferencesDialog, ChoicesSelectByIndexOrTextIgnoringCase) {
  struct Case {
    const char* device;
    int want;
  };
  // Text matching ignores case, so "built-in OUTPUT" selects index 0, and text matching no entry
  // clears the selection.
  for (const Case& c :
       {Case{"built-in OUTPUT", 0}, Case{"USB Card", 1}, Case{"Nothing like it", wxNOT_FOUND}}) {
    store->setValue("AudioDevice", c.device, 0, ZRPreferences::NotificationProgram);
    EXPECT_EQ(deviceChoice->GetSelection(), c.want) << c.device;
  }
  // The order puts each out-of-range index (3, then -1) right after a valid one. This shows the
  // selection is cleared rather than left, then restored by 1.
  for (int index : {2, 0, 3, -1, 1}) {
    store->setValue("Mode", index, 0, ZRPreferences::NotificationProgram);
    EXPECT_EQ(modeChoice->GetSelection(), index >= 0 && index < 3 ? index : wxNOT_FOUND) << index;
  }
}

// A string stored under a key bound to a slider moves nothing and calls no hook.
TEST_F(PreferencesDialog, WrongTypeLeavesTheControlUnchanged) {
  slider->SetValue(20);
  store->setValue("ALatency", "fast", 0, ZRPreferences::NotificationProgram);
  EXPECT_EQ(slider->GetValue(), 20);
  EXPECT_TRUE(skin.empty());
}

// Unregistered controls reach the callback with the dialog pointer and their id, and make no store
// notification.
TEST_F(PreferencesDialog, ButtonsAndListBoxesReachTheCallback) {
  std::vector<int> ids;
  dialog->setCallback([&](void* d, int id) {
    EXPECT_EQ(d, static_cast<void*>(dialog));
    ids.push_back(id);
  });
  userEvent(button, wxEVT_BUTTON);
  userEvent(list, wxEVT_LISTBOX);
  EXPECT_EQ(ids, (std::vector<int>{kApplyButton, kList}));
  EXPECT_TRUE(sources.empty());
}

// A change made on another thread is queued. The slider keeps its starting value of 27 until the
// main thread processes pending events.
TEST_F(PreferencesDialog, ChangeFromAnotherThreadReachesTheControlOnTheMainThread) {
  std::thread renderThread([this] { store->setValue("ALatency", 55, 0, ZRPreferences::NotificationSkin); });
  renderThread.join();
  EXPECT_EQ(slider->GetValue(), 27);  // not touched off the main thread
  wxTheApp->ProcessPendingEvents();
  EXPECT_EQ(slider->GetValue(), 55);
}

// Moves the real pointer to (x, y) on the screen and waits until the toolkit sees it there.
void movePointer(int x, int y) {
  // The simulated move is asynchronous, so the loop polls up to 100 times at 10 ms, about a
  // second, and then returns without failing.
  wxUIActionSimulator().MouseMove(x, y);
  for (int i = 0; i < 100 && wxGetMousePosition() != wxPoint(x, y); ++i) {
    wxYield();
    wxMilliSleep(10);
  }
}

TEST_F(PreferencesDialog, LosingActivationClosesAndSavesTheModelessDialog) {
  dialog->Show();
  const wxRect area = dialog->GetScreenRect();
  // The pointer is put 40 pixels past the bottom-right corner, outside the dialog. The next test
  // shows that a pointer over the dialog's own drop-down keeps it open.
  movePointer(area.GetRight() + 40, area.GetBottom() + 40);
  store->setValue("ALatency", 44, 0, ZRPreferences::NotificationDialog);
  // The file is absent before the deactivation, so the file read afterwards was written by the
  // close.
  ASSERT_FALSE(std::filesystem::exists(prefsPath));
  // The close path prints "OnClose" to standard output, so output is captured around the event.
  testing::internal::CaptureStdout();
  wxActivateEvent lost(wxEVT_ACTIVATE, false, dialog->GetId());
  lost.SetEventObject(dialog);
  dialog->GetEventHandler()->ProcessEvent(lost);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("OnClose"), std::string::npos);
  EXPECT_FALSE(dialog->IsShown());
  EXPECT_NE(orvel_test::readFile(prefsPath).find("name=\"ALatency\" value=\"44\""), std::string::npos);

  // Gaining activation does nothing.
  dialog->Show();
  wxActivateEvent gained(wxEVT_ACTIVATE, true, dialog->GetId());
  gained.SetEventObject(dialog);
  dialog->GetEventHandler()->ProcessEvent(gained);
  EXPECT_TRUE(dialog->IsShown());
}

// A click on the dialog's own drop-down opens its list, which takes the activation: the dialog stays. It
// used to close under the pointer, so no sound device could be chosen. Escape closes it.
TEST_F(PreferencesDialog, ItsOwnDropDownKeepsItOpenAndEscapeClosesIt) {
  dialog->Show();
  const wxRect choice = deviceChoice->GetScreenRect();
  // Placing the pointer at the centre of the device choice makes the lost activation look like its
  // own drop-down opening.
  movePointer(choice.x + choice.width / 2, choice.y + choice.height / 2);
  wxActivateEvent lost(wxEVT_ACTIVATE, false, dialog->GetId());
  lost.SetEventObject(dialog);
  dialog->GetEventHandler()->ProcessEvent(lost);
  EXPECT_TRUE(dialog->IsShown()) << "closed by its own drop-down";

  testing::internal::CaptureStdout();
  // Escape is sent as a char-hook event, the dialog-level key event seen before any child control
  // gets it.
  wxKeyEvent escape(wxEVT_CHAR_HOOK);
  escape.m_keyCode = WXK_ESCAPE;
  escape.SetEventObject(dialog);
  dialog->GetEventHandler()->ProcessEvent(escape);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("OnClose"), std::string::npos);
  EXPECT_FALSE(dialog->IsShown()) << "Escape did not close it";
}

}  // namespace
