#pragma once
// ZRShmPresenter: puts parts of a window's back buffer on screen without waiting for the X server. The
// parts are read back from the GL into an image the server shares with the process (MIT-SHM), and the
// server is asked to copy them into the window; it says when it is done with an event instead of a reply.
// Two images take turns, so a frame is written into the image the server finished with a frame ago: the
// render thread never waits for the server in the ordinary course. The driver's own way of copying parts
// (glXCopySubBufferMESA under the software renderer) puts each part with a round trip to the server and a
// wait for the renderer's threads, a few of each per frame.
//
// Moving parts of the picture (a scrolling strip) is a copy the server makes within the window; where its
// source is hidden the server says so with an exposure event, and the caller draws the next frame whole.
//
// Only for windows whose pixels are 32 bits in B, G, R, A order (or X for A) in memory, as a 24- or 32-bit
// TrueColor visual on a little-endian machine has them; start refuses anything else, and a display without
// the extension or one that cannot share memory with the process (a remote one).
//
// Threads: render thread, with the window's GL context current (start, present, release); the connection
// is the render thread's own (zr_render_display.h), whose X errors are counted and logged, not fatal.

#include <vector>

class ZRShmPresenter {
 public:
  ZRShmPresenter() = default;
  ~ZRShmPresenter();
  ZRShmPresenter(const ZRShmPresenter&) = delete;
  ZRShmPresenter& operator=(const ZRShmPresenter&) = delete;

  // Takes the connection (a Display*), the window and its visual (a Visual*) and depth. False when the
  // window cannot be presented this way; nothing is kept then.
  bool start(void* display, unsigned long window, void* visual, int depth);
  bool started() const { return display_ != nullptr; }
  // A rectangle of the back buffer, in GL pixels (origin at the bottom left).
  struct Part {
    int x, y, w, h;
  };
  // A part of the window's picture the server moves: the pixels of the rectangle (GL pixels) come from
  // (x - dx, y - dy).
  struct Move {
    int x, y, w, h, dx, dy;
  };
  // Has the server move the window's pixels as moves says, then reads the parts from the GL's read buffer
  // (a window of width x height pixels) and has the server copy them to the window. False when no image
  // could be had: the caller presents them another way.
  bool present(const std::vector<Part>& parts, int width, int height, const std::vector<Move>& moves = {});
  // Whether a move found its source hidden (another window over it, off the screen) since the last call:
  // the window's picture has holes, and the next frame must be drawn whole.
  bool takeLostParts();
  // Waits for the server to finish with the images and frees them (also done by the destructor).
  void release();

 private:
  struct Image;
  Image* takeImage(int width, int height);
  void collectCompletions(bool wait);
  void freeImage(Image& image);
  void collectExposures();

  void* display_ = nullptr;  // Display*
  unsigned long window_ = 0;
  void* visual_ = nullptr;  // Visual*
  int depth_ = 0;
  void* gc_ = nullptr;  // GC
  int completionType_ = 0;
  bool packInvert_ = false;
  Image* images_[2] = {nullptr, nullptr};
  int next_ = 0;
  bool lost_ = false;
  bool awaitingExposures_ = false;  // moves were made since the last look at their answers
};
