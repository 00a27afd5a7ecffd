/*
 * Turns toolkit control events into setting writes and shows setting changes in the dialog's
 * controls. Each On* handler finds the control by the event's id, reads its value, hands it to the
 * matching ZRPreferencesDialogBase handler and then skips the event so default processing still
 * runs. Store changes arrive through preferenceHasChanged, which passes them to the base's
 * showChange; updateDialogControl shows a value at once on the main thread, or queues the same
 * showInControl call with CallAfter from any other thread. Closing saves the whole store, and a
 * modeless dialog also closes on Escape or when another window takes the activation with the
 * pointer outside it.
 */
#include "gui/zr_preferences_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/ctrlsub.h>
#include <wx/listbox.h>
#include <wx/radiobox.h>
#include <wx/slider.h>
#include <wx/textctrl.h>
#include <wx/textentry.h>
#include <wx/thread.h>
#include <wx/utils.h>

#include <cstdio>
#include <string>

namespace {

// Goes through UTF-8 bytes, so non-ASCII text typed into a control reaches the store unchanged.
ZRString toZRString(const wxString& text) {
  return ZRString(std::string(text.utf8_str()));
}

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(ZRPreferencesDialog, wxDialog)
  EVT_SLIDER(wxID_ANY, ZRPreferencesDialog::OnSlider)
  EVT_BUTTON(wxID_ANY, ZRPreferencesDialog::OnButton)
  EVT_TEXT(wxID_ANY, ZRPreferencesDialog::OnText)
  EVT_RADIOBOX(wxID_ANY, ZRPreferencesDialog::OnRadioBox)
  EVT_CHECKBOX(wxID_ANY, ZRPreferencesDialog::OnCheckBox)
  EVT_CHOICE(wxID_ANY, ZRPreferencesDialog::OnChoice)
  EVT_LISTBOX(wxID_ANY, ZRPreferencesDialog::OnListBox)
  EVT_CLOSE(ZRPreferencesDialog::OnClose)
  EVT_ACTIVATE(ZRPreferencesDialog::OnActivate)
  EVT_CHAR_HOOK(ZRPreferencesDialog::OnCharHook)
wxEND_EVENT_TABLE()
    // clang-format on

    ZRPreferencesDialog::ZRPreferencesDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                                             const wxPoint& pos, const wxSize& size, long style,
                                             const wxString& name)
    : wxDialog(parent, id, title, pos, size, style, name) {}

void ZRPreferencesDialog::preferenceHasChanged(const char* key, ZRPreferences::NotificationSource source) {
  showChange(key, source);
}

void ZRPreferencesDialog::updateDialogControl(const Setting& setting, int intValue,
                                              const ZRString& textValue) {
  // Converted before the thread check, so the queued lambda holds its own wxString by value and
  // never reads textValue after this call returns.
  const wxString text = wxString::FromUTF8(textValue.utf8());
  if (wxIsMainThread()) {
    showInControl(setting.controlId, setting.guiType, intValue, text);
    return;
  }
  // Settings driven by MIDI or controller scripts change on the render thread; the toolkit's
  // controls may only be touched on the main thread.
  const int controlId = setting.controlId;
  // The id and type are copied out so the deferred call does not depend on the Setting reference
  // still being valid when it runs.
  const PreferenceGuiType guiType = setting.guiType;
  CallAfter(
      [this, controlId, guiType, intValue, text] { showInControl(controlId, guiType, intValue, text); });
}

void ZRPreferencesDialog::showInControl(int controlId, PreferenceGuiType guiType, int intValue,
                                        const wxString& text) {
  // A setting whose id matches no window of this dialog is ignored.
  wxWindow* control = FindWindow(controlId);
  if (control == nullptr) return;
  switch (guiType) {
    case PREF_GUI_CHECKBOX:
      // Each case checks the control's real class, so a guiType that does not match the control
      // leaves it untouched.
      if (auto* box = dynamic_cast<wxCheckBox*>(control)) box->SetValue(intValue != 0);
      break;
    case PREF_GUI_SLIDER:
      if (auto* slider = dynamic_cast<wxSlider*>(control)) slider->SetValue(intValue);
      break;
    case PREF_GUI_CHOICE_INDEX:
      if (auto* items = dynamic_cast<wxItemContainer*>(control)) {
        // With 3 items, intValue 3 or -1 is out of range and the selection is cleared with
        // wxNOT_FOUND instead.
        const bool valid = intValue >= 0 && intValue < static_cast<int>(items->GetCount());
        items->SetSelection(valid ? intValue : wxNOT_FOUND);
      }
      break;
    case PREF_GUI_CHOICE_TEXT:
      if (auto* items = dynamic_cast<wxItemContainer*>(control)) {
        // The text is matched ignoring case; no match gives wxNOT_FOUND, which clears the
        // selection.
        items->SetSelection(items->FindString(text, false));
      }
      break;
    case PREF_GUI_TEXT:
      // ChangeValue, not SetValue: showing a value must not come back as a text event.
      if (auto* entry = dynamic_cast<wxTextEntry*>(control)) entry->ChangeValue(text);
      break;
    default:
      break;
  }
}

void ZRPreferencesDialog::OnSlider(wxCommandEvent& event) {
  if (auto* slider = dynamic_cast<wxSlider*>(FindWindow(event.GetId()))) {
    onIntControlChanged(event.GetId(), slider->GetValue());
  }
  event.Skip();
}

void ZRPreferencesDialog::OnCheckBox(wxCommandEvent& event) {
  if (auto* box = dynamic_cast<wxCheckBox*>(FindWindow(event.GetId()))) {
    // A checked box writes 1, matching showInControl's intValue != 0 test.
    onIntControlChanged(event.GetId(), box->IsChecked() ? 1 : 0);
  }
  event.Skip();
}

void ZRPreferencesDialog::OnChoice(wxCommandEvent& event) {
  if (auto* items = dynamic_cast<wxItemContainer*>(FindWindow(event.GetId()))) {
    const int selected = items->GetSelection();
    // With nothing selected, the index wxNOT_FOUND is sent along with empty text.
    const wxString text = selected == wxNOT_FOUND ? wxString() : items->GetString(selected);
    onChoiceChanged(event.GetId(), selected, toZRString(text));
  }
  event.Skip();
}

void ZRPreferencesDialog::OnText(wxCommandEvent& event) {
  if (auto* entry = dynamic_cast<wxTextEntry*>(FindWindow(event.GetId()))) {
    onTextChanged(event.GetId(), toZRString(entry->GetValue()));
  }
  event.Skip();
}

// Buttons and list boxes carry no value here: only the control id and this dialog reach
// onCommandControl.
void ZRPreferencesDialog::OnButton(wxCommandEvent& event) {
  onCommandControl(this, event.GetId());
  event.Skip();
}

void ZRPreferencesDialog::OnListBox(wxCommandEvent& event) {
  onCommandControl(this, event.GetId());
  event.Skip();
}

// Radio boxes write nothing; the event is only passed on.
void ZRPreferencesDialog::OnRadioBox(wxCommandEvent& event) {
  event.Skip();
}

void ZRPreferencesDialog::OnClose(wxCloseEvent& event) {
  // Saved before Skip, so the store is written before default close handling runs.
  if (ZRPreferences* preferences = getPreferencesObject()) preferences->saveAll(nullptr);
  std::fputs("OnClose\n", stdout);
  std::fflush(stdout);
  event.Skip();
}

void ZRPreferencesDialog::OnActivate(wxActivateEvent& event) {
  // A drop-down of the dialog opens its list in a window of its own, which takes the activation while
  // the pointer is on the dialog: that is still the dialog in use. Going to another window closes it.
  if (!IsModal() && !event.GetActive() && !GetScreenRect().Contains(wxGetMousePosition())) Close();
  event.Skip();
}

void ZRPreferencesDialog::OnCharHook(wxKeyEvent& event) {
  // Escape closes the modeless dialog as its close box does (it has no Cancel button for the toolkit
  // to press).
  if (event.GetKeyCode() == WXK_ESCAPE && !IsModal()) {
    // Returning without Skip keeps Escape from any further handling.
    Close();
    return;
  }
  event.Skip();
}
