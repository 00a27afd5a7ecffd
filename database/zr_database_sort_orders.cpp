// The library's prepared sort orders: every record ranked by the collation
// keys of its title and artist, so that the user's sort of a large list by
// one of those fields counts its rows out by rank instead of comparing keys.
// Every stored record has its keys (made as it is stored, or while a load
// reads the file: database/zr_sort_key_maker.h); the preparation only takes
// them and ranks the records. A load into a library without records ranks
// them while it reads the file and needs no preparation; a load into one
// with records starts one, and so does a list sort that met a stored record
// without its rank (askForSortOrders). Until the ranks are handed over, a
// sort orders its rows by the records' keys.
//
// Threads: the "sortOrderDB" thread runs the preparation: it takes every
// record's keys in one hold of the read lock, ranks the records with the
// helpers of orderByCollationKeys, which it joins, and hands the ranks
// over in one hold of the write lock. A list sorting many rows holds it
// back between these steps (holdSortOrders).

#include <algorithm>
#include <chrono>
#include <iterator>
#include <mutex>

#include "common/zr_logging.h"
#include "common/zr_thread.h"
#include "database/zr_collation_key_order.h"
#include "database/zr_database.h"

namespace {

// The longest pause of the preparation at a time for a list sort holding it.
constexpr auto kLongestHold = std::chrono::seconds(1);

}  // namespace

void ZRDatabase::prepareSortOrders() {
  startSortOrders(false);
}

void ZRDatabase::askForSortOrders() {
  startSortOrders(true);
}

void ZRDatabase::startSortOrders(bool asked) {
  uint64_t changes = 0;
  if (asked) {
    lock_.enterShared();
    changes = changeCount_;
    lock_.leaveShared();
  }
  std::unique_lock<std::mutex> g(sortOrderLock_);
  if (sortOrdersRefused_) return;
  if (asked && (sortOrderRunning_ || pendingAdds_.load() > 0 || changes == preparedAtChange_)) return;
  ZRThread* running = sortOrderThread_;
  sortOrderThread_ = nullptr;
  if (running != nullptr) {
    stopSortOrder_.store(true);
    sortOrderDone_.notify_all();  // a preparation held back goes on to its end
    g.unlock();
    delete running;
    g.lock();
    if (sortOrdersRefused_ || sortOrderThread_ != nullptr) return;
  }
  stopSortOrder_.store(false);
  sortOrderRunning_ = true;
  ++sortOrderCounts_.started;
  sortOrderThread_ = new ZRThread(
      [this](void*) {
        makeSortOrders();
        std::lock_guard<std::mutex> done(sortOrderLock_);
        sortOrderRunning_ = false;
        sortOrderDone_.notify_all();
        return false;
      },
      nullptr, 0, -1, "sortOrderDB");
}

bool ZRDatabase::waitForSortOrders(int timeoutMs) {
  std::unique_lock<std::mutex> g(sortOrderLock_);
  return sortOrderDone_.wait_for(g, std::chrono::milliseconds(timeoutMs),
                                 [this] { return !sortOrderRunning_; });
}

ZRDatabase::SortOrderCounts ZRDatabase::sortOrderCounts() {
  lock_.enterShared();
  const uint64_t keysMadeLocked = keysMadeLocked_;
  lock_.leaveShared();
  std::lock_guard<std::mutex> g(sortOrderLock_);
  SortOrderCounts counts = sortOrderCounts_;
  counts.keysMadeLocked = keysMadeLocked;
  return counts;
}

void ZRDatabase::holdSortOrders() {
  std::lock_guard<std::mutex> g(sortOrderLock_);
  ++sortOrderHolds_;
}

void ZRDatabase::releaseSortOrders() {
  std::lock_guard<std::mutex> g(sortOrderLock_);
  if (sortOrderHolds_ > 0 && --sortOrderHolds_ == 0) sortOrderDone_.notify_all();
}

void ZRDatabase::waitWhileSortOrdersHeld() {
  std::unique_lock<std::mutex> g(sortOrderLock_);
  sortOrderDone_.wait_for(g, kLongestHold, [this] { return sortOrderHolds_ == 0 || stopSortOrder_.load(); });
}

void ZRDatabase::stopSortOrders() {
  ZRThread* running = nullptr;
  {
    std::lock_guard<std::mutex> g(sortOrderLock_);
    sortOrdersRefused_ = true;
    running = sortOrderThread_;
    sortOrderThread_ = nullptr;
    stopSortOrder_.store(true);
    sortOrderDone_.notify_all();
  }
  delete running;
  std::lock_guard<std::mutex> g(sortOrderLock_);
  sortOrderRunning_ = false;
  sortOrderDone_.notify_all();
}

void ZRDatabase::makeSortOrders() {
  constexpr int kFields = ZRStoredTrack::kOrderedFieldCount;
  // The records' ids and keys, in one hold of the read lock: the pass only
  // copies pointers (a few milliseconds for a hundred thousand records), so
  // a writer (a deck's report, the adding thread) waits no longer for it
  // than for a list sort's reading. A key is never handed back before the
  // library goes: it is read after the lock is let go. The working arrays
  // are megabytes for a large library, and memory new to the process costs
  // per page: they are taken from huge pages at once.
  ZRRecordArena work;
  lock_.enterShared();
  const uint64_t changes = changeCount_;
  const size_t n = tracks_.size();
  work.expect(n * (sizeof(int32_t) + kFields * (sizeof(const char*) + sizeof(uint32_t)) + sizeof(uint32_t)) +
              64 * (2 * kFields + 2));
  int32_t* const ids = static_cast<int32_t*>(work.allocate(n * sizeof(int32_t)));
  const char** keyOf[kFields];
  for (int f = 0; f < kFields; ++f)
    keyOf[f] = static_cast<const char**>(work.allocate(n * sizeof(const char*)));
  size_t at = 0;
  bool keyless = false;
  for (const auto& [id, record] : tracks_) {
    ids[at] = id;
    for (int f = 0; f < kFields; ++f) {
      keyOf[f][at] = record->sortKeys[f];
      keyless = keyless || keyOf[f][at] == nullptr;
    }
    ++at;
  }
  lock_.leaveShared();
  {
    std::lock_guard<std::mutex> g(sortOrderLock_);
    preparedAtChange_ = changes;
  }
  if (n == 0) return;
  // A record is stored without a key only when there is no collator.
  if (keyless) {
    ZRLOG("no collator: the library's sort orders are not prepared");
    return;
  }

  // The ranks: the records in each field's order, equal keys one rank.
  uint32_t* const order = static_cast<uint32_t*>(work.allocate(n * sizeof(uint32_t)));
  uint32_t* rankOf[kFields];
  for (int f = 0; f < kFields; ++f) {
    rankOf[f] = static_cast<uint32_t*>(work.allocate(n * sizeof(uint32_t)));
    waitWhileSortOrdersHeld();
    if (stopSortOrder_.load()) return;
    orderByCollationKeys(keyOf[f], static_cast<uint32_t>(n), 1, order, rankOf[f]);
  }

  // Handed to every record that still has the key it was ranked by (the
  // same text: a record changed meanwhile without a change of the field,
  // or moved by a packing, keeps its key); every other record loses its
  // rank, which belongs to an earlier order.
  waitWhileSortOrdersHeld();
  lock_.enterExclusive();
  if (!stopSortOrder_.load()) {
    for (auto& entry : tracks_)
      std::fill(std::begin(entry.second->sortRanks), std::end(entry.second->sortRanks), 0);
    for (size_t i = 0; i < n; ++i) {
      const auto it = tracks_.find(ids[i]);
      if (it == tracks_.end()) continue;
      for (int f = 0; f < kFields; ++f)
        if (it->second->sortKeys[f] == keyOf[f][i]) it->second->sortRanks[f] = rankOf[f][i];
    }
  }
  lock_.leaveExclusive();
}
