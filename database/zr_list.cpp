/*
 * Keeps a process-wide, ordered registry of track lists and implements each list: its rows, marked
 * rows, a main and a next cursor, and an optional filter. The registry is a vector of list
 * pointers under its own lock. Registry changes and refresh requests bump a change generation and
 * wake the database's background saves. Each list guards its rows with its own shared/exclusive
 * lock; methods ending in Locked expect that lock already held, while public methods take it,
 * change state, release it, and only then raise refresh flags or call the change callback. A
 * filtered list keeps every row in fullCopy_ and only the rows its criteria pass in rows_, testing
 * rows with the database read-locked. Where both locks are held, the registry's is taken before a
 * list's, and a list's before the database's.
 */
#include "database/zr_list.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "database/zr_database.h"

namespace {

// Lists in display order; the lock guards the vector only, not the lists it points to.
struct Registry {
  ZRCriticalSection lock;
  std::vector<ZRList*> lists;
};

// Never destroyed: lists may still leave the registry while the process ends.
Registry& registry() {
  static Registry* instance = new Registry();
  return *instance;
}

// Serials start at 1, so the 0 that Noted records for a null list matches no list; a fresh serial
// per list tells a new list apart from a deleted one at the same address.
std::atomic<uint64_t> nextSerial{1};
// Bumped on each registry change and each refresh request; readers compare values from
// changeGeneration to see whether anything changed since they last looked.
std::atomic<uint64_t> generation{0};

void noteListsChanged() {
  generation.fetch_add(1, std::memory_order_relaxed);
  ZRDatabase::wakeBackgroundSaves();
}

// Index of the first entry of list; -1 when absent. Caller holds the lock.
int indexInRegistry(const ZRList* list) {
  const std::vector<ZRList*>& lists = registry().lists;
  const auto it = std::find(lists.begin(), lists.end(), list);
  return it == lists.end() ? -1 : static_cast<int>(it - lists.begin());
}

}  // namespace

// ---- Registry ----

ZRList* ZRList::create(const ZRString& name, bool saveInDatabase, int32_t type, int32_t subtype) {
  // The list is built outside the lock and appended last, so a new list shows at the end; the
  // generation is bumped after the lock is released.
  ZRList* list = new ZRList(name, saveInDatabase, type, subtype);
  registry().lock.enterExclusive();
  registry().lists.push_back(list);
  registry().lock.leaveExclusive();
  noteListsChanged();
  return list;
}

bool ZRList::removeList(ZRList* list) {
  if (!list) return false;
  registry().lock.enterExclusive();
  std::vector<ZRList*>& lists = registry().lists;
  const size_t before = lists.size();
  // Erases every occurrence of the pointer; when it was not registered, false is returned and
  // nothing is signalled.
  lists.erase(std::remove(lists.begin(), lists.end(), list), lists.end());
  const bool removed = lists.size() != before;
  registry().lock.leaveExclusive();
  if (removed) noteListsChanged();
  return removed;
}

bool ZRList::moveList(ZRList* list, ZRList* target, bool after) {
  if (!list || !target || list == target) return false;
  registry().lock.enterExclusive();
  std::vector<ZRList*>& lists = registry().lists;
  // Both lists must be registered; otherwise nothing moves and false is returned.
  const bool registered = indexInRegistry(list) >= 0 && indexInRegistry(target) >= 0;
  if (registered) {
    lists.erase(lists.begin() + indexInRegistry(list));
    // The target is looked up again after the erase, because removing a list that stood before it
    // shifts it down. Example: [A,B,C], move A after C: the erase gives [B,C], C is at 1, so A
    // goes in at 2, giving [B,C,A].
    const int at = indexInRegistry(target) + (after ? 1 : 0);
    lists.insert(lists.begin() + at, list);
  }
  registry().lock.leaveExclusive();
  if (registered) noteListsChanged();
  return registered;
}

void ZRList::sortListsByName() {
  registry().lock.enterExclusive();
  std::vector<ZRList*>& lists = registry().lists;
  // The names are read once: a list's name is guarded by its own lock.
  std::vector<std::pair<ZRString, ZRList*>> named;
  named.reserve(lists.size());
  // Each name is fetched under that list's own lock while the registry lock is held exclusively.
  for (ZRList* list : lists) named.emplace_back(list->getName(), list);
  // stable_sort keeps lists whose names compare equal under icmp in their current order.
  std::stable_sort(named.begin(), named.end(),
                   [](const auto& a, const auto& b) { return a.first.icmp(b.first) < 0; });
  for (size_t i = 0; i < named.size(); ++i) lists[i] = named[i].second;
  registry().lock.leaveExclusive();
  noteListsChanged();
}

void ZRList::markRowsAsDirty(int32_t trackId) {
  // Each list's visible rows are scanned under its shared lock, which is dropped before
  // setNeedsRedraw; only lists showing the track are redrawn.
  forEachList([trackId](ZRList* list) {
    list->lock_.enterShared();
    const bool shows = std::any_of(list->rows_.begin(), list->rows_.end(),
                                   [trackId](const TZRListTrack& row) { return row.trackId == trackId; });
    list->lock_.leaveShared();
    if (shows) list->setNeedsRedraw();
  });
}

std::vector<ZRList*> ZRList::getLists() {
  registry().lock.enterShared();
  // The copy holds raw pointers, so a list deleted afterwards still appears in it;
  // withRegisteredList tells whether one is still registered.
  std::vector<ZRList*> copy = registry().lists;
  registry().lock.leaveShared();
  return copy;
}

void ZRList::forEachList(const std::function<void(ZRList*)>& fn) {
  registry().lock.enterShared();
  // fn runs with the registry's shared lock held, so the set and order of lists stay fixed for the
  // walk.
  for (ZRList* list : registry().lists) fn(list);
  registry().lock.leaveShared();
}

bool ZRList::withRegisteredList(ZRList* list, uint64_t serial, const std::function<void(ZRList*)>& fn) {
  if (!list) return false;
  registry().lock.enterShared();
  // A registered list is alive, so its serial may be read.
  const bool alive = indexInRegistry(list) >= 0 && list->serial_ == serial;
  // The serial check rejects a new list at a deleted list's address. fn runs under the shared
  // lock, so a destructor waits in removeList until fn returns.
  if (alive) fn(list);
  registry().lock.leaveShared();
  return alive;
}

// Records the pointer, its serial and whether it was registered right now; the empty callback
// turns withRegisteredList into a pure check.
ZRList::Noted::Noted(ZRList* list)
    : list_(list),
      serial_(list != nullptr ? list->serial() : 0),
      registered_(withRegisteredList(list, serial_, [](ZRList*) {})) {}

bool ZRList::Noted::stillThere() const {
  if (list_ == nullptr) return false;
  // A list not registered when noted counts as present while the pointer is non-null; a registered
  // one must still be registered with the same serial.
  return !registered_ || withRegisteredList(list_, serial_, [](ZRList*) {});
}

uint64_t ZRList::changeGeneration() {
  // A relaxed load: enough to notice that something changed, not to order it against the lists'
  // data.
  return generation.load(std::memory_order_relaxed);
}

// ---- Life ----

ZRList::ZRList(const ZRString& name, bool saveInDatabase, int32_t type, int32_t subtype)
    : name_(name),
      type_(type),
      subtype_(subtype),
      saveInDatabase_(saveInDatabase),
      serial_(nextSerial.fetch_add(1, std::memory_order_relaxed)) {}

ZRList::~ZRList() {
  refresh_.store(false);
  // Leaves the registry before clearing, so withRegisteredList and forEachList stop handing it out
  // while its rows go; clear still reports through finishChange.
  removeList(this);
  clear();
}

void ZRList::setDatabase(ZRDatabase* database) {
  database_.store(database);
}

ZRDatabase* ZRList::database() const {
  ZRDatabase* db = database_.load();
  // With no database set, the process-wide instance is used.
  return db ? db : ZRDatabase::getInstance();
}

ZRString ZRList::getName() {
  lock_.enterShared();
  ZRString name = name_;
  lock_.leaveShared();
  return name;
}

void ZRList::setName(const ZRString& name) {
  lock_.enterExclusive();
  name_ = name;
  lock_.leaveExclusive();
  setNeedsRefresh();
}

void ZRList::setNeedsRefresh() {
  refresh_.store(true);
  noteListsChanged();
}

void ZRList::callListChangedCallback() {
  // The callback is loaded once and called with none of this list's locks held.
  const ListChangedCallback callback = callback_.load();
  if (callback) callback(this);
}

void ZRList::finishChange(bool notify) {
  // Refresh comes first, so the generation is already bumped when the callback runs.
  setNeedsRefresh();
  if (notify) callListChangedCallback();
}

// ---- Whole list ----

void ZRList::clearLocked() {
  // Caller holds lock_ exclusively; the saved cursors are left as they are.
  rows_.clear();
  fullCopy_.clear();
  savedOrder_.clear();
  mainCursor_.store(-1);
  nextCursor_.store(-1);
  markCount_.store(0);
}

void ZRList::clear() {
  lock_.enterExclusive();
  clearLocked();
  lock_.leaveExclusive();
  finishChange(true);
}

void ZRList::clearDroppingQueuedAdditions() {
  lock_.enterExclusive();
  // Bumped under the same lock addLineIfCurrent checks. Example: additions queued with epoch 3;
  // after this clear it is 4, so addLineIfCurrent(row, 3) returns false and adds nothing.
  additionEpoch_.fetch_add(1);
  clearLocked();
  lock_.leaveExclusive();
  finishChange(true);
}

int32_t ZRList::getCount() {
  lock_.enterShared();
  const int32_t n = countLocked();
  lock_.leaveShared();
  return n;
}

void ZRList::setContentFrom(const std::vector<TZRListTrack>* rows) {
  if (!rows) return;
  // A null pointer leaves the list untouched; otherwise the rows are copied and passed to the
  // moving overload.
  setContentFrom(std::vector<TZRListTrack>(*rows));
}

void ZRList::setContentFrom(std::vector<TZRListTrack>&& rows) {
  lock_.enterExclusive();
  savedMainCursor_ = -1;
  savedNextCursor_ = -1;
  mainCursor_.store(-1);
  nextCursor_.store(-1);
  rows_.clear();
  fullCopy_.clear();
  savedOrder_.clear();
  // Filtered: the full set goes to fullCopy_ and only rows passing the criteria are copied into
  // rows_; the database stays read-locked for the whole loop, as passesFilterLocked expects.
  if (filtered_) {
    fullCopy_ = std::move(rows);
    ZRDatabase* db = database();
    db->lockDatabaseForReading();
    for (const TZRListTrack& row : fullCopy_) {
      if (passesFilterLocked(row)) rows_.push_back(row);
    }
    db->unlockDatabaseForReading();
  } else {
    rows_ = std::move(rows);
  }
  // The mark count covers visible rows only, so it is recounted from rows_ after filtering.
  recountMarksLocked();
  lock_.leaveExclusive();
  finishChange(true);
}

void ZRList::addAllLinesToList(ZRList* destination, bool selectionOnly) {
  if (!destination) return;
  // Taken before the destination's lock: the destination may be this list,
  // and a list's write lock must not be held while its read lock is asked.
  std::vector<TZRListTrack> taken;
  lock_.enterShared();
  // Without selectionOnly all rows are copied, marks included; with marks, only marked rows,
  // arriving unmarked; with none, just the main-cursor row, or nothing when the cursor is off the
  // list.
  if (!selectionOnly) {
    taken = rows_;
  } else if (markCount_.load() > 0) {
    for (const TZRListTrack& row : rows_) {
      if (!row.marked) continue;
      taken.push_back(row);
      taken.back().marked = false;
    }
  } else {
    const int32_t cursor = mainCursor_.load();
    if (cursor >= 0 && cursor < countLocked()) taken.push_back(rows_[cursor]);
  }
  lock_.leaveShared();

  destination->lock_.enterExclusive();
  const bool filtered = destination->filtered_;
  ZRDatabase* db = destination->database();
  if (filtered) db->lockDatabaseForReading();
  // Each row is appended; rows the destination's filter rejects still go into its fullCopy_.
  for (TZRListTrack& row : taken) {
    const bool passes = !filtered || destination->passesFilterLocked(row);
    destination->insertRowLocked(std::move(row), -1, passes);
  }
  if (filtered) db->unlockDatabaseForReading();
  // savedOrder_ no longer matches rows_, so it is dropped.
  destination->savedOrder_.clear();
  destination->lock_.leaveExclusive();
  destination->finishChange(true);
}

void ZRList::addFile(const ZRString& path) {
  database()->addFile(path, this);
}

void ZRList::addFolder(const ZRString& path, bool recursive) {
  database()->addFolder(path, this, recursive);
}

// ---- Rows ----

int32_t ZRList::resolveRow(int32_t row) const {
  // -1 stands for the main cursor; other values pass through unchecked, so callers bound them.
  return row == -1 ? mainCursor_.load() : row;
}

int32_t ZRList::clampCursor(int32_t cursor) const {
  if (cursor < 0) return -1;
  // Caller holds lock_. On an empty list countLocked() - 1 is -1, so every cursor becomes -1.
  // Example: 5 rows, cursor 7 gives 4.
  return std::min(cursor, countLocked() - 1);
}

void ZRList::setMarkLocked(TZRListTrack& row, bool mark) {
  // Only a real change moves markCount_, so marking a row twice counts once.
  if (row.marked == mark) return;
  row.marked = mark;
  markCount_.fetch_add(mark ? 1 : -1);
}

void ZRList::recountMarksLocked() {
  const auto marked =
      std::count_if(rows_.begin(), rows_.end(), [](const TZRListTrack& r) { return r.marked; });
  markCount_.store(static_cast<int32_t>(marked));
}

bool ZRList::passesFilterLocked(const TZRListTrack& row) const {
  if (!filtered_) return true;
  // With a filter, the caller must hold the database's read lock, as every caller here does.
  return criteria_.passes(row, database()->getTrackIdDataUnsafe(row.trackId, false));
}

void ZRList::insertRowLocked(TZRListTrack row, int32_t position, bool rowPassesFilter) {
  // A negative or past-the-end position means append. In a filtered list the row goes to the end
  // of fullCopy_ whatever position is asked.
  if (position < 0 || position >= countLocked()) position = -1;
  if (filtered_) fullCopy_.push_back(row);
  // The mark count counts visible marked rows; a row the filter hides is
  // counted when it shows again.
  if (!rowPassesFilter) return;
  if (row.marked) markCount_.fetch_add(1);
  if (position < 0) {
    rows_.push_back(std::move(row));
    return;
  }
  rows_.insert(rows_.begin() + position, std::move(row));
  const int32_t next = nextCursor_.load();
  // Only the next cursor follows the insert: next at 3, insert at 2, next becomes 4; next at 1
  // stays 1.
  if (next >= position) nextCursor_.store(next + 1);
}

void ZRList::addLineLocked(const TZRListTrack& row, int32_t position) {
  bool passes = true;
  if (filtered_) {
    ZRDatabase* db = database();
    // The database read lock is held only around the filter test.
    db->lockDatabaseForReading();
    passes = passesFilterLocked(row);
    db->unlockDatabaseForReading();
  }
  insertRowLocked(row, position, passes);
  savedOrder_.clear();
}

void ZRList::addLine(const TZRListTrack& row, int32_t position, bool notify) {
  lock_.enterExclusive();
  addLineLocked(row, position);
  lock_.leaveExclusive();
  finishChange(notify);
}

bool ZRList::addLineIfCurrent(const TZRListTrack& row, uint64_t epoch, bool notify) {
  lock_.enterExclusive();
  // The epoch is compared under the lock clearDroppingQueuedAdditions bumps it under, so no stale
  // row lands after such a clear; a stale call adds nothing and returns false.
  const bool current = additionEpoch_.load() == epoch;
  if (current) addLineLocked(row, -1);
  lock_.leaveExclusive();
  if (current) finishChange(notify);
  return current;
}

bool ZRList::addLineUnlessTrackIsIn(const TZRListTrack& row, bool notify) {
  lock_.enterExclusive();
  // A filtered list searches fullCopy_, so a track hidden by the filter still counts as present.
  // Returns true only when the row was added.
  const std::vector<TZRListTrack>& all = filtered_ ? fullCopy_ : rows_;
  const bool present =
      std::any_of(all.begin(), all.end(), [&row](const TZRListTrack& r) { return r.trackId == row.trackId; });
  if (!present) addLineLocked(row, -1);
  lock_.leaveExclusive();
  if (!present) finishChange(notify);
  return !present;
}

void ZRList::addLines(std::vector<TZRListTrack>&& rows, bool notify) {
  lock_.enterExclusive();
  if (!filtered_ && rows_.empty()) {
    // An empty list without a filter takes the rows as they come.
    markCount_.fetch_add(static_cast<int32_t>(
        std::count_if(rows.begin(), rows.end(), [](const TZRListTrack& r) { return r.marked; })));
    rows_ = std::move(rows);
  } else {
    // Otherwise each row is appended; without a filter db is null, no database lock is taken and
    // every row passes.
    ZRDatabase* db = filtered_ ? database() : nullptr;
    if (db) db->lockDatabaseForReading();
    for (TZRListTrack& row : rows) {
      const bool passes = passesFilterLocked(row);
      insertRowLocked(std::move(row), -1, passes);
    }
    if (db) db->unlockDatabaseForReading();
  }
  savedOrder_.clear();
  lock_.leaveExclusive();
  finishChange(notify);
}

void ZRList::removeOneRowLocked(int32_t row) {
  const int32_t n = countLocked();
  // The next cursor stays on its row; when its own row goes it moves onto
  // the row that takes the place (or the new last row).
  int32_t next = nextCursor_.load();
  // Caller holds lock_ exclusively and row is in range. Example with 5 rows: next at 3 becomes 2
  // when row 1 goes, stays 3 when row 3 goes, and next at 4 becomes 3 when row 4 goes.
  if (next > row || (next == row && row == n - 1)) --next;
  if (rows_[row].marked) markCount_.fetch_sub(1);
  if (filtered_) {
    const int32_t id = rows_[row].trackId;
    // fullCopy_ loses its first entry with the same track id.
    const auto it = std::find_if(fullCopy_.begin(), fullCopy_.end(),
                                 [id](const TZRListTrack& r) { return r.trackId == id; });
    if (it != fullCopy_.end()) fullCopy_.erase(it);
  }
  rows_.erase(rows_.begin() + row);
  if (rows_.empty()) {
    mainCursor_.store(-1);
    nextCursor_.store(-1);
    scrollRequest_.store(false);
    return;
  }
  // The main cursor keeps its index, so after removing its row it is on
  // the row that followed; past the end it falls back to the last row.
  mainCursor_.store(clampCursor(mainCursor_.load()));
  // Example: 5 rows, main at 4, row 4 removed: 4 clamps to 3.
  nextCursor_.store(clampCursor(next));
  scrollRequest_.store(true);
}

void ZRList::remove(int32_t row, bool notify) {
  lock_.enterExclusive();
  // With any marks, every marked row goes and row is ignored; both cursors are cleared rather than
  // followed.
  if (markCount_.load() > 0) {
    std::vector<TZRListTrack> kept;
    kept.reserve(rows_.size());
    for (TZRListTrack& r : rows_) {
      if (!r.marked) {
        kept.push_back(std::move(r));
        continue;
      }
      if (filtered_) {
        const auto it = std::find_if(fullCopy_.begin(), fullCopy_.end(),
                                     [&r](const TZRListTrack& f) { return f.trackId == r.trackId; });
        if (it != fullCopy_.end()) fullCopy_.erase(it);
      }
    }
    rows_ = std::move(kept);
    markCount_.store(0);
    mainCursor_.store(-1);
    nextCursor_.store(-1);
    savedOrder_.clear();
  } else {
    // With no marks, row (or the main cursor for -1) goes; an out-of-range row returns with no
    // callback and no refresh.
    const int32_t r = resolveRow(row);
    if (r < 0 || r >= countLocked()) {
      lock_.leaveExclusive();
      return;
    }
    savedOrder_.clear();
    removeOneRowLocked(r);
  }
  lock_.leaveExclusive();
  // Unlike finishChange, the callback runs before the refresh flag is raised.
  if (notify) callListChangedCallback();
  setNeedsRefresh();
}

bool ZRList::removeRowIfTrack(int32_t row, int32_t trackId, bool notify) {
  lock_.enterExclusive();
  // Removes only when the row still holds trackId, so a caller with a stale row index cannot
  // remove another track; false otherwise.
  if (row < 0 || row >= countLocked() || rows_[row].trackId != trackId) {
    lock_.leaveExclusive();
    return false;
  }
  savedOrder_.clear();
  removeOneRowLocked(row);
  lock_.leaveExclusive();
  if (notify) callListChangedCallback();
  setNeedsRefresh();
  return true;
}

void ZRList::moveTo(int32_t from, int32_t to) {
  lock_.enterExclusive();
  if (from == to || from < 0 || from >= countLocked()) {
    lock_.leaveExclusive();
    return;
  }
  TZRListTrack moved = rows_[from];
  // to counts in the list after the removal: A B C D, moveTo(0, 2) removes A giving B C D, then
  // inserts at 2 giving B C A D. A to past the end appends. A marked row's count drops on removal
  // and rises again on insert.
  removeOneRowLocked(from);
  // It was visible, so it passes the filter.
  insertRowLocked(std::move(moved), to, true);
  savedOrder_.clear();
  lock_.leaveExclusive();
  finishChange(true);
}

bool ZRList::getRowData(int32_t row, TZRListTrack* out) {
  if (!out) return false;
  lock_.enterShared();
  const bool ok = row >= 0 && row < countLocked();
  // The row is copied out, so the caller's copy stays valid after the lock is released.
  if (ok) *out = rows_[row];
  lock_.leaveShared();
  return ok;
}

bool ZRList::getRowDataFull(int32_t row, TZRListTrack* outRow, TZRDatabaseTrack* outTrack) {
  if (!outRow || !outTrack) return false;
  // Both outputs are required; outRow can be filled even when the track lookup then fails and
  // false is returned.
  return getRowData(row, outRow) && database()->getTrackIdData(outRow->trackId, outTrack);
}

void ZRList::setHighlight(int32_t value, int32_t row) {
  std::vector<int32_t> ids;
  lock_.enterShared();
  // Marked rows win over row: each marked row's track gets the value; otherwise row (-1 for the
  // main cursor) does, unless its track id is -1.
  if (markCount_.load() > 0) {
    for (const TZRListTrack& r : rows_) {
      if (r.marked) ids.push_back(r.trackId);
    }
  } else {
    const int32_t r = resolveRow(row);
    if (r >= 0 && r < countLocked() && rows_[r].trackId != -1) ids.push_back(rows_[r].trackId);
  }
  lock_.leaveShared();
  // Ids are gathered first and the list's lock released, so the database's setHighlight never runs
  // under this list's lock.
  ZRDatabase* db = database();
  for (const int32_t id : ids) db->setHighlight(id, value);
}

// ---- Cursors ----

void ZRList::setMainCursor(int32_t row, bool scrollTo) {
  lock_.enterShared();
  // A shared lock suffices: the cursor is atomic and the lock only keeps the row count steady for
  // clamping. With 5 rows, -3 gives 0 and 9 gives 4; -1 clears; on an empty list every row gives
  // -1.
  mainCursor_.store(row == -1 ? -1 : clampCursor(std::max(row, 0)));
  lock_.leaveShared();
  if (scrollTo) scrollRequest_.store(true);
  setNeedsRefresh();
}

void ZRList::setNextCursor(int32_t row) {
  lock_.enterShared();
  nextCursor_.store(row == -1 ? -1 : clampCursor(std::max(row, 0)));
  lock_.leaveShared();
  // Same clamping as setMainCursor; only a redraw is requested, with no refresh and no generation
  // bump.
  setNeedsRedraw();
}

// ---- Insert marks ----

namespace {

// The mark a mode gives a row that has `marked`; false in *valid for an
// unknown mode.
bool markForMode(int32_t mode, bool marked, bool* valid) {
  *valid = mode >= -1 && mode <= 1;
  // -1 toggles, 1 marks, 0 unmarks; any other mode returns the mark unchanged and reports invalid.
  if (mode == -1) return !marked;
  return mode == 1 ? true : (mode == 0 ? false : marked);
}

}  // namespace

void ZRList::insert(int32_t row, int32_t mode) {
  lock_.enterExclusive();
  const int32_t main = mainCursor_.load();
  // Any negative row means the main cursor here, not just -1.
  const int32_t r = row < 0 ? main : row;
  bool valid = false;
  if (r >= 0 && r < countLocked()) {
    const bool mark = markForMode(mode, rows_[r].marked, &valid);
    if (valid) {
      setMarkLocked(rows_[r], mark);
      // Unmarking the main cursor's row clears the main cursor. Out-of-range rows and invalid
      // modes change nothing and request no redraw.
      if (!mark && r == main) mainCursor_.store(-1);
    }
  }
  lock_.leaveExclusive();
  if (valid) setNeedsRedraw();
}

void ZRList::insertLines(int32_t from, int32_t to, int32_t mode) {
  lock_.enterExclusive();
  const int32_t n = countLocked();
  if (from == -1) from = 0;
  // -1 for either end means the first or the last row.
  if (to == -1) to = n - 1;
  // A range selected upwards comes with its ends the other way round.
  if (from > to) std::swap(from, to);
  from = std::max(from, 0);
  // Example with 5 rows: from 7, to 2 swaps to 2..7, then clamps to 2..4. On an empty list to is
  // -1, so the loop never runs; a redraw is requested regardless.
  to = std::min(to, n - 1);
  bool valid = false;
  for (int32_t i = from; i <= to; ++i) {
    const bool mark = markForMode(mode, rows_[i].marked, &valid);
    if (valid) setMarkLocked(rows_[i], mark);
  }
  lock_.leaveExclusive();
  setNeedsRedraw();
}

void ZRList::insertAll(bool clear) {
  lock_.enterExclusive();
  for (TZRListTrack& row : rows_) row.marked = !clear;
  // Marks are written directly, so the count is set to all visible rows or none.
  markCount_.store(clear ? 0 : countLocked());
  lock_.leaveExclusive();
  setNeedsRedraw();
}

int32_t ZRList::getFirstInsertedLine() {
  lock_.enterShared();
  int32_t found = -1;
  // -1 when no visible row is marked; the scan stops at the first hit.
  for (int32_t i = 0; i < countLocked() && found < 0; ++i) {
    if (rows_[i].marked) found = i;
  }
  lock_.leaveShared();
  return found;
}

int32_t ZRList::getLastInsertedLine() {
  lock_.enterShared();
  int32_t found = -1;
  for (int32_t i = countLocked() - 1; i >= 0 && found < 0; --i) {
    if (rows_[i].marked) found = i;
  }
  lock_.leaveShared();
  return found;
}

// ---- Enumeration ----

void ZRList::startEnumeration(bool markedOnly) {
  // The enumeration lock lets one enumerator use the shared position at a time; the shared lock
  // stays held until stopEnumeration, so rows_ cannot change mid-walk and writers to this list
  // wait. Every start needs a matching stopEnumeration.
  enumerationLock_.lock();
  lock_.enterShared();
  enumerationPos_ = 0;
  enumerationMarkedOnly_ = markedOnly;
}

bool ZRList::getNextEnumerationElement(TZRListTrack* out) {
  if (!out) return false;
  // Reads rows_ without locking on its own, so it is valid only between startEnumeration and
  // stopEnumeration.
  while (enumerationPos_ < rows_.size() && enumerationMarkedOnly_ && !rows_[enumerationPos_].marked) {
    ++enumerationPos_;
  }
  if (enumerationPos_ >= rows_.size()) return false;
  *out = rows_[enumerationPos_++];
  return true;
}

bool ZRList::getNextEnumerationElementFull(TZRListTrack* outRow, TZRDatabaseTrack* outTrack) {
  TZRListTrack row;
  if (!getNextEnumerationElement(&row)) return false;
  TZRDatabaseTrack track;
  // A failed track lookup returns false after consuming the row, so a loop reading false as the
  // end stops there.
  if (!database()->getTrackIdData(row.trackId, &track)) return false;
  if (outRow) *outRow = std::move(row);
  if (outTrack) *outTrack = std::move(track);
  // Null outputs still consume a row and give false.
  return outRow && outTrack;
}

void ZRList::stopEnumeration() {
  // Released in reverse order of startEnumeration.
  lock_.leaveShared();
  enumerationLock_.unlock();
}

// ---- Moving one row ----

void ZRList::relocateRowLocked(int32_t from, int32_t to) {
  // rotate moves one element and keeps the rest in order; from and to must be in range. Example: A
  // B C D E, from 1 to 3 gives A C D B E; from 3 to 1 gives A D B C E. Unlike other reorders,
  // savedOrder_ is rotated along rather than dropped.
  const auto move = [from, to](auto& items) {
    if (from < to) {
      std::rotate(items.begin() + from, items.begin() + from + 1, items.begin() + to + 1);
    } else {
      std::rotate(items.begin() + to, items.begin() + from, items.begin() + from + 1);
    }
  };
  move(rows_);
  // The row takes its place in the saved order with it.
  if (!savedOrder_.empty()) move(savedOrder_);
  // A cursor on the moved row follows it; cursors in between shift by one. Example from 1 to 3: 1
  // becomes 3, 2 becomes 1, 4 stays.
  const auto follow = [from, to](int32_t c) {
    if (c < 0) return c;
    if (c == from) return to;
    if (from < to && c > from && c <= to) return c - 1;
    if (to < from && c >= to && c < from) return c + 1;
    return c;
  };
  const int32_t main = mainCursor_.load();
  const int32_t movedMain = follow(main);
  if (movedMain != main) {
    mainCursor_.store(movedMain);
    // Scrolling is requested only when the main cursor actually moved.
    scrollRequest_.store(true);
  }
  nextCursor_.store(follow(nextCursor_.load()));
}

// delta -1 / +1 moves by one row; toEnd moves to the top (-1) or bottom (+1).
void ZRList::moveRow(int32_t row, int32_t delta, bool toEnd) {
  lock_.enterExclusive();
  const int32_t n = countLocked();
  const int32_t from = resolveRow(row);
  // Nothing happens when the row is already at the end it would move toward. Example with 5 rows:
  // row 2, delta 1, toEnd goes to 4; row 0 with delta -1 stays.
  const bool possible = from >= 0 && from < n && (delta < 0 ? from > 0 : from < n - 1);
  if (possible) relocateRowLocked(from, toEnd ? (delta < 0 ? 0 : n - 1) : from + delta);
  lock_.leaveExclusive();
  if (possible) finishChange(true);
}

void ZRList::dragUp(int32_t row) {
  // Row -1 moves the main cursor's row.
  moveRow(row, -1, false);
}

void ZRList::dragDown(int32_t row) {
  moveRow(row, 1, false);
}

void ZRList::dragTop(int32_t row) {
  moveRow(row, -1, true);
}

void ZRList::dragBottom(int32_t row) {
  moveRow(row, 1, true);
}

// ---- The library's side ----

bool ZRList::removeRowsOfMissingTracks() {
  ZRDatabase* db = database();
  // Empty rotation slots name no track on purpose: they keep a singer's place.
  const auto missing = [db](const TZRListTrack& row) {
    return row.trackId != -1 && db->getTrackIdDataUnsafe(row.trackId, false) == nullptr;
  };
  lock_.enterExclusive();
  // rows_ and fullCopy_ are filtered separately, so hidden missing rows go too; the summed sizes
  // tell whether anything went.
  const size_t before = rows_.size() + fullCopy_.size();
  rows_.erase(std::remove_if(rows_.begin(), rows_.end(), missing), rows_.end());
  fullCopy_.erase(std::remove_if(fullCopy_.begin(), fullCopy_.end(), missing), fullCopy_.end());
  const bool removed = rows_.size() + fullCopy_.size() != before;
  if (removed) {
    savedOrder_.clear();
    // Marks are recounted and the next cursor clamped to the shrunken list; the main cursor is
    // cleared.
    recountMarksLocked();
    mainCursor_.store(-1);
    nextCursor_.store(clampCursor(nextCursor_.load()));
  }
  lock_.leaveExclusive();
  if (removed) {
    resetSortingState();
    finishChange(true);
  }
  return removed;
}

void ZRList::getStateForSaving(ZRString* name, int32_t* mainCursor, std::vector<TZRListTrack>* rows) {
  lock_.enterShared();
  if (name) *name = name_;
  const std::vector<TZRListTrack>& all = filtered_ ? fullCopy_ : rows_;
  if (mainCursor) {
    // A filtered list saves fullCopy_ and takes its cursor from savedMainCursor_ instead of
    // mainCursor_. Either is clamped to the saved rows: cursor 9 with 4 rows gives 3; no rows
    // gives -1.
    const int32_t cursor = filtered_ ? savedMainCursor_ : mainCursor_.load();
    *mainCursor = cursor < 0 ? -1 : std::min(cursor, static_cast<int32_t>(all.size()) - 1);
  }
  if (rows) *rows = all;
  lock_.leaveShared();
}
