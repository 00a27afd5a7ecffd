/*
 * Fills the library's dialog table with toolkit dialogs: installLibraryDialogsWindow stores the
 * parent and hands installLibraryDialogs one function for each kind of question. Each function
 * runs a modal dialog through runDialogModal and returns whether the user confirmed. Text crosses
 * between ZRString and wxString as UTF-8 in both directions. Output arguments are written only
 * after confirmation.
 */
#include "main_dj/library_dialogs_window.h"

#include <wx/button.h>
#include <wx/calctrl.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/dialog.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/generic/calctrlg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "actions_dj/action_support.h"
#include "actions_dj/library_dialogs.h"
#include "common/text_ids.h"
#include "gui/tarvo_wdr.h"
#include "gui/zr_message_dialogs.h"
#include "main_dj/zr_catch_events_dialog.h"
#include "main_dj/zr_events_add_dialog.h"

namespace {

// Window ids of the one-entry chooser (tests find the controls by them).
enum : int {
  // The one-entry chooser's OK button ends the modal loop with kIdOk, and chooseEntry compares its
  // result with it.
  kIdChoice = 10101,
  kIdOk = 5100,
};

// Set by installLibraryDialogsWindow; until then the dialogs are made without a parent.
// chooseEntry never uses it.
wxWindow* parentWindow = nullptr;

wxString wx(const ZRString& text) {
  return wxString::FromUTF8(text.utf8().c_str());
}
ZRString zr(const wxString& text) {
  return ZRString(std::string(text.utf8_str()));
}

// A button that ends the modal dialog with its own id.
wxButton* endingButton(wxDialog& dialog, int id, const wxString& label) {
  // The lambda holds the dialog by reference; the button is the dialog's child and is destroyed
  // with it, so the reference never outlives it.
  auto* button = new wxButton(&dialog, id, label);
  button->Bind(wxEVT_BUTTON, [&dialog, id](wxCommandEvent&) { dialog.EndModal(id); });
  return button;
}

// Appends to paths without clearing it, so the result reports whether paths holds any entry
// afterwards. wxFD_CHANGE_DIR also moves the process's working directory to the chosen folder.
bool chooseFiles(const ZRString& title, const ZRString& wildcard, bool multiple,
                 std::vector<ZRString>& paths) {
  long style = wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_CHANGE_DIR;
  if (multiple) style |= wxFD_MULTIPLE;
  wxFileDialog dialog(parentWindow, wx(title), "", "", wx(wildcard), style);
  if (runDialogModal(dialog) != wxID_OK) return false;
  wxArrayString chosen;
  dialog.GetPaths(chosen);
  for (const wxString& p : chosen) paths.push_back(zr(p));
  return !paths.empty();
}

// The user is asked before an existing file is chosen. An empty path after OK still gives false.
bool chooseSave(const ZRString& title, const ZRString& wildcard, ZRString& path) {
  wxFileDialog dialog(parentWindow, wx(title), "", "", wx(wildcard),
                      wxFD_SAVE | wxFD_OVERWRITE_PROMPT | wxFD_CHANGE_DIR);
  if (runDialogModal(dialog) != wxID_OK) return false;
  path = zr(dialog.GetPath());
  return !path.empty();
}

bool chooseDir(const ZRString& title, ZRString& path) {
  wxDirDialog dialog(parentWindow, wx(title), "");
  if (runDialogModal(dialog) != wxID_OK) return false;
  path = zr(dialog.GetPath());
  return !path.empty();
}

// Both the date dialog's OK and None buttons end the loop with their own id; only OK, or the stock
// wxID_OK, gives a day, and instant is left as it was otherwise.
bool pickDay(int64_t& instant) {
  wxDialog dialog(parentWindow, wxID_ANY, "Select date", wxDefaultPosition, wxDefaultSize,
                  wxDEFAULT_DIALOG_STYLE, "dialog");
  wxGenericCalendarCtrl* calendar = SelectDateDialogFunc2(&dialog, true, true);
  for (int id : {ID_DATE_OK, ID_DATE_NONE}) {
    dialog.Bind(
        wxEVT_BUTTON, [&dialog, id](wxCommandEvent&) { dialog.EndModal(id); }, id);
  }
  dialog.CentreOnParent();
  const int result = runDialogModal(dialog);
  if (result != ID_DATE_OK && result != wxID_OK) return false;
  const wxDateTime date = calendar->GetDate();
  if (!date.IsValid()) return false;
  // Milliseconds since the epoch, whole seconds taken toward the past.
  const wxLongLong ms = date.GetValue();
  // Integer division truncates toward zero, so negatives are shifted first: -1500 ms becomes -2499
  // / 1000 = -2 s, while 1500 ms gives 1 s.
  instant = static_cast<int64_t>((ms >= 0 ? ms : ms - 999).GetValue() / 1000);
  return true;
}

// A missing id or a window of another type gives null, and callers then skip that field.
template <typename T>
T* control(wxWindow& dialog, int id) {
  return dynamic_cast<T*>(dialog.FindWindow(id));
}

// The labels come from the language texts and the fields from f. The path is shown but never read
// back. A negative keyIndex leaves the key choice at its default.
bool editTags(ZRTagEditFields& f) {
  CCatchEventsDialog dialog(parentWindow, wxID_ANY, wx(languageText(txt_taginfo)));
  EditTagDialogFunc(&dialog, true, true);
  dialog.CentreOnParent();
  const struct {
    int id;
    int text;
  } labels[] = {{ID_TAG_TITLE_LABEL, txt_tag_title},
                {ID_TAG_ARTIST_LABEL, txt_tag_artist},
                {ID_TAG_ALBUM_LABEL, txt_tag_album},
                {ID_TAG_TRACK_LABEL, txt_tag_track},
                {ID_TAG_YEAR_LABEL, txt_tag_year},
                {ID_TAG_GENRE_LABEL, txt_tag_genre},
                {ID_TAG_COMMENT_LABEL, txt_tag_comment},
                {ID_TAG_KEY_LABEL, txt_tag_key},
                {ID_TAG_UPDATE, txt_update},
                {ID_TAG_CANCEL, txt_cancel}};
  for (const auto& l : labels) {
    if (wxWindow* w = dialog.FindWindow(l.id)) w->SetLabel(wx(languageText(l.text)));
  }
  // The two boxes are relabelled only when those sizers exist.
  if (FILE_SIZER != nullptr) FILE_SIZER->GetStaticBox()->SetLabel(wx(languageText(txt_tag_filename)));
  if (TAG_SIZER != nullptr) TAG_SIZER->GetStaticBox()->SetLabel(wx(languageText(txt_taginfo)));
  const struct {
    int id;
    ZRString* value;
  } fields[] = {{ID_TAG_PATH, &f.path},   {ID_TAG_TITLE, &f.title},    {ID_TAG_ARTIST, &f.artist},
                {ID_TAG_ALBUM, &f.album}, {ID_TAG_TRACK, &f.track},    {ID_TAG_YEAR, &f.year},
                {ID_TAG_GENRE, &f.genre}, {ID_TAG_COMMENT, &f.comment}};
  for (const auto& field : fields) {
    if (auto* text = control<wxTextCtrl>(dialog, field.id)) text->ChangeValue(wx(*field.value));
  }
  auto* key = control<wxChoice>(dialog, ID_TAG_KEY);
  if (key != nullptr && f.keyIndex >= 0) key->SetSelection(f.keyIndex);
  // Update and Cancel are the stock OK and Cancel ids: the dialog's own handling ends the loop with them.
  if (runDialogModal(dialog) != ID_TAG_UPDATE) return false;
  for (const auto& field : fields) {
    if (field.id == ID_TAG_PATH) continue;
    if (auto* text = control<wxTextCtrl>(dialog, field.id)) *field.value = zr(text->GetValue());
  }
  // GetSelection returns wxNOT_FOUND (-1) when no key is selected, and that value is stored as it
  // is.
  if (key != nullptr) f.keyIndex = key->GetSelection();
  return true;
}

// The dialog's result is not read here, and the function reports nothing back.
void showAdd(const ZRString& message) {
  CEventsAddDialog dialog(parentWindow, wxID_ANY, wx(languageText(txt_addsongs_title)));
  AddToListDialogFunc(&dialog, true, true);
  const struct {
    int id;
    int text;
  } labels[] = {{ID_ADD_FILES, txt_add_files},
                {ID_ADD_FOLDER, txt_add_folder},
                {ID_ADD_ITUNES, txt_import_itunes},
                {ID_ADD_LIST, txt_import_list}};
  for (const auto& l : labels) {
    if (wxWindow* button = dialog.FindWindow(l.id)) button->SetLabel(wx(languageText(l.text)));
  }
  // The message decides the width: laid out wide first so that only its own line breaks wrap it.
  if (auto* text = dynamic_cast<wxStaticText*>(dialog.FindWindow(ID_ADD_MESSAGE))) {
    text->SetSize(wxSize(1000, text->GetSize().GetHeight()));
    text->SetLabel(wx(message));
    // The toolkit may measure a label of several lines short of its longest line: measured here too.
    wxClientDC measure(text);
    measure.SetFont(text->GetFont());
    const wxSize extent = measure.GetMultiLineTextExtent(wx(message));
    wxSize best = text->GetBestSize();
    // Eight pixels are added to the measured width, so a message measured at 420 px gets at least
    // 428.
    best.x = std::max(best.x, extent.x + 8);
    best.y = std::max(best.y, extent.y);
    text->SetSize(best);
    dialog.GetSizer()->SetItemMinSize(text, best);
  }
  // Return without moving the focus takes the default way: the focused button is the one Return presses.
  if (wxWindow* folder = dialog.FindWindow(ID_ADD_FOLDER)) folder->SetFocus();
  // The sizer's size is also the least the window may take: a window manager's frame cannot squeeze it.
  dialog.GetSizer()->SetSizeHints(&dialog);
  dialog.CentreOnParent();
  runDialogModal(dialog);
}

// The first entry is preselected. The dialog has no parent and is centred on the screen.
bool chooseEntry(const ZRString& title, const std::vector<ZRString>& choices, int& selection) {
  wxDialog dialog(nullptr, wxID_ANY, wx(title));
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  auto* choice = new wxChoice(&dialog, kIdChoice, wxDefaultPosition, wxSize(200, -1));
  for (const ZRString& c : choices) choice->Append(wx(c));
  choice->SetSelection(0);
  row->Add(choice, 0, wxALL, 5);
  row->Add(endingButton(dialog, kIdOk, "OK"), 0, wxALL, 5);
  top->Add(row, 0, wxALIGN_CENTER | wxALL, 15);
  dialog.SetSizerAndFit(top);
  dialog.CentreOnScreen();
  const int result = runDialogModal(dialog);
  // Any other end, such as closing the window, gives false and leaves selection as it was.
  if (result != kIdOk && result != wxID_OK) return false;
  selection = choice->GetSelection();
  return selection >= 0;
}

}  // namespace

// Each call replaces the stored parent and installs a newly filled table.
void installLibraryDialogsWindow(wxWindow* parent) {
  parentWindow = parent;
  ZRLibraryDialogs dialogs;
  dialogs.chooseFilesToOpen = chooseFiles;
  dialogs.chooseFileToSave = chooseSave;
  dialogs.chooseFolder = chooseDir;
  dialogs.chooseDay = pickDay;
  dialogs.editTags = editTags;
  dialogs.showAddDialog = showAdd;
  dialogs.chooseOne = chooseEntry;
  installLibraryDialogs(dialogs);
}
