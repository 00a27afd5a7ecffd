// The library dialogs' windows. The add dialog: laid out by AddToListDialogFunc with the language texts and
// the message, "Add folder" the default button; a button closes it after its way ran, the iTunes button
// without a main playlist table leaves it open, and Escape closes it running nothing. The tag editor: a
// CCatchEventsDialog laid out by EditTagDialogFunc, filled from the fields and read back on Update only.

#include "main_dj/library_dialogs_window.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <string>

#include "actions_dj/action_support.h"
#include "actions_dj/library_dialogs.h"
#include "common/language_tables.h"
#include "common/text_ids.h"
#include "gui/tarvo_wdr.h"
#include "gui/zr_message_dialogs.h"
#include "main_dj/zr_catch_events_dialog.h"
#include "main_dj/zr_events_add_dialog.h"
#include "main_window_rig.h"
#include "support/display_required.h"

namespace orvel_test {
namespace {

// Each flag that must change defaults to the opposite of what the test expects, so a step that
// never ran makes the test fail.
struct Seen {
  bool addDialog = false;
  std::string message, folderLabel;
  bool folderIsDefault = false;
  bool openAfterITunes = false, openAfterFiles = true, openAfterEscape = true;
};
Seen seen;
// Picks the script that answer plays on the add dialog.
enum class Press { FilesAfterITunes, Escape } press;

// Sends a button event, with the button as its object, straight to the dialog's handler, much as a
// click would.
void click(wxDialog& dialog, int id) {
  wxCommandEvent event(wxEVT_BUTTON, id);
  event.SetEventObject(dialog.FindWindow(id));
  dialog.GetEventHandler()->ProcessEvent(event);
}

// The modal runner: any dialog other than the add dialog is cancelled at once. The add dialog is
// shown without a modal loop so IsShown reveals whether a button closed it, and it is hidden again
// before returning.
int answer(wxDialog& dialog) {
  auto* add = dynamic_cast<CEventsAddDialog*>(&dialog);
  seen.addDialog = add != nullptr;
  if (add == nullptr) return wxID_CANCEL;
  if (auto* text = dynamic_cast<wxStaticText*>(dialog.FindWindow(ID_ADD_MESSAGE)))
    seen.message = std::string(text->GetLabel().utf8_str());
  if (wxWindow* folder = dialog.FindWindow(ID_ADD_FOLDER)) {
    seen.folderLabel = std::string(folder->GetLabel().utf8_str());
    seen.folderIsDefault = dialog.GetDefaultItem() == folder;
  }
  dialog.Show();
  if (press == Press::FilesAfterITunes) {
    click(dialog, ID_ADD_ITUNES);
    seen.openAfterITunes = dialog.IsShown();
    click(dialog, ID_ADD_FILES);
    seen.openAfterFiles = dialog.IsShown();
  } else {
    // Escape is sent as a char-hook event, which a dialog sees before any focused control does.
    wxKeyEvent escape(wxEVT_CHAR_HOOK);
    escape.m_keyCode = WXK_ESCAPE;
    dialog.GetEventHandler()->ProcessEvent(escape);
    seen.openAfterEscape = dialog.IsShown();
  }
  dialog.Hide();
  return wxID_CANCEL;
}

TEST(AddDialogWindow, ButtonsCloseItAfterTheirWayAndTheITunesButtonWithoutATableLeavesItOpen) {
  if (!ensureToolkitForRenderThread()) ORVEL_SKIP_WITHOUT_DISPLAY() << "no display";
  // The window dialogs are installed with no main playlist table, which is why the iTunes button
  // should leave the dialog open; at the end an empty set replaces them.
  installLibraryDialogsWindow(nullptr);
  setModalRunner(&answer);
  const std::string message = "Your library is empty.\nAdd music:";
  seen = Seen();
  press = Press::FilesAfterITunes;
  showAddDialog(ZRString(message.c_str()));
  EXPECT_TRUE(seen.addDialog);
  EXPECT_EQ(seen.message, message);
  EXPECT_EQ(seen.folderLabel, languageText(txt_add_folder).utf8());
  EXPECT_TRUE(seen.folderIsDefault);
  EXPECT_TRUE(seen.openAfterITunes) << "no main playlist table: the iTunes button does nothing";
  EXPECT_FALSE(seen.openAfterFiles);
  press = Press::Escape;
  showAddDialog(ZRString(message.c_str()));
  EXPECT_FALSE(seen.openAfterEscape);
  setModalRunner(nullptr);
  installLibraryDialogs({});
}

// keyShown stays -2 when the form has no key choice; result is what the runner returns to
// editTagFields.
struct TagForm {
  bool catchEvents = false;
  std::string path, title, filenameGroup;
  int keyShown = -2;
  int result = wxID_CANCEL;
} tagForm;

// The runner reads the form as laid out, edits the title and key as a user would, and ends with
// the chosen result without ever showing the dialog.
int answerTagForm(wxDialog& dialog) {
  tagForm.catchEvents = dynamic_cast<CCatchEventsDialog*>(&dialog) != nullptr;
  auto text = [&](int id) { return dynamic_cast<wxTextCtrl*>(dialog.FindWindow(id)); };
  if (text(ID_TAG_PATH) == nullptr || text(ID_TAG_TITLE) == nullptr) return wxID_CANCEL;
  tagForm.path = std::string(text(ID_TAG_PATH)->GetValue().utf8_str());
  tagForm.title = std::string(text(ID_TAG_TITLE)->GetValue().utf8_str());
  // FILE_SIZER is only read when the layout set it.
  if (FILE_SIZER != nullptr)
    tagForm.filenameGroup = std::string(FILE_SIZER->GetStaticBox()->GetLabel().utf8_str());
  auto* key = dynamic_cast<wxChoice*>(dialog.FindWindow(ID_TAG_KEY));
  tagForm.keyShown = key != nullptr ? key->GetSelection() : -2;
  // The user retypes the title in capitals and picks another key.
  text(ID_TAG_TITLE)->ChangeValue("SONG");
  if (key != nullptr) key->SetSelection(5);
  return tagForm.result;
}

TEST(TagEditorWindow, TheFormShowsTheFieldsAndUpdateHandsBackTheEdits) {
  if (!ensureToolkitForRenderThread()) ORVEL_SKIP_WITHOUT_DISPLAY() << "no display";
  installLibraryDialogsWindow(nullptr);
  setModalRunner(&answerTagForm);
  // Cancel must leave the fields as they were, while OK copies the title and key edits back; the
  // path stays the same either way.
  for (const int result : {wxID_CANCEL, wxID_OK}) {
    tagForm = TagForm();
    tagForm.result = result;
    ZRTagEditFields fields;
    fields.path = ZRString("/music/song.mp3");
    fields.title = ZRString("Song");
    fields.keyIndex = 3;
    const bool updated = editTagFields(fields);
    EXPECT_TRUE(tagForm.catchEvents);
    EXPECT_EQ(tagForm.path, "/music/song.mp3");
    EXPECT_EQ(tagForm.title, "Song");
    EXPECT_EQ(tagForm.filenameGroup, languageText(txt_tag_filename).utf8());
    EXPECT_EQ(tagForm.keyShown, 3);
    EXPECT_EQ(updated, result == wxID_OK);
    EXPECT_EQ(fields.title.utf8(), result == wxID_OK ? "SONG" : "Song");
    EXPECT_EQ(fields.keyIndex, result == wxID_OK ? 5 : 3);
    EXPECT_EQ(fields.path.utf8(), "/music/song.mp3");
  }
  setModalRunner(nullptr);
  installLibraryDialogs({});
}

}  // namespace
}  // namespace orvel_test
