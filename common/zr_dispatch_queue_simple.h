#pragma once
// ZRDispatchQueueSimple: a task queue that any thread may post to and that
// its owner thread drains when it chooses. An owner that sleeps until there
// is work (the main window's event loop) gives the queue a wake-up: the
// first task posted after a drain calls it, so the owner drains at once
// instead of polling. It does not time tasks: interval, time point,
// repetition and reply queue are ignored, and results are ignored too.
//
// Threads: addTask and the wake-up on any thread; execute on the owner.

#include <atomic>

#include "common/zr_dispatch_queue_base.h"
#include "common/zr_lock_free_queue.h"

class ZRDispatchQueueSimple : public ZRDispatchQueueBase {
 public:
  // A null name, or one of 32 or more bytes, gives "unnamed".
  explicit ZRDispatchQueueSimple(const char* name);
  // Called on the posting thread, without a lock held, when a task arrives
  // and no wake-up is outstanding: once between two drains, however many
  // tasks arrive. It must be callable from any thread and must not run the
  // queue itself. Null: none.
  using WakeUp = void (*)();
  // Disables adding and drops what is left.
  ~ZRDispatchQueueSimple() override;

  ZRDispatchQueueSimple(const ZRDispatchQueueSimple&) = delete;
  ZRDispatchQueueSimple& operator=(const ZRDispatchQueueSimple&) = delete;

  // Enqueues fn without a lock; false once adding is disabled.
  bool addTask(const ZRTask& fn, std::chrono::microseconds interval, ZRSystemTimePoint at, bool repeating,
               bool delayed, ZRDispatchQueueBase* replyQueue) override;
  // Sets the wake-up (null removes it); tasks already waiting wake it now.
  void setWakeUp(WakeUp wakeUp);
  // Runs tasks until the queue is empty; tasks added meanwhile run too.
  void execute() override;
  void clear() override;
  bool isEmpty() override;
  void disableAddTask() override;
  const char* getName() override;
  bool allowsRepeatingTasks() override { return false; }
  bool allowsDelayedTasks() override { return false; }

 private:
  void wake();

  ZRLockFreeQueue<ZRTask> queue_;
  std::atomic<bool> addDisabled_{false};
  std::atomic<WakeUp> wakeUp_{nullptr};
  std::atomic<bool> wakePending_{false};  // a wake-up was called and no drain has begun since
  char name_[32];
};
