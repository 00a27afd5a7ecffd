/*
 * Opens the modal "Reorder columns" dialog for a track table and sends its Up and Down buttons to
 * that table. ShowReorderColumnsDialog registers the button routes once, builds the layout,
 * attaches the table as the dialog's playlistNode and fills the list before running the dialog.
 * Each button press then reaches move, which reads the list's selection and asks the table to
 * shift that column and refill the list.
 */
#include "main_dj/column_order_dialog.h"

#include <wx/listbox.h>

#include <mutex>

#include "common/zr_logging.h"
#include "gui/tarvo_wdr.h"
#include "gui/zr_message_dialogs.h"
#include "gui_nodes/zr_control_support.h"
#include "gui_nodes/zr_node_playlist.h"
#include "main_dj/zr_catch_events_dialog.h"
#include "main_dj/zr_main_frame.h"
#include "main_dj/zr_shell.h"

namespace {

bool move(CCatchEventsDialog& dialog, wxCommandEvent& event) {
  auto* list = dynamic_cast<wxListBox*>(dialog.FindWindow(ID_COLUMNS_LIST));
  // With no table or no list nothing moves, but the route still answers true, as it does after a
  // move.
  if (dialog.playlistNode == nullptr || list == nullptr) return true;
  // The button's id picks the direction: true for ID_COLUMNS_UP, false for ID_COLUMNS_DOWN. With
  // nothing selected, wxListBox::GetSelection gives wxNOT_FOUND (-1), which is passed on as it is.
  dialog.playlistNode->moveColumnAndUpdateListBox(list->GetSelection(), event.GetId() == ID_COLUMNS_UP, list);
  return true;
}

void addRoutes() {
  // call_once keeps repeated openings of the dialog from registering the two routes again.
  static std::once_flag once;
  std::call_once(once, [] {
    for (int id : {ID_COLUMNS_UP, ID_COLUMNS_DOWN}) addDialogRoute(ZRDialogEventKind::Button, id, move);
  });
}

}  // namespace

void ShowReorderColumnsDialog(ZRNodePlaylist* table) {
  if (table == nullptr) return;
  addRoutes();
  CCatchEventsDialog dialog(theShell().MainFrame, wxID_ANY, "Reorder columns");
  OrderColumnsDialogFunc(&dialog, true, true);
  // playlistNode must be set before runDialogModal, because move reads it on every button press.
  dialog.playlistNode = table;
  table->populateListBox_HeaderColumns(dynamic_cast<wxListBox*>(dialog.FindWindow(ID_COLUMNS_LIST)));
  dialog.CentreOnParent(wxBOTH);
  runDialogModal(dialog);
}

void showReorderColumnsDialog(int, int, int, ZRDrawNode* node) {
  // The dialog is shown only when this runs on the main thread.
  if (!isOnMainThread()) {
    ZRLOG("error: the column order dialog is opened from the main thread only; not shown");
    return;
  }
  ShowReorderColumnsDialog(dynamic_cast<ZRNodePlaylist*>(node));
}
