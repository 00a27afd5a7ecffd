/*
 * Makes one offscreen GLX context on a pixel buffer current for the whole test program, and gives
 * tests RenderTarget, a framebuffer object backed by a colour texture that they draw into in pixel
 * units and read back with the top row first. ensureGLContext must succeed before any RenderTarget
 * is built, because the constructor issues GL calls. begin or resume saves the bound framebuffer
 * and end restores it, so the two are used in pairs. read saves and restores its own binding, so
 * it works inside or outside such a pair.
 */
#include "gl_test_context.h"

// clang-format off
#include <GL/glew.h>
#include <GL/glx.h>
// clang-format on

#include <cstdio>
#include <cstdlib>

#include "opengl_directx/zr_gl_extensions.h"
#include "opengl_directx/zr_opengl_engine.h"
#include "tests/support/display_wait.h"

namespace orvel_test {

namespace {

// These file-scope handles are shared by the three context functions; display stays null when
// setup stopped early, and that makes release and restore do nothing.
Display* display = nullptr;
GLXPbuffer surface = 0;
GLXContext context = nullptr;

}  // namespace

bool ensureGLContext() {
  // The lambda runs only on the first call; its result, failure included, is returned on every
  // later call without a retry.
  static const bool ready = [] {
    if (std::getenv("DISPLAY") == nullptr) return false;
    // A display that refuses a client for a moment is not a missing one. The connection is the
    // context's own and stays open for the test program's life.
    const DisplayConnection opened = openDisplayPatiently("");
    display = opened.display;
    if (display == nullptr) {
      std::fprintf(stderr, "the OpenGL test context's display cannot be opened: %s\n", opened.why.c_str());
      return false;
    }
    const int attributes[] = {GLX_DRAWABLE_TYPE,
                              GLX_PBUFFER_BIT,
                              GLX_RENDER_TYPE,
                              GLX_RGBA_BIT,
                              GLX_RED_SIZE,
                              8,
                              GLX_GREEN_SIZE,
                              8,
                              GLX_BLUE_SIZE,
                              8,
                              GLX_ALPHA_SIZE,
                              8,
                              None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), attributes, &count);
    if (configs == nullptr || count == 0) return false;
    // The 64 by 64 pbuffer only gives the context a drawable to be current on, and it shares
    // configs[0] with the context so the two stay compatible.
    const int pbufferAttributes[] = {GLX_PBUFFER_WIDTH, 64, GLX_PBUFFER_HEIGHT, 64, None};
    surface = glXCreatePbuffer(display, configs[0], pbufferAttributes);
    context = glXCreateNewContext(display, configs[0], GLX_RGBA_TYPE, nullptr, True);
    XFree(configs);
    if (context == nullptr || !glXMakeContextCurrent(display, surface, surface, context)) return false;
    // Both calls run only after the context is current.
    installOpenGLRenderEngine();
    return initOpenGLExtensions();
  }();
  return ready;
}

void releaseGLContext() {
  if (display != nullptr) glXMakeContextCurrent(display, None, None, nullptr);
}

void restoreGLContext() {
  if (display != nullptr) glXMakeContextCurrent(display, surface, surface, context);
}

void finishGL() {
  glFinish();
}

RenderTarget::RenderTarget(int width, int height) : width_(width), height_(height) {
  glGenTextures(1, &colour_);
  glBindTexture(GL_TEXTURE_2D, colour_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glGenFramebuffers(1, &framebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

RenderTarget::~RenderTarget() {
  glDeleteFramebuffers(1, &framebuffer_);
  glDeleteTextures(1, &colour_);
}

void RenderTarget::begin(float r, float g, float b, float a) {
  resume();
  glClearColor(r, g, b, a);
  glClear(GL_COLOR_BUFFER_BIT);
}

// previous_ holds one saved binding, so a second resume before end replaces it. glOrtho puts y = 0
// on the top row, so on a 48 by 32 target point (0, 0) is the top-left pixel.
void RenderTarget::resume() {
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous_);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glViewport(0, 0, width_, height_);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, width_, height_, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
}

void RenderTarget::end() {
  // The drawing must be complete before the caller's framebuffer is bound again or the picture is
  // read.
  glFinish();
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous_));
}

std::vector<uint8_t> RenderTarget::read() const {
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  std::vector<uint8_t> bottomUp(static_cast<size_t>(width_) * height_ * 4);
  // Rows are read with no padding, matching the width * 4 stride the copy below relies on.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  std::vector<uint8_t> out(bottomUp.size());
  const size_t row = static_cast<size_t>(width_) * 4;
  // glReadPixels gives the bottom row first. With a height of 32, output row 0 comes from source
  // row 31.
  for (int y = 0; y < height_; ++y) {
    std::copy(bottomUp.begin() + (height_ - 1 - y) * row, bottomUp.begin() + (height_ - y) * row,
              out.begin() + y * row);
  }
  return out;
}

std::vector<uint8_t> RenderTarget::pixel(int x, int y) const {
  std::vector<uint8_t> all = read();
  // Each call reads the whole picture. For example, (12, 12) on a 48-wide target starts at byte
  // (12 * 48 + 12) * 4 = 2352.
  const size_t at = (static_cast<size_t>(y) * width_ + x) * 4;
  return {all[at], all[at + 1], all[at + 2], all[at + 3]};
}

}  // namespace orvel_test
