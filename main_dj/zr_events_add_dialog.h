#pragma once
// CEventsAddDialog: the add dialog's window (laid out by AddToListDialogFunc). Its four buttons run their
// ways while the dialog is still open, so each way's own file, folder or import dialog opens on top of it,
// and close it afterwards, whatever the way did (a cancelled file chooser closes it too). The iTunes
// button without a main playlist table does nothing. Escape and the close box close it running nothing.
//
// Threads: main thread only, like every toolkit call.

#include <wx/dialog.h>

class CEventsAddDialog : public wxDialog {
 public:
  // Openers pass the main window as parent, id -1 and the window name "-".
  CEventsAddDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                   const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                   long style = wxDEFAULT_DIALOG_STYLE, const wxString& name = "-");

  void OnButtonAddFiles(wxCommandEvent& event);
  void OnButtonAddDir(wxCommandEvent& event);
  void OnButtonAddITunesLibrary(wxCommandEvent& event);
  void OnButtonAddList(wxCommandEvent& event);

 private:
  void OnCharHook(wxKeyEvent& event);
  wxDECLARE_EVENT_TABLE();
};
