#pragma once
// ZRNodePool and ZRNodePoolAllocator: memory for the nodes of one node-based
// container (a hash map of the library's), all of one size, handed out from
// blocks of whole huge pages (database/zr_record_arena.h) and reused once
// given back. A library of a million tracks has a million nodes in each of
// its maps: one allocation each from the heap would take them a page of 4 KB
// at a time (memory new to the process costs per page it is made of) and
// give each its own header. Whatever the container asks that is not one node
// (its bucket arrays) comes from the heap as usual.
//
// Threads: none of its own; the container's owner guards it (one thread at a
// time uses a pool and its container).

#include <cstddef>
#include <memory>
#include <new>

#include "database/zr_record_arena.h"

class ZRNodePool {
 public:
  ZRNodePool() = default;
  ZRNodePool(const ZRNodePool&) = delete;
  ZRNodePool& operator=(const ZRNodePool&) = delete;

  // Whether the pool hands out allocations of n objects of size bytes: one
  // object (of at least a pointer's size) of the first size asked for one
  // at a time.
  bool takes(size_t n, size_t size) {
    if (n != 1 || size < sizeof(Free)) return false;
    if (size_ == 0) {
      size_ = size;
      if (expected_ > 0) arena_.expect(expected_ * size_);
    }
    return size == size_;
  }
  void* allocate() {
    if (free_ == nullptr) return arena_.allocate(size_);
    Free* node = free_;
    free_ = node->next;
    return node;
  }
  void deallocate(void* node) { free_ = new (node) Free{free_}; }
  // Room for about this many nodes more is made in one block when the
  // pool next needs one.
  void expect(size_t nodes) {
    expected_ = nodes;
    if (size_ > 0) arena_.expect(nodes * size_);
  }

 private:
  struct Free {
    Free* next;
  };
  ZRRecordArena arena_;
  Free* free_ = nullptr;
  size_t size_ = 0;
  size_t expected_ = 0;
};

template <typename T>
class ZRNodePoolAllocator {
 public:
  using value_type = T;

  explicit ZRNodePoolAllocator(ZRNodePool* pool) : pool_(pool) {}
  template <typename U>
  ZRNodePoolAllocator(const ZRNodePoolAllocator<U>& other) : pool_(other.pool()) {}

  T* allocate(size_t n) {
    if (pool_->takes(n, sizeof(T))) return static_cast<T*>(pool_->allocate());
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, size_t n) {
    if (pool_->takes(n, sizeof(T))) {
      pool_->deallocate(p);
    } else {
      std::allocator<T>().deallocate(p, n);
    }
  }
  ZRNodePool* pool() const { return pool_; }
  template <typename U>
  bool operator==(const ZRNodePoolAllocator<U>& other) const {
    return pool_ == other.pool();
  }

 private:
  ZRNodePool* pool_;
};
