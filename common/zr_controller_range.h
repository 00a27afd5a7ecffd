#pragma once
// Where a controller's 7-bit value (0..127) puts a control of range min..max: spread over the range and
// rounded, with 63 and 64 both the middle of a range around 0 (a controller's centre detent has no single
// middle value). Every thread.

#include <cmath>

inline int controllerValueInRange(int min, int max, int data) {
  if ((data == 63 || data == 64) && static_cast<long>(min) + max == 0) return 0;
  return min + static_cast<int>(lrintf(static_cast<float>(max - min) * data / 127.0f));
}
