#pragma once
// The bound of a wait on real work (decoding a track, analysing it, a worker's batch) proves that nothing
// hangs, not how fast the work is. A build under a sanitizer runs the same work several times slower
// (ThreadSanitizer checks every memory access, AddressSanitizer every allocation and most accesses), and
// a loaded machine slows it again: such a wait scales its bound by the build's slowdown, so it keeps
// proving the same thing. What is waited for never changes, only how long before the test gives up.
//
// Threads: constants only.

#include <chrono>

#include "common/sanitizer_build.h"

namespace orvel_test {

// How many times longer than the plain build a wait on real work may take in this build.
constexpr int kSlowdown = kBuildSlowdown;

// A wait's bound as given for the plain build, grown by this build's slowdown.
template <class Rep, class Period>
constexpr std::chrono::duration<Rep, Period> scaledBound(std::chrono::duration<Rep, Period> plain) {
  return plain * kSlowdown;
}
constexpr int scaledBound(int plain) {
  return plain * kSlowdown;
}

}  // namespace orvel_test
