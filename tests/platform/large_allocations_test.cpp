// Large blocks after the allocator is settled: a block of a few megabytes (a frame's worth of the software
// renderer's buffers) comes from the heap and its pages stay with the process when it is freed, so the next
// frame's block costs no new pages; a block beyond the mapping threshold is still mapped and given back.
// Freed pages of a worker thread's heap go back when asked.

#include "platform/large_allocations.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kOwnAllocator = false;  // the sanitizers bring their own allocator
#else
constexpr bool kOwnAllocator = true;
#endif

// The blocks escape here, so the compiler cannot leave out their allocation.
void* volatile escaped = nullptr;

size_t mappedBytes() {
  return mallinfo2().hblkhd;
}

TEST(LargeAllocations, FrameSizedBlocksComeFromTheHeapAndHugeOnesAreStillMapped) {
  if (!kOwnAllocator) GTEST_SKIP() << "not the C library's allocator";
  ASSERT_TRUE(settleLargeAllocations());
  ASSERT_TRUE(settleLargeAllocations());  // again: no harm

  // Sizes around a 1280 x 720 picture and a 1920 x 1080 one: the allocator's starting threshold maps them.
  for (size_t bytes : {size_t(1280) * 720 * 4, size_t(1920) * 1080 * 4, kMappedBlockThreshold / 2}) {
    const size_t before = mappedBytes();
    auto* block = static_cast<char*>(std::malloc(bytes));
    ASSERT_NE(block, nullptr);
    std::memset(block, 1, bytes);
    escaped = block;
    EXPECT_EQ(mappedBytes(), before) << bytes << " bytes were mapped on their own";
    std::free(block);
  }

  const size_t huge = kMappedBlockThreshold + (size_t(8) << 20);
  const size_t before = mappedBytes();
  void* block = std::malloc(huge);
  ASSERT_NE(block, nullptr);
  escaped = block;
  EXPECT_GE(mappedBytes(), before + huge);
  std::free(block);
  EXPECT_EQ(mappedBytes(), before);
}

size_t residentBytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<size_t>(resident) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// A worker (a track's analysis) frees blocks of a megabyte or two, which stay with its heap under the
// settled thresholds; asked, the heaps give the freed pages back, also those below a block still in use.
TEST(LargeAllocations, FreedPagesOfAThreadsHeapGoBackWhenAsked) {
  if (!kOwnAllocator) GTEST_SKIP() << "not the C library's allocator";
  ASSERT_TRUE(settleLargeAllocations());
  size_t freedAt = 0, afterReturn = 0;
  std::thread worker([&] {
    std::vector<char*> blocks;
    for (int i = 0; i < 48; ++i) {
      const size_t bytes = (size_t(1) << 20) + size_t(i) * 4096;
      blocks.push_back(static_cast<char*>(std::malloc(bytes)));
      ASSERT_NE(blocks.back(), nullptr);
      std::memset(blocks.back(), 1, bytes);
    }
    // The last one stays in use, above the others.
    for (int i = 0; i < 47; ++i) std::free(blocks[i]);
    freedAt = residentBytes();
    returnFreedHeapMemory();
    afterReturn = residentBytes();
    escaped = blocks[47];
    std::free(blocks[47]);
  });
  worker.join();
  EXPECT_LE(afterReturn + (size_t(32) << 20), freedAt)
      << "resident " << (freedAt >> 20) << " MiB before, " << (afterReturn >> 20) << " MiB after";
}

// What a thread freed just before it ended goes back too on a later trim by another thread, the first thing
// the process did being to settle the allocator, as the program's main does: here in a process of its own.
TEST(LargeAllocationsDeathTest, FreedPagesOfAnEndedThreadGoBackWhenAsked) {
  if (!kOwnAllocator) GTEST_SKIP() << "not the C library's allocator";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (!settleLargeAllocations()) std::_Exit(2);
        std::thread worker([] {
          std::vector<char*> blocks;
          for (int i = 0; i < 24; ++i) {
            const size_t bytes = (size_t(1) << 20) + size_t(i) * 4096;
            blocks.push_back(static_cast<char*>(std::malloc(bytes)));
            if (blocks.back() == nullptr) std::_Exit(3);
            std::memset(blocks.back(), 1, bytes);
          }
          for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
            escaped = *it;
            std::free(*it);
          }
        });
        worker.join();
        const size_t freedAt = residentBytes();
        returnFreedHeapMemory();
        const size_t afterReturn = residentBytes();
        std::fprintf(stderr, "resident %zu MiB before, %zu MiB after\n", freedAt >> 20, afterReturn >> 20);
        std::_Exit(afterReturn + (size_t(16) << 20) <= freedAt ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
