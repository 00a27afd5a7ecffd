/*
 * Runs the tempo editor dialog for one deck. Opening creates a CCatchEventsDialog, labels it from
 * the language texts, fills the field from bpmEditorOpen and records the deck, tempo and track of
 * the opening on the dialog. Button, text and radio events reach the functions here through
 * addDialogRoute, registered once: tap turns tap times into a tempo, edited refuses texts that
 * read as zero, modeChosen enables the manual controls, and apply hands mode and text to
 * bpmEditorApply. Only the dialog stored in theShell().EditBPMWindow_dialog acts on OK and Cancel;
 * the EditBPMWindow_ functions press its buttons by sending click events.
 */
#include "main_dj/bpm_editor_window.h"

#include <wx/button.h>
#include <wx/radiobox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <mutex>
#include <string>

#include "actions_dj/action_dialogs.h"
#include "actions_dj/action_support.h"
#include "common/text_ids.h"
#include "common/zr_c_numbers.h"
#include "common/zr_time_counter.h"
#include "gui/tarvo_wdr.h"
#include "gui/zr_message_dialogs.h"
#include "main_dj/zr_catch_events_dialog.h"
#include "main_dj/zr_shell.h"

namespace {

wxWindow* parentWindow = nullptr;
// When set through setBpmTapClock it replaces the high-precision counter as the source of tap
// times.
std::function<int64_t()> tapClock;

int64_t tapStamp() {
  if (tapClock) return tapClock();
  static ZRHighPrecisionTimeCounter counter;
  return counter.takeNewMeasurement();
}

wxString wx(const ZRString& text) {
  return wxString::FromUTF8(text.utf8().c_str());
}

std::string utf8(const wxString& text) {
  return std::string(text.utf8_str());
}

template <typename T>
T* control(wxWindow& dialog, int id) {
  return dynamic_cast<T*>(dialog.FindWindow(id));
}

// The field is looked up once and then cached on the dialog.
wxTextCtrl* valueField(CCatchEventsDialog& dialog) {
  if (dialog.bpmTextCtrl == nullptr) dialog.bpmTextCtrl = control<wxTextCtrl>(dialog, ID_BPM_VALUE);
  return dialog.bpmTextCtrl;
}

bool tap(CCatchEventsDialog& dialog, wxCommandEvent&) {
  const float tempo = dialog.taps.tap(tapStamp());
  if (wxTextCtrl* field = valueField(dialog)) field->ChangeValue(formatFixedC(tempo, 2));
  return true;
}

// OK (and Yes): the chosen tempo to the deck, when it still holds the track of the opening.
bool apply(CCatchEventsDialog& dialog, wxCommandEvent&) {
  // Events of a dialog that is no longer the current editor return true and change nothing.
  if (&dialog != theShell().EditBPMWindow_dialog) return true;
  ZRBpmEditorOpening opening;
  opening.deck = dialog.deckIndex;
  opening.bpmAtOpen = dialog.bpmAtOpen;
  opening.track = dialog.trackAtOpen;
  wxTextCtrl* field = valueField(dialog);
  auto* mode = control<wxRadioBox>(dialog, ID_BPM_MODE);
  bpmEditorApply(opening, mode != nullptr ? mode->GetSelection() : kBpmManual,
                 field != nullptr ? utf8(field->GetValue()) : std::string());
  dialog.Close(false);
  return false;
}

bool cancel(CCatchEventsDialog& dialog, wxCommandEvent&) {
  if (&dialog != theShell().EditBPMWindow_dialog) return true;
  dialog.Close(false);
  return false;
}

// A text that reads as zero is refused: the field goes back to the text it last accepted.
bool edited(CCatchEventsDialog& dialog, wxCommandEvent&) {
  wxTextCtrl* field = valueField(dialog);
  if (field == nullptr) return false;
  const std::string text = utf8(field->GetValue());
  // Example: a text bpmFieldValue reads as 0 is replaced by the last accepted one; an empty field
  // is allowed and becomes the new accepted text.
  if (!text.empty() && bpmFieldValue(text) == 0.0) field->ChangeValue(dialog.lastAcceptedText);
  dialog.lastAcceptedText = field->GetValue();
  return false;
}

// Manual input enables the label, the field and the tap button; the automatic ranges disable them.
bool modeChosen(CCatchEventsDialog& dialog, wxCommandEvent&) {
  auto* mode = control<wxRadioBox>(dialog, ID_BPM_MODE);
  wxWindow* parts[] = {control<wxStaticText>(dialog, ID_BPM_LABEL), valueField(dialog),
                       control<wxButton>(dialog, ID_BPM_TAP)};
  // When any control is missing, nothing is enabled or disabled.
  if (mode == nullptr || parts[0] == nullptr || parts[1] == nullptr || parts[2] == nullptr) return false;
  for (wxWindow* part : parts) part->Enable(mode->GetSelection() == kBpmManual);
  return false;
}

void addRoutes() {
  static std::once_flag once;
  // call_once keeps the routes from being added again each time an editor opens.
  std::call_once(once, [] {
    addDialogRoute(ZRDialogEventKind::Button, ID_BPM_TAP, tap);
    for (int id : {wxID_OK, wxID_YES}) addDialogRoute(ZRDialogEventKind::Button, id, apply);
    for (int id : {wxID_CANCEL, wxID_NO}) addDialogRoute(ZRDialogEventKind::Button, id, cancel);
    addDialogRoute(ZRDialogEventKind::Text, ID_BPM_VALUE, edited);
    addDialogRoute(ZRDialogEventKind::RadioBox, ID_BPM_MODE, modeChosen);
  });
}

void clickOpenEditor(int id) {
  if (theShell().EditBPMWindow_dialog == nullptr) return;
  auto* button = control<wxButton>(*theShell().EditBPMWindow_dialog, id);
  if (button == nullptr) return;
  wxCommandEvent click(wxEVT_BUTTON, id);
  click.SetEventObject(button);
  // The event goes through the button's own processing, the same path a real click takes to the
  // routes.
  button->ProcessWindowEvent(click);
}

}  // namespace

void openBpmEditorWindow(int deck) {
  if (theShell().EditBPMWindow_dialog != nullptr) {
    // An active editor is left as it is; an inactive one is closed and replaced by a new one.
    if (theShell().EditBPMWindow_dialog->IsActive()) return;
    theShell().EditBPMWindow_dialog->Close(false);
  }
  addRoutes();
  auto* dialog = new CCatchEventsDialog(parentWindow, wxID_ANY, "BPM");
  EditDialogFunc(dialog, true, true);
  dialog->CentreOnParent(wxBOTH);
  if (auto* label = control<wxButton>(*dialog, ID_BPM_TAP))
    label->SetLabel(wx(languageText(txt_bpm_tap_beat)));
  if (auto* label = control<wxStaticText>(*dialog, ID_BPM_LABEL))
    label->SetLabel(wx(languageText(txt_bpm_value)));
  if (auto* mode = control<wxRadioBox>(*dialog, ID_BPM_MODE)) {
    const wxString automatic = wx(languageText(txt_bpm_automatic));
    mode->SetString(0, wx(languageText(txt_bpm_manual_input)));
    mode->SetString(1, automatic + " 75-150 BPM");
    mode->SetString(2, automatic + " <100 BPM");
    mode->SetString(3, automatic + " >100 BPM");
  }
  const ZRBpmEditorOpening opening = bpmEditorOpen(deck);
  dialog->deckIndex = deck;
  dialog->bpmAtOpen = opening.bpmAtOpen;
  dialog->trackAtOpen = opening.track;
  if (wxTextCtrl* field = valueField(*dialog)) {
    // At most six characters can be typed into the tempo field.
    field->SetMaxLength(6);
    field->ChangeValue(bpmFieldText(opening.bpmAtOpen));
  }
  theShell().EditBPMWindow_dialog = dialog;
  dialog->Show();
}

void installBpmEditorWindow(wxWindow* parent) {
  parentWindow = parent;
  installBpmEditorDialog(
      [](int deck) { onMainThreadNowOrLater("the tempo editor", [deck] { openBpmEditorWindow(deck); }); });
}

void uninstallBpmEditorWindow() {
  installBpmEditorDialog(nullptr);
  // The opener is removed first so no new editor can open while the current one closes.
  if (theShell().EditBPMWindow_dialog != nullptr) theShell().EditBPMWindow_dialog->Close(false);
  parentWindow = nullptr;
}

void EditBPMWindow_Tap() {
  clickOpenEditor(ID_BPM_TAP);
}

void EditBPMWindow_SaveAndClose() {
  clickOpenEditor(wxID_OK);
}

void setBpmTapClock(std::function<int64_t()> clock) {
  tapClock = std::move(clock);
}
