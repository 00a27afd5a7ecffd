// The video output end to end: a user who keeps the video window open browses to a folder with a video
// track and a karaoke song (an MP3 with its CDG graphics beside it), loads the video into deck A and the
// karaoke song into deck B with real clicks, and plays both with the crossfader on deck A: the video window
// shows the video, frame after frame as the deck plays. With the crossfader dragged across to deck B the
// window shows the karaoke graphics, their colour changing with the song's position.
//
// The media are made here: the video's frames show their own number as six black and white bars over a
// grey lower half; the CDG fills the screen with one colour for each three seconds of the song.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <vector>

#include "e2e_fixture.h"
#include "e2e_support.h"
#include "support/media_encoder.h"
#include "support/test_support.h"
#include "video_cdg_media.h"
#include "xwd_image.h"

namespace fs = std::filesystem;
using namespace orvel_e2e;

namespace {

constexpr int kSongSeconds = 30;
constexpr int kVideoFps = 2;
constexpr int kSegmentSeconds = 3;
constexpr int kSegments = kSongSeconds / kSegmentSeconds;
// The CDG's colour of each segment (0..15 a channel): far from black, white and the video's grey.
constexpr std::array<std::array<int, 3>, kSegments> kSegmentColours{{{15, 0, 0},
                                                                     {0, 15, 0},
                                                                     {0, 0, 15},
                                                                     {15, 15, 0},
                                                                     {0, 15, 15},
                                                                     {15, 0, 15},
                                                                     {15, 8, 0},
                                                                     {8, 0, 15},
                                                                     {0, 8, 15},
                                                                     {8, 15, 0}}};

bool makeSegmentsCdg(const std::string& path) {
  std::vector<std::array<int, 3>> low(kSegmentColours.begin(), kSegmentColours.begin() + 8);
  std::vector<std::array<int, 3>> high(kSegmentColours.begin() + 8, kSegmentColours.end());
  high.resize(8, {0, 0, 0});
  std::vector<orvel_test::CdgPacket> packets;
  constexpr int kPacketsPerSecond = 300;
  for (int second = 0; second < kSongSeconds; ++second) {
    const int segment = second / kSegmentSeconds;
    for (int i = 0; i < kPacketsPerSecond; ++i) {
      packets.push_back(i == 0 && second % kSegmentSeconds == 0 ? orvel_test::cdgMemoryPreset(segment)
                                                                : orvel_test::cdgBorderPreset(segment));
    }
  }
  packets[0] = orvel_test::cdgLoadColors(true, low);
  packets[1] = orvel_test::cdgLoadColors(false, high);
  packets[2] = orvel_test::cdgMemoryPreset(0);
  return orvel_test::writeCdg(path, packets);
}

// A quiet 440 Hz tone, stereo at 44.1 kHz.
std::vector<int16_t> tone(int seconds) {
  std::vector<int16_t> samples(static_cast<size_t>(seconds) * 44100 * 2);
  for (size_t i = 0; i < samples.size() / 2; ++i) {
    const auto v = static_cast<int16_t>(6000 * std::sin(2 * M_PI * 440.0 * static_cast<double>(i) / 44100));
    samples[2 * i] = samples[2 * i + 1] = v;
  }
  return samples;
}

const uint8_t* pixelAt(const RgbImage& image, int x, int y) {
  return &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
}

// The video's frame number in the window's picture: bar k (an eighth of the width) of the upper half is
// white when bit k is set. -1 when the picture is not the video (a bar neither white nor black, or a lower
// half that is not grey).
int frameShown(const RgbImage& image, const Rect& area) {
  int index = 0;
  const int y = area.y + area.height / 4;
  for (int bit = 0; bit < 6; ++bit) {
    const uint8_t* p = pixelAt(image, area.x + (bit * 8 + 4) * area.width / 64, y);
    const bool white = p[0] > 200 && p[1] > 200 && p[2] > 200;
    const bool black = p[0] < 50 && p[1] < 50 && p[2] < 50;
    if (!white && !black) return -1;
    if (white) index |= 1 << bit;
  }
  const uint8_t* grey = pixelAt(image, area.x + area.width / 4, area.y + area.height * 3 / 4);
  if (std::abs(grey[0] - grey[1]) > 12 || grey[0] < 80 || grey[0] > 180) return -1;
  return index;
}

// The CDG segment whose colour fills the middle of the window's left half; -1 when none does.
int segmentShown(const RgbImage& image, const Rect& area) {
  const uint8_t* p = pixelAt(image, area.x + area.width / 4, area.y + area.height / 2);
  for (int k = 0; k < kSegments; ++k) {
    const auto& c = kSegmentColours[k];
    if (std::abs(c[0] * 17 - p[0]) <= 20 && std::abs(c[1] * 17 - p[1]) <= 20 &&
        std::abs(c[2] * 17 - p[2]) <= 20)
      return k;
  }
  return -1;
}

TEST_F(EndToEnd, TheVideoWindowShowsAVideoTrackAndAKaraokeSongThroughTheCrossfader) {
  // ---- the media: "A Clip.mp4" (pictures only), "B Song.mp3" with "B Song.cdg"
  const std::string folder = data + "VideoSongs";
  fs::create_directories(folder);
  const std::string why = orvel_test::encodeGreyVideo(folder + "/A Clip.mp4", kSongSeconds, kVideoFps);
  if (!why.empty()) GTEST_SKIP() << why;
  const std::string mp3 =
      orvel_test::encodeAudio(folder + "/B Song.mp3", "mp3", "libmp3lame", tone(kSongSeconds), 2, 44100);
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

  // ---- the folder in the track table, the video into deck A, the karaoke song into deck B
  ASSERT_TRUE(loadOneDemoSongIntoEachDeck(layout, *window, false));
  phase("both tracks are loaded");

  // ---- the crossfader on deck A, both decks playing
  const Rect fader = layout.node("crossfader", -1);
  const int faderY = window->y + fader.centerY();
  const int leftEnd = window->x + fader.x + 1, rightEnd = window->x + fader.x + fader.width - 2;
  desktop->drag(window->x + fader.centerX(), faderY, leftEnd, faderY);
  const Rect play0 = layout.node("deck_playlive", 0), play1 = layout.node("deck_playlive", 1);
  desktop->click(window->x + play0.centerX(), window->y + play0.centerY());
  desktop->click(window->x + play1.centerX(), window->y + play1.centerY());
  const auto playing = std::chrono::steady_clock::now();
  const auto secondsPlayed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - playing).count();
  };

  // ---- the video window shows the video's frames, later ones as time goes on
  desktop->moveWindow(mainWindow, 0, 420);
  std::optional<Rect> area = desktop->geometry(video);
  ASSERT_TRUE(area);
  int first = -1, later = -1;
  double firstAt = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(12);
  while (std::chrono::steady_clock::now() < deadline && later <= first) {
    const int shown = frameShown(shot("wait"), *area);
    if (shown >= 0 && first < 0) {
      first = shown;
      firstAt = secondsPlayed();
    } else if (shown >= 0 && secondsPlayed() > firstAt + 1.2) {
      later = shown;
    }
    sleepMs(200);
  }
  ASSERT_GE(first, 0) << "no frame of the video in the video window";
  EXPECT_GT(later, first) << "the video does not move on";
  // The frame follows deck A's position: the deck started at most a moment before the clock did.
  EXPECT_LE(first, std::lround((firstAt + 1.5) * kVideoFps)) << "at " << firstAt << " s";
  phase("the video window shows the video");

  // ---- the crossfader across to deck B: the karaoke graphics, in the colour of the song's position
  desktop->moveWindow(mainWindow, 0, 0);
  sleepMs(300);
  desktop->drag(leftEnd, faderY, rightEnd, faderY);
  desktop->moveWindow(mainWindow, 0, 420);
  int segment = -1;
  double segmentAt = 0;
  const auto cdgDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(12);
  while (std::chrono::steady_clock::now() < cdgDeadline && segment < 0) {
    const RgbImage image = shot("wait");
    segment = segmentShown(image, *area);
    segmentAt = secondsPlayed();
    if (segment >= 0) {
      EXPECT_LT(frameShown(image, *area), 0) << "the video is gone";
    } else {
      sleepMs(200);
    }
  }
  ASSERT_GE(segment, 0) << "no karaoke graphics in the video window";
  const int expected = static_cast<int>(segmentAt) / kSegmentSeconds;
  EXPECT_LE(std::abs(segment - expected), 1) << "segment " << segment << " at " << segmentAt << " s";
  phase("the video window shows the karaoke graphics");

  ASSERT_TRUE(quitWithVideoWindow(mainWindow));
}

}  // namespace
