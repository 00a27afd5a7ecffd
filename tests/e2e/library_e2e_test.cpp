// The library end to end, with real key and pointer events on the shipped skin. A DJ whose library holds
// three songs types part of one's name in the search box: the track table shows that song alone; a double
// click on its row loads it into deck A, whose title then shows; PLAY plays it, and the recording of the
// master holds that song's tone and neither of the others'. A DJ whose library is empty is asked at the
// start how to add music: Escape declines and adds nothing; Return takes the default, "Add a folder",
// whose folder chooser, cancelled, closes the question too.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "e2e_support.h"
#include "support/test_support.h"
#include "wav_tones.h"
#include "xwd_image.h"

namespace fs = std::filesystem;
using namespace orvel_e2e;

namespace {

struct Song {
  const char* title;
  double hz;
};
// Tones far enough apart for the output's analysis to tell them apart in 0.1 s windows.
constexpr Song kSongs[] = {{"Harbour Lights", 523.25}, {"Desert Wind", 392.0}, {"Silver Rain", 659.25}};
constexpr int kSongRate = 44100;
constexpr double kSongSeconds = 30.0;

bool writeToneSong(const std::string& path, double hz) {
  const size_t frames = static_cast<size_t>(kSongRate * kSongSeconds);
  std::vector<int16_t> samples(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    const auto value = static_cast<int16_t>(std::lround(12000.0 * std::sin(2.0 * M_PI * hz * i / kSongRate)));
    samples[2 * i] = samples[2 * i + 1] = value;
  }
  return orvel_test::writeWav16(path, samples, 2, kSongRate);
}

// The pixels of image inside rect, row by row (clipped to the image).
std::vector<uint8_t> pixelsOf(const RgbImage& image, const Rect& rect) {
  std::vector<uint8_t> pixels;
  for (int y = std::max(rect.y, 0); y < std::min(rect.y + rect.height, image.height); ++y) {
    for (int x = std::max(rect.x, 0); x < std::min(rect.x + rect.width, image.width); ++x) {
      const size_t i = (static_cast<size_t>(y) * image.width + x) * 3;
      pixels.insert(pixels.end(), image.rgb.begin() + i, image.rgb.begin() + i + 3);
    }
  }
  return pixels;
}

// The library a DJ left: the songs' records and the collection list holding them.
std::string libraryFile(const std::vector<std::string>& paths) {
  std::ostringstream xml;
  xml << "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
      << "<database version=\"1\">\n<tracks>\n";
  for (size_t i = 0; i < paths.size(); ++i) {
    xml << "<track id=\"" << i << "\" arti=\"Orvel Tests\" titl=\"" << kSongs[i].title << "\" fnam=\""
        << paths[i] << "\" />\n";
  }
  xml << "</tracks>\n<lists>\n  <list name=\"special\" type=\"200\" subtype=\"0\" cursor=\"0\">\n";
  for (size_t i = 0; i < paths.size(); ++i) xml << "    <item id=\"" << i << "\"/>\n";
  xml << "  </list>\n</lists>\n</database>\n";
  return xml.str();
}

TEST_F(EndToEnd, ADjFindsASongByTypingItsNameAndLoadsItWithADoubleClick) {
  fs::create_directories(data + "Settings");
  ASSERT_TRUE(writeText(data + "Settings/preferences.xml", kFileOutputPreferences));
  const std::string music = home->path() + "/Music/";
  fs::create_directories(music);
  std::vector<std::string> paths;
  for (const Song& song : kSongs) {
    paths.push_back(music + song.title + ".wav");
    ASSERT_TRUE(writeToneSong(paths.back(), song.hz));
  }
  fs::create_directories(data + "Database");
  ASSERT_TRUE(writeText(data + "Database/database.xml", libraryFile(paths)));

  Rect window;
  SkinLayout layout;
  ASSERT_TRUE(startWithLayout(window, layout));
  // A library with songs is not asked how to add music.
  EXPECT_NE(logOfLatestStart().find("start-up: the track table shows 3 rows"), std::string::npos);
  EXPECT_EQ(logOfLatestStart().find("FAddDialog"), std::string::npos);
  ASSERT_TRUE(waitForRows(layout, window, 3, 15000)) << "the collection";
  phase("the collection shows");

  // ---- part of a name, typed as a DJ would, lower case
  clickControl(*desktop, layout, window, "et_search");
  desktop->type("harb");
  ASSERT_TRUE(waitForRows(layout, window, 1, 15000)) << "the search results";
  phase("the search found one song");

  // ---- a double click on the result loads it into deck A: its title (an invitation to drop a track
  // while empty) changes, deck B's does not. A loaded machine may deliver the two presses too close
  // together for a double click: then the DJ double-clicks again.
  const Rect titleA = layout.node("deck_titlename", 0), titleB = layout.node("deck_titlename", 1);
  const Rect titleAOnScreen{window.x + titleA.x, window.y + titleA.y, titleA.width, titleA.height};
  const Rect titleBOnScreen{window.x + titleB.x, window.y + titleB.y, titleB.width, titleB.height};
  const RgbImage before = shot();
  const auto [rowX, rowY] = rowPoint(layout, "playlist", window, 0);
  bool loaded = false;
  RgbImage after;
  for (int attempt = 0; attempt < 3 && !loaded; ++attempt) {
    desktop->doubleClick(rowX, rowY);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(6);
    while (!loaded && std::chrono::steady_clock::now() < deadline) {
      after = shot();
      loaded = pixelsOf(after, titleAOnScreen) != pixelsOf(before, titleAOnScreen);
      if (!loaded) sleepMs(300);
    }
  }
  ASSERT_TRUE(loaded) << "deck A's title did not change after three double clicks on the result";
  EXPECT_GE(brightPixels(after, titleAOnScreen), 20) << "deck A's title";
  EXPECT_TRUE(pixelsOf(after, titleBOnScreen) == pixelsOf(before, titleBOnScreen)) << "deck B was loaded too";
  phase("deck A shows the song");

  // ---- PLAY, a few seconds of it in the recording, and the close
  const std::string output = data + "Recordings/File output.wav";
  const auto opened = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!fs::exists(output) && std::chrono::steady_clock::now() < opened) sleepMs(200);
  ASSERT_TRUE(fs::exists(output)) << "the file device did not open";
  clickControl(*desktop, layout, window, "deck_playlive", 0);
  sleepMs(4000);
  ASSERT_TRUE(quit(layout, window));
  phase("the application ended");

  std::vector<float> samples;
  int rate = 0;
  std::string error;
  ASSERT_TRUE(readWavMono(output, samples, rate, &error)) << error;
  ASSERT_GT(rate, 0);
  // The song found, alone: against each other song, only its tone sounds, for seconds.
  for (const Song& other : {kSongs[1], kSongs[2]}) {
    const std::vector<std::string> windows = classifyWindows(samples, rate, kSongs[0].hz, other.hz, 0.1);
    const std::vector<ToneRun> runs = toneRuns(windows, 5);
    std::ostringstream told;
    for (const ToneRun& run : runs) told << run.label << " for " << run.length / 10.0 << " s; ";
    ASSERT_EQ(runs.size(), 1u) << other.title << ": " << told.str();
    EXPECT_EQ(runs[0].label, "A") << other.title << ": " << told.str();
    EXPECT_GE(runs[0].length, 20u) << told.str();
  }
}

// A library's tracks are not always in the track table when the start looks (a large library reaches it
// later; a file without the collection list shows none there at first): the start must not take the
// empty table for an empty library and ask how to add music.
TEST_F(EndToEnd, ALibraryWithTracksIsNotAskedHowToAddMusic) {
  constexpr int kTracks = 20000;
  for (const bool withCollection : {true, false}) {
    SCOPED_TRACE(withCollection ? "the collection list in the file" : "no collection list in the file");
    std::ostringstream xml;
    xml << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n<database "
           "version=\"1\">\n<tracks>\n";
    for (int i = 0; i < kTracks; ++i)
      xml << "<track id=\"" << i << "\" arti=\"Orvel Tests\" titl=\"Song " << i << "\" fnam=\"/music/Song "
          << i << ".mp3\" />\n";
    xml << "</tracks>\n";
    if (withCollection) {
      xml << "<lists>\n  <list name=\"special\" type=\"200\" subtype=\"0\" cursor=\"0\">\n";
      for (int i = 0; i < kTracks; ++i) xml << "    <item id=\"" << i << "\"/>\n";
      xml << "  </list>\n</lists>\n";
    }
    xml << "</database>\n";
    fs::create_directories(data + "Database");
    ASSERT_TRUE(writeText(data + "Database/database.xml", xml.str()));

    Rect window;
    SkinLayout layout;
    ASSERT_TRUE(startWithLayout(window, layout));
    EXPECT_NE(logOfLatestStart().find("of the library's 20000 tracks"), std::string::npos)
        << logOfLatestStart();
    sleepMs(3000);
    EXPECT_TRUE(desktop->findWindows("^Add music$").empty()) << "asked how to add music";
    EXPECT_EQ(logOfLatestStart().find("FAddDialog"), std::string::npos);
    ASSERT_TRUE(quit(layout, window));
    EXPECT_NE(readText(data + "Database/database.xml").find("Song 19999.mp3"), std::string::npos);
  }
}

// Under a window manager (its frame takes room) the add box is laid out by what it holds and centred on
// the main window: every button shows its label. It used to open squeezed in a corner of the screen, its
// buttons thin bars without labels and its message cut.
TEST_F(EndToEnd, TheAddBoxShowsItsButtonsLabelledCentredOnTheMainWindow) {
  const std::string openbox = findOnPath("openbox");
  ASSERT_FALSE(openbox.empty()) << "openbox is missing: run scripts/install-deps.sh";
  struct WindowManager {
    pid_t pid;
    ~WindowManager() {
      if (pid > 0) killProgram(pid);
    }
  } windowManager{startProgram({openbox, "--sm-disable"},
                               {{"DISPLAY", display->name()}, {"HOME", home->path()}},
                               home->path() + "/openbox.log")};
  ASSERT_GT(windowManager.pid, 0);
  sleepMs(1000);
  const std::optional<unsigned long> mainWindow = start(false);
  ASSERT_TRUE(mainWindow);
  const std::optional<unsigned long> box = desktop->waitForWindow("^Add music$", 100, 40, 60000);
  ASSERT_TRUE(box) << "no add box";
  const Rect main = desktop->geometry(*mainWindow).value_or(Rect{});
  const Rect place = desktop->geometry(*box).value_or(Rect{});
  EXPECT_NEAR(place.centerX(), main.centerX(), 40) << "the add box is not centred on the main window";
  EXPECT_NEAR(place.centerY(), main.centerY(), 60) << "the add box is not centred on the main window";
  sleepMs(1000);
  // The buttons' row, the lower part of the box: their labels are dark text on light buttons.
  const RgbImage image = shot();
  const Rect row{place.x, place.y + place.height * 3 / 5, place.width, place.height * 2 / 5};
  EXPECT_GE(greyPixels(image, row, 0, 110), 200) << "the buttons show no labels";
}

TEST_F(EndToEnd, AnEmptyLibraryIsAskedHowToAddMusicAndTheDjMayDecline) {
  // ---- Escape declines: no chooser opens, nothing is added
  std::optional<unsigned long> mainWindow = start(false);
  ASSERT_TRUE(mainWindow);
  std::optional<Rect> window = desktop->geometry(*mainWindow);
  ASSERT_TRUE(window);
  const std::optional<unsigned long> dialog = desktop->waitForWindow("^Add music$", 100, 40, 60000);
  ASSERT_TRUE(dialog) << "no add dialog at a start with an empty library";
  EXPECT_TRUE(waitForLog("FAddDialog param=0, tag=100, deck=-1", 5000));
  ASSERT_TRUE(escapeWindow("^Add music$", 15000));
  sleepMs(1000);
  EXPECT_TRUE(desktop->findWindows("^Choose a (file|folder)$").empty()) << "Escape opened a chooser";
  ASSERT_TRUE(waitForSkin(*window));
  SkinLayout layout;
  ASSERT_TRUE(layoutFor(*window, "", layout));
  ASSERT_TRUE(quit(layout, *window));
  EXPECT_EQ(readText(data + "Database/database.xml").find("<track "), std::string::npos)
      << "declining added tracks";
  phase("Escape declined");

  // ---- Return takes the default way, a folder: its chooser opens over the dialog; cancelling it closes
  // both
  mainWindow = start(false);
  ASSERT_TRUE(mainWindow);
  window = desktop->geometry(*mainWindow);
  ASSERT_TRUE(window);
  const std::optional<unsigned long> again = desktop->waitForWindow("^Add music$", 100, 40, 60000);
  ASSERT_TRUE(again) << "no add dialog at the second start";
  const std::optional<Rect> place = desktop->geometry(*again);
  ASSERT_TRUE(place);
  desktop->moveTo(place->centerX(), place->centerY());
  desktop->key("Return");
  const std::optional<unsigned long> chooser = desktop->waitForWindow("^Choose a folder$", 100, 100, 30000);
  ASSERT_TRUE(chooser) << "Return did not open the folder chooser";
  ASSERT_TRUE(escapeWindow("^Choose a folder$", 15000));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!desktop->findWindows("^Add music$").empty() && std::chrono::steady_clock::now() < deadline)
    sleepMs(200);
  EXPECT_TRUE(desktop->findWindows("^Add music$").empty()) << "the add dialog stayed after the chooser";
  ASSERT_TRUE(waitForSkin(*window));
  SkinLayout second;
  ASSERT_TRUE(layoutFor(*window, "", second));
  ASSERT_TRUE(quit(second, *window));
  phase("the cancelled chooser closed the add dialog");
}

}  // namespace
