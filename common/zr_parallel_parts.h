#pragma once
// runInParts: work split in parts that run at once, for a burst the user
// waits for (a sort of a large list). The parts past the first run on helper
// threads, the first on the calling thread, which joins the helpers before
// it returns; a part whose thread cannot be had runs on the calling thread.

#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

// Runs work(p) for every p below parts.
template <typename Work>
void runInParts(size_t parts, const Work& work) {
  std::vector<std::thread> helpers;
  for (size_t p = 1; p < parts; ++p) {
    try {
      helpers.emplace_back(work, p);
    } catch (const std::system_error&) {
      work(p);
    }
  }
  work(0);
  for (std::thread& t : helpers) t.join();
}
