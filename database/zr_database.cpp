/*
 * Stores, finds, changes and drops the library's track records. Every write runs under the
 * exclusive hold of lock_. The record is copied into a plain TZRDatabaseTrack, changed, rebuilt as
 * a new ZRStoredTrack in records_, and put in place by putRecordLocked, which also gives it sort
 * keys. packRecordsIfWastefulLocked may then move every record. Only after the lock is released do
 * the public methods call noteChanged to wake the savers and mark list rows for redrawing, so
 * lists are reached without the library's write lock held.
 */
#include "database/zr_database.h"

#include <ctime>
#include <string>
#include <string_view>

#include "common/zr_files.h"
#include "common/zr_logging.h"
#include "database/zr_list.h"
#include "dsp/key_names.h"
#include "platform/text_icu.h"

namespace {

// One decimal place, e.g. 128 becomes "128.0".
ZRString bpmText(float bpm) {
  return ZRString::format("%.1f", static_cast<double>(bpm));
}

// The key's name in the numbered sharp notation; empty outside 1..24.
ZRString keyText(int key) {
  char name[kPitchKeyNameMaxLength];
  if (!getPitchKeyNameForUI(key, name, false, false)) return ZRString();
  return ZRString(name);
}

}  // namespace

ZRDatabase* ZRDatabase::getInstance() {
  // Made on the first call and never deleted, so no destructor runs for this instance; the
  // function-local static makes creation happen once even with several threads.
  static ZRDatabase* instance = new ZRDatabase();
  return instance;
}

ZRDatabase::ZRDatabase() = default;

ZRDatabase::~ZRDatabase() {
  stopBackgroundWork();
}

void ZRDatabase::resetTrack(TZRDatabaseTrack* track, bool resetStrings) {
  if (!track) return;
  // Starts from a default-made record, so every field not copied back below takes its default
  // value.
  TZRDatabaseTrack empty;
  if (!resetStrings) {
    for (int i = 0; i < kTagFieldCount; ++i) empty.tags[i] = track->tags[i];
    empty.stripe = track->stripe;
    empty.imgUrl = track->imgUrl;
    empty.linkedFile = track->linkedFile;
  }
  empty.searchText = track->searchText;
  for (int i = 0; i < 4; ++i) empty.highlightColor[i] = track->highlightColor[i];
  *track = empty;
}

// A known path keeps its stored bytes and is remapped to id, taking the mapping from any earlier
// id. A new path is first copied into pathTexts_, so the key outlives the caller's buffer.
std::string_view ZRDatabase::mapPathLocked(std::string_view path, int32_t id) {
  const auto it = paths_.find(path);
  if (it != paths_.end()) {
    it->second = id;
    return it->first;
  }
  const std::string_view key = pathTexts_.copy(path);
  paths_.emplace(key, id);
  return key;
}

void ZRDatabase::putRecordLocked(ZRStoredTrack* record) {
  // Inserts only for a new id; otherwise the earlier record is replaced below.
  const auto [it, inserted] = tracks_.try_emplace(record->id, record);
  if (!inserted) {
    const ZRStoredTrack* before = it->second;
    // A change that leaves the text (a play, a tempo) keeps its place in the
    // prepared order.
    for (int f = 0; f < ZRStoredTrack::kOrderedFieldCount; ++f) {
      // Carries a key over only when the old record had one, the new has none and the field's text
      // is unchanged. A play count bump, for instance, keeps the title, so it keeps its key and
      // rank with no new collation.
      if (before->sortKeys[f] == nullptr || record->sortKeys[f] != nullptr) continue;
      const int field = ZRStoredTrack::kOrderedFields[f];
      if (before->text(field) != record->text(field)) continue;
      record->sortKeys[f] = before->sortKeys[f];
      record->sortRanks[f] = before->sortRanks[f];
    }
    // The replaced record's bytes stay in records_ and are counted as waste until packing.
    recordWaste_ += before->bytes();
    searchTextWaste_ += before->searchTextLength;
    it->second = record;
  }
  // A record without a key of its text gets one now (a micro-second or so
  // per text): a library whose records were stored one by one, never read
  // from a file, then sorts without collating its texts while the user
  // waits. Its rank waits for the next preparation.
  for (int f = 0; f < ZRStoredTrack::kOrderedFieldCount; ++f) {
    // keyUnits_ and keyBytes_ are scratch buffers shared by every call and used only under the
    // write lock. If collation fails, the field stays without a key.
    if (record->sortKeys[f] != nullptr) continue;
    ZRStoredTrack::textUnits(record->text(ZRStoredTrack::kOrderedFields[f]), keyUnits_);
    keyBytes_.clear();
    if (platformCollationKey(keyUnits_, true, keyBytes_)) {
      // sortKeys_ is never emptied, so this pointer stays valid for readers that let go of the
      // lock.
      record->sortKeys[f] = sortKeys_.copy(keyBytes_).data();
      ++keysMadeLocked_;
    }
  }
}

void ZRDatabase::packRecordsIfWastefulLocked() {
  constexpr size_t kWasteBeforePacking = size_t{4} << 20;
  // Packs only when the waste is at least 4 MiB and at least half of the used bytes. With 10 MiB
  // used and 4 MiB wasted, nothing happens (4 < 5); with 8 MiB used and 4 MiB wasted, the records
  // are packed.
  if (recordWaste_ < kWasteBeforePacking || recordWaste_ < records_.used() / 2) return;
  ZRRecordArena packed;
  packed.expect(records_.used() - recordWaste_);
  // Each record is copied into the new arena and its table entry repointed; the old arena goes
  // with the move below.
  for (auto& entry : tracks_) entry.second = entry.second->copyInto(packed);
  records_ = std::move(packed);
  recordWaste_ = 0;
}

void ZRDatabase::dropRecordLocked(TrackTable::iterator it) {
  // Only the record goes: its path mapping is left for the caller to handle.
  recordWaste_ += it->second->bytes();
  searchTextWaste_ += it->second->searchTextLength;
  tracks_.erase(it);
}

void ZRDatabase::rewriteLocked(ZRStoredTrack* record, const std::function<void(TZRDatabaseTrack&)>& change) {
  TZRDatabaseTrack t;
  record->copyTo(&t);
  change(t);
  std::string bytes;
  std::string_view texts[ZRStoredTrack::kTextCount];
  ZRStoredTrack::keptTexts(t, bytes, texts);
  std::string_view path = record->text(kTagFileName);
  // The record's path must point into long-lived storage, so a changed path is copied into
  // pathTexts_.
  if (texts[kTagFileName] != path) path = pathTexts_.copy(texts[kTagFileName]);
  // The id is the record's own: a change cannot move a record.
  t.id = record->id;
  ++changeCount_;
  noteSearchChangeLocked(t.id);
  putRecordLocked(ZRStoredTrack::make(t, texts, path, records_));
  packRecordsIfWastefulLocked();
}

int32_t ZRDatabase::storeLocked(TZRDatabaseTrack* track) {
  // A negative id gets the next id. A given id above lastId_ raises it, so later new ids never
  // reuse it: with lastId_ 10 and id 50, the next new record gets 51.
  if (track->id < 0) track->id = ++lastId_;
  if (track->id > lastId_) lastId_ = track->id;
  std::string bytes;
  std::string_view texts[ZRStoredTrack::kTextCount];
  ZRStoredTrack::keptTexts(*track, bytes, texts);
  const std::string_view path = mapPathLocked(texts[kTagFileName], track->id);
  putRecordLocked(ZRStoredTrack::make(*track, texts, path, records_));
  packRecordsIfWastefulLocked();
  ++changeCount_;
  noteSearchChangeLocked(track->id);
  return track->id;
}

int32_t ZRDatabase::addOrUpdate(TZRDatabaseTrack* track) {
  if (!track) return -1;
  lock_.enterExclusive();
  const int32_t id = storeLocked(track);
  lock_.leaveExclusive();
  noteChanged();
  return id;
}

int32_t ZRDatabase::storeTrackIfNew(TZRDatabaseTrack* track) {
  if (!track) return -1;
  lock_.enterExclusive();
  // Lookup and store share one exclusive hold, so two threads adding one path make one record.
  const ZRStoredTrack* existing = findByPathLocked(track->tags[kTagFileName]);
  const int32_t id = existing ? existing->id : storeLocked(track);
  lock_.leaveExclusive();
  // Only a newly stored record counts as a change for the savers.
  if (!existing) noteChanged();
  return id;
}

bool ZRDatabase::changeStoredTrack(int32_t id, const std::function<void(TZRDatabaseTrack&)>& change) {
  lock_.enterExclusive();
  const auto it = tracks_.find(id);
  const bool found = it != tracks_.end();
  if (found) rewriteLocked(it->second, change);
  lock_.leaveExclusive();
  if (!found) return false;
  noteChanged();
  // Rows are marked after the write lock is released, since lists are never reached under it.
  ZRList::markRowsAsDirty(id);
  return true;
}

bool ZRDatabase::getTrackIdData(int32_t id, TZRDatabaseTrack* out) {
  if (!out) return false;
  lock_.enterShared();
  const auto it = tracks_.find(id);
  const bool found = it != tracks_.end();
  if (found) copyOut(*it->second, out);
  lock_.leaveShared();
  return found;
}

bool ZRDatabase::getTrackIdOnlyIfFound(int32_t id, const ZRString& path, TZRDatabaseTrack* out) {
  if (!out) return false;
  lock_.enterShared();
  // The path is put in its kept form to match the keys of paths_. An unknown path becomes -1, an
  // id no stored record has, because negative ids are replaced when stored.
  if (id < 0) {
    std::string kept;
    ZRStoredTrack::appendText(path, kept);
    const auto byPath = paths_.find(kept);
    id = byPath == paths_.end() ? -1 : byPath->second;
  }
  const auto it = tracks_.find(id);
  const bool found = it != tracks_.end();
  if (found) copyOut(*it->second, out);
  lock_.leaveShared();
  return found;
}

void ZRDatabase::lockDatabaseForReading() {
  lock_.enterShared();
}

void ZRDatabase::unlockDatabaseForReading() {
  lock_.leaveShared();
}

// Takes no lock, and mustExist is not used; the caller's read hold keeps the pointer valid.
const ZRStoredTrack* ZRDatabase::getTrackIdDataUnsafe(int32_t id, bool /*mustExist*/) {
  const auto it = tracks_.find(id);
  return it == tracks_.end() ? nullptr : it->second;
}

std::string_view ZRDatabase::getSearchTextUnsafe(int32_t id) {
  const auto it = tracks_.find(id);
  if (it == tracks_.end() || it->second->searchText == nullptr) return std::string_view();
  return std::string_view(it->second->searchText, it->second->searchTextLength);
}

void ZRDatabase::copyOut(const ZRStoredTrack& record, TZRDatabaseTrack* out) const {
  record.copyTo(out);
  out->searchText =
      record.searchText == nullptr
          ? ZRString()
          : ZRStoredTrack::textString(std::string_view(record.searchText, record.searchTextLength));
}

void ZRDatabase::updateTrack(const ZRString& path, float bpm, int durationMs, bool played,
                             const char* keyName, bool gainValid, float gainDb, const ZRString& singer,
                             float keyAdjust) {
  lock_.enterExclusive();
  ZRStoredTrack* found = findByPathLocked(path);
  if (!found) {
    lock_.leaveExclusive();
    return;
  }
  // Read once, so the record's play time and the history row's added time match.
  const int64_t now = static_cast<int64_t>(time(nullptr));
  const int32_t id = found->id;
  rewriteLocked(found, [&](TZRDatabaseTrack& t) {
    if (bpm > 0) {
      t.bpm = bpm;
      t.tags[kTagBpm] = bpmText(bpm);
    }
    if (durationMs > 0) {
      t.durationMs = durationMs;
      t.tags[kTagTime] = trackTimeText(durationMs);
    }
    if (played) {
      t.playedInSession = true;
      t.dtPlayed = now;
      t.playCount++;
    }
    if (keyName && keyName[0]) {
      t.pitchKey = getPitchKeyIndex(keyName);
      // The key tag is set only for 1..24, while pitchKey keeps whatever getPitchKeyIndex
      // returned.
      if (t.pitchKey >= 1 && t.pitchKey <= 24) t.tags[kTagKey] = keyText(t.pitchKey);
    }
    if (gainValid) {
      t.pgainValid = true;
      t.pgain = gainDb;
    }
  });
  lock_.leaveExclusive();
  noteChanged();

  ZRList::markRowsAsDirty(id);
  ZRLOG(
      "updating trackId=%d : BPM=%.2f, time=%ds, playedInThisSession=%d, pgainValid=%d (%.1f), keyName='%s', "
      "fn='%s', singer='%s'",
      id, static_cast<double>(bpm), durationMs / 1000, played ? 1 : 0, gainValid ? 1 : 0,
      static_cast<double>(gainDb), keyName ? keyName : "", path, singer);

  if (played) {
    TZRListTrack row;
    row.trackId = id;
    row.added = now;
    row.singerName = singer;
    row.keyAdjust = keyAdjust;
    // The shared hold keeps setHistoryList and setCollectionList, which take the exclusive hold,
    // from changing the list pointers meanwhile.
    lock_.enterShared();
    if (historyList_) historyList_->addLine(row, -1, true);
    if (collectionList_) {
      TZRListTrack member;
      member.trackId = id;
      collectionList_->addLineUnlessTrackIsIn(member, true);
    }
    lock_.leaveShared();
  }
}

void ZRDatabase::updateTrackMerge(const TZRDatabaseTrack* track, bool withOnlineStatus) {
  if (!track) return;
  lock_.enterExclusive();
  const auto it = tracks_.find(track->id);
  if (it == tracks_.end()) {
    lock_.leaveExclusive();
    return;
  }
  // Values of -100 or below for EQ and gain, and zero or less for tempo, duration and cue points,
  // mean unknown and keep the stored value. Loops and cues are replaced whole, a current cue of 16
  // or more becomes 0, and an empty stripe keeps the old one.
  rewriteLocked(it->second, [track, withOnlineStatus](TZRDatabaseTrack& t) {
    if (track->bpm > 0) {
      t.bpm = track->bpm;
      t.tags[kTagBpm] = bpmText(track->bpm);
    }
    t.suggestedBpm = track->suggestedBpm;
    if (withOnlineStatus && track->onlineStatus != 0) t.onlineStatus = track->onlineStatus;
    if (track->durationMs > 0 && track->durationMs != t.durationMs) {
      t.durationMs = track->durationMs;
      t.tags[kTagTime] = trackTimeText(track->durationMs);
    }
    if (track->eqLow > -100) t.eqLow = track->eqLow;
    if (track->eqMid > -100) t.eqMid = track->eqMid;
    if (track->eqHigh > -100) t.eqHigh = track->eqHigh;
    if (track->pgainValid && track->pgain > -100) {
      t.pgainValid = true;
      t.pgain = track->pgain;
    }
    if (track->pitchKey >= 0 && track->pitchKey <= 24) {
      t.pitchKey = track->pitchKey;
      if (t.pitchKey >= 1) t.tags[kTagKey] = keyText(t.pitchKey);
    }
    for (int i = 0; i < TZRDatabaseTrack::kLoopCount; ++i) t.loops[i] = track->loops[i];
    for (int i = 0; i < TZRDatabaseTrack::kCueCount; ++i) t.cues[i] = track->cues[i];
    if (track->cueIn > 0) t.cueIn = track->cueIn;
    if (track->cueOut > 0) t.cueOut = track->cueOut;
    t.cueInUser = track->cueInUser;
    t.cueOutUser = track->cueOutUser;
    t.currentCue = track->currentCue < 16 ? track->currentCue : 0;
    if (!track->stripe.empty()) t.stripe = track->stripe;
  });
  const int32_t id = track->id;
  lock_.leaveExclusive();
  noteChanged();
  ZRList::markRowsAsDirty(id);
}

void ZRDatabase::setHistoryList(ZRList* list) {
  lock_.enterExclusive();
  historyList_ = list;
  lock_.leaveExclusive();
}

void ZRDatabase::setCollectionList(ZRList* list) {
  lock_.enterExclusive();
  collectionList_ = list;
  lock_.leaveExclusive();
}

void ZRDatabase::setHighlight(int32_t id, int32_t value) {
  lock_.enterExclusive();
  const auto it = tracks_.find(id);
  const bool found = it != tracks_.end();
  // Changed in place, with no rewrite: changeCount_, the search texts and the sort keys stay as
  // they were.
  if (found) it->second->highlight = value;
  lock_.leaveExclusive();
  if (!found) return;
  noteChanged();
  ZRList::markRowsAsDirty(id);
}

void ZRDatabase::setFileCheck(std::function<bool(const ZRString&)> check) {
  fileCheck_ = std::move(check);
}

int32_t ZRDatabase::removeDeadFiles() {
  // The paths to look for, copied under the read lock, then looked for with no hold at all.
  std::vector<std::pair<int32_t, std::string>> missing;
  lock_.enterShared();
  missing.reserve(tracks_.size());
  for (const auto& [id, record] : tracks_) {
    const std::string_view kept = record->text(kTagFileName);
    if (!ZRStoredTrack::textString(kept).hasCharAtPos('$', -1)) missing.emplace_back(id, std::string(kept));
  }
  lock_.leaveShared();
  // Keeps only the entries whose file is not found.
  std::erase_if(missing, [this](const std::pair<int32_t, std::string>& entry) {
    const ZRString path = ZRStoredTrack::textString(entry.second);
    return fileCheck_ ? fileCheck_(path) : FileExists(path);
  });

  ZRLOG("removeDeadFiles before enterExclusive");
  lock_.enterExclusive();
  ZRLOG("removeDeadFiles after enterExclusive");
  int32_t removed = 0;
  for (const auto& [id, path] : missing) {
    const auto it = tracks_.find(id);
    // A record removed or moved to another file during the scan was not looked for as it is now.
    if (it == tracks_.end() || it->second->text(kTagFileName) != path) continue;
    const auto mapped = paths_.find(std::string_view(path));
    // Unmapped only while the path still names this id, since another record may have taken it.
    if (mapped != paths_.end() && mapped->second == id) paths_.erase(mapped);
    noteSearchChangeLocked(id);
    dropRecordLocked(it);
    ++removed;
  }
  if (removed > 0) {
    ++changeCount_;
    noteChanged();
  }
  packRecordsIfWastefulLocked();
  // Earlier paths of a removed id may still point at it.
  for (auto it = paths_.begin(); it != paths_.end();) {
    // Drops every path whose id is no longer stored, including earlier paths of removed ids.
    it = tracks_.count(it->second) ? std::next(it) : paths_.erase(it);
  }
  lock_.leaveExclusive();

  // The lists are cleaned under a read hold taken after the write lock is released; lists of other
  // libraries are skipped.
  lock_.enterShared();
  ZRList::forEachList([this](ZRList* list) {
    if (list->database() == this) list->removeRowsOfMissingTracks();
  });
  lock_.leaveShared();
  return removed;
}

int ZRDatabase::getTrackCount() {
  lock_.enterShared();
  const int n = static_cast<int>(tracks_.size());
  lock_.leaveShared();
  return n;
}

ZRStoredTrack* ZRDatabase::findByPathLocked(const ZRString& path) {
  std::string kept;
  ZRStoredTrack::appendText(path, kept);
  const auto byPath = paths_.find(kept);
  // A path mapped to an id no longer stored also gives null.
  if (byPath == paths_.end()) return nullptr;
  const auto it = tracks_.find(byPath->second);
  return it == tracks_.end() ? nullptr : it->second;
}
