// The main window under Xvfb: the skin drawn by the render thread (read back from the X server), the loop's
// pace and an idle window's CPU, the close handshake within its bound (also with a busy or stuck render
// thread), real key and mouse events, MIDI from the in-memory source, learn mode end to end, popup menus,
// posted calls and the constraint skin's minimum size.

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "common/zr_global_task_dispatch.h"
#include "controllers/zr_hardware_controller.h"
#include "gui/skin_engine_hooks.h"
#include "gui/zr_menu.h"
#include "gui/zr_message_dialogs.h"
#include "main_dj/controllers_start.h"
#include "main_dj/video_actions.h"
#include "main_dj/zr_keyboard_shortcuts.h"
#include "main_dj/zr_main_frame.h"
#include "main_dj/zr_midi_queue.h"
#include "main_dj/zr_midi_shortcuts.h"
#include "main_dj/zr_shortcut_files.h"
#include "main_dj/zr_shortcut_tables.h"
#include "main_window_rig.h"
#include "opengl_directx/zr_gl_canvases.h"
#include "opengl_directx/zr_video_frame_functions.h"
#include "opengl_directx/zr_video_preview_frame.h"
#include "support/display_required.h"
#include "support/image_fixtures.h"
#include "support/jack_dummy_server.h"
#include "support/jack_midi_peer.h"
#include "support/log_capture.h"
#include "support/proc_cpu.h"
#include "support/wait_bounds.h"

// Xlib's macros (None, Status) clash with the test framework's names: included after it.
#include <X11/Xlib.h>

namespace {

using orvel_test::MainWindowRig;
using orvel_test::pumpFor;
using orvel_test::pumpUntil;

constexpr unsigned long kBlue = 0x0000FF, kGreen = 0x00FF00;

class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!orvel_test::ensureToolkitForRenderThread()) ORVEL_SKIP_WITHOUT_DISPLAY() << "no display";
    {
      auto guard = shortcutTables().hold();
      shortcutTables().clearAll();
    }
    clearMidiQueue();
    rig = std::make_unique<MainWindowRig>();
    ASSERT_TRUE(rig->waitForSkinPasses(2, 10000)) << "the render thread draws no skin";
  }
  void TearDown() override { rig.reset(); }
  // Makes the window's skin canvas hold the keyboard focus for the synthetic keys.
  void focusSkin() {
    rig->frame().Raise();
    rig->frame().setFocusToManager();
    pumpFor(100);
  }

  std::unique_ptr<MainWindowRig> rig;
};

TEST_F(MainWindow, TheRenderThreadDrawsTheSkin) {
  EXPECT_EQ(rig->frame().GetClientSize(), wxSize(MainWindowRig::kWidth, MainWindowRig::kHeight));
  // The first frames may come at the window's size before the skin set it: wait for the skin's own.
  ASSERT_TRUE(pumpUntil(
      [&] {
        return orvel_test::windowPixel(rig->skinWindow(), 30, 30) == kGreen &&
               orvel_test::windowPixel(rig->skinWindow(), 59, 49) == kGreen;
      },
      5000))
      << std::hex << orvel_test::windowPixel(rig->skinWindow(), 30, 30);
  EXPECT_EQ(orvel_test::windowPixel(rig->skinWindow(), 10, 10), kBlue);
  EXPECT_EQ(orvel_test::windowPixel(rig->skinWindow(), 70, 60), kBlue);
  EXPECT_EQ(orvel_test::windowPixel(rig->skinWindow(), 59, 49), kGreen);
  EXPECT_TRUE(MainFrame1->isRenderThreadRunning());
  int x = 0, y = 0, w = 0, h = 0, full = -1;
  GetVideoWindowPos(x, y, w, h, full);
  EXPECT_EQ(full, 0);
  EXPECT_EQ(x, 700);  // where the rig moved it
  EXPECT_EQ(y, 600);
  EXPECT_GT(w, 0);
  SetVideoWindowPos(-1, 50, 0, 0, 0);  // no place given: it stays
  GetVideoWindowPos(x, y, w, h, full);
  EXPECT_EQ(x, 700);
  EXPECT_EQ(y, 600);

  // The render window's close box only hides it; the render thread goes on.
  const uint64_t passes = rig->outputPasses();
  MainFrame1->Close(false);
  EXPECT_FALSE(MainFrame1->IsShown());
  EXPECT_EQ(cfg_enable_video_mixing_window.load(), 0);
  EXPECT_TRUE(pumpUntil([&] { return rig->outputPasses() > passes + 3; }, 5000));
  cfg_enable_video_mixing_window.store(1);
}

TEST_F(MainWindow, TheLoopKeepsTheDisplayRateAndAnIdleWindowIsNotDrawnAgain) {
  ZRVideoPreviewFrame* window = rig->frame().getRenderWindow();
  // A window of a laptop's screen, the skin stretched over it: drawing it whole on every pass is what
  // costs on a software renderer.
  rig->frame().SetClientSize(1280, 720);
  // The first frames are drawn and presented; from then on nothing changes.
  ASSERT_TRUE(pumpUntil(
      [&] {
        const uint64_t shown = rig->skinFrames() + rig->outputFrames();
        if (!rig->waitForSkinPasses(6, 2000)) return false;
        return rig->skinFrames() + rig->outputFrames() == shown;
      },
      10000));
  // A second of still skin passes, and the loop rests.
  pumpFor(1500);
  const uint64_t skin0 = rig->skinPasses(), output0 = rig->outputPasses();
  const uint64_t skinShown0 = rig->skinFrames(), outputShown0 = rig->outputFrames();
  const double cpu0 = orvel_test::processCpuSeconds();
  const double renderCpu0 = window->getRenderThreadCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  pumpFor(5000);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu = (orvel_test::processCpuSeconds() - cpu0) / seconds;
  const double renderCpu = (window->getRenderThreadCpuSeconds() - renderCpu0) / seconds;
  const double outputRate = static_cast<double>(rig->outputPasses() - output0) / seconds;
  const double skinRate = static_cast<double>(rig->skinPasses() - skin0) / seconds;
  std::printf(
      "idle window: %.1f output passes/s, %.1f skin passes/s, render thread CPU %.2f %%, process CPU %.1f %% "
      "of a core\n",
      outputRate, skinRate, renderCpu * 100, cpu * 100);
  // Nothing moves: the loop rests, drawing the skin (and running the GUI tick) 7.5 times a second; the
  // output, with nothing to show, takes its passes with the skin's only: the loop sleeps through the passes
  // between ...
  EXPECT_LE(skinRate, 9.0);
  EXPECT_GE(skinRate, 5.0);
  EXPECT_NEAR(outputRate, skinRate, skinRate / 5);
  // ... but an unchanged frame is neither drawn nor presented.
  EXPECT_EQ(rig->skinFrames(), skinShown0);
  EXPECT_EQ(rig->outputFrames(), outputShown0);
  // CPU time, not wall time, so a loaded machine inflates it less. Drawing and presenting the whole
  // window on every pass takes the render thread a good part of a core at this size; the passes alone take
  // about one per cent (three on a busy machine).
  EXPECT_LT(renderCpu, 0.10);
  EXPECT_LT(cpu, 0.75);
}

// Test hooks of the video output: a picture to show while `outputContent` is set, each frame counted.
std::atomic<bool> outputContent{false};
std::atomic<int> outputDraws{0};
const ZRVideoOutputHooks kCountingOutput{
    nullptr,
    [](double, int, int, int) { outputDraws.fetch_add(1); },
    nullptr,
    nullptr,
    [] { return outputContent.load(); },
};

// Passes of the output canvas per skin pass while the loop makes `skinPasses` skin passes.
double outputPassesPerSkinPass(MainWindowRig& rig, int skinPasses) {
  const uint64_t skin0 = rig.skinPasses(), output0 = rig.outputPasses();
  if (!rig.waitForSkinPasses(skinPasses, 20000)) return -1;
  return static_cast<double>(rig.outputPasses() - output0) / static_cast<double>(rig.skinPasses() - skin0);
}

TEST_F(MainWindow, TheOutputRestsWithTheSkinUntilItHasSomethingToShowAndThenGetsEveryPassAtOnce) {
  const ZRVideoOutputHooks* before = getVideoOutputHooks();
  outputContent.store(false);
  installVideoOutputHooks(&kCountingOutput);
  // Nothing to show: once the window has settled (the X server's size followed), one output pass with each
  // skin pass (the loop sleeps through the ones between), and nothing drawn once the black frame is there.
  ASSERT_TRUE(pumpUntil([&] { return outputPassesPerSkinPass(*rig, 10) < 1.15; }, 20000))
      << "the output takes every pass with nothing to show";
  EXPECT_NEAR(outputPassesPerSkinPass(*rig, 20), 1.0, 0.1);
  const int draws0 = outputDraws.load();
  ASSERT_TRUE(rig->waitForSkinPasses(4, 10000));
  EXPECT_EQ(outputDraws.load(), draws0);
  // A picture to show is drawn in the loop's next pass, and from then on in every pass.
  outputContent.store(true);
  const uint64_t skin0 = rig->skinPasses();
  ASSERT_TRUE(pumpUntil([&] { return outputDraws.load() > draws0 || rig->skinPasses() > skin0 + 1; }, 10000));
  EXPECT_GT(outputDraws.load(), draws0) << "not drawn in the skin pass after the picture came";
  EXPECT_NEAR(outputPassesPerSkinPass(*rig, 20), 2.0, 0.15);
  // Gone again: the output rests with the skin.
  outputContent.store(false);
  ASSERT_TRUE(rig->waitForSkinPasses(4, 10000));
  EXPECT_NEAR(outputPassesPerSkinPass(*rig, 20), 1.0, 0.1);
  installVideoOutputHooks(before);
}

// Test hooks of an output with a picture that stands still while `outputStill` is set.
std::atomic<bool> outputStill{false};
const ZRVideoOutputHooks kStillOutput{
    nullptr,
    [](double, int, int, int) { outputDraws.fetch_add(1); },
    nullptr,
    nullptr,
    [] { return true; },
    [](int, int) { return outputStill.load(); },
    [] { return !outputStill.load(); },
};

TEST_F(MainWindow, AStillOutputPictureIsNotDrawnAgainAndRestsWithTheSkin) {
  const ZRVideoOutputHooks* before = getVideoOutputHooks();
  outputStill.store(false);
  installVideoOutputHooks(&kStillOutput);
  // A moving picture: every pass, each drawn.
  ASSERT_TRUE(pumpUntil([&] { return outputPassesPerSkinPass(*rig, 10) > 1.85; }, 20000));
  int draws0 = outputDraws.load();
  ASSERT_TRUE(rig->waitForSkinPasses(10, 10000));
  EXPECT_GE(outputDraws.load() - draws0, 18);
  // Still: the loop sleeps through the passes between the skin's, and nothing is drawn or presented.
  outputStill.store(true);
  ASSERT_TRUE(pumpUntil([&] { return outputPassesPerSkinPass(*rig, 10) < 1.15; }, 20000))
      << "a still picture takes every pass";
  draws0 = outputDraws.load();
  const uint64_t shown0 = rig->outputFrames();
  ASSERT_TRUE(rig->waitForSkinPasses(10, 10000));
  EXPECT_EQ(outputDraws.load(), draws0);
  EXPECT_EQ(rig->outputFrames(), shown0);
  // It moves again: drawn at once, and in every pass.
  outputStill.store(false);
  ASSERT_TRUE(rig->waitForSkinPasses(2, 10000));
  EXPECT_GT(outputDraws.load(), draws0);
  EXPECT_NEAR(outputPassesPerSkinPass(*rig, 20), 2.0, 0.15);
  installVideoOutputHooks(before);
}

// The software renderer draws the skin with two rasterizer threads (it starts one per core otherwise, each
// woken for every batch of drawing).
TEST_F(MainWindow, TheSoftwareRendererRasterizesWithTwoThreads) {
  ASSERT_TRUE(rig->waitForSkinPasses(2, 10000));
  int rasterizers = 0;
  for (const auto& [tid, thread] : orvel_test::threadCpuSecondsOf(getpid())) {
    if (thread.first.rfind("llvmpipe-", 0) == 0) ++rasterizers;
  }
  if (rasterizers == 0) GTEST_SKIP() << "not drawn by Mesa's llvmpipe";
  EXPECT_EQ(rasterizers, 2);
}

TEST_F(MainWindow, ClosingStopsTheRenderThreadThroughTheHandshake) {
  orvel_test::LogCapture log;
  const double seconds = rig->closeNow();
  // Well inside the close's own bound (kRenderStopTimeoutMs), which grows with the build's slowdown as this
  // does.
  EXPECT_LT(seconds, 1.0 * orvel_test::kSlowdown);
  EXPECT_EQ(rig->frame().getCloseState(), ZRMainFrame::closeGraphicsReleased);
  EXPECT_EQ(rig->deinitCalls, (std::vector<bool>{true, false}));
  int inPart = 0;
  EXPECT_EQ(rig->manager().getMainTexture(10, inPart, false), nullptr);  // freed on the render thread
  EXPECT_EQ(rig->frame().getRenderWindow(), nullptr);
  EXPECT_FALSE(log.contains("did not"));
  EXPECT_TRUE(pumpUntil([] { return MainFrame1 == nullptr; }, 5000));
  int x = 0, y = 0, w = 0, h = 0, full = -1;
  GetVideoWindowPos(x, y, w, h, full);
  EXPECT_EQ(std::vector<int>({x, y, w, h, full}), std::vector<int>({16, 100, 400, 295, 0}));
  // Input is no longer routed once closing began.
  rig->playButton()->clearEvents();
  wxMouseEvent down(wxEVT_LEFT_DOWN);
  down.SetPosition(wxPoint(30, 30));
  rig->frame().ProcessWindowEvent(down);
  EXPECT_TRUE(rig->playButton()->codes().empty());
}

TEST(MainWindowStart, ClosingBeforeTheRenderThreadStartedEndsAtOnce) {
  if (!orvel_test::ensureToolkitForRenderThread()) ORVEL_SKIP_WITHOUT_DISPLAY() << "no display";
  MainWindowRig rig;  // its render thread's start is still waiting in the event queue
  orvel_test::LogCapture log;
  EXPECT_LT(rig.closeNow(), 0.5);
  EXPECT_EQ(rig.deinitCalls, (std::vector<bool>{true, false}));
  EXPECT_TRUE(pumpUntil([] { return MainFrame1 == nullptr; }, 5000));
  EXPECT_FALSE(log.contains("did not"));
}

TEST_F(MainWindow, ClosingWhileTheRenderThreadIsBusyEndsCleanly) {
  orvel_test::ShortcutNode* button = rig->playButton();
  const int before = button->renders.load();
  button->delayRenderMs.store(400);
  ASSERT_TRUE(pumpUntil([&] { return button->renders.load() > before; }, 5000));
  orvel_test::LogCapture log;
  const double seconds = rig->closeNow();
  EXPECT_GT(seconds, 0.1);  // it waited for the frame in progress
  EXPECT_LT(seconds, 2.5);
  EXPECT_EQ(rig->frame().getCloseState(), ZRMainFrame::closeGraphicsReleased);
  EXPECT_FALSE(log.contains("did not"));
  EXPECT_EQ(rig->deinitCalls, (std::vector<bool>{true, false}));
}

TEST_F(MainWindow, ARenderThreadThatDoesNotStopInTimeIsLeftBehindAndShutDownGoesOn) {
  orvel_test::ShortcutNode* button = rig->playButton();
  rig->frame().setRenderStopTimeout(200);
  const int before = button->renders.load();
  button->delayRenderMs.store(2000);
  ASSERT_TRUE(pumpUntil([&] { return button->renders.load() > before; }, 5000));
  orvel_test::LogCapture log;
  const double seconds = rig->closeNow();
  EXPECT_LT(seconds, 1.5);  // two bounded waits, not the 2 s frame
  EXPECT_TRUE(log.contains("did not release the skin's graphics within 200 ms"));
  EXPECT_TRUE(log.contains("did not stop within 200 ms"));
  EXPECT_EQ(rig->deinitCalls, (std::vector<bool>{true, false}));
  // The thread ends after its slow frame, and frees the skin's textures on its way out.
  ZRVideoPreviewFrame* window = rig->frame().getRenderWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->IsShown());
  EXPECT_TRUE(pumpUntil([&] { return !window->isRenderThreadRunning(); }, 5000));
  int inPart = 0;
  EXPECT_EQ(rig->manager().getMainTexture(10, inPart, false), nullptr);
}

// A render thread that misses the close's bounds is still inside a frame of the skin canvas, which belongs
// to the main window: the window may go only once that thread has ended, never under it.
TEST_F(MainWindow, TheWindowGoesOnlyAfterARenderThreadThatMissedTheCloseHasEnded) {
  orvel_test::ShortcutNode* button = rig->playButton();
  rig->frame().setRenderStopTimeout(200);
  rig->frame().setRenderEndTimeout(60000);
  button->holdRender.store(true);
  ASSERT_TRUE(pumpUntil([&] { return button->inHeldRender.load(); }, 10000));
  orvel_test::LogCapture log;
  rig->closeNow();
  ASSERT_TRUE(log.contains("did not stop within 200 ms"));
  wxWeakRef<ZRVideoPreviewFrame> renderWindow(rig->frame().getRenderWindow());
  ASSERT_TRUE(renderWindow && renderWindow->isRenderThreadRunning());

  // The held frame goes on only once the window's destruction has begun waiting for it.
  std::atomic<bool> released{false};
  std::thread releaser([&] {
    for (int i = 0; i < 30000 && !log.contains("waits up to 60000 ms more for the render thread"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    released.store(true);
    button->holdRender.store(false);
  });
  struct CanvasEnd {
    bool destroyed = false, afterRelease = false, threadRunning = true;
  } canvasEnd;
  renderWindow->getSkinCanvas()->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& event) {
    canvasEnd.destroyed = true;
    canvasEnd.afterRelease = released.load();
    canvasEnd.threadRunning = renderWindow && renderWindow->isRenderThreadRunning();
    event.Skip();
  });
  wxWeakRef<ZRMainFrame> frame(&rig->frame());
  frame->Destroy();
  EXPECT_TRUE(pumpUntil([&] { return !frame; }, 90000));
  releaser.join();
  EXPECT_TRUE(canvasEnd.destroyed);
  EXPECT_TRUE(canvasEnd.afterRelease) << "the skin canvas went while the render thread was held in its frame";
  EXPECT_FALSE(canvasEnd.threadRunning) << "the skin canvas went before the render thread ended";
  EXPECT_FALSE(log.contains("the process ends here"));
  EXPECT_TRUE(pumpUntil([] { return MainFrame1 == nullptr; }, 10000));
}

// A render thread that never gets out of its frame: once every save is done and the extra wait is over,
// the process ends instead of freeing the canvas and the skin under that thread.
TEST_F(MainWindow, ARenderThreadThatNeverEndsEndsTheProcessRatherThanLoseItsCanvas) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        orvel_test::ShortcutNode* button = rig->playButton();
        rig->frame().setRenderStopTimeout(100);
        rig->frame().setRenderEndTimeout(300);
        button->holdRender.store(true);
        if (!pumpUntil([&] { return button->inHeldRender.load(); }, 10000)) std::_Exit(1);
        rig->closeNow();
        wxWeakRef<ZRMainFrame> frame(&rig->frame());
        frame->Destroy();
        pumpUntil([&] { return !frame; }, 30000);
        std::_Exit(2);  // the window went under the held thread
      },
      ::testing::ExitedWithCode(ZRMainFrame::kRenderThreadStuckExitCode),
      "the render thread did not end within 300 ms of the close; the process ends here \\(everything was "
      "saved\\)");
}

TEST_F(MainWindow, SyntheticKeysReachTheirShortcutNode) {
  orvel_test::ShortcutNode* button = rig->playButton();
  button->setKBShortcut(0, 'p', 0);
  button->setKBShortcut(1, ZRKeyDelete, 0);
  {
    auto guard = shortcutTables().hold();
    shortcutTables().keyboard('p', 0) = {ACT_deck_play_pause, 0};
    shortcutTables().keyboard(ZRKeyDelete, 0) = {ACT_deck_play_pause, 0};
  }
  focusSkin();
  wxUIActionSimulator keys;
  keys.Char('p');
  keys.Char(WXK_DELETE);
  ASSERT_TRUE(pumpUntil([&] { return button->eventsOf(ZRNodeEventShortcut).size() >= 2; }, 5000))
      << "the synthetic keys never arrived";
  const auto shortcuts = button->eventsOf(ZRNodeEventShortcut);
  EXPECT_EQ(shortcuts[0].key, 0);  // the slot of "p"
  EXPECT_EQ(shortcuts[1].key, 1);  // the slot of Delete
}

TEST_F(MainWindow, MouseClicksAreScaledToSkinPointsAndDoubleClicksArriveAsTwoClicks) {
  rig->frame().Raise();
  rig->frame().SetClientSize(2 * MainWindowRig::kWidth, 2 * MainWindowRig::kHeight);
  ASSERT_TRUE(pumpUntil([&] { return rig->manager().mouseScaleX == 0.5f; }, 5000));
  // The skin canvas follows the window and the skin is drawn stretched over it.
  EXPECT_EQ(MainFrame1->getSkinCanvas()->GetSize(),
            wxSize(2 * MainWindowRig::kWidth, 2 * MainWindowRig::kHeight));
  EXPECT_TRUE(pumpUntil([&] { return orvel_test::windowPixel(rig->skinWindow(), 110, 90) == kGreen; }, 5000));
  EXPECT_EQ(orvel_test::windowPixel(rig->skinWindow(), 130, 110), kBlue);
  orvel_test::ShortcutNode* button = rig->playButton();
  button->clearEvents();
  wxUIActionSimulator mouse;
  mouse.MouseMove(rig->frame().ClientToScreen(wxPoint(80, 70)));  // skin point 40, 35
  mouse.MouseClick();
  ASSERT_TRUE(pumpUntil([&] { return button->eventsOf(ZRNodeEventRelease).size() == 1; }, 5000));
  const auto press = button->eventsOf(ZRNodeEventPress);
  ASSERT_EQ(press.size(), 1u);
  EXPECT_NEAR(press[0].x, 20, 1);  // node points
  EXPECT_NEAR(press[0].y, 15, 1);
  EXPECT_EQ(press[0].button, ZRButtonLeft);
  EXPECT_FALSE(rig->frame().isMouseCaptured());

  button->clearEvents();
  mouse.MouseDblClick();
  ASSERT_TRUE(pumpUntil([&] { return button->eventsOf(ZRNodeEventRelease).size() == 2; }, 5000));
  pumpFor(100);
  std::vector<int> clicks;
  for (int code : button->codes()) {
    if (code == ZRNodeEventPress || code == ZRNodeEventRelease) clicks.push_back(code);
  }
  EXPECT_EQ(clicks,
            (std::vector<int>{ZRNodeEventPress, ZRNodeEventRelease, ZRNodeEventPress, ZRNodeEventRelease}));
}

TEST_F(MainWindow, TheVideoOutputGoesFullScreenAndEscapeLeavesIt) {
  SetVideoWindowPos(-1, -1, 0, 0, 1);
  EXPECT_TRUE(MainFrame1->isFullScreenMode());
  wxKeyEvent escape(wxEVT_KEY_DOWN);
  escape.m_keyCode = WXK_ESCAPE;
  MainFrame1->getOutputCanvas()->ProcessWindowEvent(escape);
  EXPECT_FALSE(MainFrame1->isFullScreenMode());
  EXPECT_EQ(MainFrame1->getOutputCanvas()->GetSize(), wxSize(400, 225));
  // Escape while not full screen does nothing.
  MainFrame1->getOutputCanvas()->ProcessWindowEvent(escape);
  EXPECT_FALSE(MainFrame1->isFullScreenMode());
  EXPECT_TRUE(rig->waitForSkinPasses(2, 5000));
}

struct DropRecord {
  int x = 0, y = 0;
  size_t files = 0;
  void* user = nullptr;
};
DropRecord dropRecord;

TEST_F(MainWindow, FileDropsGoToTheShellsCallbacks) {
  wxDropTarget* target = rig->frame().GetDropTarget();
  auto* files = dynamic_cast<ZRFileDropTarget*>(target);
  ASSERT_NE(files, nullptr);
  wxArrayString dropped;
  dropped.Add("/music/a.mp3");
  dropped.Add("/music/b.mp3");
  // Without callbacks: the suggested result, and drops are accepted.
  EXPECT_EQ(files->OnEnter(1, 2, wxDragCopy), wxDragCopy);
  EXPECT_TRUE(files->OnDropFiles(1, 2, dropped));
  ZRFileDropCallbacks& callbacks = rig->frame().getFileDropCallbacks();
  callbacks.onDragOver = [](int, int, wxDragResult, void*) { return wxDragNone; };
  callbacks.onDrop = [](int x, int y, const wxArrayString& names, void* user) {
    dropRecord = {x, y, names.size(), user};
    return false;
  };
  EXPECT_EQ(files->OnDragOver(5, 6, wxDragCopy), wxDragNone);
  orvel_test::LogCapture log;
  EXPECT_TRUE(files->OnDropFiles(7, 8, dropped));  // accepted whatever the callback says
  EXPECT_TRUE(log.contains("MyFileDropTarget::OnDropFiles"));
  EXPECT_EQ(dropRecord.x, 7);
  EXPECT_EQ(dropRecord.files, 2u);
  EXPECT_EQ(dropRecord.user, &rig->frame());
  callbacks = ZRFileDropCallbacks();
  callbacks.user = &rig->frame();
}

TEST_F(MainWindow, WheelEventsReachTheNodeUnderThePointer) {
  orvel_test::ShortcutNode* button = rig->playButton();
  button->clearEvents();
  wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
  wheel.SetPosition(wxPoint(30, 30));
  wheel.m_wheelRotation = 120;
  wheel.m_wheelDelta = 120;
  wheel.m_linesPerAction = 3;
  wheel.m_wheelAxis = wxMOUSE_WHEEL_VERTICAL;
  rig->frame().ProcessWindowEvent(wheel);
  wheel.m_wheelAxis = wxMOUSE_WHEEL_HORIZONTAL;
  rig->frame().ProcessWindowEvent(wheel);
  const auto vertical = button->eventsOf(ZRNodeEventWheel);
  const auto horizontal = button->eventsOf(ZRNodeEventWheelH);
  ASSERT_EQ(vertical.size(), 1u);
  ASSERT_EQ(horizontal.size(), 1u);
  EXPECT_EQ(vertical[0].value, -750);  // 3 steps of -25, in tenths
  EXPECT_EQ(horizontal[0].value, 75);  // 3 steps of 2.5
}

int answerNo(wxDialog&) {
  return wxID_NO;
}

int answerYes(wxDialog&) {
  return wxID_YES;
}

TEST_F(MainWindow, TheUsersCloseAsksFirst) {
  setModalRunner(&answerNo);
  rig->frame().Close(false);
  EXPECT_FALSE(rig->frame().isClosing());
  EXPECT_TRUE(rig->waitForSkinPasses(2, 5000));
  setModalRunner(&answerYes);
  rig->frame().Close(false);
  setModalRunner(nullptr);
  EXPECT_TRUE(rig->frame().isClosing());
  EXPECT_EQ(rig->frame().getCloseState(), ZRMainFrame::closeGraphicsReleased);
  EXPECT_EQ(rig->deinitCalls, (std::vector<bool>{true, false}));
}

// The modal boxes open now (the close confirmation among them).
int openModalBoxes() {
  int n = 0;
  for (wxWindow* window : wxTopLevelWindows) {
    auto* dialog = dynamic_cast<wxDialog*>(window);
    n += dialog != nullptr && dialog->IsModal();
  }
  return n;
}

// While the close confirmation is open: a second close that may be refused asks nothing more, and a
// forced close (the system's quit request) ends the question and closes once, instead of running the
// shut-down inside the question's loop and leaving the question waiting over a closed window.
TEST_F(MainWindow, AForcedCloseDuringTheConfirmationEndsItAndClosesOnce) {
  int boxesDuringSecondClose = -1;
  // Bounds the test should nothing end the question: answered No after 10 s.
  wxTimer bound;
  bound.Bind(wxEVT_TIMER, [](wxTimerEvent&) {
    for (wxWindow* window : wxTopLevelWindows) {
      auto* dialog = dynamic_cast<wxDialog*>(window);
      if (dialog != nullptr && dialog->IsModal()) dialog->EndModal(wxID_NO);
    }
  });
  bound.StartOnce(10000);
  // Runs inside the question's loop.
  wxTheApp->CallAfter([&] {
    rig->frame().Close(false);
    boxesDuringSecondClose = openModalBoxes();
    rig->frame().Close(true);
  });
  const auto began = std::chrono::steady_clock::now();
  rig->frame().Close(false);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  bound.Stop();
  EXPECT_EQ(boxesDuringSecondClose, 1);
  EXPECT_LT(seconds, 8.0) << "the question stayed open";
  EXPECT_EQ(openModalBoxes(), 0);
  EXPECT_TRUE(rig->frame().isClosing());
  EXPECT_EQ(rig->frame().getCloseState(), ZRMainFrame::closeGraphicsReleased);
  EXPECT_EQ(rig->deinitCalls, (std::vector<bool>{true, false}));
}

TEST_F(MainWindow, MidiQueuedOnAnotherThreadReachesItsNodeOnTheRenderThread) {
  rig->frame().setGuiTickCallback([](float) { MIDIProcessRequestCallback(); });
  {
    auto guard = shortcutTables().hold();
    shortcutTables().controller(7, 2) = {ACT_deck_play_pause, 0, false, false};
  }
  std::thread midiThread([] {
    PutMidiData(nullptr, kMidiKindMessage, 0xB0, 2, 7, 99, 4);
    PutMidiData(nullptr, kMidiKindMessage, 0xB0, 2, 8, 99, 4);  // not mapped
  });
  midiThread.join();
  orvel_test::ShortcutNode* button = rig->playButton();
  ASSERT_TRUE(pumpUntil([&] { return !button->eventsOf(ZRNodeEventMidi).empty(); }, 5000));
  const auto events = button->eventsOf(ZRNodeEventMidi);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].value, 0xB0);
  EXPECT_EQ(events[0].midiValue, 99);
  EXPECT_EQ(events[0].modifiers, 4);
  rig->frame().setGuiTickCallback(nullptr);
}

TEST_F(MainWindow, ALearnedMidiShortcutWorksFromAJackMidiPortOpenedAtStart) {
  // Synchronous: a cycle the loaded machine runs late is run late, not skipped, so the pad's message is not
  // lost on the server's side (this test runs beside others).
  orvel_test::JackDummyServer server(48000, 256, orvel_test::JackGraph::Synchronous);
  if (!server.running()) GTEST_SKIP() << "no JACK server can run here: " << server.failure();
  orvel_test::JackMidiPeer pad;
  ASSERT_TRUE(pad.open(server.name(), "pad", "pad out", "pad in"));
  rig->frame().setGuiTickCallback([](float) { MIDIProcessRequestCallback(); });
  {
    auto guard = shortcutTables().hold();
    shortcutTables().controller(7, 2) = {ACT_deck_play_pause, 0, false, false};
  }
  // No script names the pad: its controller hands the messages to the learned shortcuts.
  startControllers();
  EXPECT_EQ(ZRHardwareController::getControllersConnected(0), 1);
  ASSERT_TRUE(pad.waitUntilOutputConnected(5000));
  pad.send({0xB2, 7, 99});
  orvel_test::ShortcutNode* button = rig->playButton();
  ASSERT_TRUE(pumpUntil([&] { return !button->eventsOf(ZRNodeEventMidi).empty(); }, 5000));
  EXPECT_EQ(button->eventsOf(ZRNodeEventMidi)[0].midiValue, 99);
  // A device plugged in later gets its controller once the tick has seen the change.
  orvel_test::JackMidiPeer late;
  ASSERT_TRUE(late.open(server.name(), "late", "late out", "late in"));
  EXPECT_TRUE(pumpUntil([&] { return ZRHardwareController::getControllersConnected(0) == 2; }, 5000));
  stopControllers();
  EXPECT_EQ(ZRHardwareController::getControllersConnected(-1), 0);
  rig->frame().setGuiTickCallback(nullptr);
}

TEST_F(MainWindow, LearnModeBindsAKeyByClickAndKeyAndTheFileBringsItBack) {
  orvel_test::TempDir dir;
  const std::string path = dir.file("shortcuts_kb.xml");
  rig->frame().Raise();
  FLearnKeysMidi(1, 0, -1, nullptr);
  wxUIActionSimulator input;
  input.MouseMove(rig->frame().ClientToScreen(wxPoint(30, 30)));
  input.MouseClick();
  orvel_test::ShortcutNode* button = rig->playButton();
  ASSERT_TRUE(pumpUntil([&] { return rig->manager().getLearnFocusedNode() == button; }, 5000));
  EXPECT_TRUE(button->codes().empty());  // learn mode swallows the click
  focusSkin();
  input.Char('k');
  ASSERT_TRUE(pumpUntil([&] { return !button->getShortcutsText().empty(); }, 5000));
  FLearnKeysMidi(0, 0, -1, nullptr);
  FSaveShortcuts_KB(path.c_str());
  button->setKBShortcut(0, -1, 0);
  {
    auto guard = shortcutTables().hold();
    shortcutTables().clearAll();
  }
  FLoadShortcuts_KB(path.c_str());
  input.Char('k');
  ASSERT_TRUE(pumpUntil([&] { return !button->eventsOf(ZRNodeEventShortcut).empty(); }, 5000));
}

void rememberChoice(void* userData, int index, void* param) {
  auto* choice = static_cast<std::pair<int, void*>*>(userData);
  *choice = {index, param};
}

TEST_F(MainWindow, PopupMenuChoicesComeBackWithTheirParameter) {
  int a = 1, b = 2;
  std::pair<int, void*> choice{-1, nullptr};
  ZRMenu menu(&rig->manager(), nullptr, 1, 0, -1, 0);
  menu.setCallback(&rememberChoice, &choice);
  menu.addItem(ZRString("Loop"), &a, true);
  menu.addItem(ZRString(""), nullptr, false);
  menu.addItem(ZRString("Sync"), &b, false);
  const int id = menu.getItemId(2);
  ASSERT_GE(id, ZRMainFrame::kFirstMenuId);
  wxCommandEvent chosen(wxEVT_MENU, id);
  rig->frame().ProcessWindowEvent(chosen);
  EXPECT_EQ(choice, std::make_pair(2, static_cast<void*>(&b)));

  // A real popup: the keyboard picks the second item while the menu is up.
  choice = {-1, nullptr};
  wxTimer keys;
  keys.Bind(wxEVT_TIMER, [](wxTimerEvent&) {
    wxUIActionSimulator sim;
    sim.Char(WXK_DOWN);
    sim.Char(WXK_DOWN);
    sim.Char(WXK_RETURN);
  });
  keys.StartOnce(300);
  menu.showMenu(10, 10);
  pumpUntil([&] { return choice.first >= 0; }, 2000);
  if (choice.first < 0) {
    std::printf("note: the popup took no synthetic keys here; the routing above is what is checked\n");
  } else {
    EXPECT_EQ(choice, std::make_pair(2, static_cast<void*>(&b)));
  }

  orvel_test::LogCapture log;
  wxCommandEvent unknown(wxEVT_MENU, ZRMainFrame::kFirstMenuId + ZRMainFrame::kMenuIdCount - 1);
  rig->frame().ProcessWindowEvent(unknown);
  EXPECT_TRUE(log.contains("OnMenuSelected NOT_FOUND id=4096"));
}

TEST_F(MainWindow, MenuIdsAreHandedOutAgainSoMenusNeverRunOut) {
  ZRMenu menu(&rig->manager(), nullptr, 1, 0, -1, 0);
  int param = 0;
  std::pair<int, void*> choice{-1, nullptr};
  menu.setCallback(&rememberChoice, &choice);
  // 30 refills of 300 items: far more items over time than there are ids.
  for (int round = 0; round < 30; ++round) {
    menu.clearItems();
    for (int i = 0; i < 300; ++i) menu.addItem(ZRString("item"), &param, false);
    ASSERT_EQ(menu.getCount(), 300);
  }
  for (int i = 0; i < menu.getCount(); ++i) {
    ASSERT_GE(menu.getItemId(i), ZRMainFrame::kFirstMenuId);
    ASSERT_LT(menu.getItemId(i), ZRMainFrame::kFirstMenuId + 300);
  }
  wxCommandEvent chosen(wxEVT_MENU, menu.getItemId(299));
  rig->frame().ProcessWindowEvent(chosen);
  EXPECT_EQ(choice.first, 299);
  // More items alive at once than ids: the rest are refused with a log line, none silently.
  ZRMenu big(&rig->manager(), nullptr, 1, 0, -1, 0);
  orvel_test::LogCapture log;
  for (int i = 0; i < ZRMainFrame::kMenuIdCount; ++i) big.addItem(ZRString("x"), nullptr, false);
  EXPECT_EQ(big.getCount(), ZRMainFrame::kMenuIdCount - 300);
  EXPECT_EQ(log.count("error: cannot allocate menu item"), 300);
}

TEST_F(MainWindow, CallsPostedFromAnyThreadRunOnTheMainThread) {
  static std::atomic<int> received{-1};
  static std::atomic<bool> onMainThread{false};
  received = -1;
  rig->frame().setAsyncCallHandler([](int type, int param) {
    received = type * 10 + param;
    onMainThread = wxIsMainThread();
  });
  std::thread poster([&] { rig->frame().callAsyncInMainThreadFunction(5); });
  poster.join();
  ASSERT_TRUE(pumpUntil([] { return received.load() >= 0; }, 2000));
  EXPECT_EQ(received.load(), 49);  // type 5, param -1
  EXPECT_TRUE(onMainThread.load());
  // A task posted to the "main" queue wakes the event loop, which runs it.
  std::atomic<bool> ran{false};
  ZRGlobalTaskDispatch* dispatch = ZRGlobalTaskDispatch::getInstance();
  dispatch->async(
      [&] {
        ran = wxIsMainThread();
        return true;
      },
      &dispatch->mainQueue);
  EXPECT_TRUE(pumpUntil([&] { return ran.load(); }, 2000));
}

TEST_F(MainWindow, TheVideoWindowShownByItsButtonLeavesTheKeysWithTheMainWindow) {
  showVideoWindow(false);
  ASSERT_TRUE(pumpUntil([] { return !MainFrame1->IsShown(); }, 5000));
  focusSkin();
  Display* display = wxGetX11Display();
  Window before = 0, after = 0;
  int revert = 0;
  XGetInputFocus(display, &before, &revert);
  showVideoWindow(true);
  ASSERT_TRUE(pumpUntil([] { return MainFrame1->IsShown(); }, 5000));
  pumpFor(500);
  XGetInputFocus(display, &after, &revert);
  EXPECT_EQ(after, before) << "the video window took the keyboard";
}

TEST_F(MainWindow, AContentScaleChangeReloadsTheSkinOnTheMainThread) {
  orvel_test::LogCapture log;
  scaleChangedCallback_MainFrame(2.0f, &rig->frame());
  ASSERT_TRUE(pumpUntil([&] { return log.contains("reloading skin"); }, 5000));
  EXPECT_TRUE(log.contains("reloading skin OK"));
  EXPECT_TRUE(rig->manager().retina);
  EXPECT_EQ(rig->frame().GetClientSize(), wxSize(MainWindowRig::kWidth, MainWindowRig::kHeight));
}

TEST_F(MainWindow, TheSkinLoadedBeforeTheControllersStartGetsItsScriptWhenTheyStart) {
  orvel_test::TempDir dir;
  orvel_test::writeFile(dir.file("s.xml"),
                        "<skin screenwidth=\"160\" screenheight=\"120\" "
                        "jscode=\"function _tab_onmouseup(a, b, c) {}\"><window action=\"main\">"
                        "<button action=\"_tab\" posx=\"0\" posy=\"0\" width=\"40\" height=\"20\" "
                        "onmouseup=\"debug('tab');\"/></window></skin>");
  orvel_test::writeFile(dir.file("s.png"),
                        orvel_test::encodePng(orvel_test::solidPicture(8, 8, 10, 10, 10), false));
  ASSERT_TRUE(rig->frame().loadSkin(ZRString(dir.file("s.xml")), ZRString(dir.file("s.png")), 160, 120, 1));
  EXPECT_FALSE(callSkinCallbackFunction("_tab_onmouseup", -1, -1, -1));  // no script engine yet
  startControllers();
  EXPECT_TRUE(callSkinCallbackFunction("_tab_onmouseup", -1, -1, -1));
  stopControllers();
}

TEST_F(MainWindow, AConstraintSkinKeepsItsMinimumSize) {
  orvel_test::TempDir dir;
  orvel_test::writeFile(dir.file("c.xml"),
                        "<skin useconstraints=\"yes\" screenwidth=\"400\" screenheight=\"100\">"
                        "<window action=\"main\" stack_axis=\"Horizontal\" stack_spacing=\"10\">"
                        "<button action=\"minimize\" width=\"100\" height=\"40\"/>"
                        "<button action=\"maximize\" width=\"50\" height=\"40\"/>"
                        "<button action=\"close\" width=\"50\" height=\"40\"/></window></skin>");
  orvel_test::writeFile(dir.file("c.png"),
                        orvel_test::encodePng(orvel_test::solidPicture(8, 8, 10, 10, 10), false));
  ASSERT_TRUE(rig->frame().loadSkin(ZRString(dir.file("c.xml")), ZRString(dir.file("c.png")), 400, 100, 1));
  EXPECT_TRUE(pumpUntil([&] { return rig->frame().GetClientSize() == wxSize(400, 100); }, 5000));
  rig->frame().SetClientSize(300, 20);  // only the height is too small: the window takes the layout's size
  EXPECT_TRUE(pumpUntil([&] { return rig->frame().GetClientSize() == wxSize(300, 40); }, 5000))
      << rig->frame().GetClientSize().x << "x" << rig->frame().GetClientSize().y;
}

}  // namespace
