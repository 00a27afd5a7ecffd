#pragma once
// The end-to-end tests' fixture: a display of its own, a fresh home folder, the real orvel program started
// there (the language chooser of a first start answered with the keyboard) and quit through the skin's
// close control, the skin's layout asked of skin_rects at the window's real size, and waits on what the
// screen and the log show. Every wait is bounded. Test files share it: each TEST_F(EndToEnd, ...) starts
// the program at most once or twice.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "e2e_support.h"
#include "support/test_support.h"
#include "wav_tones.h"
#include "xwd_image.h"

namespace orvel_e2e {

inline constexpr int kScreenWidth = 1280;
inline constexpr int kScreenHeight = 800;
// The demo songs as the resources ship them: a tone each.
inline constexpr double kNightDriveHz = 440.0;
inline constexpr double kMorningRunHz = 587.33;
// The settings a user who once chose the file device has; the rest takes its defaults.
inline const char* const kFileOutputPreferences =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
    "<preferences version=\"100\">\n"
    "\t<pref name=\"AudioDevice\" value=\"File output\" type=\"3\" />\n"
    "</preferences>\n";

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "xwininfo"}) {
      ASSERT_FALSE(findOnPath(tool).empty()) << tool << " is missing: run scripts/install-deps.sh";
    }
    display = std::make_unique<PrivateDisplay>(kScreenWidth, kScreenHeight);
    ASSERT_TRUE(display->ok()) << "Xvfb did not start";
    desktop = std::make_unique<Desktop>(display->name());
    home = std::make_unique<orvel_test::TempDir>();
    data = home->path() + "/Documents/Halden-Orvel/";
  }

  void TearDown() override {
    if (app > 0) {
      killProgram(app);
      app = -1;
    }
    if (HasFailure()) {
      std::cerr << "---- the application's log:\n" << readText(logPath()) << "---- end of log\n";
      // ORVEL_E2E_KEEP=folder keeps the last screenshot and the log of a failed run.
      if (const char* keep = std::getenv("ORVEL_E2E_KEEP"); keep != nullptr && *keep != '\0') {
        if (lastShot.width > 0) writePng(std::string(keep) + "/last.png", lastShot);
        writeText(std::string(keep) + "/orvel.log", readText(logPath()));
      }
    }
  }

  std::string logPath() const { return home->path() + "/orvel.log"; }

  // The user's environment: the test's home folder, nothing of the test suite's.
  EnvChanges userEnvironment() const {
    return {{"HOME", home->path()}, {"DISPLAY", display->name()}, {"GDK_BACKEND", "x11"},
            {"ORVEL_TEST", ""},     {"XDG_CONFIG_HOME", ""},      {"XDG_DATA_HOME", ""},
            {"XDG_CACHE_HOME", ""}, {"NO_AT_BRIDGE", "1"},        {"GTK_MODULES", ""}};
  }

  // Starts the program; at a first start answers the language chooser (English is preselected) with the
  // keyboard; returns the main window once it is on screen. With an empty library the program asks at
  // once how to add music: unless the caller keeps that dialog, it is declined with Escape, as a user who
  // adds nothing now would, before the main window is returned.
  std::optional<unsigned long> start(bool declineAddDialog = true) {
    return startUntil(declineAddDialog, "");
  }

  // Starts the program and answers the language chooser as start() does, until the log of this start
  // holds text (what the start meets before its main window shows); false, with the test failed, when it
  // did not come within 60 s.
  bool startUntilLogged(const std::string& text) { return startUntil(false, text).has_value(); }

  std::optional<unsigned long> startUntil(bool declineAddDialog, const std::string& logged) {
    std::ofstream(logPath(), std::ios::app) << "==== start\n";
    app = startProgram({ORVEL_PROGRAM}, userEnvironment(), logPath());
    if (app <= 0) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool answered = false;
    while (std::chrono::steady_clock::now() < deadline) {
      if (waitForExit(app, 0)) {
        app = -1;
        ADD_FAILURE() << "the application ended during its start";
        return std::nullopt;
      }
      // The box is looked for before the log is read: the program logs what it meets before it shows a box
      // about it, so a box the caller waits for is always found with its line in the log, never escaped.
      const bool noSoundDeviceBox = !desktop->findWindows("^No sound device$").empty();
      if (!logged.empty() && logOfLatestStart().find(logged) != std::string::npos) return 0;
      if (noSoundDeviceBox && !escapeWindow("^No sound device$", 15000)) return std::nullopt;
      for (unsigned long w : desktop->findWindows("^Orvel$")) {
        const std::optional<Rect> r = desktop->geometry(w);
        if (!r) continue;
        if (r->width >= 600 && r->height >= 400) {
          if (!logged.empty()) continue;
          // Without a window manager the window may open partly off the screen: put it where the user
          // would have dragged it.
          if (r->x < 0 || r->y < 0 || r->x + r->width > display->width() ||
              r->y + r->height > display->height())
            desktop->moveWindow(w, 0, 0);
          if (!closeNoSoundDeviceBox()) return std::nullopt;
          if (declineAddDialog && !declineStartUpAddDialog()) return std::nullopt;
          return w;
        }
        // The language chooser: its choice has the focus, Tab reaches OK; or its OK button, at the right
        // end of its one row, clicked.
        if (!answered && r->width >= 150 && r->height >= 40) {
          if (languageByClick) {
            desktop->click(r->x + r->width - 45, r->centerY());
          } else {
            desktop->moveTo(r->centerX(), r->centerY());
            desktop->key("Tab");
            desktop->key("Return");
          }
          answered = true;
          languageAsked = true;
        }
      }
      sleepMs(250);
    }
    ADD_FAILURE() << (logged.empty() ? "no main window" : "no \"" + logged + "\" in the log")
                  << " within 60 s";
    return std::nullopt;
  }

  // Starts the program (as start() does), waits for its skin and asks its layout; false, with the test
  // failed, when a step did not come.
  bool startWithLayout(Rect& window, SkinLayout& layout, bool declineAddDialog = true) {
    const std::optional<unsigned long> started = start(declineAddDialog);
    const std::optional<Rect> geometry = started ? desktop->geometry(*started) : std::nullopt;
    EXPECT_TRUE(geometry) << "no main window";
    if (!geometry || !waitForSkin(*geometry)) return false;
    window = *geometry;
    return layoutFor(window, "", layout);
  }

  // The start-up add dialog, shown when the library is empty half a second into the program's ticks:
  // waits until the program told what the table and the library hold, and when empty, for the dialog, and
  // closes it with a real Escape. True once no add dialog is (or will be) on screen.
  bool declineStartUpAddDialog() {
    const std::string told = "start-up: the track table shows ";
    if (!waitForLog(told, 60000)) {
      ADD_FAILURE() << "the program did not tell what its track table shows within 60 s";
      return false;
    }
    if (logOfLatestStart().find("of the library's 0 tracks") == std::string::npos) return true;
    const std::optional<unsigned long> dialog = desktop->waitForWindow("^Add music$", 100, 40, 30000);
    if (!dialog) {
      ADD_FAILURE() << "no add dialog within 30 s although the track table is empty";
      return false;
    }
    return escapeWindow("^Add music$", 15000);
  }

  // A start on a machine without a sound card (any start that has not chosen "File output") tells the user
  // in a box, and goes on once the box is answered: the user reads it and closes it with Escape. Waits until
  // the start has ended (which it does only after the box went); true then, false when it did not end.
  bool closeNoSoundDeviceBox() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      if (!desktop->findWindows("^No sound device$").empty() && !escapeWindow("^No sound device$", 15000))
        return false;
      if (logOfLatestStart().find("dbg13 (init finished ok)") != std::string::npos) return true;
      sleepMs(200);
    }
    ADD_FAILURE() << "the start did not finish within 60 s";
    return false;
  }

  // Presses Escape with the pointer over the window named namePattern until no such window is visible
  // (at most timeoutMs); true when it went.
  bool escapeWindow(const std::string& namePattern, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
      const std::vector<unsigned long> shown = desktop->findWindows(namePattern);
      if (shown.empty()) return true;
      if (const std::optional<Rect> r = desktop->geometry(shown.front())) {
        desktop->moveTo(r->centerX(), r->centerY());
        desktop->key("Escape");
      }
      sleepMs(500);
    }
    ADD_FAILURE() << "the window " << namePattern << " stayed after Escape";
    return false;
  }

  // Waits (at most timeoutMs) until no window named namePattern is on the screen; true once none is.
  bool waitGone(const std::string& namePattern, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!desktop->findWindows(namePattern).empty()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      sleepMs(200);
    }
    return true;
  }

  // The sound device named device chosen as a user does: SETTINGS, the preferences' page "Audio Routing",
  // its device list opened and its entries clicked one after the other until the log tells that device
  // was chosen; the preferences closed with Escape, which keeps them. False (with the failure added) when
  // no entry of the list is it.
  bool chooseSoundDevice(const SkinLayout& layout, const Rect& window, const std::string& device) {
    const std::string wanted = "sound device '" + device + "' chosen";
    const auto latestChoice = [&] {
      const std::string log = logOfLatestStart();
      const size_t at = log.rfind("sound device '");
      return at == std::string::npos ? std::string() : log.substr(at, log.find('\n', at) - at);
    };
    const auto choicesTold = [&] {
      const std::string log = logOfLatestStart();
      size_t n = 0;
      for (size_t at = log.find("' chosen"); at != std::string::npos; at = log.find("' chosen", at + 1)) ++n;
      return n;
    };
    clickControl(*desktop, layout, window, "cfg");
    const std::optional<unsigned long> dialog = desktop->waitForWindow("^Preferences$", 400, 300, 15000);
    EXPECT_TRUE(dialog) << "SETTINGS did not open the preferences";
    const std::optional<Rect> box = dialog ? desktop->geometry(*dialog) : std::nullopt;
    if (!box) return false;
    // A window just mapped may not take a click yet.
    sleepMs(800);
    // The page "Audio Routing" (the second tab), then its device list (the page's first control). The
    // toolkit's theme draws the list's entries 29 pixels high inside a 4-pixel border.
    desktop->click(box->x + 154, box->y + 23);
    sleepMs(500);
    constexpr int kEntryHeight = 29, kBorder = 4;
    // The open list: a window of the program's name (X matches names without case) narrower than the main
    // window and the dialog.
    const auto listShown = [&](int boundMs) -> std::optional<Rect> {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
      do {
        for (unsigned long w : desktop->findWindows("^orvel$")) {
          const std::optional<Rect> r = desktop->geometry(w);
          if (r && r->width >= 100 && r->width < 600 && r->height >= 40) return r;
        }
        if (boundMs > 0) sleepMs(200);
      } while (std::chrono::steady_clock::now() < deadline);
      return std::nullopt;
    };
    bool chosen = false;
    for (int entry = 1; entry < 10 && !chosen; ++entry) {
      desktop->click(box->x + 179, box->y + 101);
      const std::optional<Rect> r = listShown(5000);
      if (!r) continue;
      sleepMs(600);
      shot();
      if (kBorder + entry * kEntryHeight >= r->height - kBorder) {
        desktop->key("Escape");
        break;
      }
      const std::string before = latestChoice();
      const size_t told = choicesTold();
      desktop->click(r->centerX(), r->y + kBorder + entry * kEntryHeight + kEntryHeight / 2);
      // An entry already chosen tells nothing new.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (choicesTold() == told && std::chrono::steady_clock::now() < deadline) sleepMs(200);
      chosen = latestChoice() == wanted;
      if (!chosen && latestChoice() == before) {
        for (int i = 0; i < 10 && listShown(0); ++i) sleepMs(200);
      }
    }
    EXPECT_TRUE(chosen) << "no entry of the device list chose " << device
                        << " (the latest: " << latestChoice() << ")";
    desktop->moveTo(box->centerX(), box->centerY());
    desktop->key("Escape");
    EXPECT_TRUE(waitGone("^Preferences$", 10000)) << "the preferences stayed open after Escape";
    return chosen;
  }

  // The log written since the latest start.
  std::string logOfLatestStart() const {
    const std::string log = readText(logPath());
    const size_t latest = log.rfind("==== start");
    return latest == std::string::npos ? log : log.substr(latest);
  }

  // Starts the program as a user who once chose the "File output" sound device, so that everything the
  // master plays lands in fileOutputPath(); the main window once it is on screen.
  std::optional<unsigned long> startWithFileOutput() {
    std::filesystem::create_directories(data + "Settings");
    EXPECT_TRUE(writeText(data + "Settings/preferences.xml", kFileOutputPreferences));
    return start();
  }
  std::string fileOutputPath() const { return data + "Recordings/File output.wav"; }

  // Quits through the skin's close control and answers the question with Return (yes is the default);
  // true when the program ended by itself within the bound.
  bool quit(const SkinLayout& layout, const Rect& window) {
    clickControl(*desktop, layout, window, "close");
    return answerCloseQuestion();
  }

  // Answers the close question with Return (yes is the default); true when the program ended by itself
  // within the bound.
  bool answerCloseQuestion() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(45);
    bool answered = false;
    while (std::chrono::steady_clock::now() < deadline) {
      if (const std::optional<int> status = waitForExit(app, 0)) {
        app = -1;
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "exit status " << *status;
        return true;
      }
      if (!answered) {
        for (unsigned long w : desktop->findWindows("^Orvel$")) {
          const std::optional<Rect> r = desktop->geometry(w);
          if (r && r->width < 600 && r->width >= 100 && r->height >= 40) {
            desktop->moveTo(r->centerX(), r->centerY());
            desktop->key("Return");
            answered = true;
          }
        }
      }
      sleepMs(250);
    }
    ADD_FAILURE() << "the application did not end within 45 s of its close";
    return false;
  }

  // The layout of the running window (and, with browseTo, the way through the browser tree there); the
  // shipped skin unless a skins folder and a skin name are given.
  bool layoutFor(const Rect& client, const std::string& browseTo, SkinLayout& layout,
                 const std::string& skinsFolder = "", const std::string& skinName = "Orvel") {
    std::vector<std::string> argv = {
        SKIN_RECTS_PROGRAM,
        skinsFolder.empty() ? orvel_test::sourceFile("resources/skins") : skinsFolder,
        skinName,
        std::to_string(display->width()),
        std::to_string(display->height()),
        std::to_string(client.width),
        std::to_string(client.height)};
    if (!browseTo.empty()) {
      argv.push_back("--browse");
      argv.push_back(browseTo);
    }
    std::string out, error;
    const int rc = runProgram(argv, {{"HOME", home->path()}, {"ORVEL_TEST", ""}}, 30000, &out);
    EXPECT_EQ(rc, 0) << "skin_rects failed:\n" << out;
    if (rc != 0) return false;
    const bool parsed = layout.parse(out, &error);
    EXPECT_TRUE(parsed) << error;
    return parsed;
  }

  // The whole screen now; the latest is kept for a failed run (ORVEL_E2E_KEEP).
  RgbImage shot() {
    RgbImage image;
    std::string error;
    EXPECT_TRUE(desktop->screenshot(image, &error)) << error;
    lastShot = image;
    return image;
  }

  // Waits (at most timeoutMs) until the rectangle of the window shows at least minimum light text pixels.
  bool waitForText(const Rect& window, const Rect& area, int minimum, int timeoutMs,
                   const std::string& what) {
    const Rect onScreen{window.x + area.x, window.y + area.y, area.width, area.height};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int seen = 0;
    do {
      seen = brightPixels(shot(), onScreen);
      if (seen >= minimum) return true;
      sleepMs(300);
    } while (std::chrono::steady_clock::now() < deadline);
    ADD_FAILURE() << what << ": no text within " << timeoutMs << " ms (" << seen << " light pixels)";
    return false;
  }

  // Waits (at most timeoutMs) until the track table shows exactly count rows with text (of its first
  // three).
  bool waitForRows(const SkinLayout& layout, const Rect& window, int count, int timeoutMs) {
    const Rect table = layout.node("playlist", -1);
    const int height = static_cast<int>(layout.rows.at("playlist").second);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int shown = -1;
    do {
      const RgbImage image = shot();
      shown = 0;
      for (int row = 0; row < 3; ++row) {
        const int y = rowPoint(layout, "playlist", window, row).second;
        if (brightPixels(image, Rect{window.x + table.x, y - height / 3, table.width, height / 2}) >= 20)
          ++shown;
      }
      if (shown == count) return true;
      sleepMs(300);
    } while (std::chrono::steady_clock::now() < deadline);
    ADD_FAILURE() << "the track table shows " << shown << " rows, not " << count << " (window at " << window.x
                  << ", " << window.y << ", " << window.width << " x " << window.height << "; table at "
                  << table.x << ", " << table.y << ", " << table.width << " x " << table.height
                  << ", rows from " << layout.rows.at("playlist").first << " every " << height << ")";
    return false;
  }

  // How bright a control of the skin shows on screen (its light, for a switch).
  double lightOf(const SkinLayout& layout, const Rect& window, const std::string& action, int deck = -1) {
    const Rect area = layout.node(action, deck);
    return meanBrightness(shot(), Rect{window.x + area.x, window.y + area.y, area.width, area.height});
  }

  // Presses a switch until its light says it took: brighter than darkLevel (its light when off, read
  // with the pointer elsewhere) plus a margin when on, not when off. A click a busy program lost is pressed
  // again, as a DJ would; a press is repeated only after its light stayed unchanged for 6 s. At most three
  // presses.
  bool switchTo(const SkinLayout& layout, const Rect& window, const std::string& action, int deck, bool on,
                double darkLevel) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      clickControl(*desktop, layout, window, action, deck);
      // Away from the switch: a control under the pointer shows lighter than its switched light.
      desktop->moveTo(window.x + 2, window.y + 2);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(6);
      while (std::chrono::steady_clock::now() < deadline) {
        if ((lightOf(layout, window, action, deck) > darkLevel + 8) == on) return true;
        sleepMs(200);
      }
    }
    ADD_FAILURE() << action << " did not switch " << (on ? "on" : "off") << ": its light "
                  << lightOf(layout, window, action, deck) << ", dark " << darkLevel;
    return false;
  }

  // Waits (at most boundMs) until the deck's clock runs, as seen on the screen: under the same title, its
  // elapsed time shows something new twice in a row, a little over a second apart. True once it does.
  bool waitUntilPlaying(const SkinLayout& layout, const Rect& window, int deck, int boundMs) {
    const Rect title = layout.node("deck_titlename", deck), elapsed = layout.node("deck_elapsed", deck);
    const auto look = [&] {
      const RgbImage image = shot();
      return std::make_pair(
          crop(image, window.x + title.x, window.y + title.y, title.width, title.height).rgb,
          crop(image, window.x + elapsed.x, window.y + elapsed.y, elapsed.width, elapsed.height).rgb);
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    auto last = look();
    int changes = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      sleepMs(1100);
      auto now = look();
      changes = now.first == last.first && now.second != last.second ? changes + 1 : 0;
      last = std::move(now);
      if (changes >= 2) return true;
    }
    return false;
  }

  // Waits (at most 30 s) until the window shows the skin: its panels, knobs and captions in many colours
  // (a blank or black window has a handful).
  bool waitForSkin(const Rect& window) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int colours = 0;
    do {
      colours = distinctColours(shot(), window);
      if (colours > 200) return true;
      sleepMs(300);
    } while (std::chrono::steady_clock::now() < deadline);
    ADD_FAILURE() << "the window shows no skin within 30 s (" << colours << " colours)";
    return false;
  }

  // The middle of row `row` of a track table or the browser, in screen pixels. The point sits 0.4 rows
  // into the row below the column header, which is inside the same row whether or not the table shows
  // its header.
  static std::pair<int, int> rowPoint(const SkinLayout& layout, const std::string& table, const Rect& window,
                                      int row) {
    const Rect r = layout.node(table, -1);
    const auto [top, height] = layout.rows.at(table);
    return {window.x + r.centerX(), window.y + static_cast<int>(top + (row + 0.4) * height)};
  }

  // Starts the program (with the extra preference lines) and opens the video window as a user does, with
  // a click on its button in the skin; then moves the main window down, as without a window manager it
  // would cover the video window (unless mainAside is false: a test that works in the main window first
  // moves it aside itself).
  bool startWithVideoWindow(const std::string& extraPrefs, unsigned long& mainWindow, unsigned long& video,
                            bool mainAside = true) {
    std::filesystem::create_directories(data + "Settings");
    const bool written = writeText(data + "Settings/preferences.xml",
                                   "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
                                   "<preferences version=\"100\">\n" +
                                       extraPrefs + "</preferences>\n");
    EXPECT_TRUE(written);
    const std::optional<unsigned long> main = written ? start() : std::nullopt;
    const std::optional<Rect> shown = main ? desktop->geometry(*main) : std::nullopt;
    if (!shown || !waitForSkin(*shown)) return false;
    const std::optional<Rect> window = settledGeometry(*main);
    SkinLayout layout;
    if (!window || !layoutFor(*window, "", layout)) return false;
    const std::optional<unsigned long> output = openVideoWindow(layout, *window, *main);
    if (!output) return false;
    if (mainAside) desktop->moveWindow(*main, 0, 420);
    desktop->moveWindow(*output, 20, 20);
    mainWindow = *main;
    video = *output;
    phase("the video window is open");
    return true;
  }

  // Clicks the skin's video button until the video window shows (at most three clicks, each given 10 s:
  // a click a busy program lost is pressed again); the window, or nothing with the test failed. The main
  // window then comes back to the front with the keyboard, as a window manager gives it to the window
  // clicked next (without one the keys would go on reaching the video window and its full-screen button,
  // and the video window would cover the decks).
  std::optional<unsigned long> openVideoWindow(const SkinLayout& layout, const Rect& window,
                                               unsigned long mainWindow) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      clickControl(*desktop, layout, window, "enable_video");
      if (const std::optional<unsigned long> output = desktop->waitForWindow("^Karaoke$", 100, 100, 10000)) {
        // The main window is raised and given the keyboard until it keeps it for half a second (the video
        // window is mapped over it, and a window manager may hand it the focus a moment after it is seen).
        desktop->focus(mainWindow);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        int kept = 0;
        while (kept < 2 && std::chrono::steady_clock::now() < deadline) {
          if (desktop->focusedWindow() != mainWindow) {
            desktop->focus(mainWindow);
            kept = 0;
          } else {
            ++kept;
          }
          sleepMs(250);
        }
        return output;
      }
    }
    ADD_FAILURE() << "the video button did not open the video window";
    return std::nullopt;
  }

  // Puts the main window back and quits through its close control.
  bool quitWithVideoWindow(unsigned long mainWindow) {
    desktop->moveWindow(mainWindow, 0, 0);
    sleepMs(300);
    const std::optional<Rect> back = desktop->geometry(mainWindow);
    EXPECT_TRUE(back);
    SkinLayout layout;
    return back && layoutFor(*back, "", layout) && quit(layout, *back);
  }

  // Opens the demo songs' folder in the browser tree (layout asked with it as the place to browse to) and
  // loads its first song into deck A and its second into deck B, as a user does: a click on the row, a
  // click on the deck's load button, until the deck shows a title. False, with the failure added, when a
  // step does not show within its bound. Any folder browsed to does as well; with exactRows false the
  // table need only show text: a program still in its first layout (before its captions filled) draws the
  // rows elsewhere than the settled layout says, though the row points still land in the right rows.
  bool loadOneDemoSongIntoEachDeck(const SkinLayout& layout, const Rect& window, bool exactRows = true) {
    if (layout.browseClickX < 0) {
      ADD_FAILURE() << "no way to the demo songs' folder in the browser tree";
      return false;
    }
    desktop->click(window.x + layout.browseClickX, window.y + layout.browseClickY);
    for (const std::string& key : layout.browseKeys) desktop->key(key);
    if (exactRows ? !waitForRows(layout, window, 2, 15000)
                  : !waitForText(window, layout.node("playlist", -1), 60, 15000, "the track table")) {
      ADD_FAILURE() << "the demo songs' folder is not in the track table";
      return false;
    }
    for (int deck = 0; deck < 2; ++deck) {
      const auto [rowX, rowY] = rowPoint(layout, "playlist", window, deck);
      desktop->click(rowX, rowY);
      clickControl(*desktop, layout, window, "deck_load", deck);
      if (!waitForText(window, layout.node("deck_titlename", deck), 20, 15000, "the deck's title"))
        return false;
    }
    return true;
  }

  // Tells how far the run got and when (the test's output shows where the time goes).
  void phase(const char* what) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::cout << "e2e: " << what << " at " << seconds << " s" << std::endl;
  }

  // What the master played in the latest run (the File output device's recording) as the two demo songs'
  // tones, per tenth of a second (classifyWindows: "A" Morning Run, "B" Night Drive, each at its own
  // pitch unless a key shift moved it); fails the calling test when the recording cannot be read. samples
  // and rate, when given, receive the recording.
  std::vector<std::string> heardSongs(std::vector<float>* samples = nullptr, int* rate = nullptr,
                                      double morningRunHz = kMorningRunHz,
                                      double nightDriveHz = kNightDriveHz) {
    std::vector<float> read;
    int readRate = 0;
    std::string error;
    const bool ok = readWavMono(data + "Recordings/File output.wav", read, readRate, &error);
    EXPECT_TRUE(ok && readRate > 0) << error;
    if (!ok || readRate <= 0) return {};
    std::vector<std::string> windows = classifyWindows(read, readRate, morningRunHz, nightDriveHz, 0.1);
    if (samples != nullptr) *samples = std::move(read);
    if (rate != nullptr) *rate = readRate;
    return windows;
  }

  // The window's place and size once they stopped changing (the program may size its window again after
  // the skin shows): the same in reads a second apart, within 15 s.
  std::optional<Rect> settledGeometry(unsigned long w) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    std::optional<Rect> last = desktop->geometry(w);
    while (std::chrono::steady_clock::now() < deadline) {
      sleepMs(1000);
      const std::optional<Rect> now = desktop->geometry(w);
      if (now && last && now->x == last->x && now->y == last->y && now->width == last->width &&
          now->height == last->height)
        return now;
      last = now;
    }
    return last;
  }

  // Where slot 1's pad is on screen: on its row of the sampler column, the first light pixels (its
  // number) left of the loop switch. The skin may still show its first layout, before the captions filled
  // (the decks' times, the clock), in which the column sits further right than the settled layout says;
  // the row and the loop switch are the same in both. (-1, -1) when no number shows within 30 s.
  // Another pad of the column is found the same way by its node and its row's loop switch.
  std::pair<int, int> slotPadOnScreen(const SkinLayout& layout, const Rect& window,
                                      const std::string& padNode = "sampler1_play",
                                      const std::string& loopNode = "sampler1_loop") {
    const Rect pad = layout.node(padNode, -1), loop = layout.node(loopNode, -1);
    const Rect panel = layout.node("_samplerpanel", -2);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    do {
      const RgbImage image = shot();
      for (int x = window.x + panel.x; x < window.x + loop.x; ++x) {
        if (brightPixels(image, Rect{x, window.y + pad.y + 3, 1, pad.height - 6}) > 0)
          return {x + 2, window.y + pad.centerY()};
      }
      sleepMs(500);
    } while (std::chrono::steady_clock::now() < deadline);
    return {-1, -1};
  }

  // Waits (at most timeoutMs) until the log of the latest start holds text.
  bool waitForLog(const std::string& text, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
      if (logOfLatestStart().find(text) != std::string::npos) return true;
      sleepMs(200);
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
  }

  // Whether a start answers the language chooser with a click on its OK button instead of the keyboard,
  // and whether any start of the test met the chooser.
  bool languageByClick = false;
  bool languageAsked = false;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  std::unique_ptr<PrivateDisplay> display;
  std::unique_ptr<Desktop> desktop;
  RgbImage lastShot;
  std::unique_ptr<orvel_test::TempDir> home;
  std::string data;
  pid_t app = -1;
};

}  // namespace orvel_e2e
