/*
 * Handles the library's list commands: list buttons (new, delete, import, export, add, sort,
 * shuffle, clear, move rows, highlight, media-type filters), keyboard and double-click handling on
 * the browser and both track tables, and the tables' context menus. Most actions resolve their
 * target at run time, either the focused table's list or the main playlist's list, and return when
 * it is missing. Track rows reach the side list through addTracksFromCurrentListToSidelist, which
 * asks for a singer when the side list is a karaoke rotation. Menu entries carry an integer id in
 * their pointer parameter and are looked up in a fixed command table.
 */
#include "actions_dj/skin/zr_list_actions.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "actions_dj/action_controls.h"
#include "actions_dj/action_dialogs.h"
#include "actions_dj/action_support.h"
#include "actions_dj/background_analysis.h"
#include "actions_dj/deck_loading.h"
#include "actions_dj/library_dialogs.h"
#include "actions_dj/preview_actions.h"
#include "actions_dj/skin/zr_library_dialog_actions.h"
#include "actions_dj/skin/zr_library_nodes.h"
#include "actions_dj/skin/zr_search_box.h"
#include "common/action_ids.h"
#include "common/text_ids.h"
#include "common/zr_logging.h"
#include "database/zr_database.h"
#include "database/zr_list.h"
#include "dsp/engine/sound_source.h"
#include "gui/zr_node_events.h"
#include "gui_nodes/zr_node_browser.h"
#include "gui_nodes/zr_node_playlist.h"
#include "gui_nodes/zr_singer_prompt.h"

namespace {

// Null when the skin has no main playlist table; sidelistList does the same for the side table.
ZRList* playlistList() {
  ZRNodePlaylist* table = libraryPlaylist();
  return table != nullptr ? table->getList() : nullptr;
}

ZRList* sidelistList() {
  ZRNodePlaylist* table = librarySidelist();
  return table != nullptr ? table->getList() : nullptr;
}

// The focused table's list, strictly (row commands act on nothing without a focused table).
ZRList* focusedListStrict() {
  return focusedTableList(false);
}

std::string lowerAscii(std::string text) {
  // Only the ASCII letters A to Z are lowered, so UTF-8 multi-byte sequences pass through
  // unchanged.
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The writer is a ZRList member such as exportListAsM3U. The chosen path gets the suffix unless it
// already contains it, and a failed write is both logged and shown to the user.
void exportFocusedList(const char* wildcard, const char* suffix, bool (ZRList::*writer)(const ZRString&)) {
  if (libraryPlaylist() == nullptr) return;
  ZRList* list = focusedTableList(true);
  if (list == nullptr) return;
  ZRString path;
  if (!chooseFileToSave(languageText(txt_saveas_list_title), ZRString(wildcard), path)) return;
  const ZRString target = exportPathWithSuffix(path, suffix);
  if (!(list->*writer)(target)) {
    ZRLOG("error: the list could not be written to %s", target.utf8().c_str());
    showActionMessage(ZRString("The list could not be written to ") + target, ZRString());
  }
}

void moveFocusedCursorRow(void (ZRList::*move)(int32_t)) {
  // Each row-moving member is called with -1.
  if (ZRList* list = focusedListStrict()) (list->*move)(-1);
}

// The main track table's cursor row moves to the top of the focused table's list.
void focusedCursorRowToTop() {
  moveFocusedCursorRow(&ZRList::dragTop);
}

// A mediaType from 0 to 2 leaves exactly its own button switched on; -1 switches all three off.
void setFilterButtons(int mediaType) {
  ZRActionControls& controls = actionControls();
  controls.setSwitched(ACT_list_filter_audio, -1, mediaType == 0, false);
  controls.setSwitched(ACT_list_filter_video, -1, mediaType == 1, false);
  controls.setSwitched(ACT_list_filter_karaoke, -1, mediaType == 2, false);
}

// The singer of a karaoke row; false when the user cancelled.
bool askSinger(ZRString* name, float* keyAdjust) {
  const int step = settingInt(settings::KeyStepperSemitone);
  // The setting picks the key step: 2 gives half a semitone, 3 a quarter, and any other value a
  // whole semitone.
  const float keyStep = step == 2 ? 0.5f : (step == 3 ? 0.25f : 1.0f);
  return promptForSinger(name, keyAdjust, keyStep);
}

}  // namespace

// ---- Buttons -------------------------------------------------------------------------------------------

void FNewList(int value, int param, int deck, ZRDrawNode*) {
  RUN_ON_MAIN_THREAD(FNewList, value, param, deck);
  // The browser asks for the name.
  if (ZRNodeBrowser* browser = libraryBrowser()) browser->addList(ZRString(), nullptr);
}

void FDeleteList(int value, int param, int deck, ZRDrawNode*) {
  RUN_ON_MAIN_THREAD(FDeleteList, value, param, deck);
  // Only a user list at the browser's cursor goes, after confirmation.
  if (ZRNodeBrowser* browser = libraryBrowser()) browser->deleteList(-1, true);
}

void FImportList(int value, int param, int deck, ZRDrawNode*) {
  RUN_ON_MAIN_THREAD(FImportList, value, param, deck);
  if (libraryPlaylist() == nullptr) return;
  ZRList* list = focusedTableList(true);
  if (list == nullptr) return;
  // Importing into the search results would be lost at the next keystroke: leave the search first, and
  // import into the list shown then.
  if (list->getType() == ZRList::kTypeSearchResults) {
    FSearchStop(0, 0, -1, nullptr);
    list = focusedTableList(true);
    if (list == nullptr) return;
  }
  std::vector<ZRString> paths;
  // Guards against the list being deleted while the file chooser is open.
  const ZRList::Noted noted(list);
  if (!chooseFilesToOpen(languageText(txt_load_list_title), ZRString("List (*.tvl, *.m3u)|*.tvl;*.m3u"),
                         false, paths) ||
      !noted.stillThere()) {
    return;
  }
  // Only the first chosen file is imported. A value of 100, which the add dialog's list button
  // passes, makes the second argument false; every other value makes it true.
  if (!list->importList(paths.front(), value != 100)) {
    showActionMessage(ZRString("The list file could not be read: ") + paths.front(), ZRString());
  }
}

void FExportListAsM3U(int value, int param, int deck, ZRDrawNode*) {
  RUN_ON_MAIN_THREAD(FExportListAsM3U, value, param, deck);
  exportFocusedList("List (*.m3u)|*.m3u", ".m3u", &ZRList::exportListAsM3U);
}

void FExportListAsCSV(int value, int param, int deck, ZRDrawNode*) {
  RUN_ON_MAIN_THREAD(FExportListAsCSV, value, param, deck);
  exportFocusedList("List (*.csv)|*.csv", ".csv", &ZRList::exportListAsCSV);
}

// The search is case-insensitive and looks for the suffix anywhere in the path, not just at its
// end. So "Mix.M3U" is returned unchanged, while "mix" becomes "mix.m3u". The suffix itself must
// be given in lower case, because only the path is lowered.
ZRString exportPathWithSuffix(const ZRString& path, const char* suffix) {
  const std::string text = path.utf8();
  if (lowerAscii(text).find(suffix) != std::string::npos) return path;
  return ZRString(text + suffix);
}

void FAddFiles(int value, int param, int deck, ZRDrawNode*) {
  RUN_ON_MAIN_THREAD(FAddFiles, value, param, deck);
  // Files always go into the main playlist's list, whichever table has the focus.
  ZRList* list = playlistList();
  if (list == nullptr) return;
  const ZRString wildcard =
      languageText(txt_all_supported_files) +
      ZRString(
          "|*.mp3;*.wav;*.wma;*.ogg;*.m4a;*.mp4;*.aif;*.aiff;*.flac;*.cda;*.mpg;*.m4v;*.avi;*.asf;*.wmv;"
          "*.m2v;*.mkv;*.flv;*.mpeg;*.mov;*.zip;*.aac;*.divx|MPEG Layer 3 (*.mp3)|*.mp3");
  std::vector<ZRString> paths;
  if (!chooseFilesToOpen(languageText(txt_addfile_title), wildcard, true, paths)) return;
  for (const ZRString& path : paths) list->addFile(path);
}

void FAddDir(int value, int param, int deck, ZRDrawNode*) {
  RUN_ON_MAIN_THREAD(FAddDir, value, param, deck);
  ZRList* list = playlistList();
  if (list == nullptr) return;
  ZRString folder;
  // Passing true includes the folder's subfolders, as a dropped folder does.
  if (chooseFolder(languageText(txt_addfolder_title), folder)) list->addFolder(folder, true);
}

void FSortList(int value, int param, int deck, ZRDrawNode* node) {
  // Posted, the menu opens at the table's corner: the button may be gone by then.
  RUN_ON_MAIN_THREAD(FSortList, value, param, deck);
  ZRNodePlaylist* table = focusedTable();
  if (table == nullptr) return;
  float x = 0, y = 0;
  // Without a node, the menu opens at (0, 0).
  if (node != nullptr) node->getAbsolutePosition(x, y);
  table->showSortMenu(x, y);
}

void FShuffle(int, int, int, ZRDrawNode*) {
  // Not posted to the main thread, unlike the actions above; it runs on whatever thread calls it,
  // as the row commands below do.
  if (ZRList* list = focusedListStrict()) list->shuffle();
}

void FClearList(int value, int param, int deck, ZRDrawNode*) {
  RUN_ON_MAIN_THREAD(FClearList, value, param, deck);
  ZRList* list = focusedListStrict();
  // An empty list asks nothing.
  if (list == nullptr || list->getCount() < 1) return;
  // The serial is captured together with the pointer so withRegisteredList can match the list that
  // was asked about.
  const uint64_t serial = list->serial();
  askYesNo(languageText(txt_confirm_clear_list), languageText(txt_confirm_clear), [list, serial] {
    // The list may have been deleted while the question was open.
    // Files still queued for the list from before would otherwise fill it again.
    ZRList::withRegisteredList(list, serial, [](ZRList* l) { l->clearDroppingQueuedAdditions(); });
  });
}

void FRemoveLine(int, int, int, ZRDrawNode*) {
  if (ZRList* list = focusedListStrict()) list->remove(-1, true);
}

void FDragLineUp(int, int, int, ZRDrawNode*) {
  moveFocusedCursorRow(&ZRList::dragUp);
}
void FDragLineDown(int, int, int, ZRDrawNode*) {
  moveFocusedCursorRow(&ZRList::dragDown);
}
void FDragLineTop(int, int, int, ZRDrawNode*) {
  moveFocusedCursorRow(&ZRList::dragTop);
}
void FDragLineBottom(int, int, int, ZRDrawNode*) {
  moveFocusedCursorRow(&ZRList::dragBottom);
}

void FSetHighlightColor(int, int param, int, ZRDrawNode*) {
  // Only highlight values from -1 to 6 are accepted; anything else is ignored.
  if (param < -1 || param > 6) return;
  if (ZRList* list = focusedListStrict()) list->setHighlight(param, -1);
}

// The param names the button that was clicked, and its media type is returned only when that
// button is now on. For example, param 1 with video off gives -1, which ends filtering. Any param
// other than 0 to 2 also gives -1.
int resolveMediaTypeFilter(int param, bool audioOn, bool videoOn, bool karaokeOn) {
  switch (param) {
    case 0:
      return audioOn ? 0 : -1;
    case 1:
      return videoOn ? 1 : -1;
    case 2:
      return karaokeOn ? 2 : -1;
    default:
      return -1;
  }
}

void SetFilteringForAllLists(int mediaType) {
  // The automix and the rotation lists are queues the show plays from: they keep every row.
  ZRList::forEachList([](ZRList* list) {
    if (list->getType() == ZRList::kTypeAutomix || list->getType() == ZRList::kTypeKaraokeRotation ||
        list->getIsKaraokeSingersRotationList()) {
      list->setAllowFiltering(false);
    }
  });
  // Only the media type is set; every other criterion is -1 or empty, and the two date bounds are
  // -1.
  ZRList::filterAllLists(nullptr, mediaType, -1, -1, -1, -1, ZRString(), ZRString(), false, -1, -1, false);
}

void FSetFiltering(int, int param, int, ZRDrawNode*) {
  ZRActionControls& controls = actionControls();
  const int mediaType = resolveMediaTypeFilter(param, controls.getSwitched(ACT_list_filter_audio, -1),
                                               controls.getSwitched(ACT_list_filter_video, -1),
                                               controls.getSwitched(ACT_list_filter_karaoke, -1));
  if (mediaType < 0) {
    ZRList::endFilteringForAllLists(false);
  } else {
    SetFilteringForAllLists(mediaType);
  }
  // Syncing the buttons afterwards keeps at most one on: switching video on while audio is on
  // turns audio off.
  setFilterButtons(mediaType);
}

void FSelectPlaylistTab(int, int, int, ZRDrawNode*) {
  // The tab has nothing to select in this skin layout.
}

// ---- Track tables and browser --------------------------------------------------------------------------

void addTracksFromCurrentListToSidelist() {
  ZRList* source = playlistList();
  ZRList* destination = sidelistList();
  if (source == nullptr || destination == nullptr) return;
  // The rotation path adds only the cursor row, and only when the source has no inserted rows; a
  // non-empty answer to the singer question is required only for the name merge below.
  if (destination->getIsKaraokeSingersRotationList()) {
    const int32_t cursor = source->getMainCursor();
    TZRListTrack row;
    if (cursor < 0 || source->getTotalInserted() > 0 || !source->getRowData(cursor, &row)) return;
    ZRString name = row.singerName;
    float keyAdjust = row.keyAdjust;
    const ZRList::Noted noted(destination);
    if (!askSinger(&name, &keyAdjust) || !noted.stillThere()) return;
    TZRListTrack added;
    added.trackId = row.trackId;
    added.singerName = name;
    added.keyAdjust = keyAdjust;
    // An empty name never matches, so it always makes a new line. A known singer gets the track
    // added to their existing line instead.
    const int32_t existing = name.empty() ? -1 : destination->getFirstLineWithSingerName(name);
    if (existing >= 0) {
      destination->addToLine(added, existing, true);
      destination->setMainCursor(existing, true);
    } else {
      destination->addLine(added, -1, true);
      // The cursor moves onto the line just appended.
      destination->setMainCursor(destination->getCount() - 1, true);
    }
    return;
  }
  // When the source has inserted rows, they all go to the side list and the cursor row is not
  // handled separately.
  if (source->getTotalInserted() > 0) {
    source->addAllLinesToList(destination, true);
    return;
  }
  TZRListTrack row;
  TZRDatabaseTrack track;
  const int32_t cursor = source->getMainCursor();
  if (cursor < 0 || !source->getRowDataFull(cursor, &row, &track)) return;
  TZRListTrack added;
  added.trackId = row.trackId;
  // Media type 2 is karaoke, matching the filter buttons' numbering.
  if (track.mediaType == 2) {
    // A karaoke song carries its singer; a cancelled question still adds the song, without one.
    const ZRList::Noted noted(destination);
    float keyAdjust = 0;
    if (!askSinger(&added.singerName, &keyAdjust)) added.singerName = ZRString();
    if (!noted.stillThere()) return;
  }
  destination->addLine(added, -1, true);
}

namespace {

// A double click (or Enter) on a track loads it into the first stopped deck: that is what a DJ at the
// decks expects of it. Only a karaoke host, whose side table shows the singers' rotation, adds the track
// to the rotation with it (the singer is asked for). The automix queue is filled by dragging tracks onto
// the side table or with the table menu's "add to list".
void queueOrLoadCursorSong(ZRDrawNode* node) {
  // The node table holds a side-list node even for a skin that does not place one.
  ZRNodePlaylist* side = librarySidelist();
  ZRList* sideList = side != nullptr ? side->getList() : nullptr;
  // A hidden side table, even a rotation, falls through to loading a deck.
  if (sideList != nullptr && sideList->getIsKaraokeSingersRotationList() &&
      side->getIsShownAndTestParentsToo()) {
    addTracksFromCurrentListToSidelist();
    return;
  }
  int deck = 0;
  // The first of decks 0 and 1 that exists and is not playing is chosen. If both are playing, deck
  // 0 is used.
  for (int d : {0, 1}) {
    if (CSoundSource* player = deckAt(d); player != nullptr && !player->IsPlaying()) {
      deck = d;
      break;
    }
  }
  FDeck_LoadFromCursor(-1, 0, deck, node);
}

}  // namespace

void OnDoubleClickPlaylist(int, int, int, ZRDrawNode* node) {
  queueOrLoadCursorSong(node);
}

void OnDoubleClickSidelist(int, int, int, ZRDrawNode*) {
  focusedCursorRowToTop();
}

// Left moves focus to the browser, Right or Tab to the side list, and Enter acts like a double
// click. Other keys return false so they can be handled elsewhere.
bool OnCharPlaylist(int key, int, ZRDrawNode* node) {
  switch (key) {
    case ZRKeyLeft:
      focusLibraryNode(libraryBrowser());
      return true;
    case ZRKeyRight:
    case ZRKeyTab:
      focusLibraryNode(librarySidelist());
      return true;
    case ZRKeyEnter:
      queueOrLoadCursorSong(node);
      return true;
    default:
      return false;
  }
}

bool OnCharSidelist(int key, int, ZRDrawNode*) {
  switch (key) {
    case ZRKeyLeft:
      focusLibraryNode(libraryPlaylist());
      return true;
    case ZRKeyTab:
      focusLibraryNode(libraryBrowser());
      return true;
    case ZRKeyEnter:
      focusedCursorRowToTop();
      return true;
    default:
      return false;
  }
}

bool OnCharBrowser(int key, int, ZRDrawNode*) {
  // Only Tab and Right are taken; focus moves to the main table.
  if (key != ZRKeyTab && key != ZRKeyRight) return false;
  focusLibraryNode(libraryPlaylist());
  return true;
}

namespace {

ZRList* listOfTable(ZRDrawNode* node) {
  // Null for any node that is not a track table, so the commands below do nothing there.
  auto* table = dynamic_cast<ZRNodePlaylist*>(node);
  return table != nullptr ? table->getList() : nullptr;
}

void loadDeckFromMenu(ZRDrawNode* node, int deck) {
  // Menu decks are counted from 0, while the log shows them counted from 1.
  if (!isPlayerDeck(deck)) {
    ZRLOG("menu command: there is no deck %d to load", deck + 1);
    return;
  }
  FDeck_LoadFromCursor(-1, 0, deck, node);
}

struct TableCommand {
  int command;
  void (*run)(ZRDrawNode* node);
};

// Menu ids map to actions, and each action receives the table node the menu was opened on. Id 520
// passes param -1, so the add dialog shows the add-button message rather than the start-up one.
const TableCommand kTableCommands[] = {
    {100, [](ZRDrawNode* node) { FPreview(-1, kPreviewFromMenu, -1, node); }},
    {110,
     [](ZRDrawNode* node) {
       // Id 110 makes the main cursor's row the next row.
       if (ZRList* list = listOfTable(node)) list->setNextCursor(list->getMainCursor());
     }},
    {120, [](ZRDrawNode*) { addTracksFromCurrentListToSidelist(); }},
    {121,
     [](ZRDrawNode* node) {
       ZRList* list = listOfTable(node);
       ZRList* side = sidelistList();
       // Unlike id 120, this copies every line of the clicked table into the side list and passes
       // false as the second argument.
       if (list != nullptr && side != nullptr) list->addAllLinesToList(side, false);
     }},
    {125, [](ZRDrawNode* node) { FHistoryFilterDate(0, 0, -1, node); }},
    {130,
     [](ZRDrawNode* node) {
       ZRList* list = listOfTable(node);
       // The clicked table's cursor row is used as the side list's row index.
       if (list != nullptr && list->getMainCursor() >= 0) OnAddEditSingerNameSidelist(list->getMainCursor());
     }},
    {200, [](ZRDrawNode* node) { loadDeckFromMenu(node, 0); }},
    {201, [](ZRDrawNode* node) { loadDeckFromMenu(node, 1); }},
    {202, [](ZRDrawNode* node) { loadDeckFromMenu(node, 2); }},
    {203, [](ZRDrawNode* node) { loadDeckFromMenu(node, 3); }},
    {300, [](ZRDrawNode* node) { FAnalyzeSongFromCursor(0, 0, -1, node); }},
    {301, [](ZRDrawNode* node) { FAnalyzeAllSongsFromList(0, 0, -1, node); }},
    {400, [](ZRDrawNode* node) { FEditFileInfo(0, 0, -1, node); }},
    {500,
     [](ZRDrawNode* node) {
       if (auto* table = dynamic_cast<ZRNodePlaylist*>(node)) table->physicallyRemoveFiles();
     }},
    {510,
     [](ZRDrawNode* node) {
       if (auto* table = dynamic_cast<ZRNodePlaylist*>(node)) table->removeDeadFiles();
     }},
    {520, [](ZRDrawNode* node) { FAddDialog(0, -1, -1, node); }},
    {525, [](ZRDrawNode* node) { FExportListAsM3U(0, 0, -1, node); }},
    {526, [](ZRDrawNode* node) { FExportListAsCSV(0, 0, -1, node); }},
    {530, [](ZRDrawNode* node) { FClearList(0, 0, -1, node); }},
};

int commandOf(void* param) {
  // The menu parameter carries the id as a pointer-sized integer: (void*)120 gives 120.
  return static_cast<int>(reinterpret_cast<intptr_t>(param));
}

}  // namespace

void runTableMenuCommand(ZRDrawNode* node, int command) {
  if (node == nullptr) return;
  for (const TableCommand& c : kTableCommands) {
    // The first entry with a matching id runs; an unknown id is only logged.
    if (c.command == command) return c.run(node);
  }
  ZRLOG("menu command not understood (OnMenuCommand_Playlist_or_Sidelist)");
}

void runBrowserMenuCommand(ZRDrawNode* node, int command) {
  if (node == nullptr) return;
  // The browser's ids are separate from the tables': its 130 exports to M3U, while the tables' 130
  // edits a singer.
  if (command == 130) return FExportListAsM3U(0, 0, -1, node);
  if (command == 131) return FExportListAsCSV(0, 0, -1, node);
  ZRLOG("menu command not understood (OnMenuCommand_Browser)");
}

void OnMenuCommand_Playlist_or_Sidelist(ZRDrawNode* node, int, void* param) {
  runTableMenuCommand(node, commandOf(param));
}

void OnMenuCommand_Browser(ZRDrawNode* node, int, void* param) {
  runBrowserMenuCommand(node, commandOf(param));
}
