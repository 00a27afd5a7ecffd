#include "opengl_directx/zr_gl_canvases.h"

#include <GL/gl.h>
#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/utils.h>

#include "common/zr_logging.h"
#include "common/zr_render_wake.h"
#include "common/zr_texture.h"
#include "opengl_directx/zr_gl_2d.h"
#include "opengl_directx/zr_render_client.h"
#include "opengl_directx/zr_video_frame_functions.h"

// Xlib after the toolkit's headers: it defines short macros.
#include <X11/Xlib.h>

namespace {

// The state both canvases start from: a 45-degree perspective over the canvas, black, blending and 2D
// textures on, linear filtering.
void commonState(int width, int height, double zNear) {
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glPerspective(45, height > 0 ? static_cast<double>(width) / height : 1.0, zNear, 100);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDefaultDrawingState();
}

// Passes drawn whole after the window lost its picture (about a fifth of a second of skin passes).
constexpr int kRedrawPassesAfterDamage = 6;

// Passes during which the X server's size of the window is watched after a resize or an expose (about two
// seconds of skin passes), unless it reaches the toolkit's size sooner.
constexpr int kSizeWatchPasses = 120;

// The output canvas hides the pointer while it covers a large area (a projector or a second screen).
constexpr int kBlankCursorWidth = 800;

}  // namespace

// ---- both canvases
// -----------------------------------------------------------------------------------------

ZRRenderCanvas::ZRRenderCanvas(wxWindow* parent, const wxPoint& position, const wxSize& size)
    : wxGLCanvas(parent, wxID_ANY, nullptr, position, size, wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE,
                 "MainGL") {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_SIZE, &ZRRenderCanvas::OnSize, this);
  Bind(wxEVT_PAINT, &ZRRenderCanvas::OnPaint, this);
  Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
  noteSize();
}

void ZRRenderCanvas::noteSize() {
  const wxSize size = GetClientSize();
  const float scale = static_cast<float>(GetContentScaleFactor());
  scale_.store(scale > 0 ? scale : 1);
  pixelWidth_.store(static_cast<int>(std::lround(size.x * scale_.load())));
  pixelHeight_.store(static_cast<int>(std::lround(size.y * scale_.load())));
  resizePending_.store(true);
}

void ZRRenderCanvas::OnSize(wxSizeEvent& event) {
  noteSize();
  renderLoopWake().nudge();
  event.Skip();
}

void ZRRenderCanvas::OnPaint(wxPaintEvent&) {
  // The render thread draws; the toolkit only needs the area validated. The window lost (part of) its
  // picture: the next frame is drawn and presented whole even when nothing in it changed. Whatever the
  // toolkit drew into the window for this paint went out on its own connection, and the render thread
  // draws on another: the server takes the toolkit's drawing before the render thread hears of the paint,
  // so that it cannot land over the new frame and stay there until the area changes.
  wxPaintDC dc(this);
  XSync(static_cast<Display*>(wxGetX11Display()), False);
  repaintPending_.store(true);
  renderLoopWake().nudge();
}

bool ZRRenderCanvas::windowSettled() const {
  return !resizePending_.load() && !repaintPending_.load() && sizeWatchPasses_ <= 0 && damagedPasses_ <= 0;
}

bool ZRRenderCanvas::takeRepaint(bool resized) {
  bool damaged = repaintPending_.exchange(false) || resized;
  if (damaged) sizeWatchPasses_ = kSizeWatchPasses;
  // The X server's size of the window follows the toolkit's a little later. Asking it is a round trip to
  // the server (which also wakes the main thread's event loop), so it is asked only for a while after the
  // toolkit resized or exposed the window, until it has the size the toolkit gave.
  if (sizeWatchPasses_ > 0) {
    --sizeWatchPasses_;
    unsigned width = 0, height = 0;
    if (surface_.windowSize(width, height)) {
      if (width != windowWidth_ || height != windowHeight_) {
        windowWidth_ = width;
        windowHeight_ = height;
        damaged = true;
      }
      if (static_cast<int>(width) == pixelWidth() && static_cast<int>(height) == pixelHeight() && !damaged)
        sizeWatchPasses_ = 0;
    }
  }
  if (damaged) damagedPasses_ = kRedrawPassesAfterDamage;
  if (damagedPasses_ <= 0) return false;
  --damagedPasses_;
  return true;
}

// ---- video output canvas
// -----------------------------------------------------------------------------------

ZRGLCanvas::ZRGLCanvas(wxWindow* parent, const wxPoint& position, const wxSize& size)
    : ZRRenderCanvas(parent, position, size) {
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    if (GetClientSize().x >= kBlankCursorWidth) SetCursor(wxCursor(wxCURSOR_BLANK));
    event.Skip();
  });
  Bind(wxEVT_ENTER_WINDOW, [this](wxMouseEvent& event) {
    updateCursor(true);
    event.Skip();
  });
  Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& event) {
    updateCursor(false);
    event.Skip();
  });
  Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent&) {
    if (toggleFullScreen_) toggleFullScreen_();
  });
  Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE && isFullScreen_ && isFullScreen_()) {
      if (toggleFullScreen_) toggleFullScreen_();
      return;
    }
    event.Skip();
  });
}

void ZRGLCanvas::setFullScreenToggle(std::function<void()> toggle, std::function<bool()> isFullScreen) {
  toggleFullScreen_ = std::move(toggle);
  isFullScreen_ = std::move(isFullScreen);
}

void ZRGLCanvas::updateCursor(bool inside) {
  if (inside && GetClientSize().x >= kBlankCursorWidth) {
    SetCursor(wxCursor(wxCURSOR_BLANK));
  } else if (!inside) {
    SetCursor(wxNullCursor);
  }
}

void ZRGLCanvas::InitGL() {
  if (!surface_.makeCurrent()) return;
  if (!initGlewLibrary()) return;
  commonState(pixelWidth(), pixelHeight(), 0.1);
  // The output canvas's swaps pace the loop where the display has vertical sync.
  surface_.setSwapInterval(1);
  initialised_ = true;
}

void ZRGLCanvas::Render(double dt, ZRRenderClient* client) {
  if (!initialised_) InitGL();
  if (!initialised_ || !surface_.makeCurrent()) return;
  countPass();
  ZRFrameRequest request;
  const bool resized = takeResize();
  if (resized) glViewport(0, 0, pixelWidth(), pixelHeight());
  request.windowDamaged = takeRepaint(resized);
  RenderInitial(dt, 1);
  if (RenderMain(dt, ZRRenderModeVideoOutput, pixelWidth(), pixelHeight(),
                 ZRTexture::defaultRenderEngine.load(), client, request)) {
    surface_.swapBuffers();
    countFrame();
  }
}

bool ZRGLCanvas::atRest() const {
  return initialised_ && windowSettled() && VideoOutputAtRest();
}

void ZRGLCanvas::DeinitGL() {
  if (initialised_ && surface_.makeCurrent()) ReleaseVideoOutput();
  surface_.destroy();
  initialised_ = false;
}

// ---- skin canvas
// -------------------------------------------------------------------------------------------

ZRVideoPreviewControl_GL::ZRVideoPreviewControl_GL(wxWindow* parent, const wxPoint& position,
                                                   const wxSize& size)
    : ZRRenderCanvas(parent, position, size) {
  // Input belongs to the main window: key and mouse events go on to the parent.
  auto toParent = [](wxEvent& event) {
    event.ResumePropagation(1);
    event.Skip();
  };
  for (const wxEventType type : {wxEVT_KEY_DOWN, wxEVT_KEY_UP, wxEVT_CHAR})
    Bind(wxEventTypeTag<wxKeyEvent>(type), toParent);
  for (const wxEventType type :
       {wxEVT_LEFT_DOWN,     wxEVT_LEFT_UP,      wxEVT_LEFT_DCLICK,  wxEVT_MIDDLE_DOWN,  wxEVT_MIDDLE_UP,
        wxEVT_MIDDLE_DCLICK, wxEVT_RIGHT_DOWN,   wxEVT_RIGHT_UP,     wxEVT_RIGHT_DCLICK, wxEVT_AUX1_DOWN,
        wxEVT_AUX1_UP,       wxEVT_AUX1_DCLICK,  wxEVT_AUX2_DOWN,    wxEVT_AUX2_UP,      wxEVT_AUX2_DCLICK,
        wxEVT_MOTION,        wxEVT_ENTER_WINDOW, wxEVT_LEAVE_WINDOW, wxEVT_MOUSEWHEEL,   wxEVT_MAGNIFY}) {
    Bind(wxEventTypeTag<wxMouseEvent>(type), toParent);
  }
  Bind(wxEVT_DPI_CHANGED, &ZRVideoPreviewControl_GL::OnDpiChanged, this);
  // The canvas holds the capture for the main window's drags; a capture taken away (a dialog, another
  // application) must be answered, or the toolkit complains, and the main window must learn it. The event
  // does not travel to parents by itself.
  Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent& event) {
    wxWindow* main = wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr;
    if (main == nullptr || main == this) return;
    wxMouseCaptureLostEvent forwarded(event);
    forwarded.SetEventObject(main);
    main->GetEventHandler()->ProcessEvent(forwarded);
  });
}

void ZRVideoPreviewControl_GL::OnDpiChanged(wxDPIChangedEvent& event) {
  noteSize();
  event.Skip();
}

void ZRVideoPreviewControl_GL::setScaleChangedCallback(ScaleChangedCallback callback, void* userData) {
  scaleChangedData_.store(userData);
  scaleChanged_.store(callback);
}

void ZRVideoPreviewControl_GL::InitGL() {
  if (!surface_.makeCurrent()) return;
  if (!initGlewLibrary()) return;
  commonState(pixelWidth(), pixelHeight(), 1);
  glClearDepth(1);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  // The output canvas paces the loop; waiting for a second vertical blank here would halve the rate.
  surface_.setSwapInterval(0);
  initialised_ = true;
}

void ZRVideoPreviewControl_GL::Render(double dt, ZRRenderClient* client) {
  still_ = false;
  if (!initialised_) InitGL();
  if (!initialised_ || !surface_.makeCurrent()) return;
  countPass();
  ZRFrameRequest request;
  request.skin = &redraw_;
  // Presenting only the changed parts spares the software renderer a copy of the whole window per frame.
  request.presentsParts = surface_.canPresentParts();
  // A scrolling strip is moved by the X server within the window, not drawn again.
  request.movesParts = request.presentsParts && surface_.canMoveParts();
  const bool resized = takeResize();
  request.windowDamaged = takeRepaint(resized);
  if (surface_.takeLostParts()) request.windowDamaged = true;
  if (resized) {
    const float scale = contentScale();
    if (scale != backingScale_) {
      backingScale_ = scale;
      if (ScaleChangedCallback callback = scaleChanged_.load()) callback(scale, scaleChangedData_.load());
    }
    glViewport(0, 0, pixelWidth(), pixelHeight());
  }
  const bool presenting = RenderMain(dt, ZRRenderModeSkin, pixelWidth(), pixelHeight(),
                                     ZRTexture::defaultRenderEngine.load(), client, request);
  still_ = !presenting && windowSettled();
  if (presenting) {
    // A whole frame is swapped in: the swap also has the driver follow a new window size.
    if (request.presentsParts && !redraw_.drewWhole()) {
      for (const ZRSkinRedraw::MovedPart& m : redraw_.movedParts())
        surface_.movePart(m.to.x, m.to.y, m.to.w, m.to.h, m.dx, m.dy);
      for (const ZRSkinRedraw::PixelRect& r : redraw_.drawnParts()) surface_.presentPart(r.x, r.y, r.w, r.h);
      surface_.finishPresenting(pixelWidth(), pixelHeight());
    } else {
      surface_.swapBuffers();
    }
    countFrame();
  }
}

void ZRVideoPreviewControl_GL::DeinitGL(ZRRenderClient* client) {
  if (surface_.makeCurrent()) {
    if (client != nullptr) client->releaseRenderResources();
    redraw_.release();
  }
  surface_.destroy();
  initialised_ = false;
}
