#include "actions_dj/karaoke_rotation.h"

#include "actions_dj/action_dialogs.h"
#include "actions_dj/action_support.h"
#include "actions_dj/deck_loading.h"
#include "common/text_ids.h"
#include "common/zr_logging.h"
#include "database/zr_list.h"
#include "dsp/engine/sound_source.h"

namespace {

// Frames before the end of deck A's track beyond which replacing it asks first (5 s at 44.1 kHz).
constexpr int kAskBeforeEndFrames = 220500;

int songCount(const TZRListTrack& row) {
  return 1 + static_cast<int>(row.additionalTracks.size());
}

bool deckAPlaysWithTimeLeft(CSoundSource* deck) {
  if (deck == nullptr) return false;
  const int length = deck->GetLength();
  return length > 0 && deck->IsPlaying() && deck->GetCurrentPos() < length - kAskBeforeEndFrames;
}

void loadIntoDeckA(const TZRDatabaseTrack& record, float keyAdjust) {
  PlayAfterLoading[0].store(1);
  FDeck_LoadFile(record.tags[kTagFileName], record.linkedFile, &record, 0, keyAdjust);
}

}  // namespace

ZRList* karaokeRotationList() {
  for (ZRList* list : ZRList::getLists()) {
    if (list->getIsKaraokeSingersRotationList()) return list;
  }
  return nullptr;
}

void FLoadNextSinger(int, int, int, ZRDrawNode*) {
  ZRList* list = karaokeRotationList();
  const int rows = list != nullptr ? list->getCount() : 0;
  const bool keep = settingInt(settings::KSRKeepEmptySingers) != 0;
  CSoundSource* deckA = deckAt(0);
  const ZRString onDeckA = deckA != nullptr ? deckA->GetFileName() : ZRString();
  for (int turn = 0; turn < rows && list->getCount() > 0; ++turn) {
    TZRListTrack row;
    if (!list->getRowData(0, &row)) break;
    TZRDatabaseTrack record;
    const bool inLibrary = list->getRowDataFull(0, &row, &record);
    const int songs = songCount(row);
    if (!inLibrary) {
      if (keep) {
        list->applyLineAction(0, 0, songs, ZRList::MoveToBottom, keep);
      } else {
        list->applyLineAction(0, 0, songs, ZRList::Remove, false);
      }
      continue;
    }
    const ZRString path = record.tags[kTagFileName];
    if (path == onDeckA) {
      // Sung: the singer's next song comes up and the singer goes to the bottom.
      list->applyLineAction(0, 0, songs, ZRList::RemoveFirstAndMoveToBottom, keep);
      continue;
    }
    if (!deckCanOpenPath(path)) {
      // The deck would ignore it; the singer keeps the turn and the song for when the file is back.
      ZRLOG("karaoke: the next singer's song cannot be opened now: '%s'", path.utf8().c_str());
      return;
    }
    if (deckAPlaysWithTimeLeft(deckA)) {
      const float keyAdjust = row.keyAdjust;
      askYesNo(languageText(txt_confirm_load_deck), ZRString(),
               [record, keyAdjust] { loadIntoDeckA(record, keyAdjust); });
    } else {
      loadIntoDeckA(record, row.keyAdjust);
    }
    return;
  }
  showActionMessage(ZRString("Please add some songs in the Karaoke Singers Rotation list"), ZRString());
}
