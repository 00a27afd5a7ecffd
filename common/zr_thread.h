#pragma once
// ZRThread: a named worker thread with a priority step that calls one
// function with a user pointer, either once or again and again.
//
// - interval < 0: the function is called once, right after the start.
// - interval >= 0: the thread waits `interval` milliseconds, calls the
//   function, and repeats while the function returns true. The first call
//   therefore comes one interval after the start; 0 calls without pause.
// - wakeUpNow() ends the wait in progress so the call happens at once. A
//   wake-up that arrives while the function runs is lost: the next wait lasts
//   its full interval.
// - resting (optional, with interval >= 0): while it answers true when a wait
//   starts, the wait has no time limit and ends only on a wake-up (or the
//   stop); the call then comes at once. It is asked on the thread itself, so
//   it may read what only the thread's function writes. Whoever makes it
//   answer false calls wakeUpNow() or wakeUpIfResting() afterwards: the answer
//   is read again under the wait's lock, so the thread never rests on after
//   that wake-up, which brings the call at once, or (having come while the
//   function ran) within one interval. A thread with nothing to do then costs
//   no wake-ups at all.
// - wakeUpIfResting() ends only a rest: a thread that waits out its interval
//   (it has work and takes it up at its own pace) goes on waiting. For work
//   that arrives often, where waking a busy thread each time would only make
//   it look more often.
// - Deleting the object stops the thread: a wait in progress ends at once, a
//   call in progress is finished first, and no further call is made. It must
//   not be deleted from its own function.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "common/zr_sleep_killer.h"
#include "common/zr_thread_priority.h"

class ZRThread {
 public:
  using Function = std::function<bool(void*)>;

  // Starts the thread at once. A null name, or one of 32 or more bytes, names
  // the thread "unnamed-thread". An empty fn gives a thread that ends at once.
  ZRThread(Function fn, void* data, ZRThreadPriority priority, int interval, const char* name,
           std::function<bool()> resting = {});
  ~ZRThread();

  ZRThread(const ZRThread&) = delete;
  ZRThread& operator=(const ZRThread&) = delete;

  // Ends the wait the thread is in now (from any other thread).
  void wakeUpNow();
  // Ends the wait the thread is in now only when it is a rest (from any other thread).
  void wakeUpIfResting();

  // Puts the calling thread to sleep; nothing happens for ms of 0 or less.
  static void sleep_ms(int ms);

 private:
  void threadFunction();

  void* data_;
  int interval_;
  std::atomic<bool> stop_{false};  // asked to stop, or finished
  char name_[32];
  Function fn_;
  std::function<bool()> resting_;
  ZRThreadPriority priority_;
  ZRSleepKiller sleeper_;
  std::unique_ptr<std::thread> thread_;
  std::mutex startMutex_;  // held by the constructor until thread_ is stored
};
