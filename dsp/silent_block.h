#pragma once
// Silence in the engine's blocks. isSilentBlock tells whether a block is silence: every value zero (either
// sign); real-time safe (no allocation, no lock, a bounded loop that stops at the first chunk holding a
// sound). The mixer and the mixer channels leave out the work a silent block would make no sound with;
// setSilenceShortcuts(false) has them do it all the same, so that a comparison can run the full path on the
// same input (on by default; any thread, taken up at the next block).

#include <atomic>
#include <cstdint>
#include <cstring>

inline std::atomic<bool>& silenceShortcutsSwitch() {
  static std::atomic<bool> on{true};
  return on;
}

inline void setSilenceShortcuts(bool on) {
  silenceShortcutsSwitch().store(on, std::memory_order_relaxed);
}

inline bool isSilentBlock(const float* values, int count) {
  constexpr int kChunk = 64;
  for (int start = 0; start < count; start += kChunk) {
    const int end = count - start < kChunk ? count : start + kChunk;
    uint32_t bits = 0;
    for (int i = start; i < end; ++i) {
      uint32_t u;
      std::memcpy(&u, values + i, sizeof u);
      bits |= u;
    }
    // The sign bit alone is -0, which adds and multiplies as 0 does.
    if ((bits & 0x7fffffffu) != 0) return false;
  }
  return true;
}

// A silent block whose work may be left out (the shortcuts are on).
inline bool mayLeaveOutSilentBlock(const float* values, int count) {
  return silenceShortcutsSwitch().load(std::memory_order_relaxed) && isSilentBlock(values, count);
}
