// The about box and the info window of a running main window under the display: the about box through the
// modal runner, really shown by the toolkit, read back from the X server and closed with the Return key;
// the info window with the shipped picture, its pixels read back, hidden by its close box and shown again
// in the same place, posted from another thread, and destroyed by a forced close.

#include "main_dj/info_windows.h"

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "common/language_tables.h"
#include "common/zr_files_platform.h"
#include "gui/zr_info_window.h"
#include "gui/zr_message_dialogs.h"
#include "main_dj/settings_keys.h"
#include "main_dj/shell_state.h"
#include "main_dj/zr_shell.h"
#include "main_window_rig.h"
#include "support/display_required.h"
#include "support/test_support.h"

// Xlib's macros (None, Status) clash with the test framework's names: included after it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using orvel_test::MainWindowRig;
using orvel_test::pumpUntil;

// A viewable top-level X window named name (searched under the root, any depth); 0 when there is none.
Window findViewableWindow(Display* display, Window under, const std::string& name) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, under, &root, &parent, &children, &count) == 0) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    char* title = nullptr;
    XWindowAttributes attributes{};
    if (XFetchName(display, children[i], &title) != 0 && title != nullptr) {
      if (name == title && XGetWindowAttributes(display, children[i], &attributes) != 0 &&
          attributes.map_state == IsViewable)
        found = children[i];
      XFree(title);
    }
    if (found == 0) found = findViewableWindow(display, children[i], name);
  }
  if (children != nullptr) XFree(children);
  return found;
}

// The window's pixels as the X server shows them, as 0xRRGGBB values row by row; empty when unreadable.
struct Shot {
  int width = 0, height = 0;
  std::vector<unsigned long> pixels;
  unsigned long at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
Shot readWindow(Display* display, Window window) {
  Shot shot;
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0) return shot;
  // The window may be unmapped or moved between the look-up and the read: the X server then answers
  // BadMatch, which the toolkit's handler would take as the program's own fault. A missed read is tried
  // again at the next look.
  XSync(display, False);
  XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  XSync(display, False);
  XSetErrorHandler(previous);
  if (image == nullptr) return shot;
  auto channel = [](unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0ul;
    int shift = 0;
    while (((mask >> shift) & 1ul) == 0) ++shift;
    return ((pixel & mask) >> shift) * 255ul / (mask >> shift);
  };
  shot.width = attributes.width;
  shot.height = attributes.height;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      shot.pixels.push_back(channel(p, image->red_mask) << 16 | channel(p, image->green_mask) << 8 |
                            channel(p, image->blue_mask));
    }
  }
  XDestroyImage(image);
  return shot;
}

size_t distinctColours(const Shot& shot) {
  return std::set<unsigned long>(shot.pixels.begin(), shot.pixels.end()).size();
}

// What the about box's runner saw: the box's text and title, how it looked on the screen, and how it ended.
struct AboutSeen {
  std::string message, title;
  size_t colours = 0;
  int width = 0, height = 0;
  int returned = -1;
  bool shownOnScreen = false;
};
AboutSeen aboutSeen;

// Lets the toolkit show the box for real; a timer on the main thread waits until the X server shows it
// drawn (its text and button in many colours), keeps what it saw, and presses Return with the pointer on
// it, as a user would. After 20 s without success it presses Escape.
int showAndAnswerWithReturn(wxDialog& dialog) {
  if (auto* box = dynamic_cast<wxMessageDialogBase*>(&dialog)) {
    aboutSeen.message = box->GetMessage().utf8_str().data();
  }
  aboutSeen.title = dialog.GetTitle().utf8_str().data();
  const std::string title = aboutSeen.title;
  const auto started = std::chrono::steady_clock::now();
  auto lastPress = started - std::chrono::seconds(10);
  wxTimer timer;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    Display* display = wxGetX11Display();
    const Window window = findViewableWindow(display, DefaultRootWindow(display), title);
    const auto now = std::chrono::steady_clock::now();
    wxUIActionSimulator input;
    if (now - started > std::chrono::seconds(20)) {
      if (now - lastPress > std::chrono::seconds(1)) {
        input.Char(WXK_ESCAPE);
        lastPress = now;
      }
      return;
    }
    if (window == 0) return;
    const Shot shot = readWindow(display, window);
    if (distinctColours(shot) < 8) return;  // mapped, not drawn yet
    aboutSeen.shownOnScreen = true;
    aboutSeen.colours = std::max(aboutSeen.colours, distinctColours(shot));
    aboutSeen.width = shot.width;
    aboutSeen.height = shot.height;
    if (now - lastPress < std::chrono::seconds(2)) return;  // the last press may still be on its way
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), shot.width / 2, shot.height / 2, &x,
                          &y, &child);
    input.MouseMove(x, y);
    wxYield();
    input.Char(WXK_RETURN);
    lastPress = now;
  });
  timer.Start(50);
  aboutSeen.returned = dialog.ShowModal();
  timer.Stop();
  return aboutSeen.returned;
}

class InfoWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!orvel_test::ensureToolkitForRenderThread()) ORVEL_SKIP_WITHOUT_DISPLAY() << "no display";
    static const bool handlers = (wxInitAllImageHandlers(), true);
    (void)handlers;
    rig = std::make_unique<MainWindowRig>();
    ASSERT_TRUE(rig->waitForSkinPasses(1, 10000));
  }
  void TearDown() override {
    setModalRunner(nullptr);
    SetResourcesDirOverride_Apple(nullptr);
    ClearLanguageTables();
    if (ZRInfoWindow* info = infoFrame()) info->Close(true);
    pumpUntil([] { return infoFrame() == nullptr; }, 5000);
    rig.reset();
  }
  std::unique_ptr<MainWindowRig> rig;
};

TEST_F(InfoWindows, TheAboutBoxShowsTheVersionAndClosesWithReturn) {
  // The shipped English texts give the box its caption (the tables are emptied again for the other tests).
  ASSERT_TRUE(LoadLanguage(ZRString(orvel_test::sourceFile("resources/languages/english.xml"))));
  for (const bool ide : {false, true}) {
    theShell().runFromIDE = ide;
    aboutSeen = AboutSeen{};
    setModalRunner(&showAndAnswerWithReturn);
    FAboutApp(1, 0, -1, nullptr);
    setModalRunner(nullptr);
    theShell().runFromIDE = false;
    EXPECT_EQ(aboutSeen.message, std::string("Orvel - v") + kOrvelVersion + (ide ? " (IDE)" : ""));
    EXPECT_EQ(aboutSeen.title, "About Orvel");
    EXPECT_TRUE(aboutSeen.shownOnScreen) << "the box never showed on the X server";
    // Drawn: its text and its button, not a blank window.
    EXPECT_GT(aboutSeen.colours, 20u);
    EXPECT_GT(aboutSeen.width, 60);
    EXPECT_EQ(aboutSeen.returned, wxID_OK) << "closed by Return, not by the test's Escape";
    // Gone from the screen once answered.
    EXPECT_TRUE(pumpUntil(
        [] {
          Display* display = wxGetX11Display();
          return findViewableWindow(display, DefaultRootWindow(display), aboutSeen.title) == 0;
        },
        5000));
  }
}

// The shipped picture, as the X server shows the window: the info window's size is the picture's, and
// its pixels are the picture's.
TEST_F(InfoWindows, TheInfoWindowShowsTheShippedPictureAndComesBackWhereItWasLeft) {
  wxImage shipped;
  ASSERT_TRUE(shipped.LoadFile(wxString::FromUTF8(orvel_test::sourceFile("resources/images/info.png"))));
  SetResourcesDirOverride_Apple((orvel_test::sourceFile("resources") + "/").c_str());

  FShowInfoWindow(0, 0, -1, nullptr);
  ZRInfoWindow* info = infoFrame();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->GetTitle(), "Info");
  EXPECT_EQ(info->GetClientSize(), shipped.GetSize());
  Display* display = wxGetX11Display();
  Shot shot;
  // The picture is drawn by the window's paint: wait until a pixel in its middle is the picture's.
  auto showsThePicture = [&] {
    const Window window = findViewableWindow(display, DefaultRootWindow(display), "Info");
    if (window == 0) return false;
    shot = readWindow(display, window);
    if (shot.width < shipped.GetWidth() || shot.height < shipped.GetHeight() || distinctColours(shot) <= 20)
      return false;
    // Painted: the picture's own colour in the window's middle (another window's text over a window not
    // painted yet has many colours too).
    const wxPoint client = info->GetClientAreaOrigin();
    const int x = shipped.GetWidth() / 2, y = shipped.GetHeight() / 2;
    return shot.at(x + client.x, y + client.y) ==
           (static_cast<unsigned long>(shipped.GetRed(x, y)) << 16 |
            static_cast<unsigned long>(shipped.GetGreen(x, y)) << 8 | shipped.GetBlue(x, y));
  };
  ASSERT_TRUE(pumpUntil(showsThePicture, 10000)) << "the info window is not on the screen";
  // The window may hold a frame around its client area; the picture is at the client's origin.
  const wxPoint client = info->GetClientAreaOrigin();
  int same = 0, compared = 0;
  for (int y = 5; y < shipped.GetHeight(); y += 7) {
    for (int x = 5; x < shipped.GetWidth(); x += 7) {
      const unsigned long want = static_cast<unsigned long>(shipped.GetRed(x, y)) << 16 |
                                 static_cast<unsigned long>(shipped.GetGreen(x, y)) << 8 |
                                 shipped.GetBlue(x, y);
      const int sx = x + client.x, sy = y + client.y;
      if (sx >= shot.width || sy >= shot.height) continue;
      ++compared;
      same += shot.at(sx, sy) == want;
    }
  }
  ASSERT_GT(compared, 1000);
  EXPECT_GT(same, compared * 95 / 100) << same << " of " << compared << " pixels are the picture's";

  // Its close box hides it; the action shows the same window again where the user left it.
  info->Move(31, 43);
  const wxPoint left = info->GetPosition();
  EXPECT_FALSE(info->Close(false)) << "the close is refused";
  EXPECT_TRUE(pumpUntil([&] { return !info->IsShown(); }, 5000));
  EXPECT_TRUE(
      pumpUntil([&] { return findViewableWindow(display, DefaultRootWindow(display), "Info") == 0; }, 5000));
  // From another thread (a controller or a script) the window is shown on the main thread.
  std::thread([] { FShowInfoWindow(0, 0, -1, nullptr); }).join();
  EXPECT_TRUE(pumpUntil([&] { return info->IsShown(); }, 5000));
  EXPECT_EQ(infoFrame(), info);
  EXPECT_EQ(info->GetPosition(), left);
  EXPECT_TRUE(pumpUntil(showsThePicture, 10000)) << "shown again";

  // A forced close destroys it; the next use makes a new one.
  info->Close(true);
  EXPECT_TRUE(pumpUntil([] { return infoFrame() == nullptr; }, 5000));
}

// The main window's Help menu: About and Preferences under their standard ids; About chosen with the
// keyboard as a user would (the menu's mnemonic, then Return on its first item) shows the about box.
TEST_F(InfoWindows, TheHelpMenuHoldsAboutAndPreferencesAndAboutShowsTheBox) {
  wxMenuBar* bar = rig->frame().GetMenuBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->GetMenuCount(), 1u);
  EXPECT_EQ(bar->GetMenuLabel(0), "&Help");
  wxMenu* help = bar->GetMenu(0);
  ASSERT_EQ(help->GetMenuItemCount(), 2u);
  EXPECT_EQ(help->FindItemByPosition(0)->GetId(), wxID_ABOUT);
  EXPECT_EQ(help->FindItemByPosition(0)->GetItemLabel(), "&About...");
  EXPECT_EQ(help->FindItemByPosition(1)->GetId(), wxID_PREFERENCES);
  EXPECT_EQ(help->FindItemByPosition(1)->GetItemLabel(), "&Preferences...");
  // The skin keeps its whole size below the bar.
  EXPECT_EQ(rig->frame().GetClientSize(), wxSize(MainWindowRig::kWidth, MainWindowRig::kHeight));

  ASSERT_TRUE(LoadLanguage(ZRString(orvel_test::sourceFile("resources/languages/english.xml"))));
  aboutSeen = AboutSeen{};
  setModalRunner(&showAndAnswerWithReturn);
  rig->frame().Raise();
  rig->frame().SetFocus();
  orvel_test::pumpUntil([] { return false; }, 300);
  // A click on the bar's "Help" opens the menu, Down and Return take its first item; again until the box
  // came (a click the window was not ready for is lost).
  const wxPoint menuAt = rig->frame().GetScreenPosition() + wxPoint(20, 10);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (aboutSeen.returned == -1 && std::chrono::steady_clock::now() < deadline) {
    wxUIActionSimulator input;
    input.MouseMove(menuAt);
    input.MouseClick();
    orvel_test::pumpUntil([] { return false; }, 400);
    input.Char(WXK_DOWN);
    input.Char(WXK_RETURN);
    orvel_test::pumpUntil([] { return aboutSeen.returned != -1; }, 1500);
  }
  setModalRunner(nullptr);
  EXPECT_EQ(aboutSeen.title, "About Orvel");
  EXPECT_TRUE(aboutSeen.shownOnScreen) << "the about box never showed";
  EXPECT_EQ(aboutSeen.returned, wxID_OK);
}

// Without its picture (a broken installation) the info window still opens, empty, and nothing fails.
TEST_F(InfoWindows, WithoutItsPictureTheInfoWindowOpensEmpty) {
  orvel_test::TempDir empty;
  SetResourcesDirOverride_Apple((empty.path() + "/").c_str());
  FShowInfoWindow(0, 0, -1, nullptr);
  ASSERT_NE(infoFrame(), nullptr);
  EXPECT_FALSE(infoFrame()->bitmap.IsOk());
  EXPECT_TRUE(infoFrame()->IsShown());
}

}  // namespace
