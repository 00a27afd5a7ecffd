#include "common/zr_render_wake.h"

#include <cerrno>
#include <ctime>

ZRRenderWake::ZRRenderWake() {
  sem_init(&semaphore_, 0, 0);
}

ZRRenderWake::~ZRRenderWake() {
  sem_destroy(&semaphore_);
}

void ZRRenderWake::nudge() {
  // One post per nudge not yet taken: the semaphore's count stays at one however often it is nudged.
  if (!pending_.exchange(true, std::memory_order_acq_rel)) sem_post(&semaphore_);
}

bool ZRRenderWake::take() {
  if (!pending_.exchange(false, std::memory_order_acq_rel)) return false;
  // Its post is taken too, so that the next wait does not return for it.
  while (sem_trywait(&semaphore_) != 0 && errno == EINTR) {
  }
  return true;
}

bool ZRRenderWake::waitUntil(std::chrono::steady_clock::time_point deadline) {
  if (take()) return true;
  const auto since = deadline.time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
  timespec at{};
  at.tv_sec = static_cast<time_t>(seconds.count());
  at.tv_nsec =
      static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count());
  // The steady clock is the monotonic one.
  while (sem_clockwait(&semaphore_, CLOCK_MONOTONIC, &at) != 0) {
    if (errno != EINTR) return false;
  }
  pending_.store(false, std::memory_order_release);
  return true;
}

ZRRenderWake& renderLoopWake() {
  // Never destroyed: threads may nudge it while the process exits.
  static auto* wake = new ZRRenderWake();
  return *wake;
}
