#include "database/zr_node_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using PooledMap = std::unordered_map<int32_t, std::string, std::hash<int32_t>, std::equal_to<int32_t>,
                                     ZRNodePoolAllocator<std::pair<const int32_t, std::string>>>;

// A node given back is handed out again; one of another size, an array of
// nodes or an object smaller than a pointer comes from the heap and goes
// back there.
TEST(NodePoolTest, OneSizeOfNodesIsPooledAndReusedAndEverythingElseIsNot) {
  struct Case {
    const char* name;
    size_t count;
    size_t size;
    bool pooled;
  };
  ZRNodePool pool;
  const Case cases[] = {
      {"FirstNode", 1, 40, true},     {"SameSize", 1, 40, true},   {"OtherSize", 1, 48, false},
      {"ArrayOfNodes", 3, 40, false}, {"TinyObject", 1, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pool.takes(c.count, c.size), c.pooled);
  }
  void* a = pool.allocate();
  void* b = pool.allocate();
  EXPECT_NE(a, b);
  pool.deallocate(a);
  EXPECT_EQ(pool.allocate(), a);
}

// A map on a pool keeps every entry through growth, erasure and reuse, as
// the same map on the heap does.
TEST(NodePoolTest, AMapOnAPoolHoldsWhatAMapOnTheHeapHolds) {
  ZRNodePool pool;
  pool.expect(20000);
  PooledMap pooled(0, std::hash<int32_t>(), std::equal_to<int32_t>(),
                   ZRNodePoolAllocator<std::pair<const int32_t, std::string>>(&pool));
  std::unordered_map<int32_t, std::string> plain;
  for (int32_t i = 0; i < 50000; ++i) {
    const std::string value = "value " + std::to_string(i * 7);
    pooled.emplace(i, value);
    plain.emplace(i, value);
    if (i % 3 == 0) {
      pooled.erase(i / 2);
      plain.erase(i / 2);
    }
  }
  ASSERT_EQ(pooled.size(), plain.size());
  for (const auto& [key, value] : plain) {
    const auto it = pooled.find(key);
    ASSERT_NE(it, pooled.end()) << key;
    EXPECT_EQ(it->second, value);
  }
  pooled.clear();
  EXPECT_TRUE(pooled.empty());
}

}  // namespace
