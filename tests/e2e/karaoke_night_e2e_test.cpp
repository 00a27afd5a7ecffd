// A karaoke night from a first start in an empty home to a second start, done only with what a host has,
// once per output rig (output_rig.h): on the "File output" device, and on a private JACK server's device
// chosen as a user's sound card. The rig's sound device is chosen in the preferences with clicks (nothing
// is written into the settings by the test), the video window is opened with its button, three singers
// are added through the singer dialog, each with a key shift of their own (every dialog coming at the
// first double click, no other box), and NEXT SINGER, each press taken at once, calls them one after the
// other. Read back: the singers listed on the video window, hidden while a singer's karaoke graphics play
// and back once the song is stopped; each singer's song heard in the master at its singer's key (as the
// rig heard it); singers.xml and the rotation on disk. At the second start the device, the video window, the
// rotation and the singers' names are found again (the singer dialog completes a name from them), and the
// system's quit request while the singer dialog is open ends the program with status 0 and its files saved.
//
// Each song is a steady tone of its own with a karaoke picture (a CDG) beside it, so that the pitch heard
// tells both which song played and at which key.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "karaoke_records.h"
#include "output_rig.h"
#include "support/media_encoder.h"
#include "video_pictures.h"
#include "wav_tones.h"

namespace fs = std::filesystem;

namespace orvel_e2e {
namespace {

constexpr int kRate = 44100;
constexpr const char* kSingerDialog = "^Please enter the singer's name$";

// The night's songs, as the track table sorts them, each a tone at its own pitch.
struct NightSong {
  const char* title;
  double hz;
};
constexpr NightSong kSongs[] = {{"Amber Lights", 330.0}, {"Blue Harbour", 440.0}, {"Cedar Road", 550.0}};

// The singers in the order they are added, the song (its row in the table) each asks for and its key.
struct NightSinger {
  const char* name;
  int row;
  int keyUps;  // semitones, down when negative
};
constexpr NightSinger kSingers[] = {{"Anna", 1, 2}, {"Bob", 2, -1}, {"Cleo", 0, 1}};

double singerHz(const NightSinger& singer) {
  return kSongs[singer.row].hz * std::pow(2.0, singer.keyUps / 12.0);
}

std::vector<int16_t> toneAt(double hz, int seconds) {
  std::vector<int16_t> samples(static_cast<size_t>(seconds) * kRate * 2);
  for (size_t i = 0; i < samples.size() / 2; ++i) {
    const auto v =
        static_cast<int16_t>(std::lround(9000 * std::sin(2 * M_PI * hz * static_cast<double>(i) / kRate)));
    samples[2 * i] = samples[2 * i + 1] = v;
  }
  return samples;
}

std::string field(const std::map<std::string, std::string>& row, const char* name) {
  const auto found = row.find(name);
  return found == row.end() ? std::string() : found->second;
}

// The night, run once per output rig (the test's parameter names the rig: "FileOutput", "Jack").
class KaraokeNight : public EndToEnd, public ::testing::WithParamInterface<const char*> {
 protected:
  void click(const std::string& action, int deck = -1) {
    clickControl(*desktop, layout, window, action, deck);
  }
  Rect onScreen(const std::string& action, int deck) const {
    const Rect r = layout.node(action, deck);
    return Rect{window.x + r.x, window.y + r.y, r.width, r.height};
  }
  double heardSoFar() { return rig->heardSoFar(); }

  // The main window where the host works, the video window mostly off the screen.
  void videoWindowAside() {
    desktop->moveWindow(mainWindow, 0, 0);
    desktop->moveWindow(video, 860, display->height() - 40);
    sleepMs(300);
  }
  // The video window in full view, the main window moved down.
  void lookAtTheVideoWindow() {
    desktop->moveWindow(mainWindow, 0, 420);
    desktop->moveWindow(video, 20, 20);
    sleepMs(500);
  }

  // A window the program should not show: a failed assertion's box or any other alert.
  void expectNoAlert(const std::string& when) {
    for (const char* pattern : {"[Aa]lert", "[Aa]ssert", "[Ee]rror", "[Ww]arning"})
      EXPECT_TRUE(desktop->findWindows(pattern).empty()) << "a box \"" << pattern << "\" " << when;
  }

  // The singers list's lines on the video window (singerLineLights).
  std::vector<int> singerLines(const RgbImage& image) {
    const std::optional<Rect> area = desktop->geometry(video);
    return area ? singerLineLights(image, *area) : std::vector<int>{};
  }
  // Waits (at most 20 s) until the video window (in view) lists `count` singers; the last look.
  bool waitForSingerLines(int count, RgbImage* seen = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::vector<int> lines;
    do {
      const RgbImage image = shot();
      lines = singerLines(image);
      int lit = 0;
      for (int pixels : lines) lit += pixels >= 20 ? 1 : 0;
      if (lines.size() == 3 && lit == count && (count == 3 || lines[count] < 5)) {
        if (seen != nullptr) *seen = image;
        return true;
      }
      sleepMs(300);
    } while (std::chrono::steady_clock::now() < deadline);
    if (const char* keep = std::getenv("ORVEL_E2E_KEEP"); keep != nullptr && *keep != '\0') {
      if (const std::optional<Rect> area = desktop->geometry(video))
        writePng(std::string(keep) + "/singers-" + std::to_string(count) + ".png",
                 crop(lastShot, area->x, area->y, area->width, area->height));
    }
    std::string told;
    for (int pixels : lines) told += std::to_string(pixels) + " ";
    ADD_FAILURE() << "the video window does not list " << count << " singers (light pixels per line: " << told
                  << ")";
    return false;
  }

  // Asks for a singer with a double click on the track table's row, as a host does: types the name (or
  // its start and F5 for the dialog's completion), steps the key field and confirms from the name field.
  // The number of double clicks the dialog took to come (0 when it did not).
  int openSingerDialog(int row) {
    const auto [x, y] = rowPoint(layout, "playlist", window, row);
    for (int attempt = 1; attempt <= 3; ++attempt) {
      desktop->doubleClick(x, y);
      if (const std::optional<unsigned long> dialog = desktop->waitForWindow(kSingerDialog, 100, 40, 5000)) {
        if (const std::optional<Rect> r = desktop->geometry(*dialog))
          desktop->moveTo(r->centerX(), r->centerY());
        sleepMs(300);
        return attempt;
      }
    }
    return 0;
  }
  bool fillSingerDialog(const std::string& typed, bool complete, int keyUps) {
    desktop->type(typed);
    if (complete) desktop->key("F5");
    desktop->key("Tab");
    for (int i = 0; i < std::abs(keyUps); ++i) desktop->key(keyUps > 0 ? "Up" : "Down");
    desktop->key("shift+Tab");
    desktop->key("Return");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!desktop->findWindows(kSingerDialog).empty()) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the singer dialog for " << typed << " stayed open";
        return false;
      }
      sleepMs(200);
    }
    return true;
  }

  // Types into the search field in place of what it held, until the track table shows one song.
  bool findInLibrary(const std::string& typed) {
    click("et_search");
    for (int i = 0; i < 12; ++i) desktop->key("BackSpace");
    desktop->type(typed);
    return waitForRows(layout, window, 1, 15000);
  }

  std::vector<uint8_t> titlePixels() {
    const Rect r = onScreen("deck_titlename", 0);
    return crop(shot(), r.x, r.y, r.width, r.height).rgb;
  }
  bool waitHeard(double seconds, int boundMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    while (heardSoFar() < seconds) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      sleepMs(200);
    }
    return true;
  }
  // NEXT SINGER, once: deck A shows another title and plays. The master's seconds once it plays.
  std::optional<double> nextSinger() {
    const std::vector<uint8_t> before = titlePixels();
    click("load_next_singer");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (titlePixels() == before && std::chrono::steady_clock::now() < deadline) sleepMs(300);
    if (titlePixels() == before) {
      ADD_FAILURE() << "NEXT SINGER did not load deck A";
      return std::nullopt;
    }
    if (!waitUntilPlaying(layout, window, 0, 60000)) {
      ADD_FAILURE() << "deck A did not play the singer's song";
      return std::nullopt;
    }
    return heardSoFar();
  }

  // The picture of the video window where the environment variable says (scripts/make-screenshot.sh
  // makes the README's picture so).
  void saveScreenshot(const char* variable, const RgbImage& image, const Rect& area) {
    const char* path = std::getenv(variable);
    if (path == nullptr || *path == '\0') return;
    EXPECT_TRUE(writePng(path, crop(image, area.x, area.y, area.width, area.height)))
        << variable << "=" << path;
  }

  std::unique_ptr<OutputRig> rig;
  unsigned long mainWindow = 0, video = 0;
  Rect window;
  SkinLayout layout;
  std::string songs;
};

TEST_P(KaraokeNight, FromAFirstStartToASecond) {
  // The night lasts a minute and a half: the JACK rig's recorder holds five.
  rig = makeRig(GetParam(), data, 300);
  ASSERT_NE(rig, nullptr) << GetParam();
  std::string why;
  if (!rig->prepare(&why)) GTEST_SKIP() << why;
  songs = home->path() + "/Music/Karaoke Night";
  fs::create_directories(songs);
  for (const NightSong& song : kSongs) {
    const std::string base = songs + "/" + song.title;
    ASSERT_EQ(orvel_test::encodeAudio(base + ".mp3", "mp3", "libmp3lame",
                                      toneAt(song.hz, kPictureSongSeconds), 2, kRate),
              "");
    ASSERT_TRUE(makeSegmentsCdg(base + ".cdg"));
  }

  // ---- a first start: the language, the missing sound card's box and the add dialog answered
  const std::optional<unsigned long> main = start();
  ASSERT_TRUE(main);
  EXPECT_TRUE(languageAsked) << "a first start did not ask for the language";
  mainWindow = *main;
  desktop->moveWindow(mainWindow, 0, 0);
  const std::optional<Rect> first = desktop->geometry(mainWindow);
  ASSERT_TRUE(first && waitForSkin(*first));
  const std::optional<Rect> settled = settledGeometry(mainWindow);
  ASSERT_TRUE(settled);
  window = *settled;
  ASSERT_TRUE(layoutFor(window, songs, layout));
  ASSERT_TRUE(chooseSoundDevice(layout, window, rig->device()));
  EXPECT_EQ(rig->deviceProblem(logOfLatestStart()), "") << "the program is not on " << rig->name();
  ASSERT_TRUE(rig->programStarted(30000)) << "the rig did not hear the program's output";
  phase("the sound device was chosen in the preferences");
  const std::optional<unsigned long> output = openVideoWindow(layout, window, mainWindow);
  ASSERT_TRUE(output);
  video = *output;
  videoWindowAside();

  // ---- the night's songs in the track table, the rotation in the side table
  ASSERT_GE(layout.browseClickX, 0) << "no way to the songs' folder in the browser tree";
  desktop->click(window.x + layout.browseClickX, window.y + layout.browseClickY);
  for (const std::string& key : layout.browseKeys) desktop->key(key);
  ASSERT_TRUE(waitForRows(layout, window, 3, 15000)) << "the night's songs in the track table";
  click("sidelist_rotation_list");
  sleepMs(500);

  // ---- three singers, each with a song and a key shift. The table is ready once the first dialog
  // came: each later double click opens the dialog at once.
  for (size_t i = 0; i < std::size(kSingers); ++i) {
    const NightSinger& singer = kSingers[i];
    const int clicks = openSingerDialog(singer.row);
    ASSERT_GT(clicks, 0) << "no singer dialog for " << singer.name;
    if (i > 0) {
      EXPECT_EQ(clicks, 1) << "a double click on a row was lost before " << singer.name << "'s dialog";
    }
    expectNoAlert(std::string("with the singer dialog for ") + singer.name);
    ASSERT_TRUE(fillSingerDialog(singer.name, false, singer.keyUps));
    expectNoAlert(std::string("after the singer dialog for ") + singer.name);
  }
  lookAtTheVideoWindow();
  ASSERT_TRUE(waitForSingerLines(3));
  videoWindowAside();
  phase("three singers are listed on the video window");

  // ---- NEXT SINGER three times: each singer's song, sung (played) for a while, then stopped by the host.
  // The singers' songs come on deck A: the host has the crossfader over there, for the sound and the
  // pictures.
  const Rect fader = onScreen("crossfader", -1);
  desktop->drag(fader.centerX(), fader.centerY(), fader.x + 1, fader.centerY());
  std::vector<double> sung;
  for (size_t i = 0; i < std::size(kSingers); ++i) {
    const std::optional<double> playing = nextSinger();
    ASSERT_TRUE(playing) << kSingers[i].name;
    sung.push_back(*playing);
    if (i == 0) {
      // While a singer sings, the video window shows the song's picture and no list over it.
      lookAtTheVideoWindow();
      const std::optional<Rect> area = desktop->geometry(video);
      ASSERT_TRUE(area);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      RgbImage image = shot();
      while (segmentShown(image, *area) < 0 && std::chrono::steady_clock::now() < deadline) {
        sleepMs(300);
        image = shot();
      }
      EXPECT_GE(segmentShown(image, *area), 0) << "the karaoke song's picture is not on the video window";
      for (int pixels : singerLines(image)) EXPECT_LT(pixels, 5) << "the singers list covers the song";
      saveScreenshot("ORVEL_E2E_VIDEO_SCREENSHOT", image, *area);
      videoWindowAside();
    }
    sleepMs(2500);
    EXPECT_TRUE(waitHeard(*playing + 3.5, 60000)) << "the master did not go on";
    click("deck_playlive", 0);
    sleepMs(1500);
    if (i == 0) {
      // Between the first and the second singer the singers list comes back over the song's still
      // picture, the singer who just sang still on top.
      lookAtTheVideoWindow();
      RgbImage seen;
      const std::optional<Rect> area = desktop->geometry(video);
      ASSERT_TRUE(area);
      if (waitForSingerLines(3, &seen)) saveScreenshot("ORVEL_E2E_SINGERS_SCREENSHOT", seen, *area);
      videoWindowAside();
    }
    phase((std::string(kSingers[i].name) + " has sung").c_str());
  }
  expectNoAlert("after the singers were called");
  // Anna and Bob have sung and are listed no more; Cleo, called last, is.
  lookAtTheVideoWindow();
  EXPECT_TRUE(waitForSingerLines(1));
  desktop->moveWindow(mainWindow, 0, 0);
  sleepMs(300);
  ASSERT_TRUE(quit(layout, window));
  phase("the close");

  // ---- what the master played: each singer's song at the singer's key
  std::vector<float> master;
  int rate = 0;
  std::string error;
  ASSERT_TRUE(rig->heard(master, rate, &error)) << error;
  for (size_t i = 0; i < std::size(kSingers); ++i) {
    const auto from = static_cast<size_t>(sung[i] * rate), to = static_cast<size_t>((sung[i] + 2.0) * rate);
    ASSERT_LE(to, master.size()) << kSingers[i].name << "'s song is not in the master";
    const double heard = crossingsPerSecond(master, from, to, rate);
    std::cout << kSingers[i].name << " sang at " << heard << " Hz (the song at " << kSongs[kSingers[i].row].hz
              << " Hz, " << kSingers[i].keyUps << " semitones)" << std::endl;
    EXPECT_NEAR(heard, singerHz(kSingers[i]), singerHz(kSingers[i]) * 0.01) << kSingers[i].name << "'s song";
  }

  // ---- on disk: the device, the singers' names and the rotation as the host left it
  EXPECT_NE(readText(data + "Settings/preferences.xml")
                .find("name=\"AudioDevice\" value=\"" + rig->device() + "\""),
            std::string::npos)
      << "the chosen device is not kept";
  const std::vector<std::string> names = storedSingers(readText(data + "Database/singers.xml"));
  EXPECT_EQ(names, (std::vector<std::string>{"Anna", "Bob", "Cleo"})) << "singers.xml";
  std::vector<std::map<std::string, std::string>> rows =
      rotationRows(readText(data + "Database/database.xml"));
  ASSERT_EQ(rows.size(), 3u) << "the rotation in database.xml";
  EXPECT_EQ(field(rows[0], "singerName"), "Cleo");
  EXPECT_EQ(std::atof(field(rows[0], "kadj").c_str()), 1.0) << "Cleo's key";
  EXPECT_EQ(field(rows[1], "singerName"), "Anna");
  EXPECT_EQ(field(rows[1], "id"), "-1") << "Anna has sung: her slot is empty";
  EXPECT_EQ(field(rows[2], "singerName"), "Bob");
  EXPECT_EQ(field(rows[2], "id"), "-1") << "Bob has sung: his slot is empty";

  // ---- the second start: the device kept, the video window open again with the rotation's list
  languageAsked = false;
  const std::optional<unsigned long> again = start();
  ASSERT_TRUE(again);
  EXPECT_FALSE(languageAsked) << "the second start asked for the language again";
  EXPECT_NE(logOfLatestStart().find("sound device '" + rig->device() + "' chosen"), std::string::npos)
      << "the second start is not on the chosen device";
  mainWindow = *again;
  const std::optional<unsigned long> reopened = desktop->waitForWindow("^Karaoke$", 100, 100, 30000);
  ASSERT_TRUE(reopened) << "the video window was not kept open";
  video = *reopened;
  videoWindowAside();
  const std::optional<Rect> shown = desktop->geometry(mainWindow);
  ASSERT_TRUE(shown && waitForSkin(*shown));
  const std::optional<Rect> settledAgain = settledGeometry(mainWindow);
  ASSERT_TRUE(settledAgain);
  window = *settledAgain;
  ASSERT_TRUE(layoutFor(window, "", layout));
  phase("the second start");

  // A fourth turn for Cleo, with a song found in the library by typing: her name's start and F5 give
  // her whole name from the singers kept. The rotation, shown again in the side table, is listed on the
  // video window as it was left, Cleo on top.
  click("sidelist_rotation_list");
  sleepMs(500);
  ASSERT_TRUE(findInLibrary("cedar"));
  ASSERT_GT(openSingerDialog(0), 0) << "no singer dialog at the second start";
  ASSERT_TRUE(fillSingerDialog("cl", true, -2));
  lookAtTheVideoWindow();
  EXPECT_TRUE(waitForSingerLines(1)) << "the rotation at the second start";
  videoWindowAside();

  // ---- the system's quit request while the host asks for another singer
  ASSERT_TRUE(findInLibrary("amber"));
  ASSERT_GT(openSingerDialog(0), 0) << "no singer dialog for the last singer";
  desktop->type("Dora");
  ASSERT_EQ(kill(app, SIGTERM), 0);
  const std::optional<int> status = waitForExit(app, 60000);
  ASSERT_TRUE(status) << "still running 60 s after the quit request";
  app = -1;
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "exit status " << *status;
  phase("the quit request ended the night");
  // Saved: the singers as they were ("cl" was completed to Cleo, the name being typed was not confirmed),
  // and Cleo's second song in her turn of the rotation.
  EXPECT_EQ(storedSingers(readText(data + "Database/singers.xml")),
            (std::vector<std::string>{"Anna", "Bob", "Cleo"}));
  const std::string database = readText(data + "Database/database.xml");
  rows = rotationRows(database);
  ASSERT_EQ(rows.size(), 3u) << "the rotation in database.xml after the quit request:\n" << database;
  EXPECT_EQ(field(rows[0], "singerName"), "Cleo");
}

INSTANTIATE_TEST_SUITE_P(Rig, KaraokeNight, ::testing::Values("FileOutput", "Jack"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return info.param; });

}  // namespace
}  // namespace orvel_e2e
