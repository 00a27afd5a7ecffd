/*
 * A modal dialog asks for a singer's name and a key adjustment, and F5 completes the name from the
 * singer history. installSingerNameDialog registers askWithDialog as the singer prompt and stores
 * its parent. Each prompt builds a dialog on that parent; ShowModal snapshots the history's names,
 * and OK writes the name and key back and adds the name to the history. The relabelled Apply
 * button clears the history and the snapshot.
 */
#include "main_dj/zr_singer_name_dialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "database/zr_singer_name_history.h"
#include "gui/zr_message_dialogs.h"
#include "gui_nodes/zr_singer_prompt.h"

namespace {

// Converts between ZRString and wxString through UTF-8 in both directions.
wxString wx(const ZRString& text) {
  return wxString::FromUTF8(text.utf8().c_str());
}
ZRString zr(const wxString& text) {
  return ZRString(std::string(text.utf8_str()));
}

// The parent set by installSingerNameDialog; askWithDialog builds every dialog on it.
wxWindow* promptParent = nullptr;

// Returns false on cancel and leaves *name and *keyAdjust as they were; on OK both receive the
// dialog's values.
bool askWithDialog(ZRString* name, float* keyAdjust, float keyStep) {
  ZRSingerNameDialog dialog(promptParent, *name, *keyAdjust, keyStep,
                            ZRString("Singer name (press <F5> for autocomplete)"),
                            ZRString("Please enter the singer's name"), wxOK | wxCANCEL | wxCENTRE);
  if (runDialogModal(dialog) != wxID_OK) return false;
  *name = dialog.getName();
  *keyAdjust = static_cast<float>(dialog.getKeyAdjust());
  return true;
}

}  // namespace

wxBEGIN_EVENT_TABLE(ZRSingerNameDialog, wxDialog) EVT_BUTTON(wxID_OK, ZRSingerNameDialog::OnOK)
    EVT_BUTTON(wxID_APPLY, ZRSingerNameDialog::OnClearSingersButton) wxEND_EVENT_TABLE()

        ZRSingerNameDialog::ZRSingerNameDialog(wxWindow* parent, const ZRString& name, double keyAdjust,
                                               double keyStep, const ZRString& message,
                                               const ZRString& caption, long style, const wxPoint& position)
    : wxDialog(GetParentForModalDialog(parent, style), wxID_ANY, wx(caption), position, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER),
      name_(name),
      keyAdjust_(keyAdjust),
      style_(style) {
  wxBusyCursor busy;
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto* text = new wxStaticText(this, wxID_ANY, wx(message));
  text->Wrap(400);
  sizer->Add(text, 0, wxALL, 8);
  // The name field takes the caller's style without the button and centring flags, which are meant
  // for the dialog.
  nameField_ = new wxTextCtrl(this, kNameFieldId, wx(name), wxDefaultPosition, wxSize(320, -1),
                              style & ~(wxOK | wxCANCEL | wxCENTRE));
  nameField_->Bind(wxEVT_KEY_DOWN, &ZRSingerNameDialog::OnNameKey, this);
  sizer->Add(nameField_, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
  sizer->Add(new wxStaticText(this, wxID_ANY, "Song key adjust (semitones)"), 0, wxLEFT | wxRIGHT | wxTOP, 8);
  // Runs from -12 to 12 semitones, starting at 0, in steps of keyStep; wxSP_WRAP rolls past either
  // end. The value shown is set later by TransferDataToWindow.
  keyField_ = new wxSpinCtrlDouble(this, kKeyFieldId, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                   wxSP_ARROW_KEYS | wxSP_WRAP, -12, 12, 0, keyStep);
  keyField_->SetDigits(2);
  sizer->Add(keyField_, 0, wxLEFT | wxRIGHT, 8);
  wxStdDialogButtonSizer* buttons = CreateStdDialogButtonSizer(wxOK | wxCANCEL | wxAPPLY);
  // The event table sends this relabelled Apply button to OnClearSingersButton.
  if (wxWindow* apply = FindWindow(wxID_APPLY)) apply->SetLabel(wx(ZRString("Clear Singers")));
  if (wxSizer* separated = CreateSeparatedSizer(buttons)) sizer->Add(separated, 0, wxEXPAND | wxALL, 8);
  SetSizerAndFit(sizer);
  if (style & wxCENTRE) Centre();
}

ZRSingerNameHistory& ZRSingerNameDialog::history() {
  // An assigned history_ takes precedence; otherwise the shared history is used.
  return history_ != nullptr ? *history_ : ZRSingerNameHistory::get();
}

void ZRSingerNameDialog::applyAutocomplete() {
  // Snapshots the history's names for F5 and forgets any completion in progress.
  completions_ = history().populate();
  completedFrom_ = completedTo_ = ZRString();
}

int ZRSingerNameDialog::ShowModal() {
  applyAutocomplete();
  return wxDialog::ShowModal();
}

bool ZRSingerNameDialog::TransferDataToWindow() {
  // ChangeValue sets the text without a text-changed event; the caret goes to the end, so typing
  // appends.
  nameField_->ChangeValue(wx(name_));
  nameField_->SetFocus();
  nameField_->SetInsertionPointEnd();
  keyField_->SetValue(keyAdjust_);
  return true;
}

bool ZRSingerNameDialog::TransferDataFromWindow() {
  name_ = zr(nameField_->GetValue());
  keyAdjust_ = keyField_->GetValue();
  return true;
}

void ZRSingerNameDialog::OnOK(wxCommandEvent&) {
  // If validation or transfer fails, the dialog stays open.
  if (!Validate() || !TransferDataFromWindow()) return;
  // Only a confirmed name enters the history.
  history().add(name_);
  EndModal(wxID_OK);
}

void ZRSingerNameDialog::OnClearSingersButton(wxCommandEvent&) {
  history().clear();
  // The snapshot is emptied too, so F5 finds nothing for the rest of this dialog.
  completions_.clear();
  showMessageDialog(ZRString("All singers have been cleared from autocomplete"), ZRString("Message"), this);
}

void ZRSingerNameDialog::OnNameKey(wxKeyEvent& event) {
  // Any other key goes on to the text control's default handling.
  if (event.GetKeyCode() != WXK_F5) {
    event.Skip();
    return;
  }
  const ZRString shown = zr(nameField_->GetValue());
  // F5 again on the name it gave: the next name with the same start.
  const bool again = !completedTo_.empty() && shown == completedTo_;
  const ZRString typed = again ? completedFrom_ : shown;
  const int length = typed.len();
  // With nothing typed there is nothing to complete.
  if (length == 0) return;
  std::vector<const ZRString*> matches;
  for (const ZRString& n : completions_) {
    // Case-insensitive match on the first length characters, kept in the snapshot's order.
    if (n.len() >= length && n.left(length).icmp(typed) == 0) matches.push_back(&n);
  }
  if (matches.empty()) return;
  // Example: with completions John and Joan and "jo" typed, the first F5 shows John; F5 again
  // finds John at index 0 and shows Joan; a third F5 wraps back to John.
  size_t next = 0;
  if (again) {
    for (size_t i = 0; i < matches.size(); ++i) {
      // If completedTo_ is no longer among the matches, next stays 0 and the first match is shown.
      if (*matches[i] == completedTo_) next = (i + 1) % matches.size();
    }
  }
  completedFrom_ = typed;
  completedTo_ = *matches[next];
  nameField_->ChangeValue(wx(completedTo_));
  nameField_->SetInsertionPointEnd();
}

void installSingerNameDialog(wxWindow* parent) {
  promptParent = parent;
  // A null parent unregisters the prompt.
  setSingerPrompt(parent != nullptr ? &askWithDialog : nullptr);
}
