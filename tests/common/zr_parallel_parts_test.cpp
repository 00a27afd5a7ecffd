// Work in parts: every part runs once, the helpers under the name their
// caller gives; how many parts a number of items is worth.

#include "common/zr_parallel_parts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "common/zr_thread_utils.h"

namespace {

std::string currentName() {
  char name[64];
  return getCurrentThreadName(name, sizeof(name)) ? std::string(name) : std::string();
}

TEST(ParallelPartsTest, EveryPartRunsOnceAndItsHelpersTakeTheName) {
  std::vector<int> runs(5, 0);
  std::vector<std::string> names(5);
  runInParts("partsOfTheTest", 5, [&](size_t p) {
    ++runs[p];
    names[p] = currentName();
  });
  EXPECT_EQ(runs, std::vector<int>(5, 1));
  // The first part runs on the calling thread, whose name stays its own.
  EXPECT_EQ(names[0], currentName());
  for (size_t p = 1; p < names.size(); ++p) EXPECT_EQ(names[p], "partsOfTheTest") << p;
}

TEST(ParallelPartsTest, AStartedThreadTakesItsNameBeforeItsWork) {
  std::string seen;
  std::thread t = startNamedThread("namedByTest", [&seen] { seen = currentName(); });
  t.join();
  EXPECT_EQ(seen, "namedByTest");
}

struct PartsCase {
  const char* name;
  size_t items;
  size_t perPart;
  size_t maxParts;
  size_t parts;  // on a machine with at least as many cores
};

void PrintTo(const PartsCase& row, std::ostream* out) {
  *out << row.name;
}

class PartsForTest : public ::testing::TestWithParam<PartsCase> {};

TEST_P(PartsForTest, OnePartPerSoManyItemsWithinTheBounds) {
  const PartsCase& c = GetParam();
  const size_t cores = static_cast<size_t>(getTotalLogicalCores());
  EXPECT_EQ(partsFor(c.items, c.perPart, c.maxParts), std::min(c.parts, cores));
}

const PartsCase kPartsCases[] = {
    {"NoItems", 0, 20000, 4, 1},
    {"FewerThanOnePartsWorth", 19999, 20000, 4, 1},
    {"TwoPartsWorth", 45000, 20000, 4, 2},
    {"NoMoreThanTheMost", 1000000, 20000, 4, 4},
};

INSTANTIATE_TEST_SUITE_P(Items, PartsForTest, ::testing::ValuesIn(kPartsCases),
                         [](const ::testing::TestParamInfo<PartsCase>& info) { return info.param.name; });

}  // namespace
