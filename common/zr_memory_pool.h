#pragma once
// Pools of large, equally sized, aligned memory blocks that are taken and
// given back many times a second (the decks' one-second audio blocks, decoded
// video frames). A pool grows by one block whenever every block is in use,
// so once it has reached its working size, taking and releasing blocks never
// touches the general allocator.
//
// The blocks lie side by side in large mappings (16 MiB, or one block when
// blocks are larger) that the system backs with huge pages where it can:
// first-touching fresh memory a page at a time costs more than decoding the
// audio that fills it. A block is made (counted by getBlockCount) when it is
// first needed or preallocated; its memory becomes resident when first
// written. The free block with the lowest place is handed out first, so the
// blocks in use stay packed at the front and the memory touched is what the
// busiest moment needed. A pool may be told to keep the memory of its first
// so many blocks only (setKeptBlocks): giveBackIdleMemory then gives back the
// memory of each mapping whose blocks all lie beyond that many and have all
// stayed free since its previous call (the blocks stay made, and their memory
// comes back zeroed when next used). Memory used again in the meantime stays:
// faulting it in anew costs as much as decoding into it.
//
// Every operation takes the pool's mutex: any thread may take and release
// blocks, but the audio thread must not (it would wait on the mutex, and
// giving memory back is a system call).

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <type_traits>
#include <vector>

// Requests to keep memory resident (no paging), for real-time use. They do no
// work on this platform and report "not locked".
// Would reserve lockable memory for the process; returns 0.
int ZRMemoryInit(size_t bytes);
// Returns non-zero when the range was locked; 0 here.
int ZRMemoryLock(const void* address, size_t bytes);
// Returns 0.
int ZRMemoryUnlock(const void* address, size_t bytes);

// Blocks of a size fixed at construction. Errors are logged and answered with
// a null block or by ignoring the call.
class ZRMemoryPoolUntyped {
 public:
  // alignment: every block address is a multiple of it (values below 1 are
  // taken as 1). maxBlocks: the most blocks the pool may hold, 0 or less for
  // no limit. lockMemory: ask the platform to keep each block resident.
  ZRMemoryPoolUntyped(int blockSize, int alignment, int maxBlocks, bool lockMemory);
  ~ZRMemoryPoolUntyped();

  ZRMemoryPoolUntyped(const ZRMemoryPoolUntyped&) = delete;
  ZRMemoryPoolUntyped& operator=(const ZRMemoryPoolUntyped&) = delete;

  // A block marked in use: a free one when there is one, else a new one.
  // Null after "error: already reached maxBlocks (%d)" or "error: cannot
  // allocate internal block", each followed by "error: cannot get a free block".
  void* getFreeBlock();
  // Marks the block free for reuse; a pointer this pool did not hand out logs
  // "error: block cannot be found" and changes nothing. Releasing twice is harmless.
  void releaseBlock(void* block);

  int getBlockSize() const { return blockSize_; }
  int getAlignment() const { return alignment_; }
  int getMaxBlocks() const { return maxBlocks_; }
  // Blocks the pool holds, in use or free.
  int getBlockCount();
  // The memory of free blocks is kept for the first blocks blocks only (below 0, the default: for all).
  void setKeptBlocks(int blocks);
  // Gives back the memory of the mappings beyond the kept blocks that stayed wholly free since the
  // previous call (see above).
  void giveBackIdleMemory();

 protected:
  // Adds n free blocks; a block that cannot be made is skipped after its log line.
  void preAllocBlocksImpl(int n);
  // Adds one block, in use or free as asked; null (logged) at the limit or
  // when memory is exhausted. The mutex must be held.
  void* internalAllocateAndAddNewBlock(bool inUse);

 private:
  // One mapping: room for the pool's blocks per chunk side by side from base, the first carved of them
  // made.
  struct Chunk {
    unsigned char* base;
    size_t bytes;
    int firstBlock;  // number of its first block in the pool's order
    int carved;
    int free;        // made and free
    bool resident;   // not given back since last used
    bool usedSinceGiveBack;  // a block was taken since the previous giveBackIdleMemory
    bool locked;     // the platform accepted the lock request
  };

  size_t stride() const;
  // Maps a new chunk; false (logged) when the system refuses.
  bool addChunk();
  // The number of the block at address, or -1 when the pool did not hand it out.
  int blockNumber(const void* address) const;
  void* blockAddress(int number) const;
  void markFree(int number, bool free);

  int blockSize_;
  int alignment_;
  int maxBlocks_;
  bool lockMemory_;
  int blocksPerChunk_ = 1;
  int blockCount_ = 0;
  int keptBlocks_ = -1;
  std::vector<Chunk> chunks_;  // in the pool's order
  // Chunk indices sorted by base address, for finding a released block's chunk.
  std::vector<int> byAddress_;
  // One bit per made block: set while it is free.
  std::vector<uint64_t> freeBits_;
  std::mutex mutex_;
};

// Blocks the size of T. They are raw storage: no constructor or destructor of
// T runs, so T must be a plain record.
template <class T>
class ZRMemoryPool : private ZRMemoryPoolUntyped {
  static_assert(std::is_trivially_destructible_v<T>, "pool blocks are raw storage");

 public:
  ZRMemoryPool(int alignment, int maxBlocks, bool lockMemory)
      : ZRMemoryPoolUntyped(static_cast<int>(sizeof(T)), alignment, maxBlocks, lockMemory) {}

  T* getFreeBlock() { return static_cast<T*>(ZRMemoryPoolUntyped::getFreeBlock()); }
  void releaseBlock(T* block) { ZRMemoryPoolUntyped::releaseBlock(block); }
  // Adds n free blocks up front so that the first n requests allocate nothing.
  void preAllocBlocks(int n) { preAllocBlocksImpl(n); }

  using ZRMemoryPoolUntyped::getAlignment;
  using ZRMemoryPoolUntyped::getBlockCount;
  using ZRMemoryPoolUntyped::getMaxBlocks;
  using ZRMemoryPoolUntyped::giveBackIdleMemory;
  using ZRMemoryPoolUntyped::setKeptBlocks;
};
