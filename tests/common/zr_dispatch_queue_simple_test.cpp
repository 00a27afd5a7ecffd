/*
 * Checks a queue that runs nothing by itself: tasks posted from any thread wait until the owner
 * calls execute, which runs them in posting order on the calling thread, including tasks posted
 * while it drains. Delay, repetition and the reply queue are ignored, and clear and disableAddTask
 * empty the queue or refuse further posts. A function given to setWakeUp is called for the first
 * post after a drain, or at once if tasks already wait, and the last test uses this to drive an
 * owner thread that drains only when woken.
 */
#include "common/zr_dispatch_queue_simple.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "concurrency_test_helpers.h"

using orvel_test::runWithin;

namespace {

// Posts an immediate one-shot task with zero delay, the current time, both flags false and no
// reply queue, and returns addTask's result, which is false once adding is disabled.
bool post(ZRDispatchQueueBase& queue, const ZRTask& fn) {
  return queue.addTask(fn, std::chrono::microseconds(0), ZRSystemNow(), false, false, nullptr);
}

}  // namespace

TEST(ZRDispatchQueueSimpleTest, Names) {
  // A 31-character name is kept, while a 32-character one falls back to "unnamed", as a null name
  // does.
  const std::string name31(31, 'q');
  const std::string name32(32, 'q');
  EXPECT_STREQ(ZRDispatchQueueSimple("main").getName(), "main");
  EXPECT_STREQ(ZRDispatchQueueSimple(name31.c_str()).getName(), name31.c_str());
  EXPECT_STREQ(ZRDispatchQueueSimple(name32.c_str()).getName(), "unnamed");
  EXPECT_STREQ(ZRDispatchQueueSimple(nullptr).getName(), "unnamed");
}

TEST(ZRDispatchQueueSimpleTest, TimesNothing) {
  ZRDispatchQueueSimple queue("GUI");
  EXPECT_FALSE(queue.allowsRepeatingTasks());
  EXPECT_FALSE(queue.allowsDelayedTasks());
  // Repetition, delay and reply queue are ignored: the task runs once, here.
  int runs = 0;
  ZRDispatchQueueSimple other("other");
  // An hour's delay, a start an hour ahead, both flags true and a reply queue are all accepted,
  // and the task still runs on the very next execute.
  EXPECT_TRUE(queue.addTask(
      [&] {
        ++runs;
        return true;
      },
      std::chrono::hours(1), ZRSystemNow() + std::chrono::hours(1), true, true, &other));
  queue.execute();
  // A second drain proves the task was not re-queued, even though it returned true.
  queue.execute();
  EXPECT_EQ(runs, 1);
  // Nothing was sent to the reply queue.
  EXPECT_TRUE(other.isEmpty());
}

TEST(ZRDispatchQueueSimpleTest, ExecuteRunsInOrderOnTheCallerIncludingTasksAddedMeanwhile) {
  ZRDispatchQueueSimple queue("main");
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  for (int i = 0; i < 3; ++i) {
    // i is captured by value. The task for 1 posts 99 during the drain, and 99 runs in the same
    // execute after 2, so execute keeps taking tasks until none are left.
    post(queue, [&, i] {
      order.push_back(i);
      threads.push_back(std::this_thread::get_id());
      if (i == 1)
        post(queue, [&] {
          order.push_back(99);
          return true;
        });
      return false;  // results are ignored
    });
  }
  EXPECT_FALSE(queue.isEmpty());
  queue.execute();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 99}));
  for (auto id : threads) EXPECT_EQ(id, std::this_thread::get_id());
  EXPECT_TRUE(queue.isEmpty());
}

TEST(ZRDispatchQueueSimpleTest, ClearAndDisable) {
  ZRDispatchQueueSimple queue("audio");
  int runs = 0;
  auto task = [&] {
    ++runs;
    return true;
  };
  post(queue, task);
  post(queue, ZRTask());  // an empty function is skipped, not called
  // clear drops both queued entries, so runs stays 0 until the later drain.
  queue.clear();
  EXPECT_TRUE(queue.isEmpty());
  post(queue, task);
  queue.disableAddTask();
  // The refused task is not queued, so runs ends at 1 from the task posted before disableAddTask.
  EXPECT_FALSE(post(queue, task));
  queue.execute();  // what was queued before still runs
  EXPECT_EQ(runs, 1);
}

TEST(ZRDispatchQueueSimpleTest, ManyPostersOneDrainer) {
  ZRDispatchQueueSimple queue("main");
  std::atomic<int> runs{0};
  constexpr int kPosters = 4, kEach = 2000;
  // Four threads post 2000 tasks each at the same time, and a single drain afterwards must run all
  // 8000, so no post is lost under contention.
  ASSERT_TRUE(runWithin([&] {
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p) {
      posters.emplace_back([&] {
        for (int i = 0; i < kEach; ++i)
          post(queue, [&] {
            runs.fetch_add(1, std::memory_order_relaxed);
            return true;
          });
      });
    }
    for (auto& t : posters) t.join();
    queue.execute();
  }));
  EXPECT_EQ(runs.load(), kPosters * kEach);
}

namespace {

// Shared by the two wake-up tests and reset at their start. The count changes under g_wakeLock, so
// an owner waiting on g_wakeSignal with that lock cannot miss a change.
std::atomic<int> g_wakeUps{0};
std::mutex g_wakeLock;
std::condition_variable g_wakeSignal;

void countWakeUp() {
  std::lock_guard<std::mutex> guard(g_wakeLock);
  g_wakeUps.fetch_add(1);
  g_wakeSignal.notify_all();
}

}  // namespace

TEST(ZRDispatchQueueSimpleTest, TheFirstPostAfterADrainWakesTheOwnerOnce) {
  g_wakeUps = 0;
  ZRDispatchQueueSimple queue("main");
  int runs = 0;
  auto task = [&] {
    ++runs;
    return true;
  };
  post(queue, task);
  EXPECT_EQ(g_wakeUps.load(), 0);  // no wake-up yet
  // A task already waits, so installing the function calls it at once: the count goes from 0 to 1.
  queue.setWakeUp(&countWakeUp);
  EXPECT_EQ(g_wakeUps.load(), 1);  // a task was waiting
  post(queue, task);
  post(queue, task);
  EXPECT_EQ(g_wakeUps.load(), 1);  // the owner is already due to drain
  queue.execute();
  EXPECT_EQ(runs, 3);
  queue.execute();  // an empty drain wakes nobody
  EXPECT_EQ(g_wakeUps.load(), 1);
  post(queue, task);
  // The first post after a drain wakes the owner again, raising the count to 2.
  EXPECT_EQ(g_wakeUps.load(), 2);
  queue.disableAddTask();
  EXPECT_FALSE(post(queue, task));  // refused: nobody to wake
  EXPECT_EQ(g_wakeUps.load(), 2);
  queue.setWakeUp(nullptr);
  queue.execute();
  // That is 3 from the first drain plus the one posted after it; the refused post never ran.
  EXPECT_EQ(runs, 4);
}

// An owner that drains only when woken, against posters on other threads: every task runs, none is left
// behind a wake-up that a drain swallowed.
TEST(ZRDispatchQueueSimpleTest, AnOwnerThatSleepsUntilWokenRunsEveryTask) {
  // Reset, because the previous test left the global count at 2.
  g_wakeUps = 0;
  ZRDispatchQueueSimple queue("main");
  queue.setWakeUp(&countWakeUp);
  constexpr int kPosters = 4, kEach = 3000;
  std::atomic<int> runs{0};
  std::atomic<bool> stop{false};
  std::thread owner([&] {
    int seen = 0;
    while (!stop.load()) {
      std::unique_lock<std::mutex> guard(g_wakeLock);
      // The owner sleeps at most 20 ms at a time, so it also notices stop. It drains only when the
      // count differs from the last one it saw, and unlocks first so that posters calling
      // countWakeUp are not blocked during execute.
      g_wakeSignal.wait_for(guard, std::chrono::milliseconds(20), [&] { return g_wakeUps.load() != seen; });
      if (g_wakeUps.load() == seen) continue;
      seen = g_wakeUps.load();
      guard.unlock();
      queue.execute();
    }
  });
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p) {
    posters.emplace_back([&] {
      for (int i = 0; i < kEach; ++i)
        post(queue, [&] {
          runs.fetch_add(1);
          return true;
        });
    });
  }
  for (auto& t : posters) t.join();
  // The test waits up to the bound for all 12000 runs. A lost wake-up would leave tasks unrun and
  // fail the check below instead of hanging.
  const auto deadline = std::chrono::steady_clock::now() + orvel_test::kBound;
  while (runs.load() < kPosters * kEach && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  stop = true;
  owner.join();
  EXPECT_EQ(runs.load(), kPosters * kEach);
  EXPECT_GE(g_wakeUps.load(), 1);
  EXPECT_LT(g_wakeUps.load(), kPosters * kEach);  // wake-ups are shared by the posts between two drains
  queue.setWakeUp(nullptr);
}
