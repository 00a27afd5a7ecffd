#include "platform/large_allocations.h"

#include <malloc.h>

bool settleLargeAllocations() {
  const bool mapped = mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMappedBlockThreshold)) == 1;
  const bool trimmed = mallopt(M_TRIM_THRESHOLD, static_cast<int>(kHeapTrimThreshold)) == 1;
  const bool oneHeap = mallopt(M_ARENA_MAX, 1) == 1;
  return mapped && trimmed && oneHeap;
}

void returnFreedHeapMemory() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // A sanitizer's allocator stands in for the C library's, whose heaps then were never set up: trimming them
  // reads through a null arena.
#else
  malloc_trim(0);
#endif
}
