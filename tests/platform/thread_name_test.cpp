/*
 * Checks the thread-naming helpers. A name set through platformSetCurrentThreadName is kept whole
 * and belongs only to the thread that set it. The kernel's copy, read back with
 * pthread_getname_np, is cut to a prefix that ends on a whole UTF-8 character. Setting null or an
 * empty string makes the name read as null again. The last test takes a list of thread ids, starts
 * threads after it, and expects only the one that set no name of its own to receive the label.
 */
#include "platform/thread_name.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(PlatformThreadNameTest, StoresFullNameAndGivesKernelAWholeCharacterPrefix) {
  std::string stored;
  std::string kernel;
  bool accepted = false;
  bool clearedIsNull = false;
  std::thread worker([&] {
    // A fresh thread has set no name, so the stored name reads as null before the first set.
    EXPECT_EQ(platformCurrentThreadName(), nullptr);
    // Fourteen letters, then "é" across the kernel's 15-byte limit.
    accepted = platformSetCurrentThreadName("abcdefghijklmn\xC3\xA9-streaming");
    stored = platformCurrentThreadName();
    // The buffer is larger than the kernel's limit, and the zero fill keeps it terminated even if
    // the call fails.
    char name[32] = {0};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    kernel = name;
    platformSetCurrentThreadName(nullptr);
    clearedIsNull = platformCurrentThreadName() == nullptr;
  });
  worker.join();
  EXPECT_TRUE(accepted);
  EXPECT_EQ(stored, "abcdefghijklmn\xC3\xA9-streaming");
  // The 14 letters fit, but the two bytes of "é" would make 16, past the 15-byte limit, so the
  // whole character is dropped rather than half of it.
  EXPECT_EQ(kernel, "abcdefghijklmn");
  EXPECT_TRUE(clearedIsNull);
}

TEST(PlatformThreadNameTest, NamesArePerThread) {
  platformSetCurrentThreadName("main-test");
  const char* other = "unset";
  std::thread worker([&] { other = platformCurrentThreadName(); });
  worker.join();
  // The worker never set a name, so the main thread's name is not seen from it.
  EXPECT_EQ(other, nullptr);
  EXPECT_STREQ(platformCurrentThreadName(), "main-test");
  platformSetCurrentThreadName("");
  EXPECT_EQ(platformCurrentThreadName(), nullptr);
}

// A library's threads that name none of themselves carry the name of the thread that started them: those
// started since the snapshot get the label; one that named itself, and the threads from before, keep
// their names.
TEST(PlatformThreadNameTest, ThreadsStartedSinceASnapshotWithoutANameOfTheirOwnGetTheLabel) {
  std::atomic<bool> done{false};
  std::thread before([&] {
    while (!done.load()) std::this_thread::yield();
  });
  // The snapshot is taken after "before" has started, so that thread is in the list and must keep
  // its own name.
  const std::vector<int> snapshot = platformProcessThreadIds();
  std::atomic<int> started{0};
  std::thread unnamed([&] {
    ++started;
    while (!done.load()) std::this_thread::yield();
  });
  std::thread named([&] {
    platformSetCurrentThreadName("own-name");
    ++started;
    while (!done.load()) std::this_thread::yield();
  });
  while (started.load() < 2) std::this_thread::yield();
  // Both later threads are running, and the named one has already named itself, before this call.
  // Only the unnamed one is relabelled, so the count is 1.
  EXPECT_EQ(platformNameThreadsStartedSince(snapshot, "library-worker"), 1);
  const auto nameOf = [](std::thread& t) {
    char name[32] = {0};
    pthread_getname_np(t.native_handle(), name, sizeof(name));
    return std::string(name);
  };
  EXPECT_EQ(nameOf(unnamed), "library-worker");
  EXPECT_EQ(nameOf(named), "own-name");
  EXPECT_NE(nameOf(before), "library-worker");
  // Each thread spins until this store, so all three are still alive while their names are read.
  done.store(true);
  before.join();
  unnamed.join();
  named.join();
}

}  // namespace
