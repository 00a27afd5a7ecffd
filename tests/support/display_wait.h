#pragma once
// Opening the test display patiently. A server may refuse a client for a moment: Xvfb started without
// -noreset resets itself whenever its last client leaves, and a client connecting during that reset is
// turned away at once, which on a busy machine with many test programs on one display happens now and
// then. A toolkit start that gave up on the first refusal would call a working display missing, so the
// connection is tried again for a bounded time, and the last refusal is kept to be reported.
//
// The connection that succeeded is handed to the caller, who keeps it open until the toolkit holds its
// own: while one client stays, the server does not reset under the toolkit's start.
//
// Threads: any thread; Xlib is not initialised for threads here, so a connection stays on its thread.
//
// Include after the toolkit's headers: Xlib defines short macros (None, Bool, Status).

#include <X11/Xlib.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace orvel_test {

struct DisplayConnection {
  Display* display = nullptr;  // null when none could be opened; the caller closes it (XCloseDisplay)
  std::string why;             // the failure, when display is null
};

// Opens the display `name` ("" for $DISPLAY), trying again every 50 ms until `bound` has passed.
inline DisplayConnection openDisplayPatiently(const std::string& name,
                                              std::chrono::milliseconds bound = std::chrono::seconds(20)) {
  const char* requested = name.empty() ? nullptr : name.c_str();
  const std::string shown = XDisplayName(requested);
  if (shown.empty()) return {nullptr, "DISPLAY is not set"};
  const auto start = std::chrono::steady_clock::now();
  int attempts = 0;
  int lastErrno = 0;
  for (;;) {
    ++attempts;
    errno = 0;
    if (Display* display = XOpenDisplay(requested)) return {display, ""};
    lastErrno = errno;
    if (std::chrono::steady_clock::now() - start >= bound) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const auto waited =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  std::string why = "XOpenDisplay(\"" + shown + "\") failed " + std::to_string(attempts) + " times in " +
                    std::to_string(waited.count()) + " ms";
  if (lastErrno != 0) why += " (last error: " + std::string(std::strerror(lastErrno)) + ")";
  return {nullptr, why};
}

}  // namespace orvel_test
