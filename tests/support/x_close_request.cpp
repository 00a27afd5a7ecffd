/*
 * Asks a window to close the way a window manager's close button does: a WM_PROTOCOLS client
 * message carrying WM_DELETE_WINDOW, sent straight to it. Returns true when XSendEvent accepted
 * the event.
 */
#include "support/x_close_request.h"

#include <X11/Xlib.h>

namespace orvel_test {

bool sendCloseRequest(Display* display, unsigned long window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  return XSendEvent(display, window, False, NoEventMask, &event) != 0;
}

}  // namespace orvel_test
