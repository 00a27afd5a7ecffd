#include "database/zr_record_arena.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace {

constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kPage = 4096;
constexpr size_t kSmallestBlock = size_t{16} << 10;
constexpr size_t kLargestBlock = size_t{64} << 20;

size_t roundUp(size_t n, size_t to) {
  return (n + to - 1) / to * to;
}

// A block of size bytes. One of whole huge pages is mapped on its own,
// starting on a huge page boundary, so that the kernel can back all of it
// with huge pages; a small one comes from the heap, which reuses what was
// given back (many small libraries are made and dropped, e.g. one per
// record read of a damaged file).
char* newBlock(size_t size) {
  if (size % kHugePage != 0) {
    void* memory = std::malloc(size);
    if (memory == nullptr) throw std::bad_alloc();
    return static_cast<char*>(memory);
  }
  const size_t mapped = size + kHugePage;
  void* memory = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  char* const start = static_cast<char*>(memory);
  char* const aligned =
      reinterpret_cast<char*>(roundUp(reinterpret_cast<uintptr_t>(start), static_cast<uintptr_t>(kHugePage)));
  if (aligned > start) munmap(start, static_cast<size_t>(aligned - start));
  char* const tail = aligned + size;
  const size_t tailSize = static_cast<size_t>(start + mapped - tail);
  if (tailSize > 0) munmap(tail, tailSize);
  // Only a hint: without huge pages the block is ordinary memory.
  madvise(aligned, size, MADV_HUGEPAGE);
  return aligned;
}

void deleteBlock(char* memory, size_t size) {
  if (size % kHugePage != 0) {
    std::free(memory);
  } else {
    munmap(memory, size);
  }
}

}  // namespace

ZRRecordArena::~ZRRecordArena() {
  release();
}

ZRRecordArena::ZRRecordArena(ZRRecordArena&& other) noexcept {
  *this = std::move(other);
}

ZRRecordArena& ZRRecordArena::operator=(ZRRecordArena&& other) noexcept {
  if (this == &other) return *this;
  release();
  blocks_ = std::move(other.blocks_);
  next_ = std::exchange(other.next_, nullptr);
  end_ = std::exchange(other.end_, nullptr);
  used_ = std::exchange(other.used_, 0);
  expected_ = std::exchange(other.expected_, 0);
  other.blocks_.clear();
  return *this;
}

void ZRRecordArena::release() {
  for (const Block& b : blocks_) deleteBlock(b.memory, b.size);
  blocks_.clear();
  next_ = end_ = nullptr;
  used_ = 0;
}

void* ZRRecordArena::allocate(size_t bytes) {
  bytes = roundUp(bytes == 0 ? 1 : bytes, 8);
  if (static_cast<size_t>(end_ - next_) < bytes) {
    // Blocks grow with the arena, so a large library is held in few blocks
    // and a small one wastes little.
    size_t size = std::max({kSmallestBlock, used_ / 2, expected_});
    size = std::max(std::min(size, kLargestBlock), bytes);
    size = roundUp(size, size >= kHugePage ? kHugePage : kPage);
    expected_ = 0;
    char* memory = newBlock(size);
    blocks_.push_back(Block{memory, size});
    next_ = memory;
    end_ = memory + size;
  }
  void* out = next_;
  next_ += bytes;
  used_ += bytes;
  return out;
}

std::string_view ZRRecordArena::copy(std::string_view text) {
  char* kept = static_cast<char*>(allocate(text.size()));
  if (!text.empty()) std::memcpy(kept, text.data(), text.size());
  return std::string_view(kept, text.size());
}

void ZRRecordArena::adopt(ZRRecordArena&& other) {
  if (&other == this) return;
  // The other's last block keeps its room for the next allocations when it
  // has more of it than this arena's.
  const bool takeRoom = (other.end_ - other.next_) > (end_ - next_);
  blocks_.insert(blocks_.end(), other.blocks_.begin(), other.blocks_.end());
  if (takeRoom) {
    next_ = other.next_;
    end_ = other.end_;
  }
  used_ += other.used_;
  other.blocks_.clear();
  other.next_ = other.end_ = nullptr;
  other.used_ = 0;
  other.expected_ = 0;
}
