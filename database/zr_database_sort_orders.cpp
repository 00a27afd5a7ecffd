// The library's prepared sort orders: after a load, every record's title and
// artist get their collation keys and the records their ranks by them, on a
// thread of their own, so that the user's first sort of a large list by one
// of those fields neither opens the collator nor collates a hundred
// thousand texts while the user waits.

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/zr_logging.h"
#include "common/zr_thread.h"
#include "database/zr_database.h"
#include "platform/text_icu.h"

namespace {

// Records keyed per hold of the read lock: writers (a deck's report, the
// adding thread) wait at most for one such chunk.
constexpr size_t kRecordsPerChunk = 2048;

// Keys end in their zero byte and hold none before it, so they compare as C
// strings (unsigned bytes, the shorter first when one begins the other).
bool keyLess(const char* a, const char* b) {
  return std::strcmp(a, b) < 0;
}

}  // namespace

void ZRDatabase::prepareSortOrders() {
  std::unique_lock<std::mutex> g(sortOrderLock_);
  if (sortOrdersRefused_) return;
  ZRThread* running = sortOrderThread_;
  sortOrderThread_ = nullptr;
  if (running != nullptr) {
    stopSortOrder_.store(true);
    g.unlock();
    delete running;
    g.lock();
    if (sortOrdersRefused_ || sortOrderThread_ != nullptr) return;
  }
  stopSortOrder_.store(false);
  sortOrderRunning_ = true;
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

void ZRDatabase::stopSortOrders() {
  ZRThread* running = nullptr;
  {
    std::lock_guard<std::mutex> g(sortOrderLock_);
    sortOrdersRefused_ = true;
    running = sortOrderThread_;
    sortOrderThread_ = nullptr;
  }
  stopSortOrder_.store(true);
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
  std::vector<Seen> seen;
  lock_.enterShared();
  const uint64_t packings = packings_;
  seen.reserve(tracks_.size());
  for (const auto& [id, record] : tracks_) seen.push_back({id, record});
  lock_.leaveShared();
  if (seen.empty()) return;

  // The keys, made chunk by chunk under the read lock: until the records
  // are packed anew, a record read once stays where it is, replaced or not.
  ZRRecordArena keys;
  keys.expect(seen.size() * kFields * 24);
  std::vector<const char*> keyOf(seen.size() * kFields);
  std::u16string units;
  std::string key;
  for (size_t from = 0; from < seen.size(); from += kRecordsPerChunk) {
    if (stopSortOrder_.load()) return;
    const size_t to = std::min(seen.size(), from + kRecordsPerChunk);
    lock_.enterShared();
    const bool moved = packings_ != packings;
    for (size_t i = from; i < to && !moved; ++i) {
      for (int f = 0; f < kFields; ++f) {
        ZRStoredTrack::textUnits(seen[i].record->text(ZRStoredTrack::kOrderedFields[f]), units);
        key.clear();
        if (!platformCollationKey(units, true, key)) {
          lock_.leaveShared();
          ZRLOG("no collator: the library's sort orders are not prepared");
          return;
        }
        keyOf[i * kFields + static_cast<size_t>(f)] = keys.copy(key).data();
      }
    }
    lock_.leaveShared();
    if (moved) return;  // the next load or sort finds none prepared
  }

  // The ranks: the records in each field's order, equal keys one rank.
  std::vector<uint32_t> rankOf(seen.size() * kFields);
  std::vector<uint32_t> order(seen.size());
  for (int f = 0; f < kFields; ++f) {
    if (stopSortOrder_.load()) return;
    const auto keyAt = [&](uint32_t i) { return keyOf[i * kFields + static_cast<size_t>(f)]; };
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](uint32_t a, uint32_t b) { return keyLess(keyAt(a), keyAt(b)); });
    uint32_t rank = 0;
    for (size_t k = 0; k < order.size(); ++k) {
      if (k == 0 || keyLess(keyAt(order[k - 1]), keyAt(order[k]))) ++rank;
      rankOf[order[k] * kFields + static_cast<size_t>(f)] = rank;
    }
  }

  // Handed to the records still as they were read; every other record loses
  // its rank, which belongs to an earlier preparation's order.
  lock_.enterExclusive();
  if (packings_ == packings && !stopSortOrder_.load()) {
    for (auto& entry : tracks_)
      std::fill(std::begin(entry.second->sortRanks), std::end(entry.second->sortRanks), 0);
    for (size_t i = 0; i < seen.size(); ++i) {
      const auto it = tracks_.find(seen[i].id);
      if (it == tracks_.end() || it->second != seen[i].record) continue;
      for (int f = 0; f < kFields; ++f) {
        it->second->sortKeys[f] = keyOf[i * kFields + static_cast<size_t>(f)];
        it->second->sortRanks[f] = rankOf[i * kFields + static_cast<size_t>(f)];
      }
    }
    sortKeys_.adopt(std::move(keys));
  }
  lock_.leaveExclusive();
}
