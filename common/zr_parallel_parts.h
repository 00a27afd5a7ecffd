#pragma once
// Threads of the bursts the user waits for (a sort of a large list, a load's
// sort keys), each started with a name of its own, as every thread of the
// program has one (shown by the system's tools and in the log).
//
// runInParts: work split in parts that run at once. The parts past the first
// run on helper threads, the first on the calling thread, which joins the
// helpers before it returns; a part whose thread cannot be had runs on the
// calling thread. partsFor: how many parts a number of items is worth.

#include <algorithm>
#include <cstddef>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "common/zr_thread_utils.h"

// A thread that takes name (a literal: it is read on the new thread) and
// then runs work(). Throws std::system_error when no thread can be had.
template <typename Work>
std::thread startNamedThread(const char* name, Work work) {
  return std::thread([name, work = std::move(work)]() mutable {
    setThreadName(name);
    work();
  });
}

// One part for every perPart items, at least one, at most maxParts and no
// more than the logical cores.
inline size_t partsFor(size_t items, size_t perPart, size_t maxParts) {
  const size_t cores = static_cast<size_t>(getTotalLogicalCores());
  return std::max<size_t>(1, std::min({maxParts, items / perPart, cores}));
}

// Runs work(p) for every p below parts; the helper threads take name.
template <typename Work>
void runInParts(const char* name, size_t parts, const Work& work) {
  std::vector<std::thread> helpers;
  for (size_t p = 1; p < parts; ++p) {
    try {
      helpers.push_back(startNamedThread(name, [&work, p] { work(p); }));
    } catch (const std::system_error&) {
      work(p);
    }
  }
  work(0);
  for (std::thread& t : helpers) t.join();
}
