// A DJ's set end to end on the "File output" device: the whole set (dj_set.h) with the master read back
// from the device's file.

#include <gtest/gtest.h>

#include "dj_set.h"

using namespace orvel_e2e;

namespace {

TEST_F(DjSet, OnTheFileOutputDevice) {
  FileOutputRig rig(data);
  runSet(rig);
}

}  // namespace
