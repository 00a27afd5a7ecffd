#include "platform/large_allocations.h"

#include <malloc.h>

bool settleLargeAllocations() {
  const bool mapped = mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMappedBlockThreshold)) == 1;
  const bool trimmed = mallopt(M_TRIM_THRESHOLD, static_cast<int>(kHeapTrimThreshold)) == 1;
  return mapped && trimmed;
}

void returnFreedHeapMemory() {
  malloc_trim(0);
}
