/*
 * Holds the process-wide dispatcher: a main, a GUI and an audio queue that their owner threads
 * drain through the sync methods, and three thread pools made at construction and deleted by
 * stopService. async hands a task to a queue, or runs it at once when given none, until the
 * service is stopped; after stopService every queue refuses new tasks and every pool pointer reads
 * null.
 */
#include "common/zr_global_task_dispatch.h"

#include "common/zr_logging.h"
#include "common/zr_render_wake.h"
#include "common/zr_thread.h"
#include "common/zr_thread_utils.h"

ZRGlobalTaskDispatch* ZRGlobalTaskDispatch::getInstance() {
  // The log is created first so that it outlives the dispatcher, whose
  // destructor may still log at process exit.
  ZRLogging::getInstance();
  static ZRGlobalTaskDispatch instance;
  return &instance;
}

ZRGlobalTaskDispatch::ZRGlobalTaskDispatch()
    : logicalCores_(getTotalLogicalCores()), creationTime_(ZRSystemNow()) {
  const int n = logicalCores_;
  // Published with release so that a thread loading a pool pointer with acquire sees the finished
  // pool; the three pools differ only in their third argument and name.
  idlePool.store(new ZRDispatchQueueThreadPool(n, 2 * n, 0, "idle"), std::memory_order_release);
  lowPool.store(new ZRDispatchQueueThreadPool(n, 2 * n, 1, "low"), std::memory_order_release);
  normalPool.store(new ZRDispatchQueueThreadPool(n, 2 * n, 3, "normal"), std::memory_order_release);
}

ZRGlobalTaskDispatch::~ZRGlobalTaskDispatch() {
  if (!isStopped()) {
    ZRLOG("error: ZRGlobalTaskDispatch was not gracefully stopped, atempting cleanup");
    stopService(false);
  }
}

bool ZRGlobalTaskDispatch::async(const ZRTask& fn, ZRDispatchQueueBase* queue) {
  if (isStopped()) return false;
  if (queue == nullptr) {
    // No queue: the task runs on the calling thread before async returns.
    if (fn) fn();
    return true;
  }
  // true is returned whatever addTask answers.
  queue->addTask(fn, interval_, creationTime_, false, false, nullptr);
  // The GUI tick runs the task: a resting render loop takes its next pass at once.
  if (queue == &guiQueue) renderLoopWake().nudge();
  return true;
}

void ZRGlobalTaskDispatch::syncQueueMainThread() {
  mainQueue.execute();
}

void ZRGlobalTaskDispatch::syncQueueGUIThread() {
  guiQueue.execute();
}

void ZRGlobalTaskDispatch::stopService(bool waitForTasks) {
  // The exchange lets only the first call go on; any later or concurrent call returns at once.
  if (stopped_.exchange(true)) return;

  // Let posters that passed the stopped check just before finish posting.
  ZRThread::sleep_ms(100);

  mainQueue.disableAddTask();
  guiQueue.disableAddTask();
  audioQueue.disableAddTask();
  ZRDispatchQueueThreadPool* const pools[] = {normalPool.load(std::memory_order_acquire),
                                              lowPool.load(std::memory_order_acquire),
                                              idlePool.load(std::memory_order_acquire)};
  for (ZRDispatchQueueThreadPool* pool : pools) {
    if (pool != nullptr) pool->disableAddTask();
  }

  if (waitForTasks) {
    for (ZRDispatchQueueThreadPool* pool : pools) {
      if (pool != nullptr) pool->removeAllDelayedOrRepeatingTasks();
    }
    for (;;) {
      bool empty = true;
      for (ZRDispatchQueueThreadPool* pool : pools) {
        if (pool != nullptr && !pool->isEmpty()) empty = false;
      }
      if (empty) break;
      ZRThread::sleep_ms(50);
    }
  }

  // The pointers go null before the pools are deleted, so a later load finds no pool rather than a
  // deleted one.
  normalPool.store(nullptr, std::memory_order_release);
  lowPool.store(nullptr, std::memory_order_release);
  idlePool.store(nullptr, std::memory_order_release);
  for (ZRDispatchQueueThreadPool* pool : pools) delete pool;
}
