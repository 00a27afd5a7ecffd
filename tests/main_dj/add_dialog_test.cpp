// The add dialog's window: laid out by AddToListDialogFunc with the language texts and the message, "Add
// folder" the default button; a button closes it after its way ran, the iTunes button without a main
// playlist table leaves it open, and Escape closes it running nothing.

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/stattext.h>

#include <string>

#include "actions_dj/action_support.h"
#include "actions_dj/library_dialogs.h"
#include "common/language_tables.h"
#include "common/text_ids.h"
#include "gui/tarvo_wdr.h"
#include "gui/zr_message_dialogs.h"
#include "main_dj/library_dialogs_window.h"
#include "main_dj/zr_events_add_dialog.h"
#include "main_window_rig.h"
#include "support/display_required.h"

namespace orvel_test {
namespace {

// Stands in for the modal loop so that showAddDialog's dialog is checked and driven without
// blocking. answer records the message, the folder button's label and whether that button is the
// default into the global seen, then acts as the global press says and notes after each action
// whether the dialog is still shown. The test sets press before each showAddDialog call and reads
// seen afterwards. The open flags start at the opposite of what the test expects, so an action
// that never ran fails.
struct Seen {
  bool addDialog = false;
  std::string message, folderLabel;
  bool folderIsDefault = false;
  bool openAfterITunes = false, openAfterFiles = true, openAfterEscape = true;
};
Seen seen;
enum class Press { FilesAfterITunes, Escape } press;

// Sets the button as the event object, as a real click would, and handles the event at once
// through the dialog's handler.
void click(wxDialog& dialog, int id) {
  wxCommandEvent event(wxEVT_BUTTON, id);
  event.SetEventObject(dialog.FindWindow(id));
  dialog.GetEventHandler()->ProcessEvent(event);
}

int answer(wxDialog& dialog) {
  auto* add = dynamic_cast<CEventsAddDialog*>(&dialog);
  seen.addDialog = add != nullptr;
  // Any other dialog is answered with a cancel and leaves the other fields of seen unchanged.
  if (add == nullptr) return wxID_CANCEL;
  if (auto* text = dynamic_cast<wxStaticText*>(dialog.FindWindow(ID_ADD_MESSAGE)))
    seen.message = std::string(text->GetLabel().utf8_str());
  if (wxWindow* folder = dialog.FindWindow(ID_ADD_FOLDER)) {
    seen.folderLabel = std::string(folder->GetLabel().utf8_str());
    seen.folderIsDefault = dialog.GetDefaultItem() == folder;
  }
  // The dialog must be shown, or IsShown could not tell whether a button closed it.
  dialog.Show();
  if (press == Press::FilesAfterITunes) {
    click(dialog, ID_ADD_ITUNES);
    seen.openAfterITunes = dialog.IsShown();
    click(dialog, ID_ADD_FILES);
    seen.openAfterFiles = dialog.IsShown();
  } else {
    // Escape is sent as a char hook event, which the dialog sees before any focused control.
    wxKeyEvent escape(wxEVT_CHAR_HOOK);
    escape.m_keyCode = WXK_ESCAPE;
    dialog.GetEventHandler()->ProcessEvent(escape);
    seen.openAfterEscape = dialog.IsShown();
  }
  // Whatever happened, the dialog ends hidden and showAddDialog is told wxID_CANCEL.
  dialog.Hide();
  return wxID_CANCEL;
}

TEST(AddDialogWindow, ButtonsCloseItAfterTheirWayAndTheITunesButtonWithoutATableLeavesItOpen) {
  if (!ensureToolkitForRenderThread()) ORVEL_SKIP_WITHOUT_DISPLAY() << "no display";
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
  // seen is not reset here, so the first call's results remain; only openAfterEscape is written
  // now.
  press = Press::Escape;
  showAddDialog(ZRString(message.c_str()));
  EXPECT_FALSE(seen.openAfterEscape);
  // Restores the normal modal runner and dialogs for the tests that follow.
  setModalRunner(nullptr);
  installLibraryDialogs({});
}

}  // namespace
}  // namespace orvel_test
