#pragma once
// The decks decode whole tracks into one-second blocks of 16-bit stereo taken
// from one process-wide pool. Blocks are reused, so loading track after track
// does not fragment memory; the pool starts with 900 blocks (15 minutes, whose
// memory becomes resident as tracks first use it) and grows one block at a
// time. The memory of blocks beyond the first 600 (ten minutes: two ordinary
// tracks) goes back to the system when a deck opens a track and no load has
// used them since the previous open (after a long track, or two long ones on
// both decks), so that the pool's resident size stays what ordinary use
// needs, while a long track loaded again soon finds its memory still there.
//
// Only the decks' streaming threads take and release blocks (the pool's
// mutex); the audio thread reads blocks a deck already holds and never calls
// the pool.

#include <cstdint>

#include "common/zr_engine_rate.h"
#include "common/zr_memory_pool.h"

struct alignas(64) ZRAudioBlock {
  static constexpr int kFrames = kEngineFrameRate;
  int16_t samples[kFrames * 2];  // interleaved left, right
  int32_t frames;                // frames the decoder delivered; the rest are zero
};

class ZRAudioBlockPool {
 public:
  static constexpr int kPreallocatedBlocks = 900;
  static constexpr int kKeptBlocks = 600;
  // The process-wide pool, created (thread-safe) on the first call.
  static ZRMemoryPool<ZRAudioBlock>* get();
};
