#pragma once
// The order of many texts by their collation keys, as a list sort and the
// library's prepared sort orders need it: each text's key made once (byte
// strings that compare as the collator compares the texts), then the items
// ordered by their keys, equal keys keeping the items' order.
//
// Threads: none of its own but orderByCollationKeys's helpers
// ("sortOrderPart"), which it joins before it returns; safe to call from
// several threads at once.

#include <cstdint>

// A key's first sixteen bytes, big-endian, zeros past its end: held beside
// an item, it orders most pairs of keys without a visit to either key
// (titles often share a first word, which takes about eight bytes of a key).
struct ZRCollationKeyHead {
  uint64_t high = 0;
  uint64_t low = 0;

  ZRCollationKeyHead() = default;
  // key: a collation key, ending in its zero byte and holding none before.
  explicit ZRCollationKeyHead(const char* key);
  // -1, 0 or 1 as key a compares with key b (bytes unsigned, the shorter
  // first when one begins the other), each given with its head; the keys
  // are read past their heads only where the heads are equal and go on.
  static int compare(const ZRCollationKeyHead& a, const char* keyA, const ZRCollationKeyHead& b,
                     const char* keyB);
};

// Fills order[0 .. count) with the items' indexes: keys[i] is item i's
// collation key (ending in its zero byte, holding none before), ascending
// with direction +1, descending with -1; items with equal keys keep their
// index order in either direction. With ranks, also ranks[i]: item i's
// place among the distinct keys in that order, 1 and up (equal keys, equal
// ranks).
void orderByCollationKeys(const char* const* keys, uint32_t count, int32_t direction, uint32_t* order,
                          uint32_t* ranks = nullptr);
