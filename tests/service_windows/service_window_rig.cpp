/*
 * Gives the service-window tests one toolkit and one X connection of their own, and ways to read
 * and drive the real screen. ensureToolkit must succeed before the other calls are used: it moves
 * the home and XDG folders into a temporary folder, starts the wx app and opens the rig's display.
 * findWindowByTitle searches the window tree from the root, while clickAt and requestClose send
 * fake input or a close request on the rig's connection and flush it at once.
 */
#include "service_window_rig.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <wx/app.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "support/display_wait.h"
#include "support/test_support.h"
#include "support/toolkit_events.h"
#include "support/x_close_request.h"
#include "wx_test_app.h"

namespace service_windows {

namespace {

// The rig's own connection (screen reads, fake input), opened as patiently as the toolkit's and kept for
// the test program's life.
Display* display() {
  // Opened once; if the open fails, every later call returns null and ensureToolkit reports false.
  static Display* d = [] {
    const orvel_test::DisplayConnection opened = orvel_test::openDisplayPatiently("");
    if (opened.display == nullptr)
      std::fprintf(stderr, "the rig's display cannot be opened: %s\n", opened.why.c_str());
    return opened.display;
  }();
  return d;
}

// Depth-first search that returns the first viewable window whose name equals title exactly, or 0.
// A window with the title that is not viewable still has its children searched.
unsigned long findIn(Display* d, Window window, const std::string& title, int depth) {
  char* name = nullptr;
  if (XFetchName(d, window, &name) && name != nullptr) {
    const bool same = title == name;
    XFree(name);
    XWindowAttributes attributes;
    if (same && XGetWindowAttributes(d, window, &attributes) && attributes.map_state == IsViewable)
      return window;
  }
  // The window itself is checked before this limit, so windows down to depth 4 can match but no
  // deeper.
  if (depth > 3) return 0;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(d, window, &root, &parent, &children, &count)) return 0;
  unsigned long found = 0;
  // Stops at the first match, in the order XQueryTree lists the children.
  for (unsigned int i = 0; i < count && found == 0; ++i) found = findIn(d, children[i], title, depth + 1);
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace

// One temporary folder made on the first call; every later call returns the same path.
const std::string& homeFolder() {
  static orvel_test::TempDir home;
  return home.path();
}

bool ensureToolkit() {
  // Computed once, so a later change of DISPLAY has no effect; without DISPLAY the tests skip.
  static const bool running = [] {
    if (std::getenv("DISPLAY") == nullptr) return false;
    // The web view's processes write caches and settings below these: never the user's own.
    const std::string& home = homeFolder();
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    // No GPU here: the web view draws without accelerated compositing.
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
    return orvel_test::ensureWxApp() && display() != nullptr;
  }();
  return running;
}

bool pumpUntil(const std::function<bool()>& done, int timeoutMs) {
  return orvel_test::pumpToolkitUntil(done, timeoutMs);
}

void pumpFor(int milliseconds) {
  // The predicate is never true, so this pumps for the whole time.
  pumpUntil([] { return false; }, milliseconds);
}

unsigned long findWindowByTitle(const std::string& title) {
  Display* d = display();
  XSync(d, False);
  return findIn(d, DefaultRootWindow(d), title, 0);
}

unsigned long screenPixel(int x, int y) {
  return orvel_test::xWindowPixel(display(), DefaultRootWindow(display()), x, y);
}

void clickAt(int x, int y) {
  Display* d = display();
  // Screen -1 means the pointer's current screen; button 1 is pressed and released at the same
  // place.
  XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XFlush(d);
}

void requestClose(unsigned long xWindow) {
  Display* d = display();
  orvel_test::sendCloseRequest(d, xWindow);
  XFlush(d);
}

}  // namespace service_windows
