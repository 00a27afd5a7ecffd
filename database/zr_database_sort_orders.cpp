// The library's prepared sort orders: after a load, every record's title and
// artist get their collation keys and the records their ranks by them, so
// that the user's first sort of a large list by one of those fields neither
// opens the collator nor collates a hundred thousand texts while the user
// waits. The titles are handed over first, since lists are sorted by them
// most. A load into a library without records has the keys and ranks made
// while it reads the file (database/zr_sort_key_maker.h) and needs no
// preparation; after a load into one with records, the preparation takes
// the keys the load made and only ranks every record anew.
//
// Threads: the "sortOrderDB" thread runs the preparation; it makes each
// field's keys together with up to three helper threads of its own (each
// taking chunks of records in turn), which it joins before it ranks the
// records. A list sorting many rows waits (waitForPreparedOrder, on the
// sorting thread) for the field's order instead of making the same keys
// beside the preparation; one that met a stored record without its rank
// asks for a preparation (askForSortOrders) for the sorts after it.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/zr_logging.h"
#include "common/zr_parallel_parts.h"
#include "common/zr_thread.h"
#include "database/zr_collation_key_order.h"
#include "database/zr_database.h"
#include "platform/text_icu.h"

namespace {

// Records keyed per hold of the read lock: writers (a deck's report, the
// adding thread) wait at most for one such chunk.
constexpr size_t kRecordsPerChunk = 2048;
// Threads making one field's keys, the preparation's own included.
constexpr size_t kMaxKeyThreads = 4;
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
  preparedFields_ = 0;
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

bool ZRDatabase::waitForPreparedOrder(int32_t field, int timeoutMs) {
  const int slot = ZRStoredTrack::orderedSlot(field);
  if (slot < 0) return true;
  std::unique_lock<std::mutex> g(sortOrderLock_);
  const auto ready = [this, slot] { return !sortOrderRunning_ || preparedFields_ > slot; };
  if (ready()) return true;
  ++sortOrderCounts_.waitedFor;
  return sortOrderDone_.wait_for(g, std::chrono::milliseconds(timeoutMs), ready);
}

ZRDatabase::SortOrderCounts ZRDatabase::sortOrderCounts() {
  std::lock_guard<std::mutex> g(sortOrderLock_);
  return sortOrderCounts_;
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
  struct Seen {
    int32_t id;
    ZRStoredTrack* record;
  };
  lock_.enterShared();
  const uint64_t packings = packings_;
  const uint64_t changes = changeCount_;
  const size_t n = tracks_.size();
  // The working arrays are megabytes for a large library, and memory new
  // to the process costs per page: they are taken from huge pages at once.
  ZRRecordArena work;
  work.expect(n * (sizeof(Seen) + sizeof(const char*) + 2 * sizeof(uint32_t)) + 64);
  Seen* const seen = static_cast<Seen*>(work.allocate(n * sizeof(Seen)));
  size_t at = 0;
  for (const auto& [id, record] : tracks_) seen[at++] = {id, record};
  lock_.leaveShared();
  {
    std::lock_guard<std::mutex> g(sortOrderLock_);
    preparedAtChange_ = changes;
  }
  if (n == 0) return;
  const char** const keyOf = static_cast<const char**>(work.allocate(n * sizeof(const char*)));
  uint32_t* const order = static_cast<uint32_t*>(work.allocate(n * sizeof(uint32_t)));
  uint32_t* const rankOf = static_cast<uint32_t*>(work.allocate(n * sizeof(uint32_t)));
  const size_t chunks = (n + kRecordsPerChunk - 1) / kRecordsPerChunk;
  const size_t threads =
      std::min<size_t>({kMaxKeyThreads, chunks, std::max(1u, std::thread::hardware_concurrency())});

  for (int f = 0; f < kFields; ++f) {
    const int field = ZRStoredTrack::kOrderedFields[f];
    // The keys, chunk by chunk under the read lock: until the records are
    // packed anew, a record read once stays where it is, replaced or not.
    // Each thread makes a chunk's keys into its own bytes and copies them
    // into the field's arena at once.
    ZRRecordArena keys;
    keys.expect(n * 24);
    std::mutex keysLock;
    std::atomic<size_t> nextChunk{0};
    std::atomic<bool> failed{false};
    std::atomic<bool> moved{false};
    const auto makeKeys = [&] {
      std::u16string units;
      std::string made;
      std::vector<uint32_t> madeAt(kRecordsPerChunk);
      for (;;) {
        waitWhileSortOrdersHeld();
        const size_t c = nextChunk.fetch_add(1);
        if (c >= chunks || failed.load() || moved.load() || stopSortOrder_.load()) return;
        const size_t from = c * kRecordsPerChunk;
        const size_t to = std::min(n, from + kRecordsPerChunk);
        made.clear();  // each key ends in its zero byte
        lock_.enterShared();
        if (packings_ != packings) moved.store(true);
        for (size_t i = from; i < to && !moved.load(); ++i) {
          // A key the record has (made as the file was read, or by an
          // earlier preparation for the same text) is taken as it is.
          keyOf[i] = seen[i].record->sortKeys[f];
          if (keyOf[i] != nullptr) continue;
          madeAt[i - from] = static_cast<uint32_t>(made.size());
          ZRStoredTrack::textUnits(seen[i].record->text(field), units);
          if (!platformCollationKey(units, true, made)) {
            failed.store(true);
            break;
          }
        }
        lock_.leaveShared();
        if (failed.load() || moved.load()) return;
        if (made.empty()) continue;
        std::lock_guard<std::mutex> g(keysLock);
        char* const kept = static_cast<char*>(keys.allocate(made.size()));
        std::memcpy(kept, made.data(), made.size());
        for (size_t i = from; i < to; ++i)
          if (keyOf[i] == nullptr) keyOf[i] = kept + madeAt[i - from];
      }
    };
    runInParts(threads, [&makeKeys](size_t) { makeKeys(); });
    if (failed.load()) {
      ZRLOG("no collator: the library's sort orders are not prepared");
      return;
    }
    if (moved.load() || stopSortOrder_.load()) return;  // the next load or sort finds none prepared

    // The ranks: the records in the field's order, equal keys one rank.
    waitWhileSortOrdersHeld();
    orderByCollationKeys(keyOf, static_cast<uint32_t>(n), 1, order, rankOf);

    // Handed to the records still as they were read; every other record
    // loses its rank of the field, which belongs to an earlier
    // preparation's order.
    lock_.enterExclusive();
    const bool current = packings_ == packings && !stopSortOrder_.load();
    if (current) {
      for (auto& entry : tracks_) entry.second->sortRanks[f] = 0;
      for (size_t i = 0; i < n; ++i) {
        const auto it = tracks_.find(seen[i].id);
        if (it == tracks_.end() || it->second != seen[i].record) continue;
        it->second->sortKeys[f] = keyOf[i];
        it->second->sortRanks[f] = rankOf[i];
      }
      sortKeys_.adopt(std::move(keys));
    }
    lock_.leaveExclusive();
    if (!current) return;
    std::lock_guard<std::mutex> g(sortOrderLock_);
    preparedFields_ = f + 1;
    sortOrderDone_.notify_all();
  }
}
