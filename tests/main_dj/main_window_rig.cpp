/*
 * Sets up a real main window for tests and takes it down again. The rig writes a skin XML and PNG
 * into its own directory and creates the frame, whose init callback starts the render system and
 * loads that skin. The rig then reads pass and frame counters and window pixels from the render
 * window's canvases. ensureToolkitForRenderThread must succeed before a rig is built, and
 * pumpUntil runs the toolkit's event loop so that work queued for the main thread runs while a
 * test waits. The destructor closes the frame, waits for the render thread to stop, and only then
 * destroys the window.
 */
#include "main_window_rig.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/resource.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "main_dj/zr_shell.h"
#include "opengl_directx/zr_gl_canvases.h"
#include "opengl_directx/zr_video_preview_frame.h"
#include "support/display_wait.h"
#include "support/image_fixtures.h"
#include "support/toolkit_events.h"
#include "support/wait_bounds.h"

namespace orvel_test {

namespace {

// The init lambda captures nothing, so it finds the rig through this pointer; open clears it on
// return, so the callback can only use it while the ZRMainFrame constructor runs.
MainWindowRig* initialising = nullptr;

// A 160x120 skin with one deck-0 play button at 20,20, sized 40x30, whose picture starts at row
// 120 of the skin image, in the green band that the default constructor paints below the blue
// background.
std::string skinXml() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<skin screenwidth=\"160\" screenheight=\"120\"><window action=\"main\">\n"
         "<button action=\"deck_play_pause\" deck=\"0\" posx=\"20\" posy=\"20\" width=\"40\" height=\"30\" "
         "upx=\"0\" upy=\"120\"/>\n"
         "</window></skin>\n";
}

}  // namespace

bool ensureToolkitForRenderThread() {
  // The start runs once; every later call returns the first result, so a failed start is never
  // retried.
  static const bool running = [] {
    if (std::getenv("DISPLAY") == nullptr) return false;
    // As in the toolkit test app: wait out a display that refuses a client for a moment, and hold a
    // connection while the toolkit starts so the server cannot reset under it.
    const DisplayConnection held = openDisplayPatiently("");
    if (held.display == nullptr) {
      std::fprintf(stderr, "the toolkit's display cannot be opened: %s\n", held.why.c_str());
      return false;
    }
    prepareToolkitForRenderThread();
    // These are static so they outlive the lambda, because the toolkit keeps the arguments it was
    // started with.
    static int argc = 1;
    static char name[] = "test_main_dj";
    static char* argv[] = {name, nullptr};
    wxApp::SetInstance(new wxApp());
    const bool entered = wxEntryStart(argc, argv);
    // The held connection is closed only after the toolkit has opened its own, whether or not the
    // start succeeded.
    XCloseDisplay(held.display);
    if (!entered) return false;
    // The windows under test close and go away; the test program goes on.
    wxTheApp->SetExitOnFrameDelete(false);
    return wxTheApp->CallOnInit();
  }();
  return running;
}

bool pumpUntil(const std::function<bool()>& done, int timeoutMs) {
  // The timeout is scaled by scaledBound, while pumpFor passes its milliseconds unscaled, with a
  // predicate that never holds, so it pumps for the whole time.
  return pumpToolkitUntil(done, scaledBound(timeoutMs));
}

void pumpFor(int milliseconds) {
  pumpToolkitUntil([] { return false; }, milliseconds);
}

unsigned long windowPixel(unsigned long xWindow, int x, int y) {
  return xWindowPixel(wxGetX11Display(), xWindow, x, y);
}

std::vector<unsigned long> windowPixels(unsigned long xWindow, int width, int height) {
  return xWindowPixels(wxGetX11Display(), xWindow, width, height);
}

double processCpuSeconds() {
  // User and system CPU time together; summing the two microsecond fields can pass one million,
  // which the 1e-6 factor still turns into correct seconds.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

MainWindowRig::MainWindowRig() {
  writeFile(dir_.file("skin.xml"), skinXml());
  // Rows 0..119 blue (the root's background), rows 120..149 green (the button's picture).
  TestPicture picture = solidPicture(kWidth, kHeight + 30, 0, 0, 255);
  for (int y = kHeight; y < kHeight + 30; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      uint8_t* p = picture.at(x, y);
      p[0] = 0;
      p[1] = 255;
      p[2] = 0;
    }
  }
  writeFile(dir_.file("skin.png"), encodePng(picture, false));
  // The default skin is built with the rig's own node classes, while a skin passed in gets none
  // (nullptr).
  open(&classes_);
}

MainWindowRig::MainWindowRig(const RigSkin& skin) {
  writeFile(dir_.file("skin.xml"), skin.xml);
  writeFile(dir_.file("skin.png"), encodePng(skin.picture, false));
  open(nullptr);
}

void MainWindowRig::open(ZRNodeClassFactory* classes) {
  initialising = this;
  frame_ = new ZRMainFrame(
      "Orvel", wxPoint(50, 50), wxSize(100, 100), true,
      [](ZRMainFrame* frame, bool) {
        theShell().MainFrame = frame;
        frame->createAndStartRenderingSystem();
        // The video output window goes out of the way of the pointer the tests move over the main window.
        SetVideoWindowPos(700, 600, -1, -1, 0);
        frame->loadSkin(ZRString(initialising->dir_.file("skin.xml")),
                        ZRString(initialising->dir_.file("skin.png")), 0, 0, 1);
      },
      [](ZRMainFrame* frame, bool first) {
        // Client data is set only after the frame's constructor returns, so a deinit before then
        // is not recorded.
        auto* rig = static_cast<MainWindowRig*>(frame->GetClientData());
        if (rig != nullptr) rig->deinitCalls.push_back(first);
      },
      classes);
  frame_->SetClientData(this);
  // The destructor's waits depend on alive_ reading empty once the frame has been deleted.
  alive_ = frame_;
  initialising = nullptr;
}

MainWindowRig::~MainWindowRig() {
  // This is skipped when a close is already under way, for example after closeNow.
  if (alive_ && !alive_->isClosing()) alive_->internalOnClose();
  // The render thread of a close that timed out ends first: the window is then destroyed cleanly.
  pumpUntil(
      [this] {
        return !alive_ || alive_->getRenderWindow() == nullptr ||
               !alive_->getRenderWindow()->isRenderThreadRunning();
      },
      10000);
  if (alive_) alive_->Destroy();
  pumpUntil([this] { return !alive_ && MainFrame1 == nullptr; }, 5000);
  // The shell's pointer is cleared only if it still names this rig's frame.
  if (theShell().MainFrame == frame_) theShell().MainFrame = nullptr;
}

bool MainWindowRig::waitForSkinPasses(int count, int timeoutMs) {
  // The target is counted from the passes done at the call: with 7 done and a count of 2, this
  // waits for 9.
  const uint64_t target = skinPasses() + static_cast<uint64_t>(count);
  return pumpUntil([&] { return skinPasses() >= target; }, timeoutMs);
}

uint64_t MainWindowRig::skinFrames() const {
  ZRVideoPreviewFrame* window = frame_->getRenderWindow();
  // With no render window this reads 0, for example before the render system starts.
  return window != nullptr ? window->getSkinCanvas()->getFrameCount() : 0;
}

uint64_t MainWindowRig::skinPasses() const {
  ZRVideoPreviewFrame* window = frame_->getRenderWindow();
  return window != nullptr ? window->getSkinCanvas()->getPassCount() : 0;
}

uint64_t MainWindowRig::outputFrames() const {
  ZRVideoPreviewFrame* window = frame_->getRenderWindow();
  return window != nullptr ? window->getOutputCanvas()->getFrameCount() : 0;
}

uint64_t MainWindowRig::outputPasses() const {
  ZRVideoPreviewFrame* window = frame_->getRenderWindow();
  return window != nullptr ? window->getOutputCanvas()->getPassCount() : 0;
}

unsigned long MainWindowRig::skinWindow() const {
  ZRVideoPreviewFrame* window = frame_->getRenderWindow();
  return window != nullptr ? window->getSkinCanvas()->GetXWindow() : 0;
}

double MainWindowRig::closeNow() {
  // Returns the seconds internalOnClose took, measured on the steady clock.
  const auto start = std::chrono::steady_clock::now();
  frame_->internalOnClose();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace orvel_test
