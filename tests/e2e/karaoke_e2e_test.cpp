// The karaoke show end to end: a host adds three singers to the rotation with double clicks on track rows
// and the singer dialog (real clicks and keys), the video window lists them, the "next singer" button
// (the first click after the dialogs) loads the top singer's song with that song's key shift and, pressed
// again after the song, turns the rotation; what the master played is read back from the File output device's
// recording, where each song sounds at its singer's key (Anna's two semitones up, Bob's one down). The side
// table shows each song's key shift; the deck's key label is too narrow at this screen size to be read back.
//
// The shipped skin's side table shows the rotation through its "singers" tab, and its "next singer"
// button calls the next singer.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "video_pictures.h"

namespace orvel_e2e {
namespace {

class KaraokeEndToEnd : public EndToEnd {
 protected:
  // The singers list's lines on the video window (singerLineLights).
  std::vector<int> singerLines() {
    const std::optional<Rect> area = desktop->geometry(video);
    return area ? singerLineLights(shot(), *area) : std::vector<int>{};
  }
  // Waits (at most 20 s) until the video window lists `count` singers; the main window is moved off the
  // video window meanwhile and put back.
  bool waitForSingerLines(int count) {
    desktop->moveWindow(mainWindow, 0, 420);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::vector<int> lines;
    bool shown = false;
    do {
      lines = singerLines();
      int lit = 0;
      for (int pixels : lines) lit += pixels >= 20 ? 1 : 0;
      shown = lines.size() == 3 && lit == count && (count == 3 || lines[count] < 5);
      if (!shown) sleepMs(300);
    } while (!shown && std::chrono::steady_clock::now() < deadline);
    desktop->moveWindow(mainWindow, 0, 0);
    sleepMs(500);
    if (shown) return true;
    std::string told;
    for (int pixels : lines) told += std::to_string(pixels) + " ";
    ADD_FAILURE() << "the video window does not list " << count << " singers (light pixels per line: " << told
                  << ")";
    return false;
  }
  void pressNextSinger() { click("load_next_singer", -1); }
  void click(const std::string& action, int deck) { clickControl(*desktop, layout, window, action, deck); }
  // Asks for a singer with a double click on the track table's row, as a host does: types the name,
  // steps the key field (keyUps up, or down when negative) and confirms from the name field.
  bool addSinger(int row, const std::string& name, int keyUps) {
    const auto [x, y] = rowPoint(layout, "playlist", window, row);
    // A double click that came before the table was ready is made again.
    std::optional<unsigned long> dialog;
    for (int attempt = 0; attempt < 3 && !dialog; ++attempt) {
      desktop->doubleClick(x, y);
      dialog = desktop->waitForWindow("^Please enter the singer's name$", 100, 40, 5000);
    }
    EXPECT_TRUE(dialog) << "no singer dialog for " << name;
    if (!dialog) return false;
    const std::optional<Rect> r = desktop->geometry(*dialog);
    if (r) desktop->moveTo(r->centerX(), r->centerY());
    sleepMs(300);
    desktop->type(name);
    desktop->key("Tab");
    for (int i = 0; i < std::abs(keyUps); ++i) desktop->key(keyUps > 0 ? "Up" : "Down");
    desktop->key("shift+Tab");
    desktop->key("Return");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!desktop->findWindows("^Please enter the singer's name$").empty()) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the singer dialog for " << name << " stayed open";
        return false;
      }
      sleepMs(200);
    }
    return true;
  }

  unsigned long mainWindow = 0, video = 0;
  Rect window;
  SkinLayout layout;
};

TEST_F(KaraokeEndToEnd, ThreeSingersAreListedOnTheVideoWindowAndTheRotationTurnsWithEachSongsKey) {
  ASSERT_TRUE(startWithVideoWindow("\t<pref name=\"AudioDevice\" value=\"File output\" type=\"3\" />\n",
                                   mainWindow, video));
  desktop->moveWindow(mainWindow, 0, 0);
  const std::optional<Rect> placed = settledGeometry(mainWindow);
  ASSERT_TRUE(placed);
  window = *placed;
  ASSERT_TRUE(layoutFor(window, data + "DemoSongs", layout));

  // ---- the demo songs' folder in the track table ("Morning Run" above "Night Drive"), the rotation in
  // the side table
  ASSERT_GE(layout.browseClickX, 0);
  desktop->click(window.x + layout.browseClickX, window.y + layout.browseClickY);
  for (const std::string& key : layout.browseKeys) desktop->key(key);
  ASSERT_TRUE(waitForRows(layout, window, 2, 15000)) << "the demo songs' folder in the track table";
  click("sidelist_rotation_list", -1);
  sleepMs(500);
  phase("the rotation shows");

  // ---- three singers, each with a song and a key shift
  ASSERT_TRUE(addSinger(1, "Anna", 2));
  ASSERT_TRUE(addSinger(0, "Bob", -1));
  ASSERT_TRUE(addSinger(1, "Cleo", 0));
  ASSERT_TRUE(waitForSingerLines(3));
  phase("three singers are listed");

  // ---- the next singer: Anna's song, two semitones up
  pressNextSinger();
  ASSERT_TRUE(waitForText(window, layout.node("deck_titlename", 0), 20, 15000, "deck A's title"));
  sleepMs(4000);
  // Anna has sung: the host stops her song and calls the next singer, Bob (his song a semitone down);
  // Anna's empty slot is not listed.
  click("deck_playlive", 0);
  sleepMs(1000);
  pressNextSinger();
  ASSERT_TRUE(waitForSingerLines(2));
  sleepMs(3000);
  phase("the rotation turned");

  desktop->moveWindow(mainWindow, 0, 420);
  ASSERT_TRUE(quitWithVideoWindow(mainWindow));

  // ---- what the master played: Anna's song (Night Drive, "B"), then Bob's (Morning Run, "A"), each in
  // its singer's key
  // The songs' tones moved by the singers' keys.
  const std::vector<std::string> windows = heardSongs(
      nullptr, nullptr, kMorningRunHz * std::pow(2.0, -1.0 / 12), kNightDriveHz * std::pow(2.0, 2.0 / 12));
  const std::string told = describeRuns(toneRuns(windows, 10));
  std::cout << "heard (A: Morning Run, B: Night Drive): " << told << "\n";
  EXPECT_EQ(foldRuns(windows, 10), (std::vector<std::string>{"B", "-", "A"})) << told;
}

}  // namespace
}  // namespace orvel_e2e
