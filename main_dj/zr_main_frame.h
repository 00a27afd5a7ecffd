#pragma once
// ZRMainFrame: the application's one top-level window and the bridge between the toolkit's main thread and
// the rest of the system.
// - It owns the skin engine (ZRNodeManager, with the skin controls' node classes) and the render window
//   (opengl_directx/zr_video_preview_frame.h), whose skin canvas covers this window's client area.
// - Mouse and key events of the window become the node manager's input routing, positions scaled from
//   window pixels to skin points; keys no node takes go to the shortcut tables (FOnCharDefaultHandler).
// - The tasks posted to the dispatcher's "main" queue run on the main thread as soon as its event loop is
//   free: the first post after a drain wakes the loop (the queue's wake-up), which then drains the queue;
//   with nothing posted the main thread sleeps. Any thread may also post a call to the main thread
//   (callAsyncInMainThreadFunction), which reaches the async call handler.
// - It hands out the toolkit ids of popup-menu items (ZRMenuHost): ids from 6000 upwards, given back when a
//   menu is refilled and handed out again, and routes a chosen id to the menu that owns it.
// - Its menu bar holds the Help menu: About (FAboutApp) and Preferences (FCfgApp); the standard Exit id
//   closes the window as its close box does.
// - Closing asks for confirmation, then asks the render thread to free the skin's GPU resources and waits
//   for it (at most kRenderStopTimeoutMs, in 5 ms steps), closes the render window (which stops the thread)
//   and shuts the engine down through the deinit callback. A render thread that misses those bounds (a
//   frame far slower than usual) still draws into the skin canvas, this window's child, and calls this
//   window as its client: the window's destruction waits for it to end (at most kRenderEndTimeoutMs more,
//   the window hidden), and when it has not ended by then the process ends (exit status
//   kRenderThreadStuckExitCode) rather than free what the thread uses.
//
// The shell (start-up, engine, settings) plugs in through the two callbacks of the constructor and the
// setters below; see the constructor.
//
// Threads: everything runs on the main thread except what ZRRenderClient names (the render thread) and
// callAsyncInMainThreadFunction (any thread). The close state is the one field both threads write.

#include <wx/frame.h>
#include <wx/timer.h>

#include <atomic>
#include <map>
#include <memory>
#include <set>

#include "common/sanitizer_build.h"
#include "common/zr_string.h"
#include "gui/zr_menu.h"
#include "gui/zr_node_manager.h"
#include "main_dj/zr_file_drop_target.h"
#include "opengl_directx/zr_render_client.h"

class ZRNodeClassFactory;
class ZRVideoPreviewFrame;

class ZRMainFrame : public wxFrame, public ZRNodeManagerWindow, public ZRMenuHost, public ZRRenderClient {
 public:
  // init is called once at the end of the constructor with (this, false); it creates the render system
  // (createAndStartRenderingSystem), loads the skin and starts the engine. deinit is called twice while
  // closing: (this, true) before the render thread is stopped, (this, false) after. Either may be null.
  using AppCallback = void (*)(ZRMainFrame* frame, bool phase);
  // The GUI tick, called by the render thread before each skin frame with the seconds the frame covers.
  using GuiTickCallback = void (*)(float seconds);
  // Calls posted to the main thread: (the posted type, -1).
  using AsyncCallHandler = void (*)(int type, int param);

  static constexpr int kAsyncFunctionRequestId = 16;
  static constexpr int kFirstMenuId = 6000;
  static constexpr int kMenuIdCount = 4096;  // ids 6000 .. 10095 may be in use at once
  // 3 s in the shipped program; a sanitizer's build draws several times slower and waits as much longer.
  static constexpr int kRenderStopTimeoutMs = 3000 * kBuildSlowdown;
  // How long the window, when it goes, still waits for a render thread that missed the close's bounds,
  // and the process's exit status when that thread has not ended by then either.
  static constexpr int kRenderEndTimeoutMs = 20000;
  static constexpr int kRenderThreadStuckExitCode = 70;
  static constexpr int kClientSizeAsks = 3;
  static constexpr int kClientSizeAskMs = 500;

  // Close states.
  enum : int { closeRunning = 0, closeExitRequested = 1, closeGraphicsReleased = 2 };

  // classes makes the skin's nodes (not owned; must outlive the window); null takes the skin controls'
  // classes. openGL chooses the render engine (the only one built).
  ZRMainFrame(const wxString& title, const wxPoint& position, const wxSize& size, bool openGL,
              AppCallback init, AppCallback deinit, ZRNodeClassFactory* classes = nullptr);
  ~ZRMainFrame() override;

  // Loads a skin into the node manager and fits the window to it: the skin's size for a scaled skin, the
  // optimal size of a constraint skin; leaves full screen. False (the previous skin stays) when the load
  // fails.
  bool loadSkin(const ZRString& xmlPath, const ZRString& imagePath, int width, int height, int partCount);
  // The client size the skin asks for: its size for a scaled skin, the optimal size of a constraint skin.
  wxSize skinClientSize() const;
  // Asks for a client size, within the screen's work area, and asks again (at most kClientSizeAsks times,
  // kClientSizeAskMs apart) while the window has another size outside full screen: a window manager's
  // first answers to a new window may take the size asked for as the frame's, decorations and menu bar
  // included, or pass through the toolkit's smallest size, which the constraint layout then holds at its
  // minimum.
  void askClientSize(const wxSize& size);
  // The client size the window has outside full screen (the size it leaves full screen at, when in it; a
  // size still being asked for, which the window manager may not have given yet).
  wxSize windowedClientSize() const;
  // Leaves full screen for a window of the given client size (the size a user left the window at).
  void leaveFullScreenAt(const wxSize& size);
  // Loads the last skin again through the node manager, keeping the window's size (a change of the
  // content scale); logs "reloading skin OK" or "error reloading skin".
  bool reloadLastSkin();
  // Creates the render window and the skin canvas, shows this window and lets the render thread start.
  // Nothing when it exists.
  void createAndStartRenderingSystem();
  // Gives the keyboard focus to the skin canvas.
  void setFocusToManager();
  // The close sequence (also for a forced close): input stops, deinit(true), the render handshake and the
  // render window's forced close, deinit(false).
  void internalOnClose();
  // Mouse capture through the render window's skin canvas; a second capture or a release without one is
  // logged and ignored.
  void captureMouse();
  void releaseMouse();
  // Posts a call to the main thread (any thread); dropped when no handler is set by then.
  void callAsyncInMainThreadFunction(int type);

  ZRNodeManager* getNodeManager() const { return manager; }
  ZRVideoPreviewFrame* getRenderWindow() const { return renderWindow; }
  ZRFileDropCallbacks& getFileDropCallbacks() { return dropCallbacks; }
  int getCloseState() const { return closeState.load(); }
  bool isClosing() const { return closing; }
  bool isMouseCaptured() const { return mouseCaptured != 0; }
  void setGuiTickCallback(GuiTickCallback callback) { guiTickCallback.store(callback); }
  void setAsyncCallHandler(AsyncCallHandler handler) { asyncCallHandler.store(handler); }
  // The bound of the close handshake, and of waiting for the render thread to end.
  void setRenderStopTimeout(int milliseconds) { renderStopTimeoutMs = milliseconds; }
  // How long the window's destruction waits for a render thread still running (kRenderEndTimeoutMs).
  void setRenderEndTimeout(int milliseconds) { renderEndTimeoutMs = milliseconds; }
  // The skin last loaded by loadSkin.
  const ZRString& getLastSkinXmlPath() const { return lastSkinXml; }

  // ZRNodeManagerWindow (main thread).
  bool isFullScreen() override { return IsFullScreen(); }
  bool isMaximized() override { return IsMaximized(); }
  void noteLeavingFullScreen() override {
    leavingFullScreen = true;
    backFromFullScreen = true;
  }
  // Entering full screen keeps the windowed size; leaving asks for it back at once (sizeOutOfFullScreen).
  void showFullScreen(bool on, long style) override;
  void setSkinCursor(int kind) override;

  // ZRMenuHost (main thread).
  int allocateMenuItem(ZRMenu* menu, int index) override;
  void releaseMenuItem(int id) override;
  void popupMenu(wxMenu* menu, float x, float y) override;

  // ZRRenderClient (render thread).
  bool testIfRenderingSystemNeedsToExit(void* device, void* context) override;
  void runGuiTick(float seconds) override;
  ZRNodeManager* getRenderNodeManager() override { return manager; }
  bool guiTickMayRest() override;
  void releaseRenderResources() override;

 private:
  struct TZRMenuItemData {
    ZRMenu* menu;
    int index;
  };

  void OnClose(wxCloseEvent& event);
  void OnSize(wxSizeEvent& event);
  void OnClientSizeTimer(wxTimerEvent& event);
  void OnMouseEvent(wxMouseEvent& event);
  void OnMouseCaptureLost(wxMouseCaptureLostEvent& event);
  void OnChar(wxKeyEvent& event);
  void OnAsyncFunctionRequest(wxCommandEvent& event);
  void OnMenuSelected(wxCommandEvent& event);
  void routeMouse(int code, float x, float y, int button, float wheel, int modifiers);
  void stopRenderingSystem();
  // The client size the window takes out of full screen, within the screen: the size it had before, or the
  // skin's size for a window that opened full screen.
  wxSize sizeOutOfFullScreen() const;
  // The work area of the screen that shows the window (the first screen's when none does).
  wxRect workArea() const;
  [[noreturn]] void endProcessWithRenderThreadStuck();

  std::atomic<GuiTickCallback> guiTickCallback{nullptr};
  std::atomic<AsyncCallHandler> asyncCallHandler{nullptr};
  std::unique_ptr<ZRNodeClassFactory> ownClasses;
  ZRNodeManager* manager = nullptr;
  bool leavingFullScreen = false;
  bool backFromFullScreen = false;  // the next size outside full screen is checked for a usable window
  wxSize windowedClient{0, 0};      // the client size when full screen was last entered
  wxSize lastWindowedClient{0, 0};  // the client size of the latest size event outside full screen
  wxSize askedClient{0, 0};         // the client size askClientSize asks for, while askedClientLeft > 0
  int askedClientLeft = 0;
  wxTimer clientSizeTimer;
  ZRFileDropCallbacks dropCallbacks;
  std::map<int, TZRMenuItemData> menuItems;  // key: toolkit id - 5999
  std::set<int> freeMenuIds;                 // given back, handed out again first (lowest first)
  int menuIdCount = 0;                       // ids handed out for the first time so far
  int mouseCaptured = 0;
  bool openGL;
  bool closing = false;
  // The close confirmation is open; a forced close came while it was.
  bool confirmingClose = false;
  bool forcedDuringConfirmation = false;
  ZRString lastSkinXml, lastSkinImage;
  int lastSkinWidth = 0, lastSkinHeight = 0, lastSkinParts = 0;
  ZRVideoPreviewFrame* renderWindow = nullptr;
  std::atomic<int> closeState{closeRunning};
  AppCallback deinitCallback;
  int renderStopTimeoutMs = kRenderStopTimeoutMs;
  int renderEndTimeoutMs = kRenderEndTimeoutMs;
  bool shutDownDone = false;  // deinit(false) has returned
};

// The main window's node manager; null without a main window.
ZRNodeManager* mainFrameNodeManager();

// Installed on the skin canvas: the content scale changed (render thread). Posts to the main thread the
// reload of the last skin with or without its double-resolution image (no window resizing).
void scaleChangedCallback_MainFrame(float scale, void* frame);

// What the process needs before the toolkit starts, first thing in main: Xlib made safe for the render
// thread (XInitThreads), the toolkit kept on X11 (GDK_BACKEND=x11), since the OpenGL canvases are GLX, and
// Mesa's software renderer held to kSoftwareRasterizerThreads rasterizer threads (LP_NUM_THREADS) unless
// the environment already names a number.
inline constexpr const char* kSoftwareRasterizerThreads = "2";
void prepareToolkitForRenderThread();
