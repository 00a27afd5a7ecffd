#include "wx_test_app.h"

#include <wx/app.h>
#include <wx/init.h>

#include <cstdio>
#include <cstdlib>

#include "support/display_wait.h"

namespace orvel_test {

bool ensureWxApp() {
  static const bool running = [] {
    if (wxTheApp != nullptr) return true;
    if (std::getenv("DISPLAY") == nullptr) return false;
    // The toolkit is built for GLX: keep GTK on X11 even where Wayland is offered.
    setenv("GDK_BACKEND", "x11", 0);
    // A display that refuses a client for a moment is not a missing one; this connection stays open
    // until the toolkit has its own, so the server cannot reset under the toolkit's start.
    const DisplayConnection held = openDisplayPatiently("");
    if (held.display == nullptr) {
      std::fprintf(stderr, "the toolkit's display cannot be opened: %s\n", held.why.c_str());
      return false;
    }
    static int argc = 1;
    static char name[] = "test_gui";
    static char* argv[] = {name, nullptr};
    wxApp::SetInstance(new wxApp());
    const bool started = wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
    if (!started) std::fprintf(stderr, "the toolkit did not start on display %s\n", std::getenv("DISPLAY"));
    XCloseDisplay(held.display);
    return started;
  }();
  return running;
}

}  // namespace orvel_test
