/*
 * Builds the karaoke song's CDG and tone, and reads the test pictures back out of screenshots.
 * frameShown and segmentShown sample a few fixed points of the window's area. watchVideoFrames and
 * watchCdgSegment run them on a fresh picture from shoot every 200 ms and pair each look with
 * secondsPlayed, until their condition holds or the time runs out.
 */
#include "video_pictures.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

namespace orvel_e2e {

// At 300 packets a second, each segment's first packet presets the screen to colour index segment
// and every other packet presets the border; second 9, for one, opens with a preset to index 3.
bool makeSegmentsCdg(const std::string& path) {
  std::vector<std::array<int, 3>> low(kSegmentColours.begin(), kSegmentColours.begin() + 8);
  std::vector<std::array<int, 3>> high(kSegmentColours.begin() + 8, kSegmentColours.end());
  // Only colours 8 and 9 exist, so the upper table is padded with black to eight entries like the
  // lower one.
  high.resize(8, {0, 0, 0});
  std::vector<orvel_test::CdgPacket> packets;
  constexpr int kPacketsPerSecond = 300;
  for (int second = 0; second < kPictureSongSeconds; ++second) {
    const int segment = second / kSegmentSeconds;
    for (int i = 0; i < kPacketsPerSecond; ++i) {
      packets.push_back(i == 0 && second % kSegmentSeconds == 0 ? orvel_test::cdgMemoryPreset(segment)
                                                                : orvel_test::cdgBorderPreset(segment));
    }
  }
  // The colour tables take the first two packets so they are in place before any preset; packet 2
  // puts back the preset to index 0 that packet 0 held.
  packets[0] = orvel_test::cdgLoadColors(true, low);
  packets[1] = orvel_test::cdgLoadColors(false, high);
  packets[2] = orvel_test::cdgMemoryPreset(0);
  return orvel_test::writeCdg(path, packets);
}

std::vector<int16_t> tone(int seconds) {
  std::vector<int16_t> samples(static_cast<size_t>(seconds) * 44100 * 2);
  for (size_t i = 0; i < samples.size() / 2; ++i) {
    const auto v = static_cast<int16_t>(6000 * std::sin(2 * M_PI * 440.0 * static_cast<double>(i) / 44100));
    samples[2 * i] = samples[2 * i + 1] = v;
  }
  return samples;
}

namespace {

const uint8_t* pixelAt(const RgbImage& image, int x, int y) {
  return &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
}

}  // namespace

// Bar k is read at its middle, (8k + 4) / 64 of the width, a quarter of the way down. In a
// 640-wide area bit 0 is at x + 40 and bit 5 at x + 440, so white bars 0 and 2 give frame 5.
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

// Channels of 0..15 scale by 17 to 0..255, each matched within 20: colour {15, 8, 0} matches (255,
// 136, 0).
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

// A frame counts as later only when seen over 1.2 s after the first, more than two frames at
// kVideoFps; the loop ends once it exceeds the first.
FramesSeen watchVideoFrames(const std::function<RgbImage()>& shoot, const Rect& area,
                            const std::function<double()>& secondsPlayed, int timeoutMs) {
  FramesSeen seen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline && seen.later <= seen.first) {
    const int shown = frameShown(shoot(), area);
    if (shown >= 0 && seen.first < 0) {
      seen.first = shown;
      seen.firstAt = secondsPlayed();
    } else if (shown >= 0 && secondsPlayed() > seen.firstAt + 1.2) {
      seen.later = shown;
    }
    sleepMs(200);
  }
  return seen;
}

// At 7.4 s played the expected segment is 2, so a look showing segment 1, 2 or 3 ends the watch;
// on timeout the last look is returned.
SegmentSeen watchCdgSegment(const std::function<RgbImage()>& shoot, const Rect& area,
                            const std::function<double()>& secondsPlayed, int timeoutMs) {
  SegmentSeen seen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    const RgbImage image = shoot();
    seen.segment = segmentShown(image, area);
    seen.at = secondsPlayed();
    seen.videoToo = seen.segment >= 0 && frameShown(image, area) >= 0;
    if (seen.segment >= 0 && std::abs(seen.segment - static_cast<int>(seen.at) / kSegmentSeconds) <= 1) break;
    sleepMs(200);
  }
  return seen;
}

// The picture's height is the first row, going down the column at x + 2, that has a bright pixel.
// Each band is centred that fraction up from it and is at least six rows tall, e.g. 40 rows for a
// height of 500.
std::vector<int> singerLineLights(const RgbImage& image, const Rect& area) {
  int height = 0;
  while (height < area.height && brightPixels(image, Rect{area.x + 2, area.y + height, 1, 1}) == 0) ++height;
  std::vector<int> lines;
  for (double y : {0.6, 0.4, 0.2}) {
    const int centre = area.y + static_cast<int>((1.0 - y) * height);
    const int half = std::max(3, height / 25);
    lines.push_back(brightPixels(image, Rect{area.x, centre - half, area.width, 2 * half}));
  }
  return lines;
}

}  // namespace orvel_e2e
