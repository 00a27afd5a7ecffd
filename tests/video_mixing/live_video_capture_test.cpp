/*
 * Exercises the live-capture object: pictures pushed through putVideoFrame are checked and held
 * until renderToTexture turns them into a texture on the GL thread, sound packets are resampled
 * and read back through GetSamples, and devices are handed in through deviceArrived and
 * deviceRemoved. FakeDevice keeps the sink and size that startCapture receives, so a test can push
 * frames through that sink as a device would. The last tests install the capture into a video
 * output engine and read the drawn output. Tests that draw need a GL context and skip without a
 * display.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <thread>
#include <vector>

#include "common/zr_texture.h"
#include "gl_test_context.h"
#include "support/display_required.h"
#include "support/log_capture.h"
#include "video_mixing/zr_capture_device.h"
#include "video_mixing/zr_live_video_capture.h"
#include "video_mixing/zr_v4l2_capture.h"
#include "video_mixing/zr_video_output.h"
#include "video_test_media.h"

namespace {

using namespace orvel_test;
using Capture = ZRLiveVideoCapture;

// A device that records what it is asked; the test delivers its frames.
class FakeDevice : public ZRCaptureDevice {
 public:
  explicit FakeDevice(std::string name) : name_(std::move(name)) {}
  std::string displayName() const override { return name_; }
  // Keeps the sink and the requested size for the tests to check, ignores the frame rate and
  // always reports success, so the first device handed over is capturing at once.
  bool startCapture(ZRLiveVideoCapture* sink, int width, int height, double) override {
    sink_ = sink;
    width_ = width;
    height_ = height;
    capturing_ = true;
    return true;
  }
  void stopCapture() override { capturing_ = false; }
  bool isCapturing() const override { return capturing_; }

  ZRLiveVideoCapture* sink_ = nullptr;
  int width_ = 0, height_ = 0;
  std::atomic<bool> capturing_{false};
  std::string name_;
};

Capture makeCapture() {
  // The 1920 x 1080 given here is the size the first arriving device is asked for, as the device
  // test checks.
  return Capture(-1, true, 1920, 1080, 59.94, true, 4096, nullptr);
}

// A UYVY picture of one colour, rows stride bytes apart (the padding filled with 0xee).
std::vector<uint8_t> uyvy(int width, int height, int stride, uint8_t y, uint8_t cb, uint8_t cr) {
  // Only the first width * 2 bytes of each row are written, as width / 2 groups of Cb, Y, Cr, Y;
  // the rest of the stride keeps 0xee. For example, 1920 wide with stride 3904 leaves 64 bytes of
  // padding per row.
  std::vector<uint8_t> data(static_cast<size_t>(stride) * height, 0xee);
  for (int row = 0; row < height; ++row) {
    for (int x = 0; x < width / 2; ++x) {
      uint8_t* p = &data[static_cast<size_t>(row) * stride + x * 4];
      p[0] = cb;
      p[1] = y;
      p[2] = cr;
      p[3] = y;
    }
  }
  return data;
}

struct ColourRow {
  const char* what;
  uint32_t format;
  std::vector<uint8_t> pixel;  // two pixels' bytes in the format (one group of 4:2:2)
  int r, g, b;
};

class LiveCaptureColours : public ::testing::TestWithParam<ColourRow> {
 protected:
  void SetUp() override {
    if (!ensureGLContext()) ORVEL_SKIP_WITHOUT_DISPLAY() << "no display for OpenGL";
  }
};

TEST_P(LiveCaptureColours, ConvertsKnownAnswersThroughRowPadding) {
  const ColourRow& row = GetParam();
  // pixelBytes is half the two-pixel group: 2 for UYVY and YUYV, 3 for RGB24 and BGR24, 4 for
  // BGRA. For UYVY the stride is 6 * 2 + 12 = 24 bytes.
  const int width = 6, height = 3, pixelBytes = static_cast<int>(row.pixel.size()) / 2;
  const int stride = width * pixelBytes + 12;  // padded rows
  // The 0x55 padding must never appear in the output; each row gets width / 2 copies of the group.
  std::vector<uint8_t> data(static_cast<size_t>(stride) * height, 0x55);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width / 2; ++x)
      std::copy(row.pixel.begin(), row.pixel.end(), data.begin() + y * stride + x * 2 * pixelBytes);
  }
  Capture capture = makeCapture();
  capture.putVideoFrame(data.data(), data.size(), width, height, stride, row.format);
  ASSERT_TRUE(capture.hasNewFrame());
  capture.renderToTexture(nullptr, nullptr);
  ASSERT_NE(capture.getTexture(), nullptr);
  EXPECT_EQ(capture.getTexture()->getWidth(), width);
  const std::vector<uint8_t> rgba = readTexture(*capture.getTexture());
  // Every pixel is checked, including the last of each row, so reading the rows at the wrong
  // stride would show up as a wrong colour.
  for (int i = 0; i < width * height; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rgba[i * 4 + 0], row.r);
    EXPECT_EQ(rgba[i * 4 + 1], row.g);
    EXPECT_EQ(rgba[i * 4 + 2], row.b);
  }
}

// The row by its name in test listings (never its bytes).
void PrintTo(const ColourRow& row, std::ostream* out) {
  *out << row.what;
}

// Black and white come out as 16 and 235, so the video range is kept rather than stretched. YUYV
// red uses the same samples as UYVY red in the other order and must give the same colour. BGR24
// and BGRA store the bytes reversed and must still give 10, 20, 30.
INSTANTIATE_TEST_SUITE_P(
    Formats, LiveCaptureColours,
    ::testing::Values(ColourRow{"UYVY black", Capture::kFormatUYVY, {128, 16, 128, 16}, 16, 16, 16},
                      ColourRow{"UYVY white", Capture::kFormatUYVY, {128, 235, 128, 235}, 235, 235, 235},
                      ColourRow{"UYVY red", Capture::kFormatUYVY, {90, 81, 240, 81}, 238, 14, 13},
                      ColourRow{"YUYV red", Capture::kFormatYUYV, {81, 90, 81, 240}, 238, 14, 13},
                      ColourRow{"RGB24", Capture::kFormatRGB24, {10, 20, 30, 10, 20, 30}, 10, 20, 30},
                      ColourRow{"BGR24", Capture::kFormatBGR24, {30, 20, 10, 30, 20, 10}, 10, 20, 30},
                      ColourRow{"BGRA", Capture::kFormatBGRA, {30, 20, 10, 0, 30, 20, 10, 0}, 10, 20, 30}),
    [](const ::testing::TestParamInfo<ColourRow>& info) {
      // Spaces become underscores, giving names such as UYVY_black.
      std::string name = info.param.what;
      for (char& c : name)
        if (c == ' ') c = '_';
      return name;
    });

// Four kinds of bad picture are sent three times each, twelve rejections in all. At most three log
// lines may appear, so a repeated rejection is not logged every time, and at least one must.
TEST(LiveCapture, DropsPicturesItCannotReadWithOneLineEach) {
  Capture capture = makeCapture();
  std::vector<uint8_t> data = uyvy(8, 4, 16, 16, 128, 128);
  LogCapture log;
  for (int i = 0; i < 3; ++i) {
    capture.putVideoFrame(data.data(), data.size(), 8, 4, 16, 0x34363248);  // 'H264'
    // One byte short: 63 bytes where 4 rows of 16 are needed.
    capture.putVideoFrame(data.data(), data.size() - 1, 8, 4, 16, Capture::kFormatUYVY);
    capture.putVideoFrame(data.data(), data.size(), 8, 4, 12, Capture::kFormatUYVY);  // stride < row
    // One width past kMaxSide, with stride 0.
    capture.putVideoFrame(data.data(), data.size(), Capture::kMaxSide + 2, 1, 0, Capture::kFormatUYVY);
  }
  EXPECT_FALSE(capture.hasNewFrame());
  EXPECT_LE(log.count("live video:"), 3) << log.joined();
  EXPECT_GE(log.count("live video:"), 1) << log.joined();
}

TEST(LiveCapture, FirstDeviceCapturesLaterOnesWaitAndRemovalStartsNone) {
  Capture capture = makeCapture();
  auto first = std::make_unique<FakeDevice>("first");
  auto second = std::make_unique<FakeDevice>("second");
  FakeDevice* a = first.get();
  FakeDevice* b = second.get();
  capture.deviceArrived(std::move(first));
  capture.deviceArrived(std::move(second));
  EXPECT_EQ(capture.getDeviceCount(), 2);
  EXPECT_TRUE(a->isCapturing());
  EXPECT_EQ(a->sink_, &capture);
  EXPECT_EQ(a->width_, 1920);
  EXPECT_EQ(a->height_, 1080);
  EXPECT_FALSE(b->isCapturing());
  // Removing the capturing device leaves the waiting one idle, not started in its place.
  capture.deviceRemoved(a);
  EXPECT_EQ(capture.getDeviceCount(), 1);
  EXPECT_FALSE(b->isCapturing());
}

// Twelve frames cycle through four sizes on a second thread while this thread keeps rendering. The
// last one sent, index 11, is 11 % 4 = 3, that is 3840 x 2160.
TEST(LiveCapture, FramesOfAnySizeArriveWhileTheRenderThreadUploads) {
  if (!ensureGLContext()) ORVEL_SKIP_WITHOUT_DISPLAY() << "no display for OpenGL";
  Capture capture = makeCapture();
  // Sizes around and above the 1080-line picture alternate on the capture thread.
  const std::vector<std::pair<int, int>> sizes = {{1920, 1080}, {2048, 1200}, {64, 36}, {3840, 2160}};
  std::vector<std::vector<uint8_t>> frames;
  for (const auto& [w, h] : sizes) frames.push_back(uyvy(w, h, w * 2 + 64, 235, 128, 128));
  std::atomic<bool> done{false};
  std::thread device([&] {
    for (int i = 0; i < 12; ++i) {
      const auto& [w, h] = sizes[i % sizes.size()];
      capture.putVideoFrame(frames[i % sizes.size()].data(), frames[i % sizes.size()].size(), w, h,
                            w * 2 + 64, Capture::kFormatUYVY);
    }
    done = true;
  });
  int uploads = 0;
  while (!done.load()) {
    capture.renderToTexture(nullptr, nullptr);
    if (capture.getTexture() != nullptr) ++uploads;
  }
  device.join();
  // After the join, one more render picks up the frame that arrived last.
  capture.renderToTexture(nullptr, nullptr);
  ASSERT_NE(capture.getTexture(), nullptr);
  // The last picture delivered is the one shown: 3840 x 2160.
  EXPECT_EQ(capture.getTexture()->getWidth(), 3840);
  EXPECT_EQ(capture.getTexture()->getHeight(), 2160);
}

// resampledFrames(1601) gives 1471, since 1601 * 44100 / 48000 is about 1470.9. A 16-bit 16384
// reads as 0.5 and a 32-bit 1 << 29 reads as 0.25. Each frame holds two samples.
TEST(LiveCapture, SoundIsResampledTo44100AndReadAllOrNothing) {
  Capture capture = makeCapture();
  EXPECT_EQ(Capture::resampledFrames(1601), 1471);
  EXPECT_EQ(Capture::resampledFrames(48000), 44100);
  std::vector<int16_t> packet16(1601 * 2, 16384);  // 0.5
  capture.putAudioPacket(packet16.data(), 1601, 16);
  std::vector<int32_t> packet32(1601 * 2, 1 << 29);  // 0.25
  capture.putAudioPacket(packet32.data(), 1601, 32);

  // Filled with 7 so that any silence written over it shows. Asking for three packets' worth while
  // two are stored gives zeros and consumes nothing, which the next two reads then prove.
  std::vector<float> out(1471 * 2 * 3, 7.0f);
  // More than stored: silence, and the ring keeps what it has.
  capture.GetSamples(out.data(), 1471 * 3);
  for (float v : out) ASSERT_EQ(v, 0.0f);
  capture.GetSamples(out.data(), 1471);
  for (int i = 0; i < 1471 * 2; ++i) ASSERT_FLOAT_EQ(out[i], 0.5f) << i;
  capture.GetSamples(out.data(), 1471);
  for (int i = 0; i < 1471 * 2; ++i) ASSERT_FLOAT_EQ(out[i], 0.25f) << i;
  capture.GetSamples(out.data(), 1);
  EXPECT_EQ(out[0], 0.0f);
  // A packet larger than a second is taken whole (it fits nowhere but is read without overrun).
  std::vector<int16_t> huge(96000 * 2, 1000);
  capture.putAudioPacket(huge.data(), 96000, 16);
  capture.putAudioPacket(huge.data(), 1601, 24);  // an unknown sample size is dropped
}

const ZRVideoOutputEngine* g_previous = nullptr;
FakeDeck g_noVideoA, g_noVideoB;
FakeDevice* g_camera = nullptr;

// Index 0 gets g_noVideoA and every other index g_noVideoB. The capture factory builds a 320 x 180
// capture and gives it one camera, which starts capturing as the first device. g_camera lets the
// test push frames through the camera's sink.
const ZRVideoOutputEngine kEngineWithCapture{
    [](int index) -> ZRAudioSignalSource* { return index == 0 ? &g_noVideoA : &g_noVideoB; },
    nullptr,
    [](bool useOpenGL) {
      auto* capture = new ZRLiveVideoCapture(-1, useOpenGL, 320, 180, 25, false, 4096, nullptr);
      auto camera = std::make_unique<FakeDevice>("camera");
      g_camera = camera.get();
      capture->deviceArrived(std::move(camera));
      return capture;
    },
};

// frame() draws a 160 x 90 output and reads its centre. A white UYVY picture at Y 235 must show
// about 235, as in the colour rows.
TEST(LiveCapture, ThePictureCoversTheVideoOutput) {
  if (!ensureGLContext()) ORVEL_SKIP_WITHOUT_DISPLAY() << "no display for OpenGL";
  installVideoOutputEngine(&kEngineWithCapture);
  auto frame = [] {
    RenderTarget target(160, 90);
    target.begin();
    RenderInitialVideo(1.0 / 60);
    RenderVideoOutputFrame(1.0 / 60, 160, 90, 1);
    target.end();
    return target.pixel(80, 45);
  };
  EXPECT_EQ(frame()[0], 0);  // no picture yet: black
  ASSERT_NE(g_camera, nullptr);
  ASSERT_TRUE(g_camera->isCapturing());
  const std::vector<uint8_t> white = uyvy(320, 180, 640, 235, 128, 128);
  g_camera->sink_->putVideoFrame(white.data(), white.size(), 320, 180, 640, Capture::kFormatUYVY);
  const std::vector<uint8_t> shown = frame();
  EXPECT_NEAR(shown[0], 235, 2);
  EXPECT_NEAR(shown[1], 235, 2);
  EXPECT_TRUE(videoOutputHasContent());
  DeinitVideoSourceRenderers(1);
  g_camera = nullptr;
  installVideoOutputEngine(g_previous);
}

}  // namespace

// The live picture covers the output: it comes from capture cards only, never from a camera that happens to
// be there (a laptop's webcam).
TEST(LiveCapture, OnlyCaptureCardsAreOpened) {
  // An empty driver name does not count as a capture card either.
  for (const char* camera : {"uvcvideo", "gspca_zc3xx", "gspca_main", ""})
    EXPECT_FALSE(isCaptureCardDriver(camera)) << camera;
  for (const char* card : {"cx23885", "ProCapture", "saa7134", "bttv", "vivid"})
    EXPECT_TRUE(isCaptureCardDriver(card)) << card;
}
