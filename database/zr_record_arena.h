#pragma once
// ZRRecordArena: memory for many small records of one owner, handed out
// from large blocks by moving a pointer forward; nothing is given back one
// record at a time, only all at once when the arena goes (or is swapped
// for a new one).
//
// The blocks are asked of the system as whole huge pages where it grants
// them: a library of a hundred thousand tracks takes tens of megabytes at
// once, and memory new to the process costs per page it is made of, so
// fewer, larger pages make the first load of a library much cheaper.
//
// Threads: none of its own; the owner guards it (one thread at a time may
// allocate; reading what was allocated needs no lock of the arena).

#include <cstddef>
#include <string_view>
#include <vector>

class ZRRecordArena {
 public:
  ZRRecordArena() = default;
  ~ZRRecordArena();
  ZRRecordArena(const ZRRecordArena&) = delete;
  ZRRecordArena& operator=(const ZRRecordArena&) = delete;
  ZRRecordArena(ZRRecordArena&& other) noexcept;
  ZRRecordArena& operator=(ZRRecordArena&& other) noexcept;

  // bytes of memory aligned to 8, valid until the arena goes.
  void* allocate(size_t bytes);
  // A copy of text in the arena.
  std::string_view copy(std::string_view text);
  // Room for about this many bytes more is made in one block at the next
  // allocation (a load that knows its size asks once).
  void expect(size_t bytes) { expected_ = bytes; }
  // Takes over every block of other (which becomes empty); what it handed
  // out stays valid.
  void adopt(ZRRecordArena&& other);
  // Bytes handed out (with alignment).
  size_t used() const { return used_; }

 private:
  struct Block {
    char* memory;
    size_t size;
  };
  void release();

  std::vector<Block> blocks_;
  char* next_ = nullptr;
  char* end_ = nullptr;
  size_t used_ = 0;
  size_t expected_ = 0;
};
