// The system's quit request (SIGTERM at logout, SIGINT from a terminal, SIGHUP when it goes) that comes
// while a modal dialog is on screen: the dialog goes, the program shuts down once, saving everything, and
// the process ends. With the close question up it used to run the whole shut-down inside the question's
// loop and then stay there, over a dead window; with "Add music" up it aborted ("free(): invalid pointer":
// the closing window deleted the dialog its caller still had on its stack); with the damaged-library box
// or a folder chooser up it never ended.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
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

class QuitSignal : public EndToEnd {
 protected:
  // Sends the quit signal and expects what a quit must give: the process ends by itself with status 0,
  // the shut-down ran once, and the settings and the library are on disk.
  void quitBySignal(int signal) {
    ASSERT_EQ(kill(app, signal), 0);
    const std::optional<int> status = waitForExit(app, 60000);
    ASSERT_TRUE(status) << "still running 60 s after signal " << signal;
    app = -1;
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "exit status " << *status;
    const std::string log = readText(logPath());
    EXPECT_EQ(occurrences(log, "UninitializeApplication finished ok"), 1) << log;
    // The log names who asked: this test's process.
    EXPECT_NE(log.find("signal " + std::to_string(signal) + " came from process " + std::to_string(getpid()) +
                       " '"),
              std::string::npos)
        << log;
    EXPECT_TRUE(fs::is_regular_file(data + "Settings/preferences.xml"));
    EXPECT_TRUE(fs::is_regular_file(data + "Database/database.xml"));
  }
};

TEST_F(QuitSignal, TheSystemsQuitWhileTheCloseQuestionIsUpEndsTheProgramOnce) {
  Rect window;
  SkinLayout layout;
  ASSERT_TRUE(startWithLayout(window, layout));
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
    clickControl(*desktop, layout, window, "close");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!(asked = questionShows()) && std::chrono::steady_clock::now() < deadline) sleepMs(250);
  }
  ASSERT_TRUE(asked) << "no close question after four clicks on the close control, 15 s apart";

  quitBySignal(SIGTERM);
}

TEST_F(QuitSignal, TheSystemsQuitWhileAddMusicIsUpEndsTheBoxAndTheProgram) {
  ASSERT_TRUE(start(false));
  ASSERT_TRUE(desktop->waitForWindow("^Add music$", 100, 40, 30000)) << "no add dialog at a first start";
  quitBySignal(SIGTERM);
}

TEST_F(QuitSignal, TheTerminalsInterruptWhileAFolderChooserIsUpEndsItAndTheProgram) {
  ASSERT_TRUE(start(false));
  const std::optional<unsigned long> add = desktop->waitForWindow("^Add music$", 100, 40, 30000);
  ASSERT_TRUE(add) << "no add dialog at a first start";
  // Return takes the add box's default way, a folder; the folder chooser opens.
  const std::optional<Rect> box = desktop->geometry(*add);
  ASSERT_TRUE(box);
  desktop->moveTo(box->centerX(), box->centerY());
  desktop->key("Return");
  ASSERT_TRUE(desktop->waitForWindow("^Choose a folder$", 100, 100, 30000)) << "no folder chooser";
  quitBySignal(SIGINT);
}

// A library file damaged in one record: the box tells the user, and the tracks that could be read are
// already saved while it asks, so neither a kill nor a quit then loses them.
TEST_F(QuitSignal, AHangUpWhileTheDamagedLibraryBoxIsUpKeepsTheRecoveredTracks) {
  fs::create_directories(data + "Database");
  const std::string damaged = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") +
                              "<database version=\"1\">\n<tracks>\n" +
                              "<track id=\"0\" fnam=\"/music/One.mp3\" />\n" +
                              "<track id=\"1\" fnam=\"/music/Caf\xE9/Two.mp3\" />\n" +
                              "<track id=\"2\" fnam=\"/music/Three.mp3\" />\n</tracks>\n</database>\n";
  ASSERT_TRUE(writeText(data + "Database/database.xml", damaged));
  ASSERT_TRUE(startUntilLogged("was damaged"));
  const auto boxShows = [&] {
    for (unsigned long w : desktop->findWindows("^Orvel$")) {
      const std::optional<Rect> r = desktop->geometry(w);
      if (r && r->height < 400 && r->width >= 100 && r->height >= 40) return true;
    }
    return false;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!boxShows() && std::chrono::steady_clock::now() < deadline) sleepMs(250);
  ASSERT_TRUE(boxShows()) << "no box about the damaged library";
  const auto saved = [&] {
    const std::string library = readText(data + "Database/database.xml");
    return occurrences(library, "<track ") == 2 && library.find("One.mp3") != std::string::npos &&
           library.find("Three.mp3") != std::string::npos;
  };
  EXPECT_TRUE(saved()) << "the recovered tracks are not saved while the box asks:\n"
                       << readText(data + "Database/database.xml");

  quitBySignal(SIGHUP);
  EXPECT_TRUE(saved()) << readText(data + "Database/database.xml");
}

// The other kinds of modal box, each opened as a user opens it, then the quit signal.
struct DialogCase {
  const char* name;
  const char* title;  // the box's window name, a regular expression
  int signal;
  friend void PrintTo(const DialogCase& kind, std::ostream* out) { *out << kind.name; }
};

class QuitSignalWithDialog : public QuitSignal, public ::testing::WithParamInterface<DialogCase> {
 protected:
  // Opens the case's box with real input; true once it shows.
  bool openDialog(const DialogCase& kind) {
    const std::string name = kind.name;
    if (name == "no sound device") return startUntilLogged("No sound device was found");
    Rect window;
    SkinLayout layout;
    if (!layoutStart(window, layout, name == "singer" ? data + "DemoSongs" : "")) return false;
    if (name == "recording") {
      clickControl(*desktop, layout, window, "recording_audio");
      return true;
    }
    // The singer dialog: the demo songs in the track table, the rotation in the side table, a double
    // click on a song asks who sings it (again when the table was not ready for the first).
    desktop->click(window.x + layout.browseClickX, window.y + layout.browseClickY);
    for (const std::string& key : layout.browseKeys) desktop->key(key);
    if (!waitForRows(layout, window, 2, 15000)) return false;
    clickControl(*desktop, layout, window, "sidelist_rotation_list");
    sleepMs(500);
    const auto [x, y] = rowPoint(layout, "playlist", window, 0);
    for (int attempt = 0; attempt < 3; ++attempt) {
      desktop->doubleClick(x, y);
      if (desktop->waitForWindow(kind.title, 100, 40, 5000)) return true;
    }
    return false;
  }

  bool layoutStart(Rect& window, SkinLayout& layout, const std::string& browseTo) {
    const std::optional<unsigned long> main = start();
    const std::optional<Rect> shown = main ? desktop->geometry(*main) : std::nullopt;
    if (!shown || !waitForSkin(*shown)) return false;
    const std::optional<Rect> settled = settledGeometry(*main);
    if (!settled) return false;
    window = *settled;
    return layoutFor(window, browseTo, layout);
  }
};

TEST_P(QuitSignalWithDialog, EndsTheBoxAndTheProgram) {
  const DialogCase kind = GetParam();
  ASSERT_TRUE(openDialog(kind)) << kind.name;
  ASSERT_TRUE(desktop->waitForWindow(kind.title, 100, 40, 30000)) << "no " << kind.name << " box";
  quitBySignal(kind.signal);
}

INSTANTIATE_TEST_SUITE_P(Boxes, QuitSignalWithDialog,
                         ::testing::Values(DialogCase{"singer", "^Please enter the singer's name$", SIGTERM},
                                           DialogCase{"recording", "^Save the recording$", SIGTERM},
                                           DialogCase{"no sound device", "^No sound device$", SIGINT}),
                         [](const ::testing::TestParamInfo<DialogCase>& info) {
                           std::string name;
                           for (const char c : std::string(info.param.name))
                             if (c != ' ') name += c;
                           return name;
                         });

}  // namespace
