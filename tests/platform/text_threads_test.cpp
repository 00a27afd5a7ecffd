// Texts compared on a thread the program never stops, while the process exits: the collators stay valid
// through the static destructors (they used to be destroyed there under the comparing thread).

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/text_icu.h"

namespace {

TEST(TextThreads, CollationGoesOnWhileTheProcessExits) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::atomic<int> compared{0};
        std::thread([&compared] {
          const std::u16string a = u"Ärger im Büro", b = u"ärger im buro";
          for (;;) {
            if (platformCollate(a, b, true) == 0) std::abort();  // "ü" and "u" differ at any strength
            compared.fetch_add(1);
          }
        }).detach();
        // The exit starts while the thread compares.
        while (compared.load() < 100) std::this_thread::yield();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
