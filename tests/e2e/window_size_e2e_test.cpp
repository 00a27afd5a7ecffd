// The main window's size across starts, under a window manager that decorates it, as a user has one: the
// first start opens at the skin's size; a size the user gave the window comes back
// at the next start; a window the user maximized (which the program shows full screen) comes back full
// screen, and leaves it at the user's size. The manager's first answer to a new window takes the size
// asked for as the frame's, decorations and menu bar included: each start used to open smaller than the
// one before, down to the constraint layout's minimum, and never maximized.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "e2e_support.h"

using namespace orvel_e2e;

namespace {

// A screen no image set of the shipped skin matches exactly, so the window opens as a window, not full
// screen.
constexpr int kWideScreenWidth = 1440;
constexpr int kWideScreenHeight = 900;

class WindowSize : public EndToEnd {
 protected:
  void SetUp() override {
    EndToEnd::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_FALSE(findOnPath("openbox").empty()) << "openbox is missing: run scripts/install-deps.sh";
    desktop.reset();
    display = std::make_unique<PrivateDisplay>(screenWidth, screenHeight);
    ASSERT_TRUE(display->ok()) << "Xvfb did not start";
    desktop = std::make_unique<Desktop>(display->name());
    windowManager =
        startProgram({findOnPath("openbox")}, {{"DISPLAY", display->name()}, {"HOME", home->path()}},
                     home->path() + "/openbox.log");
    ASSERT_GT(windowManager, 0) << "openbox did not start";
    sleepMs(1000);
  }

  void TearDown() override {
    EndToEnd::TearDown();
    if (windowManager > 0) killProgram(windowManager);
  }

  // Starts the program and waits until its skin shows and its window stands still; the main window, or
  // nothing with the test failed.
  std::optional<unsigned long> startSettled() {
    const std::optional<unsigned long> main = start();
    const std::optional<Rect> shown = main ? desktop->geometry(*main) : std::nullopt;
    if (!shown || !waitForSkin(*shown)) return std::nullopt;
    settledGeometry(*main);
    return main;
  }

  // The skin's canvas, the window's client below its menu bar.
  Rect client(unsigned long main) {
    const std::optional<Rect> canvas = desktop->largestChild(main);
    EXPECT_TRUE(canvas) << "the main window has no canvas";
    return canvas.value_or(Rect{});
  }

  // The user gives the window a size of their own, 50 pixels narrower and 30 lower (above the layout's
  // smallest); the client it then has.
  Rect resizeAsUser(unsigned long main) {
    const Rect frame = desktop->geometry(main).value_or(Rect{});
    desktop->resizeWindow(main, frame.width - 50, frame.height - 30);
    settledGeometry(main);
    return client(main);
  }

  // Closes the window through the window manager's close (WM_DELETE_WINDOW) and answers the question.
  bool close(unsigned long main) {
    EXPECT_TRUE(desktop->closeWindow(main));
    return answerCloseQuestion();
  }

  // The mean brightness of area on the screen, looked at until it is light (150 or more: a light window in
  // front of the dark skin) or for at most the given seconds; 0, with the test failed, without a screenshot.
  double lightOnScreen(const Rect& area, int seconds) {
    double brightness = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (brightness < 150 && std::chrono::steady_clock::now() < deadline) {
      sleepMs(300);
      RgbImage screen;
      std::string error;
      if (!desktop->screenshot(screen, &error)) {
        ADD_FAILURE() << error;
        return 0;
      }
      brightness = meanBrightness(screen, area);
    }
    return brightness;
  }

  // How many small blots the window manager's title bar above client shows in the lowest quarter of its
  // text, the dots of the ellipsis it draws for a title that does not fit ("About Orvel" has no dot of
  // its own); -1 while the bar shows no text (not decorated yet). The bar's icon and buttons are left out.
  static int titleEllipsisDots(const RgbImage& screen, const Rect& client) {
    const int left = client.x + 24, right = client.x + client.width - 60;
    const int top = std::max(0, client.y - 24), bottom = client.y - 1;
    if (right - left < 8 || bottom <= top) return -1;
    // The bar's gradient runs down it: each row's most frequent colour is its ground, text differs.
    std::map<int, std::vector<bool>> ink;
    for (int y = top; y <= bottom; ++y) {
      std::map<unsigned long, int> counts;
      auto colour = [&](int x) {
        const uint8_t* p = screen.pixel(x, y);
        return (static_cast<unsigned long>(p[0]) << 16) | (p[1] << 8) | p[2];
      };
      for (int x = left; x < right; ++x) ++counts[colour(x)];
      unsigned long ground = 0;
      int most = 0;
      for (const auto& [c, n] : counts) {
        if (n > most) most = n, ground = c;
      }
      std::vector<bool>& row = ink[y];
      for (int x = left; x < right; ++x) {
        const unsigned long c = colour(x);
        int difference = 0;
        for (int shift : {16, 8, 0}) {
          difference += std::abs(static_cast<int>((c >> shift) & 255) - static_cast<int>((ground >> shift) & 255));
        }
        row.push_back(difference > 120);
      }
    }
    int textTop = -1, textBottom = -1;
    for (const auto& [y, row] : ink) {
      if (std::find(row.begin(), row.end(), true) == row.end()) continue;
      if (textTop < 0) textTop = y;
      textBottom = y;
    }
    if (textTop < 0 || textBottom - textTop < 5) return -1;
    const int lowestQuarter = textBottom - (textBottom - textTop + 1) / 4;
    int dots = 0, runTop = -1;
    for (int column = 0; column <= right - left; ++column) {
      int highest = -1;
      for (int y = textTop; column < right - left && y <= textBottom && highest < 0; ++y) {
        if (ink[y][column]) highest = y;
      }
      if (highest >= 0) {
        runTop = runTop < 0 ? highest : std::min(runTop, highest);
      } else if (runTop >= 0) {
        dots += runTop >= lowestQuarter ? 1 : 0;
        runTop = -1;
      }
    }
    return dots;
  }

  // The about box opened with the skin's button shows its whole title in the window manager's title bar,
  // and closes with Escape. The box was as narrow as its short text, and the bar cut the title to a few
  // letters around an ellipsis.
  void expectTheAboutBoxsTitleWhole(const SkinLayout& layout, const Rect& canvas) {
    clickControl(*desktop, layout, canvas, "about");
    const std::optional<unsigned long> box = desktop->waitForWindow("^About Orvel$", 60, 30, 15000);
    ASSERT_TRUE(box) << "the about box did not open";
    const std::optional<Rect> client = desktop->geometry(*box);
    ASSERT_TRUE(client);
    int dots = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (dots < 0 && std::chrono::steady_clock::now() < deadline) {
      sleepMs(300);
      dots = titleEllipsisDots(shot(), *client);
    }
    EXPECT_EQ(dots, 0) << "the about box's title bar shows " << (dots < 0 ? "no title" : "its title cut");
    ASSERT_TRUE(escapeWindow("^About Orvel$", 15000));
  }

  // The share of the pixels of area in before that differ from those of area moved by dx in after (by more
  // than 24 over the three channels): near 0 when what area showed moved by dx.
  static double movedMismatch(const RgbImage& before, const RgbImage& after, const Rect& area, int dx) {
    int differing = 0, counted = 0;
    for (int y = area.y; y < area.y + area.height; ++y) {
      for (int x = area.x; x < area.x + area.width; ++x) {
        if (x < 0 || x + dx < 0 || y < 0 || x >= before.width || x + dx >= after.width || y >= before.height)
          continue;
        const uint8_t* a = before.pixel(x, y);
        const uint8_t* b = after.pixel(x + dx, y);
        ++counted;
        differing += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 24 ? 1 : 0;
      }
    }
    return counted > 0 ? static_cast<double>(differing) / counted : 1.0;
  }

  // The splitter beside the browser dragged to the right, with real input, takes the browser's panel
  // (its background's edge and corners) and the track table's tool rows along; dragged back, all is as it
  // was. The panes moved alone: the panel stayed, and the widened browser ran under the tool rows.
  void expectTheBrowsersPanelFollowsItsSplitter(const SkinLayout& layout, const Rect& canvas) {
    constexpr int kShift = 60;
    const Rect splitter = layout.node("img_splitter_browser", -1);
    const Rect panel = layout.node("_browserpanel", -2);
    const Rect tools = layout.node("_listtools", -2);
    const int x = canvas.x + splitter.centerX(), y = canvas.y + splitter.centerY();
    // The pointer rests on the top bar's logo, where no hint covers the library.
    const Rect logo = layout.node("_logo", -2);
    desktop->moveTo(canvas.x + logo.centerX(), canvas.y + logo.centerY());
    sleepMs(300);
    const RgbImage before = shot();
    desktop->drag(x, y, x + kShift, y);
    desktop->moveTo(canvas.x + logo.centerX(), canvas.y + logo.centerY());
    sleepMs(500);
    const RgbImage after = shot();
    const Rect edge{canvas.x + panel.x + panel.width - 12, canvas.y + panel.y, 14, panel.height};
    // The tool rows' buttons: the narrowest table leaves them all their room.
    const Rect rows{canvas.x + tools.x, canvas.y + tools.y, 260, tools.height};
    EXPECT_LT(movedMismatch(before, after, edge, kShift), 0.03) << "the browser's panel did not follow";
    EXPECT_LT(movedMismatch(before, after, rows, kShift), 0.03) << "the tool rows did not follow";
    desktop->drag(x + kShift, y, x, y);
    desktop->moveTo(canvas.x + logo.centerX(), canvas.y + logo.centerY());
    sleepMs(500);
    const Rect library{canvas.x + panel.x, canvas.y + panel.y, tools.x + 260 - panel.x, panel.height};
    EXPECT_LT(movedMismatch(before, shot(), library, 0), 0.03) << "dragged back, the library is not as it was";
  }

  int screenWidth = kWideScreenWidth;
  int screenHeight = kWideScreenHeight;
  pid_t windowManager = -1;
};

// A display the shipped skin has an image set for: the skin's load shows it full screen.
class WindowSizeOnTheSkinsDisplay : public WindowSize {
 protected:
  WindowSizeOnTheSkinsDisplay() {
    screenWidth = 1920;
    screenHeight = 1080;
  }
};

TEST_F(WindowSize, TheUsersSizeAndMaximizedStateComeBackAtTheNextStart) {
  // First start: the skin's size (1280 x 720 here). At that size, as a new user finds it, the library's
  // splitter and the about box are tried too (a start of their own would cost more than they do).
  std::optional<unsigned long> main = startSettled();
  ASSERT_TRUE(main);
  Rect canvas = client(*main);
  EXPECT_EQ(canvas.width, 1280);
  EXPECT_EQ(canvas.height, 720);
  {
    SkinLayout layout;
    ASSERT_TRUE(layoutFor(canvas, "", layout));
    expectTheBrowsersPanelFollowsItsSplitter(layout, canvas);
    expectTheAboutBoxsTitleWhole(layout, canvas);
  }
  const Rect users = resizeAsUser(*main);
  EXPECT_LT(users.width, 1260);
  EXPECT_LT(users.height, 710);
  ASSERT_TRUE(close(*main));

  // Second start: the user's size. A double click on the title bar maximizes, which shows full screen.
  main = startSettled();
  ASSERT_TRUE(main);
  canvas = client(*main);
  EXPECT_EQ(canvas.width, users.width);
  EXPECT_EQ(canvas.height, users.height);
  const Rect placed = desktop->geometry(*main).value_or(Rect{});
  desktop->doubleClick(placed.centerX(), placed.y - 8);
  settledGeometry(*main);
  canvas = client(*main);
  EXPECT_EQ(canvas.width, kWideScreenWidth);
  EXPECT_EQ(canvas.height, kWideScreenHeight);
  ASSERT_TRUE(close(*main));

  // Third start: full screen again; the skin's maximize control brings back the user's size.
  main = startSettled();
  ASSERT_TRUE(main);
  canvas = client(*main);
  EXPECT_EQ(canvas.width, kWideScreenWidth);
  EXPECT_EQ(canvas.height, kWideScreenHeight);
  SkinLayout layout;
  ASSERT_TRUE(layoutFor(canvas, "", layout));
  clickControl(*desktop, layout, canvas, "maximize");
  settledGeometry(*main);
  canvas = client(*main);
  EXPECT_EQ(canvas.width, users.width);
  EXPECT_EQ(canvas.height, users.height);
  ASSERT_TRUE(close(*main));
}

// The first start shows the skin full screen; a user who left full screen finds the window as left at the
// next starts (the skin's load went full screen again at each), also after a start the system ended at once
// (its quit stored the size the window had on its way out of full screen, not the one it was given).
TEST_F(WindowSizeOnTheSkinsDisplay, AWindowLeftOutOfFullScreenComesBackSo) {
  std::optional<unsigned long> main = startSettled();
  ASSERT_TRUE(main);
  Rect canvas = client(*main);
  EXPECT_EQ(canvas.width, 1920);
  EXPECT_EQ(canvas.height, 1080);
  SkinLayout layout;
  ASSERT_TRUE(layoutFor(canvas, "", layout));
  clickControl(*desktop, layout, canvas, "maximize");
  settledGeometry(*main);
  const Rect users = resizeAsUser(*main);
  EXPECT_LT(users.width, 1900);
  EXPECT_LT(users.height, 1060);
  ASSERT_TRUE(close(*main));

  // A start the system ends while its no-sound-device box is up (the home has no sound device).
  ASSERT_TRUE(startUntilLogged("No sound device was found"));
  ASSERT_TRUE(desktop->waitForWindow("^No sound device$", 100, 40, 30000));
  ASSERT_EQ(kill(app, SIGTERM), 0);
  ASSERT_TRUE(waitForExit(app, 60000)) << "still running after the quit signal";
  app = -1;

  main = startSettled();
  ASSERT_TRUE(main);
  canvas = client(*main);
  EXPECT_EQ(canvas.width, users.width);
  EXPECT_EQ(canvas.height, users.height);
  ASSERT_TRUE(close(*main));
}

// A start that has to tell something (here: no sound device) while its window is back full screen: the
// box stands in front of the window, where the user sees and answers it. It stood behind, unseen, and the
// start waited for it: the window showed the skin's first frame and never went on.
TEST_F(WindowSizeOnTheSkinsDisplay, AStartsBoxShowsInFrontOfTheWindowBackFullScreen) {
  std::optional<unsigned long> main = startSettled();
  ASSERT_TRUE(main);
  ASSERT_EQ(client(*main).width, 1920) << "the first start is not full screen";
  ASSERT_TRUE(close(*main));

  ASSERT_TRUE(startUntilLogged("No sound device was found"));
  const std::optional<unsigned long> box = desktop->waitForWindow("^No sound device$", 100, 40, 30000);
  ASSERT_TRUE(box);
  // The box is light, the skin behind it dark: once drawn, its middle shows light pixels if it is in front.
  const std::optional<Rect> where = desktop->geometry(*box);
  ASSERT_TRUE(where);
  const Rect middle{where->x + where->width / 4, where->y + where->height / 4, where->width / 2,
                    where->height / 2};
  const double brightness = lightOnScreen(middle, 15);
  EXPECT_GE(brightness, 150) << "the box is not in front of the full-screen window";
  ASSERT_TRUE(escapeWindow("^No sound device$", 15000));
  // The start goes on: the empty library asks how to add music.
  ASSERT_TRUE(desktop->waitForWindow("^Add music$", 100, 40, 30000))
      << "the start did not go on after the box";
  ASSERT_TRUE(escapeWindow("^Add music$", 15000));
  main = desktop->waitForWindow("^Orvel$", 800, 600, 30000);
  ASSERT_TRUE(main);
  ASSERT_TRUE(close(*main));
}

// The video window opened with its button stays in front of the main window full screen, also once the main
// window has the keyboard back: the skin hides the button while the window shows, so a window covered by the
// main one was out of the DJ's reach.
TEST_F(WindowSizeOnTheSkinsDisplay, TheVideoWindowShowsInFrontOfTheWindowFullScreen) {
  const std::optional<unsigned long> main = startSettled();
  ASSERT_TRUE(main);
  const Rect canvas = client(*main);
  ASSERT_EQ(canvas.width, 1920) << "the first start is not full screen";
  SkinLayout layout;
  ASSERT_TRUE(layoutFor(canvas, "", layout));
  const std::optional<unsigned long> output = openVideoWindow(layout, canvas, *main);
  ASSERT_TRUE(output);
  // The window's lower edge, its full-screen button's light bar, lies on the dark skin: light on the screen
  // only if the video window is in front.
  const std::optional<Rect> where = desktop->geometry(*output);
  ASSERT_TRUE(where);
  const Rect bar{where->x + 20, where->y + where->height - 28, where->width - 40, 20};
  const double brightness = lightOnScreen(bar, 10);
  EXPECT_GE(brightness, 150) << "the video window is behind the full-screen window";
  ASSERT_TRUE(close(*main));
}

}  // namespace
