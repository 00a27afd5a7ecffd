#pragma once
// Whether this build runs under a sanitizer, and how much slower than the plain build that makes the same
// work. ThreadSanitizer checks every memory access and AddressSanitizer every allocation and most
// accesses: a bound on wall-clock time that guards against runaway work (a script's time limit, a test's
// wait) grows by kBuildSlowdown, so that it still tells runaway work from slow work. The shipped program
// is the plain build: kBuildSlowdown is 1 there and every such bound is as written.
//
// Threads: constants only.

#if defined(__SANITIZE_THREAD__)
#define ORVEL_BUILD_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ORVEL_BUILD_UNDER_TSAN 1
#endif
#endif

#if defined(__SANITIZE_ADDRESS__)
#define ORVEL_BUILD_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVEL_BUILD_UNDER_ASAN 1
#endif
#endif

#if defined(ORVEL_BUILD_UNDER_TSAN)
inline constexpr int kBuildSlowdown = 8;
#elif defined(ORVEL_BUILD_UNDER_ASAN)
inline constexpr int kBuildSlowdown = 2;
#else
inline constexpr int kBuildSlowdown = 1;
#endif
