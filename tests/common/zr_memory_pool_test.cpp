#include "common/zr_memory_pool.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "support/log_capture.h"

namespace {

class MemoryPoolTest : public ::testing::Test {
 protected:
  std::vector<std::string> lines() { return log_.lines(); }

 private:
  orvel_test::LogCapture log_;
};

struct Block {
  int16_t samples[1000];
  int32_t frames;
};

TEST_F(MemoryPoolTest, BlocksAreAlignedAndUsableInFull) {
  ZRMemoryPool<Block> pool(64, -1, true);
  std::vector<Block*> taken;
  for (int i = 0; i < 20; ++i) {
    Block* b = pool.getFreeBlock();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 64, 0u);
    std::memset(b, i, sizeof(Block));  // the whole block is writable
    taken.push_back(b);
  }
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(reinterpret_cast<unsigned char*>(taken[i])[sizeof(Block) - 1], static_cast<unsigned char>(i));
  }
  EXPECT_EQ(std::set<Block*>(taken.begin(), taken.end()).size(), 20u);
  EXPECT_TRUE(lines().empty());
}

TEST_F(MemoryPoolTest, MaximumIsKeptAndReleasedBlocksAreReused) {
  ZRMemoryPool<Block> pool(64, 2, false);
  Block* a = pool.getFreeBlock();
  Block* b = pool.getFreeBlock();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(pool.getFreeBlock(), nullptr);
  EXPECT_EQ(lines(), (std::vector<std::string>{"-- ztv: error: already reached maxBlocks (2)",
                                               "-- ztv: error: cannot get a free block"}));
  pool.releaseBlock(b);
  EXPECT_EQ(pool.getFreeBlock(), b);
  pool.releaseBlock(a);
  pool.releaseBlock(a);  // twice: stays free
  EXPECT_EQ(pool.getFreeBlock(), a);
  EXPECT_EQ(pool.getBlockCount(), 2);
}

TEST_F(MemoryPoolTest, PreAllocatedBlocksAreHandedOutBeforeNewOnes) {
  ZRMemoryPool<Block> pool(64, -1, false);
  pool.preAllocBlocks(3);
  EXPECT_EQ(pool.getBlockCount(), 3);
  std::set<Block*> got;
  for (int i = 0; i < 3; ++i) got.insert(pool.getFreeBlock());
  EXPECT_EQ(got.size(), 3u);
  EXPECT_EQ(pool.getBlockCount(), 3);
  Block* fourth = pool.getFreeBlock();
  ASSERT_NE(fourth, nullptr);
  EXPECT_EQ(got.count(fourth), 0u);
  EXPECT_EQ(pool.getBlockCount(), 4);
}

TEST_F(MemoryPoolTest, ForeignPointerIsLoggedAndIgnored) {
  ZRMemoryPool<Block> pool(64, 1, false);
  Block* mine = pool.getFreeBlock();
  Block stranger;
  pool.releaseBlock(&stranger);
  EXPECT_EQ(lines(), std::vector<std::string>{"-- ztv: error: block cannot be found"});
  EXPECT_EQ(pool.getBlockCount(), 1);
  EXPECT_EQ(pool.getFreeBlock(), nullptr);  // the real block is still in use
  pool.releaseBlock(mine);
  EXPECT_EQ(pool.getFreeBlock(), mine);
}

TEST_F(MemoryPoolTest, UntypedPoolServesItsBlockSize) {
  ZRMemoryPoolUntyped pool(1280 * 4, 64, 0, false);
  EXPECT_EQ(pool.getBlockSize(), 5120);
  void* a = pool.getFreeBlock();
  void* b = pool.getFreeBlock();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 64, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 64, 0u);
  std::memset(a, 1, 5120);
  std::memset(b, 2, 5120);
  EXPECT_EQ(static_cast<unsigned char*>(a)[5119], 1);
  pool.releaseBlock(a);
  EXPECT_EQ(pool.getFreeBlock(), a);
}

// Whether any page of the block is resident.
bool resident(const void* block, size_t bytes) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t first = reinterpret_cast<uintptr_t>(block) / page * page;
  const size_t length = reinterpret_cast<uintptr_t>(block) + bytes - first;
  std::vector<unsigned char> pages((length + page - 1) / page);
  if (mincore(reinterpret_cast<void*>(first), length, pages.data()) != 0) return true;
  for (unsigned char p : pages) {
    if (p & 1) return true;
  }
  return false;
}

struct Megabyte {
  unsigned char bytes[1 << 20];
};

// The free block with the lowest place goes first, so that the blocks in use stay packed at the front
// whatever order they come back in, and the memory touched is what the busiest moment needed.
TEST_F(MemoryPoolTest, LowestFreeBlockIsHandedOutFirst) {
  ZRMemoryPool<Block> pool(64, -1, false);
  std::vector<Block*> taken;
  for (int i = 0; i < 200; ++i) taken.push_back(pool.getFreeBlock());
  for (int i : {150, 7, 90, 3}) pool.releaseBlock(taken[i]);
  EXPECT_EQ(pool.getFreeBlock(), taken[3]);
  EXPECT_EQ(pool.getFreeBlock(), taken[7]);
  EXPECT_EQ(pool.getFreeBlock(), taken[90]);
  EXPECT_EQ(pool.getFreeBlock(), taken[150]);
  EXPECT_EQ(pool.getBlockCount(), 200);
}

// A pool told to keep the memory of its first blocks gives back the memory of the blocks beyond them
// once they have stayed free from one call to the next (a long track closed, and the next load), keeps
// it while they are used again in between (the long track loaded again), and a block handed out again
// is whole and writable.
TEST_F(MemoryPoolTest, MemoryBeyondTheKeptBlocksGoesBackWhenFree) {
  ZRMemoryPool<Megabyte> pool(64, -1, false);
  pool.setKeptBlocks(4);
  std::vector<Megabyte*> taken;
  for (int i = 0; i < 48; ++i) {
    taken.push_back(pool.getFreeBlock());
    ASSERT_NE(taken.back(), nullptr);
    std::memset(taken.back(), 0x5a, sizeof(Megabyte));
  }
  for (Megabyte* b : taken) ASSERT_TRUE(resident(b, sizeof(Megabyte)));
  // While one block beyond the kept ones is in use, the memory around it stays.
  for (int i = 47; i >= 0; --i) {
    if (i != 40) pool.releaseBlock(taken[i]);
  }
  EXPECT_TRUE(resident(taken[4], sizeof(Megabyte)));
  pool.releaseBlock(taken[40]);
  // Used since the last call: kept.
  pool.giveBackIdleMemory();
  for (Megabyte* b : taken) ASSERT_TRUE(resident(b, sizeof(Megabyte)));
  // Used again in between: still kept.
  for (int i = 0; i < 40; ++i) pool.getFreeBlock();
  for (int i = 39; i >= 0; --i) pool.releaseBlock(taken[i]);
  pool.giveBackIdleMemory();
  EXPECT_TRUE(resident(taken[39], sizeof(Megabyte)));
  // Free from one call to the next: given back beyond the kept blocks.
  pool.giveBackIdleMemory();
  int kept = 0, givenBack = 0;
  for (int i = 0; i < 48; ++i) {
    if (resident(taken[i], sizeof(Megabyte))) {
      ++kept;
    } else {
      ++givenBack;
    }
  }
  EXPECT_GE(kept, 4);
  EXPECT_LE(kept, 16) << "blocks beyond the kept ones hold memory when free";
  EXPECT_GE(givenBack, 32);
  EXPECT_TRUE(resident(taken[0], sizeof(Megabyte)));
  EXPECT_FALSE(resident(taken[47], sizeof(Megabyte)));
  EXPECT_EQ(pool.getBlockCount(), 48);
  // Taken again, in order, every block is usable in full.
  for (int i = 0; i < 48; ++i) {
    Megabyte* b = pool.getFreeBlock();
    ASSERT_EQ(b, taken[i]);
    std::memset(b, i, sizeof(Megabyte));
    EXPECT_EQ(b->bytes[sizeof(Megabyte) - 1], static_cast<unsigned char>(i));
  }
  EXPECT_EQ(pool.getBlockCount(), 48);
  EXPECT_TRUE(lines().empty());
}

TEST_F(MemoryPoolTest, MemoryLockCallsDoNothing) {
  int x = 0;
  EXPECT_EQ(ZRMemoryInit(419430400), 0);
  EXPECT_EQ(ZRMemoryLock(&x, sizeof(x)), 0);
  EXPECT_EQ(ZRMemoryUnlock(&x, sizeof(x)), 0);
}

}  // namespace
