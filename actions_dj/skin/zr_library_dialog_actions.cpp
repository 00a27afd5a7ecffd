/*
 * Runs the library actions that open a dialog and then apply what the user chose: a date filter on
 * the history list, the tag editor for the focused table's cursor row, the add dialog and its
 * buttons, the iTunes import chooser, and a side-list row's singer name. Each one looks up its
 * table, list or database first and returns quietly when one is missing. Where a list could be
 * deleted while a dialog is open, a ZRList::Noted taken before the dialog is checked afterwards.
 */
#include "actions_dj/skin/zr_library_dialog_actions.h"

#include <ctime>

#include "actions_dj/action_controls.h"
#include "actions_dj/action_dialogs.h"
#include "actions_dj/action_support.h"
#include "actions_dj/library_dialogs.h"
#include "actions_dj/skin/zr_library_nodes.h"
#include "actions_dj/skin/zr_list_actions.h"
#include "actions_dj/tag_editor.h"
#include "common/text_ids.h"
#include "common/zr_files.h"
#include "common/zr_logging.h"
#include "database/zr_database.h"
#include "database/zr_itunes.h"
#include "database/zr_list.h"
#include "gui_nodes/zr_node_browser.h"
#include "gui_nodes/zr_node_playlist.h"
#include "gui_nodes/zr_singer_prompt.h"

// The instant is kept only within [0, 2147483646], otherwise it becomes -1. The range is one
// 86400-second day with both ends included: instant 1000 gives [1000, 87399]. Either out-pointer
// may be null and is then skipped.
void historyDateRange(int64_t instant, int64_t* from, int64_t* to) {
  const int64_t t = instant < 0 || instant > 2147483646 ? -1 : instant;
  if (from != nullptr) *from = t;
  if (to != nullptr) *to = t + 86399;
}

void FHistoryFilterDate(int value, int param, int deck, ZRDrawNode*) {
  RUN_ON_MAIN_THREAD(FHistoryFilterDate, value, param, deck);
  int64_t instant = -1;
  // The day is asked for before the history list is looked up. A cancelled or None choice ends the
  // filter instead of setting one.
  const bool chosen = chooseDay(instant);
  ZRNodeBrowser* browser = libraryBrowser();
  ZRList* history = browser != nullptr ? browser->getSpecialList(kSpecialHistory) : nullptr;
  if (history == nullptr) return;
  if (!chosen) {
    ZRLOG("selected NONE");
    history->endFiltering(true);
    return;
  }
  int64_t from = -1, to = -1;
  historyDateRange(instant, &from, &to);
  char text[128] = {};
  const std::time_t start = static_cast<std::time_t>(instant);
  std::tm local{};
  // The date text is only formatted when localtime_r succeeds; otherwise it stays empty from its
  // zero initialisation and the log line is still safe.
  if (localtime_r(&start, &local) != nullptr) std::strftime(text, sizeof text, "%c", &local);
  ZRLOG("selected %s (%lld .. %lld)", text, static_cast<long long>(from), static_cast<long long>(to));
  // A new date replaces the previous one's filter, which is sticky against the media-type filters.
  history->endFiltering(true);
  // Only from and to are set; every other criterion is passed as -1 or an empty string.
  history->filter(nullptr, -1, -1, -1, -1, -1, ZRString(), ZRString(), false, from, to, true);
}

void FEditFileInfo(int value, int param, int deck, ZRDrawNode*) {
  RUN_ON_MAIN_THREAD(FEditFileInfo, value, param, deck);
  ZRList* list = focusedTableList(false);
  ZRDatabase* database = ZRDatabase::getInstance();
  if (list == nullptr || database == nullptr) return;
  const int32_t cursor = list->getMainCursor();
  TZRListTrack row;
  TZRDatabaseTrack record;
  // The cursor is checked against the row count before the full row and database record are read.
  if (cursor < 0 || cursor >= list->getCount() || !list->getRowDataFull(cursor, &row, &record)) return;
  const ZRTagEditFields opened = tagEditFieldsOf(record);
  ZRTagEditFields edited = opened;
  // The form edits a copy, so opened still holds the values shown and tagEditChanges can tell
  // exactly which fields the user touched.
  if (!editTagFields(edited)) return;
  const ZRTagEditChanges changes = tagEditChanges(opened, edited);
  if (!changes.any()) return;
  const ZRString path = record.tags[kTagFileName];
  // A missing file stops everything before either the file or the database is changed.
  if (!FileExists(path)) {
    showActionMessage(languageText(txt_tag_saving_error), ZRString());
    return;
  }
  // The file's tags are written first, but the database is updated whatever the result; only then
  // is a failed write reported.
  const bool written = writeTagEdits(changes, edited, path);
  // What others stored while the form was open stays: only the user's changes go onto the current record.
  TZRDatabaseTrack current;
  // When the track can no longer be read from the database, the record as it was when the form
  // opened is used as the base.
  if (!database->getTrackIdData(record.id, &current)) current = record;
  applyTagEdits(changes, edited, &current);
  database->addOrUpdate(&current);
  ZRList::markRowsAsDirty(current.id);
  list->setNeedsRefresh();
  if (!written) {
    ZRLOG("error: the tags of %s could not be saved", path.utf8().c_str());
    showActionMessage(languageText(txt_tag_saving_error), ZRString());
  }
}

void iTunesImportDialog(ZRList* list) {
  if (list == nullptr) return;
  ZRiTunes* library = ZRiTunes::getInstance();
  const std::vector<ZRString> choices =
      library != nullptr ? iTunesImportChoices(*library) : std::vector<ZRString>();
  if (choices.empty()) {
    showActionMessage(languageText(txt_itunes_not_installed), ZRString());
    return;
  }
  int selection = 0;
  // Taken before the chooser opens, so the import is skipped when the list was deleted while the
  // user chose.
  const ZRList::Noted noted(list);
  if (!chooseOne(languageText(txt_addsongs_title), choices, selection) || !noted.stillThere()) {
    return;
  }
  if (!iTunesImportChoice(*library, list, selection)) ZRLOG("error: the iTunes import failed");
}

void FAddDialog(int value, int param, int deck, ZRDrawNode*) {
  ZRLOG("FAddDialog param=%d, tag=%d, deck=%d", value, param, deck);
  RUN_ON_MAIN_THREAD(FAddDialog, value, param, deck);
  ZRNodePlaylist* playlist = libraryPlaylist();
  if (playlist == nullptr) return;
  // A param equal to kAddDialogAtStartUp picks the first message, any other param the second; the
  // third text is appended in both cases.
  const ZRString message =
      languageText(param == kAddDialogAtStartUp ? txt_add_dialog_msg1 : txt_add_dialog_msg2) +
      languageText(txt_add_dialog_msg3);
  showAddDialog(message);
}

bool runAddDialogChoice(ZRAddChoice choice) {
  switch (choice) {
    case kAddFiles:
      FAddFiles(0, 0, -1, nullptr);
      return true;
    case kAddFolder:
      FAddDir(0, 0, -1, nullptr);
      return true;
    case kAddITunes: {
      ZRNodePlaylist* playlist = libraryPlaylist();
      if (playlist == nullptr) return false;
      iTunesImportDialog(playlist->getList());
      return true;
    }
    case kAddList:
      // A value of 100 makes FImportList pass false as importList's second argument.
      FImportList(100, 0, -1, nullptr);
      return true;
    case kAddNothing:
      break;
  }
  return false;
}

void OnAddEditSingerNameSidelist(int row) {
  ZRNodePlaylist* sidelist = librarySidelist();
  ZRList* list = sidelist != nullptr ? sidelist->getList() : nullptr;
  if (list == nullptr || row < 0) return;
  ZRString name = list->getSingerName(row);
  float keyAdjust = 0;
  const ZRList::Noted noted(list);
  // Cancelling, an empty name, or a list deleted during the prompt leaves the row unchanged. The
  // key step is 1.0 here, not the setting-based step the other prompt uses.
  if (!promptForSinger(&name, &keyAdjust, 1.0f) || name.empty() || !noted.stillThere()) return;
  list->setSingerName(row, name, 0);
  // A name changes nothing the list reports by itself; the singers list shows names.
  list->callListChangedCallback();
}
