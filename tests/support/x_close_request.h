#pragma once
// A window asked to close as a window manager asks it for a click on its close box: the WM_PROTOCOLS
// client message with WM_DELETE_WINDOW, sent to the window itself.
//
// Threads: the caller's, on its own connection to the X server.

typedef struct _XDisplay Display;  // as Xlib declares it

namespace orvel_test {

// Sends the request on display (not flushed: the caller flushes or syncs); false when it was not sent.
bool sendCloseRequest(Display* display, unsigned long window);

}  // namespace orvel_test
