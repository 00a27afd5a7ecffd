#include "opengl_directx/zr_glx_surface.h"

// clang-format off
#include <GL/glew.h>
#include <GL/glx.h>
// clang-format on
#include <wx/glcanvas.h>

#include <cstring>
#include <vector>

#include "common/zr_logging.h"
#include "opengl_directx/zr_render_display.h"
#include "platform/thread_name.h"

namespace {

Display* asDisplay(void* display) {
  return static_cast<Display*>(display);
}

GLXContext asContext(void* context) {
  return static_cast<GLXContext>(context);
}

bool hasExtension(Display* display, const char* name) {
  const char* extensions = glXQueryExtensionsString(display, DefaultScreen(display));
  if (extensions == nullptr) return false;
  const size_t length = std::strlen(name);
  for (const char* p = std::strstr(extensions, name); p != nullptr; p = std::strstr(p + 1, name)) {
    if ((p == extensions || p[-1] == ' ') && (p[length] == ' ' || p[length] == '\0')) return true;
  }
  return false;
}

// The configuration `config` of the toolkit's connection as the render connection knows it: the same
// server-side configuration, found by its id. Null when the render connection does not have it.
GLXFBConfig sameConfigOn(Display* render, Display* toolkit, GLXFBConfig config) {
  if (render == toolkit) return config;
  int id = 0;
  if (glXGetFBConfigAttrib(toolkit, config, GLX_FBCONFIG_ID, &id) != Success) return nullptr;
  const int attributes[] = {GLX_FBCONFIG_ID, id, None};
  int count = 0;
  GLXFBConfig* found = glXChooseFBConfig(render, DefaultScreen(toolkit), attributes, &count);
  GLXFBConfig same = found != nullptr && count > 0 ? found[0] : nullptr;
  if (found != nullptr) XFree(found);
  return same;
}

// Mesa's renderers that draw on the CPU: their driver copies each part to the window with a round trip.
bool isSoftwareRenderer() {
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  if (renderer == nullptr) return false;
  for (const char* name : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"}) {
    if (std::strstr(renderer, name) != nullptr) return true;
  }
  return false;
}

}  // namespace

ZRGLXSurface::~ZRGLXSurface() {
  // A context the render thread never got to destroy (it did not start, or did not end in time) is left to
  // the process's end: deleting it here could pull it from under a thread still drawing.
}

bool ZRGLXSurface::create(wxGLCanvas& canvas, const ZRGLXSurface* shareWith) {
  Display* toolkit = asDisplay(wxGetX11Display());
  display_ = renderThreadDisplay(toolkit);
  GLXFBConfig* config = canvas.GetGLXFBConfig();
  if (display_ == nullptr || config == nullptr) {
    ZRLOG("error: the canvas has no OpenGL configuration");
    return false;
  }
  GLXFBConfig own = sameConfigOn(asDisplay(display_), toolkit, *config);
  if (own == nullptr) {
    ZRLOG("error: the render thread's connection has no OpenGL configuration like the canvas's");
    return false;
  }
  GLXContext share = shareWith != nullptr ? asContext(shareWith->context_) : nullptr;
  if (XVisualInfo* info = glXGetVisualFromFBConfig(asDisplay(display_), own)) {
    visual_ = info->visual;
    depth_ = info->depth;
    XFree(info);
  }
  // The software renderer starts its worker threads with the first context and names only some of them.
  const std::vector<int> threadsBefore = platformProcessThreadIds();
  context_ = glXCreateNewContext(asDisplay(display_), own, GLX_RGBA_TYPE, share, True);
  platformNameThreadsStartedSince(threadsBefore, "gl-driver");
  if (context_ == nullptr) {
    ZRLOG("error: cannot create an OpenGL context");
    return false;
  }
  return true;
}

bool ZRGLXSurface::bindWindow(wxGLCanvas& canvas) {
  const unsigned long window = canvas.GetXWindow();
  // The window was made on the toolkit's connection: the server has it before the render connection names
  // it.
  if (window != 0 && isRenderThreadOwnDisplay(display_)) XSync(asDisplay(wxGetX11Display()), False);
  window_.store(window);
  return window != 0;
}

bool ZRGLXSurface::makeCurrent() {
  const unsigned long window = window_.load();
  if (context_ == nullptr || window == 0) return false;
  return glXMakeContextCurrent(asDisplay(display_), window, window, asContext(context_)) == True;
}

void ZRGLXSurface::swapBuffers() {
  const unsigned long window = window_.load();
  if (window != 0) glXSwapBuffers(asDisplay(display_), window);
}

bool ZRGLXSurface::canPresentParts() {
  const unsigned long window = window_.load();
  if (!presenterKnown_ || presenterWindow_ != window) {
    presenterKnown_ = true;
    presenterWindow_ = window;
    presenter_.release();
    if (window != 0 && isSoftwareRenderer()) presenter_.start(display_, window, visual_, depth_);
  }
  if (presenter_.started()) return true;
  if (!copySubBufferKnown_ && display_ != nullptr) {
    copySubBufferKnown_ = true;
    if (hasExtension(asDisplay(display_), "GLX_MESA_copy_sub_buffer")) {
      copySubBuffer_ = reinterpret_cast<void*>(
          glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA")));
    }
  }
  return copySubBuffer_ != nullptr && window_.load() != 0;
}

void ZRGLXSurface::presentPart(int x, int y, int width, int height) {
  if (presenter_.started()) {
    if (width > 0 && height > 0) parts_.push_back({x, y, width, height});
    return;
  }
  const unsigned long window = window_.load();
  if (window == 0 || copySubBuffer_ == nullptr || width <= 0 || height <= 0) return;
  reinterpret_cast<void (*)(Display*, GLXDrawable, int, int, int, int)>(copySubBuffer_)(
      asDisplay(display_), window, x, y, width, height);
}

void ZRGLXSurface::movePart(int x, int y, int width, int height, int dx, int dy) {
  if (presenter_.started() && width > 0 && height > 0) moves_.push_back({x, y, width, height, dx, dy});
}

bool ZRGLXSurface::takeLostParts() {
  const bool lost = lost_ || (presenter_.started() && presenter_.takeLostParts());
  lost_ = false;
  // About ten seconds of frames at the skin's pace.
  if (lost) movePause_ = 300;
  return lost;
}

void ZRGLXSurface::finishPresenting(int width, int height) {
  if (movePause_ > 0) --movePause_;
  if (presenter_.started()) {
    if (!presenter_.present(parts_, width, height, moves_)) {
      // Presented another way from now on: this frame whole, later ones by the driver's copies. Where
      // parts were moved the back buffer holds them as they were: the next frame is drawn whole.
      presenter_.release();
      swapBuffers();
      lost_ = lost_ || !moves_.empty();
    }
    parts_.clear();
    moves_.clear();
    return;
  }
  if (display_ != nullptr) XFlush(asDisplay(display_));
}

bool ZRGLXSurface::windowSize(unsigned& width, unsigned& height) {
  const unsigned long window = window_.load();
  if (window == 0) return false;
  width = height = 0;
  glXQueryDrawable(asDisplay(display_), window, GLX_WIDTH, &width);
  glXQueryDrawable(asDisplay(display_), window, GLX_HEIGHT, &height);
  return true;
}

void ZRGLXSurface::setSwapInterval(int interval) {
  const unsigned long window = window_.load();
  if (window == 0) return;
  Display* display = asDisplay(display_);
  if (hasExtension(display, "GLX_EXT_swap_control")) {
    auto set = reinterpret_cast<void (*)(Display*, GLXDrawable, int)>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalEXT")));
    if (set != nullptr) set(display, window, interval);
  } else if (hasExtension(display, "GLX_MESA_swap_control")) {
    auto set = reinterpret_cast<int (*)(unsigned)>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalMESA")));
    if (set != nullptr) set(static_cast<unsigned>(interval));
  }
}

void ZRGLXSurface::destroy() {
  presenter_.release();
  parts_.clear();
  moves_.clear();
  if (context_ == nullptr) return;
  if (glXGetCurrentContext() == asContext(context_))
    glXMakeContextCurrent(asDisplay(display_), None, None, nullptr);
  glXDestroyContext(asDisplay(display_), asContext(context_));
  context_ = nullptr;
}
