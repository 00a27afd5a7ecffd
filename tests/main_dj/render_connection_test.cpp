// The render thread's requests go through an X connection of its own. A thread that waits for a reply on
// a connection runs whatever that connection has pending before its reply: on the toolkit's connection
// that is the toolkit's work (its error handling, its asynchronous reply handlers), which is not safe off
// the main thread. Here the toolkit's connection holds an error the main thread has not read yet (a request
// for a window that does not exist) while another thread makes a canvas's context current and asks its
// window's size, as the render thread does: the error must stay for the main thread.

#include <gtest/gtest.h>
#include <wx/frame.h>

#include <atomic>
#include <thread>

#include "main_window_rig.h"
#include "opengl_directx/zr_gl_canvases.h"
#include "support/display_required.h"

// Xlib after the toolkit's headers: it defines short macros.
#include <X11/Xlib.h>

namespace {

std::thread::id mainThread;
unsigned long missingWindow = 0;
XErrorHandler previousHandler = nullptr;
std::atomic<int> handledOnMain{0};
std::atomic<int> handledElsewhere{0};

int recordError(Display* display, XErrorEvent* error) {
  if (error->resourceid != missingWindow) return previousHandler(display, error);
  (std::this_thread::get_id() == mainThread ? handledOnMain : handledElsewhere).fetch_add(1);
  return 0;
}

TEST(RenderConnection, TheRenderThreadsRequestsLeaveTheToolkitsPendingErrorsToTheMainThread) {
  if (!orvel_test::ensureToolkitForRenderThread()) ORVEL_SKIP_WITHOUT_DISPLAY() << "no display";
  auto* frame = new wxFrame(nullptr, wxID_ANY, "render connection", wxDefaultPosition, wxSize(140, 110));
  auto* canvas = new ZRGLCanvas(frame, wxPoint(0, 0), wxSize(120, 90));
  ASSERT_TRUE(canvas->surface().create(*canvas, nullptr));
  frame->Show();
  ASSERT_TRUE(orvel_test::pumpUntil([&] { return canvas->surface().bindWindow(*canvas); }, 5000));

  auto* toolkit = static_cast<Display*>(wxGetX11Display());
  XSync(toolkit, False);
  mainThread = std::this_thread::get_id();
  handledOnMain = 0;
  handledElsewhere = 0;
  previousHandler = XSetErrorHandler(&recordError);
  // An id of this client's that names no window: mapping it is an error the server sends back. The request
  // is left in the connection's buffer (a flush would read what has come back meanwhile on this thread):
  // a round trip on the same connection sends it ahead of its own request and reads the error.
  missingWindow = XAllocID(toolkit);
  XMapWindow(toolkit, missingWindow);

  bool current = false, sized = false;
  std::thread renderThread([&] {
    current = canvas->surface().makeCurrent();
    unsigned width = 0, height = 0;
    sized = canvas->surface().windowSize(width, height) && width > 0 && height > 0;
    canvas->surface().destroy();
  });
  renderThread.join();
  const int handledByTheRenderThread = handledElsewhere.load();
  // The main thread reads its connection: the error arrives here.
  XSync(toolkit, False);
  XSetErrorHandler(previousHandler);

  EXPECT_TRUE(current) << "the context was not made current";
  EXPECT_TRUE(sized) << "the window's size was not read";
  EXPECT_EQ(handledByTheRenderThread, 0) << "the toolkit connection's error was handled on the other thread";
  EXPECT_EQ(handledOnMain.load(), 1);
  frame->Destroy();
  orvel_test::pumpFor(100);
}

}  // namespace
