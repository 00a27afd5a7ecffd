#include "database/zr_sort_key_maker.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <utility>

#include "common/zr_logging.h"
#include "common/zr_parallel_parts.h"
#include "platform/text_icu.h"

ZRSortKeyMaker::ZRSortKeyMaker(size_t expectedBytes) {
  keys_.expect(expectedBytes);
  try {
    thread_ = startNamedThread("sortKeysDB", [this] { run(); });
  } catch (const std::system_error&) {
    ZRLOG("warning: no thread for the sort keys of the library being read");
  }
}

ZRSortKeyMaker::~ZRSortKeyMaker() {
  {
    std::lock_guard<std::mutex> g(lock_);
    dropping_ = finishing_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void ZRSortKeyMaker::add(ZRStoredTrack* const* records, size_t count) {
  if (!thread_.joinable() || count == 0) return;
  {
    std::lock_guard<std::mutex> g(lock_);
    pending_.insert(pending_.end(), records, records + count);
  }
  changed_.notify_all();
}

ZRRecordArena ZRSortKeyMaker::finish() {
  {
    std::lock_guard<std::mutex> g(lock_);
    finishing_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
  return std::move(keys_);
}

void ZRSortKeyMaker::run() {
  std::vector<ZRStoredTrack*> batch;
  for (;;) {
    {
      std::unique_lock<std::mutex> g(lock_);
      changed_.wait(g, [this] { return !pending_.empty() || finishing_; });
      if (dropping_) return;
      if (pending_.empty()) break;
      batch.swap(pending_);
    }
    if (!key(batch)) return;  // no collator: the preparation logs it
    for (int f = 0; f < ZRStoredTrack::kOrderedFieldCount; ++f) mergeRuns(f, false);
    batch.clear();
  }
  for (int f = 0; f < ZRStoredTrack::kOrderedFieldCount; ++f) mergeRuns(f, true);
  rank();
  ranked_ = true;
}

bool ZRSortKeyMaker::key(const std::vector<ZRStoredTrack*>& batch) {
  std::u16string units;
  std::string key;
  for (int f = 0; f < ZRStoredTrack::kOrderedFieldCount; ++f) {
    Order& order = orders_[f];
    const size_t start = order.entries.size();
    for (ZRStoredTrack* record : batch) {
      ZRStoredTrack::textUnits(record->text(ZRStoredTrack::kOrderedFields[f]), units);
      key.clear();
      if (!platformCollationKey(units, true, key)) return false;
      record->sortKeys[f] = keys_.copy(key).data();
      order.entries.push_back(Entry{ZRCollationKeyHead(record->sortKeys[f]), record});
    }
    std::sort(order.entries.begin() + static_cast<std::ptrdiff_t>(start), order.entries.end(),
              [this, f](const Entry& a, const Entry& b) { return less(f, a, b); });
    order.runStarts.push_back(start);
  }
  return true;
}

bool ZRSortKeyMaker::less(int slot, const Entry& a, const Entry& b) const {
  return ZRCollationKeyHead::compare(a.head, a.record->sortKeys[slot], b.head, b.record->sortKeys[slot]) < 0;
}

void ZRSortKeyMaker::mergeRuns(int slot, bool all) {
  Order& order = orders_[slot];
  std::vector<size_t>& starts = order.runStarts;
  while (starts.size() >= 2) {
    const size_t last = starts.back();
    const size_t before = starts[starts.size() - 2];
    if (!all && last - before > order.entries.size() - last) return;
    const auto begin = order.entries.begin();
    std::inplace_merge(begin + static_cast<std::ptrdiff_t>(before), begin + static_cast<std::ptrdiff_t>(last),
                       order.entries.end(),
                       [this, slot](const Entry& a, const Entry& b) { return less(slot, a, b); });
    starts.pop_back();
  }
}

void ZRSortKeyMaker::rank() {
  for (int f = 0; f < ZRStoredTrack::kOrderedFieldCount; ++f) {
    const std::vector<Entry>& entries = orders_[f].entries;
    uint32_t rank = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
      if (i == 0 || less(f, entries[i - 1], entries[i])) ++rank;
      entries[i].record->sortRanks[f] = rank;
    }
    orders_[f] = Order();
  }
}
