// Sorting and shuffling of a list's visible rows, and the order from before
// the first of them that resetSortOrder brings back.

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "common/zr_logging.h"
#include "database/zr_database.h"
#include "database/zr_list.h"
#include "database/zr_list_custom_sort.h"
#include "platform/text_icu.h"

namespace {

// Collation keys of lists longer than this are made by more than one thread.
constexpr size_t kRowsPerKeyThread = 20000;
constexpr size_t kMaxKeyThreads = 4;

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
  numbers_.clear();
  keys_.clear();
  keyStarts_.clear();
  texts_.clear();
  textStarts_.clear();
  count_ = static_cast<uint32_t>(rows.size());
  if (byNumber_) {
    numbers_.reserve(rows.size());
    std::u16string units;
    for (const TZRListTrack& row : rows) {
      textOf(row, units);
      numbers_.push_back(ZRString(units).toDouble());
    }
    return;
  }
  // Each text is collated once into a key here; comparing two keys is then
  // a comparison of bytes, where collating the two texts of every
  // comparison took most of a sort's time. A large list shares the work out
  // to a few threads, each with its own part of the rows; the records are
  // read under the read lock the caller holds.
  const size_t n = rows.size();
  const size_t parts = n < kRowsPerKeyThread
                           ? 1
                           : std::min<size_t>({kMaxKeyThreads, n / kRowsPerKeyThread,
                                               std::max(1u, std::thread::hardware_concurrency())});
  struct Part {
    std::string keys;
    std::vector<uint32_t> starts;
    bool ok = true;
  };
  std::vector<Part> made(parts);
  const auto collate = [&](size_t p) {
    Part& part = made[p];
    const size_t from = n * p / parts;
    const size_t to = n * (p + 1) / parts;
    part.starts.reserve(to - from);
    part.keys.reserve((to - from) * 24);
    std::u16string units;
    for (size_t i = from; i < to && part.ok; ++i) {
      part.starts.push_back(static_cast<uint32_t>(part.keys.size()));
      textOf(rows[i], units);
      part.ok = platformCollationKey(units, true, part.keys) && part.keys.size() <= UINT32_MAX;
    }
  };
  std::vector<std::thread> helpers;
  for (size_t p = 1; p < parts; ++p) {
    try {
      helpers.emplace_back(collate, p);
    } catch (const std::system_error&) {
      collate(p);  // no thread to be had: this one does that part too
    }
  }
  collate(0);
  for (std::thread& t : helpers) t.join();
  size_t total = 0;
  bool ok = true;
  for (const Part& part : made) {
    total += part.keys.size();
    ok = ok && part.ok;
  }
  if (ok && total <= UINT32_MAX) {
    keys_.reserve(total);
    keyStarts_.reserve(n + 1);
    for (const Part& part : made) {
      const uint32_t offset = static_cast<uint32_t>(keys_.size());
      for (const uint32_t start : part.starts) keyStarts_.push_back(offset + start);
      keys_ += part.keys;
    }
    keyStarts_.push_back(static_cast<uint32_t>(keys_.size()));
    return;
  }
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

// Rows are ordered by their keys' leading sixteen bytes held beside their
// positions (titles often share a first word, which takes about eight
// bytes of a key), the rest of the keys where those are equal, and their
// positions where the keys are equal, which keeps equal rows in order.
void ZRListCustomSort::sortByCollationKeys(std::vector<uint32_t>& positions) const {
  struct Entry {
    uint64_t head[2];  // the key's first sixteen bytes, big-endian, zeros past its end
    uint32_t row;
  };
  std::vector<Entry> entries(count_);
  for (uint32_t i = 0; i < count_; ++i) {
    Entry& e = entries[i];
    e.row = i;
    const uint32_t length = keyStarts_[i + 1] - keyStarts_[i];
    for (int h = 0; h < 2; ++h) {
      uint64_t head = 0;
      for (uint32_t b = 0; b < 8; ++b) {
        const uint32_t at = 8 * static_cast<uint32_t>(h) + b;
        const uint64_t byte = at < length ? static_cast<unsigned char>(keys_[keyStarts_[i] + at]) : 0;
        head |= byte << (56 - 8 * b);
      }
      e.head[h] = head;
    }
  }
  const std::string_view all(keys_);
  // A key never holds a zero byte before its end, so equal heads of keys of
  // up to sixteen bytes mean equal keys, and the zeros past a shorter key's
  // end order it first, as comparing the whole keys does.
  const auto compare = [&](const Entry& a, const Entry& b) {
    if (a.head[0] != b.head[0]) return a.head[0] < b.head[0] ? -1 : 1;
    if (a.head[1] != b.head[1]) return a.head[1] < b.head[1] ? -1 : 1;
    const std::string_view ka = all.substr(keyStarts_[a.row], keyStarts_[a.row + 1] - keyStarts_[a.row]);
    const std::string_view kb = all.substr(keyStarts_[b.row], keyStarts_[b.row + 1] - keyStarts_[b.row]);
    return ka.compare(kb);
  };
  const int32_t direction = direction_;
  std::sort(entries.begin(), entries.end(), [&compare, direction](const Entry& a, const Entry& b) {
    const int c = compare(a, b) * direction;
    return c != 0 ? c < 0 : a.row < b.row;
  });
  for (uint32_t i = 0; i < count_; ++i) positions[i] = entries[i].row;
}

std::vector<uint32_t> ZRListCustomSort::sortedPositions() const {
  std::vector<uint32_t> positions(count_);
  std::iota(positions.begin(), positions.end(), 0u);
  if (byNumber_) {
    std::stable_sort(positions.begin(), positions.end(),
                     [this](uint32_t a, uint32_t b) { return lessNumbers(numbers_[a], numbers_[b]); });
  } else if (!keyStarts_.empty()) {
    sortByCollationKeys(positions);
  } else {
    const std::u16string_view all(texts_);
    const auto text = [&](uint32_t i) {
      return all.substr(textStarts_[i], textStarts_[i + 1] - textStarts_[i]);
    };
    std::stable_sort(positions.begin(), positions.end(), [&](uint32_t a, uint32_t b) {
      return platformCollate(text(a), text(b), true) * direction_ < 0;
    });
  }
  return positions;
}

void ZRList::sort(int32_t field, bool ascending) {
  if (field < 0 || field >= kTagFieldCount) {
    ZRLOG("error: list sort by unknown field %d", field);
    return;
  }
  lock_.enterExclusive();
  if (rows_.empty()) {
    lock_.leaveExclusive();
    return;
  }
  const int32_t direction = ascending ? 1 : -1;
  sortDirection_.store(direction);
  sortField_.store(field);

  ZRDatabase* db = database();
  ZRListCustomSort order(db, field, direction);
  db->lockDatabaseForReading();
  order.takeKeys(rows_);
  db->unlockDatabaseForReading();
  const std::vector<uint32_t> from = order.sortedPositions();  // row i comes from from[i]

  const int32_t main = mainCursor_.load();
  const int32_t next = nextCursor_.load();
  const int32_t count = countLocked();
  for (int32_t i = 0; i < count; ++i) {
    if (static_cast<int32_t>(from[static_cast<size_t>(i)]) == main) mainCursor_.store(i);
    if (static_cast<int32_t>(from[static_cast<size_t>(i)]) == next) nextCursor_.store(i);
  }
  if (main < 0 || main >= count) mainCursor_.store(-1);
  if (next < 0 || next >= count) nextCursor_.store(-1);

  if (savedOrder_.empty()) {
    // The order from before the first sort stays for resetSortOrder; the
    // sorted rows are copies of its rows.
    savedOrder_ = std::move(rows_);
    rows_.clear();
    rows_.reserve(savedOrder_.size());
    for (const uint32_t i : from) rows_.push_back(savedOrder_[i]);
  } else {
    // In place, one cycle of the permutation after the other.
    std::vector<bool> placed(from.size(), false);
    for (size_t start = 0; start < from.size(); ++start) {
      if (placed[start] || from[start] == start) continue;
      TZRListTrack held = std::move(rows_[start]);
      size_t at = start;
      while (from[at] != start) {
        rows_[at] = std::move(rows_[from[at]]);
        placed[at] = true;
        at = from[at];
      }
      rows_[at] = std::move(held);
      placed[at] = true;
    }
  }
  lock_.leaveExclusive();
  finishChange(true);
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
  rows_ = std::move(savedOrder_);
  savedOrder_.clear();
  // The saved rows carry the marks they had when they were saved.
  recountMarksLocked();
  mainCursor_.store(clampCursor(mainCursor_.load()));
  nextCursor_.store(clampCursor(nextCursor_.load()));
  lock_.leaveExclusive();
  finishChange(true);
}

void ZRList::shuffle() {
  lock_.enterExclusive();
  if (savedOrder_.empty()) savedOrder_ = rows_;
  std::shuffle(rows_.begin(), rows_.end(), shuffleRandom());
  lock_.leaveExclusive();
  finishChange(true);
}
