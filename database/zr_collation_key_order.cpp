// Items are ordered by their keys' heads held beside their indexes, the
// rest of the keys where those are equal, and their indexes where the keys
// are equal. Many items are ordered in parts by a few threads (this one and
// helpers it joins before it returns), and the ordered parts merged, two by
// two.

#include "database/zr_collation_key_order.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "common/zr_parallel_parts.h"
#include "database/zr_record_arena.h"

namespace {

constexpr uint32_t kItemsPerThread = 25000;
constexpr size_t kMaxThreads = 4;
constexpr const char* kPartName = "sortOrderPart";

struct Entry {
  ZRCollationKeyHead head;
  uint32_t index;
};

}  // namespace

ZRCollationKeyHead::ZRCollationKeyHead(const char* key) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(key);
  uint64_t halves[2] = {0, 0};
  bool ended = false;
  for (uint32_t b = 0; b < 16; ++b) {
    const uint64_t byte = ended ? 0 : bytes[b];
    ended = ended || byte == 0;
    halves[b / 8] |= byte << (56 - 8 * (b % 8));
  }
  high = halves[0];
  low = halves[1];
}

// A key never holds a zero byte before its end, so a head whose last byte is
// not zero is of a key that goes on, equal heads of keys that end within
// them mean equal keys, and the zeros past a shorter key's end order it
// first, as comparing the whole keys does.
int ZRCollationKeyHead::compare(const ZRCollationKeyHead& a, const char* keyA, const ZRCollationKeyHead& b,
                                const char* keyB) {
  if (a.high != b.high) return a.high < b.high ? -1 : 1;
  if (a.low != b.low) return a.low < b.low ? -1 : 1;
  if ((a.low & 0xFF) == 0) return 0;  // b, with the same head, ends there too
  const int c = std::strcmp(keyA + 16, keyB + 16);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

void orderByCollationKeys(const char* const* keys, uint32_t count, int32_t direction, uint32_t* order,
                          uint32_t* ranks) {
  if (count == 0) return;
  const size_t parts = partsFor(count, kItemsPerThread, kMaxThreads);
  // A hundred thousand entries take megabytes, and memory new to the
  // process costs per page: the arena takes them as huge pages.
  ZRRecordArena memory;
  const size_t bytes = sizeof(Entry) * count;
  memory.expect(parts > 1 ? 2 * bytes + 16 : bytes);
  Entry* from = static_cast<Entry*>(memory.allocate(bytes));
  Entry* to = parts > 1 ? static_cast<Entry*>(memory.allocate(bytes)) : nullptr;

  const auto compare = [keys](const Entry& a, const Entry& b) {
    return ZRCollationKeyHead::compare(a.head, keys[a.index], b.head, keys[b.index]);
  };
  const auto before = [&compare, direction](const Entry& a, const Entry& b) {
    const int c = compare(a, b) * direction;
    return c != 0 ? c < 0 : a.index < b.index;
  };

  // Runs of the items in order, [starts[r], starts[r + 1]) each.
  std::vector<uint32_t> starts(parts + 1);
  for (size_t p = 0; p <= parts; ++p) starts[p] = static_cast<uint32_t>(count * p / parts);
  runInParts(kPartName, parts, [&](size_t p) {
    for (uint32_t i = starts[p]; i < starts[p + 1]; ++i) from[i] = Entry{ZRCollationKeyHead(keys[i]), i};
    std::sort(from + starts[p], from + starts[p + 1], before);
  });
  while (starts.size() > 2) {
    const size_t runs = starts.size() - 1;
    runInParts(kPartName, (runs + 1) / 2, [&](size_t pair) {
      const uint32_t a = starts[2 * pair];
      const uint32_t b = starts[std::min(2 * pair + 1, runs)];
      const uint32_t end = starts[std::min(2 * pair + 2, runs)];
      std::merge(from + a, from + b, from + b, from + end, to + a, before);
    });
    std::vector<uint32_t> merged;
    for (size_t r = 0; r < runs; r += 2) merged.push_back(starts[r]);
    merged.push_back(count);
    starts = std::move(merged);
    std::swap(from, to);
  }

  for (uint32_t i = 0; i < count; ++i) order[i] = from[i].index;
  if (ranks == nullptr) return;
  uint32_t rank = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (i == 0 || compare(from[i - 1], from[i]) != 0) ++rank;
    ranks[from[i].index] = rank;
  }
}
