#include "main_dj/zr_main_frame.h"

#include <wx/app.h>
#include <wx/display.h>
#include <wx/menu.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "common/language_tables.h"
#include "common/text_ids.h"
#include "common/zr_global_task_dispatch.h"
#include "common/zr_logging.h"
#include "common/zr_render_wake.h"
#include "common/zr_texture.h"
#include "controllers/zr_hardware_controller.h"
#include "gui/zr_message_dialogs.h"
#include "gui/zr_skin_cursor.h"
#include "gui_nodes/zr_control_classes.h"
#include "main_dj/info_windows.h"
#include "main_dj/settings_keys.h"
#include "main_dj/skin_choice.h"
#include "main_dj/zr_keyboard_shortcuts.h"
#include "main_dj/zr_shell.h"
#include "opengl_directx/zr_gl_canvases.h"
#include "opengl_directx/zr_opengl_engine.h"
#include "opengl_directx/zr_video_preview_frame.h"

// Last: its macros (None, Status) clash with names of the headers above.
#include <X11/Xlib.h>

namespace {

constexpr int kCloseStepMs = 5;

// Main windows alive (main thread): the "main" queue wakes the event loop while there is one.
int mainWindowsAlive = 0;

// The "main" queue's wake-up, on the posting thread: the application's event loop drains the queue once
// it gets to it.
void drainMainQueueSoon() {
  if (wxTheApp != nullptr)
    wxTheApp->CallAfter([] { ZRGlobalTaskDispatch::getInstance()->syncQueueMainThread(); });
}

// The node manager's fallback for keys no node took.
void defaultKeyHandler(int key, int modifiers, ZRDrawNode* node) {
  FOnCharDefaultHandler(key, modifiers, node);
}

int modifiersOf(const wxKeyboardState& state) {
  return modifierMaskOf(state.RawControlDown(), state.AltDown(), state.ShiftDown(), state.MetaDown());
}

int buttonOf(const wxMouseEvent& event) {
  switch (event.GetButton()) {
    case wxMOUSE_BTN_LEFT:
      return ZRButtonLeft;
    case wxMOUSE_BTN_RIGHT:
      return ZRButtonRight;
    case wxMOUSE_BTN_MIDDLE:
      return ZRButtonMiddle;
    default:
      return ZRButtonNone;
  }
}

}  // namespace

ZRNodeManager* mainFrameNodeManager() {
  return theShell().MainFrame != nullptr ? theShell().MainFrame->getNodeManager() : nullptr;
}

void prepareToolkitForRenderThread() {
  XInitThreads();
  setenv("GDK_BACKEND", "x11", 1);
  // Mesa's software renderer starts a rasterizer thread per core and wakes every one of them for each
  // batch of drawing, several times a frame; the skin's changed parts are small, and on a virtual machine
  // the wake-ups cost more than the parts (two songs playing: about 30 % of a core with eight, 24 % with
  // two). A number the user set stays.
  setenv("LP_NUM_THREADS", kSoftwareRasterizerThreads, 0);
}

ZRMainFrame::ZRMainFrame(const wxString& title, const wxPoint& position, const wxSize& size,
                         bool openGLEngine, AppCallback init, AppCallback deinit, ZRNodeClassFactory* classes)
    : wxFrame(nullptr, wxID_ANY, title, position, size, wxDEFAULT_FRAME_STYLE | wxWANTS_CHARS),
      openGL(openGLEngine),
      deinitCallback(deinit) {
  SetBackgroundColour(*wxBLACK);
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  // The Help menu: About and the preferences, the way in a skin without buttons for them still leaves.
  // Full screen hides the bar with the window's other decorations.
  auto* help = new wxMenu();
  help->Append(wxID_ABOUT, "&About...", "");
  help->Append(wxID_PREFERENCES, "&Preferences...", "");
  auto* bar = new wxMenuBar();
  bar->Append(help, "&Help");
  SetMenuBar(bar);
  Bind(
      wxEVT_MENU, [](wxCommandEvent&) { FAboutApp(-1, -1, -1, nullptr); }, wxID_ABOUT);
  Bind(
      wxEVT_MENU, [](wxCommandEvent&) { FCfgApp(-1, -1, -1, nullptr); }, wxID_PREFERENCES);
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { Close(false); }, wxID_EXIT);
  Bind(wxEVT_CLOSE_WINDOW, &ZRMainFrame::OnClose, this);
  Bind(wxEVT_SIZE, &ZRMainFrame::OnSize, this);
  clientSizeTimer.SetOwner(this);
  Bind(wxEVT_TIMER, &ZRMainFrame::OnClientSizeTimer, this, clientSizeTimer.GetId());
  Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
  for (const wxEventType type :
       {wxEVT_LEFT_DOWN,     wxEVT_LEFT_UP,      wxEVT_LEFT_DCLICK,  wxEVT_MIDDLE_DOWN,  wxEVT_MIDDLE_UP,
        wxEVT_MIDDLE_DCLICK, wxEVT_RIGHT_DOWN,   wxEVT_RIGHT_UP,     wxEVT_RIGHT_DCLICK, wxEVT_AUX1_DOWN,
        wxEVT_AUX1_UP,       wxEVT_AUX1_DCLICK,  wxEVT_AUX2_DOWN,    wxEVT_AUX2_UP,      wxEVT_AUX2_DCLICK,
        wxEVT_MOTION,        wxEVT_ENTER_WINDOW, wxEVT_LEAVE_WINDOW, wxEVT_MOUSEWHEEL,   wxEVT_MAGNIFY}) {
    Bind(wxEventTypeTag<wxMouseEvent>(type), &ZRMainFrame::OnMouseEvent, this);
  }
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &ZRMainFrame::OnMouseCaptureLost, this);
  Bind(wxEVT_CHAR, &ZRMainFrame::OnChar, this);
  Bind(wxEVT_MENU, &ZRMainFrame::OnAsyncFunctionRequest, this, kAsyncFunctionRequestId);
  Bind(wxEVT_MENU, &ZRMainFrame::OnMenuSelected, this, kFirstMenuId, kFirstMenuId + kMenuIdCount - 1);

  dropCallbacks.user = this;
  SetDropTarget(new ZRFileDropTarget(&dropCallbacks));

  if (classes == nullptr) {
    registerControlClasses();
    ownClasses = std::make_unique<ZRControlClassFactory>();
    classes = ownClasses.get();
  }
  installOpenGLRenderEngine();
  manager = new ZRNodeManager(this, classes);
  manager->defaultKeyHandler = &defaultKeyHandler;
  setMenuHost(this);
  if (mainWindowsAlive++ == 0) ZRGlobalTaskDispatch::getInstance()->mainQueue.setWakeUp(&drainMainQueueSoon);
  if (init != nullptr) init(this, false);
}

ZRMainFrame::~ZRMainFrame() {
  if (--mainWindowsAlive == 0) ZRGlobalTaskDispatch::getInstance()->mainQueue.setWakeUp(nullptr);
  stopRenderingSystem();
  if (getMenuHost() == this) setMenuHost(nullptr);
  if (theShell().MainFrame == this) theShell().MainFrame = nullptr;
  if (renderWindow != nullptr) {
    // Kept after a close that did not see the render thread end. That thread is still inside a frame of
    // the skin canvas (this window's child, destroyed with it) and calls this window as its client: neither
    // may go before it has ended. It ends after the frame it is in, however slow (a loaded machine): wait
    // for that, bounded.
    if (renderWindow->isRenderThreadRunning()) {
      Hide();
      ZRLOG("the main window waits up to %d ms more for the render thread to end", renderEndTimeoutMs);
      renderWindow->setStopTimeout(renderEndTimeoutMs);
    }
    renderWindow->Close(true);
    if (renderWindow->isRenderThreadRunning()) endProcessWithRenderThreadStuck();
    renderWindow = nullptr;
  }
  delete manager;
  manager = nullptr;
  ZRLOG("manager object destroyed ok");
}

void ZRMainFrame::endProcessWithRenderThreadStuck() {
  // Going on would free the canvas, the client and the skin under a thread that still uses them.
  ZRLOG("error: the render thread did not end within %d ms of the close; the process ends here (%s)",
        renderEndTimeoutMs, shutDownDone ? "everything was saved" : "without the shut-down");
  std::_Exit(kRenderThreadStuckExitCode);
}

// ---- skin and render system
// --------------------------------------------------------------------------------

bool ZRMainFrame::loadSkin(const ZRString& xmlPath, const ZRString& imagePath, int width, int height,
                           int partCount) {
  ZRLOG("* * * ZRMainFrame::loadSkin * * *");
  ZRLOG("* pos1 is x=%d, y=%d", GetPosition().x, GetPosition().y);
  if (!manager->loadSkin(xmlPath, imagePath, width, height, partCount)) return false;
  lastSkinXml = xmlPath;
  lastSkinImage = imagePath;
  lastSkinWidth = width;
  lastSkinHeight = height;
  lastSkinParts = partCount;
  ZRLOG("skinWidth=%d, skinHeight=%d", manager->skinWidth, manager->skinHeight);
  const wxSize client = GetClientSize();
  const wxSize wanted = skinClientSize();
  if (client != wanted) {
    ZRLOG("* setting new size for main window (%s) w=%d, h=%d",
          manager->useConstraints ? "constraints" : "normal", wanted.x, wanted.y);
    SetClientSize(wanted);
  }
  ZRLOG("* pos2 is x=%d, y=%d", GetPosition().x, GetPosition().y);
  if (IsFullScreen()) ShowFullScreen(false);
  ZRLOG("* pos3 is x=%d, y=%d", GetPosition().x, GetPosition().y);
  return true;
}

wxSize ZRMainFrame::skinClientSize() const {
  if (!manager->useConstraints) return wxSize(manager->skinWidth, manager->skinHeight);
  int w = -1, h = -1;
  manager->getOptimalWindowSize(w, h);
  return wxSize(w, h);
}

bool ZRMainFrame::reloadLastSkin() {
  const bool ok = manager->loadSkin(lastSkinXml, lastSkinImage, lastSkinWidth, lastSkinHeight, lastSkinParts);
  ZRLOG(ok ? "reloading skin OK" : "error reloading skin");
  return ok;
}

void ZRMainFrame::createAndStartRenderingSystem() {
  if (renderWindow != nullptr) return;
  renderWindow = ZRVideoPreviewFrame::Create(this, this, openGL ? ZRRenderEngineOpenGL : ZRRenderEngineRGBA);
  const wxSize client = GetClientSize();
  SetVideoPreviewControl(1, 0, 0, client.x, client.y, this);
  ZRVideoPreviewControl_GL* canvas = renderWindow->getSkinCanvas();
  canvas->setScaleChangedCallback(&scaleChangedCallback_MainFrame, this);
  // Drops land on the canvas, which covers the client area.
  canvas->SetDropTarget(new ZRFileDropTarget(&dropCallbacks));
  Show();
}

void ZRMainFrame::setFocusToManager() {
  if (renderWindow != nullptr && renderWindow->getSkinCanvas() != nullptr)
    renderWindow->getSkinCanvas()->SetFocus();
}

void scaleChangedCallback_MainFrame(float scale, void* userData) {
  auto* frame = static_cast<ZRMainFrame*>(userData);
  if (frame == nullptr) return;
  // Reloading a skin is main-thread work (it ends in toolkit calls).
  frame->CallAfter([frame, scale] {
    ZRNodeManager* manager = frame->getNodeManager();
    if (frame->isClosing() || manager == nullptr) return;
    ZRLOG("** CHANGED ** ZRMainFrame::scaleChangedCallback scale=%.1f", static_cast<double>(scale));
    manager->retina = scale > 1.0f;
    if (frame->getLastSkinXmlPath().empty()) return;
    frame->reloadLastSkin();
  });
}

// ---- the render thread's side --------------------------------------------------------------------------

bool ZRMainFrame::testIfRenderingSystemNeedsToExit(void* device, void* context) {
  ZRTexture::setDefaultRenderDevice(openGL ? ZRRenderEngineOpenGL : ZRRenderEngineRGBA, device, context);
  const int state = closeState.load();
  if (state == closeRunning) return false;
  if (state == closeExitRequested) {
    if (manager != nullptr) manager->destroyAllGraphicsResources();
    closeState.store(closeGraphicsReleased);
  }
  return true;
}

void ZRMainFrame::runGuiTick(float seconds) {
  if (GuiTickCallback tick = guiTickCallback.load()) tick(seconds);
}

bool ZRMainFrame::guiTickMayRest() {
  // A controller's script runs on the GUI tick's controller ticks (its timers, its lights).
  return ZRHardwareController::getControllersConnected(-1) == 0;
}

void ZRMainFrame::releaseRenderResources() {
  // Also when the handshake never reached this thread: nothing of the skin outlives the context.
  if (closeState.load() != closeGraphicsReleased && manager != nullptr)
    manager->destroyAllGraphicsResources();
  releaseOpenGLRenderResources();
}

// ---- closing -------------------------------------------------------------------------------------------

void ZRMainFrame::OnClose(wxCloseEvent& event) {
  // One close at a time. A close that comes while the confirmation is open (the system's quit request,
  // a second click on the window's close box) or while the shut-down runs would otherwise run a second
  // shut-down inside the first one's modal loop, leaving the first waiting there forever. A close that
  // may be refused asks nothing more; a forced one ends the open question, and the first close goes on.
  if (confirmingClose || closing) {
    if (confirmingClose && !event.CanVeto()) {
      forcedDuringConfirmation = true;
      endModalDialogs();
    }
    if (event.CanVeto()) event.Veto();
    return;
  }
  if (event.CanVeto()) {
    confirmingClose = true;
    forcedDuringConfirmation = false;
    const bool yes = showConfirmationDialog(getTextName(txt_confirm_exit), ZRString("Orvel"), nullptr);
    confirmingClose = false;
    if (!yes && !forcedDuringConfirmation) {
      event.Veto();
      return;
    }
  }
  internalOnClose();
  Destroy();
}

void ZRMainFrame::internalOnClose() {
  if (closing) return;
  closing = true;
  if (deinitCallback != nullptr) deinitCallback(this, true);
  stopRenderingSystem();
  if (deinitCallback != nullptr) deinitCallback(this, false);
  shutDownDone = true;
}

void ZRMainFrame::stopRenderingSystem() {
  if (renderWindow == nullptr || closeState.load() != closeRunning) return;
  renderWindow->Hide();
  closeState.store(closeExitRequested);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(renderStopTimeoutMs);
  // Waiting only makes sense while the thread runs (it may not have started yet).
  while (renderWindow->isRenderThreadRunning() && closeState.load() != closeGraphicsReleased) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ZRLOG("error: the render thread did not release the skin's graphics within %d ms; closing without it",
            renderStopTimeoutMs);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kCloseStepMs));
  }
  renderWindow->setStopTimeout(renderStopTimeoutMs);
  renderWindow->Close(true);
  // A window whose thread did not end stays (hidden) until this window goes.
  if (!renderWindow->isRenderThreadRunning()) renderWindow = nullptr;
}

// ---- input ---------------------------------------------------------------------------------------------

void ZRMainFrame::routeMouse(int code, float x, float y, int button, float wheel, int modifiers) {
  manager->actionRouteMouse(code, x, y, button, mouseCaptured, wheel, modifiers);
  // A resting render loop draws what the pointer did at its next pass, not a few passes later.
  renderLoopWake().nudge();
}

void ZRMainFrame::OnMouseEvent(wxMouseEvent& event) {
  if (closing) {
    event.Skip();
    return;
  }
  const float x = static_cast<float>(event.GetX()) * manager->mouseScaleX;
  const float y = static_cast<float>(event.GetY()) * manager->mouseScaleY;
  const int button = buttonOf(event);
  const int modifiers = modifiersOf(event);
  const wxEventType type = event.GetEventType();
  if (type == wxEVT_MOUSEWHEEL) {
    const float steps = static_cast<float>(event.GetWheelRotation()) *
                        static_cast<float>(event.GetLinesPerAction()) /
                        static_cast<float>(event.GetWheelDelta() != 0 ? event.GetWheelDelta() : 120);
    if (event.GetWheelAxis() == wxMOUSE_WHEEL_VERTICAL) {
      routeMouse(ZRNodeManager::mouseWheel, x, y, button, steps * -25.0f, modifiers);
    } else {
      routeMouse(ZRNodeManager::mouseWheelH, x, y, button, steps * 2.5f, modifiers);
    }
  } else if (type == wxEVT_ENTER_WINDOW || type == wxEVT_LEAVE_WINDOW) {
    if (!mouseCaptured) {
      routeMouse(
          type == wxEVT_ENTER_WINDOW ? ZRNodeManager::mouseEnteredWindow : ZRNodeManager::mouseLeftWindow, x,
          y, button, 0, modifiers);
    }
  } else if (type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_DCLICK) {
    // The toolkit here reports a double click as down, up, double click, up: the double click stands for
    // the second press, so the nodes see press, release, press, release and find the double click
    // themselves.
    captureMouse();
    routeMouse(ZRNodeManager::mousePress, x, y, ZRButtonLeft, 0, modifiers);
  } else if (type == wxEVT_MIDDLE_DOWN || type == wxEVT_RIGHT_DOWN || type == wxEVT_MIDDLE_DCLICK ||
             type == wxEVT_RIGHT_DCLICK) {
    routeMouse(ZRNodeManager::mousePress, x, y, button, 0, modifiers);
  } else if (type == wxEVT_LEFT_UP) {
    releaseMouse();
    routeMouse(ZRNodeManager::mouseRelease, x, y, ZRButtonLeft, 0, modifiers);
  } else if (type == wxEVT_MIDDLE_UP || type == wxEVT_RIGHT_UP) {
    routeMouse(ZRNodeManager::mouseRelease, x, y, button, 0, modifiers);
  } else if (type == wxEVT_MOTION) {
    routeMouse(ZRNodeManager::mouseMove, x, y, button, 0, modifiers);
  } else {
    routeMouse(ZRNodeManager::mousePress, x, y, ZRButtonNone, 0, modifiers);
  }
}

void ZRMainFrame::OnMouseCaptureLost(wxMouseCaptureLostEvent&) {
  ZRLOG("*** mouse capture LOST ***");
  if (mouseCaptured) {
    if (renderWindow != nullptr) renderWindow->releaseMouse();
  }
  mouseCaptured = 0;
  if (!closing) manager->actionRouteMouse(ZRNodeManager::mouseCaptureLost, -1, -1, ZRButtonNone, 0, 0, 0);
}

void ZRMainFrame::captureMouse() {
  if (mouseCaptured) {
    ZRLOG("ERROR: mouse already captured");
    return;
  }
  mouseCaptured = 1;
  if (renderWindow != nullptr) renderWindow->captureMouse();
}

void ZRMainFrame::releaseMouse() {
  if (!mouseCaptured) {
    ZRLOG("ERROR: mouse is NOT captured");
    return;
  }
  if (renderWindow != nullptr) renderWindow->releaseMouse();
  mouseCaptured = 0;
}

void ZRMainFrame::OnChar(wxKeyEvent& event) {
  if (closing) {
    event.Skip();
    return;
  }
  renderLoopWake().nudge();
  const int key = keyCodeOfToolkitKey(static_cast<int>(event.GetUnicodeKey()), event.GetKeyCode());
  manager->actionRouteKeyboard(key, modifiersOf(event));
}

wxRect ZRMainFrame::workArea() const {
  const int display = wxDisplay::GetFromWindow(this);
  return wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
}

wxSize ZRMainFrame::sizeOutOfFullScreen() const {
  // A window that opened full screen has no windowed size of its own: the toolkit would bring it back as
  // the sliver it was created at, which shows nothing of the skin. It comes back at the skin's size.
  wxSize size = windowedClient;
  if (size.x < manager->skinWidth / 2 || size.y < manager->skinHeight / 2)
    size = wxSize(manager->skinWidth, manager->skinHeight);
  const wxRect area = workArea();
  return wxSize(std::min(size.x, area.width * 9 / 10), std::min(size.y, area.height * 9 / 10));
}

void ZRMainFrame::showFullScreen(bool on, long style) {
  if (on) {
    // A size still being asked for is the window's own; the toolkit may not have it yet.
    windowedClient = askedClientLeft > 0 ? askedClient : GetClientSize();
    ShowFullScreen(true, style);
    return;
  }
  ShowFullScreen(false, style);
  // The windowed size is asked for together with the request to leave. Left to the size event of the
  // window manager's answer, it waited for this thread, which a loaded machine may keep busy for seconds
  // (a new size also waits for the render thread's frame under the tree lock): a sliver all that time.
  const wxSize wanted = sizeOutOfFullScreen();
  ZRLOG("* leaving full screen at %d x %d", wanted.x, wanted.y);
  // A window that opened full screen is new to the window manager outside it: its first answer may take
  // the size for the frame's, as at a start.
  askClientSize(wanted);
}

wxSize ZRMainFrame::windowedClientSize() const {
  if (IsFullScreen()) return sizeOutOfFullScreen();
  return askedClientLeft > 0 ? askedClient : GetClientSize();
}

void ZRMainFrame::leaveFullScreenAt(const wxSize& size) {
  if (!IsFullScreen()) return;
  windowedClient = size;
  noteLeavingFullScreen();
  showFullScreen(false, wxFULLSCREEN_ALL);
}

void ZRMainFrame::askClientSize(const wxSize& size) {
  const wxRect area = workArea();
  askedClient = wxSize(std::min(size.x, area.width), std::min(size.y, area.height));
  askedClientLeft = kClientSizeAsks;
  ZRLOG("* asking for a client of %d x %d", askedClient.x, askedClient.y);
  SetClientSize(askedClient);
  clientSizeTimer.StartOnce(kClientSizeAskMs);
}

void ZRMainFrame::OnClientSizeTimer(wxTimerEvent&) {
  if (askedClientLeft <= 0) return;
  const wxSize now = GetClientSize();
  if (closing || IsFullScreen() || IsMaximized() || IsIconized() || now == askedClient) {
    askedClientLeft = 0;
    return;
  }
  --askedClientLeft;
  ZRLOG("* the window is %d x %d: asking for %d x %d again", now.x, now.y, askedClient.x, askedClient.y);
  SetClientSize(askedClient);
  clientSizeTimer.StartOnce(kClientSizeAskMs);
}

void ZRMainFrame::OnSize(wxSizeEvent& event) {
  if (backFromFullScreen && !IsFullScreen()) {
    backFromFullScreen = false;
    // Should the window manager still bring the window back as a sliver, it is asked again.
    const wxSize wanted = sizeOutOfFullScreen();
    const wxSize now = GetClientSize();
    if (now.x < wanted.x / 2 || now.y < wanted.y / 2) {
      ZRLOG("* the window came back from full screen at %d x %d: %d x %d", now.x, now.y, wanted.x, wanted.y);
      SetClientSize(wanted);
    }
  }
  if (IsMaximized() && !leavingFullScreen) {
    ZRLOG("ZRMainFrame::OnSize -- ShowFullScreen(true)");
    // The size before the window manager maximized it is the one full screen is left at (and kept).
    windowedClient = lastWindowedClient;
    ShowFullScreen(true, wxFULLSCREEN_ALL);
  } else if (!IsFullScreen() && !IsMaximized() && !IsIconized()) {
    lastWindowedClient = GetClientSize();
  }
  const wxSize client = GetClientSize();
  manager->setNewWindowSize(client.x, client.y);
  if (manager->useConstraints) {
    // The new layout placed the library's panes as the skin has them: the sizes the user dragged them to
    // come back.
    applySkinSettings(manager->getSkinPath());
    int w = -1, h = -1;
    manager->getOptimalWindowSize(w, h);
    if (client.x < w || client.y < h) {
      ZRLOG(" * preventing window resizing to a smaller size than %d x %d", w, h);
      SetClientSize(w, h);
    }
  }
  leavingFullScreen = false;
  event.Skip();
}

void ZRMainFrame::setSkinCursor(int kind) {
  const wxStockCursor stock = skinStockCursor(kind);
  if (stock == wxCURSOR_NONE || renderWindow == nullptr || renderWindow->getSkinCanvas() == nullptr) return;
  renderWindow->getSkinCanvas()->SetCursor(wxCursor(stock));
}

// ---- main-thread calls ------------------------------------------------------------------------------------

void ZRMainFrame::callAsyncInMainThreadFunction(int type) {
  auto* event = new wxCommandEvent(wxEVT_MENU, kAsyncFunctionRequestId);
  event->SetInt(type);
  QueueEvent(event);
}

void ZRMainFrame::OnAsyncFunctionRequest(wxCommandEvent& event) {
  if (AsyncCallHandler handler = asyncCallHandler.load()) handler(event.GetInt(), -1);
}

// ---- popup menus ---------------------------------------------------------------------------------------

int ZRMainFrame::allocateMenuItem(ZRMenu* menu, int index) {
  int id;
  if (!freeMenuIds.empty()) {
    id = *freeMenuIds.begin();
    freeMenuIds.erase(freeMenuIds.begin());
  } else if (menuIdCount < kMenuIdCount) {
    id = kFirstMenuId + menuIdCount++;
  } else {
    return -1;
  }
  menuItems[id - (kFirstMenuId - 1)] = {menu, index};
  return id;
}

void ZRMainFrame::releaseMenuItem(int id) {
  if (menuItems.erase(id - (kFirstMenuId - 1)) != 0) freeMenuIds.insert(id);
}

void ZRMainFrame::popupMenu(wxMenu* menu, float x, float y) {
  if (menu != nullptr) PopupMenu(menu, static_cast<int>(x), static_cast<int>(y));
}

void ZRMainFrame::OnMenuSelected(wxCommandEvent& event) {
  const int key = event.GetId() - (kFirstMenuId - 1);
  const auto found = menuItems.find(key);
  if (found == menuItems.end()) {
    ZRLOG("OnMenuSelected NOT_FOUND id=%d", key);
    return;
  }
  // The callback may refill the menu, which gives this id back.
  const TZRMenuItemData item = found->second;
  item.menu->internalCallback(item.index);
}
