#include "common/zr_dispatch_queue_simple.h"

#include <cstring>

ZRDispatchQueueSimple::ZRDispatchQueueSimple(const char* name) {
  const char* chosen = (name != nullptr && std::strlen(name) < sizeof(name_)) ? name : "unnamed";
  std::strcpy(name_, chosen);
}

ZRDispatchQueueSimple::~ZRDispatchQueueSimple() {
  disableAddTask();
  clear();
}

bool ZRDispatchQueueSimple::addTask(const ZRTask& fn, std::chrono::microseconds, ZRSystemTimePoint, bool,
                                    bool, ZRDispatchQueueBase*) {
  if (addDisabled_.load(std::memory_order_acquire)) return false;
  if (!queue_.enqueue(fn)) return false;
  wake();
  return true;
}

void ZRDispatchQueueSimple::wake() {
  // The task is queued before the flag is taken: a drain that clears the flag after this point either
  // runs the task or leaves the flag clear for this call to wake it again.
  const WakeUp wakeUp = wakeUp_.load();
  if (wakeUp != nullptr && !wakePending_.exchange(true)) wakeUp();
}

void ZRDispatchQueueSimple::setWakeUp(WakeUp wakeUp) {
  wakeUp_.store(wakeUp);
  wakePending_.store(false);
  if (!isEmpty()) wake();
}

void ZRDispatchQueueSimple::execute() {
  // An exchange, not a store: it reads the flag a poster set after queueing, so that poster's task is seen
  // by the drain below.
  wakePending_.exchange(false);
  ZRTask task;
  while (queue_.try_dequeue(task)) {
    if (task) task();
    task = nullptr;
  }
}

void ZRDispatchQueueSimple::clear() {
  queue_.clear();
}

bool ZRDispatchQueueSimple::isEmpty() {
  return queue_.size_approx() == 0;
}

void ZRDispatchQueueSimple::disableAddTask() {
  addDisabled_.exchange(true);
}

const char* ZRDispatchQueueSimple::getName() {
  return name_;
}
