/*
 * Carves fixed-size blocks out of anonymous mappings, tracks the free ones in one bitmap and gives
 * back the pages of chunks that stayed idle. Blocks are numbered in the order they are made, and
 * each chunk holds blocksPerChunk_ consecutive numbers, so a number finds its chunk by division
 * and an address finds its chunk through byAddress_. getFreeBlock takes the lowest free number and
 * makes a new block only when none is free; releaseBlock maps the address back to its number and
 * sets its bit. The public methods take mutex_, and the private helpers run under it.
 */
#include "common/zr_memory_pool.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <new>

#include "common/zr_logging.h"

namespace {

constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kChunkBytes = size_t{16} << 20;

size_t roundUp(size_t n, size_t to) {
  return (n + to - 1) / to * to;
}

}  // namespace

// The three memory-lock functions do nothing here; because ZRMemoryLock answers 0, a chunk's
// locked flag stays false.
int ZRMemoryInit(size_t) {
  return 0;
}

int ZRMemoryLock(const void*, size_t) {
  return 0;
}

int ZRMemoryUnlock(const void*, size_t) {
  return 0;
}

ZRMemoryPoolUntyped::ZRMemoryPoolUntyped(int blockSize, int alignment, int maxBlocks, bool lockMemory)
    : blockSize_(blockSize < 0 ? 0 : blockSize),
      alignment_(alignment < 1 ? 1 : alignment),
      maxBlocks_(maxBlocks),
      lockMemory_(lockMemory) {
  // Example: a 100-byte block at alignment 64 has a stride of 128, giving 131072 blocks per 16 MiB
  // chunk; a block of 16 MiB or more gives one per chunk.
  blocksPerChunk_ = static_cast<int>(std::max<size_t>(1, kChunkBytes / stride()));
}

ZRMemoryPoolUntyped::~ZRMemoryPoolUntyped() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const Chunk& c : chunks_) {
    if (c.locked) ZRMemoryUnlock(c.base, c.bytes);
    munmap(c.base, c.bytes);
  }
  chunks_.clear();
}

size_t ZRMemoryPoolUntyped::stride() const {
  return roundUp(std::max<size_t>(1, static_cast<size_t>(blockSize_)), static_cast<size_t>(alignment_));
}

bool ZRMemoryPoolUntyped::addChunk() {
  // Rounded up to whole huge pages: a single 3 MiB block maps 4 MiB.
  const size_t bytes = roundUp(stride() * static_cast<size_t>(blocksPerChunk_), kHugePage);
  // Mapped a huge page larger, so that the chunk can start on a huge page (and so on any alignment up to
  // one); the ends beyond it go back at once.
  const size_t alignTo = std::max(kHugePage, static_cast<size_t>(alignment_));
  void* mapped = mmap(nullptr, bytes + alignTo, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) {
    ZRLOG("error: cannot allocate internal block");
    return false;
  }
  auto* raw = static_cast<unsigned char*>(mapped);
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  // Example: a mapping starting 1 MiB past a huge-page boundary gets its base at the next
  // boundary; 1 MiB is unmapped before base and the remaining 1 MiB after base + bytes.
  auto* base = reinterpret_cast<unsigned char*>((start + alignTo - 1) / alignTo * alignTo);
  if (base > raw) munmap(raw, static_cast<size_t>(base - raw));
  const size_t after = static_cast<size_t>(raw + bytes + alignTo - (base + bytes));
  if (after > 0) munmap(base + bytes, after);
  madvise(base, bytes, MADV_HUGEPAGE);
  const bool locked = lockMemory_ && ZRMemoryLock(base, bytes) != 0;
  try {
    chunks_.push_back(Chunk{base, bytes, blockCount_, 0, 0, true, true, locked});
    const int index = static_cast<int>(chunks_.size()) - 1;
    byAddress_.insert(std::upper_bound(byAddress_.begin(), byAddress_.end(), index,
                                       [this](int a, int b) { return chunks_[a].base < chunks_[b].base; }),
                      index);
  } catch (const std::bad_alloc&) {
    // A failed push_back leaves both vectors the same length; a failed insert leaves the new chunk
    // only in chunks_, which is popped so that every index in byAddress_ names a chunk.
    if (chunks_.size() > byAddress_.size()) chunks_.pop_back();
    if (locked) ZRMemoryUnlock(base, bytes);
    munmap(base, bytes);
    ZRLOG("error: cannot allocate internal block");
    return false;
  }
  return true;
}

void* ZRMemoryPoolUntyped::blockAddress(int number) const {
  // Chunks are added only when the last one is full, so chunk i starts at block i times
  // blocksPerChunk_.
  const Chunk& c = chunks_[static_cast<size_t>(number / blocksPerChunk_)];
  return c.base + static_cast<size_t>(number - c.firstBlock) * stride();
}

int ZRMemoryPoolUntyped::blockNumber(const void* address) const {
  const auto* a = static_cast<const unsigned char*>(address);
  // The last chunk starting at or before the address.
  auto it = std::upper_bound(byAddress_.begin(), byAddress_.end(), a,
                             [this](const unsigned char* value, int c) { return value < chunks_[c].base; });
  if (it == byAddress_.begin()) return -1;
  const Chunk& c = chunks_[static_cast<size_t>(*(it - 1))];
  const size_t offset = static_cast<size_t>(a - c.base);
  // Rejects an address inside a block or past the carved blocks of the chunk it falls after.
  if (offset % stride() != 0 || offset / stride() >= static_cast<size_t>(c.carved)) return -1;
  return c.firstBlock + static_cast<int>(offset / stride());
}

void ZRMemoryPoolUntyped::markFree(int number, bool free) {
  uint64_t& word = freeBits_[static_cast<size_t>(number) / 64];
  const uint64_t bit = uint64_t{1} << (number % 64);
  Chunk& c = chunks_[static_cast<size_t>(number / blocksPerChunk_)];
  if (free) {
    word |= bit;
    ++c.free;
  } else {
    word &= ~bit;
    --c.free;
    c.resident = true;
    c.usedSinceGiveBack = true;
  }
}

void* ZRMemoryPoolUntyped::internalAllocateAndAddNewBlock(bool inUse) {
  if (maxBlocks_ > 0 && blockCount_ >= maxBlocks_) {
    ZRLOG("error: already reached maxBlocks (%d)", maxBlocks_);
    return nullptr;
  }
  if ((chunks_.empty() || chunks_.back().carved == blocksPerChunk_) && !addChunk()) return nullptr;
  try {
    // One more bitmap word every 64 blocks: making block 64 adds the second word.
    if (static_cast<size_t>(blockCount_) / 64 >= freeBits_.size()) freeBits_.push_back(0);
  } catch (const std::bad_alloc&) {
    ZRLOG("error: cannot allocate internal block");
    return nullptr;
  }
  const int number = blockCount_++;
  ++chunks_.back().carved;
  // Made free, then taken when asked for in use.
  markFree(number, true);
  // Marking free first raises the chunk's free count, so that taking the block lowers it back;
  // free stays equal to carved minus taken.
  if (inUse) markFree(number, false);
  return blockAddress(number);
}

void* ZRMemoryPoolUntyped::getFreeBlock() {
  void* block = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t w = 0; w < freeBits_.size(); ++w) {
      if (freeBits_[w] == 0) continue;
      const int number = static_cast<int>(w * 64) + __builtin_ctzll(freeBits_[w]);
      markFree(number, false);
      return blockAddress(number);
    }
    block = internalAllocateAndAddNewBlock(true);
  }
  if (block == nullptr) ZRLOG("error: cannot get a free block");
  return block;
}

void ZRMemoryPoolUntyped::releaseBlock(void* block) {
  std::lock_guard<std::mutex> lock(mutex_);
  const int number = blockNumber(block);
  if (number < 0) {
    ZRLOG("error: block cannot be found");
    return;
  }
  // An already free block returns here, so a second release cannot push the chunk's free count
  // above carved.
  if (freeBits_[static_cast<size_t>(number) / 64] & (uint64_t{1} << (number % 64))) return;
  markFree(number, true);
}

void ZRMemoryPoolUntyped::giveBackIdleMemory() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (Chunk& c : chunks_) {
    // A chunk is idle only if nothing was taken since the previous call and all its blocks are
    // free now; the flag is then reset to whether any block is in use, so a chunk released just
    // before this call goes at the next call, not this one.
    const bool idle = !c.usedSinceGiveBack && c.free == c.carved;
    c.usedSinceGiveBack = c.free < c.carved;
    // With 5 kept blocks and 4 blocks per chunk, the chunks starting at 0 and 4 are kept and the
    // one starting at 8 may go; a negative setting keeps every chunk.
    if (keptBlocks_ < 0 || c.firstBlock < keptBlocks_ || !idle || !c.resident) continue;
    // The pages go; the range stays mapped and reads as zeros until written again.
    madvise(c.base, c.bytes, MADV_DONTNEED);
    c.resident = false;
  }
}

int ZRMemoryPoolUntyped::getBlockCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return blockCount_;
}

void ZRMemoryPoolUntyped::setKeptBlocks(int blocks) {
  std::lock_guard<std::mutex> lock(mutex_);
  keptBlocks_ = blocks;
}

void ZRMemoryPoolUntyped::preAllocBlocksImpl(int n) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (int i = 0; i < n; ++i) internalAllocateAndAddNewBlock(false);
}
