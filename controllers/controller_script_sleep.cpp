/*
 * Pauses the calling thread for a positive value in ms, capped by kMaxScriptSleepMs and by the
 * call's remaining time, rounded up.
 */
#include "controllers/controller_script_sleep.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "controllers/zr_javascript.h"

void callDj_Sleep(int value, int, int) {
  if (value <= 0) return;
  const int left = static_cast<int>(std::ceil(scriptCallSecondsLeft() * 1000.0));
  const int ms = std::min({value, kMaxScriptSleepMs, left});
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
