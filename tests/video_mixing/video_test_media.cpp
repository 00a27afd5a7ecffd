/*
 * Builds the media the video output tests decode and reads their pictures back: an encoded grey
 * video whose frames show their index in bars, and a CDG whose whole picture changes colour every
 * second. cdgColourOf and cdgSecondOf map between a second and its colour, and frameIndexIn reads
 * the index back from pixels that readTexture returns. VideoMediaTest::SetUp needs a GL context
 * first, then both files.
 */
#include "video_test_media.h"

#include <cmath>
#include <cstdlib>

#include "common/zr_texture.h"
#include "gl_test_context.h"
#include "support/display_required.h"
#include "support/wait_bounds.h"
#include "video_cdg_media.h"

namespace orvel_test {

namespace {

// CDG streams run at 300 packets per second, so packet p belongs to second p / 300.
constexpr int kPacketsPerSecond = 300;

std::array<int, 3> colour4(int second) {
  // Four-bit channels; second 2 gives {6, 13, 3}, which cdgColourOf scales to {102, 221, 51}.
  return {second + 4, 15 - second, second % 2 == 0 ? 3 : 12};
}

}  // namespace

void VideoMediaTest::SetUp() {
  if (!ensureGLContext()) ORVEL_SKIP_WITHOUT_DISPLAY() << "no display for OpenGL";
  video_ = dir_.file("clip.mp4");
  const std::string why = makeNumberedVideo(video_);
  if (!why.empty()) GTEST_SKIP() << why;
  cdg_ = dir_.file("Song.cdg");
  ASSERT_TRUE(makeSecondsCdg(cdg_));
}

std::string makeNumberedVideo(const std::string& path) {
  return encodeGreyVideo(path, kVideoSeconds, kVideoFps);
}

bool makeSecondsCdg(const std::string& path) {
  std::vector<std::array<int, 3>> low, high;
  for (int k = 0; k < 8; ++k) low.push_back(colour4(k));
  // Palette entry k holds the colour of second k; entries past the last second repeat second 0.
  for (int k = 8; k < 16; ++k) high.push_back(colour4(k < kCdgSeconds ? k : 0));
  std::vector<CdgPacket> packets;
  for (int second = 0; second < kCdgSeconds; ++second) {
    for (int i = 0; i < kPacketsPerSecond; ++i) {
      // Every packet changes the picture (the border), so that each one is a frame.
      packets.push_back(i == 0 ? cdgMemoryPreset(second) : cdgBorderPreset(second));
    }
  }
  // The two palette loads take the first packets, so second 0's memory preset moves to packet 2
  // and overwrites a border preset there.
  packets[0] = cdgLoadColors(true, low);
  packets[1] = cdgLoadColors(false, high);
  packets[2] = cdgMemoryPreset(0);
  return writeCdg(path, packets);
}

std::vector<int> cdgColourOf(int second) {
  const std::array<int, 3> c = colour4(second);
  // Times 17 widens each 4-bit channel to a byte: 15 becomes 255.
  return {c[0] * 17, c[1] * 17, c[2] * 17};
}

int cdgSecondOf(int r, int g, int b) {
  for (int k = 0; k < kCdgSeconds; ++k) {
    const std::vector<int> c = cdgColourOf(k);
    // The first second within 12 on every channel wins; 12 is below the 17 that separates the red
    // values of neighbouring seconds.
    if (std::abs(c[0] - r) <= 12 && std::abs(c[1] - g) <= 12 && std::abs(c[2] - b) <= 12) return k;
  }
  return -1;
}

bool openPictures(ZRDecoderVideo& decoder, const std::string& path, bool cdg) {
  ZRCodecBase::OpenStruct request;
  request.path = ZRString(path);
  // A video is named as both paths; a CDG only as the main path.
  if (!cdg) request.secondPath = ZRString(path);
  request.format = TDSPAudioFormat{44100, 2, 32, 32, 0, 0};
  return decoder.open(&request);
}

bool pumpUntil(const std::function<void()>& step, const std::function<bool()>& done,
               std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + orvel_test::scaledBound(limit);
  // step always runs at least once and done is asked after each step; after the deadline the
  // answer is false without asking done again.
  for (;;) {
    step();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::vector<uint8_t> readTexture(ZRTexture& texture) {
  RenderTarget target(texture.getWidth(), texture.getHeight());
  target.begin();
  texture.drawRectInRect(0, 0, static_cast<float>(texture.getWidth()),
                         static_cast<float>(texture.getHeight()), 0, 0, -1, -1, 1, false, false);
  target.end();
  return target.read();
}

int frameIndexIn(const std::vector<uint8_t>& rgba, int width, int height) {
  // Column k (8 of 64 pixels wide) of the upper half is white when bit k of the index is set.
  int index = 0;
  // Row 12 of a 48-row frame, scaled to height; in a 64x48 picture bit 2 is read at x 20.
  const int y = 12 * height / 48;
  for (int bit = 0; bit < 6; ++bit) {
    const int x = (bit * 8 + 4) * width / 64;
    // Green (offset 1) above 128 counts as white; six bits hold indices up to 63, above the 50
    // frames generated.
    if (rgba[(static_cast<size_t>(y) * width + x) * 4 + 1] > 128) index |= 1 << bit;
  }
  return index;
}

}  // namespace orvel_test
