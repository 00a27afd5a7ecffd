/*
 * Routes the preview buttons either to the filler player or to the preview player. With the filler
 * setting on, presses that do not come from the menu play, pause, mix or seek the filler.
 * Otherwise the file of the cursor row in the list that sourceList picks is opened in, or closed
 * from, the preview player through startStopTrackPreview.
 */
#include "actions_dj/preview_actions.h"

#include "actions_dj/action_controls.h"
#include "actions_dj/action_support.h"
#include "actions_dj/settings_mirrors.h"
#include "actions_dj/zr_engine.h"
#include "common/action_ids.h"
#include "database/zr_database.h"
#include "database/zr_list.h"
#include "dsp/engine/zr_preview_player.h"
#include "dsp/engine/zr_simple_mix_zone.h"

namespace {

bool fillerEnabled() {
  return settingOn(settings::KSREnableFillerPlayer);
}

// The list whose cursor row the button previews; from the menu, the clicked table's.
ZRList* sourceList(int param, ZRDrawNode* node) {
  ZRActionControls& c = actionControls();
  ZRList* playlist = c.playlistList();
  ZRList* side = c.sideList();
  if (param == kPreviewFromMenu) return side != nullptr && c.isNode(node, ACT_sidelist, -1) ? side : playlist;
  // From a button, a side list with a cursor row wins unless the playlist has focus.
  if (side != nullptr && side->getMainCursor() >= 0) return c.playlistHasFocus() ? playlist : side;
  return playlist;
}

}  // namespace

void startStopTrackPreview(const ZRString& path, bool fromMenu) {
  if (theEngine().previewPlayer == nullptr) return;
  // From the menu, clicking the file that is already open only closes it, and any other file
  // replaces the current preview.
  if (fromMenu) {
    const bool same = theEngine().previewPlayer->IsOpen() && theEngine().previewPlayer->GetFileName() == path;
    theEngine().previewPlayer->Close();
    if (same) return;
  }
  // A button toggles: a playing preview closes, else the file opens.
  if (theEngine().previewPlayer->GetPlaying()) {
    theEngine().previewPlayer->Close();
    return;
  }
  theEngine().previewPlayer->OpenFileName(path);
}

void FPreview(int value, int param, int, ZRDrawNode* node) {
  if (fillerEnabled() && param != kPreviewFromMenu) {
    if (theEngine().fillerPlayer != nullptr) {
      fillerPlayerOn.store(value != 0);
      theEngine().fillerPlayer->fadeAndPlayPause(value != 0);
    }
    return;
  }
  if (theEngine().previewPlayer == nullptr || actionControls().playlistList() == nullptr) return;
  ZRList* list = sourceList(param, node);
  if (list == nullptr) return;
  const int cursor = list->getMainCursor();
  // A cursor outside the list stops any running preview.
  if (cursor < 0 || cursor >= list->getCount()) {
    theEngine().previewPlayer->Close();
    return;
  }
  TZRListTrack row;
  TZRDatabaseTrack record;
  if (!list->getRowDataFull(cursor, &row, &record)) return;
  startStopTrackPreview(record.tags[kTagFileName], param == kPreviewFromMenu);
}

void FPreviewRightClick(int value, int param, int deck, ZRDrawNode* node) {
  // With the filler on, a right click mixes the filler over at once; otherwise it acts as a left
  // click.
  if (fillerEnabled() && param != kPreviewFromMenu) {
    if (theEngine().fillerPlayer != nullptr) theEngine().fillerPlayer->mixNow();
    return;
  }
  FPreview(value, param, deck, node);
}

void FPreview_Pos(int value, int, int, ZRDrawNode*) {
  if (fillerEnabled()) {
    // value is a percentage, so 50 seeks to 0.5. Unlike FPreview, calls from the menu also seek
    // the filler when it is on.
    if (theEngine().fillerPlayer != nullptr) theEngine().fillerPlayer->setPosPercent(value * 0.01);
    return;
  }
  if (theEngine().previewPlayer != nullptr) theEngine().previewPlayer->setPosPercent(value * 0.01);
}
