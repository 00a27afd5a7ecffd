// The video output end to end: a user opens the video window with the skin's video button (which goes
// while the window shows), closes it with its close box (the button comes back), opens it again, browses
// to a folder with a video track and a karaoke song (an MP3 with its CDG graphics beside it), loads the video
// into deck A and the karaoke song into deck B with real clicks, and plays both with the crossfader on deck
// A: the video window shows the video, frame after frame as the deck plays. With the crossfader dragged
// across to deck B the window shows the karaoke graphics, their colour changing with the song's position.
//
// The media are made here: the video's frames show their own number as six black and white bars over a
// grey lower half; the CDG fills the screen with one colour for each three seconds of the song.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <thread>
#include <vector>

#include "e2e_fixture.h"
#include "e2e_support.h"
#include "support/media_encoder.h"
#include "support/test_support.h"
#include "video_pictures.h"
#include "xwd_image.h"

namespace fs = std::filesystem;
using namespace orvel_e2e;

namespace {

TEST_F(EndToEnd, TheVideoWindowShowsAVideoTrackAndAKaraokeSongThroughTheCrossfader) {
  // ---- the media: "A Clip.mp4" (pictures only), "B Song.mp3" with "B Song.cdg"
  const std::string folder = data + "VideoSongs";
  fs::create_directories(folder);
  const std::string why = orvel_test::encodeGreyVideo(folder + "/A Clip.mp4", kPictureSongSeconds, kVideoFps);
  if (!why.empty()) GTEST_SKIP() << why;
  const std::string mp3 = orvel_test::encodeAudio(folder + "/B Song.mp3", "mp3", "libmp3lame",
                                                  tone(kPictureSongSeconds), 2, 44100);
  if (!mp3.empty()) GTEST_SKIP() << mp3;
  ASSERT_TRUE(makeSegmentsCdg(folder + "/B Song.cdg"));

  unsigned long mainWindow = 0, video = 0;
  ASSERT_TRUE(startWithVideoWindow("\t<pref name=\"AudioDevice\" value=\"File output\" type=\"3\" />\n",
                                   mainWindow, video, false));
  // The main window stays over the video window while the user works in it.
  const std::optional<Rect> window = settledGeometry(mainWindow);
  ASSERT_TRUE(window);
  SkinLayout layout;
  ASSERT_TRUE(layoutFor(*window, folder, layout));

  // ---- the video button: gone while the window shows, back once its close box closed it, and it opens
  // the window again
  const Rect button = layout.node("enable_video", -1);
  const Rect buttonOnScreen{window->x + button.x, window->y + button.y, button.width, button.height};
  const auto buttonShows = [&](bool shows) {
    desktop->moveTo(window->x + 2, window->y + 2);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
      if ((brightPixels(shot(), buttonOnScreen) >= 10) == shows) return true;
      sleepMs(300);
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
  };
  EXPECT_TRUE(buttonShows(false)) << "the video button shows while the video window is open";
  ASSERT_TRUE(desktop->closeWindow(video));
  const auto closing = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!desktop->findWindows("^Karaoke$").empty() && std::chrono::steady_clock::now() < closing)
    sleepMs(200);
  ASSERT_TRUE(desktop->findWindows("^Karaoke$").empty()) << "the video window stayed after its close box";
  EXPECT_TRUE(buttonShows(true)) << "the video button does not come back when the video window closed";
  const std::optional<unsigned long> reopened = openVideoWindow(layout, *window, mainWindow);
  ASSERT_TRUE(reopened);
  video = *reopened;
  desktop->moveWindow(video, 20, 20);
  EXPECT_TRUE(buttonShows(false)) << "the video button shows although the video window is open again";
  phase("the video window closed and opened again by its button");

  // ---- the folder in the track table, the video into deck A, the karaoke song into deck B
  ASSERT_TRUE(loadOneDemoSongIntoEachDeck(layout, *window, false));
  phase("both tracks are loaded");

  // ---- the crossfader on deck A, both decks playing
  const Rect fader = layout.node("crossfader", -1);
  const int faderY = window->y + fader.centerY();
  const int leftEnd = window->x + fader.x + 1, rightEnd = window->x + fader.x + fader.width - 2;
  desktop->drag(window->x + fader.centerX(), faderY, leftEnd, faderY);
  // The clock starts before the first press: neither deck can be further into its track than it says,
  // however long the presses take to arrive on a loaded machine.
  const auto playing = std::chrono::steady_clock::now();
  clickControl(*desktop, layout, *window, "deck_playlive", 0);
  clickControl(*desktop, layout, *window, "deck_playlive", 1);
  const auto secondsPlayed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - playing).count();
  };

  // ---- the video window shows the video's frames, later ones as time goes on
  desktop->moveWindow(mainWindow, 0, 420);
  std::optional<Rect> area = desktop->geometry(video);
  ASSERT_TRUE(area);
  const auto shoot = [this] { return shot(); };
  const FramesSeen frames = watchVideoFrames(shoot, *area, secondsPlayed, 12000);
  const int first = frames.first, later = frames.later;
  const double firstAt = frames.firstAt;
  ASSERT_GE(first, 0) << "no frame of the video in the video window";
  EXPECT_GT(later, first) << "the video does not move on";
  // The frame follows deck A's position, which is at most the clock's (read after the picture was taken),
  // give or take a frame the output may show ahead.
  EXPECT_LE(first, std::lround((firstAt + 1.0) * kVideoFps)) << "at " << firstAt << " s";
  phase("the video window shows the video");

  // ---- the crossfader across to deck B: the karaoke graphics, in the colour of the song's position
  desktop->moveWindow(mainWindow, 0, 0);
  sleepMs(300);
  desktop->drag(leftEnd, faderY, rightEnd, faderY);
  desktop->moveWindow(mainWindow, 0, 420);
  const SegmentSeen cdg = watchCdgSegment(shoot, *area, secondsPlayed, 12000);
  const int segment = cdg.segment;
  const double segmentAt = cdg.at;
  EXPECT_FALSE(cdg.videoToo) << "the video is gone";
  ASSERT_GE(segment, 0) << "no karaoke graphics in the video window";
  const int expected = static_cast<int>(segmentAt) / kSegmentSeconds;
  EXPECT_LE(std::abs(segment - expected), 1) << "segment " << segment << " at " << segmentAt << " s";
  phase("the video window shows the karaoke graphics");

  ASSERT_TRUE(quitWithVideoWindow(mainWindow));
}

// A user who closed the video window (or never opened it) starts the program: the screen, read again and
// again from the program's start until its start has ended and a while after, never shows the video window
// (its canvases are made without it showing).
TEST_F(EndToEnd, AStartWithTheVideoWindowClosedNeverShowsIt) {
  fs::create_directories(data + "Settings");
  ASSERT_TRUE(writeText(data + "Settings/preferences.xml",
                        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
                        "<preferences version=\"100\">\n"
                        "\t<pref name=\"AudioDevice\" value=\"File output\" type=\"3\" />\n"
                        "\t<pref name=\"VideoEnabled\" value=\"0\" type=\"1\" />\n"
                        "</preferences>\n"));
  std::atomic<bool> watching{true};
  std::atomic<int> screens{0}, sightings{0};
  RgbImage seen;
  std::thread watcher([&] {
    while (watching.load()) {
      RgbImage image;
      std::string error;
      if (!desktop->screenshot(image, &error)) continue;
      ++screens;
      if (!desktop->findWindows("^Karaoke$").empty() && sightings++ == 0) seen = image;
    }
  });
  const std::optional<unsigned long> mainWindow = start();
  sleepMs(2000);
  watching.store(false);
  watcher.join();
  ASSERT_TRUE(mainWindow);
  EXPECT_GE(screens.load(), 10) << "the screen was read too seldom to tell";
  EXPECT_EQ(sightings.load(), 0) << "the video window showed during the start";
  if (sightings.load() > 0) lastShot = seen;
  SkinLayout layout;
  const std::optional<Rect> window = desktop->geometry(*mainWindow);
  ASSERT_TRUE(window);
  ASSERT_TRUE(layoutFor(*window, "", layout));
  ASSERT_TRUE(quit(layout, *window));
}

}  // namespace
