#pragma once
// The order of many texts by their collation keys, as a list sort and the
// library's prepared sort orders need it: each text's key made once (byte
// strings that compare as the collator compares the texts), then the items
// ordered by their keys, equal keys keeping the items' order.
//
// Threads: none of its own; safe to call from several threads at once.

#include <cstdint>

// Fills order[0 .. count) with the items' indexes: keys[i] is item i's
// collation key (ending in its zero byte, holding none before), ascending
// with direction +1, descending with -1; items with equal keys keep their
// index order in either direction. With ranks, also ranks[i]: item i's
// place among the distinct keys in that order, 1 and up (equal keys, equal
// ranks).
void orderByCollationKeys(const char* const* keys, uint32_t count, int32_t direction, uint32_t* order,
                          uint32_t* ranks = nullptr);
