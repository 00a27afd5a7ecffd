// Sorting and shuffling of a list's visible rows, and the order from before
// the first of them that resetSortOrder brings back.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <numeric>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "common/zr_c_numbers.h"
#include "common/zr_logging.h"
#include "common/zr_parallel_parts.h"
#include "database/zr_collation_key_order.h"
#include "database/zr_database.h"
#include "database/zr_list.h"
#include "database/zr_list_custom_sort.h"
#include "database/zr_record_arena.h"
#include "platform/text_icu.h"

namespace {

// Collation keys of lists longer than this are made, and their rows moved
// into their new order, by more than one thread.
constexpr size_t kRowsPerKeyThread = 20000;
constexpr size_t kMaxKeyThreads = 4;
// A list this long holds the library's preparation of sort orders back
// while it sorts, and asks for one when it met a stored record without its
// rank: the ranks save the next sorts of so many rows their keys' order.
constexpr size_t kRowsWorthRanks = 5000;

// Puts items[from[i]] at i for every i. The items are gathered in their
// new order into memory of whole huge pages, then moved back in a row: their
// reads do not wait on one another, where following the permutation's
// cycles in place made every step wait for the one before, and fresh memory
// of ordinary pages costs a million rows more than the moves (the system
// charges per page). A long list shares both out to a few threads; each
// item is moved by one of them.
template <typename T>
void reorder(std::vector<T>& items, std::span<const uint32_t> from) {
  static_assert(alignof(T) <= 8, "the arena aligns to 8");
  const size_t n = items.size();
  ZRRecordArena memory;
  T* gathered = static_cast<T*>(memory.allocate(n * sizeof(T)));
  const size_t parts = partsFor(n, kRowsPerKeyThread, kMaxKeyThreads);
  runInParts("sortMovePart", parts, [&](size_t p) {
    for (size_t i = n * p / parts; i < n * (p + 1) / parts; ++i)
      new (gathered + i) T(std::move(items[from[i]]));
  });
  runInParts("sortMovePart", parts, [&](size_t p) {
    for (size_t i = n * p / parts; i < n * (p + 1) / parts; ++i) {
      items[i] = std::move(gathered[i]);
      gathered[i].~T();
    }
  });
}

// Holds the library's preparation of sort orders back for as long as it lives.
class SortOrdersHeld {
 public:
  explicit SortOrdersHeld(ZRDatabase* db) : db_(db) {
    if (db_ != nullptr) db_->holdSortOrders();
  }
  ~SortOrdersHeld() {
    if (db_ != nullptr) db_->releaseSortOrders();
  }
  SortOrdersHeld(const SortOrdersHeld&) = delete;
  SortOrdersHeld& operator=(const SortOrdersHeld&) = delete;

 private:
  ZRDatabase* db_;
};

// Fills positions (n of them) with 0..n-1 in the order of numbers (direction
// +1 ascending, -1 descending), equal numbers keeping their order: a radix
// sort of each number's bits made to order as the numbers do, with the
// position beside it, 11 bits a pass (few enough buckets for each pass's
// writes to stay in the caches) and no pass for bits every number shares.
// A comparison sort of the positions would read the numbers spread over
// memory at every comparison; here each pass reads and writes in runs.
// The items come from memory (huge pages where the system grants them).
void orderByNumbers(const double* numbers, size_t n, int32_t direction, uint32_t* positions,
                    ZRRecordArena& memory) {
  struct Item {
    uint64_t key;
    uint32_t position;
  };
  constexpr int kBits = 11;
  constexpr int kPasses = (64 + kBits - 1) / kBits;
  constexpr size_t kBuckets = size_t{1} << kBits;
  constexpr uint64_t kMask = kBuckets - 1;
  Item* items = static_cast<Item*>(memory.allocate(n * sizeof(Item)));
  Item* other = static_cast<Item*>(memory.allocate(n * sizeof(Item)));
  std::vector<uint32_t> counts(kPasses * kBuckets, 0);
  for (size_t i = 0; i < n; ++i) {
    // Zero of either sign is one number, as the comparison had it.
    const double d = numbers[i] == 0 ? 0.0 : numbers[i];
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    // Negative numbers turned over below the positive ones.
    bits = (bits >> 63) != 0 ? ~bits : bits | (uint64_t{1} << 63);
    items[i] = Item{direction > 0 ? bits : ~bits, static_cast<uint32_t>(i)};
    for (int p = 0; p < kPasses; ++p) ++counts[p * kBuckets + ((items[i].key >> (kBits * p)) & kMask)];
  }
  for (int p = 0; p < kPasses; ++p) {
    uint32_t* count = counts.data() + p * kBuckets;
    if (n == 0 || count[(items[0].key >> (kBits * p)) & kMask] == n) continue;
    uint32_t at = 0;
    for (size_t b = 0; b < kBuckets; ++b) at += std::exchange(count[b], at);
    for (size_t i = 0; i < n; ++i) other[count[(items[i].key >> (kBits * p)) & kMask]++] = items[i];
    std::swap(items, other);
  }
  for (size_t i = 0; i < n; ++i) positions[i] = items[i].position;
}

std::mt19937& shuffleRandom() {
  thread_local std::mt19937 random{std::random_device{}()};
  return random;
}

}  // namespace

ZRListCustomSort::ZRListCustomSort(ZRDatabase* database, int32_t field, int32_t direction)
    : database_(database), field_(field), direction_(direction), byNumber_(field == kTagBpm) {}

void ZRListCustomSort::textOf(const TZRListTrack& row, std::u16string& out) const {
  const ZRStoredTrack* record = database_->getTrackIdDataUnsafe(row.trackId, false);
  if (record) {
    ZRStoredTrack::textUnits(record->text(field_), out);
  } else {
    out.clear();
  }
}

bool ZRListCustomSort::operator()(const TZRListTrack& a, const TZRListTrack& b) const {
  std::u16string units;
  textOf(a, units);
  const ZRString ta(std::move(units));
  units = std::u16string();
  textOf(b, units);
  const ZRString tb(std::move(units));
  if (byNumber_) return lessNumbers(ta.toDouble(), tb.toDouble());
  return ta.icmp(tb) * direction_ < 0;
}

void ZRListCustomSort::takeKeys(const std::vector<TZRListTrack>& rows) {
  scratch_ = std::make_shared<ZRRecordArena>();
  numbers_ = nullptr;
  ranks_.clear();
  keyOf_.clear();
  madeKeys_.clear();
  texts_.clear();
  textStarts_.clear();
  unranked_ = false;
  count_ = static_cast<uint32_t>(rows.size());
  if (byNumber_) {
    // The tempo texts the program writes are plain decimals, read here
    // without a copy; anything else as ZRString::toDouble reads it. A large
    // list shares the records out to a few threads, each with its own part
    // of the rows (under the read lock the caller holds).
    const size_t n = rows.size();
    const size_t parts = partsFor(n, kRowsPerKeyThread, kMaxKeyThreads);
    // With room for sortedPositions' positions and items (its radix sort's
    // two runs of 16 bytes a row), so that all come from one block.
    scratch_->expect(n * (sizeof(double) + sizeof(uint32_t) + 32) + 64);
    numbers_ = static_cast<double*>(scratch_->allocate(n * sizeof(double)));
    std::fill(numbers_, numbers_ + n, 0.0);
    runInParts("sortKeysPart", parts, [&](size_t p) {
      std::u16string units;
      for (size_t i = n * p / parts; i < n * (p + 1) / parts; ++i) {
        const ZRStoredTrack* record = database_->getTrackIdDataUnsafe(rows[i].trackId, false);
        const std::string_view text = record != nullptr ? record->text(field_) : std::string_view();
        if (!text.empty() && !plainDecimal(text, &numbers_[i])) {
          ZRStoredTrack::textUnits(text, units);
          numbers_[i] = ZRString(units).toDouble();
        }
      }
    });
    return;
  }
  if (takeRanks(rows) || takeCollationKeys(rows)) return;
  // No collator: the texts themselves, compared as ZRString::icmp compares.
  textStarts_.reserve(rows.size() + 1);
  std::u16string units;
  for (const TZRListTrack& row : rows) {
    textStarts_.push_back(static_cast<uint32_t>(texts_.size()));
    textOf(row, units);
    texts_ += units;
  }
  textStarts_.push_back(static_cast<uint32_t>(texts_.size()));
}

bool ZRListCustomSort::takeRanks(const std::vector<TZRListTrack>& rows) {
  const int slot = ZRStoredTrack::orderedSlot(field_);
  if (slot < 0) return false;
  // A large list shares the records out to a few threads, as for the keys.
  struct Seen {
    bool notStored = false;
    bool unranked = false;
    const char* firstKey = nullptr;  // the key of rank 1, where a row has it
  };
  const size_t n = rows.size();
  const size_t parts = partsFor(n, kRowsPerKeyThread, kMaxKeyThreads);
  std::vector<Seen> seen(parts);
  ranks_.assign(n, 0);
  runInParts("sortKeysPart", parts, [&](size_t p) {
    Seen& s = seen[p];
    for (size_t i = n * p / parts; i < n * (p + 1) / parts; ++i) {
      const ZRStoredTrack* record = database_->getTrackIdDataUnsafe(rows[i].trackId, false);
      if (record == nullptr) {
        s.notStored = true;
        continue;
      }
      const uint32_t rank = record->sortRanks[slot];
      if (rank == 0) {
        s.unranked = true;
        return;
      }
      if (rank == 1) s.firstKey = record->sortKeys[slot];
      ranks_[i] = rank;
    }
  });
  bool notStored = false;
  const char* firstKey = nullptr;
  for (const Seen& s : seen) {
    if (s.unranked) {
      unranked_ = true;
      ranks_.clear();
      return false;
    }
    notStored = notStored || s.notStored;
    if (s.firstKey != nullptr) firstKey = s.firstKey;
  }
  // A row whose track is not stored (an empty rotation slot among them)
  // sorts as an empty text, whose key comes before every other: at rank 0,
  // before every ranked row, unless the rows of rank 1 have the empty
  // text's key too (a title of ignorable characters only, or none), with
  // which it then sorts as equal.
  if (notStored && firstKey != nullptr) {
    std::string emptyKey;
    if (!platformCollationKey(std::u16string_view(), true, emptyKey)) {
      ranks_.clear();
      return false;
    }
    if (std::strcmp(firstKey, emptyKey.c_str()) == 0) std::replace(ranks_.begin(), ranks_.end(), 0u, 1u);
  }
  return true;
}

bool ZRListCustomSort::takeCollationKeys(const std::vector<TZRListTrack>& rows) {
  // Each text is collated once into a key here; comparing two keys is then
  // a comparison of bytes, where collating the two texts of every
  // comparison took most of a sort's time. Keys the library prepared are
  // taken as they are. A large list shares the work out to a few threads,
  // each with its own part of the rows; the records are read under the read
  // lock the caller holds.
  const int slot = ZRStoredTrack::orderedSlot(field_);
  const size_t n = rows.size();
  const size_t parts = partsFor(n, kRowsPerKeyThread, kMaxKeyThreads);
  keyOf_.assign(n, nullptr);
  // Where a key made here starts in its part's keys.
  std::vector<uint32_t> madeAt(n, 0);
  madeKeys_.assign(parts, std::string());
  std::vector<char> ok(parts, 1);
  const auto collate = [&](size_t p) {
    std::string& keys = madeKeys_[p];
    const size_t from = n * p / parts;
    const size_t to = n * (p + 1) / parts;
    std::u16string units;
    for (size_t i = from; i < to && ok[p]; ++i) {
      const ZRStoredTrack* record = database_->getTrackIdDataUnsafe(rows[i].trackId, false);
      if (slot >= 0 && record != nullptr && record->sortKeys[slot] != nullptr) {
        keyOf_[i] = record->sortKeys[slot];
        continue;
      }
      if (keys.empty()) keys.reserve((to - i) * 24);
      madeAt[i] = static_cast<uint32_t>(keys.size());
      if (record != nullptr) {
        ZRStoredTrack::textUnits(record->text(field_), units);
      } else {
        units.clear();
      }
      ok[p] = platformCollationKey(units, true, keys) && keys.size() < UINT32_MAX;
    }
  };
  runInParts("sortKeysPart", parts, collate);
  if (std::find(ok.begin(), ok.end(), 0) != ok.end()) {
    keyOf_.clear();
    madeKeys_.clear();
    return false;
  }
  // The parts' keys stay where they are from here on.
  for (size_t p = 0; p < parts; ++p) {
    for (size_t i = n * p / parts; i < n * (p + 1) / parts; ++i)
      if (keyOf_[i] == nullptr) keyOf_[i] = madeKeys_[p].data() + madeAt[i];
  }
  return true;
}

std::span<const uint32_t> ZRListCustomSort::sortedPositions() {
  // In the huge pages of scratch_: memory new to the process costs per
  // page, and a million rows' positions are a thousand ordinary ones.
  uint32_t* const positions = static_cast<uint32_t*>(scratch_->allocate(size_t{count_} * sizeof(uint32_t)));
  const std::span<const uint32_t> all(positions, count_);
  if (!ranks_.empty()) {
    // Counted out by rank (descending: the ranks turned over), the rows of
    // one rank in their order: no comparison at all.
    const uint32_t top = *std::max_element(ranks_.begin(), ranks_.end());
    std::vector<uint32_t> starts(static_cast<size_t>(top) + 2, 0);
    const auto place = [this, top](uint32_t rank) { return direction_ > 0 ? rank : top + 1 - rank; };
    for (const uint32_t rank : ranks_) ++starts[place(rank)];
    uint32_t at = 0;
    for (uint32_t& start : starts) at += std::exchange(start, at);
    for (uint32_t i = 0; i < count_; ++i) positions[starts[place(ranks_[i])]++] = i;
    return all;
  }
  if (byNumber_) {
    orderByNumbers(numbers_, count_, direction_, positions, *scratch_);
    return all;
  }
  std::iota(positions, positions + count_, 0u);
  if (!keyOf_.empty()) {
    orderByCollationKeys(keyOf_.data(), count_, direction_, positions);
  } else {
    const std::u16string_view texts(texts_);
    const auto text = [&](uint32_t i) {
      return texts.substr(textStarts_[i], textStarts_[i + 1] - textStarts_[i]);
    };
    std::stable_sort(positions, positions + count_, [&](uint32_t a, uint32_t b) {
      return platformCollate(text(a), text(b), true) * direction_ < 0;
    });
  }
  return all;
}

void ZRList::sort(int32_t field, bool ascending) {
  if (field < 0 || field >= kTagFieldCount) {
    ZRLOG("error: list sort by unknown field %d", field);
    return;
  }
  ZRDatabase* db = database();
  lock_.enterExclusive();
  if (rows_.empty()) {
    lock_.leaveExclusive();
    return;
  }
  const bool many = rows_.size() >= kRowsWorthRanks;
  const SortOrdersHeld held(many ? db : nullptr);
  const int32_t direction = ascending ? 1 : -1;
  sortDirection_.store(direction);
  sortField_.store(field);

  ZRListCustomSort order(db, field, direction);
  db->lockDatabaseForReading();
  order.takeKeys(rows_);
  db->unlockDatabaseForReading();
  // A stored record without its rank of a field the library ranks: a
  // preparation is asked for below, so that the next sorts find the ranks.
  const bool askForRanks = many && order.lacksRanks();
  const std::span<const uint32_t> from = order.sortedPositions();  // row i comes from from[i]

  const int32_t main = mainCursor_.load();
  const int32_t next = nextCursor_.load();
  const int32_t count = countLocked();
  for (int32_t i = 0; i < count; ++i) {
    if (static_cast<int32_t>(from[static_cast<size_t>(i)]) == main) mainCursor_.store(i);
    if (static_cast<int32_t>(from[static_cast<size_t>(i)]) == next) nextCursor_.store(i);
  }
  if (main < 0 || main >= count) mainCursor_.store(-1);
  if (next < 0 || next >= count) nextCursor_.store(-1);

  reorder(rows_, from);
  keepOrderLocked(from);
  lock_.leaveExclusive();
  // After the list's lock is let go: its readers need not wait while the
  // library decides and starts a thread.
  if (askForRanks) db->askForSortOrders();
  finishChange(true);
}

void ZRList::keepOrderLocked(std::span<const uint32_t> from) {
  if (!savedOrder_.empty()) {
    reorder(savedOrder_, from);
    return;
  }
  // The rows were in the order to keep: row i was at from[i] then, and
  // carries the mark it had.
  savedOrder_.resize(rows_.size());
  for (size_t i = 0; i < rows_.size(); ++i) savedOrder_[i] = from[i] | (rows_[i].marked ? kSavedMark : 0);
}

bool ZRList::canResetSortOrder() {
  lock_.enterShared();
  const bool saved = !savedOrder_.empty();
  lock_.leaveShared();
  return saved;
}

void ZRList::resetSortOrder() {
  lock_.enterExclusive();
  if (savedOrder_.empty()) {
    lock_.leaveExclusive();
    return;
  }
  const size_t n = rows_.size();
  if (savedOrder_.size() != n) {
    // Every change of the number of rows drops the saved order.
    ZRLOG("error: the saved order of list '%s' does not fit its rows", name_);
    savedOrder_.clear();
    lock_.leaveExclusive();
    return;
  }
  // Each row goes back to its place and takes the mark it had then.
  std::vector<uint32_t> from(n);
  for (size_t i = 0; i < n; ++i) {
    from[savedOrder_[i] & ~kSavedMark] = static_cast<uint32_t>(i);
    rows_[i].marked = (savedOrder_[i] & kSavedMark) != 0;
  }
  savedOrder_.clear();
  reorder(rows_, from);
  recountMarksLocked();
  mainCursor_.store(clampCursor(mainCursor_.load()));
  nextCursor_.store(clampCursor(nextCursor_.load()));
  lock_.leaveExclusive();
  finishChange(true);
}

void ZRList::shuffle() {
  lock_.enterExclusive();
  std::vector<uint32_t> from(rows_.size());
  std::iota(from.begin(), from.end(), 0u);
  std::shuffle(from.begin(), from.end(), shuffleRandom());
  reorder(rows_, from);
  keepOrderLocked(from);
  lock_.leaveExclusive();
  finishChange(true);
}
