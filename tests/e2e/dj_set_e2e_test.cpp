// A DJ's set end to end (dj_set.h), once per output rig: on the "File output" device, the master read back
// from the device's file; on a private JACK server's device chosen as a user's sound card, the master
// recorded by a JACK client and a JACK MIDI controller taking a turn through the shipped generic script.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dj_set.h"
#include "output_rig.h"

using namespace orvel_e2e;

namespace {

TEST_P(DjSet, FromAFirstStartToASecond) {
  const std::unique_ptr<OutputRig> rig = makeRig(GetParam(), data);
  ASSERT_NE(rig, nullptr) << GetParam();
  std::string why;
  if (!rig->prepare(&why)) GTEST_SKIP() << why;
  runSet(*rig);
}

INSTANTIATE_TEST_SUITE_P(Rig, DjSet, ::testing::Values("FileOutput", "Jack"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return info.param; });

}  // namespace
