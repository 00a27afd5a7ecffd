#pragma once
// The script call "sleep" (value ms): controller scripts use it to space out messages to a device (LED
// set-up sequences). Scripts run on the render thread inside the GUI tick, so a long sleep would freeze the
// skin and every controller: the pause is held to kMaxScriptSleepMs, and to what is left of the script call's
// time limit (sleeps count towards it, zr_javascript.h).

inline constexpr int kMaxScriptSleepMs = 100;

// Sleeps value milliseconds, at most kMaxScriptSleepMs and at most the time the running script call has
// left; nothing for 0 or less. param and deck are unused.
void callDj_Sleep(int value, int param, int deck);
