/*
 * Makes each stored track's collation key for every ordered field and, at the end, ranks the
 * tracks per field. Records given to add are keyed in batches by one background thread into keys_,
 * and its sorted batches are merged into one order per field. Records given to keyHere are keyed
 * on the caller's thread into runs of their own. finish stops the thread, gathers all keys into
 * one arena and, unless keying failed, merges the thread's order with the runs to write each
 * record's rank; the returned arena holds the texts the records' sortKeys point to.
 */
#include "database/zr_sort_key_maker.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <utility>

#include "common/zr_logging.h"
#include "common/zr_parallel_parts.h"
#include "platform/text_icu.h"

namespace {

constexpr const char* kPartName = "sortKeysPart";

}  // namespace

ZRSortKeyMaker::ZRSortKeyMaker(size_t expectedBytes) : expectedBytes_(expectedBytes) {}

ZRSortKeyMaker::~ZRSortKeyMaker() {
  {
    std::lock_guard<std::mutex> g(lock_);
    // dropping_ makes the thread return at its next wake without merging; finishing_ wakes it even
    // with nothing pending.
    dropping_ = finishing_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void ZRSortKeyMaker::add(ZRStoredTrack* const* records, size_t count) {
  if (count == 0) return;
  {
    std::lock_guard<std::mutex> g(lock_);
    if (!threadAsked_) {
      threadAsked_ = true;
      // Sizes the first block of keys_ before the thread allocates from it.
      keys_.expect(expectedBytes_);
      try {
        thread_ = startNamedThread("sortKeysDB", [this] { run(); });
      } catch (const std::system_error&) {
        ZRLOG("warning: no thread for the sort keys of the library being read");
        keyingFailed_ = true;
      }
    }
    // Once the thread has failed to start or has been joined, records are not queued and get no
    // keys.
    if (!thread_.joinable()) return;
    pending_.insert(pending_.end(), records, records + count);
  }
  changed_.notify_all();
}

void ZRSortKeyMaker::keyHere(ZRStoredTrack* const* records, size_t count) {
  if (count == 0) return;
  Run run;
  run.count = count;
  run.memory.expect(ZRStoredTrack::kOrderedFieldCount * count * sizeof(Entry));
  Entry* entries[ZRStoredTrack::kOrderedFieldCount];
  for (int f = 0; f < ZRStoredTrack::kOrderedFieldCount; ++f) {
    entries[f] = static_cast<Entry*>(run.memory.allocate(count * sizeof(Entry)));
    run.entries[f] = entries[f];
  }
  // Keyed into an arena of its own without the lock, so the thread keeps going meanwhile; adopting
  // it keeps the key pointers valid.
  ZRRecordArena keys;
  const bool keyed = key(records, count, keys, entries);
  std::lock_guard<std::mutex> g(lock_);
  if (!keyed) {
    keyingFailed_ = true;
    return;
  }
  runs_.push_back(std::move(run));
  runKeys_.adopt(std::move(keys));
}

ZRRecordArena ZRSortKeyMaker::finish() {
  {
    std::lock_guard<std::mutex> g(lock_);
    finishing_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
  // Only after the join: until then the thread allocates from keys_.
  keys_.adopt(std::move(runKeys_));
  // Returned without ranks; the records' keys made so far still point into this arena.
  if (keyingFailed_) return std::move(keys_);
  runInParts(kPartName, ZRStoredTrack::kOrderedFieldCount, [this](size_t f) { rank(static_cast<int>(f)); });
  ranked_ = true;
  return std::move(keys_);
}

void ZRSortKeyMaker::run() {
  std::vector<ZRStoredTrack*> batch;
  for (;;) {
    {
      std::unique_lock<std::mutex> g(lock_);
      // After finish, the thread keeps taking batches until none is pending, so every added record
      // is keyed before the join returns.
      changed_.wait(g, [this] { return !pending_.empty() || finishing_; });
      if (dropping_) return;
      if (pending_.empty()) break;
      batch.swap(pending_);
    }
    Entry* entries[ZRStoredTrack::kOrderedFieldCount];
    for (int f = 0; f < ZRStoredTrack::kOrderedFieldCount; ++f) {
      Order& order = orders_[f];
      const size_t start = order.entries.size();
      order.entries.resize(start + batch.size());
      order.runStarts.push_back(start);
      entries[f] = order.entries.data() + start;
    }
    if (!key(batch.data(), batch.size(), keys_, entries)) {
      // No collator: the preparation logs it.
      std::lock_guard<std::mutex> g(lock_);
      keyingFailed_ = true;
      return;
    }
    for (int f = 0; f < ZRStoredTrack::kOrderedFieldCount; ++f) mergeRuns(orders_[f], false);
    batch.clear();
  }
  for (int f = 0; f < ZRStoredTrack::kOrderedFieldCount; ++f) mergeRuns(orders_[f], true);
}

bool ZRSortKeyMaker::key(ZRStoredTrack* const* records, size_t count, ZRRecordArena& keys,
                         Entry* const* entries) {
  std::u16string units;
  std::string key;
  for (int f = 0; f < ZRStoredTrack::kOrderedFieldCount; ++f) {
    for (size_t i = 0; i < count; ++i) {
      ZRStoredTrack* record = records[i];
      ZRStoredTrack::textUnits(record->text(ZRStoredTrack::kOrderedFields[f]), units);
      key.clear();
      if (!platformCollationKey(units, true, key)) return false;
      const char* kept = keys.copy(key).data();
      record->sortKeys[f] = kept;
      entries[f][i] = Entry{ZRCollationKeyHead(kept), kept, record};
    }
    std::sort(entries[f], entries[f] + count, less);
  }
  return true;
}

bool ZRSortKeyMaker::less(const Entry& a, const Entry& b) {
  return ZRCollationKeyHead::compare(a.head, a.key, b.head, b.key) < 0;
}

void ZRSortKeyMaker::mergeRuns(Order& order, bool all) {
  std::vector<size_t>& starts = order.runStarts;
  while (starts.size() >= 2) {
    const size_t last = starts.back();
    const size_t before = starts[starts.size() - 2];
    // Merges the newest run into the one before while that one is no longer, so run lengths fall
    // from front to back and each entry is merged about log n times: runs of 200 and 50 stay
    // apart, and a next run of 60 merges with the 50 into 110, which stays behind the 200.
    if (!all && last - before > order.entries.size() - last) return;
    const auto begin = order.entries.begin();
    std::inplace_merge(begin + static_cast<std::ptrdiff_t>(before), begin + static_cast<std::ptrdiff_t>(last),
                       order.entries.end(), less);
    starts.pop_back();
  }
}

void ZRSortKeyMaker::rank(int slot) {
  // The runs' fronts, in a heap whose top is the least of them.
  struct Front {
    const Entry* at;
    const Entry* end;
  };
  std::vector<Front> fronts;
  const Order& own = orders_[slot];
  if (!own.entries.empty()) fronts.push_back({own.entries.data(), own.entries.data() + own.entries.size()});
  for (const Run& r : runs_) fronts.push_back({r.entries[slot], r.entries[slot] + r.count});
  // Reversed, as the standard heap puts its greatest element on top.
  const auto after = [](const Front& a, const Front& b) { return less(*b.at, *a.at); };
  std::make_heap(fronts.begin(), fronts.end(), after);
  uint32_t rank = 0;
  const Entry* last = nullptr;
  while (!fronts.empty()) {
    std::pop_heap(fronts.begin(), fronts.end(), after);
    Front& least = fronts.back();
    const Entry* e = least.at++;
    // Dense ranks from 1: equal keys share one, so keys a, a, b get 1, 1, 2.
    if (last == nullptr || less(*last, *e)) ++rank;
    e->record->sortRanks[slot] = rank;
    last = e;
    if (least.at == least.end) {
      fronts.pop_back();
    } else {
      std::push_heap(fronts.begin(), fronts.end(), after);
    }
  }
}
