/*
 * Opens a second X connection to the toolkit's server once and installs an error handler for the
 * whole process. Errors on that connection are counted and logged up to a limit; errors on any
 * other connection go to the handler it replaced. The connection pointer and the count are atomic,
 * so the handler and the query functions can read them from any thread. Callers detect a failed
 * request by comparing renderThreadDisplayErrors before and after a sync.
 */
#include "opengl_directx/zr_render_display.h"

#include <X11/Xlib.h>

#include <atomic>

#include "common/zr_logging.h"

namespace {

constexpr int kErrorsLogged = 20;

std::atomic<Display*> ownDisplay{nullptr};
XErrorHandler toolkitHandler = nullptr;  // set once, before the render thread starts
std::atomic<int> errorsSeen{0};

int onXError(Display* display, XErrorEvent* error) {
  if (display == nullptr || display != ownDisplay.load()) {
    return toolkitHandler != nullptr ? toolkitHandler(display, error) : 0;
  }
  // No Xlib call here: the handler may run while the connection is busy on another thread.
  const int seen = errorsSeen.fetch_add(1) + 1;
  // The 20th error's line carries the note that logging stops; from the 21st on, errors are only
  // counted.
  if (seen <= kErrorsLogged) {
    ZRLOG("error: X error %d on the render thread's connection (request %d.%d, resource 0x%lx)%s",
          static_cast<int>(error->error_code), static_cast<int>(error->request_code),
          static_cast<int>(error->minor_code), error->resourceid,
          seen == kErrorsLogged ? "; further ones are not logged" : "");
  }
  return 0;
}

}  // namespace

void* renderThreadDisplay(void* toolkitDisplay) {
  if (toolkitDisplay == nullptr) return nullptr;
  // The initializer runs only on the first non-null call, so every later call returns that same
  // connection whatever it passes.
  static Display* const display = [toolkitDisplay] {
    auto* toolkit = static_cast<Display*>(toolkitDisplay);
    Display* own = XOpenDisplay(DisplayString(toolkit));
    if (own == nullptr) {
      ZRLOG("error: the render thread cannot open a connection of its own to '%s'; it shares the toolkit's",
            DisplayString(toolkit));
      return toolkit;
    }
    ownDisplay.store(own);
    toolkitHandler = XSetErrorHandler(&onXError);
    return own;
  }();
  return display;
}

bool isRenderThreadOwnDisplay(void* display) {
  return display != nullptr && display == ownDisplay.load();
}

int renderThreadDisplayErrors() {
  return errorsSeen.load();
}
