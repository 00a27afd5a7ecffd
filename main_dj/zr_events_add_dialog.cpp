/*
 * Turns each of the dialog's four buttons into a call of runAddDialogChoice with that button's
 * choice, made while the dialog is still shown, and then closes the dialog. A char hook makes
 * Escape close it too.
 */
#include "main_dj/zr_events_add_dialog.h"

#include "actions_dj/skin/zr_library_dialog_actions.h"
#include "gui/tarvo_wdr.h"

// clang-format off
wxBEGIN_EVENT_TABLE(CEventsAddDialog, wxDialog)
  EVT_BUTTON(ID_ADD_FILES, CEventsAddDialog::OnButtonAddFiles)
  EVT_BUTTON(ID_ADD_FOLDER, CEventsAddDialog::OnButtonAddDir)
  EVT_BUTTON(ID_ADD_ITUNES, CEventsAddDialog::OnButtonAddITunesLibrary)
  EVT_BUTTON(ID_ADD_LIST, CEventsAddDialog::OnButtonAddList)
  EVT_CHAR_HOOK(CEventsAddDialog::OnCharHook)
wxEND_EVENT_TABLE();
// clang-format on

CEventsAddDialog::CEventsAddDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                   const wxSize& size, long style, const wxString& name)
    : wxDialog(parent, id, title, pos, size, style, name) {}

void CEventsAddDialog::OnButtonAddFiles(wxCommandEvent&) {
  runAddDialogChoice(kAddFiles);
  Close();
}

void CEventsAddDialog::OnButtonAddDir(wxCommandEvent&) {
  runAddDialogChoice(kAddFolder);
  Close();
}

void CEventsAddDialog::OnButtonAddITunesLibrary(wxCommandEvent&) {
  // This is the only button whose closing depends on the result: when runAddDialogChoice returns
  // false, the dialog stays open.
  if (runAddDialogChoice(kAddITunes)) Close();
}

void CEventsAddDialog::OnButtonAddList(wxCommandEvent&) {
  runAddDialogChoice(kAddList);
  Close();
}

// Without a Cancel button the toolkit would leave Escape unanswered; it closes like the close box.
void CEventsAddDialog::OnCharHook(wxKeyEvent& event) {
  if (event.GetKeyCode() == WXK_ESCAPE) {
    Close();
    return;
  }
  // Every key other than Escape is skipped, so the focused control still receives it.
  event.Skip();
}
