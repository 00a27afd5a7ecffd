#include "opengl_directx/zr_shm_presenter.h"

// clang-format off
#include <GL/glew.h>
// clang-format on
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <memory>

#include "common/zr_logging.h"
#include "opengl_directx/zr_render_display.h"

namespace {

Display* asDisplay(void* display) {
  return static_cast<Display*>(display);
}

}  // namespace

struct ZRShmPresenter::Image {
  XImage* image = nullptr;
  XShmSegmentInfo segment{};
  bool attached = false;
  int width = 0, height = 0;
  int pending = 0;  // puts the server has not yet said it finished
};

ZRShmPresenter::~ZRShmPresenter() {
  release();
}

bool ZRShmPresenter::start(void* display, unsigned long window, void* visual, int depth) {
  release();
  Display* d = asDisplay(display);
  auto* v = static_cast<Visual*>(visual);
  // Errors on the toolkit's connection would reach the toolkit's handler: only the render thread's own.
  if (d == nullptr || window == 0 || v == nullptr || !isRenderThreadOwnDisplay(display)) return false;
  if (!XShmQueryExtension(d) || ImageByteOrder(d) != LSBFirst) return false;
  if ((depth != 24 && depth != 32) || v->red_mask != 0xff0000 || v->green_mask != 0xff00 ||
      v->blue_mask != 0xff) {
    return false;
  }
  display_ = display;
  window_ = window;
  visual_ = visual;
  depth_ = depth;
  completionType_ = XShmGetEventBase(d) + ShmCompletion;
  gc_ = XCreateGC(d, window, 0, nullptr);
  packInvert_ = GLEW_MESA_pack_invert != 0;
  return true;
}

void ZRShmPresenter::collectCompletions(bool wait) {
  Display* d = asDisplay(display_);
  // Once the server answered, it has handled every put before and queued their events.
  if (wait) XSync(d, False);
  XEvent event;
  while (XCheckTypedEvent(d, completionType_, &event)) {
    const auto& done = reinterpret_cast<const XShmCompletionEvent&>(event);
    for (Image* image : images_) {
      if (image != nullptr && image->segment.shmseg == done.shmseg && image->pending > 0) --image->pending;
    }
  }
  // A put the server refused (the window went) sends no event.
  if (wait) {
    for (Image* image : images_) {
      if (image != nullptr) image->pending = 0;
    }
  }
}

void ZRShmPresenter::freeImage(Image& image) {
  Display* d = asDisplay(display_);
  if (image.attached) XShmDetach(d, &image.segment);
  if (image.segment.shmaddr != nullptr && image.segment.shmaddr != reinterpret_cast<char*>(-1))
    shmdt(image.segment.shmaddr);
  if (image.image != nullptr) {
    image.image->data = nullptr;  // the shared memory, detached above
    XDestroyImage(image.image);
  }
  image = Image();
}

ZRShmPresenter::Image* ZRShmPresenter::takeImage(int width, int height) {
  Image*& slot = images_[next_];
  if (slot != nullptr && slot->pending > 0) collectCompletions(false);
  // The server had a frame's time for it: make sure rather than write under its reading.
  if (slot != nullptr && slot->pending > 0) collectCompletions(true);
  if (slot != nullptr && (slot->width != width || slot->height != height)) {
    freeImage(*slot);
    delete slot;
    slot = nullptr;
  }
  if (slot == nullptr) {
    Display* d = asDisplay(display_);
    auto image = std::make_unique<Image>();
    image->segment.shmid = -1;
    image->image =
        XShmCreateImage(d, static_cast<Visual*>(visual_), static_cast<unsigned>(depth_), ZPixmap, nullptr,
                        &image->segment, static_cast<unsigned>(width), static_cast<unsigned>(height));
    bool ok =
        image->image != nullptr && image->image->bits_per_pixel == 32 && image->image->byte_order == LSBFirst;
    if (ok) {
      const size_t bytes = static_cast<size_t>(image->image->bytes_per_line) * static_cast<size_t>(height);
      image->segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
      ok = image->segment.shmid >= 0;
    }
    if (ok) {
      image->segment.shmaddr = static_cast<char*>(shmat(image->segment.shmid, nullptr, 0));
      // Removed now, it goes once both sides let go of it.
      shmctl(image->segment.shmid, IPC_RMID, nullptr);
      ok = image->segment.shmaddr != reinterpret_cast<char*>(-1);
    }
    if (ok) {
      image->image->data = image->segment.shmaddr;
      image->segment.readOnly = False;
      // One round trip when an image is made (the first frame, a new window size): whether the server can
      // share memory with the process at all (a remote server cannot).
      const int errors = renderThreadDisplayErrors();
      XShmAttach(d, &image->segment);
      XSync(d, False);
      image->attached = renderThreadDisplayErrors() == errors;
      ok = image->attached;
    }
    if (!ok) {
      ZRLOG("the window's changed parts are copied by the OpenGL driver: no image shared with the X server");
      freeImage(*image);
      return nullptr;
    }
    image->width = width;
    image->height = height;
    slot = image.release();
  }
  next_ = 1 - next_;
  return slot;
}

void ZRShmPresenter::collectExposures() {
  if (!awaitingExposures_) return;
  awaitingExposures_ = false;
  // Each move answers with one event: NoExpose, or GraphicsExpose for each hidden part of its source.
  auto exposure = [](Display*, XEvent* event, XPointer) -> Bool {
    return event->type == NoExpose || event->type == GraphicsExpose ? True : False;
  };
  XEvent event;
  while (XCheckIfEvent(asDisplay(display_), &event, exposure, nullptr)) {
    if (event.type == GraphicsExpose) lost_ = true;
  }
}

bool ZRShmPresenter::takeLostParts() {
  if (display_ == nullptr) return false;
  collectExposures();
  const bool lost = lost_;
  lost_ = false;
  return lost;
}

bool ZRShmPresenter::present(const std::vector<Part>& parts, int width, int height,
                             const std::vector<Move>& moves) {
  if (display_ == nullptr || width <= 0 || height <= 0) return false;
  Display* d = asDisplay(display_);
  // Before this frame's parts, after the last frame's: the connection keeps the order.
  for (const Move& m : moves) {
    if (m.w <= 0 || m.h <= 0) continue;
    const int top = height - (m.y + m.h);
    XCopyArea(d, window_, window_, static_cast<GC>(gc_), m.x - m.dx, top + m.dy, static_cast<unsigned>(m.w),
              static_cast<unsigned>(m.h), m.x, top);
    awaitingExposures_ = true;
  }
  if (parts.empty()) {
    if (!moves.empty()) XFlush(d);
    return true;
  }
  Image* image = takeImage(width, height);
  if (image == nullptr) return false;
  XImage* x = image->image;
  const int rowPixels = x->bytes_per_line / 4;
  GLint rowLength = 0, alignment = 4, packBuffer = 0;
  glGetIntegerv(GL_PACK_ROW_LENGTH, &rowLength);
  glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
  if (packBuffer != 0) glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glPixelStorei(GL_PACK_ROW_LENGTH, rowPixels);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  if (packInvert_) glPixelStorei(GL_PACK_INVERT_MESA, GL_TRUE);
  std::vector<Part> placed;
  placed.reserve(parts.size());
  for (const Part& part : parts) {
    const int x0 = std::clamp(part.x, 0, width), x1 = std::clamp(part.x + part.w, 0, width);
    const int y0 = std::clamp(part.y, 0, height), y1 = std::clamp(part.y + part.h, 0, height);
    if (x1 <= x0 || y1 <= y0) continue;
    // The image's rows run from the top, the GL's from the bottom.
    const int top = height - y1;
    char* at = x->data + static_cast<size_t>(top) * static_cast<size_t>(x->bytes_per_line) +
               static_cast<size_t>(x0) * 4;
    if (packInvert_) {
      glReadPixels(x0, y0, x1 - x0, y1 - y0, GL_BGRA, GL_UNSIGNED_BYTE, at);
    } else {
      for (int row = y1 - 1; row >= y0; --row, at += x->bytes_per_line)
        glReadPixels(x0, row, x1 - x0, 1, GL_BGRA, GL_UNSIGNED_BYTE, at);
    }
    placed.push_back({x0, top, x1 - x0, y1 - y0});
  }
  if (packInvert_) glPixelStorei(GL_PACK_INVERT_MESA, GL_FALSE);
  glPixelStorei(GL_PACK_ROW_LENGTH, rowLength);
  glPixelStorei(GL_PACK_ALIGNMENT, alignment);
  if (packBuffer != 0) glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(packBuffer));
  for (const Part& p : placed) {
    XShmPutImage(d, window_, static_cast<GC>(gc_), x, p.x, p.y, p.x, p.y, static_cast<unsigned>(p.w),
                 static_cast<unsigned>(p.h), True);
    ++image->pending;
  }
  XFlush(d);
  return true;
}

void ZRShmPresenter::release() {
  if (display_ == nullptr) return;
  collectCompletions(true);
  collectExposures();
  lost_ = false;
  awaitingExposures_ = false;
  for (Image*& image : images_) {
    if (image == nullptr) continue;
    freeImage(*image);
    delete image;
    image = nullptr;
  }
  if (gc_ != nullptr) XFreeGC(asDisplay(display_), static_cast<GC>(gc_));
  gc_ = nullptr;
  display_ = nullptr;
  window_ = 0;
  next_ = 0;
}
