#pragma once
// The GL context of one toolkit canvas, driven through GLX directly so that the render thread never calls
// the toolkit: the context is made on the main thread (create), the canvas's X window is read on the main
// thread once the canvas is shown (bindWindow), and the render thread makes the context current, swaps and
// finally destroys it.
//
// The X connection is the render thread's own (zr_render_display.h), to the toolkit's server; the process
// calls XInitThreads before the toolkit starts, so both threads may use it.

#include <atomic>
#include <vector>

#include "opengl_directx/zr_shm_presenter.h"

class wxGLCanvas;

class ZRGLXSurface {
 public:
  ZRGLXSurface() = default;
  ~ZRGLXSurface();
  ZRGLXSurface(const ZRGLXSurface&) = delete;
  ZRGLXSurface& operator=(const ZRGLXSurface&) = delete;

  // Main thread: a context for the canvas's frame-buffer configuration, sharing objects with shareWith's
  // context when given. False, with a log line, when GLX refuses.
  bool create(wxGLCanvas& canvas, const ZRGLXSurface* shareWith);
  // Main thread, after the canvas is shown: takes its X window. False while the canvas has none yet.
  bool bindWindow(wxGLCanvas& canvas);
  bool hasWindow() const { return window_.load() != 0; }
  bool hasContext() const { return context_ != nullptr; }

  // Render thread.
  bool makeCurrent();
  void swapBuffers();
  // Whether the window can be presented in parts: a part of the back buffer is copied to the window, which
  // keeps the rest of its picture. Under a software renderer the parts go through images shared with the
  // X server (ZRShmPresenter), without a round trip per part; otherwise through GLX_MESA_copy_sub_buffer.
  bool canPresentParts();
  // Copies the rectangle (window pixels, origin at the bottom left) of the back buffer to the window;
  // finishPresenting (given the window's size in pixels) sends the copies on to the X server (a swap does
  // that by itself).
  void presentPart(int x, int y, int width, int height);
  // Whether the window can also move parts of its picture (the server copies them within the window; only
  // where parts go through shared images), and the move of one: the pixels of the rectangle come from
  // (x - dx, y - dy). Moves are made before the parts are presented.
  // A window whose moves lost parts (another window over it) is not moved for a while: each loss costs a
  // whole frame, every other frame while the other window stays.
  bool canMoveParts() const { return presenter_.started() && movePause_ == 0; }
  void movePart(int x, int y, int width, int height, int dx, int dy);
  // Whether the window's picture lost parts (a move's source was hidden, or the parts went another way):
  // the next frame must be drawn whole.
  bool takeLostParts();
  void finishPresenting(int width, int height);
  // The size of the X window as the X server has it now (it follows the toolkit's size a little later);
  // false without a window.
  bool windowSize(unsigned& width, unsigned& height);
  // Asks the driver to wait for this many vertical blanks per swap, where it can (0 not at all).
  void setSwapInterval(int interval);
  // Leaves the thread without a current context and deletes the context.
  void destroy();

 private:
  void* display_ = nullptr;  // Display*
  void* context_ = nullptr;  // GLXContext
  std::atomic<unsigned long> window_{0};
  void* visual_ = nullptr;  // Visual* of the context's configuration
  int depth_ = 0;
  void* copySubBuffer_ = nullptr;  // glXCopySubBufferMESA, render thread
  bool copySubBufferKnown_ = false;
  ZRShmPresenter presenter_;  // render thread
  bool presenterKnown_ = false;
  unsigned long presenterWindow_ = 0;
  std::vector<ZRShmPresenter::Part> parts_;
  std::vector<ZRShmPresenter::Move> moves_;
  bool lost_ = false;
  int movePause_ = 0;  // presents left before parts are moved again
};
