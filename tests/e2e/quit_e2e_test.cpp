// The system's quit request (SIGTERM, as at logout) that comes while the close question is on screen: the
// question goes, the program shuts down once, saving everything, and the process ends. It used to run the
// whole shut-down inside the question's loop and then stay in the question, over a dead window, until it
// was killed.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "e2e_fixture.h"
#include "e2e_support.h"

namespace fs = std::filesystem;
using namespace orvel_e2e;

namespace {

int occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(EndToEnd, TheSystemsQuitWhileTheCloseQuestionIsUpEndsTheProgramOnce) {
  Rect window;
  SkinLayout layout;
  ASSERT_TRUE(startWithLayout(window, layout));
  const Rect close = layout.node("close", -1);
  // The question: a small window of the program's name beside the main window. A busy program may lose
  // a click: the close is clicked again while no question shows (a close while the question is up asks
  // nothing more).
  const auto questionShows = [&] {
    for (unsigned long w : desktop->findWindows("^Orvel$")) {
      const std::optional<Rect> r = desktop->geometry(w);
      if (r && r->width < 600 && r->width >= 100 && r->height >= 40) return true;
    }
    return false;
  };
  bool asked = false;
  for (int click = 0; click < 4 && !asked; ++click) {
    desktop->click(window.x + close.centerX(), window.y + close.centerY());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!(asked = questionShows()) && std::chrono::steady_clock::now() < deadline) sleepMs(250);
  }
  ASSERT_TRUE(asked) << "no close question after four clicks on the close control, 15 s apart";

  ASSERT_EQ(kill(app, SIGTERM), 0);
  const std::optional<int> status = waitForExit(app, 60000);
  ASSERT_TRUE(status) << "still running 60 s after the quit request";
  app = -1;
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "exit status " << *status;
  const std::string log = readText(logPath());
  EXPECT_EQ(occurrences(log, "UninitializeApplication finished ok"), 1) << log;
  EXPECT_TRUE(fs::is_regular_file(data + "Settings/preferences.xml"));
  EXPECT_TRUE(fs::is_regular_file(data + "Database/database.xml"));
}

}  // namespace
