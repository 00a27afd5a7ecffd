// Dropping dragged tracks on the track table (main thread): reordering within the table, copying the marked
// rows or one track from the other table, and the singer prompt of the karaoke rotation.

#include <algorithm>
#include <cmath>

#include "database/zr_database.h"
#include "database/zr_list.h"
#include "gui/zr_message_dialogs.h"
#include "gui/zr_mouse_capture.h"
#include "gui_nodes/zr_control_settings.h"
#include "gui_nodes/zr_drag_drop_track.h"
#include "gui_nodes/zr_node_playlist.h"
#include "gui_nodes/zr_singer_prompt.h"

namespace {

constexpr int kKaraokeMedia = 2;

// Maps the semitone setting to the key step offered by the singer prompt: 2 gives 0.5, 3 gives
// 0.25, and anything else gives 1.
float keyStepSetting() {
  switch (getControlIntSetting(settings::KeyStepperSemitone)) {
    case 2:
      return 0.5f;
    case 3:
      return 0.25f;
    default:
      return 1.0f;
  }
}

}  // namespace

bool ZRNodePlaylist::dropCallback(ZRDragDropPayload payload, float, float y, bool testOnly) {
  ZRList* list = shownList_.load();
  if (list == nullptr || !payload) return false;
  const ZRDragDropTrack* track = ZRDragDropTrack::from(payload);
  int row = -1, inRow = 0;
  float fraction = 0;
  if (table_) table_->getRowAtPixelFromDisplay(static_cast<int>(tableY(y)), row, inRow, fraction);

  // A drop from this same node reorders one row; testOnly only answers whether the drop would be
  // accepted and changes nothing.
  if (payload->getSource() == this) {
    if (track == nullptr) return false;
    if (testOnly) return true;
    const int from = track->getLineInList();
    int to = std::max(row, 0) + (fraction > 0.5f ? 1 : 0);
    // Taking the row out first shifts the later rows up by one: dragging row 2 onto the lower half
    // of row 5 gives 6, then 5.
    if (from < to) --to;
    list->moveTo(from, to);
    list->setMainCursor(to, true);
    return true;
  }
  if (!acceptsTracksDrop_.load() || track == nullptr) return false;
  if (testOnly) return true;
  // A source that is not a playlist node gives null, and dropTracks then adds only the dragged
  // track.
  auto* source = dynamic_cast<ZRNodePlaylist*>(payload->getSource());
  return dropTracks(list, track->getTrack(), source, row, fraction);
}

bool ZRNodePlaylist::dropTracks(ZRList* list, const TZRListTrack& dragged, ZRNodePlaylist* source, int row,
                                float fraction) {
  ZRList* sourceList = source != nullptr ? source->getList() : nullptr;
  // Marked rows in the source table are copied as a whole, and the drop row is not used.
  if (sourceList != nullptr && sourceList->getTotalInserted() > 0) {
    sourceList->addAllLinesToList(list, true);
    return true;
  }
  TZRListTrack added;
  added.trackId = dragged.trackId;
  added.added = -1;
  const int line = std::max(row, 0) + (fraction > 0.5f ? 1 : 0);
  // The list may be deleted while a question is open.
  const ZRList::Noted noted(list);
  // The questions below are modal, asked while the window still holds the mouse from the drag: the capture
  // is released first.
  if (list->getIsKaraokeSingersRotationList()) {
    const ZRString existing = row >= 0 ? list->getSingerName(row) : ZRString();
    // An empty singer on the target row with a named dragged track takes that name and key without
    // asking; otherwise the prompt starts from the target row's singer and keeps the dragged key
    // only when the names match.
    if (existing.empty() && !dragged.singerName.empty()) {
      added.singerName = dragged.singerName;
      added.keyAdjust = dragged.keyAdjust;
    } else {
      ZRString name = existing;
      float keyAdjust = dragged.singerName == existing ? dragged.keyAdjust : 0.0f;
      releaseMouseCaptureForModal();
      // Cancelling the prompt, or losing the list while it was open, drops nothing.
      if (!promptForSinger(&name, &keyAdjust, keyStepSetting()) || !noted.stillThere()) {
        return false;
      }
      added.singerName = name;
      added.keyAdjust = keyAdjust;
    }
    const int singerLine = added.singerName.empty() ? -1 : list->getFirstLineWithSingerName(added.singerName);
    // A singer already in the rotation gets the song on their own line; a drop on no row appends,
    // because line would otherwise be 0 for row -1.
    if (singerLine >= 0) {
      list->addToLine(added, singerLine, true);
      list->setMainCursor(singerLine, true);
    } else if (row < 0) {
      list->addLine(added, -1, true);
      list->setMainCursor(list->getCount() - 1, true);
    } else {
      list->addLine(added, line, true);
      list->setMainCursor(line, true);
    }
    return true;
  }
  TZRDatabaseTrack record;
  if (!list->database()->getTrackIdData(added.trackId, &record)) return false;
  // Tracks of this media type ask for a singer name, and whatever text the dialog returns is
  // stored.
  if (record.mediaType == kKaraokeMedia) {
    releaseMouseCaptureForModal();
    added.singerName = showGetTextFromUserDialog(
        ZRString("Singer's name"), ZRString("Please enter the singer's name"), ZRString(), nullptr);
    added.keyAdjust = 0;
    if (!noted.stillThere()) return false;
  }
  list->addLine(added, line, true);
  list->setMainCursor(line, true);
  return true;
}
