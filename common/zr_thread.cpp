/*
 * Runs the worker behind ZRThread: the constructor starts a std::thread on threadFunction, which
 * names itself, takes its priority, then calls fn_ once or loops between waits on sleeper_ and
 * calls. stop_ is shared with the destructor, which sets it and kills the sleeper before joining.
 */
#include "common/zr_thread.h"

#include <chrono>
#include <cstring>

#include "common/zr_logging.h"
#include "common/zr_thread_utils.h"
#include "platform/thread_platform.h"

ZRThread::ZRThread(Function fn, void* data, ZRThreadPriority priority, int interval, const char* name,
                   std::function<bool()> resting)
    : data_(data), interval_(interval), fn_(std::move(fn)), resting_(std::move(resting)), priority_(priority) {
  // The name and its terminator must fit in name_'s 32 bytes, so 31 bytes is the longest name
  // kept.
  const char* chosen = (name != nullptr && std::strlen(name) < sizeof(name_)) ? name : "unnamed-thread";
  std::strcpy(name_, chosen);

  // Held until thread_ is assigned, so threadFunction, which locks the same mutex first, never
  // reads thread_ before it is set.
  std::lock_guard<std::mutex> lock(startMutex_);
  thread_ = std::make_unique<std::thread>(&ZRThread::threadFunction, this);
}

ZRThread::~ZRThread() {
  // Set before the kill so that the sleeper's predicate, read under its mutex, sees the stop.
  stop_.exchange(true);
  sleeper_.kill();
  if (thread_ && thread_->joinable()) thread_->join();
  thread_.reset();
}

void ZRThread::wakeUpNow() {
  sleeper_.kill();
}

void ZRThread::wakeUpIfResting() {
  sleeper_.killUnlimited();
}

void ZRThread::sleep_ms(int ms) {
  if (ms <= 0) return;
  platformSleepMicros(static_cast<int64_t>(ms) * 1000);
}

void ZRThread::threadFunction() {
  if (!fn_) return;
  {
    // Go on only once the constructor has stored the handle.
    std::lock_guard<std::mutex> lock(startMutex_);
  }
  setThreadName(name_);
  if (thread_) {
    setThreadPriority_internal(thread_->native_handle(), priority_);
  } else {
    ZRLOG("error: 'thread' is NULL, cannot set priority and name!");
  }

  if (interval_ < 0) {
    fn_(data_);
  } else {
    // For example, 250 ms gives 250000 microseconds.
    const std::chrono::microseconds pause(static_cast<int64_t>(interval_) * 1000);
    const auto stopped = [this] { return stop_.load(std::memory_order_acquire); };
    for (;;) {
      // A stop request ends the wait even when it comes just before the wait
      // starts, so deleting a thread never waits out a long interval.
      if (resting_ && resting_()) {
        sleeper_.wait([&] { return stopped() || !resting_(); });
      } else {
        sleeper_.wait_for(pause, stopped);
      }
      if (stop_.load(std::memory_order_acquire)) break;
      if (!fn_(data_) || stop_.load(std::memory_order_acquire)) break;
    }
  }
  // This also marks a thread that ended by itself as finished.
  stop_.exchange(true);
}
